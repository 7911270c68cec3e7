#pragma once

// The page scripts as shipped in host/scripts/, embedded at build time. Each is a template: placeholders named
// __TEMPLATE_<name>__ and __RAW_<name>__ are filled in by render_script (script_template.hpp).

#include <string_view>

namespace nolva::host::page_script {

extern const std::string_view bootstrap;             // isHost and the empty bridge object
extern const std::string_view request;               // postMessage: request scheme or web message
extern const std::string_view process_ipc_message;   // payload encoder, placed into request
extern const std::string_view metadata;              // window and web-view labels
extern const std::string_view initialization;        // runs the five scripts below in order
extern const std::string_view pattern;               // __HOST_PATTERN__
extern const std::string_view ipc;                   // dispatch on the pattern
extern const std::string_view core;                  // callbacks, invoke, convertFileSrc
extern const std::string_view event_initialization;  // event dispatch function
extern const std::string_view path;                  // plugins.path
extern const std::string_view event;                 // __HOST_EVENT_PLUGIN_INTERNALS__
extern const std::string_view drag_region;           // window module: drag regions
extern const std::string_view ipc_post;              // window.ipc, installed with the message handler

}  // namespace nolva::host::page_script
