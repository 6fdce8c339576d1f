// The canvas view's scale setters may be called from any thread: one
// thread keeps changing the density, the caller's scale, the offscreen
// ratio and the host's scale while the render thread records, commits and
// replays frames on a headless OpenGL ES context (the replay reads those
// values to size its offscreen target and to place what it draws).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canvas/canvas_view.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "map_base/core/node/render_object_commiter.h"
#include "platform/tests/wait_until.h"

namespace canvas_2d {
namespace {

using canvas_test::Rgb;

constexpr int32_t kSide = 100;
constexpr int kFrames = 60;

// The values the setter thread goes between: each pair keeps the probe
// below inside the rectangle (10, 10, 40, 30), whichever mix of them a
// frame sees.
constexpr float kDensities[2] = {1.0f, 1.02f};
constexpr float kUserScales[2] = {1.0f, 2.0f};
constexpr float kRatios[2] = {1.0f, 0.5f};
constexpr float kHostScales[2] = {1.0f, 3.0f};

const Vector4f kRed = {1.0f, 0.0f, 0.0f, 1.0f};
const Rgb kRedRgb = {255, 0, 0};

struct Probe {
  const char* what;
  int x, y;
  Rgb want;
};

class ScaledView {
 public:
  bool Open() {
    if (!gl_.Open(kSide, kSide)) return false;
    view_ = std::make_unique<CanvasView>(1, 512, "scales");
    view_->setViewport(0, 0, kSide, kSide);
    view_->setUnitValue(1.0f);
    ctx_ = view_->getContext(0);
    return ctx_ != nullptr;
  }
  void Close() {
    if (view_) view_->Uninit();
    view_.reset();
    gl_.Close();
  }
  // Records the rectangle, commits the frame and draws it.
  std::vector<uint8_t> Frame(bool* drew) {
    ctx_->setFillColor(kRed);
    ctx_->beginPath();
    ctx_->rect(10, 10, 40, 30);
    ctx_->fill();
    return gl_.Frame([&](vitrel::LayoutParameter* layout) {
      vitrel::RenderObjectCommiter commiter(layout);
      *drew = view_->DrawFrame(&commiter);
    });
  }
  // The probes that do not hold, each described; the frame is saved beside
  // the test program when one fails.
  std::string Check(const std::vector<uint8_t>& image, const std::vector<Probe>& probes, const char* name) {
    std::string wrong;
    for (const Probe& p : probes) {
      if (!gl_.Near(image, p.x, p.y, p.want)) {
        wrong += std::string(p.what) + " at " + std::to_string(p.x) + ", " + std::to_string(p.y) + " is " +
                 gl_.Describe(image, p.x, p.y) + "; ";
      }
    }
    if (!wrong.empty()) gl_.Save(image, std::string(name) + ".png");
    return wrong;
  }
  CanvasView* view() { return view_.get(); }

 private:
  canvas_test::GlFrame gl_;
  std::unique_ptr<CanvasView> view_;
  ICanvasContext* ctx_ = nullptr;
};

TEST(CanvasViewMtTest, ScaleSettersFromAnotherThreadWhileFramesAreReplayed) {
  std::atomic<bool> opened{false}, failed{false}, drawing{true}, settled{false};
  std::atomic<int> changes{0};
  std::string frameFaults, lastFaults;
  ScaledView scaled;
  // The GL context belongs to this thread: it opens, draws and closes.
  std::thread render([&] {
    if (!scaled.Open()) {
      failed.store(true);
      drawing.store(false);
      opened.store(true);
      return;
    }
    opened.store(true);
    // Changes keep coming while the frames are drawn.
    engine_test::WaitUntil([&] { return changes.load() >= 2; });
    for (int i = 0; i < kFrames && frameFaults.empty(); ++i) {
      bool drew = false;
      const std::vector<uint8_t> image = scaled.Frame(&drew);
      if (!drew) frameFaults = "frame " + std::to_string(i) + " not drawn";
      // The ratio read back is one the setter stored, never a mix.
      const float ratio = scaled.view()->getUnitValue();
      if (ratio != kRatios[0] && ratio != kRatios[1]) frameFaults = "ratio " + std::to_string(ratio) + " read back";
      if (frameFaults.empty()) frameFaults = scaled.Check(image, {{"rectangle", 35, 30, kRedRgb}}, "scales_mt_frame");
    }
    drawing.store(false);
    engine_test::WaitUntil([&] { return settled.load(); });
    // The frame after the last change is placed by the values it left
    // (density 1, the caller's scale 2, drawn at half resolution and back).
    CanvasView* view = scaled.view();
    view->setDensity(1.0f);
    view->setUserScale(2.0f);
    view->setUnitValue(0.5f);
    bool drew = false;
    const std::vector<uint8_t> image = scaled.Frame(&drew);
    if (!drew) lastFaults = "last frame not drawn; ";
    const Rgb clear = canvas_test::GlFrame::ClearColor();
    lastFaults += scaled.Check(image,
                               {{"rectangle's far end", 90, 70, kRedRgb},
                                {"left of the rectangle", 14, 50, clear},
                                {"below the rectangle", 50, 88, clear},
                                {"above the rectangle", 50, 14, clear}},
                               "scales_mt_last");
    scaled.Close();
  });
  std::thread setter([&] {
    engine_test::WaitUntil([&] { return opened.load(); });
    for (int i = 0; drawing.load(); ++i) {
      CanvasView* view = scaled.view();
      const int k = i & 1, l = (i >> 1) & 1;
      view->setDensity(kDensities[k]);
      view->setUserScale(kUserScales[l]);
      view->setUnitValue(kRatios[k ^ l]);
      view->setScale(kHostScales[k]);
      changes.fetch_add(1);
      std::this_thread::yield();
    }
    settled.store(true);
  });
  setter.join();
  render.join();
  ASSERT_FALSE(failed.load()) << "no headless GL context";
  EXPECT_EQ(frameFaults, "");
  EXPECT_EQ(lastFaults, "");
  EXPECT_GE(changes.load(), 2);
}

}  // namespace
}  // namespace canvas_2d
