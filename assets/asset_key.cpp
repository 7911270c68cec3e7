/*
 * Splits a path at either slash and rebuilds it behind a leading "/", so differently written
 * requests meet at one key: "a\.\b/" becomes "/a/b".
 */
#include "assets/asset_key.hpp"

namespace nolva::assets {

std::string normalize_asset_key(std::string_view path) {
  std::string key = "/";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += component;
      key += '/';
    }
    // After the last component this passes size(), which ends the loop.
    start = end + 1;
  }
  if (key.size() > 1) key.pop_back();
  return key;
}

}  // namespace nolva::assets
