// The canvas device: its contexts, the scale setters' thresholds, the page
// pool's ring, and pages going round between recording and replay.
#include "canvas/device/canvas_device.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "canvas/canvas_executor.h"
#include "canvas/device/canvas_2d_context.h"

namespace canvas_2d {
namespace {

// Runs a CanvasDevice and a bare PagePool on one thread, with nothing replayed, and checks what
// their callers see. A page follows one path: TakePage hands it out, Append fills it, and
// RecyclePage empties it and puts it in the pool for a later TakePage. The reference counts tell
// who holds a page: kRefCountBias stands for one holder and a second holder adds one. Each test
// makes a device or pool of its own, so none depends on another.
TEST(CanvasDeviceTest, ContextZeroIsMadeOnceAndOtherIndexesAnswerNull) {
  vitrel::SmartPtr<CanvasDevice> device = vitrel::MakeSmart<CanvasDevice>("d");
  EXPECT_EQ(device->GetContext(1), nullptr);
  Canvas2dContextImpl* first = device->GetContext(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(device->GetContext(0), first);
  EXPECT_EQ(device->GetContext(1), nullptr);
  EXPECT_EQ(device->GetContext(5), nullptr);
}

TEST(CanvasDeviceTest, ScaleSettersKeepTheirThresholds) {
  struct Case {
    float given;
    float density, user_scale, ratio;  // after a setter started from 1 (density, scale) or 0.5 (ratio)
  } cases[] = {
      {0.0005f, 1.0f, 1.0f, 0.0f},    {0.001f, 0.001f, 0.001f, 0.0f}, {0.005f, 0.005f, 0.005f, 0.0f},
      {0.01f, 0.01f, 0.01f, 0.01f},   {0.5f, 0.5f, 0.5f, 0.5f},       {0.99f, 0.99f, 0.99f, 0.99f},
      {0.995f, 0.995f, 0.995f, 1.0f}, {3.0f, 3.0f, 3.0f, 1.0f},       {-2.0f, 1.0f, 1.0f, 0.0f},
      {NAN, 1.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<CanvasDevice> device = vitrel::MakeSmart<CanvasDevice>("d");
    // Starting at 0.5 makes a ratio forced to 0 or 1 visible. A given 0.005 is stored as density
    // and user scale but takes the ratio to 0, while 0.995 takes it to 1.
    device->SetOffscreenRatio(0.5f);
    device->SetDensity(c.given);
    device->SetUserScale(c.given);
    device->SetOffscreenRatio(c.given);
    EXPECT_FLOAT_EQ(device->Density(), c.density) << c.given;
    EXPECT_FLOAT_EQ(device->UserScale(), c.user_scale) << c.given;
    EXPECT_FLOAT_EQ(device->OffscreenRatio(), c.ratio) << c.given;
  }
}

TEST(PagePoolTest, CapacityRoundsUpAndTheRingKeepsOrderUntilFull) {
  const struct { uint32_t asked, capacity; } sizes[] = {{0, 1}, {1, 1}, {3, 4}, {64, 64}, {65, 128}};
  for (const auto& s : sizes) EXPECT_EQ(PagePool(s.asked).Capacity(), s.capacity) << s.asked;

  PagePool pool(4);
  std::vector<PageCommand> pages(6);
  EXPECT_EQ(pool.Pop(), nullptr);
  // Round the ring several times: the indices go on growing past the slots.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(pool.Push(&pages[i])) << round << " " << i;
    // A full ring refuses the page instead of overwriting the oldest, so pages[4] never appears
    // among the pops below.
    EXPECT_FALSE(pool.Push(&pages[4]));
    EXPECT_EQ(pool.Size(), 4u);
    EXPECT_EQ(pool.Pop(), &pages[0]);
    // The pop freed one slot and pages[5] takes it, last in line. With five pushes accepted per
    // round in four slots, each round starts one slot further on.
    EXPECT_TRUE(pool.Push(&pages[5]));
    for (int i : {1, 2, 3, 5}) EXPECT_EQ(pool.Pop(), &pages[i]);
    EXPECT_EQ(pool.Pop(), nullptr);
    EXPECT_EQ(pool.Size(), 0u);
  }
}

TEST(CanvasDeviceTest, RecycledPagesAreEmptiedAndThe65thIsLeftOut) {
  vitrel::SmartPtr<CanvasDevice> device = vitrel::MakeSmart<CanvasDevice>("d");
  std::vector<vitrel::SmartPtr<PageCommand>> pages;
  // The <= makes 65 pages, one more than the pool holds. The vector keeps them all, so TakePage
  // has none to reuse.
  for (uint32_t i = 0; i <= kCanvasPagePoolCapacity; ++i) {
    pages.push_back(device->TakePage());
    const uint8_t big[5000] = {1};
    ASSERT_TRUE(pages.back()->Append(kRecFill, big, i == 0 ? sizeof big : 4));
  }
  EXPECT_EQ(device->PagesMade(), static_cast<int32_t>(kCanvasPagePoolCapacity + 1));
  for (auto& page : pages) device->RecyclePage(page.Get());
  EXPECT_EQ(device->Pool().Size(), kCanvasPagePoolCapacity);
  for (uint32_t i = 0; i < kCanvasPagePoolCapacity; ++i) {
    EXPECT_TRUE(pages[i]->pooled);
    EXPECT_FALSE(pages[i]->HasRecords()) << i;
    EXPECT_EQ(pages[i]->CurrentPage(), 0) << i;
    EXPECT_EQ(pages[i]->GetRefCount(), vitrel::kRefCountBias + 1) << i;
  }
  // Two memory pages stay with the first page, emptied.
  EXPECT_EQ(pages[0]->PageCount(), 2u);
  const PageCommand& left_out = *pages.back();
  EXPECT_FALSE(left_out.pooled);
  EXPECT_EQ(left_out.GetRefCount(), vitrel::kRefCountBias);

  // A second recycle of a pooled page, null and a command of another type change nothing.
  device->RecyclePage(pages[0].Get());
  device->RecyclePage(nullptr);
  PageCommand other;
  // The stamp decides here, not the C++ class: this is a PageCommand marked as an image. It lives
  // on the stack, so a reference left in the pool would outlast it.
  other.Stamp(0, kCanvasCommandTypeImage, kCanvasExecutorIdImage);
  device->RecyclePage(&other);
  EXPECT_EQ(device->Pool().Size(), kCanvasPagePoolCapacity);
  EXPECT_EQ(pages[0]->GetRefCount(), vitrel::kRefCountBias + 1);
  EXPECT_EQ(other.GetRefCount(), vitrel::kRefCountBias);
}

TEST(CanvasDeviceTest, APageStillHeldIsNotHandedOutUntilItIsLetGo) {
  vitrel::SmartPtr<CanvasDevice> device = vitrel::MakeSmart<CanvasDevice>("d");
  vitrel::SmartPtr<PageCommand> held = device->TakePage();
  PageCommand* raw = held.Get();
  device->RecyclePage(raw);
  // The replay still holds it: the taker gets a fresh page and the held one stays pooled.
  vitrel::SmartPtr<PageCommand> fresh = device->TakePage();
  EXPECT_NE(fresh.Get(), raw);
  EXPECT_EQ(device->PagesMade(), 2);
  EXPECT_EQ(device->Pool().Size(), 1u);
  // Now the pool's reference is the only one left, which is what lets TakePage hand the page out.
  // It also keeps raw valid.
  held.Reset();
  vitrel::SmartPtr<PageCommand> again = device->TakePage();
  EXPECT_EQ(again.Get(), raw);
  EXPECT_FALSE(again->pooled);
  // The pool's reference goes over to the taker, so there is one holder again, not two.
  EXPECT_EQ(again->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(device->PagesMade(), 2);
  EXPECT_EQ(device->Pool().Size(), 0u);
}

}  // namespace
}  // namespace canvas_2d
