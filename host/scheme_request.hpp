#pragma once

// Reads a POST to the bridge's request scheme into an InvokeRequest. The one description of the order of work on
// such a request:
//
//   1. The shell answers OPTIONS and other methods first (the bridge's scheme handler).
//   2. The scheme's screen, before the shell reads the body: the Host-Invoke-Key header is looked up and, when it
//      is present and readable, compared with this run's key (`carries_wrong_key`, the only key test). A wrong key
//      ends the work there: no answer, no permission check, the bridge's one reported line.
//   3. Then the parts are read in the documented order (command, content type, key header, Origin,
//      Host-Callback, Host-Error, body), so a request without a readable key header still gets the first refusal
//      that order gives (an unparsable content type is reported before the missing key).
//   4. The permission check, then the command (PageBridge::answer).

#include <string>
#include <variant>

#include "host/invoke_message.hpp"
#include "host/key_test.hpp"
#include "platform/shell/web_request.hpp"

namespace nolva::host {

// A request the host answers with status 500 and this text.
struct SchemeRefusal {
  std::string text;
};

using SchemeRequestOutcome = std::variant<InvokeRequest, SchemeRefusal>;

// Command string from a request address: the path after its leading "/", percent-decoded, with every invalid
// UTF-8 sequence replaced by U+FFFD. Query and fragment are not part of it.
[[nodiscard]] std::string command_from_address(std::string_view address);

// Whether the headers carry a readable Host-Invoke-Key that is not this run's key: such a request is dropped
// before anything else of it is read.
[[nodiscard]] bool carries_wrong_key(const shell::Headers& headers, const KeyTest& key_matches);

// Reads a POST request that the screen admitted (steps 3; the caller has dealt with other methods). Never throws.
// Takes the request over so that its body becomes the request's body without a copy, and is let go as soon as
// it has been parsed.
[[nodiscard]] SchemeRequestOutcome read_scheme_request(shell::WebRequest request);

}  // namespace nolva::host
