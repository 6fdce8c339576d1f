/*
 * Converts between the size and format fields of a decoded image and a texture description, whose
 * format is a GL code instead of a format number.
 */
#include "render/system/image_header.h"

#include "qtk/codec/pixel_format.h"
#include "render/system/texture_desc.h"

namespace vitrel {

void TextureDesc::FromImage(const ImageHeader& image, bool mipmaps, uint32_t type) {
  resource_type = type;
  format = static_cast<uint32_t>(GetGLFormatCode(image.format));
  // Only the mipmap bit changes, so usage bits set earlier on the description survive.
  usage = mipmaps ? (usage | kUsageMipmaps) : (usage & ~kUsageMipmaps);
  width = image.width;
  height = image.height;
  level_count = static_cast<uint16_t>(image.extra_levels);
  unpack_alignment = image.unpack_alignment;
  role = image.flag;
}

void ImageHeader::FromTextureDesc(const TextureDesc& desc) {
  width = desc.width;
  height = desc.height;
  extra_levels = static_cast<int16_t>(desc.level_count);
  format = GetFormatNumber(desc.format);
  unpack_alignment = static_cast<uint8_t>(desc.unpack_alignment);
  flag = desc.role == 1 ? 1 : 0;
}

}  // namespace vitrel
