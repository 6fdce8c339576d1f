/*
 * Switches weather effects by writing flags and float parameters into the renderer's state
 * machine. An update of ripples or raindrops first calls wanted(), which picks up the framework
 * from the layout and tests zoom and pitch, then requests frames if the effect is on, and lastly
 * publishes the result through doProcessVisable(). While no framework is known, nothing is
 * written. Lightning only logs its changes.
 */
#include "scene/weather/map_weather_components.h"

#include <utility>

#include "map_base/core/param/core_frame_requests.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "smartmap/scene_component_manager.h"

namespace veld {

namespace {

vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

}  // namespace

MapWeatherComponent::MapWeatherComponent(int32_t kind, vitrel::SmartPtr<MapData> data)
    : MapComponent(kind, nullptr), data_(std::move(data)) {}

MapWeatherComponent::~MapWeatherComponent() = default;

void MapWeatherComponent::onVisibilityChanged(bool visible) {
  // Only hiding acts at once. Becoming visible writes nothing here, because the effect also
  // depends on zoom and pitch, which update() checks.
  if (!visible) doProcessVisable(false);
}

bool MapWeatherComponent::wanted(vitrel::LayoutParameter* layout, int32_t minPitch, int32_t maxPitch) {
  // The framework is taken from the first layout that offers one and then kept, so later calls can
  // do without a layout.
  if (framework_ == nullptr && layout != nullptr) framework_ = layout->GetFramework();
  vitrel::StateMachine* states = StatesOf(framework_);
  if (states == nullptr || data_ == nullptr) return false;
  const float zoom = states->GetFloat(vitrel::kFloatStateZoom);
  const float pitch = states->GetFloat(vitrel::kFloatStateCameraPitch);
  // Both ends of each range are included, and the whole-number limits are compared with fractional
  // values: with a maximum zoom of 16, 16.0 passes and 16.2 does not.
  return zoom >= static_cast<float>(data_->getMinZoom()) && zoom <= static_cast<float>(data_->getMaxZoom()) &&
         pitch >= static_cast<float>(minPitch) && pitch <= static_cast<float>(maxPitch);
}

void MapWeatherComponent::requestFrames(int32_t frameRate) {
  // A rate of zero or less makes no request, so a configuration can leave the frame rate alone.
  if (frameRate >= 1 && framework_ != nullptr) {
    CoreFrameRequests::RequireRenderEx(framework_, kWeatherRenderRequestKey, frameRate);
  }
}

// ---------------------------------------------------------------------------

MapRipplesComponent::MapRipplesComponent(vitrel::SmartPtr<RipplesData> data)
    : MapWeatherComponent(kComponentKindRipples, vitrel::SmartPtr<MapData>(data.Get())) {
  if (data) setConfigWithString(data->configuration);
}

// The flag lives in the state machine and would outlast the component, leaving the effect on. It
// is cleared here and not in the base class, since by then this class's doProcessVisable() can no
// longer be reached.
MapRipplesComponent::~MapRipplesComponent() { doProcessVisable(false); }

bool MapRipplesComponent::setConfigWithString(const std::string& text) {
  // Empty text keeps the current configuration. New values are not sent from here; they reach the
  // renderer with the next doProcessVisable(true).
  if (text.empty()) return false;
  VELD_LOGI(kWeatherLogTag, "[this=%p]setConfigWithString %s", static_cast<void*>(this), text.c_str());
  config_.parse(text);
  return true;
}

void MapRipplesComponent::update(vitrel::LayoutParameter* layout) {
  // Must run before the null check below, because wanted() is what fills in `framework_` on the
  // first update.
  const bool on = wanted(layout, config_.minPitchAngle, config_.maxPitchAngle);
  if (framework_ == nullptr || data_ == nullptr) return;
  if (on) requestFrames(config_.frameRate);
  // Called for false as well, so that leaving the zoom or pitch range turns the effect off.
  doProcessVisable(on);
}

void MapRipplesComponent::doProcessVisable(bool on) {
  vitrel::StateMachine* states = StatesOf(framework_);
  if (data_ == nullptr || states == nullptr) return;
  states->SetBool(smartmap::kBoolStateRipplesEffect, on);
  VELD_LOGI(kWeatherLogTag, "[this=%p]Ripples on:%i, m_intensity:%f, m_ratio:%f, m_uvRatio:%f, m_normalStrength:%f",
            static_cast<void*>(this), on ? 1 : 0, config_.intensity, config_.ratio, config_.uvRatio,
            config_.normalStrength);
  // Switching off leaves the old parameters in the state machine; they are written again on each
  // call with true.
  if (!on) return;
  const float values[] = {config_.intensity, config_.ratio, config_.uvRatio, config_.normalStrength};
  // The order of the array must match the order of the state ids, which are consecutive:
  // `uvRatio`, at index 2, goes to kFloatStateRipplesFirst + 2.
  for (int32_t i = 0; i < 4; ++i) states->SetFloat(kFloatStateRipplesFirst + i, values[i]);
}

// ---------------------------------------------------------------------------

MapRaindropComponent::MapRaindropComponent(vitrel::SmartPtr<RaindropData> data)
    : MapWeatherComponent(kComponentKindRaindrop, vitrel::SmartPtr<MapData>(data.Get())) {
  VELD_LOGI(kWeatherLogTag, "[this=%p]MapRaindropComponent(RaindropData * raindropData)", static_cast<void*>(this));
  if (data) setConfigWithString(data->configuration);
}

MapRaindropComponent::~MapRaindropComponent() {
  // Does nothing if no framework was ever picked up, for instance when the component is destroyed
  // before its first update.
  doProcessVisable(false);
  VELD_LOGI(kWeatherLogTag, "[this=%p]~MapRaindropComponent()", static_cast<void*>(this));
}

bool MapRaindropComponent::setConfigWithString(const std::string& text) {
  if (text.empty()) return false;
  VELD_LOGI(kWeatherLogTag, "[this=%p]setConfigWithString %s", static_cast<void*>(this), text.c_str());
  config_.parse(text);
  return true;
}

void MapRaindropComponent::update(vitrel::LayoutParameter* layout) {
  const bool on = wanted(layout, config_.minPitchAngle, config_.maxPitchAngle);
  if (framework_ == nullptr || data_ == nullptr) return;
  if (on) requestFrames(config_.frameRate);
  doProcessVisable(on);
}

void MapRaindropComponent::doProcessVisable(bool on) {
  vitrel::StateMachine* states = StatesOf(framework_);
  if (data_ == nullptr || states == nullptr) return;
  states->SetBool(smartmap::kBoolStateRaindropEffect, on);
  VELD_LOGI(kWeatherLogTag, "[this=%p]Raindrop State:%i", static_cast<void*>(this), on ? 1 : 0);
  if (!on) return;
  const float values[] = {config_.dropAmount, config_.dropSize, config_.foggy,
                          config_.offset,     config_.gray,     config_.speed};
  // The count must agree with the array above: six values, with `speed` going to
  // kFloatStateRaindropFirst + 5. A new parameter needs its place in the array, the bound and the
  // id range.
  for (int32_t i = 0; i < 6; ++i) states->SetFloat(kFloatStateRaindropFirst + i, values[i]);
}

// ---------------------------------------------------------------------------

MapLightningComponent::MapLightningComponent(vitrel::SmartPtr<LightningData> data)
    : MapWeatherComponent(kComponentKindLightning, vitrel::SmartPtr<MapData>(data.Get())) {
  // Unlike the other two components, this one reads no configuration from its data.
  VELD_LOGI(kWeatherLogTag, "[this=%p]MapLightningComponent(LightningData *lightningData)", static_cast<void*>(this));
}

MapLightningComponent::~MapLightningComponent() {
  doProcessVisable(false);
  VELD_LOGI(kWeatherLogTag, "[this=%p]~MapLightningComponent()", static_cast<void*>(this));
}

void MapLightningComponent::doProcessVisable(bool on) {
  VELD_LOGI(kWeatherLogTag, "[this=%p]Lightning bVisable:%d", static_cast<void*>(this), on ? 1 : 0);
}

}  // namespace veld
