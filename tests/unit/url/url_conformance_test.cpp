// Runs the public URL conformance data against our parser and prints what passed, failed and was skipped.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/url/idna.hpp"
#include "platform/url/url.hpp"

namespace nolva::url {
namespace {

using nlohmann::json;

// Reads one data file below NOLVA_TESTDATA_DIR. A file that cannot be opened gives a null value
// and broken JSON gives a discarded one, as the last argument of parse turns exceptions off.
// Neither is an array, so the callers' is_array check catches both.
json load(const std::string& name) {
  const std::string path = std::string(NOLVA_TESTDATA_DIR) + "/wpt/url/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) return json();
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(text.str(), nullptr, false);
}

// The cast matters where char is signed: the byte 0xC3 would be negative there and never reach
// 0x80.
bool contains_non_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// True when a refusal is the one for hosts that need the IDNA mapping table and the input really holds a
// non-ASCII code point or a percent escape that could decode to one.
bool refused_for_mapping_table(const Expected<Url>& result, std::string_view input) {
  // Both halves are needed: the message alone would also excuse a parser that gives this reason
  // for plain ASCII input. Nothing is decoded here, so any percent sign in the input is enough.
  return !result && result.error().message == kNeedsMappingTable &&
         (contains_non_ascii(input) || input.find('%') != std::string_view::npos);
}

// The result of one data file. A case ends up in passed, failed or skipped; the lists keep the
// names for print. Only failed makes a test fail directly, while skipped cases lower the passed
// count that each test checks at its end.
struct Tally {
  int passed = 0;
  int failed = 0;
  // Counted in passed: the case must fail, and we refused it because it needs the mapping table.
  std::vector<std::string> refused_expected_failure;
  std::vector<std::string> skipped;
  std::vector<std::string> failures;

  void print(const char* name) const {
    std::cout << "[ url ] " << name << ": " << passed << " passed (" << refused_expected_failure.size()
              << " of them expected failures refused for the IDNA mapping table), " << failed << " failed, "
              << skipped.size() << " skipped\n";
    for (const auto& s : refused_expected_failure) {
      std::cout << "[ url ]   passed, expected failure refused for the IDNA mapping table: " << s << "\n";
    }
    for (const auto& s : skipped) std::cout << "[ url ]   skipped, needs the IDNA mapping table: " << s << "\n";
    for (const auto& f : failures) std::cout << "[ url ]   FAILED: " << f << "\n";
  }
};

std::string describe(const json& value) { return value.dump(-1, ' ', true); }

// Compares every component; returns the first mismatch, or "".
std::string compare(const Url& url, const json& expected) {
  // The keys are the names used in the data. A missing port compares as an empty string. href
  // comes first, so a wrong component usually shows up as a difference in the whole address.
  const std::pair<const char*, std::string> actual[] = {
      {"href", url.href()},
      {"protocol", url.protocol()},
      {"username", std::string(url.username())},
      {"password", std::string(url.password())},
      {"host", url.host()},
      {"hostname", url.hostname()},
      {"port", url.port() ? std::to_string(*url.port()) : std::string()},
      {"pathname", url.pathname()},
      {"search", url.search()},
      {"hash", url.hash()},
  };
  for (const auto& [key, value] : actual) {
    // The contains check has to come first, because operator[] on a const json object must not be
    // used with a missing key. Components the record does not list are not compared.
    if (expected.contains(key) && expected[key].get<std::string>() != value) {
      return std::string(key) + " is " + describe(json(value)) + ", expected " + describe(expected[key]);
    }
  }
  // Treated like the others: a record without an origin is not checked for it.
  if (expected.contains("origin") && expected["origin"].get<std::string>() != url.origin()) {
    return "origin is " + describe(json(url.origin())) + ", expected " + describe(expected["origin"]);
  }
  return {};
}

TEST(UrlConformance, UrlTestData) {
  const json cases = load("urltestdata.json");
  ASSERT_TRUE(cases.is_array()) << "cannot read urltestdata.json from " << NOLVA_TESTDATA_DIR;
  Tally tally;
  for (const json& test : cases) {
    if (!test.is_object()) continue;
    const std::string input = test["input"].get<std::string>();
    const std::string name =
        describe(test["input"]) + (test["base"].is_string() ? " against " + describe(test["base"]) : "");
    std::optional<Url> base;
    if (test["base"].is_string()) {
      auto parsed_base = parse(test["base"].get<std::string>());
      if (!parsed_base) {
        ++tally.failed;
        tally.failures.push_back(name + ": base does not parse: " + parsed_base.error().message);
        continue;
      }
      base = std::move(*parsed_base);
    }
    const auto result = parse(input, base ? &*base : nullptr);
    const bool must_fail = test.value("failure", false);
    if (must_fail) {
      if (result) {
        ++tally.failed;
        tally.failures.push_back(name + ": parsed as " + describe(json(result->href())) + ", expected failure");
      } else {
        ++tally.passed;
        if (refused_for_mapping_table(result, input)) tally.refused_expected_failure.push_back(name);
      }
      continue;
    }
    if (!result) {
      if (refused_for_mapping_table(result, input)) {
        tally.skipped.push_back(name);
      } else {
        ++tally.failed;
        tally.failures.push_back(name + ": failed: " + result.error().message);
      }
      continue;
    }
    std::string mismatch = compare(*result, test);
    if (mismatch.empty()) {
      // Parsing the serialisation again must give the same address.
      const auto again = parse(result->href());
      if (!again || again->href() != result->href()) mismatch = "href does not parse to itself";
    }
    if (mismatch.empty()) {
      ++tally.passed;
    } else {
      ++tally.failed;
      tally.failures.push_back(name + ": " + mismatch);
    }
  }
  tally.print("urltestdata.json");
  EXPECT_EQ(tally.failed, 0);
  EXPECT_GT(tally.passed, 800);
  // The cases known to need the mapping table (full-width letters and digits, mathematical bold letters): a
  // refusal that spreads to more cases is a fault, not a skip.
  EXPECT_LE(tally.skipped.size(), 3u);
}

TEST(UrlConformance, ToAsciiHosts) {
  const json cases = load("toascii.json");
  ASSERT_TRUE(cases.is_array()) << "cannot read toascii.json from " << NOLVA_TESTDATA_DIR;
  Tally tally;
  for (const json& test : cases) {
    if (!test.is_object()) continue;
    const std::string input = test["input"].get<std::string>();
    const std::string name = describe(test["input"]);
    const auto result = parse("https://" + input + "/x");
    if (test["output"].is_null()) {
      if (result) {
        ++tally.failed;
        tally.failures.push_back(name + ": gave host " + describe(json(result->host())) + ", expected failure");
      } else {
        ++tally.passed;
        if (refused_for_mapping_table(result, input)) tally.refused_expected_failure.push_back(name);
      }
      continue;
    }
    const std::string output = test["output"].get<std::string>();
    if (!result) {
      if (refused_for_mapping_table(result, input)) {
        tally.skipped.push_back(name);
      } else {
        ++tally.failed;
        tally.failures.push_back(name + ": failed: " + result.error().message);
      }
      continue;
    }
    if (result->host() == output && result->hostname() == output && result->pathname() == "/x" &&
        result->href() == "https://" + output + "/x") {
      ++tally.passed;
    } else {
      ++tally.failed;
      tally.failures.push_back(name + ": gave " + describe(json(result->href())) + ", expected host " + output);
    }
  }
  tally.print("toascii.json");
  EXPECT_EQ(tally.failed, 0);
  EXPECT_GT(tally.passed, 60);
  // As above: the known sixteen (combining marks, joiners, characters the mapping table replaces).
  EXPECT_LE(tally.skipped.size(), 16u);
}

TEST(UrlConformance, PercentEncodingOfQueries) {
  const json cases = load("percent-encoding.json");
  ASSERT_TRUE(cases.is_array()) << "cannot read percent-encoding.json from " << NOLVA_TESTDATA_DIR;
  Tally tally;
  for (const json& test : cases) {
    // Only the UTF-8 column is used; records without it are passed over and not counted.
    if (!test.is_object() || !test["output"].contains("utf-8")) continue;
    const std::string input = test["input"].get<std::string>();
    const std::string expected = test["output"]["utf-8"].get<std::string>();
    // The input also goes into the fragment, but only the query is compared below.
    const auto result = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    // search() includes the question mark, while the expected text in the data does not.
    if (result && result->search() == "?" + expected) {
      ++tally.passed;
    } else {
      ++tally.failed;
      tally.failures.push_back(describe(test["input"]) + ": gave " +
                               (result ? describe(json(result->search())) : result.error().message));
    }
  }
  tally.print("percent-encoding.json");
  EXPECT_EQ(tally.failed, 0);
  // Guards against a run in which every record was passed over and nothing was compared.
  EXPECT_GT(tally.passed, 0);
}

}  // namespace
}  // namespace nolva::url
