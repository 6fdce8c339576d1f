// The lane rendering's performance settings: the switch and grade bytes
// that the style painter and the geometry builder read (through the scene,
// under its lock), and the display-level parameters. Nothing changes them
// after construction.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace lane {

// The switch and grade block.
struct LanePerfSwitches {
  uint8_t bytes[6] = {0, 0, 1, 0, 0, 2};
  // The two builder switches and the grade (bytes 3, 4 and 5).
  uint8_t firstBuilderSwitch() const { return bytes[3]; }
  uint8_t secondBuilderSwitch() const { return bytes[4]; }
  uint8_t grade() const { return bytes[5]; }
};

class LRHDPerformanceControler : public vitrel::RefCounted {
 public:
  // Sets the defaults and logs the display-level parameters.
  LRHDPerformanceControler();
  ~LRHDPerformanceControler() override = default;

  const LanePerfSwitches& switches() const { return m_switches; }

  bool m_enable = true;
  float m_lod1 = 0.3f;
  float m_lod2 = 0.15f;
  float m_minpitch = 65.0f;
  float m_minlevel = 17.0f;
  float m_maxlevel = 19.4f;

 private:
  LanePerfSwitches m_switches;
};

}  // namespace lane
