// ETC2 texture data: encoding of 8-bit RGB and RGBA images into ETC2 RGB8 or
// ETC2 RGBA8 (an EAC alpha block in front of every colour block), with an
// optional mipmap chain, and software decoding of such data back to RGBA.
//
// Block data is bare (no header): levels one after the other from the base
// level, blocks in raster order inside a level, each 8-byte block stored
// most significant byte first. A level of w x h pixels takes
// ceil(w / 4) x ceil(h / 4) blocks.
#pragma once

#include <stdint.h>

#include "qtk/codec/pixel_format.h"

namespace vitrel {

// Width and height of an image in pixels.
struct Vector2i {
  int32_t x = 0;
  int32_t y = 0;
};

// Format numbers of ETC2 data.
inline constexpr int32_t kPixelFormatETC2RGB8 = 21;
inline constexpr int32_t kPixelFormatETC2RGBA8 = 25;

class EtcHelper {
 public:
  // Encodes `size.x` x `size.y` pixels (RGBA when `format` is 0, else RGB,
  // rows from the top without gaps). `length` must equal width x height x
  // bytes a pixel. On success returns the block data (C allocator: the
  // caller frees it with free()), sets `format` to 25 (RGBA) or 21 (RGB) and
  // `out_length` to its size. With `mipmaps` the full chain down to 1 x 1
  // follows the base level (RGBA input only: RGB input with mipmaps is
  // refused). A width or height that is not a multiple of 4 is padded by
  // repeating the last column and row. Null on any failure, with `format`
  // and `out_length` unchanged.
  static uint8_t* Encode2ETC2(const uint8_t* pixels, uint32_t length, PixelFormat& format, bool mipmaps,
                              const Vector2i& size, uint32_t& out_length);

  // Decodes the first level of ETC2 RGB8 (format 21) or ETC2 RGBA8 (format
  // 25) data of `size` into a new RGBA buffer of width x height x 4 bytes (C
  // allocator: free() it); format 21 gives alpha 255. Null for another
  // format, a size outside 1-kImageMaxSide a side, or `length` short of the
  // level's blocks.
  static uint8_t* DecodeETC2(const uint8_t* data, uint32_t length, const Vector2i& size, int32_t format);

  // Bytes of the blocks of one w x h level of format 21 or 25 (0 for any
  // other format).
  static uint64_t LevelBytes(int32_t format, uint32_t width, uint32_t height);
};

}  // namespace vitrel
