#pragma once

// Web addresses as browsers parse them (WHATWG URL): parse text, optionally against a base, into a record whose
// components and serialisation match what a web view reports for the same address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::url {

class UrlParser;

class Url {
 public:
  // Full serialisation, stable: parse(href()) yields the same href.
  [[nodiscard]] const std::string& href() const noexcept { return href_; }
  // Scheme without its colon, lower case: "https".
  [[nodiscard]] std::string_view scheme() const noexcept { return scheme_; }
  // Scheme with its colon: "https:".
  [[nodiscard]] std::string protocol() const { return scheme_ + ':'; }
  [[nodiscard]] std::string_view username() const noexcept { return username_; }
  [[nodiscard]] std::string_view password() const noexcept { return password_; }
  // True when the host is non-null (it may still be the empty host, as in "file:///x").
  [[nodiscard]] bool has_host() const noexcept { return host_.has_value(); }
  // Serialised host ("example.com", "192.0.2.1", "[::1]"); empty when the host is null.
  [[nodiscard]] std::string hostname() const { return host_.value_or(std::string()); }
  // Hostname plus ":port" when an explicit non-default port is set.
  [[nodiscard]] std::string host() const;
  // Only an explicit port that is not the scheme's default.
  [[nodiscard]] std::optional<std::uint16_t> port() const noexcept { return port_; }
  // Serialised path; an opaque path ("mailto:a@b" has "a@b") as it is.
  [[nodiscard]] std::string pathname() const;
  // "" or "?query" (an empty query, "x:?", also yields "").
  [[nodiscard]] std::string search() const;
  // "" or "#fragment" (an empty fragment also yields "").
  [[nodiscard]] std::string hash() const;
  // ASCII serialisation of the origin: "https://example.com:8443"; "null" for opaque origins.
  [[nodiscard]] std::string origin() const;
  // One of ftp, file, http, https, ws, wss.
  [[nodiscard]] bool is_special() const noexcept;
  // A path that is one opaque string ("mailto:", "data:", "javascript:") rather than a list of segments.
  [[nodiscard]] bool has_opaque_path() const noexcept { return opaque_path_; }
  // The query and fragment without their delimiters; nullopt when absent (which differs from empty).
  [[nodiscard]] const std::optional<std::string>& query() const noexcept { return query_; }
  [[nodiscard]] const std::optional<std::string>& fragment() const noexcept { return fragment_; }

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend class UrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised form
  std::optional<std::uint16_t> port_;
  // A list path is kept serialised: every segment is preceded by '/', so "" is the empty list and "/" holds one
  // empty segment. An opaque path is kept as its text.
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

// Parses input (any bytes; invalid UTF-8 is read with replacement characters), relative to base when given.
// Never throws; a failure carries a short reason.
Expected<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace nolva::url
