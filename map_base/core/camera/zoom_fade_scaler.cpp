/*
 * Keeps a fade scale up to date from the fractional zoom while registered as a frame listener.
 * Enable stores the settings, reads the keys and adds or removes the listener; each frame then
 * calls UpdateZoomFadeScale, which publishes the scale through an atomic. The stored framework
 * pointer and the on flag decide which list has to be left later, so they must match the actual
 * registration.
 */
#include "map_base/core/camera/zoom_fade_scaler.h"

#include <math.h>

#include "map_base/core/grid/grid_state_ids.h"
#include "render/base/log.h"
#include "render/base/observer_list.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

constexpr char kZoomFadeLogTag[] = "maps";

// Adding and removing each bind a new observer, so removal relies on observers with the same
// scaler and method comparing equal.
vitrel::StateObserver ZoomFadeCallback(ZoomFadeScaler* scaler) {
  return vitrel::StateObserver::Bind(scaler, &ZoomFadeScaler::UpdateZoomFadeScale);
}

// A key from the state table; outside (0, 1] the default.
float ZoomFadeKey(vitrel::StateMachine* states, int32_t id, float fallback) {
  // Without a state machine the value is 0, which is out of range and so selects the fallback.
  const float value = states != nullptr ? states->GetFloat(id) : 0.0f;
  return (value > 0.0f && value <= 1.0f) ? value : fallback;
}

}  // namespace

ZoomFadeScaler::ZoomFadeScaler() = default;

ZoomFadeScaler::~ZoomFadeScaler() {
  if (on_ && framework_ != nullptr) framework_->RemoveFrameListener(kZoomFadeFrameList, ZoomFadeCallback(this));
}

ZoomFadeScaler* ZoomFadeScaler::GetShared() {
  // Never destroyed: render effects of any view may read it until the end.
  static ZoomFadeScaler* shared = new ZoomFadeScaler();
  return shared;
}

void ZoomFadeScaler::Enable(vitrel::Framework* framework, bool on, int32_t mode) {
  // Changed key states are not picked up by a repeated call with the same flag and mode; Disable
  // first, or change one of them.
  if (configured_ && on_ == on && GetFadeMode() == mode) return;
  // This has to happen before framework_ is overwritten, as that is the only link to the old list.
  if (on_ && framework_ != nullptr && framework_ != framework) {
    framework_->RemoveFrameListener(kZoomFadeFrameList, ZoomFadeCallback(this));
  }
  on_ = on;
  mode_.store(mode, std::memory_order_relaxed);
  configured_ = true;
  framework_ = framework;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  low_key_.store(ZoomFadeKey(states, kFloatStateZoomFadeLowKey, kDefaultLowKey), std::memory_order_relaxed);
  second_key_.store(ZoomFadeKey(states, kFloatStateZoomFadeSecondKey, kDefaultKey), std::memory_order_relaxed);
  third_key_.store(ZoomFadeKey(states, kFloatStateZoomFadeThirdKey, kDefaultKey), std::memory_order_relaxed);
  fourth_key_.store(ZoomFadeKey(states, kFloatStateZoomFadeFourthKey, kDefaultKey), std::memory_order_relaxed);
  // A null framework still leaves the scaler configured, with default keys and no listener.
  if (framework == nullptr) return;
  if (on) {
    framework->AddFrameListener(kZoomFadeFrameList, ZoomFadeCallback(this));
  } else {
    framework->RemoveFrameListener(kZoomFadeFrameList, ZoomFadeCallback(this));
  }
}

void ZoomFadeScaler::Disable(vitrel::Framework* framework) {
  // After Enable with the flag off this does nothing, so the scaler stays configured.
  if (!on_ || !configured_ || framework != framework_) return;
  // The scale, keys and mode keep their last values for readers.
  configured_ = false;
  on_ = false;
  if (framework != nullptr) framework->RemoveFrameListener(kZoomFadeFrameList, ZoomFadeCallback(this));
}

void ZoomFadeScaler::UpdateZoomFadeScale(vitrel::Framework* framework) {
  float scale = 1.0f;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  const float zoom = states != nullptr ? states->GetFloat(kFloatStateStyleZoom) : 0.0f;
  // truncf rounds towards zero, so -0.3 keeps the fraction -0.3 rather than 0.7 and fails the
  // range check below.
  const float fraction = zoom - truncf(zoom);
  // One local copy keeps the comparison and the division on the same key even if Enable stores a
  // new one meanwhile. The key is always above 0, so the division is defined: 12.25 with key 0.5
  // gives 0.5.
  const float low = GetLowKey();
  if (fraction >= 0.0f && fraction <= low) scale = fraction / low;
  zoom_level_scale_.store(scale, std::memory_order_relaxed);
  VITREL_LOGI(kZoomFadeLogTag, "[this=%p]zoom=%f, zoomLevel=%f, m_zoomLevelScale=%f, m_zoomFadeLowKey=%f",
              static_cast<void*>(this), zoom, fraction, scale, low);
}

}  // namespace maco
