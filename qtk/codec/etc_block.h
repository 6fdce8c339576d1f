// The block layer of the ETC2 encoder and decoder: one 4 x 4 block at a time.
//
// Inside a block pixels are held in column-major order: pixel (x, y), x the
// column and y the row (0-3 each), sits at position 4 x + y, which is also
// the order of the index bits of ETC and EAC blocks. A block's 64 bits are
// the standard's bit numbers (bit 63 first when stored).
#pragma once

#include <stdint.h>

namespace vitrel {
namespace etc {

// The 16 pixels of a block, by channel, in column-major order.
struct BlockPixels {
  int32_t r[16];
  int32_t g[16];
  int32_t b[16];
  int32_t a[16];
};

// Loads the block whose top-left pixel is at `src` from rows `stride` bytes
// apart, `pixel_bytes` (3 or 4) bytes a pixel; RGB pixels get alpha 255.
void LoadBlock(const uint8_t* src, uint32_t stride, uint32_t pixel_bytes, BlockPixels* block);

// The planar candidate of the colour block and its luma-weighted error.
uint64_t EncodePlanar(const BlockPixels& block, uint64_t* error);
// The ETC1-style candidate (individual or differential, split either way)
// and its luma-weighted error.
uint64_t EncodeEtc1(const BlockPixels& block, uint64_t* error);
// The colour block written: the ETC1-style candidate when its error is
// strictly smaller than the planar one, else the planar candidate.
uint64_t EncodeColourBlock(const BlockPixels& block);
// The EAC block of the block's alpha values.
uint64_t EncodeAlphaBlock(const BlockPixels& block);

// Decodes a colour block in any of the standard's modes (individual,
// differential, T, H, planar) into `rgb` (16 pixels, column-major, 3 bytes
// each).
void DecodeColourBlock(uint64_t bits, uint8_t rgb[16][3]);
// Decodes an EAC alpha block into 16 values, column-major.
void DecodeAlphaBlock(uint64_t bits, uint8_t alpha[16]);

// A block's 8 bytes as stored (most significant first) and back.
inline void StoreBlock(uint64_t bits, uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}
inline uint64_t ReadBlock(const uint8_t* in) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | in[i];
  return bits;
}

}  // namespace etc
}  // namespace vitrel
