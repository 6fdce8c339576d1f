// The per-scene state of a map-core scene: a small counted record that the
// scene refreshes every logic frame and hands to its layers, layout nodes and
// grid resources. The scene types add their own fields.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace maco {

class SceneStateBase : public vitrel::RefCounted {
 public:
  SceneStateBase() = default;
  ~SceneStateBase() override {}
  SceneStateBase(const SceneStateBase&) = delete;
  SceneStateBase& operator=(const SceneStateBase&) = delete;

  bool IsEnabled() const { return enabled_ != 0; }
  void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
  bool IsDirty() const { return dirty_ != 0; }
  void SetDirty(bool dirty) { dirty_ = dirty ? 1 : 0; }
  bool IsStyleChanged() const { return style_changed_ != 0; }
  int64_t GetStyleChangeTime() const { return style_change_time_ms_; }
  // Marks the style as changed at `now_ms` and the state dirty.
  void MarkStyleChanged(int64_t now_ms) {
    style_changed_ = 1;
    style_change_time_ms_ = now_ms;
    dirty_ = 1;
  }
  void ClearStyleChanged() { style_changed_ = 0; }

 private:
  uint8_t enabled_ = 1;
  uint8_t dirty_ = 0;
  uint8_t style_changed_ = 0;
  int64_t style_change_time_ms_ = 0;
};

}  // namespace maco
