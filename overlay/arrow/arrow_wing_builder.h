// The winged arrow mesh: turns a two-point segment (tail to tip) into a
// raised arrow head, two flat wing quads that meet at the tip with a notch
// behind it, and a wall strip around the head's outline from the hang
// height up to the top. Every vertex sits at the tip; the shape lives in
// the offsets (in half widths: the wings reach one unit to each side of the
// axis, cot(head angle / 2) behind the tip; the notch is headWidthRate x 2
// units behind it). The winged item draws the surface as indexed triangles
// and the walls as a triangle strip.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/arrow/arrow_builder_base.h"

namespace veld {

struct WingArrowStyleEntry;

// Parameter keys of the winged builder and their defaults.
inline constexpr int32_t kWingKeyScale = 1;
inline constexpr int32_t kWingKeyWidth = 2;
inline constexpr int32_t kWingKeyNotch = 3;      // set as headWidthRate, stored x 2
inline constexpr int32_t kWingKeyHeadAngle = 4;  // degrees
inline constexpr int32_t kWingKeyHang = 5;       // stored x 2
inline constexpr int32_t kWingKeyHeight = 6;     // stored x 2
inline constexpr int32_t kWingKeySurfaceColor = 7;
inline constexpr int32_t kWingKeyWallColor = 8;
inline constexpr float kWingDefaultScale = 1.0f;
inline constexpr float kWingDefaultWidth = 36.0f;
inline constexpr float kWingDefaultNotch = 1.0f;
inline constexpr float kWingDefaultHeadAngle = 60.0f;
inline constexpr float kWingDefaultHang = 0.0f;
inline constexpr float kWingDefaultHeight = 0.3f;
// The factor the setter applies to keys 3, 5 and 6.
inline constexpr float kWingSetterDoubling = 2.0f;
// Texture coordinates of the surface and of the wall's bottom and top.
inline constexpr float kWingSurfaceV = 0.25f;
inline constexpr float kWingWallBottomU = 0.125f;
inline constexpr float kWingWallTopU = 0.875f;
// A tail closer than this to the tip adds no head.
inline constexpr float kWingSegmentTolerance = 1e-8f;

class CWingArrowBuilder : public CArrowBuilderBase {
 public:
  CWingArrowBuilder();
  ~CWingArrowBuilder() override;

  // False with fewer than two points; else the head and walls (none when
  // the last segment has no length) and true.
  bool build() override;
  // The drawn copies (item opacity applied).
  const void* getMainVertices(int32_t* size) const override;
  const void* getStripVertices(int32_t* size) const override;
  const uint16_t* getMainIndexData(int32_t* size) const override;
  int32_t getMainTriangleCount() const override;
  void clearBuildState() override;
  // Keys 3, 5 and 6 doubled.
  void setParam(int32_t key, float value) override;

  // Nothing when the same entry is applied again with a scale within 1e-8.
  void applyStyleEntry(const WingArrowStyleEntry* entry, float scale);
  // Forgets the entry applied last (its style is gone; a new entry may
  // reuse its address).
  void forgetStyleEntry() { m_lastEntry = nullptr; }
  // Drawn alpha = built alpha x opacity, for surface and wall vertices.
  void applyAlpha(float opacity);

  // The built (not drawn) buffers.
  const ArrowFineTriangleList& surface() const { return m_surface; }
  const ArrowFineTriangleList& walls() const { return m_walls; }

 private:
  void buildHead();
  void buildWalls();

  ArrowFineTriangleList m_surface;
  ArrowFineTriangleList m_walls;
  ArrowFineTriangleList m_drawnSurface;
  ArrowFineTriangleList m_drawnWalls;
  // The head outline: offsets (all positions are the tip).
  std::vector<vitrel::Vector3f> m_outline;
  vitrel::Vector3f m_tip;
  const WingArrowStyleEntry* m_lastEntry = nullptr;
  float m_lastScale = 0.0f;
};

// The winged item's handle on its builder: owns it and forwards to it.
class WingArrowBuilderWrap : public ArrowBuilderWrapOf<CWingArrowBuilder> {
 public:
  WingArrowBuilderWrap();
  ~WingArrowBuilderWrap() override;

  void applyStyleEntry(const WingArrowStyleEntry* entry, float scale) { m_builder->applyStyleEntry(entry, scale); }
  void applyAlpha(float opacity) { m_builder->applyAlpha(opacity); }
  void forgetStyleEntry() { m_builder->forgetStyleEntry(); }

  CWingArrowBuilder& builder() { return *m_builder; }
};

}  // namespace veld
