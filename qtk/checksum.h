// Data-integrity and encoding primitives: CRC-32 over memory, the 64-bit
// MurmurHash64B, the MD5 digest of a file as hexadecimal text, base64 encoding into a caller buffer, and a
// range test for longitude/latitude pairs.
#pragma once

#include <stdint.h>

namespace qtk {

// IEEE 802.3 CRC-32 (reflected polynomial 0xEDB88320) continued over
// `length` bytes. `crc` is a finished CRC (0 to start), so a computation can
// be carried on call by call, as zlib's crc32 does. Null bytes leave the CRC
// as it is.
uint32_t Crc32Update(uint32_t crc, const void* bytes, uint32_t length);

// Crc32Update(0, bytes, length).
uint32_t Crc32(const void* bytes, uint32_t length);

// The seed the engine's indoor keys (shop keys, building and floor grid ids)
// are hashed with.
inline constexpr uint64_t kMurmurIndoorSeed = 0xee6b27ebu;

// MurmurHash64B, the 64-bit variant of MurmurHash2 made of two 32-bit
// halves, over `length` bytes read as little-endian words whatever the
// alignment. Null bytes hash as empty.
uint64_t MurmurHash64B(const void* bytes, uint64_t length, uint64_t seed);

// MD5 digest (RFC 1321) of the whole file at `path`, written to `output` (at
// least 33 bytes) as 32 lower-case hex digits and a NUL. Returns false when
// the path or the output is null or the file cannot be opened. A read error
// ends the input early without being reported.
bool Md5OfFile(const char* path, char* output);

// MD5 digest of `length` bytes in memory, written to `output` (at least 33
// bytes) as 32 lower-case hex digits and a NUL. False when the output is
// null, or the bytes are null while `length` is not 0.
bool Md5OfBytes(const void* bytes, uint64_t length, char* output);

// MD5 digest of `count` byte ranges taken as one stream, in order, written
// to `output` (at least 33 bytes) as 32 lower-case hex digits and a NUL.
// False when the output is null, the lists are null while `count` is above
// 0, or a range is null with a length other than 0.
bool Md5OfParts(const void* const* parts, const uint64_t* lengths, int32_t count, char* output);

// Standard base64 (RFC 4648, '=' padding, no line breaks) of `length` bytes
// into `output` of `size` bytes, NUL-terminated. Returns the characters
// written (4 * ceil(length / 3)), or -1 when the input or output is null or
// the output is too small for the text and its NUL.
int64_t Base64Encode(const void* bytes, uint64_t length, char* output, uint64_t size);

// True when -180 <= longitude <= 180 and -90 <= latitude <= 90, each bound
// accepting values less than 1e-12 beyond it.
bool IsValidLonLat(double longitude, double latitude);

}  // namespace qtk
