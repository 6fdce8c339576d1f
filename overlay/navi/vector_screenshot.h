// Screenshots of the junction view's offscreen target: the record a
// request keeps until its read-back is done, the row flip, the completion
// routine and the read-back node that runs it on the render thread.
//
// The pixels a listener gets belong to the engine: they stay valid until
// the listener returns and are freed afterwards. A listener that wants
// them later copies them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "map_base/core/node/render_commands.h"
#include "render/system/render_system.h"

namespace maco {
class RenderTargetBase;
}  // namespace maco

namespace veld {

// (pixels top row first, RGBA8, width x height; or null when the read-back
// gave nothing), width, height, the caller's context.
using VectorScreenshotListener = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* context);

struct VectorCaptureRecord {
  VectorScreenshotListener listener = nullptr;
  void* context = nullptr;
  uint32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Swaps row i with row height - 1 - i while i < height - 1 - i (the middle
// row of an odd height stays). False, changing nothing, when `length` is
// not width x height x 4 or the temporary row cannot be had.
bool FlipScreenshotRows(uint8_t* pixels, size_t length, int32_t width, int32_t height);

// Ends a request: flips the read-back pixels when they have exactly the
// requested size (a read-back of another size reaches the listener as no
// pixels), calls the listener, records the "callback" tracking event, and
// releases the record on every path. A failed flip ends the request without
// the listener.
void CompleteVectorScreenshot(vitrel::ReadPixelResult& result, std::unique_ptr<VectorCaptureRecord> record);

// Reads a region of an offscreen target and completes the request with it.
class VectorScreenshotReadObj : public maco::RenderCommandObj {
 public:
  VectorScreenshotReadObj(maco::RenderTargetBase* target, int32_t x, int32_t y,
                          std::unique_ptr<VectorCaptureRecord> record);
  ~VectorScreenshotReadObj() override;

  void Render(vitrel::RenderDrawParameter* parameter) override;
  // Commits with the target-command key.
  bool Commit(vitrel::RenderObjectCommiter* commiter);

 private:
  vitrel::SmartPtr<maco::RenderTargetBase> target_;
  int32_t x_;
  int32_t y_;
  std::unique_ptr<VectorCaptureRecord> record_;
};

}  // namespace veld
