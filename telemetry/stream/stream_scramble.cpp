#include "telemetry/stream/stream_scramble.h"

#include <string.h>

#include <mutex>
#include <utility>

#include "qtk/checksum.h"

namespace orvo_stream {

namespace {

// Byte arithmetic of the key: a multiplier and an offset per position.
constexpr uint8_t kKeyMultiplier = 0x1D;
constexpr uint8_t kKeyOffset = 0xA7;
// Printable ASCII.
constexpr char kFirstPrintable = 0x20;
constexpr char kLastPrintable = 0x7E;

std::mutex g_tableMutex;
char g_table[kScrambleKeySize] = {};
bool g_tableSet = false;
bool g_keyBuilt = false;
std::once_flag g_keyOnce;
StreamScrambleKey g_key{};

void crossPassScramble(uint8_t* b, uint32_t from, uint32_t to, uint32_t mStart, bool second, bool swapOdd,
                       const StreamScrambleKey& key) {
  for (uint32_t k = from; k < to; ++k) {
    const uint32_t m = second ? mStart - (k - from) : mStart - k;
    b[k] ^= key[m % kScrambleKeySize];
    b[m] ^= key[k % kScrambleKeySize];
    if ((k % 2 == 1) == swapOdd) std::swap(b[k], b[m]);
  }
}

void crossPassUnscramble(uint8_t* b, uint32_t from, uint32_t to, uint32_t mStart, bool second, bool swapOdd,
                         const StreamScrambleKey& key) {
  for (uint32_t k = from; k < to; ++k) {
    const uint32_t m = second ? mStart - (k - from) : mStart - k;
    if ((k % 2 == 1) == swapOdd) std::swap(b[k], b[m]);
    b[k] ^= key[m % kScrambleKeySize];
    b[m] ^= key[k % kScrambleKeySize];
  }
}

void exchangePass(uint8_t* b, uint32_t n) {
  for (uint32_t j = 1; j < n / 2; j += 2) std::swap(b[j], b[n - 1 - j]);
}

void tailPass(uint8_t* b, uint32_t n, const StreamScrambleKey& key) {
  const uint32_t r = n % 4;
  for (uint32_t t = 0; t < r; ++t) b[n - 1 - t] ^= key[t];
}

}  // namespace

StreamScrambleKey streamScrambleKeyOf(const char* table) {
  StreamScrambleKey key{};
  for (size_t i = 0; i < kScrambleKeySize; ++i) {
    const uint8_t c = static_cast<uint8_t>(table[kScrambleKeySize - 1 - i]);
    key[i] = static_cast<uint8_t>((c ^ kKeyOffset) + kKeyMultiplier * static_cast<uint8_t>(i + 1));
  }
  return key;
}

bool setStreamObfuscationTable(const char* table) {
  if (table == nullptr || strlen(table) != kScrambleKeySize) return false;
  for (size_t i = 0; i < kScrambleKeySize; ++i) {
    if (table[i] < kFirstPrintable || table[i] > kLastPrintable) return false;
  }
  std::lock_guard<std::mutex> lock(g_tableMutex);
  if (g_keyBuilt) return false;
  memcpy(g_table, table, kScrambleKeySize);
  g_tableSet = true;
  return true;
}

const StreamScrambleKey& buildStreamScrambleKey() {
  std::call_once(g_keyOnce, [] {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_key = streamScrambleKeyOf(g_tableSet ? g_table : kDefaultStreamObfuscationTable);
    g_keyBuilt = true;
  });
  return g_key;
}

void scrambleStreamBytesWithKey(uint8_t* b, uint32_t n, const StreamScrambleKey& key) {
  if (b == nullptr || n == 0) return;
  const uint32_t q = n / 4;
  exchangePass(b, n);
  if (q > 0) {
    crossPassScramble(b, 0, q, 3 * q - 1, false, true, key);
    crossPassScramble(b, q, 2 * q, n - 1, true, false, key);
  }
  tailPass(b, n, key);
}

void unscrambleStreamBytesWithKey(uint8_t* b, uint32_t n, const StreamScrambleKey& key) {
  if (b == nullptr || n == 0) return;
  const uint32_t q = n / 4;
  tailPass(b, n, key);
  if (q > 0) {
    crossPassUnscramble(b, 0, q, 3 * q - 1, false, true, key);
    crossPassUnscramble(b, q, 2 * q, n - 1, true, false, key);
  }
  exchangePass(b, n);
}

uint32_t scrambleStreamBytes(char* data, uint32_t length) {
  scrambleStreamBytesWithKey(reinterpret_cast<uint8_t*>(data), length, buildStreamScrambleKey());
  return length;
}

uint32_t unscrambleStreamBytes(char* data, uint32_t length) {
  unscrambleStreamBytesWithKey(reinterpret_cast<uint8_t*>(data), length, buildStreamScrambleKey());
  return length;
}

uint32_t streamCrc32(uint32_t seed, const void* first, uint32_t firstLength, const void* second,
                     uint32_t secondLength) {
  uint32_t crc = qtk::Crc32Update(seed, first, first == nullptr ? 0 : firstLength);
  return qtk::Crc32Update(crc, second, second == nullptr ? 0 : secondLength);
}

}  // namespace orvo_stream
