#pragma once

#include <functional>
#include <string_view>

namespace nolva::host {

// Answers whether a key a request carried is this run's bridge key (a constant-time comparison).
using KeyTest = std::function<bool(std::string_view candidate)>;

// Outcome of a request whose key is not this run's: it is dropped without an answer.
struct WrongBridgeKey {};

}  // namespace nolva::host
