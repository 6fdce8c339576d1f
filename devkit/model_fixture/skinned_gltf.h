// The skinned glTF fixture: a square bar standing along y from -0.9 to 0.9,
// four rings of four corners, skinned to a chain of three joints (root at
// the bar's foot, then 0.6 up each), with one animation "bend" of 1 s that
// turns the upper two joints about z to 30 degrees and back. Every vertex
// lies within [-1, 1], so the quantised form stores positions as
// normalised shorts without a node scale. The same bytes every time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace model_fixture {

// Forms of the fixture: float attributes; KHR_mesh_quantization
// (normalised short positions, normalised byte normals, normalised
// unsigned short texture coordinates); float attributes and indexes
// compressed with EXT_meshopt_compression.
enum class SkinnedGltfForm : int32_t {
  kPlain = 0,
  kQuantised = 1,
  kMeshopt = 2,
};

inline constexpr int32_t kSkinnedJointCount = 3;
inline constexpr float kSkinnedAnimationSeconds = 1.0f;
inline constexpr char kSkinnedAnimationName[] = "bend";
inline constexpr char kSkinnedMeshName[] = "bar";
inline constexpr uint32_t kSkinnedVertexCount = 16;
inline constexpr uint32_t kSkinnedIndexCount = 84;
// The bend at the animation's middle (degrees).
inline constexpr float kSkinnedBendDegrees = 30.0f;

// The bar's shape: rings of four corners from the foot to the top and the
// joints of its chain. The default is the fixture above; a larger shape is
// the same bar in more rings (4 x rings vertexes, at most 16,000 rings) and
// a longer chain (each ring shared by its two nearest joints, every joint
// but the root turned by the bend's share), for the benchmarks.
inline constexpr int32_t kSkinnedRingCount = 4;
inline constexpr int32_t kSkinnedMaxRingCount = 16000;
inline constexpr int32_t kSkinnedMaxJointCount = 255;
struct SkinnedGltfShape {
  int32_t rings = kSkinnedRingCount;
  int32_t joints = kSkinnedJointCount;
};

// The fixture as a binary glTF container; empty when the meshopt encoder
// fails or the shape is out of its bounds (fewer than 2 rings or joints).
std::string MakeSkinnedGltf(SkinnedGltfForm form, const SkinnedGltfShape& shape = SkinnedGltfShape());
// The file name the fixture tool writes for `form`.
const char* SkinnedGltfFileName(SkinnedGltfForm form);

}  // namespace model_fixture
