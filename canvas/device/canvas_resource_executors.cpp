/*
 * Runs canvas commands on the render thread against the replay device that the executors share.
 * Each OnExecute checks executor_type before it casts, since the static_cast itself checks
 * nothing, and returns false when it can't run the command. Pages are replayed as they come; image
 * and render-target requests first end the replay frame, so that draws and resource changes keep
 * the order of the commands.
 */
#include "canvas/device/canvas_resource_executors.h"

#include <math.h>

#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_page.h"
#include "canvas/device/canvas_image.h"
#include "render/base/log.h"
#include "render/system/texture.h"

namespace canvas_2d {
namespace {

constexpr char kExecutorsTag[] = "canvas";

// v x scale as a read-back coordinate (truncated, kept within int32).
int32_t Scaled(uint32_t v, float scale) {
  // Worked in double, as a float can't hold every uint32 exactly: 101 at scale 1.5 gives 151.5 and
  // so 151.
  const double x = static_cast<double>(v) * static_cast<double>(scale);
  // The negated test catches NaN as well as negative products.
  if (!(x >= 0.0)) return 0;
  // Clamped before the cast, because converting a double beyond the int32 range is undefined.
  return x >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(x);
}

}  // namespace

CanvasPageExecutor::CanvasPageExecutor(CanvasReplayDevice* device)
    : vitrel::CommandExecutor(kCanvasExecutorIdPage, kCanvasCommandTypePage), device_(device) {}

bool CanvasPageExecutor::OnExecute(vitrel::CommandBase* command) {
  if (device_ == nullptr || command == nullptr || command->executor_type != kCanvasCommandTypePage) return false;
  return device_->ReplayPage(static_cast<PageCommand*>(command));
}

CanvasImageExecutor::CanvasImageExecutor(CanvasReplayDevice* device)
    : vitrel::CommandExecutor(kCanvasExecutorIdImage, kCanvasCommandTypeImage), device_(device) {}

bool CanvasImageExecutor::OnExecute(vitrel::CommandBase* command) {
  if (device_ == nullptr || command == nullptr || command->executor_type != kCanvasCommandTypeImage) return false;
  // What the pages before it drew is finished first.
  device_->EndReplayFrame();
  auto* c = static_cast<ImageCommand*>(command);
  CanvasImangeManager& images = device_->Images();
  switch (c->Action()) {
    case kImageActionDelete: {
      CanvasImage* image = images.GetImage(c->image_id);
      VITREL_LOGI(kExecutorsTag, "DeleteImage %d,%p", c->image_id, static_cast<void*>(image));
      if (image != nullptr) {
        // The texture goes while the manager still has the image; after RemoveImage the raw
        // pointer may dangle.
        image->DeleteTexture();
        images.RemoveImage(c->image_id);
      }
      break;
    }
    case kImageActionCreate:
      VITREL_LOGI(kExecutorsTag, "CreateImage %d,%p", c->image ? c->image->Id() : -1,
                  static_cast<void*>(c->image.Get()));
      // Handed over before Reset, which drops the command's own reference and leaves c->image
      // null.
      images.AddImage(c->image.Get());
      c->image.Reset();
      break;
    default:
      break;
  }
  // An unknown action or a delete of an id not found also counts as carried out.
  return true;
}

CanvasRenderTargetExecutor::CanvasRenderTargetExecutor(CanvasReplayDevice* device)
    : vitrel::CommandExecutor(kCanvasExecutorIdRenderTarget, kCanvasCommandTypeRenderTarget), device_(device) {}

bool CanvasRenderTargetExecutor::OnExecute(vitrel::CommandBase* command) {
  if (device_ == nullptr || device_->Inner() == nullptr || command == nullptr ||
      command->executor_type != kCanvasCommandTypeRenderTarget) {
    return false;
  }
  device_->EndReplayFrame();
  auto* c = static_cast<RenderTargetCommand*>(command);
  CanvasContextInner* inner = device_->Inner();
  switch (c->Action()) {
    case kRenderTargetActionCreate:
      if (!inner->CreateRenderTarget(c->target_id, c->width, c->height, c->scale)) {
        VITREL_LOGE(kExecutorsTag, "render target %d of %f x %f not made", c->target_id, c->width, c->height);
        device_->NoteFailedRenderTarget(c->target_id);
      }
      break;
    case kRenderTargetActionDestroy:
      inner->DestroyRenderTarget(c->target_id);
      break;
    case kRenderTargetActionReadPixels: {
      if (c->pixels_callback == nullptr) break;
      // Between frames the current state names the view's own target as 0.
      int32_t target = inner->CurrentRenderTarget();
      // The read is of the current target, not c->target_id; 0 is mapped to the device's id so
      // that the comparison below recognises the view's own target.
      if (target == 0) target = device_->OwnTargetId();
      float scale = 1.0f;
      if (target == device_->OwnTargetId()) {
        // Density applies to the view's own target alone: at density 2 a rectangle at 10, 20 of
        // 100 x 50 is read at 20, 40 as 200 x 100, while other targets keep scale 1.
        scale = device_->Density();
        VITREL_LOGI(kExecutorsTag, "GetCurRenderTargetData scale=%f", scale);
      }
      inner->Renderer().GetRenderTargetData(c->pixels_callback, c->user, target, Scaled(c->x, scale),
                                            Scaled(c->y, scale), Scaled(c->w, scale), Scaled(c->h, scale));
      break;
    }
    case kRenderTargetActionTexture: {
      if (c->texture_callback == nullptr) break;
      vitrel::SmartPtr<vitrel::Texture> texture(inner->Renderer().GetRenderTargetTexture(c->target_id));
      // The local SmartPtr holds the texture through the callback, which isn't called when there
      // is no texture.
      if (texture) c->texture_callback(texture.Get(), c->user);
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace canvas_2d
