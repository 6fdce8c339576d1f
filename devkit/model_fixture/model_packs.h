// The model packs of the model fixtures: a UV animation pack around a
// textured plane and an image-based-lighting pack, both zip archives, and
// two model containers of an OBJ house, small and the same bytes every time.
// The custom model tests draw them and tools/fixture_skinned_model writes
// them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace model_fixture {

inline constexpr char kUvPlaneMeshName[] = "plane";
inline constexpr char kUvPlaneFileName[] = "uv_plane.dat";
inline constexpr char kIblPackFileName[] = "ibl_pack.zip";
inline constexpr char kObjHouseFileName[] = "obj_house.dat";
inline constexpr char kLodHouseFileName[] = "lod_house.dat";
// The level of detail the LOD container names as its default.
inline constexpr int32_t kLodHouseDefaultLod = 2;
// The plane's offset u runs 0 -> 1 in this many seconds, without end.
inline constexpr float kUvPlaneScrollSeconds = 2.0f;
// Levels of the pack's specular cube map (8, 4 and 2 pixels a side).
inline constexpr int32_t kIblPackSpecularLevels = 3;

// A zip archive of the named entries (deflated); empty when it cannot be
// written.
std::vector<uint8_t> WriteZip(const std::vector<std::pair<std::string, std::string>>& entries);

// A unit square "plane" (x and y 0 to 1 at z 0, both faces drawn) whose
// texture coordinates are its x and y, textured with four vertical stripes
// (red, green, blue, yellow), as glTF JSON with embedded data.
std::string MakeUvPlaneGltf();
// The plane's UV animation pack inside a model container's UV segment, as a
// host hands it to a model object: a continuous animation moves the offset
// u of channel 0 from 0 to 1 in kUvPlaneScrollSeconds, and a custom light
// texture (white in the left half, none in the right) lights the plane at
// a quarter.
std::vector<uint8_t> MakeUvPlanePack();
// An IBL pack: a 4-pixel look-up table, the specular cube map with
// kIblPackSpecularLevels levels and a 2-pixel irradiance cube map, each face
// a gradient.
std::vector<uint8_t> MakeIblPack();
// A small sky-like IBL pack for the demo's lit skeleton: a 16-pixel BRDF
// look-up table of the split-sum approximation (scale and bias by the view
// angle and the roughness), a specular cube map of kSkyIblSpecularLevels
// levels (16 pixels a side at level 0) and a 2-pixel irradiance cube map.
// In the map's frame (z up): the face +z is a pale blue sky, -z a brownish
// ground, the four others a light horizon; each level down blends its face
// towards the face's mean (a rougher reflection); the irradiance is the
// same sky half as bright again.
inline constexpr char kSkyIblPackFileName[] = "sky_ibl_pack.zip";
inline constexpr int32_t kSkyIblSpecularLevels = 5;
std::vector<uint8_t> MakeSkyIblPack();
// A house as an OBJ block in a model container's "obj" segment: a unit
// block (x, y 0 to 1, z 0 to 1 after the reader's axis swap) with cream
// walls under a red pyramid roof up to z 1.6 (two material groups), day
// and night materials.
std::vector<uint8_t> MakeObjHouse();
// The house's container with levels of detail: the default payload and
// level 0 are the house, level 2 (the default level) is its block alone,
// in grey.
std::vector<uint8_t> MakeLodHouse();

}  // namespace model_fixture
