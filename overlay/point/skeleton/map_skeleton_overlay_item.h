// The skeleton overlay item: one skeletal-animation model at a map position
// (item type bit 0x20000). It routes model data (bytes handed in, or a
// resource URI fetched through the view's effect bundle cache) to its model
// component, computes the component's model, view and projection matrices
// every frame from its position, angles and scale settings and the camera,
// fits the model into a screen bound when it has one, answers taps with a
// pick ray against the model box or a custom screen-size box, and releases
// the component's GPU resources on the render thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_skeleton_component.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/point/skeleton/map_skeleton_blend_animation.h"
#include "overlay/point/skeleton/skeleton_item_actions.h"
#include "overlay/point/skeleton/skeleton_item_blend.h"
#include "overlay/point/skeleton/skeleton_item_pose.h"
#include "qtk/thread/seq_snapshot.h"
#include "render/math/math.h"

namespace veld {

class IMapView;
class IMapViewPosture;
class IOverlayTexture;

class MapSkeletonOverlayItem : public MapBaseOverlayItem, public SkeletonBlendTarget {
 public:
  // Defaults of a new item.
  static constexpr float kDefaultPitch = kSkeletonDefaultPitch;
  static constexpr float kDefaultScaleRation = kSkeletonDefaultScaleRation;
  static constexpr double kDefaultHeight = 100.0;
  static constexpr int16_t kNoCustomBox = -1;
  // The play list type removePlaylist handles.
  static constexpr int32_t kPlaylistTypeNode = kSkeletonPlaylistTypeNode;
  // Prefix of the names given to unnamed binary data.
  static constexpr char kUnnamedDataPrefix[] = "skeleton_uri_";

  MapSkeletonOverlayItem(int32_t code, bool threadSafe);
  ~MapSkeletonOverlayItem() override;

  // --- base operations of this kind
  void Layout(vitrel::LayoutParameter* layout) override;
  // The base rotate angle drives the yaw.
  void setRotateAngle(double angle) override;
  void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const override;
  // Ray against the model box, or against the custom box when both its
  // dimensions are set; the radius is not used.
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool recalculate(IMapView* view, bool force) override;
  void setOwner(MapBaseOverlay* owner) override;
  void setAnimatedValue(uint32_t attribute, double value) override;

  // --- own operations
  virtual void setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool flag);
  virtual bool setBinaryData(const uint8_t* data, int32_t size, const std::string& uri);
  virtual bool setSkeletonResourceUri(const std::string& uri, int64_t contextId);
  virtual void setBorder(const vitrel::Vector4f& color, float width);
  virtual std::string getSkeletonDataUri() const;
  virtual std::string getExtraName() const { return std::string(); }
  virtual void setDebugMode(bool on);
  virtual void releaseSkeleton();
  // left, top, right, bottom in screen pixels; zeros without view or model.
  virtual void getScreenBound(float out[4]) const;
  virtual void setIsClearZBuffer(bool on);
  virtual void setResolveConflict(bool on);
  virtual void setResolveConflictAlpha(float alpha);
  virtual void setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, bool flag);
  virtual void getPosition3D(Coord3D<double>& out, OverlayCoordType type) const;
  virtual void getModelBound2D(float out[4]) const;
  virtual Coord3D<double> getDisplayPosition() const;
  virtual bool SetBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri);
  // Needs at least width x height x 4 bytes of pixels.
  virtual bool setSkeletonMaterial(const std::string& materialName, const uint8_t* data, uint32_t length,
                                   uint32_t width, uint32_t height);
  virtual bool setSkeletonMeshMaterial(const std::string& meshName, const uint8_t* data, uint32_t length,
                                       uint32_t width, uint32_t height);
  virtual bool setRenderMode(int32_t mode);
  virtual void setCollisionProperty(int32_t mask);
  virtual void setCustomBox(int16_t width, int16_t height);
  virtual bool setBinaryDataAndScreenBound(const uint8_t* data, int32_t size, const std::string& name,
                                           const Rect<int32_t>& bound);
  virtual bool isRenderStateActive() const;
  virtual bool getGeoBoundingBox(double out[6]) const;

  // --- the item's parts: the model's actions and animation nodes, its
  // pose (angles, tilt, scales, following the map) and its blend colour
  SkeletonItemActions& actions() { return m_actions; }
  const SkeletonItemActions& actions() const { return m_actions; }
  SkeletonItemPose& pose() { return m_pose; }
  const SkeletonItemPose& pose() const { return m_pose; }
  SkeletonItemBlend& blend() { return m_blend; }
  const SkeletonItemBlend& blend() const { return m_blend; }
  void applyBlendColor(uint32_t color) override { m_blend.SetBlendColor(color); }

  // --- non-virtual operations
  void preloadData();
  bool prepareSkeleton(vitrel::Framework* framework);
  void setScreenBound(const Rect<int32_t>& bound);
  bool hasScreenBoundOrPendingData() const;
  bool getBoundingBox(double out[6]) const;
  int32_t getRenderMode() const;
  void setUnzipCallback(const CMapSkeletonComponent::UnzipCallback& callback);
  bool SetMeshPartDesc(const std::string& meshName, bool visible, float alpha);
  bool setSkeletonMaterialByOverlayTexture(const std::string& materialName, IOverlayTexture* texture, bool forMesh);
  bool intersectWithCustomBox(double x, double y) const;

  // The layout's matrix step: computes the frame's model matrix from the
  // position, angles and scale settings and hands it to the component with
  // the camera's view and projection. False when nothing is laid out this
  // frame (no posture, a globe point beyond the horizon or without a globe
  // camera, fitted mode without a valid bound).
  bool updateMatrices(IMapView* view);
  // The component (null after releaseSkeleton).
  CMapSkeletonComponent* getComponent() const { return m_component.get(); }
  void getCustomBox(int16_t& width, int16_t& height) const;

 private:
  IMapView* ownerView() const;
  bool hitTestModelBox(double x, double y) const;
  void notifySkeletonStatus();
  void onComponentEvent(int32_t nodeId, int32_t status);
  // Destroys `component` on the view's render thread: at once when called
  // there, else through a task posted to it. Without a view, at once.
  static void destroyOnRenderThread(IMapView* view, std::unique_ptr<CMapSkeletonComponent> component);
  // Stores the given position (the 3D one when `threeD`); serialises on the
  // lock and stores both positions whole.
  void storePosition(bool threeD, const Coord3D<double>& pos, OverlayCoordType type);
  void readPosition(const Coord3D<double>& source, Coord3D<double>& out, OverlayCoordType type) const;

  // The 2D and 3D positions, stored whole: the frame pass and the getters
  // read them without the lock.
  struct Placement {
    Coord3D<double> position;
    Coord3D<double> position3D;
  };
  qtk::SeqSnapshot<Placement> m_placement;
  Rect<int32_t> m_effectiveScreenBound;
  std::string m_pendingDataName;
  Rect<int32_t> m_givenScreenBound;
  BoundingBox3d m_modelBox;
  int16_t m_customBoxWidth = kNoCustomBox;
  int16_t m_customBoxHeight = kNoCustomBox;
  std::unique_ptr<CMapSkeletonComponent> m_component;
  std::string m_resourceUri;
  int64_t m_contextId = 0;
  bool m_uriLoadPending = false;
  CMapSkeletonComponent::Listener m_componentCallback;
  SkeletonItemActions m_actions{*this, m_component};
  SkeletonItemPose m_pose{*this};
  SkeletonItemBlend m_blend{*this};
};

// The proxy of a skeleton item: the public operations of every kind plus the
// skeleton operations, forwarded unchanged.
class MapSkeletonOverlayItemProxy : public MapOverlayItemProxyOf<MapSkeletonOverlayItem> {
 public:
  using MapOverlayItemProxyOf<MapSkeletonOverlayItem>::MapOverlayItemProxyOf;

  void setPosition(const Coord3D<double>& p, OverlayCoordType t, bool f) { impl()->setPosition(p, t, f); }
  bool setBinaryData(const uint8_t* d, int32_t n, const std::string& u) { return impl()->setBinaryData(d, n, u); }
  bool setSkeletonResourceUri(const std::string& u, int64_t c) { return impl()->setSkeletonResourceUri(u, c); }
  void setBorder(const vitrel::Vector4f& c, float w) { impl()->setBorder(c, w); }
  void getActionList(std::vector<SkeletonActionItem>& out) const { impl()->actions().getActionList(out); }
  bool setActionPlayList(const std::vector<SkeletonActionItem>& l) { return impl()->actions().setActionPlayList(l); }
  void stopActionPlayList() { impl()->actions().stopActionPlayList(); }
  std::string getSkeletonDataUri() const { return impl()->getSkeletonDataUri(); }
  bool queryActionList(std::vector<SkeletonActionItem>& out) const { return impl()->actions().queryActionList(out); }
  bool removePlaylist(int32_t id, int32_t type) { return impl()->actions().removePlaylist(id, type); }
  int32_t addAnimationNode(const std::vector<SkeletonTrackItem>& t, int32_t type, int32_t param) {
    return impl()->actions().addAnimationNode(t, type, param);
  }
  bool removeAnimationNode(int32_t t, int32_t s) { return impl()->actions().removeAnimationNode(t, s); }
  std::string getExtraName() const { return impl()->getExtraName(); }
  void setExternalMatrices(const vitrel::Matrix4x4f& m, const vitrel::Matrix4x4f& v, const vitrel::Matrix4x4f& p) {
    impl()->pose().setExternalMatrices(m, v, p);
  }
  void setRotateAngles(float p, float r, float y) { impl()->pose().setRotateAngles(p, r, y); }
  void getRotateAngles(float& p, float& r, float& y) const { impl()->pose().getRotateAngles(p, r, y); }
  void setScaleRation(float r) { impl()->pose().setScaleRation(r); }
  float getScaleRation() const { return impl()->pose().getScaleRation(); }
  void setDebugMode(bool on) { impl()->setDebugMode(on); }
  void releaseSkeleton() { impl()->releaseSkeleton(); }
  void getScreenBound(float out[4]) const { impl()->getScreenBound(out); }
  void setRotateWithMap(bool on) { impl()->pose().setRotateWithMap(on); }
  void setScaleWithMap(bool on) { impl()->pose().setScaleWithMap(on); }
  void setIsClearZBuffer(bool on) { impl()->setIsClearZBuffer(on); }
  void setResolveConflict(bool on) { impl()->setResolveConflict(on); }
  void setResolveConflictAlpha(float a) { impl()->setResolveConflictAlpha(a); }
  void setPosition3D(const Coord3D<double>& p, OverlayCoordType t, bool f) { impl()->setPosition3D(p, t, f); }
  void getPosition3D(Coord3D<double>& out, OverlayCoordType t) const { impl()->getPosition3D(out, t); }
  void getModelBound2D(float out[4]) const { impl()->getModelBound2D(out); }
  void setScale3D(double x, double y, double z) { impl()->pose().setScale3D(x, y, z); }
  Coord3D<double> getDisplayPosition() const { return impl()->getDisplayPosition(); }
  bool SetBinaryIbl(const uint8_t* d, int32_t n, const std::string& u) { return impl()->SetBinaryIbl(d, n, u); }
  bool setSkeletonMaterial(const std::string& n, const uint8_t* d, uint32_t l, uint32_t w, uint32_t h) {
    return impl()->setSkeletonMaterial(n, d, l, w, h);
  }
  bool setSkeletonMeshMaterial(const std::string& n, const uint8_t* d, uint32_t l, uint32_t w, uint32_t h) {
    return impl()->setSkeletonMeshMaterial(n, d, l, w, h);
  }
  void setTiltAngle(float d) { impl()->pose().setTiltAngle(d); }
  bool setRenderMode(int32_t m) { return impl()->setRenderMode(m); }
  void setCollisionProperty(int32_t m) { impl()->setCollisionProperty(m); }
  void setCustomBox(int16_t w, int16_t h) { impl()->setCustomBox(w, h); }
  bool setBinaryDataAndScreenBound(const uint8_t* d, int32_t n, const std::string& name, const Rect<int32_t>& b) {
    return impl()->setBinaryDataAndScreenBound(d, n, name, b);
  }
  void setBoundScale(float s) { impl()->pose().setBoundScale(s); }
  bool isRenderStateActive() const { return impl()->isRenderStateActive(); }
  bool getGeoBoundingBox(double out[6]) const { return impl()->getGeoBoundingBox(out); }
  void startBlendAnimation(float d, int32_t n, uint32_t c) { impl()->blend().startBlendAnimation(d, n, c); }

  // Non-virtual forwarders.
  float getBoundScale() const { return impl()->pose().getBoundScale(); }
  bool hasScreenBoundOrPendingData() const { return impl()->hasScreenBoundOrPendingData(); }
  bool prepareSkeleton(vitrel::Framework* f) { return impl()->prepareSkeleton(f); }
  void preloadData() { impl()->preloadData(); }
  void setScreenBound(const Rect<int32_t>& b) { impl()->setScreenBound(b); }
  void setUnzipCallback(const CMapSkeletonComponent::UnzipCallback& c) { impl()->setUnzipCallback(c); }
  bool getBoundingBox(double out[6]) const { return impl()->getBoundingBox(out); }
};

}  // namespace veld
