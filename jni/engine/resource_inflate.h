// The inflation of map resources that the host hands over compressed: zlib
// and gzip streams, told apart by their headers. The inflated size is held
// under a limit (a setting, 64 MiB unless changed), so that a small stream
// cannot make the engine allocate without end; a stream that would pass it,
// a damaged or truncated stream, and bytes that are no stream at all are
// not inflated.
//
// Threads: any thread; the limit is atomic.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace orvo_jni {

inline constexpr size_t kDefaultInflateLimit = size_t{64} << 20;
// Sets the largest inflated size in bytes (at least 1) and returns the one
// before.
size_t setResourceInflateLimit(size_t bytes);
size_t resourceInflateLimit();

// Inflates `length` bytes into *out (replacing its content) and returns
// true; false (with *out cleared) for null or empty input, a stream that is
// not whole and sound, or one whose inflated size passes `limit`.
bool inflateResource(const uint8_t* bytes, size_t length, size_t limit, std::vector<uint8_t>* out);

}  // namespace orvo_jni
