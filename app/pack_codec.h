// The free functions of the pack files and resource URIs: the decoders of a
// pack entry's stored bytes (LZ4 block, zlib, zstd) with their size checks,
// the checksum of a pack's fixed part, the hash of entry names and the
// parser of resource URIs. All are pure functions.
//
// Error texts: a decoder that fails returns an empty string and, when
// `error` is given, leaves a message there. The LZ4 decoder's message
// replaces the text; the zlib and zstd messages are appended after a "\n"
// when the text is not empty. Each message is cut at 127 characters.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace orvo_app {

// Longest message a pack routine formats (the rest is cut).
constexpr size_t kPackMessageLimit = 127;

// Entry kinds (the low four bits of an entry's flags); any other value is
// stored without compression.
enum PackEntryKind : uint32_t {
  kPackEntryLz4 = 1,
  kPackEntryZlib = 2,
  kPackEntryZstd = 3,
};
constexpr uint32_t kPackEntryKindMask = 0xF;

// Decoders of one entry: exactly `origSize` bytes, or empty on failure.
std::string decompressLz4(const void* src, size_t srcSize, size_t origSize, std::string* error);
std::string uncompressZlib(const void* src, size_t srcSize, size_t origSize, std::string* error);
// The bytes zstd produced into a buffer of `origSize` (a frame that yields
// fewer is returned shorter; callers check the length).
std::string decompressZstd(const void* src, size_t srcSize, size_t origSize, std::string* error);

// The same decoders under the names the pack reader uses.
inline std::string lz4DecompressBlock(const void* src, size_t srcSize, size_t origSize, std::string* error) {
  return decompressLz4(src, srcSize, origSize, error);
}
inline std::string zlibUncompress(const void* src, size_t srcSize, size_t origSize, std::string* error) {
  return uncompressZlib(src, srcSize, origSize, error);
}
inline std::string zstdDecompress(const void* src, size_t srcSize, size_t origSize, std::string* error) {
  return decompressZstd(src, srcSize, origSize, error);
}

// Standard CRC-32 (reflected 0xEDB88320, initial all ones, final
// complement): zlib's crc32 started from 0.
uint32_t packCrc32(const void* data, size_t length);
inline uint32_t crc32(const void* data, size_t length) { return packCrc32(data, length); }

// ELF symbol hash of the bytes, masked to 31 bits.
uint32_t packNameHash(const void* data, size_t length);
inline uint32_t elfHash(const void* data, size_t length) { return packNameHash(data, length); }

// Parses "scheme://[user:pass@]host[:port][/path][?query][#fragment]".
// On success fills the outputs (each may be null): the scheme; the location
// ("/" first for the "file" scheme, then the host, then "/" and the path);
// from the first five "&"-separated query pieces, the value of a key that
// begins with "type" and of one that begins with "path". Malformed URIs
// give false and leave the outputs as they were.
bool parseResourceUri(const std::string& uri, std::string* scheme, std::string* type, std::string* location,
                      std::string* pathParam);
// The same under the name the pack reader uses (path = the location).
inline bool splitUri(const std::string& uri, std::string* scheme, std::string* type, std::string* path,
                     std::string* pathParam) {
  return parseResourceUri(uri, scheme, type, path, pathParam);
}

// Appends one formatted message (cut at kPackMessageLimit characters) to
// `error`, after a "\n" when the text is not empty. Null `error`: nothing.
void appendPackMessage(std::string* error, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace orvo_app
