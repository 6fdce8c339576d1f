/*
 * Chooses the passes a two-pass line draws and the preset its renderer ends with; both functions
 * depend on their arguments alone.
 */
#include "scene/line_component/line_pass_states.h"

namespace veld {

namespace {
constexpr int32_t kLineSinglePassLimit = 1;  // first modes 0 and 1 draw one pass

bool IsPairMode(int32_t mode) { return mode == kLinePassSecond || mode == kLinePassMain; }
}  // namespace

int32_t LinePassModes(int32_t first_mode, int32_t second_mode, int32_t out[2]) {
  if (out == nullptr) return 0;
  if (first_mode >= 0 && first_mode <= kLineSinglePassLimit) {
    out[0] = second_mode;
    return 1;
  }
  // Either order gives 2 then 4: modes (4, 2) and (2, 4) write the same pair.
  if (IsPairMode(first_mode) && IsPairMode(second_mode)) {
    out[0] = kLinePassSecond;
    out[1] = kLinePassMain;
    return 2;
  }
  return 0;
}

int32_t LineDepthStencilPreset(int32_t base, bool stencil_enabled, bool depth_modifier) {
  int32_t preset = base;
  if (stencil_enabled) preset = kLineStencilPreset;
  // Tested last so that it wins: with both flags set the result is 7, not 18.
  if (depth_modifier) preset = kLineDepthPreset;
  return preset;
}

}  // namespace veld
