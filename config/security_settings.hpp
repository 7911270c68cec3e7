#pragma once

// What pages may do and what the local page scheme adds to its answers.

#include <optional>
#include <string>
#include <vector>

namespace nolva::config {

// A content security policy as directives ("default-src" with its sources), in order.
struct ContentSecurityPolicy {
  struct Directive {
    std::string name;
    std::vector<std::string> sources;

    friend bool operator==(const Directive&, const Directive&) = default;
  };
  std::vector<Directive> directives;

  friend bool operator==(const ContentSecurityPolicy&, const ContentSecurityPolicy&) = default;
};

struct ResponseHeader {
  std::string name;
  std::string value;

  friend bool operator==(const ResponseHeader&, const ResponseHeader&) = default;
};

// One entry of the capability list, naming a capability the page may use.
struct CapabilityEntry {
  std::string identifier;

  friend bool operator==(const CapabilityEntry&, const CapabilityEntry&) = default;
};

// A scheme through which pages could read local files within the given path scope.
struct LocalFileAccess {
  bool enabled = false;
  std::vector<std::string> scope;

  friend bool operator==(const LocalFileAccess&, const LocalFileAccess&) = default;
};

// Pages talk to the bridge through an isolation frame loaded from this folder.
struct BridgeIsolation {
  std::string folder;

  friend bool operator==(const BridgeIsolation&, const BridgeIsolation&) = default;
};

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> content_security_policy;
  std::optional<ContentSecurityPolicy> development_content_security_policy;
  std::optional<std::vector<ResponseHeader>> extra_response_headers;
  std::vector<CapabilityEntry> capabilities;
  LocalFileAccess local_file_access;
  std::optional<BridgeIsolation> bridge_isolation;  // absent: pages talk to the bridge directly
  bool freeze_prototype = false;                    // adds "Object.freeze(Object.prototype)" to the bridge scripts

  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

}  // namespace nolva::config
