// The look of an arrow item's meshes as the host sets it: the texture
// rectangles of the flat head and of the solid arrow's parts, the solid
// arrow's lift, depth, outline widths and colours, fill colours and shape,
// the shadow texture, and the switches of the solid layout, of zoom
// attenuation and of the cut at sharp turns. The setters take the item's
// lock; those that change the mesh's shape drop the built mesh, so that the
// next layout rebuilds it. The item's build and draw read look() under the
// lock they hold.
#pragma once

#include <stdint.h>

#include <functional>

namespace veld {

class MapBaseOverlayItem;

// A texture rectangle (u0, v0, u1, v1).
struct ArrowTexRect {
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 0.0f;
  float v1 = 0.0f;
};

// A texture rectangle with a float and a flag that are stored only.
struct ArrowTexRecord {
  ArrowTexRect rect;
  float value = 0.0f;
  bool flag = false;
};

// The two shape values handed to the solid mesh builder.
struct ArrowSolidShapeParams {
  int32_t shapeInteger = 80;
  float shapeFloat = 3.0f;
};

// Defaults of the solid arrow's look.
inline constexpr int32_t kArrowDefaultLift = 30;
inline constexpr int32_t kArrowDefaultDepth = 17;
inline constexpr int32_t kArrowDefaultOutlineWidth = 3;
inline constexpr uint32_t kArrowDefaultOutlineColorB = 0xFF029C80u;
inline constexpr uint32_t kArrowDefaultShadowColor = 0xFF00826Au;
inline constexpr uint32_t kArrowDefaultPart1Color = 0xFF00FFCAu;
inline constexpr uint32_t kArrowDefaultPart3Color = 0xFF13C49Fu;
inline constexpr ArrowTexRecord kArrowDefaultSolidRect1 = {{0.3f, 0.77f, 0.7f, 0.77f}, 0.01f, false};
inline constexpr ArrowTexRect kArrowDefaultSolidRect2 = {0.3f, 0.8f, 0.7f, 1.0f};
inline constexpr ArrowTexRect kArrowDefaultSolidRect3 = {0.12f, 0.75f, 0.88f, 0.0f};
inline constexpr ArrowTexRecord kArrowDefaultSolidRect4 = {{0.25f, 0.3f, 0.75f, 0.3f}, 0.001f, false};
inline constexpr ArrowTexRect kArrowDefaultSolidRect5 = {0.25f, 0.125f, 0.75f, 0.0f};
inline constexpr ArrowTexRect kArrowDefaultSolidRect6 = {0.0f, 0.5f, 1.0f, 0.97f};

// The values themselves.
struct ArrowSolidLook {
  ArrowTexRect headTexRect;
  ArrowTexRecord solidRect1 = kArrowDefaultSolidRect1;
  ArrowTexRect solidRect2 = kArrowDefaultSolidRect2;
  ArrowTexRect solidRect3 = kArrowDefaultSolidRect3;
  ArrowTexRecord solidRect4 = kArrowDefaultSolidRect4;
  ArrowTexRect solidRect5 = kArrowDefaultSolidRect5;
  ArrowTexRect solidRect6 = kArrowDefaultSolidRect6;
  int32_t shadowMarker = -1;
  int32_t lift = kArrowDefaultLift;
  int32_t depth = kArrowDefaultDepth;
  int32_t outlineWidths[3] = {kArrowDefaultOutlineWidth, kArrowDefaultOutlineWidth, kArrowDefaultOutlineWidth};
  uint32_t outlineColors[3] = {0u, kArrowDefaultOutlineColorB, 0u};
  uint32_t shadowColor = kArrowDefaultShadowColor;
  uint32_t part1Color = kArrowDefaultPart1Color;
  uint32_t part3Color = kArrowDefaultPart3Color;
  bool zoomAttenuation = true;
  bool solidEnabled = false;
  bool cutAtSharpTurn = true;
  ArrowSolidShapeParams shape;
};

class ArrowSolidStyle {
 public:
  // `item` is the item whose lock the setters take; `dropMesh` drops its
  // built mesh.
  ArrowSolidStyle(MapBaseOverlayItem& item, std::function<void()> dropMesh);
  ArrowSolidStyle(const ArrowSolidStyle&) = delete;
  ArrowSolidStyle& operator=(const ArrowSolidStyle&) = delete;

  // --- texture rectangles (each drops the built mesh)
  void setHeadTexRect(const ArrowTexRect& rect);
  void setSolidTexRect1(const ArrowTexRecord& record);
  void setSolidTexRect2(const ArrowTexRect& rect);
  void setSolidTexRect3(const ArrowTexRect& rect);
  void setSolidTexRect4(const ArrowTexRecord& record);
  void setSolidTexRect5(const ArrowTexRect& rect);
  void setSolidTexRect6(const ArrowTexRect& rect);
  void setSolidShadowMarker(int32_t textureId);
  int32_t getSolidShadowMarker() const;
  // --- the solid arrow's shape (drops the built mesh) and colours
  void setSolidLiftAndDepth(int32_t lift, int32_t depth);
  void getSolidLiftAndDepth(int32_t& lift, int32_t& depth) const;
  void setSolidOutlineWidths(int32_t a, int32_t b, int32_t c);
  void getSolidOutlineWidths(int32_t& a, int32_t& b, int32_t& c) const;
  void setSolidOutlineColors(uint32_t a, uint32_t b, uint32_t c);
  void getSolidOutlineColors(uint32_t& a, uint32_t& b, uint32_t& c) const;
  void setSolidFillColors(uint32_t part1, uint32_t part3, uint32_t shadow);
  void getSolidFillColors(uint32_t& part1, uint32_t& part3, uint32_t& shadow) const;
  void setSolidShapeParams(const ArrowSolidShapeParams& params);
  void getSolidShapeParams(ArrowSolidShapeParams& params) const;
  // --- switches
  void setZoomAttenuation(bool on);
  bool getZoomAttenuation() const;
  void setCutAtSharpTurn(bool on);
  bool getCutAtSharpTurn() const;
  void setSolidEnabled(bool on);
  bool getSolidEnabled() const;

  // The item's build and draw (under the item's lock).
  const ArrowSolidLook& look() const { return m_look; }

 private:
  MapBaseOverlayItem& m_item;
  std::function<void()> m_dropMesh;
  ArrowSolidLook m_look;
};

}  // namespace veld
