// Layout tasks: per-frame jobs that the style framework, the label
// controller and the indoor parking plugin keep in lists, run once per frame
// by maco::UpdateLayoutTasks.
#pragma once

#include <stdint.h>

namespace maco {

// A per-frame task. A grid's label item takes part as a task over it: the
// update is its text-scale update (the flag and engine float 0, the text
// scale), the idle update its size update, the flag its laid-out flag and
// the busy word its label kind (0 for point labels, whose size is updated).
// Plain tasks keep the flag and busy word here.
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

  virtual bool GetFlag() const { return flag_; }
  virtual void SetFlag(bool flag) { flag_ = flag; }
  virtual int32_t GetBusy() const { return busy_; }
  void SetBusy(int32_t busy) { busy_ = busy; }

 private:
  bool flag_ = false;
  int32_t busy_ = 0;
};

}  // namespace maco
