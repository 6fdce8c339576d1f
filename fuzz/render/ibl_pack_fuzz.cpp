// Image-based-lighting packs as the PBR model effects take them: a zip of
// the BRDF lookup table and zips of cube faces (with or without mip
// levels). Every slot is either empty or holds pixels and a size; a cube map
// holds six faces of its description's size (with their levels).
#include <stddef.h>
#include <stdint.h>

#include "model/ibl_pack.h"

namespace {

void CheckCube(const md::TextureDataInfo& cube) {
  if (!cube.IsValid()) return;
  if (cube.desc.resource_type != vitrel::TextureDesc::kTypeTextureCube) __builtin_trap();
  // Level 0 of six faces at least; never more than the cap.
  const size_t level0 = static_cast<size_t>(cube.desc.width) * cube.desc.height;
  if (cube.pixels.size() < md::kIblFaces * level0 || cube.pixels.size() > md::kIblMaxCubeBytes) __builtin_trap();
  if (cube.pixels.size() % md::kIblFaces != 0) __builtin_trap();
  volatile uint8_t sink = cube.pixels.back();
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  md::IBLTextureResult result;
  md::IblParseHelper::ParseIbl(data, size, &result);
  CheckCube(result.specular);
  CheckCube(result.diffuse);
  if (result.brdf_lut.IsValid() && result.brdf_lut.desc.resource_type != vitrel::TextureDesc::kTypeTexture2D) {
    __builtin_trap();
  }
  return 0;
}
