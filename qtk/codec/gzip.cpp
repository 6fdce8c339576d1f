#include "qtk/codec/gzip.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <memory>

namespace vitrel {

namespace {

struct GzipBufferDeleter {
  void operator()(uint8_t* p) const { free(p); }
};

// 15 window bits plus 32: a gzip or zlib header is detected.
constexpr int kGzipWindowBits = 15 + 32;

int32_t Inflate(const uint8_t* data, uint32_t length, uint64_t initial, uint8_t** out, uint32_t* out_length,
                uint32_t max_output) {
  if (data == nullptr || length == 0 || out == nullptr || out_length == nullptr) return -1;
  if (initial > max_output) initial = max_output;
  if (initial == 0) initial = 1;
  size_t capacity = static_cast<size_t>(initial);
  std::unique_ptr<uint8_t, GzipBufferDeleter> buffer(static_cast<uint8_t*>(malloc(capacity)));
  if (buffer == nullptr) return -1;

  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return -1;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = length;
  int rc = Z_OK;
  for (;;) {
    if (stream.total_out == capacity) {
      // Full: grow geometrically (a growth by a fixed step would make a
      // highly compressed stream cost quadratic time), never past the cap.
      if (capacity >= max_output) {
        // One byte more would be over the cap; a stream that ends exactly
        // here still succeeds.
        uint8_t probe = 0;
        stream.next_out = &probe;
        stream.avail_out = 1;
        rc = inflate(&stream, Z_SYNC_FLUSH);
        if (rc == Z_STREAM_END && stream.avail_out == 1) break;
        rc = Z_BUF_ERROR;
        break;
      }
      size_t grown = capacity * 2;
      if (grown > max_output) grown = max_output;
      uint8_t* larger = static_cast<uint8_t*>(realloc(buffer.get(), grown));
      if (larger == nullptr) {
        rc = Z_MEM_ERROR;
        break;
      }
      static_cast<void>(buffer.release());
      buffer.reset(larger);
      capacity = grown;
    }
    stream.next_out = buffer.get() + stream.total_out;
    stream.avail_out = static_cast<uInt>(capacity - stream.total_out);
    rc = inflate(&stream, Z_SYNC_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) break;
    // Input used up before the stream's end: it was cut short.
    if (stream.avail_in == 0 && stream.avail_out != 0) {
      rc = Z_DATA_ERROR;
      break;
    }
  }
  const uint64_t total = stream.total_out;
  const bool closed = inflateEnd(&stream) == Z_OK;
  if (rc != Z_STREAM_END || !closed) return -1;
  *out = buffer.release();
  *out_length = static_cast<uint32_t>(total);
  return 0;
}

}  // namespace

int32_t Orvobase_Gzdecompress(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* out_length,
                              uint32_t max_output) {
  return Inflate(data, length, uint64_t{length} + length / 2, out, out_length, max_output);
}

int32_t Orvobase_GzdecompressDoubling(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* out_length,
                                      uint32_t max_output) {
  return Inflate(data, length, uint64_t{length} * 2, out, out_length, max_output);
}

}  // namespace vitrel
