// The sprite builder: turns a sprite node's instances into quads in the
// back end's batch, oriented by the node's billboard type, either at once
// or sorted by depth at the end of the node. Corner k of an instance is
// vertex k of its quad. The billboard frame, the depth-offset step and the
// vertex records are shared with the other camera-facing kinds.
#pragma once

#include <stdint.h>

#include <vector>

#include "particle/runtime/nodes/node_builders.h"

namespace particle {

class EffectRenderer;

// The batch vertices: position, RGBA8 colour, UV; distortion vertices add
// binormal and tangent.
struct SpriteVertex {
  float position[3];
  uint32_t colour;
  float uv[2];
};
struct DistortionVertex {
  float position[3];
  uint32_t colour;
  float uv[2];
  float binormal[3];
  float tangent[3];
};
static_assert(sizeof(SpriteVertex) == 24, "24-byte sprite vertex");
static_assert(sizeof(DistortionVertex) == 48, "48-byte distortion vertex");

// Writes one batch vertex at `cursor` (48 bytes with distortion, else 24)
// and returns the cursor after it.
uint8_t* WriteBatchVertex(uint8_t* cursor, bool distortion, const Vector3& position, uint32_t colour, float u, float v,
                          const Vector3& binormal, const Vector3& tangent);

Vector3 CrossProduct(const Vector3& a, const Vector3& b);

// Billboard types of a sprite node.
inline constexpr int32_t kBillboardFacing = 0;
inline constexpr int32_t kBillboardYAxisFixed = 1;
inline constexpr int32_t kBillboardFixed = 2;
inline constexpr int32_t kBillboardRotated = 3;
// Sort modes: none, ascending depth key, anything else descending.
inline constexpr int32_t kSortNone = 0;
inline constexpr int32_t kSortAscending = 1;

// Moves the translation of `m` `d` units towards the camera at `p`; with
// `byScale` d is scaled by the mean of `s`, with `byDistance` the axes are
// scaled by (L - d) / L so that the apparent size stays. Nothing for
// |d| <= 1e-8.
void ApplyDepthOffset(float d, Affine43& m, const Vector3& p, const Vector3& s, bool byDistance, bool byScale);
// The fixed form: the scale taken from the matrix's axis rows.
void ApplyDepthOffsetFixed(float d, Affine43& m, const Vector3& p, bool byDistance, bool byScale);

// The camera-facing frame (-x, y, z) of a facing billboard, and the roll of
// a rotated one turning x and y by the rotation rows `r`.
void FacingAxes(const Vector3& front, const Vector3& up, Vector3* x, Vector3* y, Vector3* z);
void RollAxes(const Affine43& r, Vector3* x, Vector3* y);

// The camera-facing frame of a billboard type (0, 1 or 3) for an instance
// with rotation rows `r`: rows (-x, y, z) of the billboard matrix.
void BillboardAxes(int32_t type, const Vector3& front, const Vector3& up, const Affine43& r, Vector3* x, Vector3* y,
                   Vector3* z);

class SpriteRenderer : public SpriteBuilder {
 public:
  explicit SpriteRenderer(EffectRenderer* renderer);
  ~SpriteRenderer() override;

  void BeginBuild(void* drawContext, const SpriteNodeParams& params, int32_t count, void* userData) override;
  void BuildInstance(const SpriteNodeParams& params, const SpriteInstanceParams& instance, void* userData) override;
  void EndBuild(void* drawContext, const SpriteNodeParams& params, void* userData) override;

  int32_t GetBuiltCount() const { return built_; }

 private:
  struct SortEntry {
    float key;
    SpriteInstanceParams instance;
  };
  // The axes of the last view direction and up vector asked for.
  struct FacingFrame {
    bool made = false;
    Vector3 front;
    Vector3 up;
    Vector3 x;
    Vector3 y;
    Vector3 z;
  };
  void BuildQuad(const SpriteNodeParams& params, const SpriteInstanceParams& instance);
  // A facing billboard's quad without a distortion frame or a depth offset.
  void BuildFacingQuad(const Vector3& up, const SpriteInstanceParams& instance);
  void FacingAxesFor(const Vector3& front, const Vector3& up, Vector3* x, Vector3* y, Vector3* z);

  EffectRenderer* renderer_;
  int32_t built_ = 0;
  // Quads reserved in the batch for the node: its count, at most maxQuads.
  int32_t reserved_ = 0;
  int32_t offset_ = 0;
  uint8_t* cursor_ = nullptr;
  int32_t* written_ = nullptr;
  std::vector<SortEntry> sorted_;
  SpriteNodeParams sortParams_;
  FacingFrame facing_;
};

}  // namespace particle
