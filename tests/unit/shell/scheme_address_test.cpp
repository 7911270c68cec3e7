/*
 * Tests the translation between custom scheme addresses and their web form, in which the scheme
 * name becomes the first label of the host, over http or, with the secure flag, https. The prefix,
 * the request filter, the rewriting and the membership check all rest on that same prefix.
 */
#include "platform/shell/scheme_address.hpp"

#include <gtest/gtest.h>

namespace nolva::shell {
namespace {

TEST(SchemeAddress, PrefixAndFilterFollowTheSecureSetting) {
  EXPECT_EQ(web_prefix("ipc", false), "http://ipc.");
  EXPECT_EQ(web_prefix("local", true), "https://local.");
  EXPECT_EQ(request_filter("ipc", false), "http://ipc.*");
  EXPECT_EQ(request_filter("local", true), "https://local.*");
}

// The prefix is replaced wherever it occurs, so an address carried in the query is rewritten too.
// An address whose protocol does not fit the secure flag comes back unchanged.
TEST(SchemeAddress, RewritesEveryOccurrenceOfTheWebPrefix) {
  struct Case {
    const char* address;
    const char* scheme;
    bool secure;
    const char* expected;
  };
  const Case cases[] = {
      {"http://local.localhost/index.html", "local", false, "local://localhost/index.html"},
      {"http://ipc.localhost/plugin%3Awindow%7Cstart_dragging", "ipc", false,
       "ipc://localhost/plugin%3Awindow%7Cstart_dragging"},
      {"http://local.localhost/a?next=http://local.localhost/b", "local", false,
       "local://localhost/a?next=local://localhost/b"},
      {"https://local.localhost/x", "local", true, "local://localhost/x"},
      {"https://local.localhost/x", "local", false, "https://local.localhost/x"},
      {"http://localhost/x", "local", false, "http://localhost/x"},
      {"http://ipc.other/", "ipc", false, "ipc://other/"},
      {"https://app.example/", "ipc", false, "https://app.example/"},
  };
  for (const auto& c : cases) EXPECT_EQ(scheme_address(c.address, c.scheme, c.secure), c.expected) << c.address;
}

TEST(SchemeAddress, BelongsToTheSchemeByItsPrefixIgnoringCase) {
  EXPECT_TRUE(belongs_to_scheme("http://ipc.localhost/x", "ipc", false));
  EXPECT_TRUE(belongs_to_scheme("HTTP://IPC.localhost/x", "ipc", false));
  EXPECT_FALSE(belongs_to_scheme("https://ipc.localhost/x", "ipc", false));
  // The dot is part of the prefix: "ipcx." is another host label, and a bare "ipc" without the dot
  // does not belong either.
  EXPECT_FALSE(belongs_to_scheme("http://ipcx.localhost/x", "ipc", false));
  EXPECT_FALSE(belongs_to_scheme("http://ipc", "ipc", false));
}

}  // namespace
}  // namespace nolva::shell
