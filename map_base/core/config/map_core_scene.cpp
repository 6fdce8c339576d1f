/*
 * Runs a map scene's frame steps over its tile source and its layer list. OnPrepareCulling sets
 * the demand flag that OnCulling reads, so preparation has to come first in a frame. A style
 * change reported through UpdateState waits in an atomic flag until a demanded source gets its
 * style pass. IsKeyInCommonView answers for other sources, by asking the common scene's screen
 * source whether a tile key is in view.
 */
#include "map_base/core/config/map_core_scene.h"

#include "map_base/core/cull/screen_source.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace maco {

MapCoreScene::~MapCoreScene() {
  ClearLayers();
  source_ = nullptr;
}

void MapCoreScene::OnPrepareCulling(vitrel::VisitorParameter* param) {
  vitrel::Scene::OnPrepareCulling(param);
  if (source_) source_->SetDemanded(false);
  for (size_t i = 0; i < layers_.Count(); ++i) {
    MapCoreLayer* layer = layers_.At(i);
    if (layer == nullptr || !layer->IsEnabled()) continue;
    if (TileSource* source = layer->GetSource()) {
      source->SetDemanded(true);
      return;
    }
  }
}

void MapCoreScene::OnCulling(vitrel::VisitorParameter* param) {
  if (source_ && source_->IsDemanded()) {
    // The local reference keeps the source alive through both calls, even if the scene's source is
    // replaced meanwhile.
    vitrel::SmartPtr<TileSource> source = source_;
    source->Update(param);
    // exchange reads and clears in one step, so a change reported during the pass stays for the
    // next one. While the source is not demanded the flag stays set.
    source->ApplyStyles(param, style_changed_.exchange(false));
  }
  // By index, counting again each round: the list may grow during a step.
  for (uint32_t i = 0; i < layers_.Count(); ++i) {
    vitrel::SmartPtr<MapCoreLayer> layer(LayerAt(i));
    if (!layer || !layer->IsEnabled()) continue;
    layer->Cull(param);
    layer->SubmitLayout(param);
  }
}

void MapCoreScene::UpdateState(int32_t op, void* argument) {
  if (op == kSceneOpStyleChanged) style_changed_.store(true);
  vitrel::Scene::UpdateState(op, argument);
}

void MapCoreScene::OnHousekeeping(vitrel::VisitorParameter* param) {
  if (!source_) return;
  vitrel::SmartPtr<TileSource> source = source_;
  source->OnFrame(param);
}

void MapCoreScene::AddLayer(MapCoreLayer* layer) {
  if (layer == nullptr) return;
  layer->SetParent(this);
  layer->AttachRenderQueue();
  layers_.Append(layer);
}

vitrel::SmartPtr<MapCoreLayer> MapCoreScene::FindLayer(int32_t id) const {
  return layers_.FindFirst([id](MapCoreLayer* layer) { return layer->GetId() == id; });
}

MapCoreLayer* MapCoreScene::LayerAt(uint32_t index) const { return layers_.At(index); }

void MapCoreScene::ForEachLayer(const std::function<void(MapCoreLayer*, void*)>& function, void* accumulator) const {
  if (!function) return;
  layers_.ForEach([&function, accumulator](MapCoreLayer* layer) { function(layer, accumulator); });
}

void MapCoreScene::ClearLayers() {
  layers_.ForEach([this](MapCoreLayer* layer) {
    // A layer that has since been given another parent keeps it. This runs before Clear, while the
    // list still holds the layers.
    if (layer->GetParent() == this) layer->SetParent(nullptr);
  });
  layers_.Clear();
}

vitrel::SmartPtr<TileGroup> MapCoreScene::GetVisibleGrids() const {
  return vitrel::SmartPtr<TileGroup>(VisibleGridsOf(source_.Get()));
}

bool IsKeyInCommonView(vitrel::Framework* framework, uint64_t key, uint32_t data_type) {
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return true;
  // This reference keeps the scene alive while the raw pointers below point into it.
  const vitrel::SmartPtr<vitrel::Scene> scene = scenes->FindScene(kCommonSceneId);
  auto* common = dynamic_cast<MapCoreScene*>(scene.Get());
  auto* screen = common != nullptr ? dynamic_cast<ScreenSource*>(common->GetSource()) : nullptr;
  // Without a view to test against, nothing is left out.
  if (screen == nullptr || !screen->HasView(data_type)) return true;
  return screen->IsKeyInView(key, data_type);
}

}  // namespace maco
