#pragma once

// Every WebView2 interface the program declares.

#include "platform/webview2/abi/base.hpp"
#include "platform/webview2/abi/controller.hpp"
#include "platform/webview2/abi/core_webview.hpp"
#include "platform/webview2/abi/environment.hpp"
#include "platform/webview2/abi/event_args.hpp"
#include "platform/webview2/abi/handlers.hpp"
#include "platform/webview2/abi/settings.hpp"
#include "platform/webview2/abi/web_resource.hpp"
