// The layout node of the standard scene's background layer
// ("layout_background"): lays out a background render effect chosen by the
// view type and the light style, and caches its render commands so that a
// frame in which neither the camera nor the map state changed re-queues them
// without laying the effect out again.
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/node/render2d_services.h"
#include "render/framework/render_queue.h"
#include "render/math/math.h"

namespace maco {

// Background effects by case.
inline constexpr int32_t kBackgroundEffectPlain = 600;
inline constexpr int32_t kBackgroundEffectViewType = 602;
inline constexpr int32_t kBackgroundEffectLightStyle = 604;
// View types that always take effect 602.
inline constexpr int32_t kBackgroundViewTypeFirst = 7;
inline constexpr int32_t kBackgroundViewTypeSecond = 8;

// Context slots of the layout parameter the node fills for the effect's
// layout: the light-style record's byte list, the updater, the settings.
inline constexpr int32_t kBackgroundRecordSlot = 2;
inline constexpr int32_t kBackgroundUpdaterSlot = 3;
inline constexpr int32_t kBackgroundSettingsSlot = 4;
// Context slot of the layer the node draws for: a BackgroundLayerContext.
inline constexpr int32_t kBackgroundLayerSlot = 6;

// What the node hands its effect of the layer it draws for (slot 6): the
// layer's visible tiles and the layer's own light-shadow style for the zoom
// (null while the render effects are off or the layer has no style). Layer
// ids repeat across scenes, so the style is the one the layer keeps, never
// one looked up by the layer's id.
struct BackgroundLayerContext {
  TileGroup* visible_tiles = nullptr;
  StyleObject* light_style = nullptr;
};

// The effect id of a view of `view_type` with the light-style record's byte
// list `record` (null when there is none).
int32_t ChooseBackgroundEffect(int32_t view_type, const std::vector<uint8_t>* record);

class BackgroundLayoutNode : public MapCoreLayoutNode {
 public:
  BackgroundLayoutNode();
  ~BackgroundLayoutNode() override;

  void DoLayout(vitrel::LayoutParameter* lp) override;

  // The view's pieces the node works with (not owned; set at start-up).
  void SetServices(BackgroundEffectServices* services) { services_ = services; }
  // The same, owned by the node (the view hands its services over once).
  void TakeServices(std::unique_ptr<BackgroundEffectServices> services) {
    owned_services_ = std::move(services);
    services_ = owned_services_.get();
  }
  void SetSharedSettings(BackgroundSettings* settings) { shared_ = settings; }
  void SetViewType(int32_t view_type) { view_type_ = view_type; }
  // The pending update list of the map core the updater joins each frame.
  void SetUpdateList(vitrel::UpdateList* list) { update_list_ = list; }

  BackgroundEffect* GetEffect() const { return effect_.Get(); }
  BackgroundEffectUpdater* GetUpdater() const { return updater_.Get(); }
  // How many times the effect was laid out (a rebuild each).
  int32_t GetRebuildCount() const { return rebuilds_; }
  // The node's own render queue (the cached commands).
  vitrel::RefQueue<vitrel::Renderer>* GetCommandQueue() { return &queue_; }

 private:
  bool NeedsRebuild(vitrel::LayoutParameter* lp);
  void Rebuild(vitrel::LayoutParameter* lp);

  std::unique_ptr<BackgroundEffectServices> owned_services_;
  BackgroundEffectServices* services_ = nullptr;
  vitrel::SmartPtr<vitrel::UpdateList> update_list_;
  BackgroundSettings* shared_ = nullptr;
  BackgroundSettings own_settings_;
  int32_t view_type_ = 0;
  int32_t map_mode_ = 0;
  int32_t map_state_ = 0;
  int32_t map_time_ = 0;
  int32_t effect_value_ = 0;
  int32_t zoom_ = 0;
  vitrel::Vector3d target_;
  vitrel::Matrix4x4f view_proj_;
  vitrel::SmartPtr<BackgroundEffectUpdater> updater_;
  vitrel::SmartPtr<BackgroundEffect> effect_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  vitrel::RefQueue<vitrel::Renderer> blended_queue_;
  int32_t rebuilds_ = 0;
};

}  // namespace maco
