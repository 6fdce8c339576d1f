// The common component host: the first component of every map view, made by
// the common scene's "com" element. When the builder hands it its scene it
// registers the render engine's shared technique libraries with the render
// manager and puts the view-wide services into itself, each under its own
// static key: the depth read-back first, then the weather requester, the
// weather playback, the custom-model interface and the common collision.
//
// Those four belong to subsystems above the map core, so the host does not
// make them itself. The common plugin files the common collision with the
// host it makes (the collision kinds reach it from the start). For the
// others the view installs a maker per service in its framework's
// CommonServiceMakers (the weather services from the view's set-up), and
// the host runs them in order when it gets its scene; the custom-model
// interface defaults to the one the view's custom-model factory makes. A
// service without a maker, or whose maker answers none, is not filed.
//
// FrameworkDepthCaptureSource is the depth read-back's view side over a
// framework: its render callback hangs after the depth-normal pre-pass of
// the render view's pipeline, inside the pre-pass target, and reads that
// target's packed depth with the render system.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "map_base/core/node/depth_readback_component.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/scenes/component_table.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_system.h"

namespace vitrel {
class Framework;
class RenderManager;
class RenderParameter;
class RenderPipeline;
class Scene;
}  // namespace vitrel

namespace maco {

class FrameworkDepthCaptureSource : public DepthCaptureSource {
 public:
  // Where the callback hangs: the after list of the depth-normal pre-pass.
  static constexpr int32_t kCallbackList = 1;
  static constexpr int32_t kCallbackStage = 1003;

  explicit FrameworkDepthCaptureSource(vitrel::Framework* framework) : framework_(framework) {}
  // Leaves the pre-pass when still installed.
  ~FrameworkDepthCaptureSource() override;

  // Hangs the callback after the pre-pass of the render view's main
  // pipeline (its default one when no main pipeline is set); false without
  // such a pipeline. The callback runs on the render thread in frames that
  // draw the pre-pass, with its target bound.
  bool InstallRenderCallback(std::function<void()> callback) override;
  void RemoveRenderCallback() override;
  // The framework camera's viewport, target point and view-projection
  // matrix, its elevation and rotation (a map-core
  // camera's; 0 for another camera), the zoom (float state 57) and the
  // capture mode (int state 30). The pre-pass target is the viewport times
  // the pipeline's render scale. The packed depth's alpha is its lowest
  // byte, no coverage, so the alpha test is off.
  bool GetCaptureView(CaptureView* view) override;
  // The render system's synchronous read of the bound target's first
  // colour attachment; `done` runs before it returns.
  bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, ReadDone done) override;

 private:
  static void OnStageDrawn(void* context, vitrel::RenderParameter* parameter);
  vitrel::RenderPipeline* FindPipeline() const;

  vitrel::Framework* framework_;
  std::function<void()> callback_;
  // The registry the callback hangs in (kept alive until it is removed).
  vitrel::SmartPtr<vitrel::StageRegistry> registry_;
  vitrel::RenderPipeline* pipeline_ = nullptr;
  // Render thread: reused between reads.
  vitrel::ReadPixelResult read_;
};

// The services the host makes after the read-back, in their order.
enum class CommonService : int32_t {
  kWeather = 0,
  kWeatherPlay = 1,
  kCustomModel = 2,
};
inline constexpr int32_t kCommonServiceCount = 3;

// Static keys of the services the host files under keys of its own (the
// common collision has the common plugin's key).
inline constexpr uint32_t kWeatherServiceKey = 0x4D430206u;
inline constexpr uint32_t kWeatherPlayServiceKey = 0x4D430207u;
inline constexpr uint32_t kCustomModelServiceKey = 0x4D430208u;

// Makes one service for the host (which holds the services made before
// it); null: none.
using CommonServiceMake = std::function<std::unique_ptr<vitrel::Component>(vitrel::Framework*, vitrel::ComponentHost*)>;

// The view's makers of the services after the read-back, by service. Set on
// the view's logic thread before its map core is built; read once by the
// host when it gets its scene.
class CommonServiceMakers : public vitrel::RegistryObject {
 public:
  // Replaces the maker of `service` (an empty function removes it).
  void Set(CommonService service, uint32_t key, CommonServiceMake make);
  // The maker of `service` and its key; false when there is none.
  bool Get(CommonService service, uint32_t* key, CommonServiceMake* make) const;

 private:
  mutable std::mutex mutex_;
  uint32_t keys_[kCommonServiceCount] = {};
  CommonServiceMake makes_[kCommonServiceCount];
};

inline constexpr vitrel::ServiceKey<CommonServiceMakers> kCommonServiceMakersService{
    vitrel::ServiceSlot::kCommonServiceMakers};

// Installs the maker of `service` in `framework`'s table (made on first
// use); false without a framework or object registry.
bool InstallCommonServiceMaker(vitrel::Framework* framework, CommonService service, uint32_t key,
                               CommonServiceMake make);

// A service object that is no component of its own, owned by the host.
// Take hands it back to the view (on the view's logic thread, once nothing
// reads it: the view's shut-down, where it must go before what it uses).
template <typename T>
class OwnedService : public vitrel::Component {
 public:
  explicit OwnedService(std::unique_ptr<T> object) : object_(std::move(object)) {}
  T* Get() const { return object_.get(); }
  std::unique_ptr<T> Take() { return std::move(object_); }

 private:
  std::unique_ptr<T> object_;
};

// The object of the owned service under `key` in `host`, or null.
template <typename T>
T* FindOwnedService(vitrel::ComponentHost* host, uint32_t key) {
  auto* service = host != nullptr ? dynamic_cast<OwnedService<T>*>(host->GetComponent(key)) : nullptr;
  return service != nullptr ? service->Get() : nullptr;
}

class CommonComponentHost : public vitrel::ComponentHost {
 public:
  CommonComponentHost();
  ~CommonComponentHost() override;

  // Stores the scene, registers the technique libraries and makes the
  // services (once; a later scene only gets handed to them).
  void AttachScene(vitrel::Scene* scene) override;

  // Registers the shared technique libraries with `manager` (each released
  // after registration); the number registered.
  static int32_t RegisterTechniqueLibraries(vitrel::RenderManager* manager);

  // The depth read-back, or null before the host has its scene.
  DepthReadbackComponent* GetDepthReadback();

 private:
  // The services after the read-back, in their order.
  void MakeServices(vitrel::Framework* framework);

  std::unique_ptr<FrameworkDepthCaptureSource> depth_source_;
  bool services_made_ = false;
};

}  // namespace maco
