// The 3D arrow mesh (the fine arrow of the 3D turn-arrow item): turns the
// points of a turn arrow into a raised arrow with nested coloured borders
// on its top, a wall strip around its outline and a flat shadow copy.
//
// The body is outlined along both sides (mitred on the inner side of a
// turn, rounded on the outer side), the head is a triangle at the last
// point; the border strips run along that outline (the outer border, then
// optional inner copies), the walls under the outer border's edge. All
// offsets are in half widths; vertices are ArrowFineVertex (painter draws
// position + (offset1 + offset2) x half width). Every buffer is held within
// kArrowBuilderMaxVertices: a build that would pass it fails and leaves
// every buffer empty.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/arrow/arrow_builder_base.h"

namespace veld {

struct Arrow3DStyleEntry;

// Parameter keys of the 3D builder.
inline constexpr int32_t k3DKeyScale = 1;
inline constexpr int32_t k3DKeyWidth = 2;
inline constexpr int32_t k3DKeyHeadWidthRate = 3;
inline constexpr int32_t k3DKeyHeadAngle = 4;
inline constexpr int32_t k3DKeyHang = 5;               // stored x 2
inline constexpr int32_t k3DKeyHeight = 6;             // stored x 2
inline constexpr int32_t k3DKeyBorderRatio1 = 7;       // clamped to [0, 1], stored x 2
inline constexpr int32_t k3DKeyBorderRatio2 = 8;       // clamped to [0, 1], stored x 2
inline constexpr int32_t k3DKeyShadowBorderRatio = 9;  // clamped to [0, 1], stored x 2
inline constexpr int32_t k3DKeySurfaceColor = 10;
inline constexpr int32_t k3DKeyBorderColor1 = 11;
inline constexpr int32_t k3DKeyBorderColor2 = 12;
inline constexpr int32_t k3DKeyWallColor = 13;
inline constexpr int32_t k3DKeyShadowColor = 14;
inline constexpr int32_t k3DKeyShadowOffsetRate = 15;
inline constexpr int32_t k3DKeyShadowAngle = 16;
inline constexpr int32_t k3DKeyUnnamed = 17;
inline constexpr int32_t k3DKeyHeadFillet = 18;       // clamped to [0.01, 1]
inline constexpr int32_t k3DKeyBodyInnerFillet = 19;  // clamped to [0.01, 1]
inline constexpr int32_t k3DKeyBodyOuterFillet = 20;  // clamped to [0.01, 1]

inline constexpr float k3DDefaultScale = 1.0f;
inline constexpr float k3DDefaultWidth = 1.0f;
inline constexpr float k3DDefaultHeadWidthRate = 2.0f;
inline constexpr float k3DDefaultHeadAngle = 60.0f;
inline constexpr float k3DDefaultHang = 0.0f;
inline constexpr float k3DDefaultHeight = 1.0f;
inline constexpr float k3DDefaultBorderRatio1 = 0.1f;
inline constexpr float k3DDefaultBorderRatio2 = 0.1f;
inline constexpr float k3DDefaultShadowBorderRatio = 0.2f;
inline constexpr float k3DDefaultShadowOffsetRate = 0.0f;
inline constexpr float k3DDefaultShadowAngle = 0.0f;
inline constexpr float k3DDefaultUnnamed = 1.0f;
inline constexpr float k3DDefaultHeadFillet = 0.5f;
inline constexpr float k3DDefaultBodyInnerFillet = 0.5f;
inline constexpr float k3DDefaultBodyOuterFillet = 1.0f;
inline constexpr float k3DSetterDoubling = 2.0f;
inline constexpr float k3DMinFillet = 0.01f;

// Shape constants of the build.
inline constexpr float k3DSurfaceEdgeWidth = 0.2f;     // the surface edge inside the borders
inline constexpr float k3DBorderWidthDivisor = 0.75f;  // width factor b = total border width / 0.75
inline constexpr float k3DHeadAngleMin = 10.0f;        // degrees of the tip's half-angle complement
inline constexpr float k3DHeadAngleMax = 80.0f;
inline constexpr float k3DHeadInnerFillet = 0.1f;
inline constexpr float k3DJoinFactorLimit = 50.0f;
inline constexpr float k3DCapExtension = 1.05f;
inline constexpr float k3DWallFlare = 1.1f;
inline constexpr float k3DWallFlareStep = 0.125f;
inline constexpr float k3DWallOuterScale = 0.75f;
inline constexpr float k3DSurfaceV = 0.25f;
inline constexpr float k3DInnerBorderV = 0.75f;
inline constexpr float k3DBodyCornerMinRadians = 0.10471976f;  // 6 degrees
inline constexpr float k3DMaxMitreRadians = 2.35619449f;       // 3 pi / 4
inline constexpr float k3DStraightCosine = 0.9848077f;         // cos 10 degrees
inline constexpr float k3DReversalCosine = -0.9998477f;        // cos 179 degrees

class CArrow3DBuilder : public CArrowBuilderBase {
 public:
  CArrow3DBuilder();
  ~CArrow3DBuilder() override;

  bool build() override;
  const void* getMainVertices(int32_t* size) const override;
  const void* getStripVertices(int32_t* size) const override;
  const uint16_t* getMainIndexData(int32_t* size) const override;
  int32_t getMainTriangleCount() const override;
  const void* getShadowVertices(int32_t* size) const override;
  const uint16_t* getShadowIndexData(int32_t* size) const override;
  int32_t getShadowTriangleCount() const override;
  // (1 + b) x scale x width; 0 before the first build.
  double getOuterWidth() const override;
  void clearBuildState() override;
  void getIndexBounds(const std::vector<int32_t>& vertices, const float origin[2], ArrowBoundRect* out) override;
  void setParam(int32_t key, float value) override;

  void applyStyleEntry(const Arrow3DStyleEntry* entry, float scale);
  // The wall strip's triangle-list indexes; size = (pairs - 1) x 12 bytes,
  // 0 (and null) with fewer than two pairs.
  const uint16_t* wallIndexList(int32_t* size) const;

  const ArrowFineTriangleList& top() const { return m_top; }
  const ArrowFineTriangleList& walls() const { return m_walls; }
  const ArrowFineTriangleList& shadow() const { return m_shadow; }
  // The number of body runs (unbroken outlines) of the last build.
  size_t runCount() const { return m_runs.size(); }

 private:
  struct OutlinePoint {
    vitrel::Vector3f position;
    vitrel::Vector3f offset;  // z = hang + height
    int32_t point;
  };
  struct Run {
    size_t start;
    size_t count;
  };
  // Where a strip's outer vertices are recorded for the bounds.
  enum class Record { kNone, kPoints, kHead };

  // The border rings of the outline: the two ratios, the colour of the
  // outermost (the surface's without rings) and the widths' sum with the
  // surface edge.
  struct BorderRings {
    float r1 = 0.0f;
    float r2 = 0.0f;
    const float* outerColor = nullptr;
    float width = 0.0f;
  };
  BorderRings borderRings() const;
  bool buildHead();
  void buildBodyPass(bool backward);
  void addBodyPair(int32_t point, const vitrel::Vector3f& normal, bool join);
  void addBodyCorner(int32_t point, const vitrel::Vector3f& nIn, const vitrel::Vector3f& nOut, float theta,
                     bool clockwise);
  void buildBorders();
  void stripRun(const OutlinePoint* points, size_t count, const float color[4], float b, bool head, bool wall,
                Record record, ArrowFineTriangleList* out);
  void reorderTop();
  void buildStartCap();
  void buildWallIndices();
  // Appends `from` to `to` recoloured: colour, first-offset z (NaN keeps
  // it), second offsets scaled, v.
  static void AppendRecoloured(const ArrowFineTriangleList& from, ArrowFineTriangleList* to, const float color[4],
                               float offsetZ, bool setZ, float offset2Scale, float v);
  // The inner border (with both border ratios) and the surface edge (with
  // either) of `from` onto `to` at height z0, widths over the rings' sum.
  void appendInnerBorders(const ArrowFineTriangleList& from, ArrowFineTriangleList* to, float z0,
                          const BorderRings& rings);
  bool withinLimits() const;

  ArrowFineTriangleList m_top;
  ArrowFineTriangleList m_walls;
  ArrowFineTriangleList m_shadow;
  ArrowFineTriangleList m_headBody;
  ArrowFineTriangleList m_borders;
  ArrowFineTriangleList m_cap;
  std::vector<uint16_t> m_wallIndices;
  std::vector<OutlinePoint> m_headOutline;
  std::vector<OutlinePoint> m_bodyOutline;
  std::vector<Run> m_runs;
  size_t m_runStart = 0;
  size_t m_runPairs = 0;
  int32_t m_lastCentre = -1;
  int32_t m_lastSide = -1;
  float m_borderFactor = 0.0f;
  // Strip state of the running strip.
  struct StripState {
    const float* color = nullptr;
    float b = 0.0f;
    bool wall = false;
    Record record = Record::kNone;
    ArrowFineTriangleList* out = nullptr;
    int32_t lastInner = -1;
    int32_t lastOuter = -1;
  };
  void stripPair(StripState& s, const OutlinePoint& p, const vitrel::Vector3f& outer, bool overwriteWall);
  void stripArc(StripState& s, const OutlinePoint& p, const vitrel::Vector3f& nIn, const vitrel::Vector3f& nOut,
                float theta, float radius, bool inner);
  std::vector<std::pair<int32_t, int32_t>> m_reorderKeys;
  std::vector<uint16_t> m_reorderScratch;
};

// The 3D arrow item's handle on its builder: owns it and forwards to it.
class Arrow3DBuilderWrap : public ArrowBuilderWrapOf<CArrow3DBuilder> {
 public:
  Arrow3DBuilderWrap();
  ~Arrow3DBuilderWrap() override;

  const void* getShadowVertices(int32_t* size) const { return m_builder->getShadowVertices(size); }
  const uint16_t* getShadowIndexData(int32_t* size) const { return m_builder->getShadowIndexData(size); }
  int32_t getShadowTriangleCount() const { return m_builder->getShadowTriangleCount(); }
  void applyStyleEntry(const Arrow3DStyleEntry* entry, float scale) { m_builder->applyStyleEntry(entry, scale); }
  const uint16_t* wallIndexList(int32_t* size) const { return m_builder->wallIndexList(size); }

  CArrow3DBuilder& builder() { return *m_builder; }
};

}  // namespace veld
