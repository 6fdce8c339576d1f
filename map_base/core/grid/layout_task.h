// Layout tasks: per-frame jobs that the style framework, the label
// controller and the indoor parking plugin keep in lists, run once per frame
// by maco::UpdateLayoutTasks.
#pragma once

#include <stdint.h>

namespace maco {

// Placeholder: only what the per-frame walk uses (the two updates, the flag
// byte it clears and the busy word it reads); the tasks themselves come with
// the label system.
class LayoutTask {
 public:
  LayoutTask() = default;
  virtual ~LayoutTask() {}

  // The per-frame update.
  virtual void UpdateLayout(bool flag, float zoom) {
    (void)flag;
    (void)zoom;
  }
  // Called after UpdateLayout while the task is not busy.
  virtual void UpdateIdle(float zoom) { (void)zoom; }

  bool GetFlag() const { return flag_; }
  void SetFlag(bool flag) { flag_ = flag; }
  int32_t GetBusy() const { return busy_; }
  void SetBusy(int32_t busy) { busy_ = busy; }

 private:
  bool flag_ = false;
  int32_t busy_ = 0;
};

}  // namespace maco
