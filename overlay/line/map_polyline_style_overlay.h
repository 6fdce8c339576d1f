// The polyline style overlay (type 25): holds polyline style items, lays
// out all of them but the focused one, and applies a flagged option set to
// its base overlay properties. Detaching from its view releases every
// item's line component; attaching again rebuilds them from the items'
// stored options.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>

#include "overlay/core/map_base_style_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/polyline_style_lookup.h"
#include "scene/line_component/line_style_mapping.h"

namespace veld {

struct OverlayOptionSet {
  StyleOption<int32_t> subType{-1};
  StyleOption<int32_t> layerPriority{kOverlayDefaultLayerPriority};
  StyleOption<int32_t> subPriority{kOverlayDefaultSubPriority};
  StyleOption<bool> sortItems{true};
  StyleOption<OverlayItemComparator> itemComparator{nullptr};
  StyleOption<bool> numberItems{true};
  StyleOption<bool> clickable{true};
  StyleOption<bool> visible{true};
  StyleOption<float> minDisplayLevel{3.0f};
  StyleOption<float> maxDisplayLevel{22.0f};
  StyleOption<bool> autoFocus{true};
  StyleOption<int32_t> overlayInt{-1};
  StyleOption<std::string> defaultItemText;
  StyleOption<int64_t> overlayLong{0};
  StyleOption<std::string> featureCode;
};

struct PolylineStyleOverlayOptions {
  StyleOption<int64_t> guid{0};
  // Only read when its flag is set.
  OverlayOptionSet options;
  bool optionsChanged = false;
};

class MapPolylineStyleOverlay : public MapBaseStyleOverlay, public PolylineStyleLookup {
 public:
  explicit MapPolylineStyleOverlay(bool lock) : MapBaseStyleOverlay(kMapOverlayTypePolylineStyle, lock) {}

  void Layout(vitrel::LayoutParameter* layout) override;
  void setMapView(IMapView* view) override;

  // Consumes the argument's flags; true when anything changed. A command
  // of the view the caller waits for (applied at once without one).
  bool setOptions(PolylineStyleOverlayOptions& options);
  OverlayOptionSet getOptions() const;

  // Where the items find their line styles (any thread: a command of the
  // view, as the items' new looks it asks for); without one the
  // items take the map style their view shows; for a key the source has no
  // style for they draw nothing. The
  // source runs on the logic thread under the asking item's lock and must
  // not call back into the overlay or its items.
  void setLineStyleSource(LineStyleSource source);
  bool findLineStyle(uint64_t key, int32_t state, int32_t zoom, LineStyle* out) const override;
  bool hasLineStyleSource() const override;

 private:
  // setOptions' command.
  bool applyOptions(PolylineStyleOverlayOptions& options);

  PolylineStyleOverlayOptions m_options;
  mutable std::mutex m_styleSourceMutex;
  LineStyleSource m_styleSource;
};

class MapPolylineStyleOverlayProxy : public MapOverlayProxyOf<MapPolylineStyleOverlay> {
 public:
  explicit MapPolylineStyleOverlayProxy(bool lock) : MapOverlayProxyOf<MapPolylineStyleOverlay>(lock) {}
  bool setOptions(PolylineStyleOverlayOptions& options) { return impl()->setOptions(options); }
  OverlayOptionSet getOptions() const { return impl()->getOptions(); }
  void setLineStyleSource(LineStyleSource source) { impl()->setLineStyleSource(std::move(source)); }
};

}  // namespace veld
