/*
 * Turns a zipped lighting pack into up to three textures: a diffuse cube, a specular cube and a
 * flat lookup image. ParseIbl picks entries of the outer zip by base name and hands each one to a
 * parser. For the cubes the entry is itself a zip, whose images are sorted by name into a table of
 * faces and levels and then joined by Assemble into one block of pixels. Each parser resets its
 * output first and reports failure only by leaving it reset, so callers have to test IsValid.
 */
#include "model/ibl_pack.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "app/image_decoder.h"
#include "model/model_log.h"
#include "model/model_names.h"
#include "model/model_zip.h"
#include "render/base/log.h"

namespace md {

namespace {

// A face's position here is its index in the face tables and so its place in the assembled pixels.
constexpr char kFacePrefixes[kIblFaces][3] = {"x+", "x-", "y+", "y-", "z+", "z-"};
constexpr size_t kFacePrefixChars = 2;
constexpr char kLevelSeparator = '_';
constexpr char kLevelSuffix[] = ".png";
constexpr size_t kLevelSuffixChars = 4;
// "x+_" + at least one digit + ".png".
constexpr size_t kLevelNameMinChars = 8;
constexpr int kDecimal = 10;
constexpr size_t kIblPixelBytes = 4;
// Applied to the outer pack and again to each zip nested in it.
constexpr ZipLimits kIblZipLimits{kIblMaxEntryBytes, kIblMaxEntries};

// Lets entries inside folders match too: "env/x+_0.png" gives "x+_0.png". A name ending in a slash
// gives an empty string, which FaceOf rejects.
std::string BaseName(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Only the first two characters count and case matters, so "x+.png" and "x+_3.png" both give face
// 0.
int FaceOf(const std::string& base) {
  if (base.size() < kFacePrefixChars) return -1;
  for (size_t f = 0; f < kIblFaces; ++f) {
    if (base.compare(0, kFacePrefixChars, kFacePrefixes[f]) == 0) return static_cast<int>(f);
  }
  return -1;
}

bool SameKind(const TextureDataInfo& a, const TextureDataInfo& b) {
  return a.desc.width == b.desc.width && a.desc.height == b.desc.height && a.desc.format == b.desc.format &&
         a.pixel_format == b.pixel_format && a.pixels.size() == b.pixels.size();
}

// The faces' levels 0..levels-1 one after the other, face by face, as one
// cube map; empty unless every image is valid and each level matches the
// same level of face +x.
void Assemble(const std::vector<std::vector<TextureDataInfo>>& faces, size_t levels, TextureDataInfo* out) {
  // Resetting before the checks makes every early return below leave an empty result.
  out->Reset();
  if (levels == 0) return;
  size_t total = 0;
  for (const std::vector<TextureDataInfo>& face : faces) {
    if (face.size() < levels) return;
    for (size_t l = 0; l < levels; ++l) {
      if (!face[l].IsValid() || !SameKind(face[l], faces[0][l])) {
        MD_LOGI(kModelLogModule, kModelLogTagIbl, "cube face level %d does not match face +x", static_cast<int>(l));
        return;
      }
      total += face[l].pixels.size();
    }
  }
  // Tested before the reserve, so an oversized cube is dropped without allocating for it.
  if (total > kIblMaxCubeBytes) return;
  out->pixels.reserve(total);
  for (const std::vector<TextureDataInfo>& face : faces) {
    for (size_t l = 0; l < levels; ++l)
      out->pixels.insert(out->pixels.end(), face[l].pixels.begin(), face[l].pixels.end());
  }
  out->desc = faces[0][0].desc;
  out->pixel_format = faces[0][0].pixel_format;
  out->desc.resource_type = vitrel::TextureDesc::kTypeTextureCube;
  // level_count holds the levels above the base: five levels are stored as 4, and CheckTextureSize
  // adds the one back.
  out->desc.level_count = static_cast<uint16_t>(levels - 1);
}

// The level number of a "x+_N.png" name, or -1.
int LevelOf(const std::string& base) {
  // The shortest match, "x+_0.png", has 8 characters. This test keeps the index and the substr
  // length below in range: 8 - 4 - 2 - 1 leaves one digit.
  if (base.size() < kLevelNameMinChars || base[kFacePrefixChars] != kLevelSeparator) return -1;
  if (base.compare(base.size() - kLevelSuffixChars, kLevelSuffixChars, kLevelSuffix) != 0) return -1;
  const std::string digits = base.substr(kFacePrefixChars + 1, base.size() - kLevelSuffixChars - kFacePrefixChars - 1);
  // At most two digits, so strtol cannot overflow, and no sign or space gets through. "07" and "7"
  // name the same level.
  if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long level = strtol(digits.c_str(), nullptr, kDecimal);
  if (level >= kIblMaxLevels) {
    MD_LOGI(kModelLogModule, kModelLogTagIbl, "invalid index:%i", static_cast<int>(level));
    return -1;
  }
  return static_cast<int>(level);
}

// Levels a texture with this larger side can have: log2(side) + 1.
size_t MaxLevels(uint32_t side) {
  size_t levels = 1;
  while (side > 1) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

}  // namespace

// Checks that the pixel bytes match exactly what the description implies. A 4x2 image with
// level_count 2 has 8 + 2 + 1 = 11 texels, so 44 bytes, or 264 as a cube.
bool IblParseHelper::CheckTextureSize(const TextureDataInfo& info) {
  if (!info.IsValid()) return false;
  const uint32_t width = info.desc.width;
  const uint32_t height = info.desc.height;
  const size_t levels = static_cast<size_t>(info.desc.level_count) + 1;
  // Also keeps the shifts below valid: a 32-bit side allows at most 32 levels, so no shift reaches
  // 32.
  if (levels > MaxLevels(std::max(width, height))) return false;
  size_t faces = 0;
  if (info.desc.resource_type == vitrel::TextureDesc::kTypeTexture2D) {
    faces = 1;
  } else if (info.desc.resource_type == vitrel::TextureDesc::kTypeTextureCube) {
    faces = kIblFaces;
  } else {
    return false;
  }
  uint64_t expected = 0;
  for (size_t l = 0; l < levels; ++l) {
    expected += static_cast<uint64_t>(std::max(1u, width >> l)) * std::max(1u, height >> l) * kIblPixelBytes;
  }
  return expected * faces == info.pixels.size();
}

void IblParseHelper::DecodeImage(const uint8_t* data, size_t size, TextureDataInfo* out) {
  out->Reset();
  if (data == nullptr || size == 0) {
    MD_LOGI(kModelLogModule, kModelLogTagIbl, "Decode image failed!");
    return;
  }
  std::unique_ptr<orvo_app::IDecodedImage> image(orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(data, size));
  if (!image || image->pixels() == nullptr || image->byteSize() == 0 || image->width() <= 0 || image->height() <= 0 ||
      image->width() > kIblMaxImageSide || image->height() > kIblMaxImageSide) {
    return;
  }
  // Four bytes a pixel, as the textures are made.
  if (image->byteSize() !=
      static_cast<size_t>(image->width()) * static_cast<size_t>(image->height()) * kIblPixelBytes) {
    return;
  }
  // Copied because the decoded image is released when this function returns.
  out->pixels.assign(image->pixels(), image->pixels() + image->byteSize());
  out->desc.width = static_cast<uint16_t>(image->width());
  out->desc.height = static_cast<uint16_t>(image->height());
  out->desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
  out->pixel_format = image->pixelFormat();
}

void IblParseHelper::ParseCubemap(const uint8_t* data, size_t size, TextureDataInfo* out) {
  out->Reset();
  std::vector<std::vector<TextureDataInfo>> faces(kIblFaces, std::vector<TextureDataInfo>(1));
  const bool opened =
      ForEachZipEntry(data, size, kIblZipLimits, [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const int face = FaceOf(BaseName(name));
        if (face < 0) return;
        // Levels in the name are ignored here, so several images of one face share one slot and
        // the last one visited stays.
        DecodeImage(bytes.data(), bytes.size(), &faces[static_cast<size_t>(face)][0]);
      });
  if (!opened) {
    MD_LOGI(kModelLogModule, kModelLogTagIbl, "unzip faild!");
    return;
  }
  Assemble(faces, 1, out);
}

void IblParseHelper::ParseSpecularWithMipmap(const uint8_t* data, size_t size, TextureDataInfo* out) {
  out->Reset();
  std::vector<std::vector<TextureDataInfo>> faces(kIblFaces, std::vector<TextureDataInfo>(kIblMaxLevels));
  const bool opened =
      ForEachZipEntry(data, size, kIblZipLimits, [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string base = BaseName(name);
        const int face = FaceOf(base);
        const int level = face < 0 ? -1 : LevelOf(base);
        if (level < 0) return;
        DecodeImage(bytes.data(), bytes.size(), &faces[static_cast<size_t>(face)][static_cast<size_t>(level)]);
      });
  if (!opened) {
    MD_LOGI(kModelLogModule, kModelLogTagIbl, "unzip faild!");
    return;
  }
  // The levels every face has from level 0 up to its first gap; a level is
  // taken only at half its predecessor's extents (the upload reads each
  // level at that size).
  size_t levels = kIblMaxLevels;
  // Counts each face's unbroken run from level 0 and keeps the shortest. A face with levels 0, 1,
  // 2 and 4 counts 3, and one without level 0 brings the result to 0, which Assemble turns into an
  // empty texture. With a 256 wide base, level 3 must be 32 wide.
  for (const std::vector<TextureDataInfo>& face : faces) {
    size_t valid = 0;
    while (valid < face.size() && face[valid].IsValid() &&
           (valid == 0 || (face[valid].desc.width == std::max(1, face[0].desc.width >> valid) &&
                           face[valid].desc.height == std::max(1, face[0].desc.height >> valid)))) {
      ++valid;
    }
    levels = std::min(levels, valid);
  }
  MD_LOGI(kModelLogModule, kModelLogTagIbl, "CheckImageVec MipMap Size:%i", static_cast<int>(levels));
  // Levels down from the base halve each side to 1: more than log2 of the
  // larger side + 1 is no mip chain a texture can hold.
  const TextureDataInfo& base = faces[0][0];
  // Needed because the extents above are clamped to 1, so repeated 1x1 levels pass the loop. A 4x4
  // base with sides 4, 2, 1, 1 counts 4 levels where 3 is the limit, and the whole cube is
  // refused.
  if (levels > MaxLevels(std::max<uint32_t>(base.desc.width, base.desc.height))) {
    MD_LOGI(kModelLogModule, kModelLogTagIbl, "invalid mip level count:%i", static_cast<int>(levels));
    return;
  }
  Assemble(faces, levels, out);
  if (out->IsValid()) out->desc.usage = vitrel::TextureDesc::kUsageMipmaps;
}

void IblParseHelper::ParseIbl(const uint8_t* data, size_t size, IBLTextureResult* result) {
  *result = IBLTextureResult();
  MD_LOGI(kModelLogModule, kModelLogTagIbl, "ParserIBL dataSize: %i", static_cast<int>(size));
  ForEachZipEntry(data, size, kIblZipLimits, [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string base = BaseName(name);
    // Both names fill the same texture, as the two specular names below do. If a pack has both,
    // the later entry replaces the earlier one, even when it fails to parse.
    if (base == kIblDiffusePrefilter || base == kIblIrradiance) {
      ParseCubemap(bytes.data(), bytes.size(), &result->diffuse);
      // Set after the parse, since Assemble overwrites the whole description with that of face +x.
      result->diffuse.desc.usage = 0;
    } else if (base == kIblSpecularMipmaps) {
      ParseSpecularWithMipmap(bytes.data(), bytes.size(), &result->specular);
    } else if (base == kIblRadiance) {
      ParseCubemap(bytes.data(), bytes.size(), &result->specular);
      result->specular.desc.usage = vitrel::TextureDesc::kUsageMipmaps;
    } else if (base == kIblBrdfLut) {
      // A plain image, not a nested zip.
      DecodeImage(bytes.data(), bytes.size(), &result->brdf_lut);
    }
  });
}

}  // namespace md
