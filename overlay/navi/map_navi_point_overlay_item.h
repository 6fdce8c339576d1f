// The marker item of the navigation car layer: car, car stencil, net car,
// compass ring, direction indicator, shine, user photo, search radar, the
// auxiliary markers and the driver-assistance tips are all instances of
// it. A 3D point item with a zoom-dependent scale table, a position kept
// relative to the camera with world wrap, an occluded (x-ray) second
// drawing pass, and sub-labels drawn around the item (compass letters, tip
// signs).
//
// The labels are the point item's sub-icons: texture id, rotation, alpha,
// pixel offset, size factor (scale) and size (display width and height),
// shown flag. The car layer draws them itself (LayoutLabels); the point
// item's own sub-icon drawing is not used.
//
// The occlusion flag is the point item's ghost-draw flag, the occluded-only
// flag its ghost-only flag; the occluded pass is drawn while the view is in
// its ghost-draw (3D) state.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "overlay/navi/navi_item_constants.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "qtk/thread/seq_snapshot.h"

namespace veld {

class IMapPosture;

// The scale factor of `zoom` from a table of kZoomScaleTableSize factors:
// linear between the entries of the two integer levels around it, both
// ends clamped to 0..20.
float NaviZoomScale(const float* table, float zoom);

// x wrapped into the world width around the camera x `cx`, then taken
// relative to it.
double NaviRelativeX(double x, double cx);

// One direction marker of a compass item: its size, a second value kept
// for the caller, and its texture (id and scale).
struct CompassMarkerDesc {
  float size = 0.0f;
  float value = 0.0f;
  int32_t textureId = -1;
  float textureScale = 1.0f;
};

// One screen rectangle in pixels.
struct NaviScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class MapNaviPointOverlayItem : public MapPoint3DOverlayItem {
 public:
  MapNaviPointOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapNaviPointOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  bool recalculate(IMapView* view, bool full) override;
  // The draw pass: the icon, its occluded copy, then the labels.
  void LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) override;

  // A world (type 1) position with x or y at 0 is ignored; every other
  // goes to the 3D point item's setter.
  void setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) override;
  void setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, int32_t heightOffsetType,
                     bool refresh) override;

  // Each of the kZoomScaleTableSize factors above 0 replaces its entry; the
  // table is used from the first call on. Null or fewer than
  // kZoomScaleTableSize values change nothing and give false.
  bool setZoomScaleTable(const float* factors, size_t count);
  void getZoomScaleTable(float out[navi::kZoomScaleTableSize]) const;
  bool isZoomScaleTableInUse() const;

  void setLabelMode(bool on);
  bool isLabelMode() const;
  void setSignFlag(bool on);
  bool getSignFlag() const;
  // The label-use switch the navigation controller hands over with a label
  // set; kept for the host to read back, the drawing shows every shown
  // label whatever it says.
  void setLabelsEnabled(bool on);
  bool areLabelsEnabled() const;
  void setAdasMode(int32_t mode);
  int32_t getAdasMode() const;

  // The compass operations: the item's mode value; the 3D switch (the
  // draw pass takes the 3D position while it is on); the direction
  // markers, labels at a pixel offset from the position that grow with the
  // item's marker scale (the second scale pair the compass animation
  // drives); the compass texture, the item's first icon layer.
  void setMode(int32_t mode);
  int32_t getMode() const;
  void set3DMode(bool on);
  bool is3DMode() const;
  void clearDirectionMarkers();
  void addDirectionMarker(double dx, double dy, const CompassMarkerDesc& marker);
  int32_t getDirectionMarkerCount() const;
  void setCompassTexture(int32_t textureId, double scale);
  int32_t getCompassTexture() const;

  // The scale the table gave at the last recalculation (1 until then).
  double getCurrentScale() const;
  // Position minus camera centre, x wrapped, at the last recalculation.
  Coord3D<double> getRelativePosition() const;

  // The icon's rectangle on the screen; zeros without view, texture or
  // visibility.
  NaviScreenRect getScreenRect() const;

 protected:
  // Draws the shown labels whose texture is ready, around `world` (the
  // position the icon used); `occluded` adds the faded copies and
  // `occludedOnly` leaves out the plain ones. On a globe view the labels
  // hang off the car's point on the sphere (their offsets in the ground's
  // pixels there).
  virtual void LayoutLabels(IMapView* view, vitrel::LayoutParameter* layout, const Coord3D<double>& world,
                            bool occluded, bool occludedOnly);

 private:
  // The position the draw pass uses (wrapped, absolute), with 3D chosen
  // as the view's ghost-draw state says.
  bool drawPosition(IMapView* view, IMapPosture* posture, Coord3D<double>& out, bool& used3D) const;

  // The host's zoom scale table, stored whole; the frame pass reads it
  // without the lock.
  struct ZoomScaleTable {
    float factors[navi::kZoomScaleTableSize];
    bool inUse = false;
  };
  // What the frame pass works out for the host's getters, published whole.
  struct FrameValues {
    double currentScale = 1.0;
    Coord3D<double> relative;
  };
  qtk::SeqSnapshot<ZoomScaleTable> m_zoomTable;
  qtk::SeqSnapshot<FrameValues> m_frameValues;
  // Single host values, read by the frame pass without the lock.
  std::atomic<bool> m_signFlag{false};
  std::atomic<bool> m_labelsEnabled{false};
  std::atomic<int32_t> m_adasMode{-1};
  std::atomic<bool> m_labelMode{false};
  std::atomic<int32_t> m_mode{0};
  std::atomic<bool> m_3DMode{false};
  int32_t m_nextMarkerId = 1;
};

class MapNaviPointOverlayItemProxy : public MapOverlayItemProxyOf<MapNaviPointOverlayItem> {
 public:
  MapNaviPointOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}

  void setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
    impl()->setPosition(pos, type, refresh);
  }
  void setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
    impl()->setPosition3D(pos, type, refresh);
  }
  void setIconParam(const PointIconParam& p) { impl()->iconLayers().setIconParam(p); }
  bool setZoomScaleTable(const float* factors, size_t count) { return impl()->setZoomScaleTable(factors, count); }
  void setLabelMode(bool on) { impl()->setLabelMode(on); }
  void setSignFlag(bool on) { impl()->setSignFlag(on); }
  void setAdasMode(int32_t mode) { impl()->setAdasMode(mode); }
  NaviScreenRect getScreenRect() const { return impl()->getScreenRect(); }
};

}  // namespace veld
