// What the label collector reaches of its view: the engine parameters, the
// camera, the grids of the base-map label scenes, the style elements
// manager's business labels and the other label sources. The label scene
// (above this module) implements it for its view; every operation has the
// answer of an absent source, so an owner overrides only what its view has.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "glyph/label_base/base_label_item.h"
#include "glyph/label_base/label_style_context.h"
#include "labels/manager/sources/smart_map_label_component.h"
#include "render/math/rectd.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class PoiShowCollection;

// One grid of a scene's grid container, as far as labels go.
struct LabelGridInfo {
  // The grid has data; grids without are skipped.
  bool hasData = false;
  // The tile state of the data.
  int32_t state = 0;
  uint64_t key = 0;
  // The grid holds exactly one data level.
  bool singleLevel = false;
  // The grid carries the POI flag.
  bool poiFlag = false;
};

// The grid container of one label scene's tile source (or of a label layer
// of it), in its fixed order.
class LabelSceneGrids {
 public:
  virtual ~LabelSceneGrids() = default;
  virtual size_t GridCount() const = 0;
  // The grid at `index`; false beyond the end.
  virtual bool GetGrid(size_t index, LabelGridInfo* out) const = 0;
  // Appends the labels of grid `index` for the rectangle (the data's label
  // query).
  virtual void QueryLabels(size_t index, const vitrel::Rectd& rect, std::vector<BaseLabelItemRef>* out) = 0;
  // Appends every label of grid `index` (its label item vector).
  virtual void GetLabelList(size_t index, std::vector<BaseLabelItemRef>* out) = 0;
  // Appends, under the layer's lock, the labels of the grids in states 7 to
  // 9 of the source's label layer `layerId`; false without such a layer.
  virtual bool GetLayerLabels(int32_t layerId, std::vector<BaseLabelItemRef>* out) {
    (void)layerId;
    (void)out;
    return false;
  }
};

// The style elements manager, locked for one use.
class LabelBusinessSource {
 public:
  virtual ~LabelBusinessSource() = default;
  // Lets the manager update for the view.
  virtual void UpdateForView() = 0;
  // Fills `out` with the business labels: mode 0 replaces, mode 1 appends.
  virtual void FillBusinessLabels(std::vector<BaseLabelItemRef>* out, int32_t mode) = 0;
};

inline constexpr int32_t kBusinessFillReplace = 0;
inline constexpr int32_t kBusinessFillAppend = 1;

class LabelCollectorOwner {
 public:
  virtual ~LabelCollectorOwner() = default;

  // --- engine parameters and the view
  virtual bool GetBool(int32_t id) const {
    (void)id;
    return false;
  }
  virtual vitrel::Framework* GetFramework() const { return nullptr; }
  // The view is in its first-frame mode.
  virtual bool IsFirstFrameMode() const { return false; }
  // The map mode and map state values of the user parameters.
  virtual int32_t GetMapModeValue() const { return 0; }
  virtual int32_t GetMapStateValue() const { return 0; }
  // The refresh controller's collect rectangle.
  virtual vitrel::Rectd GetCollectRect() const { return vitrel::Rectd{}; }
  // The current refresh was asked for by boolean engine parameter `id`.
  virtual bool RefreshCausedBy(int32_t id) const {
    (void)id;
    return false;
  }

  // --- camera
  virtual float GetCameraZoom() const { return 0.0f; }
  // The camera's world origin x; false without a camera.
  virtual bool GetCameraOriginX(double* x) const {
    (void)x;
    return false;
  }

  // --- user parameters
  virtual bool HasActiveViews() const { return false; }
  virtual bool ContainsView(int64_t id) const {
    (void)id;
    return false;
  }
  // The list of related views; null when there is none.
  virtual const std::vector<int64_t>* GetRelatedViews() const { return nullptr; }
  virtual bool IsShow3DRoad() const { return false; }

  // --- scenes
  // The grid container of the tile source of the scene of `sceneType`;
  // null without the scene or its source.
  virtual std::shared_ptr<LabelSceneGrids> FindSceneGrids(int32_t sceneType) {
    (void)sceneType;
    return nullptr;
  }
  // The label source of scene type 31: its grid container for its current
  // bounds; the source is released with the returned reference.
  virtual std::shared_ptr<LabelSceneGrids> AcquireExtraLabelGrids() { return nullptr; }

  // --- business labels and their exposure
  // The style elements manager, locked; null when it is gone.
  virtual std::shared_ptr<LabelBusinessSource> LockBusinessSource() { return nullptr; }
  // The label scene's show collection; null before it exists.
  virtual PoiShowCollection* GetShowCollection() { return nullptr; }

  // --- the other sources, each putting its labels by its own rule
  // The external label sets (given the map and the framework).
  virtual void CollectExternalLabels(BaseLabelHashMap& out) { (void)out; }
  // The highlighted route names.
  virtual void CollectHighlightLabels(BaseLabelHashMap& out) { (void)out; }
  // The smart-map label set adds its own labels, then lists its labels.
  virtual void AddSmartMapLabels(BaseLabelHashMap& out, BaseLabelHashMap& standardCache, BaseLabelHashMap& poiCache) {
    (void)out;
    (void)standardCache;
    (void)poiCache;
  }
  virtual void GetSmartMapLabelList(std::vector<BaseLabelItemRef>* out) { (void)out; }
  // The view's smart-map label component; null when it has none.
  virtual std::shared_ptr<LabelSmartMapComponent> GetSmartMapComponent() { return nullptr; }
  // Label-filter provider `index` (0 or 1) appends its labels.
  virtual void QueryProviderLabels(int32_t index, std::vector<BaseLabelItemRef>* out) {
    (void)index;
    (void)out;
  }
  // The view's label record store keeps (record key, value) of a shown
  // point label.
  virtual void RecordShownLabel(uint64_t recordKey, int32_t value) {
    (void)recordKey;
    (void)value;
  }

  // --- restyling
  // The label scene's two style-change flags.
  virtual bool GetStyleChangeFlag(int32_t which) const {
    (void)which;
    return false;
  }
  // The view's style object for the label scene's style key.
  virtual const void* GetSceneStyle() const { return nullptr; }
  // Gives a business label its style object before a forced restyle: the
  // context's style when it has an entry for the label's style name, else
  // the style provider's current one.
  virtual void AssignBusinessStyle(BaseLabelItem* label, const LabelStyleContext& context) {
    (void)label;
    (void)context;
  }
  // The override style group the label scene keeps for a scene type;
  // false when it keeps none.
  virtual bool GetOverrideStyleGroup(int32_t sceneType, int32_t* group) const {
    (void)sceneType;
    (void)group;
    return false;
  }
  // Prepares again the labels of the smart-map label set and of the
  // external label sets.
  virtual void RestyleSmartMapLabels(const LabelStyleContext& context) { (void)context; }
  virtual void RestyleExternalLabels(const LabelStyleContext& context) { (void)context; }
};

}  // namespace veld
