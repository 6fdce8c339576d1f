// The polyline style item: a line whose look comes from the map style.
// It holds only its geometry (longitude/latitude points) and a 64-bit
// style key, and draws through a line component that resolves the key
// against the current style. It lives in a polyline style overlay, which
// forwards style changes to it and lets it release its component when it
// leaves its view.
//
// Every operation takes the item's lock when the item was created with
// one; options arrive on the logic thread, layout in the layout pass.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_base_style_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_style_overlay_item.h"
#include "render/base/ref_counted.h"
#include "render/resources/texture_resource.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class LineData;
class MapLineComponent;
struct LineViewState;

// The empty bounding rectangle that the first point replaces.
inline constexpr double kPolylineStyleEmptyBoundMin = 2147483647.0;
inline constexpr double kPolylineStyleEmptyBoundMax = -2147483647.0;
// The flags word the line component reads from its placemark.
inline constexpr uint64_t kPolylineStylePlacemarkFlags = 0x100000000ull;
// Tolerances of the tap test: the tap must lie in the bounds within the
// first, a segment counts within the second of the threshold.
inline constexpr double kPolylineStyleBoundTolerance = 1e-7;
inline constexpr double kPolylineStyleHitTolerance = 1e-8;
// The entry the item adds to its render-state list after the base item's
// alpha entry: its kind and its factor.
inline constexpr int32_t kPolylineStyleStateKind = 5;
inline constexpr float kPolylineStyleStateFactor = 1.0f;
// The style state a style line asks its style in.
inline constexpr int32_t kPolylineStyleState = 0;

// The base item properties a style item's options carry, with the base
// item's defaults: display levels, visibility, display flag, clickability,
// opacity, rotation, focus and theme token key. Applying a changed record
// sets each through the base item's own setter.
struct StyleItemBaseOptions {
  double minDisplayLevel = 3.0;
  double maxDisplayLevel = 22.0;
  bool visible = true;
  bool display = true;
  bool clickable = true;
  double alpha = 1.0;
  double rotateAngle = 0.0;
  bool focus = false;
  std::string themeTokenKey;
};
bool StyleOptionEqual(const StyleItemBaseOptions& a, const StyleItemBaseOptions& b);

// The two 32-bit halves of a 64-bit style key.
struct StyleKeyParts {
  int32_t high = 0;
  int32_t low = 0;
  uint64_t key() const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
  }
  bool operator==(const StyleKeyParts& o) const { return high == o.high && low == o.low; }
};

using StyleGeometry = std::vector<Coord3D<double>>;
bool StyleOptionEqual(const StyleGeometry& a, const StyleGeometry& b);

struct PolylineStyleItemOptions {
  StyleOption<int32_t> guid;
  StyleOption<StyleItemBaseOptions> itemOptions;
  // Longitude and latitude in degrees, then a height (not used).
  StyleOption<StyleGeometry> geometry;
  StyleOption<StyleKeyParts> styleKey;
};

class MapPolylineStyleOverlayItem : public MapStyleOverlayItem {
 public:
  MapPolylineStyleOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapPolylineStyleOverlayItem() override;

  // Applies the flagged properties that differ (the argument's flags are
  // consumed); true when anything changed. New geometry or a new style key
  // rebuilds the line. A command of the owner's view the caller waits for
  // (applied at once without an owner).
  bool setOptions(PolylineStyleItemOptions& options);
  // A copy of the stored base item options.
  StyleItemBaseOptions getOptions() const;
  // Marks the line for a new look from its overlay's line style source at
  // the next layout.
  void updateStyleData(const OverlayStyleParam& param, bool zoomChanged) override;
  // Drops points, bounds, placemark and component.
  void releaseComponent();
  // Rebuilds from the stored geometry and style key after a release (the
  // overlay calls it when it is attached to a view again); nothing when
  // built or when no geometry or key was ever applied.
  void restoreComponent();
  // Whether the line draws the look its style gives it: built, laid out
  // with its style and not waiting for the style's texture.
  bool isLookSettled() const;

  void Layout(vitrel::LayoutParameter* layout) override;
  // (x, y) in level-20 pixels, radius in screen pixels.
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const override;
  // Level-20 pixels; a rectangle that only touches the bounds misses.
  bool isIntersectRect(double left, double top, double right, double bottom) const override;

  // The render-state list: the base item's alpha entry, then the line's
  // entry; built on the first request (the base entry's changed mark is
  // cleared then) and returned as it is afterwards.
  const std::vector<vitrel::SmartPtr<ItemProperty>>& getProperties() override;
  vitrel::SmartPtr<ItemProperty> getProperty(int32_t kind) const override;

  // --- read by the overlay and tests
  bool isBuilt() const;
  size_t getPointCount() const;
  void getBounds(double out[4]) const;
  const MapLineComponent* getComponent() const { return m_component.get(); }
  // The line data the component draws (null until built).
  vitrel::SmartPtr<LineData> getPlacemark() const;

 private:
  // setOptions' command.
  bool applyOptions(PolylineStyleItemOptions& options);
  void rebuild();
  void releaseUnlocked();
  // Stores what isLookSettled answers.
  void publishLook();
  IMapView* ownerView() const;
  // The owner view's state for the component's next update; false without
  // a posture.
  bool viewState(LineViewState* out) const;
  // Asks the overlay's style source (the map style the framework's view
  // shows when the overlay has none) for the line's style at the view's
  // zoom and applies it; a key without a style leaves the line's look as it
  // is (a line that never had one draws nothing).
  // A style that names a texture by id takes it from the view's texture
  // binder; while the texture is not created yet the line draws in its
  // colours and the style is applied again once it is.
  void applyStyle(vitrel::Framework* framework);

  bool m_built = false;
  bool m_styleDirty = false;
  // Whether the look is settled (built, with its component, style applied,
  // no texture awaited), published for the host's getter: the frame pass
  // writes what it is made of without a lock.
  std::atomic<bool> m_lookSettled{false};
  bool m_everBuilt = false;
  vitrel::SmartPtr<LineData> m_placemark;
  std::unique_ptr<MapLineComponent> m_component;
  // The texture the style names, asked for and not created yet (null when
  // the style waits for none).
  vitrel::SmartPtr<vitrel::TextureResource> m_waitingTexture;
  std::vector<Coord3D<double>> m_points;
  double m_bounds[4] = {kPolylineStyleEmptyBoundMin, kPolylineStyleEmptyBoundMin, kPolylineStyleEmptyBoundMax,
                        kPolylineStyleEmptyBoundMax};
  PolylineStyleItemOptions m_options;
  std::vector<vitrel::SmartPtr<ItemProperty>> m_renderStates;
};

class MapPolylineStyleOverlayItemProxy : public MapOverlayItemProxyOf<MapPolylineStyleOverlayItem> {
 public:
  MapPolylineStyleOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}
  bool setOptions(PolylineStyleItemOptions& options) { return impl()->setOptions(options); }
  StyleItemBaseOptions getOptions() const { return impl()->getOptions(); }
};

}  // namespace veld
