// The lane polyline item: a lane-level guide band whose geometry the caller
// computes whole: two rails of vertices (the first half of the positions
// one rail, the second half the other, vertex i facing vertex i) with a
// texture coordinate and a distance along the band each, anchored at one
// world position. The item uploads the mesh, draws it in one of three modes
// with the lane technique and animates it: a blend colour (progress band)
// or a flowing alpha pattern (dashed band); in the progress mode only the
// part of the band from the current distance on, one window long, shows.
//
// Modes: 0 nothing, 1 progress band with blend animation, 2 dashed band
// with flowing alpha (every second quad), 3 solid band. The indexes follow
// the mode's layout and are rebuilt when the layout changes.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/line/color_polyline_constants.h"
#include "render/math/math.h"
#include "scene/mesh/overlay_mesh_data.h"

namespace veld {

class IMapView;

struct LanePolylineVertexData {
  // Relative to the anchor.
  std::vector<vitrel::Vector3f> positions;
  std::vector<vitrel::Vector2f> texcoords;
  std::vector<float> distances;
  // World x, y and height.
  double anchor[3] = {0.0, 0.0, 0.0};
  // first: length of the visible window; second: initial current distance.
  float distancePair[2] = {0.0f, 0.0f};
};

struct LaneBlendAnimationDesc {
  uint32_t color = 0;  // 0xAARRGGBB
  float durationMs = kLaneDefaultBlendDurationMs;
  int32_t repeatCount = kLaneRepeatEndless;
};

struct LaneFlowAlphaAnimationDesc {
  float periodMs = kLaneDefaultFlowPeriodMs;
  int32_t repeatCount = kLaneRepeatEndless;
  float params[2] = {0.0f, 0.0f};
};

enum LanePolylineMode : int32_t {
  kLanePolylineModeNone = 0,
  kLanePolylineModeProgress = 1,
  kLanePolylineModeDashed = 2,
  kLanePolylineModeSolid = 3,
};

// The uniforms of one lane draw.
struct LanePolylineUniforms {
  float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float blendColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float guidPolygon = 0.0f;
  uint32_t orderFlag = 0;
  uint32_t order = 0;
};

// The 16-bit indexes of a band of `vertexCount` vertices in `mode`: every
// second quad in the dashed mode (6 * floor(V / 4) indexes), every quad
// otherwise (6 * (V / 2 - 1)); none in mode 0.
std::vector<uint16_t> LanePolylineIndexes(int32_t vertexCount, int32_t mode);

// The animation phase: the fractional part of elapsed / period while
// repeats remain (-1 endless); false once they are over (the phase is
// then not set).
bool LaneAnimationPhase(double elapsedMs, float periodMs, int32_t repeatCount, float* phase);

class MapLanePolylineOverlayItem : public MapBaseOverlayItem {
 public:
  using Clock = int64_t (*)();

  MapLanePolylineOverlayItem(int32_t code, bool threadSafe);
  ~MapLanePolylineOverlayItem() override;

  // Locked. Refuses (logged, nothing changes) fewer than 4 positions, more
  // than 65,535, and texture-coordinate or distance lists of another
  // length than the positions.
  virtual bool setLanePolylineVertexData(const LanePolylineVertexData& data);
  virtual void setLanePolylineMode(LanePolylineMode mode);
  virtual void setLanePolylineTextureId(int32_t textureId);
  // Refuses a duration of 0 or less (or not finite).
  virtual bool startBlendAnimation(const LaneBlendAnimationDesc& desc);
  // Refuses a period of 0 or less (or not finite).
  virtual bool setFlowAlphaAnimationDesc(const LaneFlowAlphaAnimationDesc& desc);
  virtual void updateCurrentDis(float distance);
  // The drawn vertices in world coordinates: all in modes 2 and 3, those
  // whose distance d has 0 <= d - current <= window in mode 1, none in 0.
  virtual void getLanePolylineVertices(std::vector<vitrel::Vector3d>& out) const;

  void Layout(vitrel::LayoutParameter* layout) override;
  bool recalculate(IMapView* view, bool force) override;
  // The band's centre line in world coordinates (the midpoints of facing
  // rail vertices), which the collision pass takes as the item's line.
  const vitrel::Vector3d* getPoints(int32_t& count) const override;

  // The uniforms the next draw would use at `nowMs` (tests and Layout).
  LanePolylineUniforms computeUniforms(int64_t nowMs, bool premultiplied) const;
  // Locked reads.
  LanePolylineMode getLanePolylineMode() const;
  int32_t getVertexCount() const;
  std::vector<uint16_t> getIndexes() const;
  bool isAnimationRequested() const;
  int64_t getAnimationStartMs() const;
  void setClock(Clock clock) { m_clock.store(clock); }

 protected:
  IMapView* ownerView() const;
  int64_t nowMs() const;
  // Indexes for the current mode; the uploaded mesh is dropped when they
  // change.
  void ensureIndexes();

  LanePolylineMode m_mode = kLanePolylineModeNone;
  int32_t m_textureId = -1;
  LaneFlowAlphaAnimationDesc m_flow;
  LaneBlendAnimationDesc m_blend;
  int32_t m_vertexCount = 0;
  std::unique_ptr<vitrel::Vector3f[]> m_positions;
  std::unique_ptr<vitrel::Vector2f[]> m_texcoords;
  std::unique_ptr<float[]> m_distances;
  std::vector<uint16_t> m_indexes;
  std::vector<vitrel::Vector3d> m_centreLine;
  // The mode whose layout the indexes follow (-1: none built).
  int32_t m_indexMode = -1;
  double m_anchor[3] = {0.0, 0.0, 0.0};
  float m_currentDistance = 0.0f;
  float m_window = 1.0f;
  bool m_animationRequested = false;
  bool m_animationRequestedBefore = false;
  int64_t m_animationStartMs = 0;
  // The uploaded band (rebuilt after new data or new indexes).
  std::unique_ptr<ComponentMesh> m_mesh;
  std::atomic<Clock> m_clock{nullptr};
};

}  // namespace veld
