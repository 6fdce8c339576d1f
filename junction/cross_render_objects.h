// The junction view's screen objects: layout nodes the data service puts
// into its render source (ordered by priority key) and lays out once per
// frame after the junction's items. The sky band is drawn at the top of the
// screen down to the projected sky line; the guide line asks the service to
// draw it.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "junction/cross_item_renderers.h"
#include "junction/cross_render_resources.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"
#include "render/math/math.h"

class CrossViewService;
class CrossRoadsMapSvcBase;

namespace vitrel {
class LayoutParameter;
class Renderer;
class Texture;
}  // namespace vitrel

// Object types.
inline constexpr int32_t kCrossRenderObjBase = -1;
inline constexpr int32_t kCrossRenderObjCard = 3;
inline constexpr int32_t kCrossRenderObjSky = 4;
inline constexpr int32_t kCrossRenderObjGuideLine = 5;
// Draw order of the sky band.
inline constexpr int32_t kCrossOrderSky = 202016;
// The sky band's lower edge: the projected sky line clamped to this share
// of the viewport height, then lowered by 5 %.
inline constexpr float kCrossSkyMinShare = 0.1f;
inline constexpr float kCrossSkyMaxShare = 0.33f;
inline constexpr float kCrossSkyEdgeGrowth = 1.05f;
// Texture coordinates stop short of the edge texels.
inline constexpr float kCrossSkyUvEdge = 0.99f;

// A label-icon record of the junction a card or guide-board object shows.
class CZvVectorCrossCardData : public vitrel::RefCounted {
 public:
  int32_t recordType = 2;
  std::string xml;
  double local[3] = {0, 0, 0};
  double world[3] = {0, 0, 0};
  uint8_t kind = 0;
  uint8_t flags = 0;
  std::vector<CrossCardStyleItem> styleItems;
};

using CrossCardDataList = std::vector<vitrel::SmartPtr<CZvVectorCrossCardData>>;
using CrossGuideLinePolygons = std::vector<std::vector<vitrel::Vector3f>>;

class CZvVectorCrossRenderObj : public vitrel::LayoutNode {
 public:
  explicit CZvVectorCrossRenderObj(int32_t type = kCrossRenderObjBase) : type_(type) {}
  ~CZvVectorCrossRenderObj() override;

  // Per frame: queues the object's renderers (nothing in the base).
  virtual void Layout(vitrel::LayoutParameter* layout) { (void)layout; }
  // Replaces the card data list (a list assigned to itself stays) and
  // keeps the resource manager.
  virtual void SetData(const CrossCardDataList& data, CZvVectorCrossRenderResourceManager* resources);
  // The service's guide-line outlines; they stay the service's and must
  // outlive the object.
  virtual void SetGuideLinePolygons(const CrossGuideLinePolygons* polygons) { guideLinePolygons_ = polygons; }
  virtual bool IsRenderComplete() const { return true; }
  // Whether the object as its last layout drew it overlaps the screen
  // rectangle (pixels of the junction view's viewport); false for an
  // object that drew nothing or takes no taps.
  virtual bool HitTest(const CrossRect& rect) {
    (void)rect;
    return false;
  }

  int32_t GetType() const { return type_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  const CrossCardDataList& GetData() const { return data_; }
  // The alternate (night) card images; the view the object is laid out in.
  void SetAlternate(bool alternate) { alternate_ = alternate; }
  void SetViewId(int32_t id) { viewId_ = id; }

 protected:
  int32_t type_;
  CrossCardDataList data_;
  CZvVectorCrossRenderResourceManager* resources_ = nullptr;
  const CrossGuideLinePolygons* guideLinePolygons_ = nullptr;
  bool visible_ = true;
  bool avoidOverlap_ = true;
  bool alternate_ = false;
  int32_t viewId_ = 0;
};

// The sky band. Its camera is the data service's, whose matrices and
// viewport the junction view shows.
class CZvVectorCrossSkyRenderObj : public CZvVectorCrossRenderObj {
 public:
  explicit CZvVectorCrossSkyRenderObj(const CrossRoadsMapSvcBase* camera)
      : CZvVectorCrossRenderObj(kCrossRenderObjSky), camera_(camera) {}

  void SetWorldPoint(const vitrel::Vector3f& point) { worldPoint_ = point; }
  // Nothing without a layout parameter, a camera, a render system or the
  // sky texture.
  void Layout(vitrel::LayoutParameter* layout) override;

  float GetLastSkyHeight() const { return lastSkyHeight_; }
  // The band's corners (normalised device coordinates) of the last layout:
  // top left, top right, bottom left, bottom right; empty before one.
  const std::vector<vitrel::Vector3f>& GetVertices() const { return vertices_; }

 private:
  const CrossRoadsMapSvcBase* camera_;
  // The band of the last frame, queued again while its corners and texture
  // stay the same (a camera at rest makes no buffers).
  vitrel::SmartPtr<vitrel::Renderer> band_;
  vitrel::Texture* bandTexture_ = nullptr;
  vitrel::Vector3f worldPoint_;
  float lastSkyHeight_ = 0.0f;
  std::vector<vitrel::Vector3f> vertices_;
  std::vector<vitrel::Vector2f> texcoords_;
};

class CZvVectorCrossGuideLineRenderObj : public CZvVectorCrossRenderObj {
 public:
  explicit CZvVectorCrossGuideLineRenderObj(CrossViewService* service)
      : CZvVectorCrossRenderObj(kCrossRenderObjGuideLine), service_(service) {}
  void Layout(vitrel::LayoutParameter* layout) override;

 private:
  CrossViewService* service_;
};

// The render source: the screen objects by priority key and whether the
// last layout completed every one.
class CZvVectorCrossRenderSource : public vitrel::RefCounted {
 public:
  using Group = std::multimap<float, vitrel::SmartPtr<CZvVectorCrossRenderObj>>;

  Group& GetRenderObjectGroup() { return group_; }
  const Group& GetRenderObjectGroup() const { return group_; }
  void LayoutAll(vitrel::LayoutParameter* layout);
  bool IsRenderComplete() const { return complete_; }

 private:
  Group group_;
  bool complete_ = true;
};
