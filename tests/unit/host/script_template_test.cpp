/*
 * These tests check how script templates are filled: `__TEMPLATE_name__` becomes a `JSON.parse`
 * expression, `__RAW_name__` becomes the given text as it is, and a placeholder without a value is
 * an error.
 */
#include "host/script_template.hpp"

#include <gtest/gtest.h>

namespace nolva::host {
namespace {

TEST(JsonParseExpression, EscapesBackslashesAndSingleQuotes) {
  // The JSON sits in a single-quoted script string, so each backslash is doubled and each single
  // quote gets one. Double quotes stay as they are.
  const struct {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"("abc")", R"(JSON.parse('"abc"'))"},
      {R"("a\\b")", R"(JSON.parse('"a\\\\b"'))"},
      {R"("it's")", R"(JSON.parse('"it\'s"'))"},
      {R"({"q":"\"'\\"})", R"(JSON.parse('{"q":"\\"\'\\\\"}'))"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_parse_expression(c.json), c.expected) << c.json;
}

TEST(RenderScript, FillsTemplateAndRawPlaceholders) {
  ScriptValues values;
  // The single backslash becomes two in JSON and four in the script string.
  values.json("sep", "\\").json("name", "it's").raw("body", "f(1)");
  const auto rendered = render_script("const s = __TEMPLATE_sep__, n = __TEMPLATE_name__\n__RAW_body__\n", values);
  ASSERT_TRUE(rendered) << rendered.error().message;
  EXPECT_EQ(*rendered, "const s = JSON.parse('\"\\\\\\\\\"'), n = JSON.parse('\"it\\'s\"')\nf(1)\n");
}

TEST(RenderScript, RawValueIsNotSearchedAgainAndIsVerbatim) {
  ScriptValues values;
  // The inserted text looks like a placeholder that has a value. It must still come out untouched.
  values.raw("outer", "__RAW_inner__ '\\'").raw("inner", "never");
  const auto rendered = render_script("__RAW_outer__;", values);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(*rendered, "__RAW_inner__ '\\';");
}

TEST(RenderScript, EmptyRawValueRemovesThePlaceholder) {
  ScriptValues values;
  values.raw("freeze_prototype", "");
  // Both line breaks around the placeholder remain.
  EXPECT_EQ(render_script("a\n__RAW_freeze_prototype__\nb", values).value(), "a\n\nb");
}

TEST(RenderScript, PlaceholderWithoutValueFailsNamingIt) {
  const auto rendered = render_script("x = __TEMPLATE_missing__", ScriptValues{});
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().message, "script placeholder __TEMPLATE_missing__ has no value");
}

TEST(RenderScript, LeavesOtherDoubleUnderscoreNamesAlone) {
  // None of these is a placeholder: one has another prefix, one follows a letter, one is never
  // closed and one has no name. With no values given, a wrong match would fail.
  const char* source = "window.__HOST_INTERNALS__; x__RAW_y__; __RAW_; __TEMPLATE___";
  const auto rendered = render_script(source, ScriptValues{});
  ASSERT_TRUE(rendered) << rendered.error().message;
  EXPECT_EQ(*rendered, source);
}

}  // namespace
}  // namespace nolva::host
