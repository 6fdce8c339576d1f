// The common base of the requests a canvas context sends to the render
// thread (pages of recorded calls, image and render-target requests): each
// is a command of the render engine's command system, delivered to the one
// canvas executor its type and executor id name.
#pragma once

#include <stdint.h>

#include "render/handoff/command_system.h"

namespace canvas_2d {

// Command types (the executor type the command system routes by).
inline constexpr int32_t kCanvasCommandTypePage = 1;
inline constexpr int32_t kCanvasCommandTypeImage = 3;
inline constexpr int32_t kCanvasCommandTypeRenderTarget = 4;

// Executor ids of the canvas executors.
inline constexpr int32_t kCanvasExecutorIdPage = 5;
inline constexpr int32_t kCanvasExecutorIdImage = 7;
inline constexpr int32_t kCanvasExecutorIdRenderTarget = 8;

// Actions of image commands.
inline constexpr int32_t kImageActionCreate = 0;
inline constexpr int32_t kImageActionDelete = 1;

// Actions of render-target commands.
inline constexpr int32_t kRenderTargetActionCreate = 0;
inline constexpr int32_t kRenderTargetActionDestroy = 1;
inline constexpr int32_t kRenderTargetActionReadPixels = 2;
inline constexpr int32_t kRenderTargetActionTexture = 3;

// A canvas command fires once (repeat mode, one firing). Its maker stamps
// the context id, the type, the executor id and the delivery to one
// executor with `Stamp` before submitting it.
class CanvasCommand : public vitrel::RepeatCommand {
 public:
  CanvasCommand() = default;
  ~CanvasCommand() override = default;

  // Delivery to the executor `executor_id` of type `type`, issued by the
  // context `context_id`.
  void Stamp(int32_t context_id, int32_t type, int32_t executor) {
    id = context_id;
    executor_type = type;
    executor_id = executor;
    target_mode = vitrel::kCommandTargetOne;
  }

  int32_t ContextId() const { return id; }
  // Sub-operation: the image and render-target actions above.
  int32_t Action() const { return user_a; }
  void SetAction(int32_t action) { user_a = action; }

  // True while the command sits in the canvas page pool.
  bool pooled = false;
};

}  // namespace canvas_2d
