/*
 * Decides whether a command string from a page may run. check lets the exempt command through,
 * looks up grants under the lock, refuses when a needed grant is missing, and only then asks the
 * registry whether the command exists. look_up reads the deny table before the allow table and
 * returns pointers into tables_.
 */
#include "permissions/command_authority.hpp"

#include "permissions/command_string.hpp"

namespace nolva::permissions {

CommandAuthority::CommandAuthority(PermissionCatalogue catalogue, GrantTables tables, CommandRegistry registry,
                                   std::vector<std::string> further_local_schemes)
    : catalogue_(std::move(catalogue)),
      tables_(std::move(tables)),
      registry_(std::move(registry)),
      further_local_schemes_(std::move(further_local_schemes)) {}

// A denial and the lack of a matching allow entry both come back as an empty list, so check gives
// the same refusal for either. The caller holds lock_.
std::vector<const GrantEntry*> CommandAuthority::look_up(std::string_view command, std::string_view window_label,
                                                         std::string_view webview_label,
                                                         const RequestOrigin& origin) const {
  // Deny first: one entry whose context covers the origin is enough, whatever the labels. An address the pattern
  // engine cannot decide counts as covered, so a failure never lifts a denial.
  if (auto denied = tables_.deny.find(command); denied != tables_.deny.end()) {
    for (const GrantEntry& entry : denied->second) {
      if (context_matches(entry.context, origin, UndecidedMatch::matches)) return {};
    }
  }
  std::vector<const GrantEntry*> selected;
  if (auto allowed = tables_.allow.find(command); allowed != tables_.allow.end()) {
    for (const GrantEntry& entry : allowed->second) {
      // An undecided address counts as no match here, so a failure of the pattern engine grants
      // nothing. Origin and label must both match within the same entry.
      if (context_matches(entry.context, origin, UndecidedMatch::does_not_match) &&
          labels_match(entry, window_label, webview_label)) {
        selected.push_back(&entry);
      }
    }
  }
  return selected;
}

CheckOutcome CommandAuthority::check(std::string_view command, std::string_view window_label,
                                     std::string_view webview_label, const RequestOrigin& origin) const {
  // This comes before the tables, so no entry in them affects the channel fetch.
  if (command == kChannelFetchCommand) return CheckOutcome{CheckOutcome::Kind::exempt, {}, {}};

  const bool module_command = command.starts_with(kModuleCommandPrefix);
  // A bare command such as "greet" from a local page needs no grant while the application has no
  // manifest; it goes on to the registry with an empty list.
  const bool needs_grant = module_command || origin.is_remote() || tables_.app_manifest_present;
  std::vector<const GrantEntry*> grant;
  {
    std::lock_guard<std::mutex> hold(lock_.mutex);
    grant = look_up(command, window_label, webview_label, origin);
  }
  if (needs_grant && grant.empty()) {
    return CheckOutcome{CheckOutcome::Kind::refused, "Command " + std::string(command) + " not allowed by ACL", {}};
  }

  // Only now, with the request granted, is the module name looked at.
  if (auto missing = not_found_text(registry_, command)) {
    return CheckOutcome{CheckOutcome::Kind::not_found, std::move(*missing), {}};
  }
  return CheckOutcome{CheckOutcome::Kind::allowed, {}, std::move(grant)};
}

RequestOrigin CommandAuthority::origin_of(const url::Url& page_url) const {
  return RequestOrigin::from_page_url(page_url, further_local_schemes_);
}

RequestOrigin CommandAuthority::origin_of(std::string_view page_url) const {
  return RequestOrigin::from_page_url(page_url, further_local_schemes_);
}

CommandAuthority make_command_authority(PermissionCatalogue catalogue) {
  return CommandAuthority(std::move(catalogue));
}

}  // namespace nolva::permissions
