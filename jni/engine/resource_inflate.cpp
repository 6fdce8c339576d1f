#include "jni/engine/resource_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace orvo_jni {

namespace {

// Window bits 15 with automatic zlib or gzip header detection.
constexpr int kAutoHeaderWindowBits = 15 + 32;
// The smallest step by which the output grows (the step is half the input
// otherwise, which is nothing for a one-byte input).
constexpr size_t kMinGrowth = 1024;

std::atomic<size_t> g_inflateLimit{kDefaultInflateLimit};

}  // namespace

size_t setResourceInflateLimit(size_t bytes) { return g_inflateLimit.exchange(std::max<size_t>(bytes, 1)); }

size_t resourceInflateLimit() { return g_inflateLimit.load(); }

bool inflateResource(const uint8_t* bytes, size_t length, size_t limit, std::vector<uint8_t>* out) {
  if (out == nullptr) return false;
  out->clear();
  if (bytes == nullptr || length == 0) return false;
  // zlib counts input and output in 32-bit units.
  if (length > std::numeric_limits<uInt>::max()) return false;
  limit = std::min<size_t>(limit, std::numeric_limits<uInt>::max());

  z_stream stream{};
  if (inflateInit2(&stream, kAutoHeaderWindowBits) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(length);

  const size_t growth = std::max(length / 2, kMinGrowth);
  size_t written = 0;
  bool ok = false;
  std::vector<uint8_t> buffer;
  buffer.resize(std::min(limit, length + length / 2));
  for (;;) {
    if (written == buffer.size()) {
      if (buffer.size() >= limit) break;  // more output than the limit allows
      buffer.resize(std::min(limit, buffer.size() + growth));
    }
    stream.next_out = buffer.data() + written;
    stream.avail_out = static_cast<uInt>(buffer.size() - written);
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    written = buffer.size() - stream.avail_out;
    if (result == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (result != Z_OK) break;
  }
  if (inflateEnd(&stream) != Z_OK) ok = false;
  if (!ok) return false;
  buffer.resize(written);
  *out = std::move(buffer);
  return true;
}

}  // namespace orvo_jni
