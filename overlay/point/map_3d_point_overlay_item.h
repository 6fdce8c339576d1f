// The 3D point item: a point item with a position of its own in three
// dimensions (drawn at while the view is in its ghost-draw state), an
// optional Lottie animation that replaces its icons once its own
// animations are over, a small business record it publishes to the view's
// business-data facet while it is drawn in range, and a focus-cycle
// counter that the tap handling uses to take turns among stacked 3D
// points.
//
// Setters take the owner's lock like the point item; the 3D placement is
// one stored value that the getters, LayoutPoint and recalculate read
// without it. LayoutPoint, recalculate and the hit tests run on the logic
// thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/map_business_data_types.h"
#include "map_modules/components/lottie/lottie_replacement_images.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/thread/seq_snapshot.h"

namespace orvo {
namespace lottie {
class LottiePlayContext;
}  // namespace lottie
}  // namespace orvo

namespace veld {

class CMapLottieComponent;
class IMapPosture;

// The record handed to the business-data facet, copied as raw bytes: a
// POI filter added while the item is drawn in range
// (MAP_BUSINESSDATA_ADD_POIFILTER) and removed by its name when it leaves
// it (MAP_BUSINESSDATA_REMOVE_POIFILTER).
struct Point3DBusinessRecord {
  static constexpr size_t kNameSize = 20;
  char name[kNameSize];
  float iconWidth;
  float iconHeight;
  float constA;  // 20.0
  float constB;  // 3.0
  uint8_t pad0[4];
  int32_t sendMark;  // cleared at each send
  int32_t argB;
  int32_t argA;
  float argC;
  float argD;
  uint8_t pad1[4];
  double x;
  double y;
  double height;
  uint8_t reserved[72];
  uint8_t flag;  // 1
  uint8_t pad2[7];
};
static_assert(sizeof(Point3DBusinessRecord) == 168, "the business record is 168 bytes");

class MapPoint3DOverlayItem : public MapPointOverlayItem, private ILottieOverlayTextures {
 public:
  MapPoint3DOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapPoint3DOverlayItem() override;

  // --- overridden operations
  void Layout(vitrel::LayoutParameter* layout) override;
  void setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) override;
  bool isIntersectRect(double left, double top, double right, double bottom) const override;
  bool isAnimating() const override;
  int32_t getCustomInt() const override;
  bool recalculate(IMapView* view, bool full) override;
  int32_t* getPoint3DItem() override { return &m_focusCycle; }
  void LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) override;

  // --- 3D position
  virtual void setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, bool refresh);
  // `heightOffsetType` is logged and has no other effect.
  virtual void setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, int32_t heightOffsetType, bool refresh);
  virtual void getPosition3D(Coord3D<double>& out, OverlayCoordType type) const;
  virtual void setAuxPosition3D(const Coord3D<double>& pos, OverlayCoordType type);
  virtual void getAuxPosition3D(Coord3D<double>& out, OverlayCoordType type) const;
  virtual void setTag(int32_t tag);
  virtual int32_t getTag() const;
  OverlayCoordType getPosition3DType() const;
  void getPosition3DOffset(Coord3D<double>& out, OverlayCoordType& type) const;
  // The stored 3D position plus the 3D offset, component by component, as
  // stored (no conversion).
  Coord3D<double> getPosition3DWithOffset() const;

  // --- business record
  virtual void setBusinessRecord(const std::string& name, int32_t a, int32_t b, float c, float d);
  virtual void getBusinessRecord(Point3DBusinessRecord& out) const;
  virtual void replaceBusinessRecord(const Point3DBusinessRecord& record);
  virtual void clearBusinessRecord();
  virtual bool hasBusinessRecord() const;

  // --- Lottie
  virtual void setLottieZipData(const uint8_t* data, int32_t size);
  virtual void setLottieRepeatCount(int32_t count);
  virtual void setLottiePlayRange(int32_t first, int32_t last);
  virtual void setLottieStopedFrame(int32_t frame);
  orvo::lottie::LottiePlayContext* getLottiePlayContext();
  void setLottieFrameRange(float minFrame, float maxFrame);
  void setLottieAnchor(float x, float y);
  // The Lottie animation's images that textures of the view's overlay
  // textures replace: kLottieReplaceUserPhoto (the asset "userphoto") and
  // kLottieReplaceBubble (the asset "lottieBubble"), each to a texture id.
  // An asset is named by its id, or else its file name, in the document's
  // assets. A texture not uploaded yet leaves the package's image; it shows
  // from the first frame after its upload. Kept for an animation loaded
  // later.
  void setLottieReplaceTextures(const std::map<int64_t, int64_t>& textures);
  void resetLottieAnimation();
  CMapLottieComponent* getLottieComponent() const { return m_lottie.get(); }
  bool shouldDrawLottie() const;

  // --- stored for derived kinds and callers
  virtual void setDistanceScaleParam(bool enable, const float* params);
  virtual float getDisplayScale() const { return m_displayScale; }
  virtual void setIconWidthHint(int32_t width) { m_iconWidthHint = width; }
  int32_t getIconWidthHint() const { return m_iconWidthHint; }
  int32_t getFocusCycleCount() const { return m_focusCycle; }

 protected:
  // Publishes the record (type 11) when the position moved and the zoom
  // lies within the display levels; withdraws it outside them.
  void updateBusinessRecord(IMapPosture* posture, IOverlayTexture* texture, double maxLevel, double minLevel);
  void sendBusinessRemoval(bool force);
  void notifyFirstDraw();
  void requestMissingTextures();
  // Reads and creates under the caller's lock.
  orvo::lottie::LottiePlayContext* playContextLocked();

  // The 3D position, its offset and the aux position, stored whole: the
  // frame pass and the getters read them without the lock; the setters
  // serialise on it and store the whole value.
  struct Placement3D {
    Coord3D<double> position;
    OverlayCoordType positionType = kOverlayCoordLonLat;
    Coord3D<double> offset;
    OverlayCoordType offsetType = kOverlayCoordLonLat;
    Coord3D<double> aux;

    Coord3D<double> withOffset() const {
      return Coord3D<double>{position.x + offset.x, position.y + offset.y, position.z + offset.z};
    }
  };
  // The placement, whole, as one load (a frame step reads it once).
  Placement3D placement3D() const { return m_placement3D.load(); }
  // Where the placement is stored, for a walk that fetches it ahead.
  const void* placementStorage() const { return &m_placement3D; }

 private:
  void convert3D(const Coord3D<double>& in, OverlayCoordType type, Coord3D<double>& out) const;
  void notifyMissing(const std::vector<int32_t>& ids);
  // A loaded Lottie animation that has not finished its repeats.
  bool lottieRunning() const;
  // The Lottie component's overlay textures: the view's texture of `id`
  // once its pixels are queued for the GPU.
  bool findOverlayTexture(int64_t id, orvo::lottie::LottieReplaceTexture* out) override;

  qtk::SeqSnapshot<Placement3D> m_placement3D;
  int32_t m_tag = 0;
  int32_t m_focusCycle = 0;
  bool m_firstDrawNotified = false;
  bool m_hasBusinessRecord = false;
  Point3DBusinessRecord m_record;
  MsgDataPoiFilterRemove m_businessKey;
  double m_lastSent[3] = {0.0, 0.0, 0.0};
  std::unique_ptr<CMapLottieComponent> m_lottie;
  std::unique_ptr<orvo::lottie::LottiePlayContext> m_playContext;
  // Both of the above are made (each once, under the lock; they stay until
  // the item goes).
  std::atomic<bool> m_lottieMade{false};
  std::map<int64_t, int64_t> m_lottieReplaceIds;
  bool m_distanceScale = false;
  float m_distanceScaleParams[4] = {80.0f, 1.0f, 280.0f, 0.8f};
  float m_displayScale = 1.0f;
  int32_t m_iconWidthHint = 0;
};

// The proxy of a 3D point item; MapOverlayItemWrap holds it.
class MapPoint3DOverlayItemProxy : public MapOverlayItemProxyOf<MapPoint3DOverlayItem> {
 public:
  MapPoint3DOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}

  void setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
    impl()->setPosition(pos, type, refresh);
  }
  void getPosition(Coord3D<double>& out, OverlayCoordType type) const { impl()->getPosition(out, type); }
  void setIconParam(const PointIconParam& p) { impl()->iconLayers().setIconParam(p); }
  void setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
    impl()->setPosition3D(pos, type, refresh);
  }
  void setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, int32_t heightOffsetType, bool refresh) {
    impl()->setPosition3D(pos, type, heightOffsetType, refresh);
  }
  void getPosition3D(Coord3D<double>& out, OverlayCoordType type) const { impl()->getPosition3D(out, type); }
  void setAuxPosition3D(const Coord3D<double>& p, OverlayCoordType type) { impl()->setAuxPosition3D(p, type); }
  void getAuxPosition3D(Coord3D<double>& out, OverlayCoordType type) const { impl()->getAuxPosition3D(out, type); }
  void setTag(int32_t tag) { impl()->setTag(tag); }
  int32_t getTag() const { return impl()->getTag(); }
  void setBusinessRecord(const std::string& name, int32_t a, int32_t b, float c, float d) {
    impl()->setBusinessRecord(name, a, b, c, d);
  }
  void getBusinessRecord(Point3DBusinessRecord& out) const { impl()->getBusinessRecord(out); }
  void replaceBusinessRecord(const Point3DBusinessRecord& r) { impl()->replaceBusinessRecord(r); }
  void clearBusinessRecord() { impl()->clearBusinessRecord(); }
  bool hasBusinessRecord() const { return impl()->hasBusinessRecord(); }
  void setLottieZipData(const uint8_t* data, int32_t size) { impl()->setLottieZipData(data, size); }
  void setLottieRepeatCount(int32_t n) { impl()->setLottieRepeatCount(n); }
  void setLottiePlayRange(int32_t first, int32_t last) { impl()->setLottiePlayRange(first, last); }
  void setLottieStopedFrame(int32_t f) { impl()->setLottieStopedFrame(f); }
  void setDistanceScaleParam(bool enable, const float* p) { impl()->setDistanceScaleParam(enable, p); }
  float getDisplayScale() const { return impl()->getDisplayScale(); }
  void setIconWidthHint(int32_t w) { impl()->setIconWidthHint(w); }
};

}  // namespace veld
