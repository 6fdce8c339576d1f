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
// The per-thread buffers keep at most this many bytes between lines (a
// record line is far shorter; a long malformed one does not stay in memory).
constexpr size_t kKeptBufferBytes = 64 * 1024;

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

// Lets go of a per-thread buffer grown past kKeptBufferBytes when the call
// ends.
template <typename Buffer>
class KeptBuffer {
 public:
  explicit KeptBuffer(Buffer* buffer) : buffer_(buffer) {}
  ~KeptBuffer() {
    if (buffer_->capacity() * sizeof((*buffer_)[0]) > kKeptBufferBytes) Buffer().swap(*buffer_);
  }
  KeptBuffer(const KeptBuffer&) = delete;
  KeptBuffer& operator=(const KeptBuffer&) = delete;

 private:
  Buffer* buffer_;
};

struct HexTable {
  uint8_t value[256];
  constexpr HexTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kNotBase64;
    for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
      value['a' + i] = static_cast<uint8_t>(10 + i);
      value['A' + i] = static_cast<uint8_t>(10 + i);
    }
  }
};
constexpr HexTable kHexValues;

// The characters a base64 value is written as, URL-escaped, packed little
// end first; the count of them.
struct EscapedAlphabet {
  uint32_t chars[64];
  uint8_t count[64];
  constexpr EscapedAlphabet() : chars(), count() {
    for (int i = 0; i < 64; ++i) {
      const auto c = static_cast<unsigned char>(kBase64Alphabet[i]);
      if (c == '+' || c == '/') {
        chars[i] = static_cast<uint32_t>('%') | static_cast<uint32_t>(kHexUpper[c >> 4]) << 8 |
                   static_cast<uint32_t>(kHexUpper[c & 0xF]) << 16;
        count[i] = 3;
      } else {
        chars[i] = c;
        count[i] = 1;
      }
    }
  }
};
constexpr EscapedAlphabet kEscapedAlphabet;
constexpr char kEscapedPad[] = "%3D";
constexpr size_t kEscapedPadChars = 3;
// Room for the widest group: four escaped characters.
constexpr size_t kMaxCharsPerGroup = 4 * kEscapedPadChars;

void keyWords(const RecordObfuscationKey& key, uint32_t words[4]) {
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t* b = key.bytes + i * kWordBytes;
    words[i] = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
  }
}

// The block's bytes are its words in little-endian order; on a big-endian
// machine the words are turned in place before and after the cipher.
void swapWordsIfBigEndian(uint32_t* words, size_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (size_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
#else
  (void)words;
  (void)count;
#endif
}

// Writes the base64 value `v` URL-escaped at `o` (which has room for four
// characters); returns the position after it.
inline char* putEscaped(char* o, uint32_t v) {
  memcpy(o, &kEscapedAlphabet.chars[v], sizeof(uint32_t));
  return o + kEscapedAlphabet.count[v];
}

inline uint8_t* putTriple(uint8_t* o, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const uint32_t triple = a << 18 | b << 12 | c << 6 | d;
  o[0] = static_cast<uint8_t>(triple >> 16);
  o[1] = static_cast<uint8_t>(triple >> 8);
  o[2] = static_cast<uint8_t>(triple);
  return o + 3;
}

// Undoes the URL escapes of line[from, length) into `*text`; false for an
// escape cut short or not of two hex digits.
bool unescapeInto(const uint8_t* line, size_t from, size_t length, std::string* text) {
  text->clear();
  for (size_t i = from; i < length;) {
    if (line[i] != '%') {
      text->push_back(static_cast<char>(line[i++]));
      continue;
    }
    if (length - i < 3) return false;
    const uint8_t high = kHexValues.value[line[i + 1]];
    const uint8_t low = kHexValues.value[line[i + 2]];
    if ((high | low) & 0xF0) return false;
    text->push_back(static_cast<char>(high << 4 | low));
    i += 3;
  }
  return true;
}

// Gathers the next four base64 characters of the line from `*at`, an escape
// taken as the character it stands for; false when the line ends first or
// one is no base64 character ("=" included). A malformed escape sets
// `*malformed`.
inline bool nextGroup(const uint8_t* line, size_t length, size_t* at, uint32_t values[4], bool* malformed) {
  size_t i = *at;
  for (int k = 0; k < 4; ++k) {
    if (i >= length) return false;
    uint8_t c = line[i];
    if (c == '%') {
      if (length - i < 3) {
        *malformed = true;
        return false;
      }
      const uint8_t high = kHexValues.value[line[i + 1]];
      const uint8_t low = kHexValues.value[line[i + 2]];
      if ((high | low) & 0xF0) {
        *malformed = true;
        return false;
      }
      c = static_cast<uint8_t>(high << 4 | low);
      i += 3;
    } else {
      ++i;
    }
    values[k] = kBase64Values.value[c];
    if (values[k] & 0xC0) return false;
  }
  *at = i;
  return true;
}

inline uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, size_t p, uint32_t e, const uint32_t key[4]) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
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

bool obfuscateRecord(const char* text, size_t length, std::string* out, const RecordObfuscationKey& key) {
  if (text == nullptr || length == 0 || out == nullptr) return false;
  const size_t plain = length + 1;  // with the NUL
  if (plain < kMinPlainBytes) {
    out->clear();
    return true;
  }
  const size_t words = plain / kWordBytes + 1;
  const size_t padding = words * kWordBytes - plain;  // 1 ... 4
  // The worker thread's block, kept between lines.
  thread_local std::vector<uint32_t> block;
  const KeptBuffer<std::vector<uint32_t>> keep(&block);
  if (block.size() < words) block.resize(words);
  uint8_t* b = reinterpret_cast<uint8_t*>(block.data());
  memcpy(b, text, length);
  b[length] = 0;
  memset(b + plain, static_cast<int>(padding), padding);
  uint32_t k[4];
  keyWords(key, k);
  swapWordsIfBigEndian(block.data(), words);
  xxteaEncipher(block.data(), words, k);
  swapWordsIfBigEndian(block.data(), words);

  const size_t size = words * kWordBytes;
  const size_t groups = (size + 2) / 3;
  // Written in place with room for the widest groups and a four-byte store
  // past the last character, then cut to its length.
  out->resize(groups * kMaxCharsPerGroup + sizeof(uint32_t));
  char* const begin = &(*out)[0];
  char* o = begin;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t triple = static_cast<uint32_t>(b[i]) << 16 | static_cast<uint32_t>(b[i + 1]) << 8 | b[i + 2];
    o = putEscaped(o, (triple >> 18) & 63);
    o = putEscaped(o, (triple >> 12) & 63);
    o = putEscaped(o, (triple >> 6) & 63);
    o = putEscaped(o, triple & 63);
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const uint32_t triple = static_cast<uint32_t>(b[i]) << 16 | (two ? static_cast<uint32_t>(b[i + 1]) << 8 : 0);
    o = putEscaped(o, (triple >> 18) & 63);
    o = putEscaped(o, (triple >> 12) & 63);
    if (two) {
      o = putEscaped(o, (triple >> 6) & 63);
    } else {
      memcpy(o, kEscapedPad, kEscapedPadChars);
      o += kEscapedPadChars;
    }
    memcpy(o, kEscapedPad, kEscapedPadChars);
    o += kEscapedPadChars;
  }
  out->resize(static_cast<size_t>(o - begin));
  return true;
}

bool obfuscateRecord(const std::string& text, std::string* out, const RecordObfuscationKey& key) {
  return obfuscateRecord(text.data(), text.size(), out, key);
}

bool deobfuscateRecord(const char* text, size_t length, std::string* out, const RecordObfuscationKey& key) {
  if (text == nullptr || length == 0 || out == nullptr) return false;
  const auto* line = reinterpret_cast<const uint8_t*>(text);
  // The reading thread's block, kept between lines: at most three bytes
  // per four characters (escapes only shorten the base64 text), decoded in
  // place as the cipher's words.
  thread_local std::vector<uint32_t> block;
  thread_local std::string tail;
  const KeptBuffer<std::vector<uint32_t>> keepBlock(&block);
  const KeptBuffer<std::string> keepTail(&tail);
  const size_t capacity = (length / 4 * 3) / kWordBytes + 1;
  if (block.size() < capacity) block.resize(capacity);
  uint8_t* const bytes = reinterpret_cast<uint8_t*>(block.data());
  uint8_t* o = bytes;
  const uint8_t* table = kBase64Values.value;
  // Whole groups of four base64 characters, plain ones four at a time.
  size_t i = 0;
  for (;;) {
    if (i + 4 <= length) {
      const uint32_t a = table[line[i]];
      const uint32_t c1 = table[line[i + 1]];
      const uint32_t c2 = table[line[i + 2]];
      const uint32_t c3 = table[line[i + 3]];
      if (((a | c1 | c2 | c3) & 0xC0) == 0) {
        o = putTriple(o, a, c1, c2, c3);
        i += 4;
        continue;
      }
    }
    uint32_t v[4];
    bool malformed = false;
    if (nextGroup(line, length, &i, v, &malformed)) {
      o = putTriple(o, v[0], v[1], v[2], v[3]);
      continue;
    }
    if (malformed) return false;
    break;
  }
  // The rest: the "=" padding and the last partial group, or whatever does
  // not belong in the line (refused below).
  if (!unescapeInto(line, i, length, &tail)) return false;
  const size_t groupChars = static_cast<size_t>(o - bytes) / 3 * 4;
  const size_t characters = groupChars + tail.size();  // base64 characters, "=" included
  if (characters < kMinBase64Chars) return false;
  size_t tailChars = tail.size();
  while (tailChars > 0 && tail[tailChars - 1] == '=') --tailChars;
  const size_t chars = groupChars + tailChars;
  // Three bytes per four characters of the whole text, "=" included; the
  // characters past the text's groups (if any) would not fit.
  const size_t decodedSize = 3 * (characters / 4);
  const size_t produced = chars / 4 * 3 + (chars % 4 == 0 ? 0 : chars % 4 - 1);
  if (chars % 4 == 1 || produced > decodedSize) return false;
  size_t t = 0;
  for (; t + 4 <= tailChars; t += 4) {
    const uint32_t a = table[static_cast<unsigned char>(tail[t])];
    const uint32_t c1 = table[static_cast<unsigned char>(tail[t + 1])];
    const uint32_t c2 = table[static_cast<unsigned char>(tail[t + 2])];
    const uint32_t c3 = table[static_cast<unsigned char>(tail[t + 3])];
    if ((a | c1 | c2 | c3) & 0xC0) return false;  // outside the alphabet (or "=" inside)
    o = putTriple(o, a, c1, c2, c3);
  }
  if (t < tailChars) {
    uint32_t triple = 0;
    const size_t rest = tailChars - t;
    for (size_t j = 0; j < rest; ++j) {
      const uint32_t value = table[static_cast<unsigned char>(tail[t + j])];
      if (value & 0xC0) return false;
      triple |= value << (18 - 6 * j);
    }
    *o++ = static_cast<uint8_t>(triple >> 16);
    if (rest == 3) *o++ = static_cast<uint8_t>(triple >> 8);
  }
  const size_t decoded = static_cast<size_t>(o - bytes);
  const size_t words = decodedSize / kWordBytes;
  if (words < kMinWords) return false;
  const size_t blockSize = words * kWordBytes;
  if (decoded < blockSize) return false;  // the enciphered block is incomplete
  // Past the block only the zero fill of "=" may follow.
  for (size_t at = blockSize; at < decoded; ++at) {
    if (bytes[at] != 0) return false;
  }
  uint32_t k[4];
  keyWords(key, k);
  swapWordsIfBigEndian(block.data(), words);
  xxteaDecipher(block.data(), words, k);
  swapWordsIfBigEndian(block.data(), words);
  // The block ends in p bytes of value p (1 to 4) after the text's NUL.
  const size_t padding = bytes[blockSize - 1];
  if (padding < 1 || padding > kMaxPadding || padding >= blockSize) return false;
  for (size_t at = blockSize - padding; at < blockSize; ++at) {
    if (bytes[at] != padding) return false;
  }
  const size_t plain = blockSize - padding;
  if (bytes[plain - 1] != 0) return false;
  out->assign(reinterpret_cast<const char*>(bytes), plain - 1);
  return true;
}

bool deobfuscateRecord(const std::string& line, std::string* out, const RecordObfuscationKey& key) {
  return deobfuscateRecord(line.data(), line.size(), out, key);
}

}  // namespace rlq
