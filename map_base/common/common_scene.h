// The common scene: the scene of scene type "common". It owns the screen
// source, the three common layers ("mask", "back", "dynamic_mask") and the
// common component. Besides what every map-core scene does, it keeps the
// global batch version of the tile data fresh: it asks the view's data
// access manager for it at most once an hour while the map is culled,
// whenever the application becomes active, and when a scene operation
// forces it. It also gives the render controller the screen mask's record.
//
// Threads: the scene's own thread (the logic thread of its view); the
// observer of the application activity runs where the state machine sets it.
#pragma once

#include <stdint.h>

#include <functional>

#include "map_base/common/common_mask_info.h"
#include "map_base/core/config/map_core_scene.h"
#include "render/base/observer_list.h"

class CoreUserParameter;

namespace vitrel {
class Framework;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

class CommonScene : public MapCoreScene {
 public:
  // The wall clock in microseconds.
  using MicrosClock = std::function<int64_t()>;

  CommonScene();
  ~CommonScene() override;

  // First call: keeps the framework as owner and makes the switches record
  // (show, layout and update set, count 1). Later calls change nothing. True.
  bool Initialize(vitrel::Framework* framework) override;
  // Ops 1 (show switch), 10 and 11 (empty the screen source's keys), 15
  // (reload the style-derived values of the core user parameters) and 54
  // (request the global batch version); every other op is ignored. Nothing
  // reaches the layers.
  void UpdateState(int32_t op, void* data) override;
  // Observes integer engine parameter kIntStateAppActivity.
  void OnStart() override;
  // Stops observing it.
  void OnShut() override;
  // The hourly request, then the map-core scene's culling.
  void OnCulling(vitrel::VisitorParameter* param) override;
  // Nothing.
  void OnStage1(vitrel::VisitorParameter* param) override;

  // Requests the global batch version for the activity values 1 and 2.
  void OnResumePauseStateChange(const int32_t& value);
  // Asks the owner's data access manager for the global batch version and
  // notes the wall-clock time (whole seconds).
  void RequestGlobalBatchVersion();

  // The mask record of the scene's layer with id 0, or null without one.
  static MaskInfo* GetMaskInfo(CommonScene* scene);

  // Seconds of the last global batch-version request; 0 before the first.
  int64_t GetLastBatchVersionRequest() const { return last_batch_request_; }
  // Replaces the wall clock (tests).
  void SetMicrosClock(MicrosClock clock) { clock_ = std::move(clock); }

 private:
  void OnActivityChanged(const int32_t* value);
  vitrel::StateObserver ActivityObserver();
  // The two texts of the request and the request itself.
  void SendBatchVersionRequest();
  CoreUserParameter* GetCoreUserParameter() const;

  int64_t last_batch_request_ = 0;
  MicrosClock clock_;
  bool observing_ = false;
};

// The view's core user parameters in the framework's user slot, or null.
CoreUserParameter* GetCoreUserParameter(const vitrel::Framework* framework);

}  // namespace maco
