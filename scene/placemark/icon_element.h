// The icon of a point placemark: its texture name and size, anchor and
// collision bytes, per-zoom scale table, and its drawing as one textured
// quad placed by anchor mode and turned by rotation mode.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "render/math/math.h"
#include "scene/placemark/placemark_services.h"

namespace veld {

// How the quad sits on its point (modes 0-8 by side, 9 a custom anchor)
// and turns (0 billboard, 1 none, 2 tilted upright, 3 rotated, 4 tilted
// and rotated; modes above 4 turn as 1).
enum IconAnchorMode : int32_t {
  kIconAnchorCentre = 0,
  kIconAnchorCustom = 9,
};
enum IconRotationMode : int32_t {
  kIconRotationBillboard = 0,
  kIconRotationNone = 1,
  kIconRotationUpright = 2,
  kIconRotationRotated = 3,
  kIconRotationUprightRotated = 4,
};

// What a label item asks the icon to draw.
struct IconRenderRequest {
  double anchorPoint[3] = {0.0, 0.0, 0.0};
  double pivot[3] = {0.0, 0.0, 0.0};
  double offset[2] = {0.0, 0.0};
  float tilt = 0.0f;
  int32_t rotationMode = kIconRotationBillboard;
  float rotation = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  int32_t anchorMode = kIconAnchorCentre;
  float customAnchor[2] = {0.5f, 0.5f};
  float mapAngle = 0.0f;
  float pitch = 0.0f;
  uint32_t color = 0xFFFFFFFFu;
  float alpha = 1.0f;
  float window[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  PlacemarkTexturePtr texture;
  bool premultiply = false;
  bool flipV = false;
  float mvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// One icon quad ready to draw: four corners and texture coordinates in
// strip order (p0, p1, p3, p2), colour, blend mode, the texture window and
// matrix, queued with its order key.
struct IconQuad {
  static constexpr int32_t kRendererId = 42;
  // The point the quad is placed about (the request's anchor point), in
  // the same space as the corners.
  float anchor[3] = {0.0f, 0.0f, 0.0f};
  static constexpr uint32_t kOrderKey = 208011;
  static constexpr float kAlphaThreshold = 0.01f;
  static constexpr int32_t kBlendPremultiplied = 4;
  static constexpr int32_t kBlendAlpha = 2;
  float positions[4][3] = {};
  float uv[4][2] = {};
  float color[4] = {1, 1, 1, 1};
  int32_t blendMode = kBlendAlpha;
  float window[4] = {0, 0, 1, 1};
  float mvp[16] = {};
  PlacemarkTexturePtr texture;
  uint32_t orderKey = kOrderKey;
  float alphaThreshold = kAlphaThreshold;
};

// Where icon quads go: the view's icon quad renderer (renderer id 42).
class IconQuadSink {
 public:
  virtual ~IconQuadSink() = default;
  virtual void submit(const IconQuad& quad) = 0;
};

class IconElement {
 public:
  static constexpr float kDefaultRank = 999999.0f;
  static constexpr double kUnsetAnchor = -999999999.0;

  IconElement() = default;
  virtual ~IconElement() = default;
  IconElement(const IconElement&) = delete;
  IconElement& operator=(const IconElement&) = delete;

  void setZoomScales(const smartmap::ZoomValue* first, const smartmap::ZoomValue* last);
  const std::vector<smartmap::ZoomValue>& zoomScales() const { return m_zoomScales; }
  // The scale of the first entry whose range holds z; 1 when none does.
  double zoomScale(int32_t z) const;

  void setTextureSize(uint16_t width, uint16_t height) {
    m_textureWidth = width;
    m_textureHeight = height;
  }
  uint16_t textureWidth() const { return m_textureWidth; }
  uint16_t textureHeight() const { return m_textureHeight; }
  void setTextureName(const std::string& name) { m_textureName = name; }
  const std::string& textureName() const { return m_textureName; }
  void setSecondName(const std::string& name) { m_secondName = name; }
  const std::string& secondName() const { return m_secondName; }
  void setAnchor(double x, double y) {
    m_anchor[0] = x;
    m_anchor[1] = y;
  }
  double anchorX() const { return m_anchor[0]; }
  double anchorY() const { return m_anchor[1]; }
  void setIconValue(double value) { m_iconValue = value; }
  double iconValue() const { return m_iconValue; }
  void setRank(float rank) { m_rank = rank; }
  float rank() const { return m_rank; }
  void setFlags(bool absoluteAnchor, bool overlap, bool mapOverlap, bool cascadeCollision) {
    m_absoluteAnchor = absoluteAnchor;
    m_overlap = overlap;
    m_mapOverlap = mapOverlap;
    m_cascadeCollision = cascadeCollision;
  }
  void setShown(bool shown) { m_shown = shown; }
  bool shown() const { return m_shown; }
  bool absoluteAnchor() const { return m_absoluteAnchor; }
  bool overlap() const { return m_overlap; }
  bool mapOverlap() const { return m_mapOverlap; }
  bool cascadeCollision() const { return m_cascadeCollision; }
  void setFixedSize(bool fixed) { m_fixedSize = fixed; }
  bool fixedSize() const { return m_fixedSize; }
  void setIconSize(uint32_t width, uint32_t height) {
    m_iconSize[0] = width;
    m_iconSize[1] = height;
  }
  uint32_t iconWidth() const { return m_iconSize[0]; }
  uint32_t iconHeight() const { return m_iconSize[1]; }
  void setNoPerspective(bool value) { m_noPerspective = value; }
  bool noPerspective() const { return m_noPerspective; }
  void setOrderValue(uint64_t value) { m_orderValue = value; }
  uint64_t orderValue() const { return m_orderValue; }
  // The texture the label item found in the image list (null clears it).
  void setTexture(PlacemarkTexturePtr texture) { m_texture = std::move(texture); }
  const PlacemarkTexturePtr& texture() const { return m_texture; }

  // The quad's four corners (p0 .. p3, counter-clockwise from the lower
  // left) and their texture coordinates for the request.
  static void placeQuad(const IconRenderRequest& request, vitrel::Vector3f corners[4], float uv[4][2]);
  // Builds the request's quad and hands it to `sink`; nothing without sink
  // or texture.
  static void draw(IconQuadSink* sink, const IconRenderRequest& request);

 private:
  std::vector<smartmap::ZoomValue> m_zoomScales;
  uint16_t m_textureWidth = 0;
  uint16_t m_textureHeight = 0;
  std::string m_textureName;
  std::string m_secondName;
  double m_anchor[2] = {0.0, 0.0};
  double m_iconValue = 1.0;
  float m_rank = kDefaultRank;
  bool m_shown = true;
  bool m_absoluteAnchor = true;
  bool m_overlap = false;
  bool m_mapOverlap = false;
  bool m_cascadeCollision = false;
  bool m_fixedSize = false;
  uint32_t m_iconSize[2] = {0, 0};
  bool m_noPerspective = false;
  uint64_t m_orderValue = ~0ull;
  PlacemarkTexturePtr m_texture;
};

}  // namespace veld
