// The gzip inflaters of the engine (engine configuration, image decoding,
// indoor and skeleton data, cloud resources). Both detect a gzip or zlib
// header, succeed only for a stream that ends cleanly, and stop at a cap on
// the inflated bytes: a few bytes of outside input can declare gigabytes.
#pragma once

#include <stdint.h>

namespace vitrel {

// Default cap on the inflated bytes of one stream.
inline constexpr uint32_t kGzipMaxOutputBytes = uint32_t{256} << 20;

// Inflates `length` bytes into a new C-allocator buffer (free() it): 0 with
// `*out` and `*out_length` set, or -1 (null or empty input, a damaged or
// unfinished stream, more than `max_output` bytes) with both untouched. The
// buffer starts at 1.5 times the input and grows geometrically.
int32_t Orvobase_Gzdecompress(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* out_length,
                              uint32_t max_output = kGzipMaxOutputBytes);

// The same protocol with a buffer that starts at twice the input and
// doubles (the cloud resource code's inflater).
int32_t Orvobase_GzdecompressDoubling(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* out_length,
                                      uint32_t max_output = kGzipMaxOutputBytes);

// True when the data starts with the gzip magic 1F 8B.
inline bool HasGzipMagic(const uint8_t* data, uint32_t length) {
  return data != nullptr && length >= 2 && data[0] == 0x1F && data[1] == 0x8B;
}

}  // namespace vitrel
