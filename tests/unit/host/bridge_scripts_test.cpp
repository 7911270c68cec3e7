/*
 * Renders the JavaScript that is installed into a page and checks it as plain text, without
 * running it. The tests go through one helper, which puts the init scripts and the IPC script into
 * a single list, so a script is identified by its index. Filled-in values are recognised by the
 * JSON.parse('...') literal that replaces a placeholder. The checks cover complete substitution,
 * installation order, where the key may appear, and the values that the settings change.
 */
#include "host/bridge_scripts.hpp"

#include <gtest/gtest.h>

namespace nolva::host {
namespace {

constexpr const char* kKey = "HelloWorld0123456789";

// Renders for a window and a webview both labelled "main". The IPC script is appended last, after
// the init scripts, so it sits at index 7 of the eight entries the order test expects.
std::vector<std::string> rendered(const BridgeScriptSettings& settings) {
  auto scripts = BridgeScripts::render(settings);
  EXPECT_TRUE(scripts) << scripts.error().message;
  auto init = scripts->init_scripts("main", "main");
  EXPECT_TRUE(init) << init.error().message;
  auto all = init.value();
  all.push_back(scripts->ipc_script());
  return all;
}

TEST(BridgeScripts, EveryPlaceholderIsFilled) {
  for (const auto& script : rendered({kKey})) {
    EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos) << script;
    EXPECT_EQ(script.find("__RAW_"), std::string::npos) << script;
  }
}

TEST(BridgeScripts, InitScriptsComeInInstallationOrder) {
  const auto scripts = rendered({kKey});
  ASSERT_EQ(scripts.size(), 8u);
  // Each entry is recognised by a fragment of its text. The other tests address scripts by these
  // same indexes, so a change of order here means changing them too.
  EXPECT_NE(scripts[0].find("'isHost'"), std::string::npos);
  EXPECT_NE(scripts[1].find("'postMessage'"), std::string::npos);
  EXPECT_NE(scripts[2].find("'metadata'"), std::string::npos);
  EXPECT_NE(scripts[3].find("function invoke("), std::string::npos);
  EXPECT_NE(scripts[4].find("'path'"), std::string::npos);
  EXPECT_NE(scripts[5].find("'__HOST_EVENT_PLUGIN_INTERNALS__'"), std::string::npos);
  EXPECT_NE(scripts[6].find("data-host-drag-region"), std::string::npos);
  EXPECT_NE(scripts[7].find("window.chrome.webview.postMessage"), std::string::npos);
}

TEST(BridgeScripts, KeyAppearsOnlyInTheRequestScript) {
  const auto scripts = rendered({kKey});
  const std::string literal = std::string("JSON.parse('\"") + kKey + "\"')";
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // The comparison works both ways: script 1 must contain the key, and a hit in another script
    // fails just as a miss in script 1 does.
    EXPECT_EQ(scripts[i].find(kKey) != std::string::npos, i == 1) << i;
  }
  EXPECT_NE(scripts[1].find("const INVOKE_KEY = " + literal), std::string::npos);
}

TEST(BridgeScripts, ValuesOfThisProgram) {
  const auto scripts = rendered({kKey});
  EXPECT_NE(scripts[1].find(R"(const OS_NAME = JSON.parse('"windows"'))"), std::string::npos);
  EXPECT_NE(scripts[1].find(R"(JSON.parse('"plugin:__HOST_CHANNEL__|fetch"'))"), std::string::npos);
  EXPECT_NE(scripts[1].find("function processIpcMessage(message)"), std::string::npos);
  EXPECT_NE(scripts[2].find(R"(JSON.parse('{"currentWebview":{"label":"main"},"currentWindow":{"label":"main"}}'))"),
            std::string::npos);
  EXPECT_NE(scripts[3].find(R"(JSON.parse('{"pattern":"brownfield"}'))"), std::string::npos);
  EXPECT_NE(scripts[3].find(R"(const PROTOCOL_SCHEME = JSON.parse('"http"'))"), std::string::npos);
  EXPECT_NE(scripts[3].find(R"(const ISOLATION_ORIGIN = JSON.parse('""'))"), std::string::npos);
  EXPECT_EQ(scripts[3].find("Object.freeze(Object.prototype)"), std::string::npos);
  // Two layers of escaping: the JavaScript literal '"\\\\"' holds the JSON text "\\", which parses
  // to a single backslash.
  EXPECT_NE(scripts[4].find(R"(JSON.parse('"\\\\"'))"), std::string::npos);
  EXPECT_NE(scripts[4].find(R"(JSON.parse('";"'))"), std::string::npos);
}

TEST(BridgeScripts, SettingsChangeTheirPlaceholders) {
  // Only the key is given here, so the test above sees the defaults: scheme "http" and no frozen
  // prototype. These two switches turn both results round.
  BridgeScriptSettings settings{kKey};
  settings.secure_local_scheme = true;
  settings.freeze_prototype = true;
  const auto scripts = rendered(settings);
  EXPECT_NE(scripts[3].find(R"(const PROTOCOL_SCHEME = JSON.parse('"https"'))"), std::string::npos);
  EXPECT_NE(scripts[3].find("Object.freeze(Object.prototype)"), std::string::npos);
}

}  // namespace
}  // namespace nolva::host
