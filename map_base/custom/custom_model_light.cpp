/*
 * Edits the light lists of a framework's main pipeline: it adds and removes point and spot lights
 * and moves a directional one. The list operations start from GetFramework and go through the
 * render view and pipeline to the pipeline context, giving null or false when a link is absent. No
 * link of that chain is cached here, so a call works on the lists of the moment.
 */
#include "map_base/custom/custom_model_light.h"

#include "map_base/custom/custom_scene.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/technique.h"

namespace maco {

namespace {

vitrel::PipelineContext* MainContext(vitrel::Framework* framework) {
  vitrel::RenderView* view = framework != nullptr ? framework->GetRenderView() : nullptr;
  auto* pipeline = view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
  return pipeline != nullptr ? pipeline->GetContext() : nullptr;
}

}  // namespace

bool ModelLightController::SetLightPosition(double x, double y, double z) {
  vitrel::LightList* lights = owner_ != nullptr ? owner_->GetDirectionalLights() : nullptr;
  if (lights == nullptr) return false;
  bool moved = false;
  lights->ForEach([&](vitrel::LightObj* light) {
    // The callback cannot stop ForEach, so the flag keeps the lights after the first match where
    // they are.
    if (moved || light->GetKind() != vitrel::kLightDirectional || light->GetState() != vitrel::kLightActive) return;
    light->SetWorldPosition(x, y, z);
    moved = true;
  });
  return moved;
}

ModelLightInterface::~ModelLightInterface() = default;

// A framework set by hand wins. Otherwise the host's scene is asked on each call, and one that is
// not a CustomScene gives null.
vitrel::Framework* ModelLightInterface::GetFramework() const {
  if (framework_ != nullptr) return framework_;
  auto* scene = host_ != nullptr ? dynamic_cast<CustomScene*>(host_->GetScene()) : nullptr;
  return scene != nullptr ? scene->GetOwner() : nullptr;
}

ModelLightController* ModelLightInterface::GetLightController() {
  if (!controller_) controller_ = std::make_unique<ModelLightController>(this);
  return controller_.get();
}

vitrel::LightList* ModelLightInterface::GetLightList() const {
  vitrel::PipelineContext* context = MainContext(GetFramework());
  return context != nullptr ? context->GetConfiguredLights() : nullptr;
}

vitrel::LightList* ModelLightInterface::GetDirectionalLights() const {
  vitrel::PipelineContext* context = MainContext(GetFramework());
  return context != nullptr ? context->GetDirectionalLights() : nullptr;
}

vitrel::SmartPtr<vitrel::LightObj> ModelLightInterface::CreateLight(int32_t kind) {
  vitrel::LightList* list = GetLightList();
  if (list == nullptr) return nullptr;
  auto light = vitrel::MakeSmart<vitrel::LightObj>(kind);
  // The id is set before Add, so the list receives a light that already has one.
  light->SetId(vitrel::NextLightId());
  if (!list->Add(light.Get())) return nullptr;
  return light;
}

// The kind must match as well: a spot light given to DestroyLightA returns false and stays listed.
bool ModelLightInterface::DestroyLight(vitrel::LightObj* light, int32_t kind) {
  vitrel::LightList* list = GetLightList();
  if (list == nullptr || light == nullptr || light->GetKind() != kind) return false;
  return list->Remove(light);
}

vitrel::SmartPtr<vitrel::LightObj> ModelLightInterface::CreateLightA() { return CreateLight(vitrel::kLightPoint); }
vitrel::SmartPtr<vitrel::LightObj> ModelLightInterface::CreateLightB() { return CreateLight(vitrel::kLightSpot); }
bool ModelLightInterface::DestroyLightA(vitrel::LightObj* light) { return DestroyLight(light, vitrel::kLightPoint); }
bool ModelLightInterface::DestroyLightB(vitrel::LightObj* light) { return DestroyLight(light, vitrel::kLightSpot); }

uint32_t GetModelLightInterfaceKey() {
  // Drawn on the first call and the same from then on; the language makes this initialisation safe
  // across threads.
  static const uint32_t key = static_cast<uint32_t>(vitrel::NextUniqueId());
  return key;
}

}  // namespace maco
