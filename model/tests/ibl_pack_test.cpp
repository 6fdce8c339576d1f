#include "model/ibl_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtk/codec/tests/codec_fixtures.h"
#include "qtk/codec/tests/zip_fixtures.h"

namespace {

using codec_test::ZipTestEntry;

const char* const kFaces[md::kIblFaces] = {"x+", "x-", "y+", "y-", "z+", "z-"};

std::string Png(uint32_t side) {
  const std::vector<uint8_t> png = codec_test::EncodeRgbGradient(side, side);
  return std::string(png.begin(), png.end());
}

std::string Zip(const std::vector<ZipTestEntry>& entries) {
  const std::vector<uint8_t> zip = codec_test::BuildZip(entries);
  return std::string(zip.begin(), zip.end());
}

// Six faces of `side` pixels; `odd_face` (if any) gets `odd_side`.
std::string FaceZip(uint32_t side, int odd_face = -1, uint32_t odd_side = 0, int missing_face = -1) {
  std::vector<ZipTestEntry> entries;
  for (int f = 0; f < static_cast<int>(md::kIblFaces); ++f) {
    if (f == missing_face) continue;
    entries.push_back({std::string(kFaces[f]) + ".png", Png(f == odd_face ? odd_side : side)});
  }
  return Zip(entries);
}

// Levels 0..levels[f]-1 of each face, level l of side 32 >> l.
std::string MipZip(const std::vector<int>& levels) {
  std::vector<ZipTestEntry> entries;
  for (size_t f = 0; f < md::kIblFaces; ++f) {
    for (int l = 0; l < levels[f]; ++l) {
      entries.push_back({"cube/" + std::string(kFaces[f]) + "_" + std::to_string(l) + ".png", Png(32u >> l)});
    }
  }
  entries.push_back({"x+_12.png", Png(1)});  // no such level: ignored
  return Zip(entries);
}

md::IBLTextureResult Parse(const std::string& pack) {
  md::IBLTextureResult result;
  md::IblParseHelper::ParseIbl(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), &result);
  return result;
}

TEST(IblPackTest, APackGivesTheLookupTableAndBothCubeMaps) {
  const md::IBLTextureResult result = Parse(Zip({{"ibl/brdfLUT.png", Png(4)},
                                                 {md::kIblSpecularMipmaps, MipZip({5, 6, 6, 6, 6, 6})},
                                                 {md::kIblIrradiance, FaceZip(2)}}));
  ASSERT_TRUE(result.IsValid());
  EXPECT_EQ(4u, result.brdf_lut.desc.width);
  EXPECT_EQ(vitrel::TextureDesc::kTypeTexture2D, result.brdf_lut.desc.resource_type);
  // +x has levels 0 to 4, the others 0 to 5: five levels per face.
  const md::TextureDataInfo& specular = result.specular;
  EXPECT_EQ(vitrel::TextureDesc::kTypeTextureCube, specular.desc.resource_type);
  EXPECT_EQ(4u, specular.desc.level_count);
  EXPECT_EQ(32u, specular.desc.width);
  size_t level_bytes = 0;
  for (uint32_t l = 0; l < 5; ++l) level_bytes += (32u >> l) * (32u >> l) * 4;
  EXPECT_EQ(md::kIblFaces * level_bytes, specular.pixels.size());
  EXPECT_EQ(vitrel::TextureDesc::kUsageMipmaps, specular.desc.usage);
  EXPECT_EQ(md::kIblFaces * 2 * 2 * 4, result.diffuse.pixels.size());
  EXPECT_EQ(0u, result.diffuse.desc.usage);
}

TEST(IblPackTest, IncompleteOrMismatchedCubeMapsLeaveTheirSlotEmpty) {
  struct Case {
    const char* what;
    std::string pack;
    bool brdf;
    bool specular;
    bool diffuse;
  };
  const Case cases[] = {
      {"no specular entry", Zip({{md::kIblBrdfLut, Png(4)}, {md::kIblIrradiance, FaceZip(2)}}), true, false, true},
      {"a face of another size", Zip({{md::kIblRadiance, FaceZip(4)}, {md::kIblIrradiance, FaceZip(2, 3, 4)}}), false,
       true, false},
      {"a face missing", Zip({{md::kIblRadiance, FaceZip(4, -1, 0, 2)}}), false, false, false},
      {"levels of another size on one face",
       Zip({{md::kIblSpecularMipmaps, Zip({{"x+_0.png", Png(8)},
                                           {"x-_0.png", Png(8)},
                                           {"y+_0.png", Png(8)},
                                           {"y-_0.png", Png(8)},
                                           {"z+_0.png", Png(8)},
                                           {"z-_0.png", Png(4)}})}}),
       false, false, false},
      {"a face without level 0", Zip({{md::kIblSpecularMipmaps, MipZip({0, 3, 3, 3, 3, 3})}}), false, false, false},
      {"Mac metadata is skipped", Zip({{"__MACOSX/._brdfLUT.png", Png(4)}}), false, false, false},
      {"a cube entry that is no zip", Zip({{md::kIblIrradiance, Png(2)}}), false, false, false},
      {"no zip at all", Png(4), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const md::IBLTextureResult result = Parse(c.pack);
    EXPECT_EQ(c.brdf, result.brdf_lut.IsValid());
    EXPECT_EQ(c.specular, result.specular.IsValid());
    EXPECT_EQ(c.diffuse, result.diffuse.IsValid());
    EXPECT_FALSE(result.IsValid());
  }
}

}  // namespace

namespace {

// The upload reads level l of a cube map at half the extents of level l - 1:
// a level of another size ends the levels taken, so the pixels hold exactly
// what the upload reads.
TEST(IblPackTest, ALevelNotHalfItsPredecessorEndsTheLevels) {
  std::vector<ZipTestEntry> entries;
  for (const char* face : kFaces) {
    entries.push_back({std::string(face) + "_0.png", Png(8)});
    entries.push_back({std::string(face) + "_1.png", Png(4)});
    entries.push_back({std::string(face) + "_2.png", Png(4)});  // should be 2
    entries.push_back({std::string(face) + "_3.png", Png(1)});
  }
  const md::IBLTextureResult result = Parse(Zip({{md::kIblSpecularMipmaps, Zip(entries)}}));
  ASSERT_TRUE(result.specular.IsValid());
  EXPECT_EQ(result.specular.desc.level_count, 1);
  EXPECT_EQ(result.specular.pixels.size(), md::kIblFaces * (8 * 8 + 4 * 4) * 4);
}

}  // namespace

namespace {

// A mip chain longer than log2 of the side + 1 (a 2-pixel face with 1-pixel
// levels 1, 2 and 3) is refused; the chain of exactly that length is kept.
TEST(IblPackTest, MoreLevelsThanTheSideHasAreRefused) {
  for (const int levels : {2, 4}) {
    SCOPED_TRACE(levels);
    std::vector<ZipTestEntry> entries;
    for (const char* face : kFaces) {
      for (int l = 0; l < levels; ++l)
        entries.push_back({std::string(face) + "_" + std::to_string(l) + ".png", Png(l == 0 ? 2 : 1)});
    }
    const md::IBLTextureResult result = Parse(Zip({{md::kIblSpecularMipmaps, Zip(entries)}}));
    EXPECT_EQ(levels == 2, result.specular.IsValid());
    if (levels == 2) EXPECT_TRUE(md::IblParseHelper::CheckTextureSize(result.specular));
  }
}

// An image is fit for upload only when its bytes are exactly what its
// description claims: the parsed images are; a cut, a grown or a relabelled
// one is not.
TEST(IblPackTest, ImagesAreCheckedAgainstTheirDescriptionBeforeUpload) {
  const md::IBLTextureResult result = Parse(Zip({{md::kIblBrdfLut, Png(4)},
                                                 {md::kIblSpecularMipmaps, MipZip({3, 3, 3, 3, 3, 3})},
                                                 {md::kIblIrradiance, FaceZip(2)}}));
  ASSERT_TRUE(result.IsValid());
  for (const md::TextureDataInfo* info : {&result.brdf_lut, &result.specular, &result.diffuse}) {
    EXPECT_TRUE(md::IblParseHelper::CheckTextureSize(*info));
  }
  md::TextureDataInfo cut = result.specular;
  cut.pixels.resize(cut.pixels.size() - 4);
  md::TextureDataInfo grown = result.diffuse;
  grown.pixels.resize(grown.pixels.size() + 4);
  md::TextureDataInfo more_levels = result.specular;
  more_levels.desc.level_count = 3;
  md::TextureDataInfo flat_cube = result.diffuse;
  flat_cube.desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
  md::TextureDataInfo too_many = result.brdf_lut;
  too_many.desc.level_count = 4;  // a 4-pixel image has three levels at most
  for (const md::TextureDataInfo* info : {&cut, &grown, &more_levels, &flat_cube, &too_many}) {
    EXPECT_FALSE(md::IblParseHelper::CheckTextureSize(*info));
  }
}

}  // namespace
