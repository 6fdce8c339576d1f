/*
 * Applies grading values to a linked settings record in one pattern: clamp where a range exists,
 * compare with the stored value, write, then raise the dirty flag. The vector setters go through
 * StoreIfChanged, those of the mixer by way of StoreMixer, while temperature and tint take the
 * same steps inline. The record is held by plain pointer and never freed here, so it has to
 * outlive the link.
 */
#include "render/pipeline/color_grading_controls.h"

#include <algorithm>

namespace vitrel {

namespace {

// Channel-mixer weights and the colour-grading ranges.
constexpr float kMixerLimit = 200.0f;
constexpr float kTemperatureLimit = 100.0f;
constexpr float kTintLimit = 100.0f;
constexpr float kHueLimit = 180.0f;
constexpr float kSaturationLimit = 100.0f;
constexpr float kContrastLimit = 100.0f;

// Copies `n` values into `target` when any differs; true when it did.
bool StoreIfChanged(float* target, const float* values, int n) {
  bool changed = false;
  // The tolerance matters only for small values: near 100, neighbouring floats are about 7.6e-6
  // apart, so there any change counts.
  for (int i = 0; i < n; ++i) changed = changed || SettingsDiffer(target[i], values[i]);
  if (!changed) return false;
  for (int i = 0; i < n; ++i) target[i] = values[i];
  return true;
}

// Clamping comes before the comparison, so a weight of 250 is stored as 200 and sending 250 again
// changes nothing.
bool StoreMixer(float* target, const float weights[3]) {
  const float v[3] = {std::clamp(weights[0], -kMixerLimit, kMixerLimit),
                      std::clamp(weights[1], -kMixerLimit, kMixerLimit),
                      std::clamp(weights[2], -kMixerLimit, kMixerLimit)};
  return StoreIfChanged(target, v, 3);
}

}  // namespace

void ColorGradingControls::MarkDirty() {
  if (settings_ != nullptr) settings_->dirty = 1;
}

void ColorGradingControls::SetTemperature(float value) {
  if (settings_ == nullptr) return;
  // A NaN passes the clamp but never compares as different, so the stored temperature stays.
  const float v = std::clamp(value, -kTemperatureLimit, kTemperatureLimit);
  if (!SettingsDiffer(v, settings_->temperature)) return;
  settings_->temperature = v;
  MarkDirty();
}

void ColorGradingControls::SetTint(float value) {
  if (settings_ == nullptr) return;
  const float v = std::clamp(value, -kTintLimit, kTintLimit);
  if (!SettingsDiffer(v, settings_->tint)) return;
  settings_->tint = v;
  MarkDirty();
}

// The filter has no range: components below 0 or above 1 are stored as given.
void ColorGradingControls::SetColorFilter(const float rgb[3]) {
  if (settings_ != nullptr && StoreIfChanged(settings_->color_filter, rgb, 3)) MarkDirty();
}

// Hue is clamped, not wrapped: 190 becomes 180, not -170.
void ColorGradingControls::SetHueSatCon(const float values[3]) {
  if (settings_ == nullptr) return;
  const float v[3] = {std::clamp(values[0], -kHueLimit, kHueLimit),
                      std::clamp(values[1], -kSaturationLimit, kSaturationLimit),
                      std::clamp(values[2], -kContrastLimit, kContrastLimit)};
  if (StoreIfChanged(settings_->hue_sat_con, v, 3)) MarkDirty();
}

void ColorGradingControls::SetRedMixer(const float weights[3]) {
  if (settings_ != nullptr && StoreMixer(settings_->red, weights)) MarkDirty();
}

void ColorGradingControls::SetGreenMixer(const float weights[3]) {
  if (settings_ != nullptr && StoreMixer(settings_->green, weights)) MarkDirty();
}

void ColorGradingControls::SetBlueMixer(const float weights[3]) {
  if (settings_ != nullptr && StoreMixer(settings_->blue, weights)) MarkDirty();
}

// Lift, gamma and gain each read four floats and are stored without a clamp.
void ColorGradingControls::SetLift(const float values[4]) {
  if (settings_ != nullptr && StoreIfChanged(settings_->lift, values, 4)) MarkDirty();
}

void ColorGradingControls::SetGamma(const float values[4]) {
  if (settings_ != nullptr && StoreIfChanged(settings_->gamma, values, 4)) MarkDirty();
}

void ColorGradingControls::SetGain(const float values[4]) {
  if (settings_ != nullptr && StoreIfChanged(settings_->gain, values, 4)) MarkDirty();
}

// Writes the byte without comparing; zero withdraws a pending bake.
void ColorGradingControls::SetDirty(uint8_t dirty) {
  if (settings_ != nullptr) settings_->dirty = dirty;
}

bool ColorGradingControls::IsDirty() const { return settings_ != nullptr && settings_->dirty != 0; }

}  // namespace vitrel
