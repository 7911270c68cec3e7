#include "platform/url/url.hpp"

namespace nolva::url {

// Placeholder until the full state machine lands.
Expected<Url> parse(std::string_view, const Url*) { return fail("URL parser not available yet"); }

}  // namespace nolva::url
