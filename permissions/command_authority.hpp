#pragma once

// The permission check in front of every bridge command: from the command string, the requesting window's and
// web view's labels, the page's origin and the grant tables fixed at start-up, it decides whether a request may
// go on to its command, and if not, which answer the page gets.
//
// The product's authority grants nothing: both tables are empty, so every module command and every command of the
// application from a remote page is refused; only the bridge's channel-data fetch is exempt.
//
// How the bridge turns a CheckOutcome into an answer:
//   exempt     the channel-data fetch: no check applies; the bridge serves it itself.
//   allowed    run the command; `entries` are the allow-table entries that granted it (table order), to travel
//              with the request; they are empty for an application command that needs no grant.
//   refused    answer with an error whose value is `text`, "Command <string> not allowed by ACL"; nothing runs.
//   not_found  answer with an error whose value is `text`, as not_found_text words it; nothing runs.
// The outcome points into the authority's tables, which live as long as the authority and never change.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "permissions/command_registry.hpp"
#include "permissions/grant_entry.hpp"
#include "permissions/permission_catalogue.hpp"
#include "permissions/request_origin.hpp"

namespace nolva::permissions {

// Command string -> entries, compared byte for byte.
using GrantTable = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct GrantTables {
  GrantTable allow;
  GrantTable deny;
  // Whether the application itself declares its commands, which then need grants from local pages too.
  bool app_manifest_present = false;
  // Per-command values a grant would hand to its command. The check never reads them.
  std::map<std::string, std::vector<std::string>, std::less<>> allowed_command_scopes;
  std::map<std::string, std::vector<std::string>, std::less<>> denied_command_scopes;
};

struct CheckOutcome {
  enum class Kind { allowed, exempt, refused, not_found };

  Kind kind = Kind::refused;
  std::string text;                        // the answer's error value for refused and not_found
  std::vector<const GrantEntry*> entries;  // for allowed

  [[nodiscard]] bool runs_command() const noexcept { return kind == Kind::allowed; }
};

class CommandAuthority {
 public:
  // The product's authority has empty tables, no registered commands and no further local schemes; tests pass
  // their own.
  explicit CommandAuthority(PermissionCatalogue catalogue, GrantTables tables = {}, CommandRegistry registry = {},
                            std::vector<std::string> further_local_schemes = {});

  // Safe from any thread, at the same time.
  [[nodiscard]] CheckOutcome check(std::string_view command, std::string_view window_label,
                                   std::string_view webview_label, const RequestOrigin& origin) const;

  // The origin of a page, with this application's custom schemes taken into account.
  [[nodiscard]] RequestOrigin origin_of(const url::Url& page_url) const;
  [[nodiscard]] RequestOrigin origin_of(std::string_view page_url) const;

  [[nodiscard]] const PermissionCatalogue& catalogue() const noexcept { return catalogue_; }
  [[nodiscard]] const GrantTables& tables() const noexcept { return tables_; }

 private:
  // A mutex that lets the authority move: a moved-to authority starts with a lock of its own. Nothing may check
  // an authority while it moves.
  struct LookupLock {
    mutable std::mutex mutex;
    LookupLock() = default;
    LookupLock(LookupLock&&) noexcept {}
    LookupLock& operator=(LookupLock&&) noexcept { return *this; }
  };

  // The allow entries that grant the request; empty when there is no grant.
  std::vector<const GrantEntry*> look_up(std::string_view command, std::string_view window_label,
                                         std::string_view webview_label, const RequestOrigin& origin) const;

  PermissionCatalogue catalogue_;
  GrantTables tables_;
  CommandRegistry registry_;
  std::vector<std::string> further_local_schemes_;
  LookupLock lock_;
};

// The product's authority, built once at start-up from the catalogue.
CommandAuthority make_command_authority(PermissionCatalogue catalogue);

}  // namespace nolva::permissions
