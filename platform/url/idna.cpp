#include "platform/url/idna.hpp"

namespace nolva::url {

Expected<std::string> domain_to_ascii(std::string_view domain) {
  std::string out(domain);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) return fail(std::string(kNeedsMappingTable));
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace nolva::url
