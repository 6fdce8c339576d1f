/*
 * Pins the defaults of the texture and attachment descriptions and the conversion between image
 * headers and texture descriptions in both directions. The same objects are reused from step to
 * step, so the order of the checks matters.
 */
#include "render/system/image_header.h"

#include <gtest/gtest.h>

#include "qtk/codec/pixel_format.h"
#include "render/system/texture_desc.h"

namespace {

TEST(ImageHeaderTest, Descriptions) {
  vitrel::TextureDesc desc;
  EXPECT_EQ(desc.resource_type, 7u);
  EXPECT_EQ(desc.format, 0x100814u);
  EXPECT_EQ(desc.unpack_alignment, 4);
  EXPECT_EQ(desc.role, 1u);
  EXPECT_EQ(desc.reserved, 0u);
  EXPECT_EQ(desc.trace_id, 0x7FFFFFFF);
  vitrel::TextureDesc sized(64, 32, 0x200813);
  EXPECT_EQ(sized.width, 64);
  EXPECT_EQ(sized.format, 0x200813u);
  EXPECT_EQ(sized.role, 1u);

  vitrel::ImageHeader image;
  image.width = 300;
  image.height = 200;
  image.extra_levels = 3;
  image.format = 1;
  image.unpack_alignment = 1;
  image.flag = 1;
  vitrel::TextureDesc from;
  from.usage = 0x5;
  from.FromImage(image, true, 9);
  EXPECT_EQ(from.resource_type, 9u);
  EXPECT_EQ(from.format, 0x200813u);
  // The true argument adds 0x10000 to the preset 0x5, and the false one below takes that bit away
  // again while leaving 0x5 alone.
  EXPECT_EQ(from.usage, 0x10005u);
  EXPECT_EQ(from.width, 300);
  EXPECT_EQ(from.height, 200);
  EXPECT_EQ(from.level_count, 3);
  EXPECT_EQ(from.unpack_alignment, 1);
  from.FromImage(image, false, 7);
  EXPECT_EQ(from.usage, 0x5u);

  vitrel::ImageHeader back;
  back.FromTextureDesc(from);
  EXPECT_EQ(back.width, 300);
  EXPECT_EQ(back.extra_levels, 3);
  EXPECT_EQ(back.format, 1);
  EXPECT_EQ(back.flag, 1);
  from.role = 4;
  back.FromTextureDesc(from);
  // Role 4 turns the flag off, where role 1 gave 1 just above.
  EXPECT_EQ(back.flag, 0);
  from.format = 0x777;
  back.FromTextureDesc(from);
  // A format with no counterpart yields 57 and doesn't keep the earlier 1.
  EXPECT_EQ(back.format, 57);

  vitrel::AttachmentDesc attach;
  EXPECT_EQ(attach.format, 0x100814u);
  EXPECT_EQ(attach.kind, 4);
  EXPECT_EQ(attach.texture, nullptr);
  attach.Set(8, 640, 480, 0x300812, 2);
  EXPECT_EQ(attach.point, 8u);
  EXPECT_EQ(attach.height, 480);
  EXPECT_EQ(attach.value, 2u);
}

}  // namespace
