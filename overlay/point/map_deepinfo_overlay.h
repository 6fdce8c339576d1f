// The deep-info overlay (overlay type 15): owns the deep-info markers
// handed to it, keeps a registry of shared card resources, and draws its
// deep-info items pass by pass: pass 0 of every item into one card batch,
// then each further pass that any item asks for into a batch of its own.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "render/base/ref_counted.h"

namespace veld {

class CardBatch;

// Render keys of the card batches: pass 0, and every later pass.
inline constexpr int32_t kDeepInfoFirstPassRenderKey = 202698;
inline constexpr int32_t kDeepInfoLaterPassRenderKey = 202697;

// Shared card resources by 64-bit id.
using DeepInfoResourceRegistry = std::unordered_map<int64_t, vitrel::SmartPtr<vitrel::RefCounted>>;

class MapDeepInfoOverlay : public MapBaseOverlay {
 public:
  explicit MapDeepInfoOverlay(bool lock);
  ~MapDeepInfoOverlay() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  // Visible, with a view and the zoom within the display levels: runs a
  // pending refresh, recalculates the items and answers true; otherwise
  // every item drops its drawing for the frame and the answer is false.
  bool prepareLayout(vitrel::LayoutParameter* layout, bool focusPass) override;
  // The deep-info item at `index` (not the focused one) with the
  // parameter; false for no parameter or an index outside the items.
  bool layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) override;
  // Leaving the view first detaches every item's deep-info data.
  void setMapView(IMapView* view) override;

  // Takes ownership of a marker; null is refused.
  bool addDeepInfoMarker(std::unique_ptr<MapDeepInfoMarker> marker);
  // The first marker of `id`, or null (owned by the overlay).
  MapDeepInfoMarker* findDeepInfoMarker(int32_t id) const;
  // Created empty on the first call.
  DeepInfoResourceRegistry* getResourceRegistry();

 protected:
  // Submits one pass's card batch.
  virtual void submitCardBatch(vitrel::LayoutParameter* layout, CardBatch& batch, int32_t renderKey);

 private:
  std::vector<std::unique_ptr<MapDeepInfoMarker>> m_markers;
  std::unique_ptr<DeepInfoResourceRegistry> m_registry;
};

}  // namespace veld
