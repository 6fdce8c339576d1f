// The Lottie item (item type 0x800000): plays one Lottie animation on the
// map, anchored at a geographic position (longitude, latitude, height) or
// at a screen position. It draws nothing itself: its Lottie component holds
// the animation and lays out its quad. The item keeps the master copy of the
// play parameters in its own play context; once per frame Layout projects
// the position, culls the animation against the screen and the sky, applies
// the map-following rules, copies the play context into the component and
// lets the component lay out. It loads animations by resource URI (with a
// default URI as fallback), plays named markers and tells its listener
// about the first drawn frame and the end of a marker playback.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lottie/lottie_play_context.h"
#include "lottie/map_lottie_wrapper.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/point/lottie/lottie_item_constants.h"
#include "overlay/point/lottie/lottie_item_perspective.h"
#include "overlay/point/lottie/lottie_item_playback.h"
#include "qtk/screen_rect.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class IMapView;

// What the Lottie collision proxy reads of a Lottie item beyond the base
// item; an item that answers no bounds yet reports no change.
class LottieCollisionQueries {
 public:
  virtual ~LottieCollisionQueries() {}
  // The Lottie content's size; false when it has none yet.
  virtual bool getLottieSize(float& width, float& height) const = 0;
  // The code the item computes from that size.
  virtual int32_t getLottieSizeCode(float width, float height) const = 0;
  // The item's screen bounds (left, right, top, bottom in pixels).
  virtual Rect<int32_t> getLottieScreenBounds() const = 0;
};

// The size code a Lottie item reports with its collision box: the drawn
// width in the high 16 bits and the height in the low 16, each truncated and
// held to 0 to 65535.
int32_t LottieSizeCode(float width, float height);

class MapLottieOverlayItem : public MapBaseOverlayItem, public LottieCollisionQueries {
 public:
  using MarkerInfo = orvo::lottie::MarkerInfo;

  MapLottieOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapLottieOverlayItem() override;

  // --- replaced operations of the base item
  void Layout(vitrel::LayoutParameter* layout) override;
  // The alpha lives in the play state; a negative value is ignored.
  void setAlpha(double alpha) override;
  double getAlpha() const override;
  // The rotation lives in the play state, unchecked.
  void setRotateAngle(double angle) override;
  double getRotateAngle() const override;
  void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const override;
  // Only screen coordinates are taken, as the screen offset.
  void setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) override;
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const override;
  bool isShowing() const override;
  void setOwner(MapBaseOverlay* owner) override;
  void setCustomFlag(bool flag) override;
  bool getCustomFlag() const override;
  // Initialised, visible and a screen bound with left < right, top < bottom.
  bool isDisplayable() const;

  // --- what label collision reads (the drawn screen bound, like a point
  // item's icon box)
  // The drawn bound's width and height; false before the first drawn frame.
  bool getLottieSize(float& width, float& height) const override;
  int32_t getLottieSizeCode(float width, float height) const override { return LottieSizeCode(width, height); }
  // The drawn bound in whole pixels (empty before the first drawn frame).
  Rect<int32_t> getLottieScreenBounds() const override;

  // --- the Lottie operations
  // Reads the text into the component's configuration and copies it into
  // the play context through the setters' checks.
  void setConfigJson(const std::string& json);
  void setAnimationPosition(double x, double y, double z);
  // How the animation plays (speed, repeats, frames, scales, anchor, flip,
  // following the map) and how it sits in the map's perspective: parts of
  // their own.
  LottieItemPlayback& playback() { return m_playback; }
  const LottieItemPlayback& playback() const { return m_playback; }
  LottieItemPerspective& perspective() { return m_perspective; }
  const LottieItemPerspective& perspective() const { return m_perspective; }
  void setMarkers(const std::vector<MarkerInfo>& markers);
  void storeMarkers(const std::vector<MarkerInfo>& markers);
  void useMarker(const std::string& name);
  void keepMarker();
  void clearMarkers();
  std::vector<MarkerInfo> getMarkers() const;
  bool isWaitingForMarker() const;
  // Ignored once a resource URI was requested.
  void setLottieAnimation(const vitrel::SmartPtr<zrc::CMapLottieWrapper>& animation);
  void pauseAnimation(bool paused);
  bool isAnimationPaused() const;
  void releaseLottieRender();
  void setInDrawTime(bool on);
  bool isInDrawTime() const;
  void reset();
  bool setLottieResourceUri(const std::string& uri, int64_t contextId);
  void setDefaultLottieResourceUri(const std::string& uri, int64_t contextId);
  void setReplaceTextureUris(const std::map<std::string, std::string>& uris, int64_t contextId);
  // 0 none, 1 loading, 2 ready, 3 failed; failed reads 1 while an untried
  // default URI is set.
  int32_t getResourceState() const;
  // Left, top, right, bottom; all zero before the first drawn frame or
  // without an animation.
  void getScreenBound(double& left, double& top, double& right, double& bottom) const;
  bool isPlayFinished() const;
  void setAnimationId(int32_t id);
  int32_t getAnimationId() const;
  void playSegment(int32_t repeatCount, float from, float to);
  void playToFrame(int32_t repeatCount, float to);
  void attachAnimationToView(vitrel::Framework* framework);

  // The component (read by tests and the overlay; the item owns it).
  CMapLottieComponent* getComponent() const { return m_component.get(); }
  bool isInitialised() const;

 private:
  // Hides the item for this frame.
  void hide() { m_showing = false; }
  // The screen point of the play position (false without posture).
  bool projectPosition(IMapView* view, double& sx, double& sy) const;
  void screenBoundUnlocked(double& left, double& top, double& right, double& bottom) const;
  // Steps the item's current animation with the view's time; with
  // `forceEnd` an unfinished one ends at once first.
  void advanceAnimation(IMapView* view, bool forceEnd);
  void notify(int32_t code);

  std::unique_ptr<CMapLottieComponent> m_component;
  std::unique_ptr<orvo::lottie::LottiePlayContext> m_play;
  bool m_initialised = false;
  std::vector<MarkerInfo> m_storedMarkers;
  bool m_waitingForMarker = false;
  bool m_showing = false;
  bool m_wasOffScreen = false;
  bool m_playFinished = false;
  bool m_resourceRequested = false;
  bool m_customFlag = false;
  int32_t m_animationId = -1;
  std::string m_uri;
  int64_t m_contextId = 0;
  bool m_uriChanged = false;
  std::string m_defaultUri;
  int64_t m_defaultContextId = 0;
  bool m_defaultRequested = false;
  bool m_firstFramePending = true;
  float m_displayFactor = 1.0f;
  double m_offsetX = 0.0;
  double m_offsetY = 0.0;
  std::unique_ptr<ILottieBundleCache> m_bundleAdapter;
  LottieItemPlayback m_playback{*this, *m_play};
  LottieItemPerspective m_perspective{*this};
};

// The counted outer object of a Lottie item: creates its implementation
// and forwards the Lottie operations.
class MapLottieOverlayItemProxy : public MapOverlayItemProxyOf<MapLottieOverlayItem> {
 public:
  MapLottieOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}
  using MarkerInfo = orvo::lottie::MarkerInfo;

  void setConfigJson(const std::string& json) { impl()->setConfigJson(json); }
  void setAnimationPosition(double x, double y, double z) { impl()->setAnimationPosition(x, y, z); }
  void setSpeed(float speed) { impl()->playback().setSpeed(speed); }
  float getSpeed() const { return impl()->playback().getSpeed(); }
  void setRepeatCount(int32_t count) { impl()->playback().setRepeatCount(count); }
  int32_t getRepeatCount() const { return impl()->playback().getRepeatCount(); }
  void setAxisScale(float x, float y) { impl()->playback().setAxisScale(x, y); }
  void getAxisScale(float& x, float& y) const { impl()->playback().getAxisScale(x, y); }
  void setScale(float scale) { impl()->playback().setScale(scale); }
  float getScale() const { return impl()->playback().getScale(); }
  void setMinFrame(int32_t frame) { impl()->playback().setMinFrame(frame); }
  int32_t getMinFrame() const { return impl()->playback().getMinFrame(); }
  void setMaxFrame(int32_t frame) { impl()->playback().setMaxFrame(frame); }
  int32_t getMaxFrame() const { return impl()->playback().getMaxFrame(); }
  void setStopedFrame(int32_t frame) { impl()->playback().setStopedFrame(frame); }
  int32_t getStopedFrame() const { return impl()->playback().getStopedFrame(); }
  void setAnchor(float x, float y) { impl()->playback().setAnchor(x, y); }
  void getAnchor(float& x, float& y) const { impl()->playback().getAnchor(x, y); }
  void setFlipType(int32_t flip) { impl()->playback().setFlipType(flip); }
  int32_t getFlipType() const { return impl()->playback().getFlipType(); }
  void setScreenPos(bool on) { impl()->playback().setScreenPos(on); }
  bool isScreenPos() const { return impl()->playback().isScreenPos(); }
  void setScaleWithMap(bool on) { impl()->playback().setScaleWithMap(on); }
  bool isScaleWithMap() const { return impl()->playback().isScaleWithMap(); }
  void setRotateWithMap(bool on) { impl()->playback().setRotateWithMap(on); }
  bool isRotateWithMap() const { return impl()->playback().isRotateWithMap(); }
  void setPitchWithMap(bool on) { impl()->playback().setPitchWithMap(on); }
  bool isPitchWithMap() const { return impl()->playback().isPitchWithMap(); }
  void setMarkers(const std::vector<MarkerInfo>& markers) { impl()->setMarkers(markers); }
  void storeMarkers(const std::vector<MarkerInfo>& markers) { impl()->storeMarkers(markers); }
  void useMarker(const std::string& name) { impl()->useMarker(name); }
  void keepMarker() { impl()->keepMarker(); }
  void clearMarkers() { impl()->clearMarkers(); }
  void setLottieAnimation(const vitrel::SmartPtr<zrc::CMapLottieWrapper>& animation) {
    impl()->setLottieAnimation(animation);
  }
  void pauseAnimation(bool paused) { impl()->pauseAnimation(paused); }
  bool isAnimationPaused() const { return impl()->isAnimationPaused(); }
  void releaseLottieRender() { impl()->releaseLottieRender(); }
  void setInDrawTime(bool on) { impl()->setInDrawTime(on); }
  bool isInDrawTime() const { return impl()->isInDrawTime(); }
  void reset() { impl()->reset(); }
  bool setLottieResourceUri(const std::string& uri, int64_t contextId) {
    return impl()->setLottieResourceUri(uri, contextId);
  }
  void setDefaultLottieResourceUri(const std::string& uri, int64_t contextId) {
    impl()->setDefaultLottieResourceUri(uri, contextId);
  }
  void setReplaceTextureUris(const std::map<std::string, std::string>& uris, int64_t contextId) {
    impl()->setReplaceTextureUris(uris, contextId);
  }
  int32_t getResourceState() const { return impl()->getResourceState(); }
  void getScreenBound(double& left, double& top, double& right, double& bottom) const {
    impl()->getScreenBound(left, top, right, bottom);
  }
  bool isPlayFinished() const { return impl()->isPlayFinished(); }
  void setAnimationId(int32_t id) { impl()->setAnimationId(id); }
  int32_t getAnimationId() const { return impl()->getAnimationId(); }
  void setForeshortening(bool on, const float* params) { impl()->perspective().setForeshortening(on, params); }
  float getForeshorteningCoef() const { return impl()->perspective().getForeshorteningCoef(); }
  void setHeightMode(int32_t mode) { impl()->perspective().setHeightMode(mode); }
  int32_t getHeightMode() const { return impl()->perspective().getHeightMode(); }
  void setSkyClip(bool on) { impl()->perspective().setSkyClip(on); }
  void playSegment(int32_t repeatCount, float from, float to) { impl()->playSegment(repeatCount, from, to); }
  void playToFrame(int32_t repeatCount, float to) { impl()->playToFrame(repeatCount, to); }
  void attachAnimationToView(vitrel::Framework* framework) { impl()->attachAnimationToView(framework); }
};

}  // namespace veld
