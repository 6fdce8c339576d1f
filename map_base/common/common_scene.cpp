/*
 * Requests the global batch version on three occasions: the application becoming active, a forcing
 * scene operation, and a culling pass that finds the last request too old. All of them send
 * through SendBatchVersionRequest and note the time in `last_batch_request_`, so a request from
 * one also puts off the next one from culling. OnStart and OnShut pair up around the activity
 * observer, with `observing_` recording whether it is registered.
 */
#include "map_base/common/common_scene.h"

#include <inttypes.h>

#include <string>

#include "map_base/common/common_constants.h"
#include "map_base/common/common_layers.h"
#include "map_base/core/cull/cull_types.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/param/core_user_parameter.h"
#include "qtk/clock.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

CoreUserParameter* GetCoreUserParameter(const vitrel::Framework* framework) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  if (slots == nullptr) return nullptr;
  // The slot is an untyped pointer, so whatever fills it must store a CoreUserParameter* for this
  // cast to hold. An empty slot comes back as null.
  return static_cast<CoreUserParameter*>(slots[kCoreUserParameterUserSlot]);
}

CommonScene::CommonScene() : clock_(&qtk::WallClockMicros) {}

CommonScene::~CommonScene() {
  // A scene destroyed without OnShut still leaves the activity observer.
  if (observing_) OnShut();
}

bool CommonScene::Initialize(vitrel::Framework* framework) {
  // Running the rest twice would replace the switches record and lose a show state that
  // UpdateState has set since.
  if (IsInitialized()) return true;
  vitrel::Scene::Initialize(framework);
  SetSwitches(vitrel::MakeSmart<vitrel::SceneSwitches>(true, true, true, 1).Get());
  SetInitialized(true);
  return true;
}

// OnStart and OnShut both build their observer here, so adding and removing name the same object
// and method.
vitrel::StateObserver CommonScene::ActivityObserver() {
  return vitrel::StateObserver::Bind(this, &CommonScene::OnActivityChanged);
}

void CommonScene::OnStart() {
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr || observing_) return;
  // Keeps the result of the call: after a refused registration OnShut has nothing to remove and a
  // later OnStart tries again.
  observing_ = states->AddObserver(vitrel::kStateTableInt, kIntStateAppActivity, ActivityObserver(), this);
}

void CommonScene::OnShut() {
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states != nullptr && observing_) {
    states->RemoveObserver(vitrel::kStateTableInt, kIntStateAppActivity, ActivityObserver(), this);
  }
  // Cleared even without a state machine, so the destructor does not shut the scene a second time
  // and OnStart can register again.
  observing_ = false;
}

void CommonScene::OnActivityChanged(const int32_t* value) {
  if (value != nullptr) OnResumePauseStateChange(*value);
}

void CommonScene::OnResumePauseStateChange(const int32_t& value) {
  if (value != kAppActivityFirstActive && value != kAppActivityActiveAgain) return;
  VITREL_LOGI(kLogTagMaps, "[this=%p]RequestGlobalBatchVersion OnResumePauseStateChange %d", static_cast<void*>(this),
              value);
  RequestGlobalBatchVersion();
}

CoreUserParameter* CommonScene::GetCoreUserParameter() const { return maco::GetCoreUserParameter(GetFramework()); }

void CommonScene::SendBatchVersionRequest() {
  DataAccessMgr* access = GetDataAccessMgr(GetFramework());
  if (access == nullptr) return;
  // The style group file the view shows and its device grade.
  CoreUserParameter* user = GetCoreUserParameter();
  // Without core user parameters the request still goes out, with kNone for both texts.
  static const std::string kNone;
  access->RequestGlobalBatchVersion(user != nullptr ? user->GetViewTexts().GetCurrentGroupFile() : kNone,
                                    user != nullptr ? user->GetViewTexts().GetDeviceGrade() : kNone);
}

void CommonScene::RequestGlobalBatchVersion() {
  SendBatchVersionRequest();
  // SetMicrosClock may have stored an empty function, and calling that would throw, so the wall
  // clock steps in.
  const int64_t micros = clock_ ? clock_() : qtk::WallClockMicros();
  // The cast drops the fraction: 5,900,000 microseconds are noted as 5 seconds.
  last_batch_request_ = static_cast<int64_t>(static_cast<double>(micros) * kSecondsPerMicro);
}

void CommonScene::UpdateState(int32_t op, void* data) {
  switch (op) {
    case kSceneOpShowState: {
      vitrel::SceneSwitches* switches = GetSwitches();
      if (data == nullptr || switches == nullptr) return;
      // `data` is read as one byte and any nonzero value means show, so 2 counts as true.
      const bool show = *static_cast<const uint8_t*>(data) != 0;
      if (switches->IsShown() != show) switches->SetShow(show);
      return;
    }
    case kSceneOpResetVisibleGrid:
    case kSceneOpResetAll: {
      // A missing source or one of another class fails the cast and is left alone.
      auto* screen = dynamic_cast<ScreenSource*>(GetSource());
      if (screen != nullptr) screen->ResetKeys();
      return;
    }
    case kSceneOpStyleChanged: {
      CoreUserParameter* user = GetCoreUserParameter();
      if (user != nullptr) user->RefreshZoomColors();
      return;
    }
    case kSceneOpForceUpdateBatch:
      VITREL_LOGI(kLogTagMaps, "[this=%p]SOP_OPERATE_FORCE_UPDATE_BATCH", static_cast<void*>(this));
      RequestGlobalBatchVersion();
      return;
    default:
      return;
  }
}

void CommonScene::OnCulling(vitrel::VisitorParameter* param) {
  vitrel::Framework* framework = GetFramework();
  if (framework != nullptr) {
    // Integer division gives whole seconds, the unit of `last_batch_request_`: 7,200,500 ms become
    // 7200. Both times must count from the same origin for their difference to be an age.
    const int64_t now = framework->GetFrameRecord().logic_begin_ms.load() / kMillisPerSecond;
    if (now - last_batch_request_ >= kBatchVersionRequestInterval) {
      // Sends directly instead of through RequestGlobalBatchVersion, so that the time noted is the
      // frame's own `now` and the clock is not read again.
      SendBatchVersionRequest();
      last_batch_request_ = now;
      VITREL_LOGI(kLogTagMaps, "[this=%p]RequestGlobalBatchVersion OnCulling %" PRId64 ", %" PRId64,
                  static_cast<void*>(this), now, now);
    }
  }
  MapCoreScene::OnCulling(param);
}

// The empty override keeps the inherited version of this stage from running.
void CommonScene::OnStage1(vitrel::VisitorParameter* param) { (void)param; }

MaskInfo* CommonScene::GetMaskInfo(CommonScene* scene) {
  if (scene == nullptr) return nullptr;
  vitrel::SmartPtr<MapCoreLayer> layer = scene->FindLayer(kMaskLayerId);
  auto* mask = dynamic_cast<MaskLayer*>(layer.Get());
  // The scene keeps its own reference to the layer.
  return mask != nullptr ? mask->GetMaskInfo() : nullptr;
}

}  // namespace maco
