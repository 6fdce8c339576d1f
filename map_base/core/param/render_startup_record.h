// The start-up control record of a view: while start-up mode is active only
// the features of its feature table run, a set of one-shot flags is armed
// and consumed one by one, and the frame rate is forced up. Plain bytes
// without locks: the view's logic thread owns it.
#pragma once

#include <stdint.h>

class RenderStartupRecord {
 public:
  static constexpr int32_t kFeatureCount = 47;
  static constexpr int32_t kOneShotFlagCount = 16;
  // Start-up mode ends by itself this long after it was turned on.
  static constexpr int64_t kTimeoutMs = 2001;
  // The frame rate while start-up mode is active.
  static constexpr int32_t kStartupFrameRate = 120;
  // Event kinds that count while active.
  static constexpr int32_t kEventKindFirst = 3;
  static constexpr int32_t kEventKindSecond = 4;

  RenderStartupRecord();

  // requested := on; Activate(on); complete := !requested.
  void Request(bool on);
  void Request(bool on, int64_t nowMs);
  // active := on; every one-shot flag := on; when on, start time := now
  // (wall clock, milliseconds).
  void Activate(bool on);
  void Activate(bool on, int64_t nowMs);
  // While active: complete once kTimeoutMs have passed since the start.
  void CheckTimeout();
  void CheckTimeout(int64_t nowMs);
  // 1 while inactive; while active 0 for an index outside the table, else
  // the table's byte.
  int32_t IsFeatureAllowed(int32_t index) const;
  // Returns the one-shot flag and clears it (false outside the flags).
  bool ConsumeFlag(int32_t index);
  // The count is set once: only while it is 0.
  void SetItemCount(int32_t count);
  // Kinds 3 and 4 while active set the event-seen byte.
  void NoteEvent(int32_t kind);
  // While active the caller's frame rate becomes kStartupFrameRate.
  void ForceFrameRate(int32_t* rate) const;

  bool IsActive() const { return active_ != 0; }
  bool IsRequested() const { return requested_ != 0; }
  bool IsComplete() const { return complete_ != 0; }
  void SetComplete(bool complete) { complete_ = complete ? 1 : 0; }
  int32_t GetInitRenderEffect() const { return init_render_effect_; }
  void SetInitRenderEffect(int32_t flags) { init_render_effect_ = flags; }
  bool GetSceneEffectBit() const { return scene_effect_bit_ != 0; }
  void SetSceneEffectBit(bool on) { scene_effect_bit_ = on ? 1 : 0; }
  bool GetStyleFlag() const { return style_flag_ != 0; }
  void SetStyleFlag(bool on) { style_flag_ = on ? 1 : 0; }
  int32_t GetItemCount() const { return item_count_; }
  bool IsEventSeen() const { return event_seen_ != 0; }
  int64_t GetStartTime() const { return start_time_ms_; }

 private:
  uint8_t features_[kFeatureCount];
  uint8_t active_ = 0;
  int32_t init_render_effect_ = 1;
  uint8_t scene_effect_bit_ = 0;
  uint8_t complete_ = 0;
  uint8_t one_shot_[kOneShotFlagCount] = {};
  int32_t item_count_ = 0;
  uint8_t event_seen_ = 0;
  int64_t start_time_ms_ = 0;
  uint8_t requested_ = 0;
  uint8_t style_flag_ = 0;
};
