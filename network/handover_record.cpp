/*
 * Converts a HandOverRecord to flat bytes and back, and its lists to escaped text. Integers are
 * little-endian and strings follow a 32-bit length; pairs and names are first joined into one
 * text, which is stored as such a string. serializeHandOverRecord and parseHandOverRecord must go
 * through the fields in the same order, since the bytes hold no field tags. encodeQuery stands
 * apart, as the record format does not use it.
 */
#include "network/handover_record.h"

#include <ctype.h>
#include <string.h>

#include "qtk/strings.h"

namespace lbs {
namespace network {

namespace {

constexpr char kPairSeparator = '&';
constexpr char kKeyValueSeparator = '=';

// Lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void putU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putU64(std::vector<uint8_t>* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes the length, then the bytes: "ab" gives 02 00 00 00 61 62. Over the limit it appends
// nothing.
bool putBytes(std::vector<uint8_t>* out, const std::string& bytes, uint32_t limit) {
  if (bytes.size() > limit) return false;
  putU32(out, static_cast<uint32_t>(bytes.size()));
  out->insert(out->end(), bytes.begin(), bytes.end());
  return true;
}

// The list formats rely on the result holding no bare '&' or '=', since decoding splits on those
// bytes.
std::string escape(const std::string& text) {
  std::string out;
  qtk::UrlEscapeComponent(text.data(), static_cast<int>(text.size()), &out);
  return out;
}

bool unescape(const char* begin, size_t length, std::string* out) {
  out->clear();
  // A '%' must start a full escape: a lone one would be copied as it is and
  // make two different texts decode alike.
  for (size_t i = 0; i < length; ++i) {
    if (begin[i] != '%') continue;
    // For "%4", i + 2 equals the length 2, so the text is refused; "%41" has length 3 and passes.
    if (i + 2 >= length) return false;
    if (!isxdigit(static_cast<unsigned char>(begin[i + 1])) || !isxdigit(static_cast<unsigned char>(begin[i + 2]))) {
      return false;
    }
  }
  return qtk::UrlDecodeComponent(begin, static_cast<int>(length), out);
}

// A cursor over borrowed bytes, which must outlive it. pos_ never passes size_, so size_ - pos_
// cannot wrap in the checks.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool u32(uint32_t* v) {
    if (size_ - pos_ < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool u64(uint64_t* v) {
    if (size_ - pos_ < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return true;
  }
  bool u8(uint8_t* v) {
    if (size_ - pos_ < 1) return false;
    *v = data_[pos_++];
    return true;
  }
  bool bytes(std::string* out, uint32_t limit) {
    uint32_t n = 0;
    // The length is checked against the limit and the bytes left before assign copies anything.
    if (!u32(&n) || n > limit || size_ - pos_ < n) return false;
    out->assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  bool atEnd() const { return pos_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

// Each pair ends with '&', so (a, 1), (b, 2) become "a=1&b=2&", and a single pair of empty strings
// gives "=&" where no pairs give an empty text.
std::string encodePairs(const TextPairs& pairs) {
  std::string out;
  for (const auto& p : pairs) {
    out += escape(p.first);
    out += kKeyValueSeparator;
    out += escape(p.second);
    out += kPairSeparator;
  }
  return out;
}

std::string encodeQuery(const TextPairs& pairs) {
  std::string out;
  for (const auto& p : pairs) {
    if (!out.empty()) out += kPairSeparator;
    out += escape(p.first);
    out += kKeyValueSeparator;
    out += escape(p.second);
  }
  return out;
}

bool decodePairs(const std::string& text, TextPairs* pairs) {
  pairs->clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(kPairSeparator, pos);
    if (end == std::string::npos) end = text.size();
    size_t eq = text.find(kKeyValueSeparator, pos);
    // In "a&b=1" the pair ends at 1 but the first '=' is at 3, inside the next pair, so the text
    // is refused.
    if (eq == std::string::npos || eq > end) return false;
    std::string key;
    std::string value;
    if (!unescape(text.data() + pos, eq - pos, &key)) return false;
    if (!unescape(text.data() + eq + 1, end - eq - 1, &value)) return false;
    pairs->emplace_back(std::move(key), std::move(value));
    // Steps past the '&'. Without a final one pos becomes the size plus 1 and the loop still ends,
    // so both endings decode.
    pos = end + 1;
  }
  return true;
}

// The closing '&' keeps a single empty name, "&", distinct from an empty list.
std::string encodeNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    out += escape(n);
    out += kPairSeparator;
  }
  return out;
}

bool decodeNames(const std::string& text, std::vector<std::string>* names) {
  names->clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(kPairSeparator, pos);
    if (end == std::string::npos) end = text.size();
    std::string name;
    if (!unescape(text.data() + pos, end - pos, &name)) return false;
    names->push_back(std::move(name));
    pos = end + 1;
  }
  return true;
}

// The limits on the lists count escaped bytes. On false, out keeps the fields written before the
// one that was too long.
bool serializeHandOverRecord(const HandOverRecord& record, std::vector<uint8_t>* out) {
  out->clear();
  if (!putBytes(out, record.url, kHandOverMaxUrlBytes)) return false;
  if (!putBytes(out, record.body, kHandOverMaxBodyBytes)) return false;
  if (!putBytes(out, encodePairs(record.headers), kHandOverMaxTextBytes)) return false;
  if (!putBytes(out, encodePairs(record.urlParams), kHandOverMaxTextBytes)) return false;
  if (!putBytes(out, encodeNames(record.signParams), kHandOverMaxTextBytes)) return false;
  putU64(out, record.handle);
  putU32(out, kHandOverByteValueCount);
  for (uint8_t b : record.byteValues) out->push_back(b);
  putU32(out, record.isPost);
  putU32(out, record.noCompress);
  putU32(out, record.bodyFromParams);
  return true;
}

bool parseHandOverRecord(const uint8_t* data, size_t size, HandOverRecord* record) {
  if (data == nullptr || record == nullptr) return false;
  Reader r(data, size);
  std::string headers;
  std::string urlParams;
  std::string signParams;
  uint32_t count = 0;
  if (!r.bytes(&record->url, kHandOverMaxUrlBytes) || !r.bytes(&record->body, kHandOverMaxBodyBytes) ||
      !r.bytes(&headers, kHandOverMaxTextBytes) || !r.bytes(&urlParams, kHandOverMaxTextBytes) ||
      !r.bytes(&signParams, kHandOverMaxTextBytes) || !r.u64(&record->handle) || !r.u32(&count) ||
      count != kHandOverByteValueCount) {
    return false;
  }
  for (uint8_t& b : record->byteValues) {
    if (!r.u8(&b)) return false;
  }
  if (!r.u32(&record->isPost) || !r.u32(&record->noCompress) || !r.u32(&record->bodyFromParams) || !r.atEnd()) {
    return false;
  }
  // The lists are decoded only once the whole layout has been read; on false, record may already
  // hold some of the new fields.
  return decodePairs(headers, &record->headers) && decodePairs(urlParams, &record->urlParams) &&
         decodeNames(signParams, &record->signParams);
}

}  // namespace network
}  // namespace lbs
