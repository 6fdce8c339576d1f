/*
 * Chooses the sky type of a map view and times the fade from the type before it. A map mode
 * operation and the check in every culling step both lead through GetSkySubTypeByState and
 * SetSkyType to SyncMixState. That order matters, because SyncMixState notices a new type by
 * comparing the current type with the target of the last fade. The previous type, the current type
 * and the fade fields therefore have to be read as one shared state.
 */
#include "map_base/sky/env_scene.h"

#include <math.h>
#include <time.h>

#include "qtk/clock.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace maco {

namespace {

constexpr double kMillisPerHour = 3600000.0;

// Local hour of the day (hour + minute / 60) of a wall-clock time in ms.
double LocalHours(double ms) {
  // Serves the log line only; -1 stands for an unset time or one that cannot be converted, and
  // 06:30 gives 6.5.
  if (ms < 0) return -1.0;
  const time_t seconds = static_cast<time_t>(ms / 1000.0);
  struct tm local = {};
  if (localtime_r(&seconds, &local) == nullptr) return -1.0;
  return local.tm_hour + local.tm_min / 60.0;
}

}  // namespace

ScrollSkyConfig DefaultCloudScrollSkyConfig() {
  ScrollSkyConfig config;
  config.duskOffsetSunset = 1.0;
  constexpr int32_t kNaviStates[] = {22, 24, 4, 15};
  for (int32_t mode = 0; mode <= 2; ++mode) {
    for (int32_t time = 0; time <= 1; ++time) {
      for (int32_t state : kNaviStates) config.states.insert(veld::MapModeTimeStateKey(mode, time, state));
    }
  }
  return config;
}

EnvScene::EnvScene() : clock_(&qtk::WallClockMicros) {}

EnvScene::~EnvScene() = default;

bool EnvScene::Initialize(vitrel::Framework* framework) {
  if (IsInitialized()) return true;
  MapCoreScene::Initialize(framework);
  // The settings are copied once, since a repeated call returns above. A view set later, or
  // settings it changes later, do not reach these copies.
  if (view_ != nullptr) {
    scroll_config_ = view_->GetScrollSkyConfig();
    transparent_config_ = view_->GetTransparentSkyConfig();
  }
  scene_state_ = vitrel::MakeSmart<SceneStateBase>();
  SetInitialized(true);
  return true;
}

void EnvScene::UpdateState(int32_t op, void* argument) {
  if (op == kSceneOpMapModeStateChanged) {
    UpdateMapModeState(ReadStateMachineModeState());
    return;
  }
  MapCoreScene::UpdateState(op, argument);
}

void EnvScene::OnCulling(vitrel::VisitorParameter* param) {
  // The sky is settled before the base class culls, so whatever runs in that step sees the types
  // and mix progress of this frame.
  UpdateMapModeStateWithTimer();
  MapCoreScene::OnCulling(param);
}

MapModeState EnvScene::ReadStateMachineModeState() const {
  MapModeState state;
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* machine = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (machine == nullptr) return state;
  state.mapMode = machine->GetInt(vitrel::kIntStateMapMode);
  state.mapTime = machine->GetInt(vitrel::kIntStateMapTime);
  state.mapState = machine->GetInt(vitrel::kIntStateMapState);
  return state;
}

bool EnvScene::IsSkyMixAllowed() const {
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* machine = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return machine != nullptr && machine->GetBool(vitrel::kBoolStateSkyMix);
}

void EnvScene::SetSkyType(int32_t type) {
  // Without this return a repeated type would overwrite the previous one. After day (2) to dusk
  // (3), a second call with 3 would make both 3, and SyncMixState would end the running fade at
  // once.
  if (type == current_type_) return;
  previous_type_ = current_type_;
  current_type_ = type;
}

void EnvScene::UpdateMapModeState(const MapModeState& state) {
  SetSkyType(GetSkySubTypeByState(state));
  SyncMixState();
  VITREL_LOGI(kSkyLogTag, "[this=%p]updateSky mode:%d time:%d state:%d  preSkyType:%d curSkyType:%d\n",
              static_cast<void*>(this), state.mapMode, state.mapTime, state.mapState, previous_type_, current_type_);
}

void EnvScene::UpdateMapModeStateWithTimer() {
  const int64_t now = NowMs();
  double center[3] = {0.0, 0.0, 0.0};
  if (view_ != nullptr) view_->GetMapCenter(center);
  // The full check runs the first time, once syncPeriod has passed, or when the centre has moved
  // far enough. The absolute difference also ends the wait when the wall clock is set back by a
  // whole period. Distance is measured from the last full check and not from the last frame, so
  // slow panning adds up. In between, only the fade advances, which it must do every frame to look
  // smooth.
  if (last_check_ms_ >= 0 && llabs(now - last_check_ms_) < scroll_config_.syncPeriod) {
    const double dx = center[0] - last_check_position_[0];
    const double dy = center[1] - last_check_position_[1];
    const double dz = center[2] - last_check_position_[2];
    if (sqrt(dx * dx + dy * dy + dz * dz) <= kSkyRecheckDistance) {
      SyncMixState();
      return;
    }
  }
  for (int i = 0; i < 3; ++i) last_check_position_[i] = center[i];
  last_check_ms_ = now;
  const MapModeState state = view_ != nullptr ? view_->GetMapModeState() : ReadStateMachineModeState();
  SetSkyType(GetSkySubTypeByState(state));
  VITREL_LOGI(kSkyLogTag, "[this=%p]check sky state  preSkyType:%d skyType:%d", static_cast<void*>(this),
              previous_type_, current_type_);
  SyncMixState();
}

MapSkySubType EnvScene::GetSkySubTypeByState(const MapModeState& state) {
  // Sunrise and sunset refine map time 0 only; otherwise 1 means night and every other value day.
  // Past this test the map time is 0, so a failed lookup below gives day.
  if (scroll_config_.enableAutoSwitch == 0 || GetSunshineProvider() == nullptr || state.mapTime != 0) {
    return state.mapTime == 1 ? kSkyNight : kSkyDay;
  }
  SunshineInfo info;
  if (!GetSunshineInfo(&info)) return state.mapTime == 1 ? kSkyNight : kSkyDay;
  const double now = static_cast<double>(clock_()) / 1000.0;
  const double dawnEnd = info.sunrise + scroll_config_.dawnOffsetSunrise * kMillisPerHour;
  const double duskStart = info.sunset - scroll_config_.duskOffsetSunset * kMillisPerHour;
  // Dusk is what remains after the two tests. With sunrise at 06:00, sunset at 18:00 and offsets
  // of 3 and 2 hours, dawn lasts from 06:00 to 09:00 inclusive, day until just before 16:00, and
  // everything else, before sunrise too, is dusk. Dawn is tested first, so it wins if the offsets
  // make the spans overlap.
  MapSkySubType type = kSkyDusk;
  if (info.sunrise <= now && now <= dawnEnd) {
    type = kSkyDawn;
  } else if (dawnEnd < now && now < duskStart) {
    type = kSkyDay;
  }
  VITREL_LOGI(kSkyLogTag, "sunRise:%f sunSet:%f cur:%f resType:%d", LocalHours(info.sunrise), LocalHours(info.sunset),
              LocalHours(now), static_cast<int>(type));
  return type;
}

bool EnvScene::GetSunshineInfo(SunshineInfo* info) {
  ISunshineProvider* provider = GetSunshineProvider();
  if (info == nullptr || view_ == nullptr || provider == nullptr) return false;
  double center[3] = {0.0, 0.0, 0.0};
  if (!view_->GetMapCenter(center)) return false;
  double longitude = 0.0;
  double latitude = 0.0;
  view_->WorldToLonLat(center, &longitude, &latitude);
  VITREL_LOGI(kSkyLogTag, "request sunshine position:[%f,%f]", longitude, latitude);
  provider->GetSunshine(NowMs(), info, longitude, latitude);
  // A provider that could not answer leaves the times unset; counting every
  // moment as dusk then would be wrong, so the map time decides.
  return info->sunrise >= 0.0 && info->sunset >= 0.0;
}

void EnvScene::SyncMixState() {
  // With no fade allowed or nothing to fade between, the state jumps to finished. Moving the
  // target along keeps a fade from starting late for this same change once mixing is allowed
  // again.
  if (scroll_config_.enableMix == 0 || !IsSkyMixAllowed() || previous_type_ == current_type_) {
    mix_progress_ = 1.0f;
    mix_start_ms_ = -1;
    mix_target_ = current_type_;
    return;
  }
  const int64_t now = NowMs();
  if (mix_target_ == current_type_) {
    if (mix_start_ms_ < 0) return;
    const int64_t elapsed = now - mix_start_ms_;
    if (elapsed <= scroll_config_.mixDuration) {
      // At a duration of 2000 ms, 500 ms elapsed gives 0.25. A duration of 0 divides by 1 instead,
      // and a clock set back gives a negative value that is clamped to 0.
      const double duration = scroll_config_.mixDuration > 0 ? static_cast<double>(scroll_config_.mixDuration) : 1.0;
      double progress = static_cast<double>(elapsed) / duration;
      progress = progress < 0.0 ? 0.0 : (progress > 1.0 ? 1.0 : progress);
      mix_progress_ = static_cast<float>(progress);
    } else if (mix_progress_ < 1.0f) {
      mix_progress_ = 1.0f;
    } else {
      mix_start_ms_ = -1;
      mix_progress_ = 1.0f;
      VITREL_LOGI(kSkyLogTag, "sky switch end %d -> %d", previous_type_, current_type_);
    }
    return;
  }
  // The first sky has no predecessor, so it appears at full progress without a start time. A
  // change during a fade restarts at 0 from the type that was fading in.
  if (previous_type_ != kSkyNone) {
    mix_start_ms_ = now;
    mix_progress_ = 0.0f;
    VITREL_LOGI(kSkyLogTag, "sky switch begin %d -> %d", previous_type_, current_type_);
  }
  mix_target_ = current_type_;
}

EnvScene* FindEnvScene(vitrel::Framework* framework) {
  vitrel::SceneManager* manager = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (manager == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Scene> scene = manager->FindScene(kEnvSceneId);
  // The manager keeps its reference; the scene outlives this call.
  return dynamic_cast<EnvScene*>(scene.Get());
}

bool InstallSunshineProvider(vitrel::Framework* framework, ISunshineProvider* provider) {
  EnvScene* scene = FindEnvScene(framework);
  if (scene == nullptr) return false;
  scene->SetSunshineProvider(provider);
  return true;
}

}  // namespace maco
