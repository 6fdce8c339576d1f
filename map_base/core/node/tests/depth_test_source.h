// A depth-capture source without GL for the read-back tests: a fixed view
// (identity view-projection around the origin) and reads that fill every
// byte of the capture with the number of the read.
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <functional>

#include "map_base/core/node/depth_readback_component.h"

namespace maco {
namespace depth_test {

class PatternSource : public DepthCaptureSource {
 public:
  explicit PatternSource(int16_t size) {
    view.width = size;
    view.height = size;
    for (int i = 0; i < 16; i += 5) view.view_proj[i] = 1.0f;
  }
  bool InstallRenderCallback(std::function<void()> callback) override {
    installs.fetch_add(1);
    callback_ = std::move(callback);
    return true;
  }
  void RemoveRenderCallback() override { removes.fetch_add(1); }
  bool GetCaptureView(CaptureView* out) override {
    *out = view;
    return true;
  }
  bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, ReadDone done) override {
    (void)x;
    (void)y;
    const uint8_t value = static_cast<uint8_t>(1 + reads.fetch_add(1) % 250);
    memset(out, value, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    done(true);
    return true;
  }

  CaptureView view;
  std::atomic<int> installs{0};
  std::atomic<int> removes{0};
  std::atomic<int> reads{0};

 private:
  std::function<void()> callback_;
};

// True when every byte of the capture's pixels has the same value.
inline bool Uniform(const DepthCapture& capture) {
  const uint8_t* pixels = capture.GetPixels();
  for (size_t i = 1; i < capture.GetByteSize(); ++i) {
    if (pixels[i] != pixels[0]) return false;
  }
  return true;
}

}  // namespace depth_test
}  // namespace maco
