// The lane scene's state: its show flag, the five state signs every lane
// part reads (see lane_scene_constants.h) and the memory-warning flag.
//
// Threads: the logic thread of the view, except the memory-warning flag,
// which the geometry builder reads on task threads under the state's lock.
#pragma once

#include <stdint.h>

#include <string>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace lane {

class CZvLaneRenderSceneState : public vitrel::RefCounted {
 public:
  CZvLaneRenderSceneState() = default;
  ~CZvLaneRenderSceneState() override = default;

  // Signs 0 to 4 take the value (and log it); other signs are ignored.
  void setStates(int32_t sign, int32_t state);
  // The sign is 0 to 4 and not 0.
  bool IsSign(int32_t sign) const;
  // The value of a sign (0 for other signs).
  int32_t GetSign(int32_t sign) const;
  // Bits 2 and 3 of sign 3 hold 2, as at the full grid-show level.
  bool IsGridFullShow() const;
  // Fading in or out, or shown in full.
  bool IsAnyShow() const;

  void SetMemoryWarning(bool warning);
  bool IsMemoryWarning() const;

  bool m_bShow = false;
  std::string m_styleName26 = "style_26_2_s";
  std::string m_styleName27 = "style_27_2_s";

 private:
  int32_t m_states[5] = {0, 0, 0, 0, 0};
  bool m_memoryWarning = false;
  mutable qtk::Mutex m_mutex;
};

}  // namespace lane
