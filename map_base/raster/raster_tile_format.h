// The bytes of raster tiles: the stored pixel-format codes and texture sizes
// of 256 x 256 tiles, the re-saved tile blob and the header check of
// downloaded images.
//
// Re-saved blob (what the ETC2 re-save writes to the local store), length =
// payload + 12:
//   offset 0   u32 LE  CRC-32 (zlib's) of bytes 4 to the end
//   offset 4   4 bytes "ETC2"
//   offset 8   u32 LE  stored pixel-format code (2 RGBA8, 1 RGB8, 11 ETC2
//                      RGB8, 15 ETC2 RGBA8)
//   offset 12  payload the texture data of the 256 x 256 tile
// The store checks and strips the CRC word (tile_data_record.h): the tile
// read back starts at "ETC2", with the code at offset 4 and the texture data
// at offset 8.
//
// Every function checks lengths and offsets against the bytes it is given.
#pragma once

#include <stdint.h>

#include <vector>

namespace maco {

// The pixel format (vitrel::PixelFormat value) of a stored code; 57 (none of
// the texture formats) for any other code.
int32_t RasterFormatOfStoredCode(uint32_t code);
// The stored code of a pixel format; 0 for a format the tiles do not use.
uint32_t RasterStoredCodeOfFormat(int32_t format);
// Texture data bytes of a 256 x 256 tile of `format`; 0 for any other
// format (such a texture is refused).
uint32_t RasterTextureBytes(int32_t format);

// The re-saved blob of `size` bytes of texture data of `format`. Empty when
// the format has no stored code or `size` is not the format's tile size.
std::vector<uint8_t> BuildResavedRasterBlob(int32_t format, const uint8_t* data, uint32_t size);

// A texture-ready tile as the store hands it back (from the "ETC2" text on).
struct RasterTileView {
  int32_t format = 57;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};
// Reads the 8-byte header of a texture-ready tile: the "ETC2" text and the
// stored code; the view's data starts at offset 8. False for fewer than 8
// bytes or another text (the view is left as it was).
bool ReadRasterTileHeader(const uint8_t* data, uint32_t size, RasterTileView* view);

// Whether a whole re-saved blob (CRC word first) is intact: at least 12
// bytes, the CRC word matches bytes 4 to the end and the text is "ETC2".
bool CheckResavedRasterBlob(const uint8_t* blob, uint32_t size);

// Width and height from the header of an encoded PNG or JPEG image
// (gzip-wrapped data is inflated first, capped as the image decoder caps
// it). False when the bytes carry no readable header.
bool ReadRasterImageSize(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height);

}  // namespace maco
