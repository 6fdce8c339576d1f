// What the line geometry groups need of a road line renderer of the road
// techniques: its parameter block, its vertex size and strip building. The
// renderers themselves belong to the road techniques; the groups only set
// their parameters and collect the strips they accept.
#pragma once

#include <stdint.h>

#include "map_base/geometry/batch/line_batch_constants.h"

namespace maco {

class VertexBatchBuffer;

// The renderer's parameter block.
struct RoadLineParameters {
  float texture[kStripTextureFloats] = {};
  // The two fields after the texture floats.
  float repeatScale = 0.0f;
  float repeatOffset = 0.0f;
  float lineValue = 0.0f;
  float totalWidth = 0.0f;
  float width1 = 0.0f;
  float width2 = 0.0f;
  float halfWidth = 0.0f;
  // Texture offsets of the two sides.
  float offset1 = 0.0f;
  float offset2 = 0.0f;
  // The halves of a second code of 2: four offsets and two scales.
  float halves[6] = {};
  // Texture coordinates of a pattern (all 0.5 for code 2).
  float patternU = 0.0f;
  float patternV = 0.0f;
  float dashLength = 0.0f;
  float dashStart = 0.0f;
  uint8_t repeatU = 0;
  uint8_t repeatV = 0;
  uint8_t closing = 0;
  uint8_t active = 0;
};

class RoadLineRenderer {
 public:
  virtual ~RoadLineRenderer() = default;

  // The renderer's own parameter setup (line value, the two widths, the
  // line-kind code); it runs before a group writes its fixed values.
  virtual void SetupParameters(float lineValue, float width1, float width2, uint32_t lineKindCode) = 0;
  // Bytes per vertex (24, 32 or 44) and the vertex layout of its batches.
  virtual int32_t VertexSize() const = 0;
  virtual int32_t VertexLayoutId() const = 0;
  // Starts a strip at a point of `stride` floats, adds the following points,
  // answers whether the strip is accepted, and copies an accepted strip.
  virtual void BeginStrip(const float* point, int32_t stride) = 0;
  virtual void AddStripPoint(const float* point, int32_t stride) = 0;
  virtual bool AcceptStrip() = 0;
  virtual void CopyStrip(VertexBatchBuffer* buffer) = 0;

  RoadLineParameters& Parameters() { return parameters_; }
  const RoadLineParameters& Parameters() const { return parameters_; }

 private:
  RoadLineParameters parameters_;
};

}  // namespace maco
