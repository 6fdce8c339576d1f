// Draws renderer queues into a colour target and reads the image back, as
// the GL tests that check a renderer's pixels without a pipeline need it.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "render/framework/render_queue.h"
#include "render/scene/renderer.h"
#include "render/system/render_system.h"
#include "render/system/render_target.h"

namespace vitrel {
namespace gl_test {

// Draws the renderers of `queues`, queue by queue, into the `width` x
// `height` `target` cleared to `clear`, and reads the image back, top row
// first (RGBA, 4 bytes a pixel). The image stays zero where the read-back
// fails; both the push of the target and the read-back are expected to
// succeed.
inline std::vector<uint8_t> DrawQueuesTopRowFirst(RenderSystem* rs, RenderTarget* target, int32_t width, int32_t height,
                                                  const Vector4f& clear,
                                                  std::initializer_list<RefQueue<Renderer>*> queues) {
  EXPECT_TRUE(rs->PushRenderTarget(target));
  Viewport vp;
  vp.width = width;
  vp.height = height;
  rs->SetViewport(vp);
  rs->Clear(kClearColor, clear, 0, 1.0f);
  RenderDrawParameter parameter;
  parameter.render_system = rs;
  for (RefQueue<Renderer>* q : queues) {
    for (size_t i = 0; i < q->Size(); ++i) q->GetAt(i)->Render(&parameter);
  }
  rs->PopRenderTarget(target);
  ReadPixelResult r;
  EXPECT_TRUE(target->ReadPixels(r, 0, 0, width, height, 0, kPixelFormatRGBA8));
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 4);
  if (!r.ok) return image;
  for (int32_t y = 0; y < height; ++y) {
    memcpy(image.data() + static_cast<size_t>(height - 1 - y) * width * 4,
           r.pixels.data() + static_cast<size_t>(y) * r.stride, static_cast<size_t>(width) * 4);
  }
  return image;
}

// True when the RGBA pixel (x, y) of a `width`-wide image differs from
// `background` by more than `delta` in any colour channel.
inline bool DiffersFromBackground(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y,
                                  const uint8_t background[3], int delta) {
  const uint8_t* p = image.data() + (static_cast<size_t>(y) * width + x) * 4;
  for (int c = 0; c < 3; ++c) {
    const int d = static_cast<int>(p[c]) - static_cast<int>(background[c]);
    if (d > delta || -d > delta) return true;
  }
  return false;
}

}  // namespace gl_test
}  // namespace vitrel
