// Asynchronous read-back on a real (Mesa) OpenGL ES 3 context: delivery in
// the frame step after the fence, order, teardown with reads pending, the
// ageing and reuse of the pack buffers, and the unit's copy-out.
#include "render/gles/gl_read_back.h"

#include <GLES3/gl32.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/rsys/gl_read_back_queue.h"
#include "render/gles/tests/gles3_test_context.h"

namespace vitrel {
namespace {

// Runs ReadPixelsAsync on a headless framebuffer of kRbSize by kRbSize and compares what the
// callbacks deliver with direct reads of the same pixels. A request puts a fenced unit with a pack
// buffer into the pending list; once glFinish has let the fence signal, the next BeginFrame calls
// back, and the callback records into deliveries_. The buffer then moves to the pool's idle list,
// where further frame steps count it down until it is deleted. Some tests leave the queue out and
// drive the pool or a hand-made unit directly.
constexpr int32_t kRbSize = 16;

// What one callback saw.
struct Delivery {
  int tag = 0;
  ReadBackInfo info;
  // Copied out inside the callback, since the unit's own CPU copy may be handed to the next
  // request afterwards.
  std::vector<uint8_t> bytes;
};

class GlReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kRbSize, &rs_)); }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, and rs_ may then be null.
    if (!rs_) return;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // One test has already destroyed the system by the time it gets here, so Destroy has to accept
    // a second call.
    rs_->Destroy();
    rs_.Reset();
  }

  void ClearTo(float r, float g, float b) { rs_->Clear(kClearColor, Vector4f{r, g, b, 1.0f}, 0, 1.0f); }

  // Clears to `r, g, b` with a blue 4 x 4 block at (2, 3), so that rows and
  // columns differ.
  void DrawPattern(float r, float g, float b) {
    ClearTo(r, g, b);
    glEnable(GL_SCISSOR_TEST);
    // The block covers x 2 to 5 and y 3 to 6. The rectangle {3, 0, 1, 7} thus reads three pixels
    // of the clear colour and then four blue ones, so a wrong row order shows.
    glScissor(2, 3, 4, 4);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear obeys the scissor; left on, it would limit later clears to the block.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1.0f);
  }

  // The rectangle read at once, rows tightly packed.
  std::vector<uint8_t> ReadNow(const ReadBackRect& rect) {
    std::vector<uint8_t> bytes(static_cast<size_t>(rect.width * rect.height * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The pointer is client memory only while no pack buffer is bound; with one bound GL would
    // take it as an offset into that buffer.
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return bytes;
  }

  // Queues a read whose callback records into deliveries_ with `tag`.
  bool Request(const ReadBackRect& rect, int tag) {
    // The callback captures the fixture, so a pending read must be delivered or dropped before the
    // fixture goes. Destroy in TearDown drops what is left.
    return rs_->ReadPixelsAsync(
        rect, kPixelFormatRGBA8,
        [this, tag](OGLReadBackProcessUnit& unit, void* user) {
          EXPECT_EQ(user, this);
          Delivery d;
          d.tag = tag;
          d.info = unit.GetInfo();
          // The copy may be larger than the read (a kept one).
          const size_t read = static_cast<size_t>(d.info.row_bytes) * static_cast<size_t>(d.info.height);
          EXPECT_GE(unit.GetCpuCopySize(), read);
          d.bytes.assign(unit.GetCpuCopy(), unit.GetCpuCopy() + read);
          deliveries_.push_back(d);
        },
        this);
  }

  // Not to be called after Destroy: the queue's pool pointer is null from then on.
  PboPool& Pool() { return *rs_->ReadBacks().Pool(); }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  std::vector<Delivery> deliveries_;
};

TEST_F(GlReadBackTest, CallbackFiresOnceInTheFrameStepAfterTheFence) {
  const ReadBackRect rects[] = {{0, 0, kRbSize, kRbSize}, {1, 2, 5, 3}, {3, 0, 1, 7}};
  for (const ReadBackRect& rect : rects) {
    SCOPED_TRACE(std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
                 std::to_string(rect.height));
    deliveries_.clear();
    DrawPattern(1.0f, 0.0f, 0.0f);
    // Read before the request, while the framebuffer still holds the pattern that the request is
    // to capture.
    const std::vector<uint8_t> expected = ReadNow(rect);
    ASSERT_TRUE(Request(rect, 1));
    EXPECT_EQ(rs_->ReadBacks().PendingCount(), 1u);
    // The GPU is done, but only the frame step delivers.
    glFinish();
    EXPECT_TRUE(deliveries_.empty());
    // What is drawn after the request is not part of it.
    ClearTo(0.0f, 1.0f, 0.0f);
    rs_->BeginFrame();
    rs_->EndFrame();
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].bytes, expected);
    EXPECT_EQ(deliveries_[0].info.width, rect.width);
    EXPECT_EQ(deliveries_[0].info.height, rect.height);
    EXPECT_EQ(deliveries_[0].info.row_bytes, static_cast<uint32_t>(rect.width * 4));
    EXPECT_EQ(rs_->ReadBacks().PendingCount(), 0u);
    // A second frame step shows that the delivered unit has left the queue and is not called
    // again.
    rs_->BeginFrame();
    rs_->EndFrame();
    EXPECT_EQ(deliveries_.size(), 1u);
  }
}

TEST_F(GlReadBackTest, TwoUnitsCompleteInRequestOrder) {
  const ReadBackRect rect{0, 0, kRbSize, kRbSize};
  ClearTo(1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(Request(rect, 1));
  ClearTo(0.0f, 1.0f, 0.0f);
  ASSERT_TRUE(Request(rect, 2));
  // Each read has a buffer of its own.
  EXPECT_EQ(Pool().BusyCount(), 2u);
  glFinish();
  // One frame step delivers all units whose fences have signalled, not just the first.
  rs_->BeginFrame();
  ASSERT_EQ(deliveries_.size(), 2u);
  EXPECT_EQ(deliveries_[0].tag, 1);
  EXPECT_EQ(deliveries_[1].tag, 2);
  EXPECT_EQ(std::vector<uint8_t>(deliveries_[0].bytes.begin(), deliveries_[0].bytes.begin() + 4),
            (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(deliveries_[1].bytes.begin(), deliveries_[1].bytes.begin() + 4),
            (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(Pool().BusyCount(), 0u);
  EXPECT_EQ(Pool().IdleCount(), 2u);
}

TEST_F(GlReadBackTest, DestroyWithReadsPendingDeletesTheirFencesAndCallsNothing) {
  const ReadBackRect rect{0, 0, kRbSize, kRbSize};
  ASSERT_TRUE(Request(rect, 1));
  ASSERT_TRUE(Request(rect, 2));
  std::vector<GLsync> fences;
  std::vector<GLuint> buffers;
  // Fences and buffer names are collected now because Destroy empties the pending list. The GL
  // context belongs to egl_ and outlives Destroy, so the handles can still be queried below.
  for (const auto& unit : rs_->ReadBacks().Pending()) {
    fences.push_back(unit->GetFence());
    buffers.push_back(unit->GetPbo()->buffer);
  }
  ASSERT_EQ(fences.size(), 2u);
  glFinish();
  rs_->Destroy();
  EXPECT_TRUE(deliveries_.empty());
  EXPECT_EQ(rs_->ReadBacks().PendingCount(), 0u);
  EXPECT_EQ(rs_->ReadBacks().Pool(), nullptr);
  for (GLsync fence : fences) EXPECT_EQ(glIsSync(fence), GL_FALSE);
  for (GLuint buffer : buffers) EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
  // No frame step of a destroyed system delivers anything.
  rs_->BeginFrame();
  EXPECT_TRUE(deliveries_.empty());
  EXPECT_FALSE(Request(rect, 3));
}

TEST_F(GlReadBackTest, RequestsThatCannotBeReadQueueNothing) {
  const ReadBackRect cases[] = {{0, 0, 0, 4}, {0, 0, 4, 0}, {-1, 0, 4, 4}, {0, -2, 4, 4}, {0, 0, -4, 4}};
  for (const ReadBackRect& rect : cases) {
    EXPECT_FALSE(Request(rect, 1));
  }
  EXPECT_EQ(rs_->ReadBacks().PendingCount(), 0u);
  // No buffer is busy or idle, so the rectangle is refused before the pool is asked for one.
  EXPECT_EQ(Pool().BusyCount() + Pool().IdleCount(), 0u);
  rs_->BeginFrame();
  EXPECT_TRUE(deliveries_.empty());
}

TEST_F(GlReadBackTest, IdleBuffersGoWhenTheirFramesRunOut) {
  // frames left -> reclaims the buffer survives.
  const struct {
    int32_t frames_left;
    // A reclaim counts down first and deletes at zero or below: 3 becomes 2, then 1, and the third
    // reclaim deletes. 0 and 1 both go in the first.
    int survives;
  } cases[] = {{1, 0}, {2, 1}, {3, 2}, {0, 0}};
  PboPool& pool = Pool();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames_left);
    PboRecord* pbo = pool.Acquire(256);
    ASSERT_NE(pbo, nullptr);
    EXPECT_EQ(pbo->frames_left, PboPool::kIdleFrames);
    // The name is kept apart from the record, as it is still needed once the pool has dropped the
    // buffer.
    const GLuint name = pbo->buffer;
    pool.Release(pbo);
    ASSERT_EQ(pool.IdleCount(), 1u);
    pbo->frames_left = c.frames_left;
    for (int i = 0; i < c.survives; ++i) {
      pool.ReclaimIdle();
      EXPECT_EQ(pool.IdleCount(), 1u);
    }
    pool.ReclaimIdle();
    EXPECT_EQ(pool.IdleCount(), 0u);
    EXPECT_EQ(glIsBuffer(name), GL_FALSE);
  }
}

TEST_F(GlReadBackTest, ReleaseOfABufferThatIsNotBusyChangesNothing) {
  PboPool& pool = Pool();
  PboRecord* pbo = pool.Acquire(64);
  ASSERT_NE(pbo, nullptr);
  // A record the pool never handed out; releasing it must not move the busy one.
  PboRecord stranger;
  pool.Release(&stranger);
  EXPECT_EQ(pool.BusyCount(), 1u);
  EXPECT_EQ(pool.IdleCount(), 0u);
  pool.Release(pbo);
  // A value that the second release would overwrite if it started the idle count again.
  pbo->frames_left = 2;
  pool.Release(pbo);
  EXPECT_EQ(pool.IdleCount(), 1u);
  EXPECT_EQ(pool.BusyCount(), 0u);
  EXPECT_EQ(pbo->frames_left, 2);
}

TEST_F(GlReadBackTest, ReadsReuseIdleBuffersAndFrameStepsAgeThem) {
  const ReadBackRect rect{0, 0, kRbSize, kRbSize};
  ASSERT_TRUE(Request(rect, 1));
  const GLuint first = rs_->ReadBacks().Pending().front()->GetPbo()->buffer;
  glFinish();
  rs_->BeginFrame();  // completes the read and ages the idle buffer once
  ASSERT_EQ(Pool().IdleCount(), 1u);
  EXPECT_EQ(Pool().Idle().front()->frames_left, PboPool::kIdleFrames - 1);

  // The completed unit's CPU copy is kept for the next request.
  const uint32_t whole = kRbSize * kRbSize * 4;
  EXPECT_EQ(rs_->ReadBacks().SpareCopySize(), whole);

  // A smaller read takes the idle buffer and the kept copy.
  ASSERT_TRUE(Request({0, 0, 4, 4}, 2));
  // The unit belongs to the pending list, so this reference is good only until the next BeginFrame
  // delivers it.
  const OGLReadBackProcessUnit& second = *rs_->ReadBacks().Pending().front();
  EXPECT_EQ(second.GetPbo()->buffer, first);
  EXPECT_EQ(second.GetCpuCopySize(), whole);
  EXPECT_EQ(rs_->ReadBacks().SpareCopySize(), 0u);
  EXPECT_EQ(Pool().IdleCount(), 0u);
  glFinish();
  rs_->BeginFrame();
  ASSERT_EQ(deliveries_.size(), 2u);
  EXPECT_EQ(deliveries_[1].bytes.size(), 4u * 4u * 4u);

  // Two more frame steps without reads: the buffer is deleted in the
  // second, and the kept copy with it.
  rs_->BeginFrame();
  // kIdleFrames works out as 3 here: the delivering step left 2, this one leaves 1 and the next
  // reaches 0. If the second read had not started the count afresh, the buffer would be gone
  // already.
  EXPECT_EQ(Pool().IdleCount(), 1u);
  EXPECT_EQ(rs_->ReadBacks().SpareCopySize(), whole);
  rs_->BeginFrame();
  EXPECT_EQ(Pool().IdleCount(), 0u);
  EXPECT_EQ(glIsBuffer(first), GL_FALSE);
  EXPECT_EQ(rs_->ReadBacks().SpareCopySize(), 0u);
}

TEST_F(GlReadBackTest, ACopyTheCallbackTakesIsNotKept) {
  OGLReadBackProcessUnit::CpuCopy taken;
  // TakeCpuCopy moves ownership to `taken`, which leaves the unit nothing to pass on as the spare
  // copy.
  ASSERT_TRUE(rs_->ReadPixelsAsync(
      {0, 0, 4, 4}, kPixelFormatRGBA8, [&taken](OGLReadBackProcessUnit& unit, void*) { taken = unit.TakeCpuCopy(); },
      nullptr));
  glFinish();
  rs_->BeginFrame();
  EXPECT_NE(taken, nullptr);
  EXPECT_EQ(rs_->ReadBacks().SpareCopySize(), 0u);
}

// A unit made by hand: the read of the whole framebuffer into `pbo`,
// fenced, and the GPU finished with it.
GLsync ReadIntoAndFence(OGLRenderSystem* rs, PboRecord* pbo) {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo->buffer);
  // With a pack buffer bound the null pointer means offset 0, so the buffer must hold at least 16
  // * 16 * 4 = 1024 bytes.
  glReadPixels(0, 0, kRbSize, kRbSize, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The fence comes after the read, so its signal covers the copy into the buffer. The glFinish
  // below lets a single check find it signalled.
  GLsync fence = rs->GetExtFunctions().glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFinish();
  return fence;
}

TEST_F(GlReadBackTest, ACpuCopySmallerThanTheReadIsReplacedNotOverrun) {
  DrawPattern(0.0f, 1.0f, 1.0f);
  const std::vector<uint8_t> expected = ReadNow({0, 0, kRbSize, kRbSize});
  const uint32_t bytes = kRbSize * kRbSize * 4;
  const struct {
    const char* name;
    // Capacity of the copy given to the unit beforehand. Against 1024 needed bytes, 1023 is
    // replaced while 1024 and 1088 are kept.
    uint32_t preset;
    bool kept;
  } cases[] = {{"none", 0, false},
               {"too small", 4, false},
               {"one byte short", bytes - 1, false},
               {"exact", bytes, true},
               {"larger", bytes + 64, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PboRecord* pbo = Pool().Acquire(bytes);
    ASSERT_NE(pbo, nullptr);
    int calls = 0;
    OGLReadBackProcessUnit unit(
        rs_.Get(), pbo, ReadIntoAndFence(rs_.Get(), pbo), ReadBackInfo(),
        [&calls](OGLReadBackProcessUnit&, void*) { ++calls; }, nullptr);
    uint8_t* preset = nullptr;
    if (c.preset != 0) {
      preset = static_cast<uint8_t*>(malloc(c.preset));
      // The unit owns the memory from here on. `preset` is later only compared as an address,
      // because a replaced copy is no longer there to read.
      unit.SetCpuCopy(OGLReadBackProcessUnit::CpuCopy(preset), c.preset);
    }
    ASSERT_TRUE(unit.CheckFenceAndHandle());
    EXPECT_EQ(calls, 1);
    // With no preset the pointer is null and the unit's copy is not, so "none" counts as not kept
    // as well.
    EXPECT_EQ(unit.GetCpuCopy() == preset, c.kept);
    EXPECT_GE(unit.GetCpuCopySize(), bytes);
    ASSERT_NE(unit.GetCpuCopy(), nullptr);
    EXPECT_EQ(memcmp(unit.GetCpuCopy(), expected.data(), bytes), 0);
    unit.DeleteFence();
    EXPECT_EQ(unit.GetFence(), nullptr);
    // No queue stands behind this unit, so the test returns the buffer itself and the next case
    // can take it again.
    Pool().Release(pbo);
  }
}

TEST_F(GlReadBackTest, AUnitWithoutFenceOrBufferIsDroppedWithoutCallback) {
  int calls = 0;
  const ReadBackCallback count = [&calls](OGLReadBackProcessUnit&, void*) { ++calls; };
  PboRecord* pbo = Pool().Acquire(64);
  ASSERT_NE(pbo, nullptr);
  OGLReadBackProcessUnit no_fence(rs_.Get(), pbo, nullptr, ReadBackInfo(), count, nullptr);
  // True tells the owner to drop the unit; it does not say that the callback ran.
  EXPECT_TRUE(no_fence.CheckFenceAndHandle());
  GLsync fence = rs_->GetExtFunctions().glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  {
    OGLReadBackProcessUnit no_buffer(rs_.Get(), nullptr, fence, ReadBackInfo(), count, nullptr);
    EXPECT_TRUE(no_buffer.CheckFenceAndHandle());
  }
  // The unit deleted the fence it held.
  EXPECT_EQ(glIsSync(fence), GL_FALSE);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vitrel
