// The image-based-lighting pack: a zip archive in memory holding the BRDF
// lookup table (an image) and the specular and diffuse cube maps (zip
// archives of face images; the specular one may carry mip levels). The
// helper unpacks a pack into three decoded images ready for texture
// creation. Every entry is capped before it is read, and a cube map is
// kept only when its six faces (and each of their levels) match in size
// and pixel format.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "render/system/texture_desc.h"

namespace md {

// Entry names of the pack.
inline constexpr char kIblBrdfLut[] = "brdfLUT.png";
inline constexpr char kIblSpecularMipmaps[] = "pbr_specular_prefilter_cubemap.data";
inline constexpr char kIblRadiance[] = "pbr_radiance.data";
inline constexpr char kIblDiffusePrefilter[] = "pbr_diffuse_prefilter_cubemap.data";
inline constexpr char kIblIrradiance[] = "pbr_irradiance.data";
// Cube faces in order: +x, -x, +y, -y, +z, -z.
inline constexpr size_t kIblFaces = 6;
// Mip levels of the specular cube map: 0 to 11.
inline constexpr int32_t kIblMaxLevels = 12;
// Uncompressed bytes one zip entry may have, and the entries one archive
// may list.
inline constexpr uint32_t kIblMaxEntryBytes = 32u << 20;
inline constexpr uint32_t kIblMaxEntries = 256;
// Largest side of an image of the pack, and the bytes of one cube map.
inline constexpr int32_t kIblMaxImageSide = 4096;
inline constexpr size_t kIblMaxCubeBytes = size_t{256} << 20;

// One decoded image (or cube map): its pixels and texture description.
struct TextureDataInfo {
  std::vector<uint8_t> pixels;
  vitrel::TextureDesc desc;
  int32_t pixel_format = 0;  // the decoder's pixel format

  bool IsValid() const { return !pixels.empty() && desc.width != 0 && desc.height != 0; }
  void Reset() { *this = TextureDataInfo(); }
};

struct IBLTextureResult {
  TextureDataInfo brdf_lut;
  TextureDataInfo specular;
  TextureDataInfo diffuse;

  bool IsValid() const { return brdf_lut.IsValid() && specular.IsValid() && diffuse.IsValid(); }
};

class IblParseHelper {
 public:
  // Resets the result and fills what the pack provides (later entries of
  // one slot replace earlier ones).
  static void ParseIbl(const uint8_t* data, size_t size, IBLTextureResult* result);
  // A cube map of six faces without levels from a face zip ("x+...", ...):
  // empty unless all six faces decode and match.
  static void ParseCubemap(const uint8_t* data, size_t size, TextureDataInfo* out);
  // The specular cube map with levels from a zip of "x+_N.png" entries: the
  // levels every face has (from 0 up to the first gap), all matching across
  // the faces; empty otherwise.
  static void ParseSpecularWithMipmap(const uint8_t* data, size_t size, TextureDataInfo* out);
  // One image; reset when it does not decode.
  static void DecodeImage(const uint8_t* data, size_t size, TextureDataInfo* out);
  // Whether a decoded image is fit for upload: a 2-D image or a cube map
  // whose pixel bytes are exactly those its description claims (four bytes
  // a pixel, each face's levels 0 to level_count), with no more levels than
  // log2 of its larger side + 1.
  static bool CheckTextureSize(const TextureDataInfo& info);
};

}  // namespace md
