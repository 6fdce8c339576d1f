/*
 * Supplies what reading a pack needs: error text, decompression, the checksum, the name hash and
 * resource URI parsing. The decompressors take the expected size from the caller, allocate it up
 * front and return an empty string on failure, so callers compare the length of the result. The
 * functions share no mutable state; the one static, the CRC table, is built on first use and then
 * only read.
 */
#include "app/pack_codec.h"

#include <lz4.h>
#include <stdarg.h>
#include <stdio.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <limits>
#include <vector>

namespace orvo_app {

namespace {

// One byte more than the message limit, for the terminating zero.
constexpr size_t kMessageBuffer = kPackMessageLimit + 1;
constexpr size_t kMaxQueryPieces = 5;
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr uint32_t kHashTopNibble = 0xF0000000u;
constexpr uint32_t kHashMask = 0x7FFFFFFFu;

std::string formatMessage(const char* format, va_list args) {
  char buffer[kMessageBuffer];
  const int n = vsnprintf(buffer, sizeof(buffer), format, args);
  if (n < 0) return std::string();
  // vsnprintf returns the length the full text would have had, so for a truncated message n
  // exceeds what the buffer holds and must be capped.
  return std::string(buffer, std::min(static_cast<size_t>(n), kPackMessageLimit));
}

void appendLine(std::string* error, const std::string& message) {
  if (!error) return;
  // Puts the separator before a message, not after it, so the text never gains a trailing newline
  // here.
  if (!error->empty()) error->push_back('\n');
  error->append(message);
}

// Declared apart from its definition because GCC accepts the format attribute on a declaration
// only. The numbers count parameters from 1: the format string is second, its arguments start
// third.
void appendFormatted(std::string* error, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void appendFormatted(std::string* error, const char* format, ...) {
  if (!error) return;
  va_list args;
  va_start(args, format);
  const std::string message = formatMessage(format, args);
  va_end(args);
  appendLine(error, message);
}

// Entry i is the effect of shifting byte i out of the register, lowest bit first. For i = 128,
// seven shifts bring it to 1 and the eighth yields kCrcPolynomial itself.
const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? (kCrcPolynomial ^ (c >> 1)) : (c >> 1);
      t[i] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

void appendPackMessage(std::string* error, const char* format, ...) {
  if (!error || !format) return;
  va_list args;
  va_start(args, format);
  const std::string message = formatMessage(format, args);
  va_end(args);
  appendLine(error, message);
}

std::string decompressLz4(const void* src, size_t srcSize, size_t origSize, std::string* error) {
  int produced = -1;
  std::string out;
  // LZ4 counts in int: larger sizes cannot be a block of a pack.
  const size_t intMax = static_cast<size_t>(std::numeric_limits<int>::max());
  if (srcSize <= intMax && origSize <= intMax && (src != nullptr || srcSize == 0)) {
    out.resize(origSize);
    // An empty block that should produce nothing succeeds here without a call, since LZ4 reports
    // empty input as an error.
    produced = origSize == 0 && srcSize == 0
                   ? 0
                   : LZ4_decompress_safe(static_cast<const char*>(src), origSize ? &out[0] : nullptr,
                                         static_cast<int>(srcSize), static_cast<int>(origSize));
  }
  if (produced >= 0 && static_cast<size_t>(produced) == origSize) return out;
  if (error) {
    char buffer[kMessageBuffer];
    snprintf(buffer, sizeof(buffer), "failed to decompress(%zu, %zu) = %d", srcSize, origSize, produced);
    *error = buffer;
  }
  return std::string();
}

std::string uncompressZlib(const void* src, size_t srcSize, size_t origSize, std::string* error) {
  std::string out(origSize, '\0');
  uLongf produced = static_cast<uLongf>(origSize);
  // uLong is 32 bits on some 64-bit platforms, where the casts would silently cut a larger size.
  if (srcSize > std::numeric_limits<uLong>::max() || origSize > std::numeric_limits<uLongf>::max()) {
    appendFormatted(error, "zlib uncompress error: size too large (%zu, %zu)", srcSize, origSize);
    return std::string();
  }
  // zlib wants a writable destination even for an empty result.
  Bytef empty = 0;
  // produced goes in as the buffer's capacity and comes back as the number of bytes written.
  const int rc = uncompress(origSize ? reinterpret_cast<Bytef*>(&out[0]) : &empty, &produced,
                            static_cast<const Bytef*>(src), static_cast<uLong>(srcSize));
  if (rc != Z_OK) {
    appendFormatted(error, "zlib uncompress error: %d", rc);
    return std::string();
  }
  // Z_OK also covers a stream that ends early, so a short result needs its own test.
  if (produced != origSize) {
    appendFormatted(error, "zlib uncompress size mismatch: %zu != %zu", static_cast<size_t>(produced), origSize);
    return std::string();
  }
  return out;
}

std::string decompressZstd(const void* src, size_t srcSize, size_t origSize, std::string* error) {
  std::string out(origSize, '\0');
  char empty = 0;
  const size_t rc = ZSTD_decompress(origSize ? &out[0] : &empty, origSize, src, srcSize);
  // The return value is either a byte count or an error code, and only ZSTD_isError tells them
  // apart.
  if (ZSTD_isError(rc)) {
    appendFormatted(error, "zstd uncompress error: %s", ZSTD_getErrorName(rc));
    return std::string();
  }
  out.resize(rc);
  return out;
}

// The usual CRC-32, as in zlib: the register starts as all ones and is inverted at the end. The
// text "123456789" gives CBF43926 (hex), and empty data gives 0.
uint32_t packCrc32(const void* data, size_t length) {
  const auto& table = crcTable();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Must match the hash the pack's entries were sorted by, or findIndex() misses them. "ab" gives 97
// * 16 + 98 = 1650.
uint32_t packNameHash(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = (h << 4) + p[i];
    const uint32_t g = h & kHashTopNibble;
    // Folds the top four bits back into bits 4 to 7 before they are cleared, so the next shift by
    // 4 loses nothing.
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h & kHashMask;
}

bool parseResourceUri(const std::string& uri, std::string* scheme, std::string* type, std::string* location,
                      std::string* pathParam) {
  // 1. Normalise: drop the slashes right after "://".
  const size_t sep = uri.find("://");
  if (sep == std::string::npos) return false;
  size_t restStart = sep + 3;
  while (restStart < uri.size() && uri[restStart] == '/') ++restStart;
  std::string text = uri.substr(0, sep + 3) + uri.substr(restStart);

  // 2. Fragment, query, then the parts.
  const size_t hash = text.find('#');
  // The fragment goes first, so a "?" after the "#" does not start a query.
  if (hash != std::string::npos) text.resize(hash);
  std::string query;
  const size_t question = text.find('?');
  if (question != std::string::npos) {
    query = text.substr(question + 1);
    text.resize(question);
  }
  std::string outScheme;
  std::string host;
  std::string path;
  if (!text.empty() && text[0] == '/') {
    path = text.substr(1);
  } else {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (text.compare(colon + 1, 2, "//") != 0) return false;
    outScheme = text.substr(0, colon);
    const std::string afterSlashes = text.substr(colon + 3);
    if (afterSlashes.empty()) return false;
    const size_t slash = afterSlashes.find('/');
    std::string authority = afterSlashes.substr(0, slash);
    if (slash != std::string::npos) path = afterSlashes.substr(slash + 1);
    const size_t at = authority.find('@');
    if (at != std::string::npos) {
      const std::string userInfo = authority.substr(0, at);
      // User info must contain a colon: "u:p@host" is reduced to "host", while "u@host" is
      // rejected.
      if (userInfo.empty() || userInfo.find(':') == std::string::npos) return false;
      authority = authority.substr(at + 1);
    }
    if (authority.empty()) return false;
    const size_t portColon = authority.find(':');
    // The port is checked for digits and then dropped, so "host:80" and "host" give the same
    // location.
    if (portColon != std::string::npos) {
      const std::string port = authority.substr(portColon + 1);
      if (port.empty()) return false;
      for (char c : port) {
        if (c < '0' || c > '9') return false;
      }
      authority.resize(portColon);
      if (authority.empty()) return false;
    }
    host = authority;
  }

  // 3. Outputs.
  std::string outLocation;
  if (outScheme == "file") outLocation = "/";
  outLocation += host;
  if (!path.empty()) {
    if (!outLocation.empty()) outLocation += "/";
    outLocation += path;
  }
  if (scheme) *scheme = outScheme;
  // Appends, unlike the other outputs, which are overwritten; text already in location stays in
  // front.
  if (location) location->append(outLocation);

  // 4. Query: at most five pieces, the last keeps any further "&".
  if (question != std::string::npos) {
    std::vector<std::string> pieces;
    size_t pos = 0;
    // Stops after four splits: "a&b&c&d&e&f" becomes a, b, c, d and "e&f".
    while (pieces.size() + 1 < kMaxQueryPieces) {
      const size_t amp = query.find('&', pos);
      if (amp == std::string::npos) break;
      pieces.push_back(query.substr(pos, amp - pos));
      pos = amp + 1;
    }
    pieces.push_back(query.substr(pos));
    for (const std::string& piece : pieces) {
      const size_t eq = piece.find('=');
      const std::string key = piece.substr(0, eq);
      // Splits at the first "=", so later ones stay in the value; a piece without one has an empty
      // value. When a key repeats, the last piece wins.
      const std::string value = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
      if (key.compare(0, 4, "type") == 0) {
        if (type) *type = value;
      } else if (key.compare(0, 4, "path") == 0) {
        if (pathParam) *pathParam = value;
      }
    }
  }
  return true;
}

}  // namespace orvo_app
