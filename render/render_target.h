// An offscreen render target of the render system: pooled (RecycleObject);
// the render system brackets drawing into it with BeginRender and EndRender
// and keeps a stack of the targets being rendered into. The graphics back
// end implements it.
#pragma once

#include <stdint.h>

#include "render/recycle_object.h"

namespace vitrel {

// Cube face of a render target's attachments; kCubeFaceAll renders the whole
// target (every face).
typedef int32_t CubeFace;
inline constexpr CubeFace kCubeFaceAll = -1;

class RenderTarget : public RecycleObject {
 public:
  RenderTarget() {}
  ~RenderTarget() override {}

  // True when the target has its framebuffer.
  virtual bool IsValid() = 0;
  // Makes the target the destination of drawing (saving the previous
  // framebuffer binding).
  virtual int32_t BeginRender(CubeFace face, uint8_t level) = 0;
  // Ends drawing into the target (restoring the saved binding).
  virtual void EndRender() = 0;
};

}  // namespace vitrel
