// The skeleton model fixtures: a writer of the skeleton model file's current
// form from a SceneInfo (every chunk at its exact length, padded to 4), the
// deflated stream the skeleton parser takes, and the fixture model: a bar
// of three bones (the upper two bend about z), one 2 x 2 texture and one
// animation with two clips ("bend" 0-24, "back" 25-49 at 25 fps).
// tools/fixture_skeleton_model writes it; the same bytes every time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "model/skeleton/skeleton_data.h"

namespace model_fixture {

// The fixture's texel colour (RGBA) and its clips.
inline constexpr uint8_t kSkeletonFixtureTexel[4] = {230, 120, 40, 255};
inline constexpr char kSkeletonFixtureAnimation[] = "act";
inline constexpr char kSkeletonClipBend[] = "bend";
inline constexpr char kSkeletonClipBack[] = "back";
inline constexpr char kSkeletonFixtureFileName[] = "skeleton_bar.ske";

// The current form of `scene` (inflated); chunk lengths are computed, the
// records' own length fields are not read.
std::vector<uint8_t> WriteSkeletonFile(const Skeleton::SceneInfo& scene);
// zlib-wrapped deflate of `bytes` (empty on failure).
std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes);
// The fixture model as records, and as the compressed file.
Skeleton::SceneInfo MakeSkeletonFixtureScene();
std::vector<uint8_t> MakeSkeletonFixtureFile();
// The fixture as a model converted from glTF (the PBR drawing): the bar's
// texture is its emissive map at full emissive factor, not metallic,
// double-sided; no normal, occlusion or base colour image.
Skeleton::SceneInfo MakeSkeletonFixturePbrScene();
// The fixture lit physically: the PBR drawing of the bar with its texture
// as base colour, a normal map of horizontal ridges (kSkeletonLitRidges
// across the bar, tangent space, tangents along +u), and an ORM texture
// (occlusion 1, roughness kSkeletonLitRoughness, metallic
// kSkeletonLitMetallic) as metallic-roughness and occlusion map; the
// scene's image-based light (an IBL pack) lights it. As records and as the
// compressed file.
inline constexpr int32_t kSkeletonLitRidges = 3;
inline constexpr float kSkeletonLitRoughness = 0.6f;
inline constexpr float kSkeletonLitMetallic = 0.05f;
inline constexpr char kSkeletonLitFileName[] = "skeleton_bar_lit.ske";
Skeleton::SceneInfo MakeSkeletonFixtureLitScene();
std::vector<uint8_t> MakeSkeletonFixtureLitFile();
// The lit fixture's normal map and ORM texture as PNG files.
std::string MakeSkeletonLitNormalPng();
std::string MakeSkeletonLitOrmPng();
// The fixture with a second animation, kSkeletonMirrorAnimation: the same
// clips with bone_b turning the other way (about -z).
Skeleton::SceneInfo MakeSkeletonFixtureTwoAnimationScene();
inline constexpr char kSkeletonMirrorAnimation[] = "mirror";
// The old flat form: three nodes in a chain (node 1 one unit above node 0,
// its matrices row-major, so the translation stands in elements 3, 7 and
// 11), rotation keys on node `keyed_node` only (-1: no keys), one mesh of
// a triangle (no vertices with `empty_mesh`), `images` 2 x 2 textures and
// the clip "bend" 0-24; no name list after the clips.
std::vector<uint8_t> MakeOldSkeletonFile(int keyed_node, int images, bool empty_mesh = false);
inline constexpr char kOldSkeletonFixtureFileName[] = "skeleton_bar_old.dat";
// One vertex at (x, y) weighted to `bones` with `weights`.
Skeleton::DataVertex FixtureVertex(float x, float y, std::vector<uint16_t> bones, std::vector<float> weights);

}  // namespace model_fixture
