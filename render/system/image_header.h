// Size and format fields of a decoded image.
#pragma once

#include <stdint.h>

namespace vitrel {

struct TextureDesc;

struct ImageHeader {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t extra_levels = 0;  // number of levels (or images) minus one
  int32_t format = 1;        // format number (PixelFormat); 57 invalid
  uint8_t unpack_alignment = 4;
  uint8_t flag = 0;

  // The inverse of TextureDesc::FromImage: the format number of the code,
  // size, level count, unpack alignment, and a flag of 1 when the
  // description's role is 1 (else 0).
  void FromTextureDesc(const TextureDesc& desc);
};

}  // namespace vitrel
