/*
 * Splits a URI into component ranges by scanning its text and answers queries from the recorded
 * offsets. Parse checks the text when asked, has ParseComponents fill nine ranges and a flag word,
 * then keeps just the ranges whose flag is set, in bit order. The getters find a range by counting
 * the lower flags that are set, so flags, ranges and text must change together. The functions
 * after the class work on plain strings and share no state with it.
 */
#include "glyph/resource/uri.h"

#include <string.h>

#include "qtk/strings.h"

namespace zrc {

namespace {

constexpr int kComponentCount = 9;
constexpr uint32_t kAuthorityParts = kUriUser | kUriPassword | kUriHost | kUriPort;

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSchemeChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; }
bool IsLegal(unsigned char c) {
  // strchr also finds the terminating NUL of its list, so a zero character is ruled out first.
  return IsLetter(c) || IsDigit(c) || (c != 0 && strchr("!$&'()*+,-./:;=?@_~", c) != nullptr);
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `text` begins with the lower-case `prefix`, letters A-Z folded.
bool StartsWithFolded(const std::string& text, const char* prefix) {
  const size_t n = strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (FoldAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool EqualsFolded(const std::string& text, int32_t offset, int32_t length, const char* name) {
  if (static_cast<size_t>(length) != strlen(name)) return false;
  for (int32_t i = 0; i < length; ++i) {
    if (FoldAscii(text[offset + i]) != name[i]) return false;
  }
  return true;
}

UriSchemeType SchemeTypeOf(const std::string& text, int32_t length) {
  static const struct {
    const char* name;
    UriSchemeType type;
  } kSchemes[] = {{"ftp", kUriSchemeFtp},      {"http", kUriSchemeHttp},   {"file", kUriSchemeFile},
                  {"data", kUriSchemeData},    {"https", kUriSchemeHttps}, {"asset", kUriSchemeAsset},
                  {"sdcard", kUriSchemeSdcard}};
  for (const auto& scheme : kSchemes) {
    if (EqualsFolded(text, 0, length, scheme.name)) return scheme.type;
  }
  return kUriSchemeOther;
}

// The index of a component bit among the nine (bit 0x1 is 0).
int ComponentIndex(uint32_t bit) {
  for (int i = 0; i < kComponentCount; ++i) {
    if (bit == (1u << i)) return i;
  }
  return -1;
}

// First position of `c` in [from, to) of `text`, or `to`.
int32_t FindIn(const std::string& text, char c, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    if (text[i] == c) return i;
  }
  return to;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

Uri::Uri(const std::string& text) { Parse(text, true); }

bool Uri::IsValidText(const std::string& text) {
  bool seen_hash = false;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return false;
    if (c == '#') {
      if (seen_hash) return false;
      seen_hash = true;
    } else if (c == '[' || c == ']') {
      continue;
    } else if (c == '%') {
      // Both digits must exist before they are read: a text ending in "%4" leaves n - i at 2 and
      // fails.
      if (n - i < 3) return false;
      if (!IsHex(static_cast<unsigned char>(text[i + 1])) || !IsHex(static_cast<unsigned char>(text[i + 2]))) {
        return false;
      }
    } else if (!IsLegal(c)) {
      return false;
    }
  }
  return true;
}

uint32_t Uri::ParseComponents(const std::string& text, Range ranges[9]) {
  for (int i = 0; i < kComponentCount; ++i) ranges[i] = Range();
  uint32_t flags = 0;
  const int32_t n = static_cast<int32_t>(text.size());
  auto set = [&](uint32_t bit, int32_t from, int32_t to) {
    ranges[ComponentIndex(bit)] = Range{from, to - from};
    flags |= bit;
  };

  // Fragment: from the first '#' to the end.
  int32_t end = FindIn(text, '#', 0, n);
  // Without a '#', `end` is n. The scans below stop at `end`, so a '?' or ':' inside the fragment
  // splits nothing. "a#" sets the flag with length 0.
  if (end < n) set(kUriFragment, end + 1, n);

  // Scheme: scheme characters up to the first ':'.
  int32_t pos = 0;
  for (int32_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ':') {
      set(kUriScheme, 0, i);
      // The type takes the top three bits: https is 2, giving 0x40000000.
      flags |= static_cast<uint32_t>(SchemeTypeOf(text, i)) << 29;
      pos = i + 1;
      break;
    }
    if (!IsSchemeChar(c)) break;
  }

  // Opaque: a scheme not followed by '/'.
  if ((flags & kUriScheme) != 0 && (pos >= end || text[pos] != '/')) {
    // Only the scheme's range, flag and type bits survive: a fragment found above is dropped, as
    // in "data:x#y", and kUriHierarchical stays unset.
    const Range scheme = ranges[0];
    for (int i = 1; i < kComponentCount; ++i) ranges[i] = Range();
    ranges[0] = scheme;
    return flags & (kUriScheme | 0xE0000000u);
  }
  flags |= kUriHierarchical;

  // Authority: after "//" up to the first '/' or '?'.
  if (end - pos >= 2 && text[pos] == '/' && text[pos + 1] == '/') {
    const int32_t from = pos + 2;
    int32_t to = from;
    while (to < end && text[to] != '/' && text[to] != '?') ++to;
    if (to > from) {
      flags |= kUriHost;
      int32_t host = from;
      const int32_t at = FindIn(text, '@', from, to);
      if (at < to) {
        // The search stops at '@', so a port's colon is not taken for the password's. "u:p@h:80"
        // gives user u, password p, host h and port 80; without the first colon the user runs up
        // to '@'.
        const int32_t colon = FindIn(text, ':', from, at);
        set(kUriUser, from, colon);
        if (colon < at) set(kUriPassword, colon + 1, at);
        host = at + 1;
      }
      int32_t host_end = host;
      while (host_end < to && text[host_end] != ':') {
        if (text[host_end] == '[') {
          // Colons within brackets belong to the address. For "[::1]:80" the scan jumps past ']'
          // to the port's colon, and the host range keeps both brackets. An unclosed '[' takes the
          // rest of the authority.
          const int32_t close = FindIn(text, ']', host_end + 1, to);
          if (close < to) flags |= kUriIPv6Host;
          host_end = close;
          if (host_end < to) ++host_end;
          continue;
        }
        ++host_end;
      }
      set(kUriHost, host, host_end);
      if (host_end < to) set(kUriPort, host_end + 1, to);
    }
    pos = to;
  }

  // Query, then parameters; the path is what remains before them.
  int32_t path_end = end;
  const int32_t query = FindIn(text, '?', pos, end);
  if (query < end) {
    set(kUriQuery, query + 1, end);
    path_end = query;
  }
  // The search ends at the query, so a ';' after '?' stays in the query. "/a;b?c" gives path "/a",
  // parameters "b" and query "c".
  const int32_t params = FindIn(text, ';', pos, path_end);
  if (params < path_end) {
    set(kUriParameters, params + 1, path_end);
    path_end = params;
  }

  if (path_end > pos || (flags & kAuthorityParts) != 0) {
    set(kUriPath, pos, path_end);
    if (path_end > pos) {
      const std::string path = text.substr(pos, path_end - pos);
      if (path.size() > 6 && path.compare(0, 7, "/.file/") == 0) {
        flags |= kUriDotFilePath;
      } else if (path.find('%') == std::string::npos) {
        flags |= kUriNoEscapes;
      }
      if (EndsWith(path, "/") || path == "." || EndsWith(path, "/.") || path == ".." || EndsWith(path, "/..")) {
        flags |= kUriDirectory;
      }
    }
  }
  return flags;
}

void Uri::Parse(const std::string& text, bool check) {
  m_text.clear();
  m_flags = 0;
  m_ranges.clear();
  if (check && !IsValidText(text)) return;
  Range ranges[kComponentCount];
  m_flags = ParseComponents(text, ranges);
  for (int i = 0; i < kComponentCount; ++i) {
    // Absent components take no slot: "/a?b" stores two ranges, the path at 0 and the query at 1.
    if ((m_flags & (1u << i)) != 0) m_ranges.push_back(ranges[i]);
  }
  m_text = text;
}

uint64_t Uri::GetComponentRange(uint32_t bit) const {
  const int index = ComponentIndex(bit);
  if (index < 0 || (m_flags & bit) == 0) return 0;
  int position = 0;
  for (int i = 0; i < index; ++i) {
    if ((m_flags & (1u << i)) != 0) ++position;
  }
  if (static_cast<size_t>(position) >= m_ranges.size()) return 0;
  const Range& r = m_ranges[position];
  // Going through uint32_t keeps a sign bit from spreading into the other half. Offset 8 and
  // length 2 pack to 0x200000008.
  return static_cast<uint64_t>(static_cast<uint32_t>(r.offset)) | static_cast<uint64_t>(static_cast<uint32_t>(r.length))
                                                                      << 32;
}

std::string Uri::GetComponent(uint32_t bit) const {
  const uint64_t range = GetComponentRange(bit);
  const uint32_t offset = static_cast<uint32_t>(range);
  const uint32_t length = static_cast<uint32_t>(range >> 32);
  if (length == 0 || offset > m_text.size()) return std::string();
  return m_text.substr(offset, length);
}

std::string Uri::GetScheme() const {
  // Indexed by UriSchemeType, so the order must follow that enum. "HTTP" comes back as "http";
  // type 0 falls through to the scheme as written.
  static const char* const kNames[] = {"", "http", "https", "file", "data", "ftp", "sdcard", "asset"};
  const uint32_t type = m_flags >> 29;
  if (type >= 1 && type <= 7) return kNames[type];
  return GetComponent(kUriScheme);
}

std::string Uri::GetHost() const {
  std::string host = GetComponent(kUriHost);
  if ((m_flags & kUriIPv6Host) != 0 && host.size() >= 2) host = host.substr(1, host.size() - 2);
  return host;
}

std::string Uri::GetFileName() const {
  const std::string path = GetPath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SplitQueryParam(const std::string& piece, bool splitAtFirstEqual, std::string* key, std::string* value) {
  // A false result leaves both outputs untouched. Split at the first '=', "a=b=c" gives key "a"
  // and value "b=c"; in the other mode its three parts are refused.
  if (splitAtFirstEqual) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) return false;
    *key = piece.substr(0, eq);
    *value = piece.substr(eq + 1);
    return true;
  }
  std::vector<std::string> parts;
  qtk::SplitString(piece, "=", parts);
  if (parts.size() != 2) return false;
  *key = parts[0];
  *value = parts[1];
  return true;
}

void Uri::ParseQueryParams(const std::string& query, std::map<std::string, std::string>& params,
                           bool splitAtFirstEqual) {
  if (query.empty()) return;
  std::vector<std::string> pieces;
  qtk::SplitString(query, "&", pieces);
  for (const std::string& piece : pieces) {
    std::string key;
    std::string value;
    if (SplitQueryParam(piece, splitAtFirstEqual, &key, &value)) params[key] = value;
  }
}

std::string ReplaceRenderTime(const std::string& url, int32_t value) {
  static const char kWord[] = "render_time";
  const size_t word = url.find(kWord);
  if (word == std::string::npos) return url;
  // sizeof counts the terminating NUL, hence the 1 taken off. With value 9, "a/render_time/5/b"
  // has its slashes at 13 and 15, and the one character between them is replaced, giving
  // "a/render_time/9/b".
  const size_t first = url.find('/', word + sizeof kWord - 1);
  if (first == std::string::npos) return url;
  const size_t second = url.find('/', first + 1);
  if (second == std::string::npos) return url;
  std::string out = url;
  out.replace(first + 1, second - first - 1, std::to_string(value));
  return out;
}

bool UriIsAssetOrFile(const std::string& text) {
  // More than 6 characters are needed, so "file:/" fails and "file:/a" passes. No ':' is looked
  // for after the prefix.
  return text.size() > 6 && (StartsWithFolded(text, "asset") || StartsWithFolded(text, "file"));
}

bool UriIsLocal(const std::string& text) { return text.size() > 7 && StartsWithFolded(text, "local"); }

bool UriIsHttpOrGlobalImage(const std::string& text) {
  return (text.size() > 6 && StartsWithFolded(text, "http")) ||
         (text.size() > 11 && StartsWithFolded(text, "global_ima"));
}

bool UriIsPath(const std::string& text) { return text.size() > 6 && StartsWithFolded(text, "path"); }

}  // namespace zrc
