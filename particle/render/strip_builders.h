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

// What ribbons and tracks share: the quads reserved in the batch for the
// groups of one build and the records of the group being collected; the
// group's last record builds it.
template <typename Params, typename Record>
class StripRenderer : public StripBuilder<Params, Record> {
 public:
  void BeginRendering(void*, const Params&, int32_t, void*) override {}
  // Reserves the build's quads: quadsPerSegment x division x (count - 1).
  void BeginBuild(void* drawContext, const Params& params, int32_t count, void* userData) override;
  // Collects the group's records; the last one builds the strip.
  void BuildInstance(const Params& params, const Record& record, void* userData) override;
  void EndGroup(const Params&, int32_t, void*) override {}
  void EndBuild(void*, const Params&, void*) override {}

  int32_t GetQuadCount() const { return quads_; }

 protected:
  StripRenderer(EffectRenderer* renderer, int32_t quadsPerSegment)
      : renderer_(renderer), quadsPerSegment_(quadsPerSegment) {}
  // Builds the whole group in records_ (parameters in params_).
  virtual void BuildGroup() = 0;

  EffectRenderer* renderer_;
  int32_t quadsPerSegment_;
  int32_t quads_ = 0;
  int32_t offset_ = 0;
  uint8_t* cursor_ = nullptr;
  int32_t* written_ = nullptr;
  // Segments reserved for the groups still to come.
  int32_t reserved_ = 0;
  Params params_;
  std::vector<Record> records_;
};

// A ribbon: one quad per subdivided segment between the instances' left and
// right points.
class RibbonRenderer : public StripRenderer<RibbonNodeParams, RibbonInstanceRecord> {
 public:
  explicit RibbonRenderer(EffectRenderer* renderer) : StripRenderer(renderer, 1) {}

 private:
  Vector3 ToWorld(const RibbonInstanceRecord& r, float x) const;
  void BuildGroup() override;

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

// A track: 8 vertices (two quads) per subdivided segment.
class TrackRenderer : public StripRenderer<TrackNodeParams, TrackInstanceRecord> {
 public:
  explicit TrackRenderer(EffectRenderer* renderer) : StripRenderer(renderer, 2) {}

  // The width of the points of the last band built (for the tests).
  const std::vector<float>& GetWidths() const { return widths_; }

 private:
  void BuildGroup() override;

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
