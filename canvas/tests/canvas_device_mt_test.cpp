// The page pool under two or more threads: every pushed page comes out
// once, and pages going round between a recording thread and a replaying
// thread are never handed out while the replay still reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "canvas/canvas_executor.h"
#include "canvas/canvas_text.h"
#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_device.h"
#include "canvas/device/canvas_framework.h"
#include "canvas/device/canvas_image.h"
#include "glyph/engine/glyph_records.h"
#include "map_base/core/node/render_object_commiter.h"
#include "platform/tests/wait_until.h"
#include "render/gles/gles_render_system.h"

namespace canvas_2d {
namespace {

TEST(PagePoolMtTest, EveryPushedPageIsPoppedExactlyOnce) {
  constexpr int kPerPusher = 20000;
  constexpr int kPushers = 2;
  PagePool pool(8);
  // The pool only moves pointers: the items are addresses of counters.
  std::vector<std::atomic<int>> seen(kPushers * kPerPusher);
  std::atomic<int> popped{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kPushers; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerPusher; ++i) {
        PageCommand* item = reinterpret_cast<PageCommand*>(&seen[static_cast<size_t>(t * kPerPusher + i)]);
        engine_test::WaitUntil([&] { return pool.Push(item); });
      }
    });
  }
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      engine_test::Backoff backoff;
      while (popped.load() < kPushers * kPerPusher) {
        PageCommand* item = pool.Pop();
        if (item == nullptr) {
          backoff.Pause();
          continue;
        }
        backoff.Reset();
        reinterpret_cast<std::atomic<int>*>(item)->fetch_add(1);
        popped.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  int wrong = 0;
  for (auto& s : seen) wrong += s.load() != 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pool.Pop(), nullptr);
}

TEST(CanvasDeviceMtTest, PagesGoRoundWithoutBeingReusedWhileTheReplayHoldsThem) {
  constexpr int kFrames = 20000;
  vitrel::SmartPtr<CanvasDevice> device = vitrel::MakeSmart<CanvasDevice>("mt");
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable space;
  constexpr size_t kInFlight = 4;
  std::deque<vitrel::SmartPtr<PageCommand>> queue;  // stands in for the command system
  std::atomic<int> bad_reads{0};
  std::atomic<int> dirty_takes{0};

  std::thread replay([&] {
    vitrel::SmartPtr<PageCommand> previous;  // held a little longer, as a frame holds its pages
    for (int frame = 0; frame < kFrames; ++frame) {
      vitrel::SmartPtr<PageCommand> page;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return !queue.empty(); });
        page = std::move(queue.front());
        queue.pop_front();
      }
      space.notify_one();
      // The page holds this frame's number, twice, and nothing else.
      const MemoryPage* m = page->Page(0);
      int32_t a = -1, b = -1;
      uint32_t code = 0;
      memcpy(&code, m->data.get(), 4);
      memcpy(&a, m->data.get() + kRecordHeaderBytes, 4);
      memcpy(&b, m->data.get() + kRecordHeaderBytes + 4, 4);
      if (code != kRecTextAlign || a != frame || b != frame || m->used != kRecordHeaderBytes + 8) ++bad_reads;
      device->RecyclePage(page.Get());
      // Read again after recycling: it must still be ours (emptied, not rewritten).
      if (m->used != 0) ++bad_reads;
      previous = std::move(page);
    }
  });

  for (int frame = 0; frame < kFrames; ++frame) {
    vitrel::SmartPtr<PageCommand> page = device->TakePage();
    if (page->HasRecords() || page->pooled) ++dirty_takes;
    const int32_t numbers[2] = {frame, frame};
    page->Append(kRecTextAlign, numbers, sizeof numbers);
    std::unique_lock<std::mutex> lock(mutex);
    space.wait(lock, [&] { return queue.size() < kInFlight; });
    queue.push_back(std::move(page));
    ready.notify_one();
  }
  replay.join();
  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_EQ(dirty_takes.load(), 0);
  // Pages were reused: far fewer made than frames.
  EXPECT_LT(device->PagesMade(), kFrames / 10);
}

// The recording thread submits pages and image commands through the
// framework's command system while the render thread takes frames: every
// command arrives once, in submission order, and a page is never handed out
// again while a taken frame still holds it.
TEST(CanvasFrameworkMtTest, SubmittedCommandsArriveInOrderWhileFramesAreTaken) {
  constexpr int32_t kCommands = 20000;
  constexpr int32_t kImageEvery = 3;  // every third command is an image command
  Canvas2dFramework framework("mt-frames");
  CanvasDevice* device = framework.Device();
  std::atomic<bool> producing{true};
  std::atomic<int> dirty_takes{0};

  std::thread recorder([&] {
    for (int32_t i = 0; i < kCommands; ++i) {
      if (i % kImageEvery == 0) {
        vitrel::SmartPtr<ImageCommand> image = vitrel::MakeSmart<ImageCommand>();
        image->Stamp(0, kCanvasCommandTypeImage, kCanvasExecutorIdImage);
        image->image_id = i;
        device->Submit(image);
      } else {
        vitrel::SmartPtr<PageCommand> page = device->TakePage();
        if (page->HasRecords() || page->pooled) ++dirty_takes;
        page->Stamp(0, kCanvasCommandTypePage, kCanvasExecutorIdPage);
        const int32_t numbers[2] = {i, i};
        page->Append(kRecTextAlign, numbers, sizeof numbers);
        device->Submit(page);
      }
      if (i % 64 == 0) std::this_thread::yield();
    }
    producing.store(false);
  });

  // The render thread: take a frame, read every command, recycle the pages
  // (the taken frame holds them until the next one is taken).
  int32_t expected = 0;
  int wrong = 0;
  for (;;) {
    const bool last = !producing.load();
    const CanvasFrame& frame = framework.TakeFrame();
    for (const auto& c : frame.commands) {
      int32_t seen = -1;
      if (c->executor_type == kCanvasCommandTypeImage) {
        seen = static_cast<const ImageCommand*>(c.Get())->image_id;
      } else {
        const MemoryPage* m = static_cast<const PageCommand*>(c.Get())->Page(0);
        memcpy(&seen, m->data.get() + kRecordHeaderBytes, 4);
      }
      wrong += seen != expected;
      expected = seen + 1;
    }
    for (const auto& c : frame.commands) {
      if (c->executor_type == kCanvasCommandTypePage) device->RecyclePage(static_cast<PageCommand*>(c.Get()));
    }
    if (last) break;
  }
  recorder.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(expected, kCommands);
  EXPECT_EQ(dirty_takes.load(), 0);
  EXPECT_EQ(device->Commands()->PendingCount(), 0u);
}

// Hands each committed frame to the render thread, as the pipeline does.
class HandingCommiter : public vitrel::RenderObjectCommiter {
 public:
  HandingCommiter() : vitrel::RenderObjectCommiter(static_cast<vitrel::Framework*>(nullptr)) {}
  bool Commit(vitrel::Renderer* render_object) override {
    std::unique_lock<std::mutex> lock(mutex);
    // A bounded pipeline: the logic thread waits while frames pile up.
    space.wait(lock, [&] { return queue.size() < kInFlight; });
    queue.emplace_back(render_object);
    return true;
  }
  static constexpr size_t kInFlight = 4;
  std::mutex mutex;
  std::condition_variable space;
  std::deque<vitrel::SmartPtr<vitrel::Renderer>> queue;
};

// The logic thread commits frames while the render thread draws some of
// them and drops others (a dropped one runs with the next that is drawn):
// the frame chain, the render objects and the pages cross between the two
// threads without a race, and pages come back for reuse. The render system
// has no GL behind it, so a replay gives its pages back unread.
TEST(CanvasFrameworkMtTest, CommittedFramesRunOnceWhileTheRenderThreadDrawsOrDropsThem) {
  constexpr int kFrames = 3000;
  Canvas2dFramework framework("mt-chain");
  Canvas2dContextImpl* ctx = framework.Device()->GetContext(0);
  auto rs = vitrel::MakeSmart<vitrel::OGLRenderSystem>(vitrel::kRenderSystemGLES3);
  HandingCommiter commiter;
  std::atomic<bool> committing{true};
  std::atomic<int> drawn{0};
  std::thread render([&] {
    vitrel::RenderDrawParameter parameter;
    parameter.render_system = rs.Get();
    int taken = 0;
    engine_test::Backoff backoff;
    for (;;) {
      const bool last = !committing.load();
      std::deque<vitrel::SmartPtr<vitrel::Renderer>> frames;
      {
        std::lock_guard<std::mutex> guard(commiter.mutex);
        frames.swap(commiter.queue);
      }
      commiter.space.notify_one();
      for (auto& frame : frames) {
        // Every third frame is dropped undrawn.
        if (++taken % 3 != 0) {
          frame->Render(&parameter);
          drawn.fetch_add(1);
        }
      }
      if (last) break;
      if (frames.empty()) {
        backoff.Pause();
      } else {
        backoff.Reset();
      }
    }
  });
  int committed = 0;
  for (int i = 0; i < kFrames; ++i) {
    ctx->fillRect(0, 0, 4, 4);
    ctx->renderFlush();
    committed += framework.DrawFrame(&commiter) ? 1 : 0;
  }
  committing.store(false);
  render.join();
  EXPECT_EQ(committed, kFrames);
  EXPECT_GT(drawn.load(), 0);
  // Pages were reused: at most one per frame in flight or in a chain.
  EXPECT_LE(framework.Device()->PagesMade(), 4 * static_cast<int>(HandingCommiter::kInFlight));
  EXPECT_LE(framework.PooledRendererCount(), 4 * HandingCommiter::kInFlight);
}

// Every size answered with a 1 x 1 glyph; the loader may be used from any thread.
class AnyThreadLoader : public glyph::FontLoader {
 public:
  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override {
    metrics.ad = request.font.getSize() * 0.5f;
    metrics.t = 1;
    return true;
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData& raster) override {
    raster.bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
    const uint8_t ink = 255;
    return raster.bitmap->setData(&ink, 1, 1, 1, glyph::kPixelModeCoverage);
  }
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) override {
    metrics.at = request.size;
    return true;
  }
};

TEST(GlyphCacheMtTest, MeasuringAndLayingOutHoldWhileAnotherThreadClears) {
  auto device = vitrel::MakeSmart<CanvasDevice>("glyphs");
  AnyThreadLoader loader;
  device->SetGlyphSource(&loader);
  Canvas2dContextImpl* ctx = device->GetContext(0);
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  // The recording thread measures, a second reader lays out, the render
  // side clears as a batch does.
  std::thread measurer([&] {
    for (int i = 0; i < kRounds; ++i) {
      float width = 0;
      if (!ctx->measureText(i % 2 ? "20px sans-serif" : "12px serif", "abc", &width, nullptr) || !(width > 0)) {
        wrong.fetch_add(1);
      }
    }
    done.store(true);
  });
  std::thread reader([&] {
    CanvasTextLayout layout;
    FontDescriptor font;
    font.size = 16;
    while (!done.load()) {
      if (!LayoutText("xyz", 3, font, &device->Glyphs(), 1.5f, &layout) || layout.entries.size() != 3 ||
          !layout.entries[2].glyph) {
        wrong.fetch_add(1);
      }
    }
  });
  std::thread clearer([&] {
    while (!done.load()) {
      device->Glyphs().Clear();
      std::this_thread::yield();
    }
  });
  measurer.join();
  reader.join();
  clearer.join();
  EXPECT_EQ(wrong.load(), 0);
  device->SetGlyphSource(nullptr);
}

}  // namespace
}  // namespace canvas_2d
