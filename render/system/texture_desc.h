// Description of a texture as the render system creates it.
#pragma once

#include <stdint.h>

namespace vitrel {

struct ImageHeader;

struct TextureDesc {
  // Bit 16 of `usage`: the texture has mipmaps.
  static constexpr uint32_t kUsageMipmaps = 1u << 16;
  static constexpr uint32_t kDefaultFormat = 0x100814;
  // Texture kinds (`resource_type`; 2-D is GPU_RES_TEXTURE).
  static constexpr uint32_t kTypeTexture1D = 6;  // one row
  static constexpr uint32_t kTypeTexture2D = 7;
  static constexpr uint32_t kTypeTexture3D = 8;       // a volume of `depth` slices
  static constexpr uint32_t kTypeTextureCube = 9;     // six faces
  static constexpr uint32_t kTypeTextureArray = 10;   // `depth` layers
  static constexpr uint32_t kTypeExternalImage = 15;  // an external image

  uint32_t resource_type = kTypeTexture2D;  // one of the texture kinds above
  uint32_t format = kDefaultFormat;         // packed format code
  uint32_t usage = 0;                       // bit 16: mipmapped; the word goes to memory accounting
  uint16_t source_x = 0;
  uint16_t source_y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t depth = 0;
  uint16_t level_count = 0;  // explicit levels above level 0 supplied with the data
  uint16_t unpack_alignment = 4;
  uint32_t role = 1;  // 4 colour, 8 depth, 16 stencil for render-target textures
  uint32_t reserved = 0;
  int32_t trace_id = 0x7FFFFFFF;

  TextureDesc() = default;
  // The defaults with a size and a format code.
  TextureDesc(uint16_t w, uint16_t h, uint32_t format_code) : format(format_code), width(w), height(h) {}

  // Fills a description from an image header: the type, the format code of
  // the header's format number, the mipmap bit from `mipmaps` (the other
  // usage bits kept), width, height, level count, unpack alignment and the
  // header's flag byte as the role.
  void FromImage(const ImageHeader& image, bool mipmaps, uint32_t type);
};

}  // namespace vitrel
