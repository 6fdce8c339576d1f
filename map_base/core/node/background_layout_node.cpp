/*
 * Lays out a layer's background effect into two queues the node keeps, and hands their commands to
 * the layer on each frame in which the background is not switched off. DoLayout compares the
 * engine states and the camera with the values of the last rebuild. A difference makes Rebuild
 * point the layout parameter at the node's own queues and context values, run the effect and put
 * the previous ones back. The updater made in a rebuild runs on cached frames as well.
 */
#include "map_base/core/node/background_layout_node.h"

#include <string.h>

#include "map_base/core/node/node_state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace maco {

// The view type wins over the record: type 7 gives 602 even with a lit record. Otherwise the first
// byte alone decides, so {1, 0} gives 604, while {0, 9}, an empty list and null give 600.
int32_t ChooseBackgroundEffect(int32_t view_type, const std::vector<uint8_t>* record) {
  if (view_type == kBackgroundViewTypeFirst || view_type == kBackgroundViewTypeSecond) {
    return kBackgroundEffectViewType;
  }
  if (record != nullptr && !record->empty() && (*record)[0] != 0) return kBackgroundEffectLightStyle;
  return kBackgroundEffectPlain;
}

BackgroundLayoutNode::BackgroundLayoutNode() : view_proj_(vitrel::Matrix4x4f::Identity()) {}

BackgroundLayoutNode::~BackgroundLayoutNode() {}

// Stores the new values when it answers true, so a true answer must be followed by Rebuild or the
// change is lost. The caller has already ruled out a null parameter.
bool BackgroundLayoutNode::NeedsRebuild(vitrel::LayoutParameter* lp) {
  vitrel::Framework* framework = lp->GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  vitrel::Camera* camera = lp->GetCamera();
  const int32_t mode = states != nullptr ? states->GetInt(kIntStateMapMode) : 0;
  const int32_t state = states != nullptr ? states->GetInt(kIntStateMapState) : 0;
  const int32_t time = states != nullptr ? states->GetInt(kIntStateMapTime) : 0;
  // Cut to a whole level: a move from 15.2 to 15.9 stays 15 and is no zoom change by itself,
  // though a view-projection matrix that changed with it still rebuilds.
  const int32_t zoom = states != nullptr ? static_cast<int32_t>(states->GetFloat(kFloatStateNodeZoom)) : 0;
  const vitrel::Vector3d target = camera != nullptr ? camera->GetOrigin() : vitrel::Vector3d();
  const vitrel::Matrix4x4f view_proj = camera != nullptr ? camera->GetViewProjMatrix() : vitrel::Matrix4x4f::Identity();

  // A change of the render-effect word also rebuilds: it picks the effect
  // (lit or not) and whether the layer's light style applies, and with a
  // still camera the ground would otherwise keep its old look.
  const int32_t effect_value = states != nullptr ? states->GetInt(kIntStateBackgroundEffect) : 0;
  // Two empty queues count as nothing cached, so an effect that queued no command is laid out
  // again on the next frame.
  bool rebuild = (queue_.Empty() && blended_queue_.Empty()) ||
                 (states != nullptr && states->GetBool(kBoolStateBackgroundDirty)) || effect_value != effect_value_;
  // The matrix is compared byte by byte without a tolerance, so even the smallest change in it
  // rebuilds.
  rebuild = rebuild || mode != map_mode_ || state != map_state_ || time != map_time_ || zoom != zoom_ ||
            target.x != target_.x || target.y != target_.y || target.z != target_.z ||
            memcmp(view_proj.m, view_proj_.m, sizeof(view_proj.m)) != 0;
  // effect_value_ is left out here because Rebuild still needs the old value to see whether the
  // effect must be made again.
  if (rebuild) {
    map_mode_ = mode;
    map_state_ = state;
    map_time_ = time;
    zoom_ = zoom;
    target_ = target;
    view_proj_ = view_proj;
  }
  return rebuild;
}

void BackgroundLayoutNode::Rebuild(vitrel::LayoutParameter* lp) {
  vitrel::Framework* framework = lp->GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // Emptied before the effect fills them; otherwise the commands of the last layout would be
  // queued again beside the new ones.
  queue_.Clear();
  blended_queue_.Clear();
  vitrel::RefQueue<vitrel::Renderer>* previous_queue = lp->GetQueue(0);
  vitrel::RefQueue<vitrel::Renderer>* previous_blended = lp->GetQueue(1);
  lp->SetQueues(&queue_, &blended_queue_);

  const int32_t value = states != nullptr ? states->GetInt(kIntStateBackgroundEffect) : 0;
  const std::vector<uint8_t>* record = nullptr;
  // Without the light-style bit the record stays null, and ChooseBackgroundEffect then cannot
  // answer 604.
  if ((value & kBackgroundLightStyleBit) != 0 && services_ != nullptr) {
    const int32_t zoom = states != nullptr ? static_cast<int32_t>(states->GetFloat(kFloatStateNodeZoom)) : 0;
    record = services_->FindLightStyleRecord(GetRecord().layer_id, zoom);
  }
  void* previous_record = lp->GetContext(kBackgroundRecordSlot);
  lp->SetContext(kBackgroundRecordSlot, const_cast<std::vector<uint8_t>*>(record));
  // The layer's own light-shadow style for the zoom, while the lit effects
  // are on.
  BackgroundLayerContext layer;
  layer.visible_tiles = GetLayerInput().group.Get();
  if ((value & kBackgroundLightStyleBit) != 0) {
    if (StyleObject* own = GetLayerInput().light_style.Get()) {
      const int32_t zoom = states != nullptr ? static_cast<int32_t>(states->GetFloat(kFloatStateNodeZoom)) : 0;
      layer.light_style = own->LookupSubStyle(zoom);
    }
  }
  void* previous_layer = lp->GetContext(kBackgroundLayerSlot);
  // The context object lives on this call's stack, so the slot must get its previous pointer back
  // before the method returns.
  lp->SetContext(kBackgroundLayerSlot, &layer);

  BackgroundSettings* shared = shared_ != nullptr ? shared_ : &own_settings_;
  const int32_t effect_id = ChooseBackgroundEffect(view_type_, record);
  // A rebuild caused by the camera alone keeps the effect. It is made again when there is none,
  // when the render-effect word changed, or when the settings hold another id than the one just
  // chosen.
  if (!effect_ || value != effect_value_ || effect_id != shared->effect_id) {
    shared->effect_id = effect_id;
    effect_value_ = value;
    effect_ = services_ != nullptr ? services_->CreateEffect(effect_id) : vitrel::SmartPtr<BackgroundEffect>();
  }
  if (!updater_ && services_ != nullptr) updater_ = services_->CreateUpdater(shared->effect_id);

  void* previous_updater = lp->GetContext(kBackgroundUpdaterSlot);
  void* previous_settings = lp->GetContext(kBackgroundSettingsSlot);
  lp->SetContext(kBackgroundUpdaterSlot, updater_.Get());
  lp->SetContext(kBackgroundSettingsSlot, &own_settings_);
  if (effect_) {
    effect_->Layout(lp);
    ++rebuilds_;
  }
  lp->SetContext(kBackgroundSettingsSlot, previous_settings);
  lp->SetContext(kBackgroundUpdaterSlot, previous_updater);
  lp->SetContext(kBackgroundLayerSlot, previous_layer);
  lp->SetContext(kBackgroundRecordSlot, previous_record);
  lp->SetQueues(previous_queue, previous_blended);
}

void BackgroundLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  if (lp == nullptr) return;
  vitrel::Framework* framework = lp->GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // Returns before anything is compared or queued. The cache and the stored values stay as they
  // are, so a change made meanwhile is noticed once the background is laid out again.
  if (states != nullptr && (states->GetBool(kBoolStateBackgroundOffFirst) ||
                            states->GetBool(kBoolStateBackgroundOffSecond) || states->GetBool(kBoolStateDirect2D))) {
    return;
  }
  // The node's record (node, style, layer) for the effect's layout.
  MapCoreLayoutNode::DoLayout(lp);
  if (NeedsRebuild(lp)) Rebuild(lp);
  // Comes after the rebuild, which may have only just made the updater.
  if (updater_) {
    vitrel::Camera* camera = lp->GetCamera();
    updater_->Run(framework, camera != nullptr ? camera->GetOrigin() : vitrel::Vector3d(), 1.0f, 1.0f);
    if (update_list_) update_list_->AddOnce(updater_.Get());
  }
  // The cached commands reach the frame through the layer's render queue.
  LayOutThroughLayerQueue(lp, [this, lp] {
    for (size_t i = 0; i < queue_.Size(); ++i) lp->AddRenderer(queue_.GetAt(i));
    for (size_t i = 0; i < blended_queue_.Size(); ++i) lp->AddRenderer(blended_queue_.GetAt(i));
  });
}

}  // namespace maco
