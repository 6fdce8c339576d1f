// The colour-grading record of the post stages and the controls through
// which the post-effect settings change it: every control clamps its value
// to its range, stores only a real change (kSettingsEpsilon) and then marks
// the record dirty, so that the table stage bakes the grading table again.
// A control whose record is not linked changes nothing.
//
// Logic thread only, like the post-effect settings that own the controls.
#pragma once

#include <math.h>
#include <stdint.h>

namespace vitrel {

// Tolerance of every settings comparison.
inline constexpr float kSettingsEpsilon = 1e-8f;

// Whether two settings values differ by more than kSettingsEpsilon.
inline bool SettingsDiffer(float a, float b) { return fabsf(a - b) > kSettingsEpsilon; }

struct ColorGradingSettings {
  uint8_t high_dynamic_range = 0;
  float post_exposure = 0.0f;
  uint8_t linear_space = 0;
  float temperature = 0.0f;
  float tint = 0.0f;
  float color_filter[3] = {1.0f, 1.0f, 1.0f};
  float hue_sat_con[3] = {0.0f, 0.0f, 0.0f};
  float brightness = 0.0f;
  float red[3] = {100.0f, 0.0f, 0.0f};
  float green[3] = {0.0f, 100.0f, 0.0f};
  float blue[3] = {0.0f, 0.0f, 100.0f};
  float lift[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float gamma[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float gain[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  // Set by every setter that changes a value; the table stage clears it
  // after baking.
  uint8_t dirty = 1;
};

class ColorGradingControls {
 public:
  // Points the controls at `settings` (null unlinks).
  void Link(ColorGradingSettings* settings) { settings_ = settings; }

  // White balance, clamped to [-100, 100].
  void SetTemperature(float value);
  void SetTint(float value);
  void SetColorFilter(const float rgb[3]);
  // Hue [-180, 180], saturation and contrast [-100, 100].
  void SetHueSatCon(const float values[3]);
  // Channel-mixer weights, each clamped to [-200, 200].
  void SetRedMixer(const float weights[3]);
  void SetGreenMixer(const float weights[3]);
  void SetBlueMixer(const float weights[3]);
  void SetLift(const float values[4]);
  void SetGamma(const float values[4]);
  void SetGain(const float values[4]);
  // The record's dirty byte; false while no record is linked.
  void SetDirty(uint8_t dirty);
  bool IsDirty() const;

 private:
  void MarkDirty();

  ColorGradingSettings* settings_ = nullptr;
};

}  // namespace vitrel
