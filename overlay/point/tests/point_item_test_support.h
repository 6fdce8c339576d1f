// Fixtures of the point item tests: a flat posture (one world unit is one
// screen pixel, the screen centred on the map centre), a view with that
// posture and a texture cache of textures that count as uploaded, an
// item kind that records its icon draws instead of queueing renderers,
// and a card marker that records what its item does with it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/lock.h"

namespace veld {
namespace point_test {

// An overlay's mutex (adopted by the overlay) that counts how often it is
// taken.
class CountingMutex : public qtk::Mutex {
 public:
  int Lock() override {
    locks.fetch_add(1);
    return qtk::Mutex::Lock();
  }
  std::atomic<int> locks{0};
};

class FlatPosture : public CMapPostureImpl {
 public:
  double cx = 100000000.0;
  double cy = 100000000.0;
  double width = 512.0;
  double height = 512.0;
  float sky = 0.0f;
  float zoom = 15.0f;
  // The foreshortening coefficient answered (below 0: the posture's own);
  // the arguments of the last question.
  float foreshortening = -1.0f;
  mutable std::vector<float> foreshorteningArgs;

  bool worldToScreen(double x, double y, double, float& sx, float& sy) const override {
    sx = static_cast<float>(x - cx + width / 2);
    sy = static_cast<float>(y - cy + height / 2);
    return true;
  }
  bool p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  bool screenToP20(double sx, double sy, double& x, double& y) const override {
    x = sx + cx - width / 2;
    y = sy + cy - height / 2;
    return true;
  }
  bool getMapCenter(double& x, double& y) const override {
    x = cx;
    y = cy;
    return true;
  }
  bool getMapCenter(double& x, double& y, double& z) const override {
    x = cx;
    y = cy;
    z = 0.0;
    return true;
  }
  bool getMapBound(double& x, double& y, double& w, double& h, bool) const override {
    x = cx - width / 2;
    y = cy - height / 2;
    w = width;
    h = height;
    return true;
  }
  float getSkyHeight() const override { return sky; }
  float getZoomLevel() const override { return zoom; }
  float GetForeshorteningCoef(const float point[3], float farCoef, float nearCoef, float farDistance,
                              float nearDistance, float adjust) const override {
    if (foreshortening < 0.0f)
      return CMapPostureImpl::GetForeshorteningCoef(point, farCoef, nearCoef, farDistance, nearDistance, adjust);
    foreshorteningArgs = {point[0], point[1], point[2], farCoef, nearCoef, farDistance, nearDistance, adjust};
    return foreshortening;
  }
  float getScreenLogicalScale() const override { return 1.0f; }
  float getPitchAngle() const override { return 0.0f; }
  float getRollAngle() const override { return 0.0f; }
  float getPixelUnitLength(float pixels) const override { return pixels; }
  float getPixelUnitLengthAtRow(float pixels, float) const override { return pixels; }
  void getScreenSize(float& w, float& h) const override {
    w = static_cast<float>(width);
    h = static_cast<float>(height);
  }
  // Positions relative to the camera (the map centre) onto the screen,
  // y growing downward.
  void getViewProjectionMatrix(float out[16]) override {
    MakeOrthoMatrix(out, static_cast<float>(-width / 2), static_cast<float>(width / 2), static_cast<float>(height / 2),
                    static_cast<float>(-height / 2), -100.0f, 100.0f);
  }
};

// A texture whose pixels count as handed over.
class UploadedTexture : public CMapOverlayTexture {
 public:
  UploadedTexture() : CMapOverlayTexture(nullptr) {}
  bool uploadTexture(IMapView*) override { return true; }
};

class TextureMap : public IMapOverLayTextureCache {
 public:
  int32_t createTexture(OverlayTextureParam&, int64_t) override { return -1; }
  bool updateTexture(OverlayTextureParam&, int64_t) override { return false; }
  bool destroyTexture(int64_t id) override { return textures.erase(id) > 0; }
  vitrel::SmartPtr<IOverlayTexture> findTexture(int64_t id) override {
    auto it = textures.find(id);
    return it == textures.end() ? vitrel::SmartPtr<IOverlayTexture>() : it->second;
  }
  void destroyTextures(int32_t) override { textures.clear(); }
  void uploadTextures(IMapView*) override {}
  uint32_t getCapacity() const override { return 500; }
  uint32_t getTextureCount() const override { return static_cast<uint32_t>(textures.size()); }
  void releasePendingTextures() override {}

  std::map<int64_t, vitrel::SmartPtr<IOverlayTexture>> textures;
};

// A w x h opaque texture with its anchor and its excluded and click areas,
// under `id`; false when the texture refused the parameters.
inline bool AddTexture(TextureMap* map, int32_t id, int32_t w, int32_t h, int32_t anchor,
                       const std::vector<OverlayTextureExcludedArea>& excluded = {},
                       const std::vector<OverlayTextureClickArea>& clickAreas = {}) {
  auto texture = vitrel::MakeSmart<UploadedTexture>();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
  OverlayTextureParam param;
  param.resID = id;
  param.iconType = kOverlayIconRawData;
  param.dataBuffer = pixels.data();
  param.dataSize = static_cast<int32_t>(pixels.size());
  param.width = w;
  param.height = h;
  param.anchorType = anchor;
  param.clickExcludedAreas = excluded;
  param.clickAreas = clickAreas;
  texture->setResID(id, false);
  const bool accepted = texture->setTextureParam(param, true);
  map->textures[id] = texture;
  return accepted;
}

class PointTestView : public overlay_test::CountingMapView {
 public:
  PointTestView() : CountingMapView(0) {
    auto* map = new TextureMap();
    textures = map;
    handler = vitrel::MakeSmart<OverlayTextureHandler>(
        [map](uint32_t) { return std::unique_ptr<IMapOverLayTextureCache>(map); }, 0);
    handler->getOrCreateCache();
  }
  IMapViewPosture* getPosture() const override { return const_cast<FlatPosture*>(&posture); }
  IInterfaceBase* getInterfaceInner(int32_t id) override {
    if (id != kFacetOverlayTextures) return CountingMapView::getInterfaceInner(id);
    return vitrel::SmartPtr<IInterfaceBase>(handler).Detach();
  }
  bool isGhostDrawState() const override { return ghostDraw; }
  // The view's maker of standard card labels (none unless a test sets one).
  IStandardCardLabels* getStandardCardLabels() override { return cardLabels; }

  FlatPosture posture;
  IStandardCardLabels* cardLabels = nullptr;
  TextureMap* textures;  // owned by the handler
  vitrel::SmartPtr<OverlayTextureHandler> handler;
  bool ghostDraw = false;
};

// A point test view over a working camera set (map and globe cameras),
// `width` x `height` pixels (800 x 600 unless given) at zoom 14.5; its
// globe state is the set's.
class RigPointView : public PointTestView {
 public:
  explicit RigPointView(int32_t width = 800, int32_t height = 600) : rig(width, height) {
    rig->setZoomLevel(14.5f);
    rig->recalculate();
    rig->refreshCamera();
  }
  IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
  vitrel::StateMachine* getStateMachine() override { return rig.states(); }
  void ShowGlobe() {
    rig->state().switchCameraScene(kPostureSceneIndoor);
    rig->refreshCamera();
  }
  maptest::MapPostureRig rig;
};

// A point item whose icon draws are recorded.
class RecordingPointItem : public MapPointOverlayItem {
 public:
  RecordingPointItem(int32_t code, bool threadSafe) : MapPointOverlayItem(code, threadSafe) {}
  bool drawIcon(IMapView*, vitrel::LayoutParameter*, IconDrawParam* param, void*) override {
    draws.push_back(*param);
    return true;
  }
  std::vector<IconDrawParam> draws;
};

using RecordingPointItemProxy = MapOverlayItemProxyOf<RecordingPointItem>;

class RecordingCardMarker : public IPointCardMarker {
 public:
  void setOwner(MapBaseOverlay* o) override { owner = o; }
  bool hasOwner() const override { return owner != nullptr; }
  void setPublishEnabled(bool on) override { publish = on; }
  void setCardContextSource(void* c) override { context = c; }
  void setCardMarkerInfo(const CardMarkerInfo&, float) override { ++infos; }
  void setCardMarkerInfoDeferred(const CardMarkerInfo&, float) override { ++deferredInfos; }
  PointCardMarkerBox getScreenBox() const override { return box; }
  void setEnabled(bool on) override { enabled = on; }
  bool isEnabled() const override { return enabled; }
  void setVisible(bool on, bool) override { visible = on; }
  bool isVisible() const override { return visible; }
  bool hasCardContent() const override { return content; }
  bool getLayoutVariants(std::map<int32_t, std::string>&) const override { return false; }
  bool getCardLayoutInfo(int32_t&, CardLayoutOffset&) const override { return false; }
  bool switchLayoutVariant(const std::string&, int32_t, const CardLayoutOffset&, bool) override { return false; }
  void setSubStateOverride(bool on) override { subState = on; }
  bool getSubStateOverride() const override { return subState; }
  void clearVariantApplied() override { ++variantClears; }
  void updateTokenTheme(const std::string& key, int32_t) override { theme = key; }
  void setScale(float s) override { scale = s; }
  float getScale() const override { return scale; }
  void setAutoScale(bool) override {}
  void setPosition(const Coord3D<double>& world, OverlayCoordType type) override {
    position = world;
    positionType = type;
  }
  void setPositionRaw(const Coord3D<double>&) override {}
  void setEntryValue(float a) override { alpha = a; }
  void setRotationAngle(double) override {}
  void setRenderOption(bool) override {}
  void layout(vitrel::LayoutParameter*, void*) override { ++layouts; }
  bool isRendered() const override { return rendered; }
  void clearRendered() override { rendered = false; }
  bool hitTestWithClickInfo(double, double) const override { return hit; }
  bool isCardOnScreen(const float*) const override { return hit; }

  MapBaseOverlay* owner = nullptr;
  bool publish = true;
  void* context = nullptr;
  int32_t infos = 0;
  int32_t deferredInfos = 0;
  PointCardMarkerBox box;
  bool enabled = true;
  bool visible = true;
  bool content = false;
  bool subState = false;
  int32_t variantClears = 0;
  std::string theme;
  float scale = 1.0f;
  Coord3D<double> position;
  OverlayCoordType positionType = kOverlayCoordWorld20;
  float alpha = 1.0f;
  int32_t layouts = 0;
  bool rendered = false;
  bool hit = false;
};

// Every card marker the factory made, in order (cleared by each test).
inline std::vector<vitrel::SmartPtr<RecordingCardMarker>>& MadeMarkers() {
  static std::vector<vitrel::SmartPtr<RecordingCardMarker>> made;
  return made;
}
inline PointCardMarkerWrap MakeRecordingMarker(int32_t, bool) {
  auto marker = vitrel::MakeSmart<RecordingCardMarker>();
  MadeMarkers().push_back(marker);
  return marker;
}

}  // namespace point_test
}  // namespace veld
