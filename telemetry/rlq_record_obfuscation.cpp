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
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes + i * kWordBytes;
    words[i] = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
  }
}

void storeWords(const uint32_t* words, size_t count, uint8_t* bytes) {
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
  // One pass: undo the URL escapes and decode the base64 characters they
  // give. "=" may only end the text.
  thread_local std::vector<uint8_t> bytes;
  thread_local std::vector<uint32_t> v;
  bytes.clear();
  size_t characters = 0;  // base64 characters, "=" included
  bool padded = false;
  uint32_t accumulator = 0;
  int bits = 0;
  const char* p = line.data();
  const size_t length = line.size();
  for (size_t i = 0; i < length; ++i) {
    char c = p[i];
    if (c == '%') {
      if (length - i < 3) return false;  // cut inside an escape
      const int high = hexValue(p[i + 1]);
      const int low = hexValue(p[i + 2]);
      if (high < 0 || low < 0) return false;  // "%" is no base64 character
      c = static_cast<char>(high << 4 | low);
      i += 2;
    } else if (c == '+') {
      return false;  // a space is no base64 character
    }
    ++characters;
    if (c == '=') {
      padded = true;
      continue;
    }
    const uint8_t value = kBase64Values.value[static_cast<unsigned char>(c)];
    if (value == kNotBase64 || padded) return false;
    accumulator = (accumulator << 6) | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(accumulator >> bits));
    }
  }
  if (characters < kMinBase64Chars) return false;
  // Three bytes per four characters of the whole text, "=" included.
  const size_t decodedSize = 3 * (characters / 4);
  if (bytes.size() > decodedSize) return false;  // characters beyond the text's groups
  const size_t words = decodedSize / kWordBytes;
  if (words < kMinWords) return false;
  const size_t blockSize = words * kWordBytes;
  if (bytes.size() < blockSize) return false;  // the enciphered block is incomplete
  for (size_t i = blockSize; i < bytes.size(); ++i) {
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
