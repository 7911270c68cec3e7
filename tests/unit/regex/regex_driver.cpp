// Runs expressions through the engine for the differential test: reads a JSON list of
// {"pattern", "flags" ("" or "i"), "input" (optional)} and prints, for each, {"error": text} when the expression
// is refused, else {"groups": null} for no match or {"groups": [[begin, end] or null, ...]} (byte offsets).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/regex/regular_expression.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: regex_driver <cases.json>\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  const nlohmann::json cases = nlohmann::json::parse(file, nullptr, false);
  if (!cases.is_array()) {
    std::cerr << "regex_driver: " << argv[1] << " is not a JSON list\n";
    return 2;
  }
  nlohmann::json out = nlohmann::json::array();
  for (const nlohmann::json& c : cases) {
    const auto expression = nolva::regex::RegularExpression::compile(c.at("pattern").get<std::string>(),
                                                                     c.value("flags", std::string()) == "i");
    if (!expression) {
      out.push_back({{"error", expression.error().message}});
      continue;
    }
    const std::string input = c.value("input", std::string());
    const auto captures = expression->match(input);
    nlohmann::json groups = nullptr;
    if (captures) {
      groups = nlohmann::json::array();
      for (const auto& span : *captures) {
        groups.push_back(span ? nlohmann::json::array({span->begin, span->end}) : nlohmann::json(nullptr));
      }
      if (expression->test(input) != true) groups = "test() disagrees with match()";
    } else if (expression->test(input)) {
      groups = "test() disagrees with match()";
    }
    out.push_back({{"groups", groups}});
  }
  std::cout << out.dump() << '\n';
  return 0;
}
