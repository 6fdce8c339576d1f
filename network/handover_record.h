// The record in which a request is handed to the host's network proxy, and
// its byte form. Little-endian, in this order:
//   u32 URL length, URL bytes
//   u32 body length, body bytes
//   u32 length, headers text
//   u32 length, URL-parameters text
//   u32 length, sign-parameters text
//   u64 request handle
//   u32 2, then two one-byte values
//   u32 isPost, u32 noCompress, u32 bodyFromParams
// The headers and URL-parameters texts hold "key=value&" per entry, the
// sign-parameters text "name&" per name. Every key, value and name is
// percent-encoded (RFC 3986 unreserved characters stay), so a value holding
// '&', '=' or '#' cannot split an entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace lbs {
namespace network {

// Longest URL and texts accepted in a record.
constexpr uint32_t kHandOverMaxUrlBytes = 64 * 1024;
constexpr uint32_t kHandOverMaxTextBytes = 1024 * 1024;
// Longest body accepted in a record.
constexpr uint32_t kHandOverMaxBodyBytes = 64 * 1024 * 1024;
// Count of the one-byte values.
constexpr uint32_t kHandOverByteValueCount = 2;

using TextPairs = std::vector<std::pair<std::string, std::string>>;

struct HandOverRecord {
  std::string url;
  std::string body;
  TextPairs headers;
  TextPairs urlParams;
  std::vector<std::string> signParams;
  uint64_t handle = 0;
  uint8_t byteValues[kHandOverByteValueCount] = {0, 0};
  uint32_t isPost = 0;
  uint32_t noCompress = 0;
  uint32_t bodyFromParams = 0;
};

// Byte form of `record`; false when a part exceeds its limit.
bool serializeHandOverRecord(const HandOverRecord& record, std::vector<uint8_t>* out);
// Reads a whole record; false (record unspecified) for a short, long or
// malformed input.
bool parseHandOverRecord(const uint8_t* data, size_t size, HandOverRecord* record);

// "key=value&" per pair, both percent-encoded.
std::string encodePairs(const TextPairs& pairs);
// Reverse of encodePairs; an empty text gives no pairs. False for an entry
// without "=" or with a bad escape.
bool decodePairs(const std::string& text, TextPairs* pairs);
// "name&" per name, percent-encoded.
std::string encodeNames(const std::vector<std::string>& names);
bool decodeNames(const std::string& text, std::vector<std::string>* names);
// "key=value" per pair joined by "&", both percent-encoded (a query or a
// form body).
std::string encodeQuery(const TextPairs& pairs);

}  // namespace network
}  // namespace lbs
