#pragma once

#include <string_view>

namespace nolva::shell {

// The reason phrase that goes with a response's status code; empty for codes we do not name.
[[nodiscard]] std::string_view reason_phrase(int status);

}  // namespace nolva::shell
