// The map-core scene: the engine scene that every map-core scene type
// derives from. It owns at most one tile source and an ordered list of
// map-core layers. Each frame it lets the source cull only while at least
// one layer is enabled, runs the enabled layers' cull and layout steps in
// list order, and gives the source its housekeeping step.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "render/base/locked_object_array.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene.h"

namespace maco {

// The scene operation by which the view's style framework reports that the
// style it shows changed.
inline constexpr int32_t kSceneOpStyleChanged = 15;

class MapCoreScene : public vitrel::Scene {
 public:
  MapCoreScene() = default;
  // Clears the parent of every layer, releases the layers, then the source.
  ~MapCoreScene() override;

  // The engine scene's step (stage visitor 0), then: clears the source's
  // demand flag and sets the flag of the source of the first enabled layer
  // that has one (normally the scene's own source).
  void OnPrepareCulling(vitrel::VisitorParameter* param) override;
  // The source's Update and style pass when it is demanded; then Cull and
  // SubmitLayout of every enabled layer in list order.
  void OnCulling(vitrel::VisitorParameter* param) override;
  // Notes a change of the shown style for the next style pass, then hands
  // the operation on as the engine scene does.
  void UpdateState(int32_t op, void* argument) override;
  // The source's OnFrame (request time-outs, grid expiry) when there is a
  // source.
  void OnHousekeeping(vitrel::VisitorParameter* param) override;

  // Sets the layer's parent to this scene, gives it its render queue and
  // appends it with a reference; null is ignored.
  void AddLayer(MapCoreLayer* layer);
  // A new reference to the first layer with `id`, or null.
  vitrel::SmartPtr<MapCoreLayer> FindLayer(int32_t id) const;
  // The layer at `index` (no new reference), null when out of range.
  MapCoreLayer* LayerAt(uint32_t index) const;
  size_t GetLayerCount() const { return layers_.Count(); }
  // Calls `function(layer, accumulator)` for every layer in order.
  void ForEachLayer(const std::function<void(MapCoreLayer*, void*)>& function, void* accumulator) const;
  // Releases every layer; those that named this scene as parent no longer do.
  void ClearLayers();
  // Installs a lock on the layer list (for lists read from several threads;
  // map-core scenes install none).
  void SetLayerLock(std::unique_ptr<vitrel::ArrayLock> lock) { layers_.SetLock(std::move(lock)); }

  // Counted assignment of the scene's source.
  void SetSource(TileSource* source) { source_ = source; }
  void ReleaseSource() { source_ = nullptr; }
  TileSource* GetSource() const { return source_.Get(); }
  // A new reference to the source's visible-grid group; null without source.
  vitrel::SmartPtr<TileGroup> GetVisibleGrids() const;
  // The source's grids apply their styles again at the next culling (as
  // after a style change, without the scene's other reactions to one).
  void MarkStylesChanged() { style_changed_.store(true); }
  bool AreStylesChanged() const { return style_changed_.load(); }

 private:
  vitrel::SmartPtr<TileSource> source_;
  vitrel::TypedObjectArray<MapCoreLayer> layers_;
  // The shown style changed since the last style pass.
  std::atomic<bool> style_changed_{false};
};

// The scene id of the common scene, whose screen source answers the view
// test of the other sources.
inline constexpr int32_t kCommonSceneId = 0;

// The common scene's view test for a source of `framework`: whether the
// key's tile meets the view the common scene's screen source saw last
// (ScreenSource::IsKeyInView with `data_type`). True when the framework has
// no scene under kCommonSceneId, when that scene has no screen source, and
// while the screen source has seen no view of the data type's family yet;
// state 55 (the globe camera) lets every key pass. Any thread: the scene
// manager and the screen source lock themselves.
bool IsKeyInCommonView(vitrel::Framework* framework, uint64_t key, uint32_t data_type);

}  // namespace maco
