/*
 * Sets up the services a scene's component host offers and gives the depth read-back its access to
 * the framework. The first attached scene that has a framework triggers the set-up: technique
 * libraries are registered, the depth capture source and its component are made, then the
 * remaining services come from makers kept in the framework's service table. A maker therefore has
 * to be installed before that scene is attached. The capture source hooks a callback into a
 * pipeline stage, describes the camera's view and copies pixels out of the render system.
 */
#include "map_base/core/node/common_component_host.h"

#include <string.h>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/node/node_state_ids.h"
#include "map_base/core/param/core_camera_angles.h"
#include "map_base/core/param/custom_model_api.h"
#include "render/base/observer_list.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/scene.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/lane_road/lane_road_technique_library.h"
#include "techniques/renderer_technique_library.h"

namespace maco {

// --- the framework's capture source ---------------------------------------------------

FrameworkDepthCaptureSource::~FrameworkDepthCaptureSource() { RemoveRenderCallback(); }

// Prefers the view's main pipeline and falls back to its render queue set. The cast gives null
// when the object found is not a RenderPipeline, so callers must check the result.
vitrel::RenderPipeline* FrameworkDepthCaptureSource::FindPipeline() const {
  vitrel::RenderView* view = framework_ != nullptr ? framework_->GetRenderView() : nullptr;
  if (view == nullptr) return nullptr;
  vitrel::RenderPipelineBase* pipeline = view->GetMainPipeline();
  if (pipeline == nullptr) pipeline = view->GetRenderQueueSet();
  return dynamic_cast<vitrel::RenderPipeline*>(pipeline);
}

// The registry takes a plain function and a context pointer, so the source passes itself as the
// context and gets back to its stored callback here.
void FrameworkDepthCaptureSource::OnStageDrawn(void* context, vitrel::RenderParameter* parameter) {
  (void)parameter;
  auto* self = static_cast<FrameworkDepthCaptureSource*>(context);
  if (self->callback_) self->callback_();
}

// Only one callback can be installed at a time: registry_ is set on success alone and doubles as
// the installed mark, so a second call answers false until RemoveRenderCallback has run.
bool FrameworkDepthCaptureSource::InstallRenderCallback(std::function<void()> callback) {
  if (registry_) return false;
  vitrel::RenderPipeline* pipeline = FindPipeline();
  vitrel::StageRegistry* registry = pipeline != nullptr ? pipeline->GetStageRegistry() : nullptr;
  if (registry == nullptr) return false;
  // Stored before attaching, so that a stage drawn right after the attach already finds it; a
  // refused attach clears it again.
  callback_ = std::move(callback);
  if (!registry->AttachCallback(kCallbackList, kCallbackStage, vitrel::StageCallback{&OnStageDrawn, this})) {
    callback_ = nullptr;
    return false;
  }
  registry_ = registry;
  pipeline_ = pipeline;
  return true;
}

void FrameworkDepthCaptureSource::RemoveRenderCallback() {
  if (!registry_) return;
  // Passes the same list, stage, function and context as the attach, which together name the entry
  // to take out. Without this the registry would keep a pointer to a destroyed source.
  registry_->DetachCallback(kCallbackList, kCallbackStage, vitrel::StageCallback{&OnStageDrawn, this});
  registry_.Reset();
  pipeline_ = nullptr;
}

// Fills the view from the current camera and answers false, with nothing written, when there is no
// camera or no view.
bool FrameworkDepthCaptureSource::GetCaptureView(CaptureView* view) {
  vitrel::Camera* camera = framework_ != nullptr ? framework_->GetCamera() : nullptr;
  if (camera == nullptr || view == nullptr) return false;
  // Brings the matrices up to date before the view-projection matrix is copied below.
  camera->UpdateMatrices();
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  view->x = viewport.x;
  view->y = viewport.y;
  view->width = viewport.width;
  view->height = viewport.height;
  // pipeline_ is set only while a callback is installed. Without it, or with a scale of zero or
  // less, the caller's scale values stay untouched.
  if (pipeline_ != nullptr) {
    const float scale = pipeline_->GetSettings().render_scale;
    if (scale > 0.0f) {
      view->scale_x = scale;
      view->scale_y = scale;
    }
  }
  view->target = camera->GetOrigin();
  memcpy(view->view_proj, camera->GetViewProjMatrix().m, sizeof(view->view_proj));
  // For a camera of another type the elevation and rotation keep what the caller put there.
  if (const auto* map_camera = dynamic_cast<const MapCoreCamera*>(camera)) {
    view->elevation = CameraElevationDegrees(*map_camera);
    view->rotation = CameraRotationDegrees(*map_camera);
  }
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  view->zoom = states != nullptr ? states->GetFloat(kFloatStateNodeZoom) : 0.0f;
  view->capture_mode = states != nullptr ? states->GetInt(kIntStateDepthCaptureMode) : 0;
  view->settings_flags = 0;
  return true;
}

// Copies the pixels into out as tightly packed RGBA8 rows, so out must hold width * height * 4
// bytes. The copy is complete when the call returns: done runs before that on success, and on
// failure it is not called and the answer is false.
bool FrameworkDepthCaptureSource::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out,
                                             ReadDone done) {
  vitrel::RenderSystem* rs = framework_ != nullptr ? framework_->GetRenderSystem() : nullptr;
  if (rs == nullptr || out == nullptr || width <= 0 || height <= 0) return false;
  vitrel::ReadPixelResult& result = read_;
  if (!rs->ReadPixel(result, x, y, width, height, 0, vitrel::kPixelFormatRGBA8) || !result.ok) return false;
  const size_t row = static_cast<size_t>(width) * 4;
  // The stride is tested first, so a negative one is refused before it is cast to an unsigned
  // size. The second test makes sure the last row lies inside the buffer.
  if (result.stride < static_cast<int32_t>(row) ||
      result.pixels.size() < static_cast<size_t>(result.stride) * static_cast<size_t>(height)) {
    return false;
  }
  // Drops the padding of the source rows: with width 100 a row is 400 bytes, and with a stride of
  // 512 row 2 is read at 1024 and written at 800.
  for (int32_t r = 0; r < height; ++r) {
    memcpy(out + row * static_cast<size_t>(r), result.pixels.data() + static_cast<size_t>(result.stride) * r, row);
  }
  if (done) done(true);
  return true;
}

// --- the host ----------------------------------------------------------------------

CommonComponentHost::CommonComponentHost() {}

CommonComponentHost::~CommonComponentHost() {
  // The read-back leaves its source's callback before the source goes.
  DeleteComponents();
}

// Answers how many libraries the manager accepted, which can be fewer than the factories made.
int32_t CommonComponentHost::RegisterTechniqueLibraries(vitrel::RenderManager* manager) {
  if (manager == nullptr) return 0;
  using Factory = vitrel::TechniqueLibrary* (*)();
  // The fourth factory of the set makes no library.
  const Factory factories[] = {vitrel::CreateModelBuildingTechniqueLibrary, vitrel::CreateLaneRoadTechniqueLibrary,
                               vitrel::CreateSkeletonPbrTechniqueLibrary, nullptr,
                               vitrel::CreateCardLabelTechniqueLibrary};
  int32_t registered = 0;
  for (Factory make : factories) {
    vitrel::TechniqueLibrary* library = make != nullptr ? make() : nullptr;
    if (library == nullptr) continue;
    if (manager->AddTechniqueLibrary(library)) ++registered;
    // Gives up the reference the factory returned, whether or not the manager accepted the
    // library.
    library->Release();
  }
  return registered;
}

void CommonComponentHost::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  // The set-up runs once per host. A null scene or one without a framework leaves the mark unset,
  // so a later attach can still do it.
  if (services_made_ || scene == nullptr) return;
  vitrel::Framework* framework = scene->GetFramework();
  if (framework == nullptr) return;
  services_made_ = true;
  vitrel::RenderSystem* rs = framework->GetRenderSystem();
  RegisterTechniqueLibraries(rs != nullptr ? rs->GetRenderManager() : nullptr);

  // Made before the component that gets its bare pointer, and owned by the host so that it
  // outlives that component.
  depth_source_ = std::make_unique<FrameworkDepthCaptureSource>(framework);
  std::unique_ptr<vitrel::Component> depth = std::make_unique<DepthReadbackComponent>(framework, depth_source_.get());
  // A refused service is dropped at once (with the pointer).
  AddComponent(DepthReadbackComponent::kKey, depth);
  MakeServices(framework);
}

// Goes through the services in enum order and adds what each maker returns; a maker that returns
// null leaves its service out.
void CommonComponentHost::MakeServices(vitrel::Framework* framework) {
  vitrel::SmartPtr<CommonServiceMakers> makers = vitrel::ServiceTable(framework).Find(kCommonServiceMakersService);
  for (int32_t i = 0; i < kCommonServiceCount; ++i) {
    const auto service = static_cast<CommonService>(i);
    uint32_t key = 0;
    CommonServiceMake make;
    if (!makers || !makers->Get(service, &key, &make)) {
      // Only the custom model has a built-in maker; another service without an installed one is
      // skipped.
      if (service != CommonService::kCustomModel) continue;
      // The custom-model interface of the view's custom-model factory.
      key = kCustomModelServiceKey;
      make = [](vitrel::Framework* owner, vitrel::ComponentHost*) -> std::unique_ptr<vitrel::Component> {
        vitrel::SmartPtr<ModelApiFactory> factory = FindModelApiFactory(owner);
        std::unique_ptr<ModelApi> model = factory ? factory->CreateModelApi() : nullptr;
        if (!model) return nullptr;
        return std::make_unique<OwnedService<ModelApi>>(std::move(model));
      };
    }
    std::unique_ptr<vitrel::Component> made = make(framework, this);
    // A refused service is dropped at once.
    if (made) AddComponent(key, made);
  }
}

// A later call replaces the earlier maker of the same service, and an empty one makes Get answer
// false again. A service outside the range is ignored.
void CommonServiceMakers::Set(CommonService service, uint32_t key, CommonServiceMake make) {
  const auto i = static_cast<int32_t>(service);
  if (i < 0 || i >= kCommonServiceCount) return;
  std::lock_guard<std::mutex> lock(mutex_);
  keys_[i] = key;
  makes_[i] = std::move(make);
}

bool CommonServiceMakers::Get(CommonService service, uint32_t* key, CommonServiceMake* make) const {
  const auto i = static_cast<int32_t>(service);
  if (i < 0 || i >= kCommonServiceCount) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!makes_[i]) return false;
  if (key != nullptr) *key = keys_[i];
  // Copied out under the lock, so the caller runs the maker without holding the mutex.
  if (make != nullptr) *make = makes_[i];
  return true;
}

// The first call for a framework creates its table of makers, and later calls share it.
bool InstallCommonServiceMaker(vitrel::Framework* framework, CommonService service, uint32_t key,
                               CommonServiceMake make) {
  vitrel::SmartPtr<CommonServiceMakers> makers = vitrel::ServiceTable(framework).FindOrAdd(
      kCommonServiceMakersService, [] { return vitrel::MakeSmart<CommonServiceMakers>(); });
  if (!makers) return false;
  makers->Set(service, key, std::move(make));
  return true;
}

// The cast is unchecked and relies on the component under this key being a DepthReadbackComponent;
// a null lookup stays null.
DepthReadbackComponent* CommonComponentHost::GetDepthReadback() {
  return static_cast<DepthReadbackComponent*>(GetComponent(DepthReadbackComponent::kKey));
}

}  // namespace maco
