/*
 * These tests run the MIME type parser over public conformance data and then over a few
 * hand-written inputs. The data tests share one routine, which compares the serialised result, or
 * the failure, with each entry; the others look at the separate parts and at an error text.
 */
#include "platform/mime/mime_type.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace {

using nolva::mime::MimeParameter;
using nolva::mime::parse_mime_type;

// A file that is missing or is not JSON gives a discarded value instead of an exception. The array
// check in `run_conformance` then stops the test.
nlohmann::json load(const std::string& name) {
  std::ifstream file(std::string(NOLVA_TESTDATA_DIR) + "/wpt/mimesniff/" + name);
  EXPECT_TRUE(file) << name;
  return nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
}

// Every case of the public data: input parses to the expected serialisation, or fails where null is expected.
void run_conformance(const std::string& name) {
  const nlohmann::json cases = load(name);
  ASSERT_TRUE(cases.is_array()) << name;
  int passed = 0;
  int failed = 0;
  for (const auto& entry : cases) {
    if (!entry.is_object()) continue;  // section titles
    const auto input = entry.at("input").get<std::string>();
    const auto parsed = parse_mime_type(input);
    bool ok = false;
    if (entry.at("output").is_null()) {
      ok = !parsed.has_value();
    } else {
      ok = parsed.has_value() && parsed->serialize() == entry.at("output").get<std::string>();
    }
    ok ? ++passed : ++failed;
    // `dump` escapes control characters in the input, which keeps the failure message readable.
    EXPECT_TRUE(ok) << "input: " << nlohmann::json(input).dump()
                    << (parsed ? " serialised as " + parsed->serialize() : " failed: " + parsed.error().message);
  }
  std::cout << "MIME type conformance (" << name << "): " << passed << " passed, " << failed << " failed\n";
  // Without this, a file holding only section titles would pass with nothing tested.
  EXPECT_GT(passed, 0);
}

TEST(MimeTypeConformance, MimeTypes) { run_conformance("mime-types.json"); }
TEST(MimeTypeConformance, GeneratedMimeTypes) { run_conformance("generated-mime-types.json"); }

TEST(MimeType, ExposesPartsInOrderWithFirstValueWinning) {
  // Outer spaces are dropped, and type, subtype and parameter names become lower case. The second
  // charset is ignored because the first one wins.
  const auto parsed = parse_mime_type(" Text/HTML ; Charset=\"utf-8\";q=\"a\\\"b\";charset=latin1 ");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_EQ(parsed->type(), "text");
  EXPECT_EQ(parsed->subtype(), "html");
  EXPECT_EQ(parsed->essence(), "text/html");
  EXPECT_EQ(parsed->parameters(), (std::vector<MimeParameter>{{"charset", "utf-8"}, {"q", "a\"b"}}));
  EXPECT_EQ(parsed->parameter("charset"), "utf-8");
  // The lookup compares exactly with the lower-case stored name.
  EXPECT_EQ(parsed->parameter("Charset"), std::nullopt);
  // The quotes around utf-8 are gone as it needs none; the value with an inner quote keeps them
  // and its backslash.
  EXPECT_EQ(parsed->serialize(), "text/html;charset=utf-8;q=\"a\\\"b\"");
}

TEST(MimeType, RefusesWhatIsNotTypeSlashSubtype) {
  for (const char* input : {"", "text", "text/", "/html", "te xt/html", "text/ht ml", "text/html\xC3\xA9", "\"a\"/b"}) {
    EXPECT_FALSE(parse_mime_type(input).has_value()) << input;
  }
  EXPECT_EQ(parse_mime_type("text").error().message, "invalid MIME type: no \"/\" after the type");
}

}  // namespace
