// One recorded frame of a canvas: the viewport it is drawn into and the
// commands the context recorded for it.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"

namespace canvas_2d {

using CanvasCommandList = std::vector<vitrel::SmartPtr<vitrel::CommandBase>>;

struct CanvasViewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 1;
  int32_t height = 1;
};

// One recorded frame on its way to the render thread: the pages the
// context recorded and its image and render-target commands, in order.
struct CanvasFrame {
  CanvasViewport viewport;
  CanvasCommandList commands;
  // Whether an offscreen frame starts from an empty target.
  bool clear = true;
  // The density the frame was recorded at, given to the device before it is
  // replayed (below 0.001: the device's own).
  float density = 0.0f;
};

}  // namespace canvas_2d
