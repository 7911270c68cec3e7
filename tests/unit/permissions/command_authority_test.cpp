/*
 * Checks which commands a page may run, given its origin, its window and web view labels and the
 * grant tables. The first tests use the product's authority, whose tables grant nothing; the later
 * ones fill tables and a registry by hand. A check looks for a grant whose context covers the
 * origin and whose labels match, with a matching deny entry winning, and then asks the registry
 * whether the command exists. The outcomes are thus exempt, allowed, refused or not found, each
 * with an exact text. The last test runs checks from several threads on one shared authority.
 */
#include "permissions/command_authority.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "permissions/command_string.hpp"
#include "permissions/permission_identifiers.hpp"

namespace nolva::permissions {
namespace {

using Kind = CheckOutcome::Kind;

constexpr const char* kDashboard = "https://app.quillmere.ai/dashboard/agents";
constexpr const char* kLocalPage = "http://local.localhost/index.html";

RequestOrigin remote_origin() { return RequestOrigin::from_page_url(std::string_view(kDashboard)); }
RequestOrigin local_origin() { return RequestOrigin::from_page_url(std::string_view(kLocalPage)); }

std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

// Built on first use and then shared by the tests. It is const, so no test can change what the
// next one sees.
const CommandAuthority& product() {
  static const CommandAuthority authority = make_command_authority(build_permission_catalogue());
  return authority;
}

// `text` is the full expected answer, empty when the command may run.
struct Case {
  std::string command;
  bool remote;
  Kind kind;
  std::string text;
};

// Two rules give most of these rows. A command that starts with `plugin:` needs a grant from
// either origin, and there is none, so it is refused. Anything else is an application command:
// refused from a remote page, but not found from a local one, which needs no grant. The channel
// fetch is exempt only in its exact spelling; a changed letter, a space after it or an extra part
// makes it an ordinary module command. An empty command leaves two spaces in its text.
std::vector<Case> product_cases() {
  const std::string fetch(kChannelFetchCommand);
  return {
      {fetch, true, Kind::exempt, ""},
      {fetch, false, Kind::exempt, ""},
      {"plugin:window|start_dragging", true, Kind::refused, refusal("plugin:window|start_dragging")},
      {"plugin:window|internal_toggle_maximize", true, Kind::refused,
       refusal("plugin:window|internal_toggle_maximize")},
      {"plugin:window|internal_toggle_maximize", false, Kind::refused,
       refusal("plugin:window|internal_toggle_maximize")},
      {"version", true, Kind::refused, refusal("version")},
      {"version", false, Kind::not_found, "Command version not found"},
      {"plugin:", true, Kind::refused, refusal("plugin:")},
      {"plugin:", false, Kind::refused, refusal("plugin:")},
      {"plugin:window", true, Kind::refused, refusal("plugin:window")},
      {"plugin:window", false, Kind::refused, refusal("plugin:window")},
      {"plugin:no_such_module|run", false, Kind::refused, refusal("plugin:no_such_module|run")},
      {"plugin:__HOST_CHANNEL__|fetcH", true, Kind::refused, refusal("plugin:__HOST_CHANNEL__|fetcH")},
      {"plugin:__HOST_CHANNEL__|fetc", true, Kind::refused, refusal("plugin:__HOST_CHANNEL__|fetc")},
      {"plugin:__HOST_CHANNEL__|fetch ", false, Kind::refused, refusal("plugin:__HOST_CHANNEL__|fetch ")},
      {"plugin:__HOST_CHANNEL__|fetch|x", true, Kind::refused, refusal("plugin:__HOST_CHANNEL__|fetch|x")},
      {"plugin:__host_channel__|fetch", true, Kind::refused, refusal("plugin:__host_channel__|fetch")},
      // Not "plugin:" in its first seven bytes: commands of the application.
      {" plugin:window|close", true, Kind::refused, refusal(" plugin:window|close")},
      {" plugin:window|close", false, Kind::not_found, "Command  plugin:window|close not found"},
      {"Plugin:window|close", false, Kind::not_found, "Command Plugin:window|close not found"},
      {"PLUGIN:__HOST_CHANNEL__|fetch", false, Kind::not_found, "Command PLUGIN:__HOST_CHANNEL__|fetch not found"},
      {"plugin|window", false, Kind::not_found, "Command plugin|window not found"},
      {"", true, Kind::refused, refusal("")},
      {"", false, Kind::not_found, "Command  not found"},
  };
}

TEST(CommandAuthority, ProductOutcomes) {
  const RequestOrigin remote = remote_origin();
  const RequestOrigin local = local_origin();
  ASSERT_TRUE(remote.is_remote());
  ASSERT_TRUE(local.is_local());
  for (const Case& c : product_cases()) {
    const CheckOutcome out = product().check(c.command, "main", "main", c.remote ? remote : local);
    EXPECT_EQ(out.kind, c.kind) << c.command << (c.remote ? " (remote)" : " (local)");
    EXPECT_EQ(out.text, c.text) << c.command;
    // Entries are the grants that allowed a command, so with empty tables even the exempt ones
    // have none.
    EXPECT_TRUE(out.entries.empty());
  }
}

TEST(CommandAuthority, EveryCatalogueCommandIsRefusedFromBothOrigins) {
  const RequestOrigin origins[] = {remote_origin(), local_origin()};
  std::size_t checked = 0;
  for (const auto& [key, manifest] : product().catalogue().modules) {
    for (const auto& [id, permission] : manifest.permissions) {
      // Permissions that allow no command have no first element to take below.
      if (permission.allowed_commands.empty()) continue;
      // Puts the module name and the bare command together in the form that a page sends. One
      // command stands for each permission.
      const std::string command = module_command_string(module_name(key), permission.allowed_commands[0]);
      for (const RequestOrigin& origin : origins) {
        const CheckOutcome out = product().check(command, "main", "main", origin);
        EXPECT_EQ(out.kind, Kind::refused) << command;
        EXPECT_EQ(out.text, refusal(command));
      }
      // Counted once for each permission, not once for each origin.
      ++checked;
    }
  }
  // Keeps the loops from passing without having tested anything. The number has to be changed when
  // the catalogue gains or loses permissions that allow commands.
  EXPECT_EQ(checked, 163u);
}

TEST(CommandAuthority, LabelsPlayNoPartWhileTablesAreEmpty) {
  // Includes an empty label, a bare `*` and one ending in a line break: labels are plain text
  // here, and a star in one must not act as a pattern. All 25 pairs get the same three answers.
  const char* labels[] = {"main", "", "*", "other", "main\n"};
  for (const char* window : labels) {
    for (const char* webview : labels) {
      EXPECT_EQ(product().check("plugin:window|close", window, webview, local_origin()).text,
                refusal("plugin:window|close"));
      EXPECT_EQ(product().check("version", window, webview, remote_origin()).text, refusal("version"));
      EXPECT_EQ(product().check("version", window, webview, local_origin()).text, "Command version not found");
    }
  }
}

TEST(RequestOrigin, LocalOnlyForTheApplicationsOwnHosts) {
  struct OriginCase {
    const char* url;
    bool local;
  };
  // The host has to match as a whole, in any case and on any port, and only over http or https. A
  // longer name that merely starts or ends with the local host is remote, and so is an address
  // that does not parse.
  const OriginCase cases[] = {
      {kDashboard, false},
      {"http://local.localhost/", true},
      {"https://local.localhost/a?b#c", true},
      {"http://local.localhost:8080/", true},
      {"http://LOCAL.localhost/", true},
      {"http://local.localhost.example.com/", false},
      {"http://evil.local.localhost/", false},
      {"http://xlocal.localhost/", false},
      {"http://localhost/", false},
      {"ws://local.localhost/", false},
      {"ftp://local.localhost/", false},
      {"file:///C:/index.html", false},
      {"http://assets.localhost/", false},
      {"not a url", false},
  };
  for (const OriginCase& c : cases) {
    EXPECT_EQ(RequestOrigin::from_page_url(std::string_view(c.url)).is_local(), c.local) << c.url;
  }
  // An authority can be given further schemes of its own. Each makes the matching `.localhost`
  // host local, in addition to the built-in one.
  const CommandAuthority with_scheme(build_permission_catalogue(), {}, {}, {"assets"});
  EXPECT_TRUE(with_scheme.origin_of(std::string_view("https://assets.localhost/x")).is_local());
  EXPECT_TRUE(with_scheme.origin_of(std::string_view("http://local.localhost/")).is_local());
  EXPECT_FALSE(with_scheme.origin_of(std::string_view("https://assets.localhost.example/")).is_local());
  // The same address stays remote for an authority that does not have the scheme, so an origin
  // should come from the authority that will check it.
  EXPECT_FALSE(product().origin_of(std::string_view("https://assets.localhost/x")).is_local());
  // A remote origin keeps the page's full address.
  const RequestOrigin remote = remote_origin();
  ASSERT_TRUE(remote.page_url().has_value());
  EXPECT_EQ(remote.page_url()->href(), kDashboard);
}

// --- Authorities with filled tables ---

LabelPattern label(const char* text) { return LabelPattern::compile(text).value(); }

// An entry needs only one match among its window and web view patterns, so an empty web view list
// leaves the choice to the windows. A pattern that does not compile throws here and fails the test
// at once.
GrantEntry local_entry(std::vector<const char*> windows, std::vector<const char*> webviews = {}) {
  GrantEntry entry{LocalContext{}, {}, {}};
  for (const char* w : windows) entry.window_patterns.push_back(label(w));
  for (const char* w : webviews) entry.webview_patterns.push_back(label(w));
  return entry;
}

// Differs from a local entry only in its context, a URL pattern that the page's address has to
// match.
GrantEntry remote_entry(const char* pattern, std::vector<const char*> windows) {
  GrantEntry entry{UrlPattern::parse(pattern).value(), {}, {}};
  for (const char* w : windows) entry.window_patterns.push_back(label(w));
  return entry;
}

// The only two commands that exist for these tests; others can be granted and are still not found.
CommandRegistry window_close_registry() {
  CommandRegistry registry;
  registry.modules["window"] = {"close"};
  registry.application_commands = {"version"};
  return registry;
}

TEST(CommandAuthority, DenyBeatsAllowWheneverItsContextCoversTheOrigin) {
  GrantTables tables;
  // Both origins are allowed in every window, so the deny entry alone makes the difference between
  // the two results.
  tables.allow["plugin:window|close"].push_back(local_entry({"*"}));
  tables.allow["plugin:window|close"].push_back(remote_entry("https://app.quillmere.ai/*", {"*"}));
  // The deny entry's labels do not matter, only its context.
  tables.deny["plugin:window|close"].push_back(local_entry({"nothing-matches-this"}));
  const CommandAuthority authority(build_permission_catalogue(), std::move(tables), window_close_registry());
  EXPECT_EQ(authority.check("plugin:window|close", "main", "main", local_origin()).kind, Kind::refused);
  // The deny entry has a local context, so it does not reach the remote page.
  EXPECT_EQ(authority.check("plugin:window|close", "main", "main", remote_origin()).kind, Kind::allowed);
}

TEST(CommandAuthority, ContextsMatchTheirOwnKindOfOrigin) {
  GrantTables tables;
  tables.allow["plugin:window|close"].push_back(local_entry({"*"}));
  // The star in the host stands for one or more leading labels: `eu.app` matches, the bare domain
  // does not. Scheme and port have to agree too, while the query and fragment make no difference.
  tables.allow["version"].push_back(remote_entry("https://*.quillmere.ai/dashboard/*", {"main"}));
  const CommandAuthority authority(build_permission_catalogue(), std::move(tables), window_close_registry());

  EXPECT_EQ(authority.check("plugin:window|close", "main", "main", local_origin()).kind, Kind::allowed);
  // A local grant for every window is of no use to a remote page.
  EXPECT_EQ(authority.check("plugin:window|close", "main", "main", remote_origin()).kind, Kind::refused);

  struct PageCase {
    const char* url;
    Kind kind;
  };
  const PageCase pages[] = {
      {kDashboard, Kind::allowed},
      {"https://app.quillmere.ai/dashboard/agents?tab=2#top", Kind::allowed},
      {"https://eu.app.quillmere.ai/dashboard/x", Kind::allowed},
      {"https://quillmere.ai/dashboard/x", Kind::refused},
      {"http://app.quillmere.ai/dashboard/agents", Kind::refused},
      {"https://app.quillmere.ai:8443/dashboard/agents", Kind::refused},
      {"https://app.quillmere.ai/settings", Kind::refused},
      {"https://app.quillmere.ai.evil.example/dashboard/agents", Kind::refused},
  };
  for (const PageCase& page : pages) {
    const RequestOrigin origin = authority.origin_of(std::string_view(page.url));
    EXPECT_EQ(authority.check("version", "main", "main", origin).kind, page.kind) << page.url;
  }
  // From a local page an application command needs no grant, and a URL pattern never covers a local page.
  const CheckOutcome local = authority.check("version", "main", "main", local_origin());
  // Allowed without any entry, since the only grant for this command has a remote context.
  EXPECT_EQ(local.kind, Kind::allowed);
  EXPECT_TRUE(local.entries.empty());
}

TEST(CommandAuthority, LabelsSelectEntriesInTableOrder) {
  // An entry is selected when either the window or the web view label matches. Window `x` with web
  // view `panel-2` gets entry 1 through the web view alone, and `other` with `x` gets it through
  // the window alone.
  GrantTables tables;
  auto& entries = tables.allow["plugin:window|close"];
  entries.push_back(local_entry({"main"}));
  entries.push_back(local_entry({"other"}, {"panel-*"}));
  entries.push_back(local_entry({"settings"}));
  // The question mark stands for one character, so this entry matches `main` as well and is listed
  // after entry 0.
  entries.push_back(local_entry({"ma?n"}));
  const CommandAuthority authority(build_permission_catalogue(), std::move(tables), window_close_registry());
  // Taken from the authority because the tables were moved into it. The outcome's entries point
  // into this vector, so they are good only as long as the authority lives.
  const auto& table = authority.tables().allow.at("plugin:window|close");

  struct LabelCase {
    const char* window;
    const char* webview;
    std::vector<std::size_t> selected;
  };
  // `panel-` matches `panel-*` because the star may stand for nothing, while `panel` lacks the
  // hyphen. Case counts, so `Main` with `Panel-2` selects no entry and is refused.
  const LabelCase cases[] = {
      {"main", "main", {0, 3}},       {"main", "panel-2", {0, 1, 3}}, {"x", "panel-2", {1}},   {"other", "x", {1}},
      {"settings", "panel-", {1, 2}}, {"settings", "panel", {2}},     {"Main", "Panel-2", {}},
  };
  for (const LabelCase& c : cases) {
    const CheckOutcome out = authority.check("plugin:window|close", c.window, c.webview, local_origin());
    std::vector<std::size_t> selected;
    // The distance from the start of the table is the entry's index, which checks both the
    // selection and its order.
    for (const GrantEntry* e : out.entries) selected.push_back(static_cast<std::size_t>(e - table.data()));
    EXPECT_EQ(selected, c.selected) << c.window << " / " << c.webview;
    EXPECT_EQ(out.kind, c.selected.empty() ? Kind::refused : Kind::allowed);
  }
}

TEST(CommandAuthority, GrantedCommandsThatNothingHandlesAreNotFound) {
  GrantTables tables;
  for (const char* command : {"plugin:window|close", "plugin:window|hide", "plugin:tray|new", "plugin:window",
                              "plugin:window|close|extra", "plugin:", "version", "name"}) {
    tables.allow[command].push_back(local_entry({"main"}));
  }
  // Without this, application commands from a local page would need no grant, and the last case
  // could not be refused.
  tables.app_manifest_present = true;
  const CommandAuthority authority(build_permission_catalogue(), std::move(tables), window_close_registry());
  // The grant is looked up by the whole command, the registry by module and command name.
  // `plugin:window|close|extra` is therefore allowed, as its name is still `close`.
  // `plugin:window` has an empty command name and `plugin:` an empty module name, which leaves two
  // spaces in their texts.
  const struct {
    const char* command;
    Kind kind;
    const char* text;
  } cases[] = {
      {"plugin:window|close", Kind::allowed, ""},
      {"plugin:window|close|extra", Kind::allowed, ""},
      {"plugin:window|hide", Kind::not_found, "Command hide not found"},
      {"plugin:window", Kind::not_found, "Command  not found"},
      {"plugin:tray|new", Kind::not_found, "plugin tray not found"},
      {"plugin:", Kind::not_found, "plugin  not found"},
      {"version", Kind::allowed, ""},
      {"name", Kind::not_found, "Command name not found"},
      // With the application's manifest present, its commands need grants from local pages too.
      {"identifier", Kind::refused, "Command identifier not allowed by ACL"},
  };
  for (const auto& c : cases) {
    const CheckOutcome out = authority.check(c.command, "main", "main", local_origin());
    EXPECT_EQ(out.kind, c.kind) << c.command;
    EXPECT_EQ(out.text, c.text) << c.command;
  }
}

// The threads share one const authority without a lock, so a check must not change any state that
// others could see.
TEST(CommandAuthority, ConcurrentChecksGiveTheSameAnswers) {
  GrantTables tables;
  tables.allow["plugin:window|close"].push_back(local_entry({"main"}));
  tables.allow["version"].push_back(remote_entry("https://app.quillmere.ai/*", {"main"}));
  const CommandAuthority authority(build_permission_catalogue(), std::move(tables), window_close_registry());
  // Written out by hand: granted, exempt, refused by the lists and refused for want of a grant.
  const std::string fetch(kChannelFetchCommand);
  const std::vector<Case> cases = {
      {"plugin:window|close", false, Kind::allowed, ""},
      {"version", true, Kind::allowed, ""},
      {fetch, true, Kind::exempt, ""},
      {fetch, false, Kind::exempt, ""},
      {"plugin:window|close", true, Kind::refused, refusal("plugin:window|close")},
      {"plugin:window|start_dragging", true, Kind::refused, refusal("plugin:window|start_dragging")},
      {"plugin:window|start_dragging", false, Kind::refused, refusal("plugin:window|start_dragging")},
      {"", true, Kind::refused, refusal("")},
  };
  // Taken from the table written by hand and not from a first run, so an answer that is wrong
  // every time is caught as well.
  std::vector<std::pair<Kind, std::string>> expected;
  for (const Case& c : cases) expected.emplace_back(c.kind, c.text);

  auto answers = [&] {
    std::vector<std::pair<Kind, std::string>> out;
    for (const Case& c : cases) {
      // The origin is built anew for each check, so parsing the page address runs concurrently
      // too.
      const CheckOutcome o = authority.check(c.command, "main", "main", c.remote ? remote_origin() : local_origin());
      out.emplace_back(o.kind, o.text);
    }
    return out;
  };
  // Checked on one thread first: if this fails, the rules are wrong and not the sharing.
  EXPECT_EQ(answers(), expected);
  // One counter for each thread. The elements are separate objects, so they can be written without
  // a lock.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The number `t` is copied because the loop goes on changing it; the rest is shared by
    // reference.
    threads.emplace_back([&, t] {
      // 4 threads, 50 rounds and 8 cases make 1,600 checks.
      for (int round = 0; round < 50; ++round) {
        if (answers() != expected) ++mismatches[t];
      }
    });
  }
  // Joined before the counters are read, and before the objects that the threads refer to are
  // destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace nolva::permissions
