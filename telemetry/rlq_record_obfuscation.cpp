#include "telemetry/rlq_record_obfuscation.h"

#include <string.h>

#include <vector>

namespace rlq {

namespace {

constexpr uint32_t kXxteaDelta = 0x9E3779B9u;
constexpr uint32_t kXxteaBaseCycles = 6;
constexpr uint32_t kXxteaCycleNumerator = 52;

constexpr size_t kWordBytes = 4;
constexpr size_t kMinWords = 2;
// A text with its NUL shorter than this gives an empty line.
constexpr size_t kMinPlainBytes = 5;
// A base64 text shorter than this cannot hold two words.
constexpr size_t kMinBase64Chars = 5;
constexpr size_t kMaxPadding = 4;

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotBase64 = 0xFF;
constexpr char kHexUpper[] = "0123456789ABCDEF";

struct Base64Table {
  uint8_t value[256];
  constexpr Base64Table() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kNotBase64;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr Base64Table kBase64Values;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void keyWords(const RecordObfuscationKey& key, uint32_t words[4]) {
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t* b = key.bytes + i * kWordBytes;
    words[i] = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
  }
}

void loadWords(const uint8_t* bytes, size_t count, uint32_t* words) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(words, bytes, count * kWordBytes);
  return;
#endif
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes + i * kWordBytes;
    words[i] = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
  }
}

void storeWords(const uint32_t* words, size_t count, uint8_t* bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(bytes, words, count * kWordBytes);
  return;
#endif
  for (size_t i = 0; i < count; ++i) {
    uint8_t* b = bytes + i * kWordBytes;
    b[0] = static_cast<uint8_t>(words[i]);
    b[1] = static_cast<uint8_t>(words[i] >> 8);
    b[2] = static_cast<uint8_t>(words[i] >> 16);
    b[3] = static_cast<uint8_t>(words[i] >> 24);
  }
}

inline uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, size_t p, uint32_t e, const uint32_t key[4]) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

// Appends the base64 character `c` URL-escaped.
inline void appendEscaped(std::string* out, char c) {
  if (c == '+' || c == '/' || c == '=') {
    out->push_back('%');
    out->push_back(kHexUpper[static_cast<unsigned char>(c) >> 4]);
    out->push_back(kHexUpper[static_cast<unsigned char>(c) & 0xF]);
  } else {
    out->push_back(c);
  }
}

}  // namespace

void xxteaEncipher(uint32_t* v, size_t n, const uint32_t key[4]) {
  if (n < kMinWords) return;
  uint32_t rounds = kXxteaBaseCycles + kXxteaCycleNumerator / static_cast<uint32_t>(n);
  uint32_t sum = 0;
  uint32_t z = v[n - 1];
  uint32_t y;
  do {
    sum += kXxteaDelta;
    const uint32_t e = (sum >> 2) & 3;
    size_t p;
    for (p = 0; p < n - 1; ++p) {
      y = v[p + 1];
      z = v[p] += mix(y, z, sum, p, e, key);
    }
    y = v[0];
    z = v[n - 1] += mix(y, z, sum, p, e, key);
  } while (--rounds != 0);
}

void xxteaDecipher(uint32_t* v, size_t n, const uint32_t key[4]) {
  if (n < kMinWords) return;
  uint32_t rounds = kXxteaBaseCycles + kXxteaCycleNumerator / static_cast<uint32_t>(n);
  uint32_t sum = rounds * kXxteaDelta;
  uint32_t y = v[0];
  uint32_t z;
  do {
    const uint32_t e = (sum >> 2) & 3;
    size_t p;
    for (p = n - 1; p > 0; --p) {
      z = v[p - 1];
      y = v[p] -= mix(y, z, sum, p, e, key);
    }
    z = v[n - 1];
    y = v[0] -= mix(y, z, sum, p, e, key);
    sum -= kXxteaDelta;
  } while (--rounds != 0);
}

bool obfuscateRecord(const std::string& text, std::string* out, const RecordObfuscationKey& key) {
  if (text.empty() || out == nullptr) return false;
  const size_t plain = text.size() + 1;  // with the NUL
  if (plain < kMinPlainBytes) {
    out->clear();
    return true;
  }
  const size_t words = plain / kWordBytes + 1;
  const size_t padding = words * kWordBytes - plain;  // 1 ... 4
  std::vector<uint8_t> block(words * kWordBytes, static_cast<uint8_t>(padding));
  memcpy(block.data(), text.data(), text.size());
  block[text.size()] = 0;
  std::vector<uint32_t> v(words);
  loadWords(block.data(), words, v.data());
  uint32_t k[4];
  keyWords(key, k);
  xxteaEncipher(v.data(), words, k);
  storeWords(v.data(), words, block.data());

  std::string line;
  // Base64 gives 4 characters per 3 bytes; "=" takes 3 characters escaped.
  line.reserve((block.size() + 2) / 3 * 4 + 6);
  const uint8_t* b = block.data();
  const size_t size = block.size();
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t triple = static_cast<uint32_t>(b[i]) << 16 | static_cast<uint32_t>(b[i + 1]) << 8 | b[i + 2];
    appendEscaped(&line, kBase64Alphabet[(triple >> 18) & 63]);
    appendEscaped(&line, kBase64Alphabet[(triple >> 12) & 63]);
    appendEscaped(&line, kBase64Alphabet[(triple >> 6) & 63]);
    appendEscaped(&line, kBase64Alphabet[triple & 63]);
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const uint32_t triple = static_cast<uint32_t>(b[i]) << 16 | (two ? static_cast<uint32_t>(b[i + 1]) << 8 : 0);
    appendEscaped(&line, kBase64Alphabet[(triple >> 18) & 63]);
    appendEscaped(&line, kBase64Alphabet[(triple >> 12) & 63]);
    appendEscaped(&line, two ? kBase64Alphabet[(triple >> 6) & 63] : '=');
    appendEscaped(&line, '=');
  }
  out->swap(line);
  return true;
}

bool deobfuscateRecord(const std::string& line, std::string* out, const RecordObfuscationKey& key) {
  if (line.empty() || out == nullptr) return false;
  // Undo the URL escapes into the base64 text; "=" may only end it.
  thread_local std::string base64;
  thread_local std::vector<uint8_t> bytes;
  thread_local std::vector<uint32_t> v;
  const char* p = line.data();
  const size_t length = line.size();
  base64.resize(length);
  char* b = &base64[0];
  size_t characters = 0;  // base64 characters, "=" included
  for (size_t i = 0; i < length;) {
    const void* found = memchr(p + i, '%', length - i);
    const size_t run = found == nullptr ? length - i : static_cast<size_t>(static_cast<const char*>(found) - (p + i));
    memcpy(b + characters, p + i, run);
    characters += run;
    i += run;
    if (i == length) break;
    if (length - i < 3) return false;  // cut inside an escape
    const int high = hexValue(p[i + 1]);
    const int low = hexValue(p[i + 2]);
    if (high < 0 || low < 0) return false;  // "%" is no base64 character
    b[characters++] = static_cast<char>(high << 4 | low);
    i += 3;
  }
  if (characters < kMinBase64Chars) return false;
  size_t chars = characters;
  while (chars > 0 && b[chars - 1] == '=') --chars;
  // Three bytes per four characters of the whole text, "=" included; the
  // characters past the text's groups (if any) would not fit.
  const size_t decodedSize = 3 * (characters / 4);
  const size_t produced = chars / 4 * 3 + (chars % 4 == 0 ? 0 : chars % 4 - 1);
  if (chars % 4 == 1 || produced > decodedSize) return false;
  bytes.assign(decodedSize, 0);
  uint8_t* o = bytes.data();
  const uint8_t* table = kBase64Values.value;
  size_t i = 0;
  for (; i + 4 <= chars; i += 4) {
    const uint32_t a = table[static_cast<unsigned char>(b[i])];
    const uint32_t c1 = table[static_cast<unsigned char>(b[i + 1])];
    const uint32_t c2 = table[static_cast<unsigned char>(b[i + 2])];
    const uint32_t c3 = table[static_cast<unsigned char>(b[i + 3])];
    if ((a | c1 | c2 | c3) & 0xC0) return false;  // outside the alphabet (or "=" inside)
    const uint32_t triple = a << 18 | c1 << 12 | c2 << 6 | c3;
    *o++ = static_cast<uint8_t>(triple >> 16);
    *o++ = static_cast<uint8_t>(triple >> 8);
    *o++ = static_cast<uint8_t>(triple);
  }
  if (i < chars) {
    uint32_t triple = 0;
    const size_t rest = chars - i;
    for (size_t j = 0; j < rest; ++j) {
      const uint32_t value = table[static_cast<unsigned char>(b[i + j])];
      if (value & 0xC0) return false;
      triple |= value << (18 - 6 * j);
    }
    *o++ = static_cast<uint8_t>(triple >> 16);
    if (rest == 3) *o++ = static_cast<uint8_t>(triple >> 8);
  }
  const size_t decoded = static_cast<size_t>(o - bytes.data());
  const size_t words = decodedSize / kWordBytes;
  if (words < kMinWords) return false;
  const size_t blockSize = words * kWordBytes;
  if (decoded < blockSize) return false;  // the enciphered block is incomplete
  for (size_t i = blockSize; i < decodedSize; ++i) {
    if (bytes[i] != 0) return false;  // past the block only the zero fill of "=" may follow
  }
  v.resize(words);
  loadWords(bytes.data(), words, v.data());
  uint32_t k[4];
  keyWords(key, k);
  xxteaDecipher(v.data(), words, k);
  storeWords(v.data(), words, bytes.data());
  // The block ends in p bytes of value p (1 to 4) after the text's NUL.
  const size_t padding = bytes[blockSize - 1];
  if (padding < 1 || padding > kMaxPadding || padding >= blockSize) return false;
  for (size_t i = blockSize - padding; i < blockSize; ++i) {
    if (bytes[i] != padding) return false;
  }
  const size_t plain = blockSize - padding;
  if (bytes[plain - 1] != 0) return false;
  out->assign(reinterpret_cast<const char*>(bytes.data()), plain - 1);
  return true;
}

}  // namespace rlq
