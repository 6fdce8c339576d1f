// The strip builders: ribbons and tracks drawn through the instances of one
// group of their node, written into the back end's batch when the group's
// last instance arrives. A ribbon joins each instance's left and right
// point; a track is a camera-facing band through the instances' positions
// whose width and colours run from the front over the middle to the back.
// Both can subdivide each segment along natural cubic splines.
#pragma once

#include <stdint.h>

#include <vector>

#include "particle/runtime/nodes/node_builders.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace particle {

class EffectRenderer;
struct BatchState;

// A natural cubic spline per component with unit parameter spacing.
class CubicSpline {
 public:
  void Clear();
  void AddVertex(const Vector3& p);
  void Calculate();
  // The point at parameter t (segment trunc(t), clamped to the last point);
  // a segment between two equal points gives its first point.
  Vector3 GetValue(float t) const;
  size_t Size() const { return a_.size(); }

 private:
  std::vector<Vector3> a_;
  std::vector<Vector3> b_;
  std::vector<Vector3> c_;
  std::vector<Vector3> d_;
  std::vector<Vector3> w_;
  std::vector<bool> equal_;
};

class RibbonRenderer : public RibbonBuilder {
 public:
  explicit RibbonRenderer(EffectRenderer* renderer) : renderer_(renderer) {}

  void BeginRendering(void* drawContext, const RibbonNodeParams& params, int32_t liveCount, void* userData) override;
  // Reserves the group's quads: division x (count - 1).
  void BeginBuild(void* drawContext, const RibbonNodeParams& params, int32_t count, void* userData) override;
  // Collects the group's records; the last one builds the strip.
  void BuildInstance(const RibbonNodeParams& params, const RibbonInstanceRecord& record, void* userData) override;
  void EndGroup(const RibbonNodeParams& params, int32_t count, void* userData) override;
  void EndBuild(void* drawContext, const RibbonNodeParams& params, void* userData) override;

  int32_t GetQuadCount() const { return quads_; }

 private:
  Vector3 ToWorld(const RibbonInstanceRecord& r, float x) const;
  void BuildStrip();

  EffectRenderer* renderer_;
  int32_t quads_ = 0;
  int32_t offset_ = 0;
  uint8_t* cursor_ = nullptr;
  int32_t* written_ = nullptr;
  // Segments reserved for the groups still to come.
  int32_t reserved_ = 0;
  RibbonNodeParams params_;
  std::vector<RibbonInstanceRecord> records_;
  CubicSpline left_;
  CubicSpline right_;
  // Points of the strip being built.
  std::vector<Vector3> lefts_;
  std::vector<Vector3> rights_;
  std::vector<uint32_t> leftColours_;
  std::vector<uint32_t> rightColours_;
  std::vector<float> fs_;
  std::vector<size_t> ks_;
};

class TrackRenderer : public TrackBuilder {
 public:
  explicit TrackRenderer(EffectRenderer* renderer) : renderer_(renderer) {}

  void BeginRendering(void* drawContext, const TrackNodeParams& params, int32_t liveCount, void* userData) override;
  // Reserves 8 vertices per subdivided segment.
  void BeginBuild(void* drawContext, const TrackNodeParams& params, int32_t count, void* userData) override;
  void BuildInstance(const TrackNodeParams& params, const TrackInstanceRecord& record, void* userData) override;
  void EndGroup(const TrackNodeParams& params, int32_t count, void* userData) override;
  void EndBuild(void* drawContext, const TrackNodeParams& params, void* userData) override;

  int32_t GetQuadCount() const { return quads_; }
  // The width of the points of the last band built (for the tests).
  const std::vector<float>& GetWidths() const { return widths_; }

 private:
  void BuildBand();

  EffectRenderer* renderer_;
  int32_t quads_ = 0;
  int32_t offset_ = 0;
  uint8_t* cursor_ = nullptr;
  int32_t* written_ = nullptr;
  int32_t reserved_ = 0;
  TrackNodeParams params_;
  std::vector<TrackInstanceRecord> records_;
  CubicSpline centre_;
  struct Point {
    Vector3 centre;
    float halfWidth;
    uint32_t colours[3];
    float f;
    size_t record;
  };
  std::vector<Point> points_;
  std::vector<float> widths_;
};

}  // namespace particle
