#include "host/page_bridge.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "host/bridge_installation.hpp"
#include "host/command_check.hpp"
#include "platform/system/thread.hpp"
#include "tests/support/stand_in_webview.hpp"

namespace nolva::host {
namespace {

// The key test compares the whole text with this one, so a candidate that differs in a single
// character fails.
constexpr const char* kKey = "rUn-KeY.0123456789ab";

// Built from the byte range, not from a C string, so a zero byte in a body would show up in a
// comparison instead of cutting it short.
std::string text(const shell::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Member order matters: `check` is made from `authority`, and `bridge` calls `check`. The two
// recording vectors are declared after the bridge whose callbacks write to them, so those
// callbacks may run only once the fixture is fully built, not while the bridge is being
// constructed.
class PageBridgeTest : public ::testing::Test {
 protected:
  // The program's own authority, which grants nothing.
  permissions::CommandAuthority authority =
      permissions::make_command_authority(permissions::build_permission_catalogue());
  CommandCheck check = check_with(authority);
  PageBridge bridge{
      [](std::string_view candidate) { return candidate == kKey; },
      [this](std::string_view command, std::string_view window, std::string_view webview, const url::Url& page) {
        // Recorded before the check decides, so refused commands are listed too. An empty list
        // therefore means that no request got as far as the check.
        checked.emplace_back(command);
        return check(command, window, webview, page);
      },
      [this](std::string_view line) { reported.emplace_back(line); }};
  // Held by shared pointer so that a test can drop it and then send a request for a web view that
  // is gone.
  std::shared_ptr<nolva::testing::StandInWebView> webview = std::make_shared<nolva::testing::StandInWebView>();
  std::vector<std::string> checked;
  std::vector<std::string> reported;

  // As both shells take a request of the scheme: its screen with the head, then its handler.
  std::optional<shell::WebResponse> send(shell::WebRequest request) {
    // Stays empty when the screen turns the request away. The responder writes to this local by
    // reference, so the bridge has to answer before `send` returns.
    std::optional<shell::WebResponse> answer;
    if (!bridge.admits_scheme_request(request)) return answer;
    bridge.handle_scheme_request(webview, request, shell::Responder([&](shell::WebResponse r) { answer = r; }));
    return answer;
  }

  // The command goes into the address as given, so callers percent-encode it: `%3A` stands for the
  // colon and `%7C` for the bar. Content-Type comes first in the list, which the parse failure
  // test relies on when it erases the first header. The body is empty, which reads as an empty
  // JSON object.
  static shell::WebRequest post(std::string command, std::string key = kKey) {
    return {"POST",
            "ipc://localhost/" + command,
            {{"Content-Type", "application/json"},
             {"Host-Invoke-Key", key},
             {"Origin", "https://app.example.com"},
             {"Host-Callback", "11"},
             {"Host-Error", "12"}},
            {}};
  }
};

// Both headers belong on error answers as well. The page's origin differs from that of the scheme,
// so without the first its script could not read the answer, and without the second it could not
// see Host-Response, which tells success from error.
void expect_cors(const shell::WebResponse& answer) {
  EXPECT_EQ(shell::find_header(answer.headers, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(shell::find_header(answer.headers, "Access-Control-Expose-Headers"), "Host-Response");
}

// A web view that joins announces its window and itself to the web views listening already (none can listen to
// its own announcement: it has no listener before it is attached).
TEST_F(PageBridgeTest, AttachingAWebViewAnnouncesItsWindowAndItselfToListeners) {
  attach_to_bridge(bridge, webview);
  // Ids 1 and 2 come back in the dispatch calls below as `[1]` and `[2]`. Each registration
  // evaluates a script of its own, so the announcements start at index 2.
  ASSERT_TRUE(bridge.events().register_listener(*webview, "host://window-created", 1, R"({"kind":"Any"})", 10));
  ASSERT_TRUE(bridge.events().register_listener(*webview, "host://webview-created", 2, R"({"kind":"Any"})", 11));
  const auto joining = std::make_shared<nolva::testing::StandInWebView>("second");
  attach_to_bridge(bridge, joining);

  const auto scripts = webview->scripts();
  ASSERT_EQ(scripts.size(), 4u);  // two registrations, two announcements
  // The window is announced before the web view, and each event goes only to the listener
  // registered under its name.
  EXPECT_NE(scripts[2].find(R"(dispatch({ event: 'host://window-created', payload: {"label":"second"} }, [1]))"),
            std::string::npos)
      << scripts[2];
  EXPECT_NE(scripts[3].find(R"(dispatch({ event: 'host://webview-created', payload: {"label":"second"} }, [2]))"),
            std::string::npos)
      << scripts[3];
  EXPECT_TRUE(joining->scripts().empty());
}

// These requests carry no key header and are still answered: a missing key is not a wrong key, so
// the screen lets them through.
TEST_F(PageBridgeTest, MethodsAndMissingWebView) {
  auto options = send({"OPTIONS", "ipc://localhost/x", {}, {}});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 200);
  EXPECT_TRUE(options->body.empty());
  EXPECT_EQ(shell::find_header(options->headers, "Access-Control-Allow-Headers"), "*");
  expect_cors(*options);

  // Method names are compared with their case, so `post` is turned down just like GET and PUT.
  for (const char* method : {"GET", "PUT", "post"}) {
    auto answer = send({method, "ipc://localhost/x", {}, {}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(shell::find_header(answer->headers, "Content-Type"), "text/plain");
    EXPECT_EQ(text(answer->body), "only POST and OPTIONS are allowed");
    expect_cors(*answer);
  }

  auto request = post("x");
  // From here on `send` hands the bridge a null pointer. The request itself is good, so the 500 is
  // due to the web view alone.
  webview.reset();
  auto gone = send(request);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 500);
  EXPECT_EQ(text(gone->body), "failed to acquire webview reference");
  expect_cors(*gone);
  // Neither the preflight, the wrong methods nor the lost web view leads to a permission check.
  EXPECT_TRUE(checked.empty());
}

// A refused command still has HTTP status 200; only Host-Response says `error`. The body is a JSON
// string, so its quotes are part of the expected text.
TEST_F(PageBridgeTest, RefusalIsAnErrorAnswerWithTheTextAsJsonString) {
  auto answer = send(post("plugin%3Awindow%7Cstart_dragging"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(shell::find_header(answer->headers, "Host-Response"), "error");
  EXPECT_EQ(shell::find_header(answer->headers, "Content-Type"), "application/json");
  EXPECT_EQ(text(answer->body), R"("Command plugin:window|start_dragging not allowed by ACL")");
  expect_cors(*answer);
  // The check receives the decoded command, not the percent-encoded form from the address.
  EXPECT_EQ(checked, std::vector<std::string>{"plugin:window|start_dragging"});
}

// The same command gets two answers, depending on the Origin header alone. A remote page would
// need a grant, and there is none. A local page needs none for an application command, so it gets
// as far as the lookup, which finds nothing.
TEST_F(PageBridgeTest, ApplicationCommandIsRefusedFromRemotePagesAndNotFoundFromLocalOnes) {
  const struct {
    const char* origin;
    const char* body;
  } cases[] = {
      {"https://app.example.com", R"("Command version not allowed by ACL")"},
      {"http://local.localhost", R"("Command version not found")"},
  };
  for (const auto& c : cases) {
    auto request = post("version");
    // The Origin set by `post` is removed first, so that the request carries only one.
    std::erase_if(request.headers, [](const shell::Header& h) { return h.name == "Origin"; });
    request.headers.push_back({"Origin", c.origin});
    auto answer = send(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(shell::find_header(answer->headers, "Host-Response"), "error");
    EXPECT_EQ(text(answer->body), c.body) << c.origin;
  }
}

TEST_F(PageBridgeTest, ParseFailureIsA500TextAnswerAndNeverChecked) {
  auto request = post("x");
  request.headers.push_back({"Content-Type", "text/plain"});
  // Erases the application/json entry that `post` puts first, leaving the text/plain one just
  // appended as the only content type.
  request.headers.erase(request.headers.begin());
  auto answer = send(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_EQ(shell::find_header(answer->headers, "Content-Type"), "text/plain");
  EXPECT_EQ(text(answer->body), "content type text/plain is not implemented");
  expect_cors(*answer);
  // Reading comes before checking, so a request that cannot be read leaves no trace in the list of
  // checked commands.
  EXPECT_TRUE(checked.empty());
}

TEST_F(PageBridgeTest, WrongKeyGetsNoAnswerNoCheckAndOneLineWithoutKeys) {
  // The first key differs from the right one only in its last character; the second is a different
  // text of the same length. Both are dropped without any answer, so the page gets no error to
  // tell them apart by.
  for (const char* key : {"rUn-KeY.0123456789aX", "Zx8=Q/9a.bc4?3!u&p0T"}) {
    EXPECT_FALSE(send(post("plugin%3Awindow%7Cstart_dragging", key))) << key;
  }
  EXPECT_TRUE(checked.empty());
  // One line for each dropped request.
  ASSERT_EQ(reported.size(), 2u);
  for (const auto& line : reported) {
    EXPECT_EQ(line.find(kKey), std::string::npos);
    EXPECT_EQ(line.find("rUn-KeY"), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The line is a fixed text, so it cannot carry the key that was sent. The searches above make
    // sure that the fixed text itself holds no part of the run's key and no line break.
    EXPECT_EQ(line, kWrongKeyLine);
  }
}

// Fetching takes the stored bytes out, so an id works once. The answer is raw bytes on success and
// a JSON string on failure, which is why the content type is checked too.
TEST_F(PageBridgeTest, ChannelDataFetchIsAnsweredOnceWithTheStoredBody) {
  const auto id = bridge.channel_data()->store(Bytes{7, 8, 9});
  auto request = post("plugin%3A__HOST_CHANNEL__%7Cfetch");
  // The id travels as decimal text in a header; the command in the address stays the same for each
  // fetch.
  request.headers.push_back({"Host-Channel-Id", std::to_string(id)});
  auto first = send(request);
  ASSERT_TRUE(first);
  EXPECT_EQ(shell::find_header(first->headers, "Host-Response"), "ok");
  EXPECT_EQ(shell::find_header(first->headers, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(first->body, (Bytes{7, 8, 9}));

  // The identical request now finds nothing under its id.
  auto again = send(request);
  ASSERT_TRUE(again);
  EXPECT_EQ(shell::find_header(again->headers, "Host-Response"), "error");
  EXPECT_EQ(text(again->body), R"("data not found")");

  // Without the header there is no id to look up, and the answer says so instead of reporting
  // missing data.
  auto no_header = send(post("plugin%3A__HOST_CHANNEL__%7Cfetch"));
  ASSERT_TRUE(no_header);
  EXPECT_EQ(text(no_header->body), R"("missing channel id header")");
}

// With a check that allows everything, the text below can come only from the bridge itself.
// `answer` is called directly, so no key test or header reading takes part, and the reporter
// argument is left out.
TEST_F(PageBridgeTest, PassedRequestsFindNoCommand) {
  PageBridge permissive([](std::string_view) { return true; },
                        [](std::string_view, std::string_view, std::string_view, const url::Url&) {
                          return permissions::CheckOutcome{permissions::CheckOutcome::Kind::allowed, {}, {}};
                        });
  InvokeRequest request;
  request.command = "version";
  const auto response = permissive.answer(request, *webview);
  EXPECT_FALSE(response.ok);
  EXPECT_EQ(std::get<JsonText>(response.body).text, R"("Command version not found")");
}

// The not-found answers come from the permission check, which knows which modules and commands exist; only a
// command it grants reaches the bridge's own answer, and the bridge runs none.
TEST_F(PageBridgeTest, NotFoundAnswersAreThePermissionChecksOwn) {
  permissions::GrantTables tables;
  // Covers local pages in windows labelled `main`; the empty web view list selects nothing by
  // itself. The module commands below depend on this match, as without it they would be refused by
  // the ACL instead of not found.
  const permissions::GrantEntry main_window{
      permissions::LocalContext{}, {permissions::LabelPattern::compile("main").value()}, {}};
  for (const char* command : {"plugin:window|close", "plugin:window|hide", "plugin:tray|new", "name", "version"}) {
    // Commands that the registry lacks are granted as well, so that their answers come from the
    // lookup and not from a missing grant.
    tables.allow[command].push_back(main_window);
  }
  // Only `close` and `version` exist here. `hide` has its module but not the command, `tray` lacks
  // even the module, and `name` is no application command.
  permissions::CommandRegistry registry;
  registry.modules["window"] = {"close"};
  registry.application_commands = {"version"};
  const permissions::CommandAuthority granting(permissions::build_permission_catalogue(), std::move(tables),
                                               std::move(registry));
  // This bridge has its own check, so the fixture's list of checked commands stays empty.
  PageBridge local_bridge([](std::string_view candidate) { return candidate == kKey; }, check_with(granting));
  const auto page = url::parse("http://local.localhost/index.html");
  ASSERT_TRUE(page);

  const struct {
    const char* command;
    const char* answer;
  } cases[] = {
      {"plugin:tray|new", R"("plugin tray not found")"},        // no such module
      {"plugin:window|hide", R"("Command hide not found")"},    // the module lacks the command
      {"name", R"("Command name not found")"},                  // no such application command
      {"plugin:window|close", R"("plugin window not found")"},  // granted, but the bridge runs no module
      {"version", R"("Command version not found")"},            // granted, but the bridge runs no command
  };
  for (const auto& c : cases) {
    InvokeRequest request;
    request.command = c.command;
    // Set by hand because `answer` is called without the header reading that would take the page
    // from Origin. The grants above hold for local pages only.
    request.page_url = *page;
    const auto response = local_bridge.answer(request, *webview);
    EXPECT_FALSE(response.ok) << c.command;
    EXPECT_EQ(std::get<JsonText>(response.body).text, c.answer) << c.command;
  }
}

// Here the key and the callback ids travel inside the message. A refusal calls the `error` id, 2,
// through an evaluated script.
TEST_F(PageBridgeTest, FallbackMessageIsAnsweredByEvaluation) {
  bridge.handle_message(webview, "https://app.example.com/dashboard/agents",
                        R"({"cmd":"plugin:window|start_dragging","callback":1,"error":2,"payload":{},)"
                        R"("options":null,"__HOST_INVOKE_KEY__":")" +
                            std::string(kKey) + R"("})");
  // Not JSON, so there is no callback id to answer to, and the fault goes to the page's console.
  // The reader takes `n` as the start of `null` and fails on the `o`, the third character, hence
  // column 3 and `{no` as the last text read.
  bridge.handle_message(webview, "https://app.example.com/", "{nope");
  // Well formed but with a wrong key: no script at all, only the one reported line.
  bridge.handle_message(webview, "https://app.example.com/",
                        R"({"cmd":"x","callback":1,"error":2,"__HOST_INVOKE_KEY__":"wrong"})");
  // Three messages, two scripts, in the order of the messages that were answered.
  EXPECT_EQ(
      webview->scripts(),
      (std::vector<std::string>{
          R"(window.__HOST_INTERNALS__.runCallback(2, "Command plugin:window|start_dragging not allowed by ACL"))",
          R"(console.error("parse error at line 1, column 3: syntax error while parsing object key - invalid literal; last read: '{no'; expected string literal"))"}));
  EXPECT_EQ(checked, std::vector<std::string>{"plugin:window|start_dragging"});
  EXPECT_EQ(reported.size(), 1u);
}

// The Windows entry thread reserves 1 MiB of stack, and it is the thread that reads both transports.
TEST_F(PageBridgeTest, AnyNestingDepthIsAnsweredOnTheEntryThreadsStack) {
  // A reader that used one stack frame for each level would have about 5 bytes for each in 1 MiB
  // (1,048,576 / 200,000), so only one that does not recurse gets through. The same goes for
  // destroying the value.
  constexpr std::size_t kLevels = 200'000;
  std::string arrays = std::string(kLevels, '[') + std::string(kLevels, ']');
  std::string objects;
  // Each level adds five characters, and the closing braces follow after the innermost 1: about
  // 1.2 million characters in all.
  for (std::size_t i = 0; i < kLevels; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kLevels, '}');
  std::vector<std::optional<shell::WebResponse>> answers;
  // Everything is captured by reference, which holds because the thread is joined before any of it
  // goes out of scope.
  auto thread = system::Thread::start({"deep json", 1024 * 1024}, [&] {
    for (const std::string* payload : {&arrays, &objects}) {
      auto request = post("deep");
      request.body.assign(payload->begin(), payload->end());
      answers.push_back(send(request));
      // The payload is pasted in unquoted, so it is part of the message's own JSON and sits one
      // level deeper than in the request body.
      bridge.handle_message(webview, "https://app.example.com/",
                            R"({"cmd":"deep","callback":1,"error":2,"__HOST_INVOKE_KEY__":")" + std::string(kKey) +
                                R"(","payload":)" + *payload + "}");
    }
  });
  ASSERT_TRUE(thread);
  // Joined before `answers` and the scripts are read; nothing else orders the two threads.
  ASSERT_TRUE(thread->join());
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    // The refusal is the sign of success here: the check is asked only after the whole payload has
    // been read.
    EXPECT_EQ(text(answer->body), R"("Command deep not allowed by ACL")");
  }
  const std::string refused = R"(window.__HOST_INTERNALS__.runCallback(2, "Command deep not allowed by ACL"))";
  EXPECT_EQ(webview->scripts(), (std::vector<std::string>{refused, refused}));
}

}  // namespace
}  // namespace nolva::host
