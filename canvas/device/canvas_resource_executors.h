// The image and render-target requests of a canvas context and the two
// executors that carry them out on the render thread against the canvas
// device: images go into the device's image manager, render targets are
// made, destroyed, read back and handed out through the drawing state
// machine's renderer.
#pragma once

#include <stdint.h>

#include "canvas/canvas_command.h"
#include "canvas/canvas_render.h"
#include "canvas/device/canvas_device_ports.h"
#include "render/handoff/command_system.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace canvas_2d {

// Pixels of a read-back: RGBA rows, top row first, valid during the call.
using ImgCallback = CanvasPixelCallback;
// The colour texture of a render target; the callee takes a reference to
// keep it past the call.
typedef void (*RenderTargetTextureCallback)(vitrel::Texture* texture, void* user);

// Read-backs of more than this many pixels on a side are refused.
inline constexpr uint32_t kCanvasMaxReadSide = 0xFFFF;

class RenderTargetCommand : public CanvasCommand {
 public:
  int32_t target_id = 0;
  float width = 0.0f;
  float height = 0.0f;
  float scale = 1.0f;
  // Read-back rectangle (action read pixels), canvas pixels.
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  ImgCallback pixels_callback = nullptr;
  RenderTargetTextureCallback texture_callback = nullptr;
  void* user = nullptr;
};

// Pages of recorded calls: replayed into the device's frame in progress.
class CanvasPageExecutor : public vitrel::CommandExecutor {
 public:
  explicit CanvasPageExecutor(CanvasReplayDevice* device);
  // False without a device, outside a replay or for a command that is not a
  // page.
  bool OnExecute(vitrel::CommandBase* command) override;
  void Detach() { device_ = nullptr; }

 private:
  CanvasReplayDevice* device_;
};

class CanvasImageExecutor : public vitrel::CommandExecutor {
 public:
  explicit CanvasImageExecutor(CanvasReplayDevice* device);
  // False without a device or for a command that is not an image command.
  bool OnExecute(vitrel::CommandBase* command) override;
  void Detach() { device_ = nullptr; }

 private:
  CanvasReplayDevice* device_;
};

class CanvasRenderTargetExecutor : public vitrel::CommandExecutor {
 public:
  explicit CanvasRenderTargetExecutor(CanvasReplayDevice* device);
  // False without a device or its drawing state machine.
  bool OnExecute(vitrel::CommandBase* command) override;
  void Detach() { device_ = nullptr; }

 private:
  CanvasReplayDevice* device_;
};

}  // namespace canvas_2d
