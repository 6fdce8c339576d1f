// Resource URIs: the URI value that splits a resource name into its
// components (ranges into its own text, nothing copied), the query-parameter
// parser, the render-time substitution of server URLs and the quick prefix
// tests by which the caches choose how a resource is fetched.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace zrc {

// Component and property bits of Uri::flags (bits 29-31 hold the scheme
// type).
enum UriFlags : uint32_t {
  kUriScheme = 0x1,
  kUriUser = 0x2,
  kUriPassword = 0x4,
  kUriHost = 0x8,
  kUriPort = 0x10,
  kUriPath = 0x20,
  kUriParameters = 0x40,
  kUriQuery = 0x80,
  kUriFragment = 0x100,
  kUriIPv6Host = 0x400,
  kUriDirectory = 0x800,
  kUriDotFilePath = 0x2000,
  kUriHierarchical = 0x4000,
  kUriNoEscapes = 0x8000,
};

// Scheme types, compared without regard to case.
enum UriSchemeType : uint32_t {
  kUriSchemeOther = 0,
  kUriSchemeHttp = 1,
  kUriSchemeHttps = 2,
  kUriSchemeFile = 3,
  kUriSchemeData = 4,
  kUriSchemeFtp = 5,
  kUriSchemeSdcard = 6,
  kUriSchemeAsset = 7,
};

class Uri {
 public:
  struct Range {
    int32_t offset = 0;
    int32_t length = 0;
  };

  Uri() = default;
  // Checks and parses `text`; a text that fails the check leaves the URI
  // empty.
  explicit Uri(const std::string& text);

  // With `check`, a text that fails IsValidText leaves the URI empty.
  void Parse(const std::string& text, bool check);

  // The canonical lower-case name of a known scheme, else the scheme as
  // written; empty without one.
  std::string GetScheme() const;
  // The host without the brackets of an IPv6 address.
  std::string GetHost() const;
  std::string GetPath() const { return GetComponent(kUriPath); }
  std::string GetQuery() const { return GetComponent(kUriQuery); }
  // The path after its last '/' (the whole path without one).
  std::string GetFileName() const;
  // The text of one component bit (empty when absent or empty).
  std::string GetComponent(uint32_t bit) const;
  // Offset in the low 32 bits, length in the high 32 bits; 0 when absent.
  uint64_t GetComponentRange(uint32_t bit) const;

  const std::string& text() const { return m_text; }
  uint32_t flags() const { return m_flags; }
  UriSchemeType schemeType() const { return static_cast<UriSchemeType>(m_flags >> 29); }
  const std::vector<Range>& ranges() const { return m_ranges; }
  bool empty() const { return m_flags == 0 && m_text.empty(); }

  // The character check: ASCII only, one '#' at most, brackets allowed,
  // '%' followed by two hex digits, everything else from the legal class.
  static bool IsValidText(const std::string& text);
  // Splits `text` into the nine component ranges (scheme, user, password,
  // host, port, path, parameters, query, fragment); returns the flags.
  static uint32_t ParseComponents(const std::string& text, Range ranges[9]);
  // Adds the key/value pairs of `query` to `params`, a later key replacing
  // an earlier one. With `splitAtFirstEqual` a piece is split at its first
  // '='; without, only a piece of exactly two '='-separated parts counts.
  static void ParseQueryParams(const std::string& query, std::map<std::string, std::string>& params,
                               bool splitAtFirstEqual);

 private:
  std::string m_text;
  uint32_t m_flags = 0;
  std::vector<Range> m_ranges;
};

// One query piece as key and value; false when the piece gives no pair.
bool SplitQueryParam(const std::string& piece, bool splitAtFirstEqual, std::string* key, std::string* value);

// `url` with the path segment after "render_time" replaced by `value`;
// unchanged without "render_time/<segment>/".
std::string ReplaceRenderTime(const std::string& url, int32_t value);

// Prefix tests on plain names (letters A-Z folded to lower case; the
// minimum lengths are part of each test).
bool UriIsAssetOrFile(const std::string& text);
bool UriIsLocal(const std::string& text);
bool UriIsHttpOrGlobalImage(const std::string& text);
bool UriIsPath(const std::string& text);

}  // namespace zrc
