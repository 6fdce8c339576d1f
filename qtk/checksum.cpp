/*
 * Computes checksums, digests and text encodings over caller-owned bytes and keeps no state
 * between calls. The MD5 code works on a context that lives on the stack of the calling function:
 * it is initialised once, fed any number of times, then finalised once, which pads the input and
 * reads out the digest. The file and memory entry points differ just in where their bytes come
 * from. CRC, base64, the coordinate test and the Murmur hash each stand alone.
 */
#include "qtk/checksum.h"

#include <errno.h>
#include <libdeflate.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

namespace qtk {

namespace {

// ---------------------------------------------------------------------------
// MD5 (RFC 1321)

struct ChecksumMd5Context {
  uint32_t state[4];
  uint32_t bits[2];  // message length in bits, low half first
  uint8_t block[64];
  // Stays below 64 between calls: a block that fills up is transformed at once and this goes back
  // to 0.
  uint32_t pending;  // bytes waiting in `block`
};

// Needs n from 1 to 31, since a shift by 32 would be undefined; the shift table holds 4 to 23.
inline uint32_t ChecksumRotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void ChecksumMd5Transform(uint32_t state[4], const uint8_t block[64]) {
  static constexpr uint32_t kSine[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                     5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                     4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                     6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Words are put together byte by byte, lowest first, so the digest is the same on any host
    // byte order. The casts come before the shifts so that a byte of 0x80 or more is not shifted
    // into the sign bit of an int.
    x[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
           static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each group of 16 steps has its own mixing function and its own order of reading the 16
    // words. In step 17, for example, g = (5 * 17 + 1) & 15 = 86 & 15 = 6.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t next = b + ChecksumRotl(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The result is added to the previous state, not stored over it, which chains each block to all
  // blocks before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void ChecksumMd5Init(ChecksumMd5Context* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->bits[0] = ctx->bits[1] = 0;
  ctx->pending = 0;
}

void ChecksumMd5Update(ChecksumMd5Context* ctx, const uint8_t* data, size_t length) {
  // The two halves are joined for the addition so that a carry out of the low half reaches the
  // high one. The count wraps at 2^64 bits, as MD5 defines.
  uint64_t bits = (static_cast<uint64_t>(ctx->bits[1]) << 32 | ctx->bits[0]) + (static_cast<uint64_t>(length) << 3);
  ctx->bits[0] = static_cast<uint32_t>(bits);
  ctx->bits[1] = static_cast<uint32_t>(bits >> 32);
  while (length > 0) {
    // Tops up the partly filled block first. With 60 bytes pending and 10 new ones, 4 complete the
    // block and 6 start the next.
    size_t take = 64 - ctx->pending;
    if (take > length) take = length;
    memcpy(ctx->block + ctx->pending, data, take);
    ctx->pending += static_cast<uint32_t>(take);
    data += take;
    length -= take;
    if (ctx->pending == 64) {
      ChecksumMd5Transform(ctx->state, ctx->block);
      ctx->pending = 0;
    }
  }
}

void ChecksumMd5Final(ChecksumMd5Context* ctx, uint8_t digest[16]) {
  // The length is saved before padding because the updates below also count the padding bytes in
  // `bits`.
  uint8_t length_bytes[8];
  for (int i = 0; i < 4; ++i) {
    length_bytes[i] = static_cast<uint8_t>(ctx->bits[0] >> (8 * i));
    length_bytes[4 + i] = static_cast<uint8_t>(ctx->bits[1] >> (8 * i));
  }
  static const uint8_t kPadding[64] = {0x80};
  // Pads until 8 bytes are left in a block, always adding at least the 0x80 byte. With 3 bytes
  // pending, pad is 53 and 3 + 53 + 8 = 64; with 60 pending, pad is 60 and 60 + 60 + 8 = 128,
  // which takes two blocks. The last update therefore ends exactly on a block boundary, and no
  // byte is left untransformed.
  size_t pad = ctx->pending < 56 ? 56 - ctx->pending : 120 - ctx->pending;
  ChecksumMd5Update(ctx, kPadding, pad);
  ChecksumMd5Update(ctx, length_bytes, 8);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) digest[i * 4 + k] = static_cast<uint8_t>(ctx->state[i] >> (8 * k));
  }
}

void ChecksumMd5Hex(const uint8_t digest[16], char* output) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    // High half of the byte first: 0x4f becomes "4f".
    output[i * 2] = kHex[digest[i] >> 4];
    output[i * 2 + 1] = kHex[digest[i] & 0x0F];
  }
  output[32] = '\0';
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* bytes, uint32_t length) {
  // libdeflate computes the same CRC as zlib (same polynomial, initial and
  // final inversion, same continuation from a finished CRC), folding with
  // carry-less multiplication where the processor has it and with wide
  // tables elsewhere. It answers 0 for a null buffer, so null is handled
  // here.
  if (bytes == nullptr) return crc;
  return libdeflate_crc32(crc, bytes, length);
}

uint32_t Crc32(const void* bytes, uint32_t length) { return Crc32Update(0, bytes, length); }

bool Md5OfFile(const char* path, char* output) {
  if (path == nullptr || output == nullptr) return false;
  FILE* file = nullptr;
  for (int attempt = 0; attempt < 6; ++attempt) {
    file = fopen(path, "rb");
    // Only an open interrupted by a signal is tried again, six attempts at most; any other error
    // ends the loop at once. errno is looked at just after a failure, when it is meaningful.
    if (file != nullptr || errno != EINTR) break;
  }
  if (file == nullptr) return false;

  ChecksumMd5Context ctx;
  ChecksumMd5Init(&ctx);
  uint8_t chunk[1024];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) ChecksumMd5Update(&ctx, chunk, n);
  uint8_t digest[16];
  ChecksumMd5Final(&ctx, digest);
  fclose(file);
  ChecksumMd5Hex(digest, output);
  return true;
}

// Passes the single range as a list of one, so the null and length checks are those of Md5OfParts.
bool Md5OfBytes(const void* bytes, uint64_t length, char* output) { return Md5OfParts(&bytes, &length, 1, output); }

bool Md5OfParts(const void* const* parts, const uint64_t* lengths, int32_t count, char* output) {
  if (output == nullptr || count < 0 || (count > 0 && (parts == nullptr || lengths == nullptr))) return false;
  // All ranges are checked before hashing starts, so a bad one leaves `output` untouched. A null
  // range of length 0 is accepted and adds nothing.
  for (int32_t i = 0; i < count; ++i) {
    if (parts[i] == nullptr && lengths[i] != 0) return false;
  }
  ChecksumMd5Context ctx;
  ChecksumMd5Init(&ctx);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* in = static_cast<const uint8_t*>(parts[i]);
    uint64_t length = lengths[i];
    while (length > 0) {
      // Ranges are fed in steps of at most 1 GiB, so the cast loses nothing even where size_t has
      // 32 bits. A range of 2.5 GiB takes three steps.
      const size_t take = length > (1u << 30) ? (1u << 30) : static_cast<size_t>(length);
      ChecksumMd5Update(&ctx, in, take);
      in += take;
      length -= take;
    }
  }
  uint8_t digest[16];
  ChecksumMd5Final(&ctx, digest);
  ChecksumMd5Hex(digest, output);
  return true;
}

int64_t Base64Encode(const void* bytes, uint64_t length, char* output, uint64_t size) {
  if (bytes == nullptr || output == nullptr) return -1;
  // 4 * ceil(length / 3) must fit in the signed result.
  const uint64_t groups = length / 3 + (length % 3 != 0 ? 1 : 0);
  // Checked before multiplying, so neither groups * 4 nor the + 1 for the NUL can overflow.
  if (groups > (static_cast<uint64_t>(INT64_MAX) - 1) / 4) return -1;
  const uint64_t encoded = groups * 4;
  // Five input bytes give 2 groups and 8 characters, so `size` must be at least 9. Empty input
  // needs 1 byte and returns 0.
  if (size < encoded + 1) return -1;

  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  char* out = output;
  uint64_t i = 0;
  // i advances only while 3 bytes are left, so length - i cannot wrap below zero.
  for (; length - i >= 3; i += 3) {
    // Three bytes form a 24-bit value that is cut into four 6-bit indexes, highest first: "Man" is
    // 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
    uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  if (length - i == 1) {
    // One byte fills two characters, the missing low bits being 0: "M" becomes "TQ==".
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (length - i == 2) {
    // Two bytes fill three characters: "Ma" becomes "TWE=".
    uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = '=';
  }
  *out = '\0';
  return static_cast<int64_t>(encoded);
}

namespace {

// Inside [low, high], each bound accepting values less than 1e-12 beyond it.
bool ChecksumWithin(double value, double low, double high) {
  constexpr double kTolerance = 1e-12;
  // A NaN fails every comparison here, so it counts as outside the range.
  bool above_low = value > low + kTolerance || fabs(value - low) < kTolerance;
  bool below_high = value < high - kTolerance || fabs(value - high) < kTolerance;
  return above_low && below_high;
}

}  // namespace

bool IsValidLonLat(double longitude, double latitude) {
  return ChecksumWithin(longitude, -180.0, 180.0) && ChecksumWithin(latitude, -90.0, 90.0);
}

namespace {

constexpr uint32_t kMurmurMultiplier = 0x5bd1e995u;
constexpr int kMurmurShift = 24;

// Reads single bytes, so `p` may have any alignment.
uint32_t ReadWordLe(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void MurmurMix(uint32_t* h, uint32_t k) {
  // The word is scrambled on its own before it is joined to the running half, so the order of
  // these steps is part of the hash value.
  k *= kMurmurMultiplier;
  k ^= k >> kMurmurShift;
  k *= kMurmurMultiplier;
  *h *= kMurmurMultiplier;
  *h ^= k;
}

}  // namespace

uint64_t MurmurHash64B(const void* bytes, uint64_t length, uint64_t seed) {
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  if (data == nullptr) length = 0;
  // The published algorithm folds the length in as a 32-bit int.
  uint32_t h1 = static_cast<uint32_t>(seed) ^ static_cast<uint32_t>(length);
  // The upper seed half starts h2; for a seed that fits in 32 bits, such as kMurmurIndoorSeed, h2
  // starts at 0.
  uint32_t h2 = static_cast<uint32_t>(seed >> 32);
  uint64_t left = length;
  // The halves take alternate words. For 13 bytes, the loop uses 8, the next 4 go to h1 and the
  // last one goes to h2.
  while (left >= 8) {
    MurmurMix(&h1, ReadWordLe(data));
    MurmurMix(&h2, ReadWordLe(data + 4));
    data += 8;
    left -= 8;
  }
  if (left >= 4) {
    MurmurMix(&h1, ReadWordLe(data));
    data += 4;
    left -= 4;
  }
  if (left > 0) {
    // The 1 to 3 bytes left over are placed as the low bytes of a little-endian word; nothing past
    // the end is read.
    if (left >= 3) h2 ^= static_cast<uint32_t>(data[2]) << 16;
    if (left >= 2) h2 ^= static_cast<uint32_t>(data[1]) << 8;
    h2 ^= data[0];
    h2 *= kMurmurMultiplier;
  }
  // Each half is folded into the other in turn, using the value just updated, so these lines
  // cannot be reordered without changing stored or compared hashes.
  h1 ^= h2 >> 18;
  h1 *= kMurmurMultiplier;
  h2 ^= h1 >> 22;
  h2 *= kMurmurMultiplier;
  h1 ^= h2 >> 17;
  h1 *= kMurmurMultiplier;
  h2 ^= h1 >> 19;
  h2 *= kMurmurMultiplier;
  return (static_cast<uint64_t>(h1) << 32) | h2;
}

}  // namespace qtk
