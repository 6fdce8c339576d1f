// The overlay natives under threads: Java threads re-prioritise, show, add
// and remove overlays through their ids while another thread sorts the
// bundle and destroys and replaces the overlays' ids. A native whose id was
// just destroyed does nothing; the rest run against whole overlays under
// the view's overlay mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "com_tessarin_base_qx_tarn_gloverlay_GLOverlay.h"
#include "com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle.h"
#include "jni/overlay/overlay_natives.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace orvo_jni {
namespace {

// The natives get a null env and class throughout, so this runs without a VM. A caller may load an
// id and lose its overlay before the next native runs; each call looks the id up anew, so one loop
// pass can find the overlay in one call and miss it in the next.
TEST(OverlayNativesMtTest, CallsRacingTheDestructionOfTheirIdsSeeWholeOverlaysOrNothing) {
  constexpr int kSlots = 6;
  constexpr int kCallers = 3;
  constexpr int kRounds = 300;
  auto facet = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
  auto facade = std::make_shared<orvo_app::OverlayFacade>(facet.Get());
  const jlong manager = nativeOverlayManagers().add(facade);
  const int32_t kinds[] = {orvo_app::kOverlayKindRoute, orvo_app::kOverlayKindPolyline,
                           orvo_app::kOverlayKindTurnArrow};
  // Called from the test's own thread only. Because kSlots is a multiple of 3, a slot keeps its
  // kind when it is refilled: slot 4 gets kinds[1] at the start and again in rounds 4, 10 and 16.
  auto make = [&](int i) {
    std::shared_ptr<orvo_app::OverlayWrapper> wrapper(facade->createOverlay(kinds[i % 3], 0, true).release());
    return nativeOverlays().add(wrapper);
  };
  std::atomic<jlong> ids[kSlots];
  for (int i = 0; i < kSlots; ++i) ids[i].store(make(i));

  std::atomic<bool> stop{false};
  std::atomic<int> wrongTypes{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int n = 0; !stop.load(); ++n) {
        // The offset c starts the callers on neighbouring slots. As kSlots is even, caller 0 adds
        // in slots 0, 2, 4 and removes in 1, 3, 5, while caller 1 does the reverse, so they work
        // against each other.
        const jlong id = ids[(n + c) % kSlots].load();
        const jint type = Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetType(nullptr, nullptr, id);
        // 1, 4 and 16 are the types of the three kinds and -1 is the answer for a destroyed id.
        // Misses are counted in an atomic and judged once after the join.
        if (type != -1 && type != 1 && type != 4 && type != 16) wrongTypes.fetch_add(1);
        Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriority(nullptr, nullptr, id, n % 50);
        Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriorityOnly(nullptr, nullptr, id, n % 22);
        Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetVisible(nullptr, nullptr, id, n & 1);
        Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMinDisplayLevel(nullptr, nullptr, id, 3.5f);
        (void)Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetCount(nullptr, nullptr, id);
        if (n % 2 == 0) {
          Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(nullptr, nullptr, manager, id, n);
        } else {
          Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeRemoveGLOverlay(nullptr, nullptr, manager, id);
        }
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    const int slot = round % kSlots;
    // The new id is published before the old one is destroyed, so later loads find a live overlay
    // and only callers already holding the old id race with its end. The bundle removal works by
    // id and so has to precede the registry removal. A caller may still add the old overlay back
    // in between.
    const jlong old = ids[slot].exchange(make(round));
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeRemoveGLOverlay(nullptr, nullptr, manager, old);
    nativeOverlays().remove(old);
    Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeSortAllGLOverlay(nullptr, nullptr, manager);
    (void)facet->copyOverlays();
  }
  stop.store(true);
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrongTypes.load(), 0);

  // Runs after the join, so nothing can add any more. It also takes out overlays that a caller put
  // back just before their id was destroyed.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeClearAllGLOverlay(nullptr, nullptr, manager, JNI_TRUE);
  EXPECT_EQ(facet->getOverlayCount(), 0);
  for (int i = 0; i < kSlots; ++i) nativeOverlays().remove(ids[i].load());
  nativeOverlayManagers().remove(manager);
  // This counts the whole registry, so it also relies on other tests in the same process having
  // removed their ids.
  EXPECT_EQ(nativeOverlays().size(), 0u);
}

// Two Java threads each move one end of an overlay's display level range
// while the layout reads the range: neither undoes the other's end, and the
// range read is always a pair that was set.
TEST(OverlayNativesMtTest, MinAndMaxDisplayLevelsSetFromTwoThreadsKeepEachOthersEnd) {
  constexpr int kRounds = 2000;
  // Both minimums lie below both maximums, so whichever pair the threads produce is an ordered
  // range. The values are whole numbers, exact in float and double, which allows the plain
  // comparisons below.
  constexpr float kMins[2] = {3.0f, 5.0f};
  constexpr float kMaxes[2] = {18.0f, 20.0f};
  auto facet = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
  auto facade = std::make_shared<orvo_app::OverlayFacade>(facet.Get());
  std::shared_ptr<orvo_app::OverlayWrapper> wrapper(
      facade->createOverlay(orvo_app::kOverlayKindPolyline, 0, true).release());
  const jlong id = nativeOverlays().add(wrapper);
  veld::MapBaseOverlay* overlay = wrapper->handle()->overlay();
  ASSERT_NE(nullptr, overlay);
  // Both ends are set before the threads start; otherwise the reading loop could meet the levels
  // the overlay was created with and count them as wrong.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMinDisplayLevel(nullptr, nullptr, id, kMins[0]);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMaxDisplayLevel(nullptr, nullptr, id, kMaxes[0]);

  std::atomic<int> running{2};
  std::atomic<int> lostMins{0}, lostMaxes{0}, wrongPairs{0};
  auto readBack = [overlay](bool minimum) {
    double lo = 0.0, hi = 0.0;
    overlay->Attributes().getDisplayLevels(lo, hi);
    return minimum ? lo : hi;
  };
  std::thread mins([&] {
    for (int n = 0; n < kRounds; ++n) {
      const float level = kMins[n % 2];
      Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMinDisplayLevel(nullptr, nullptr, id, level);
      // Only this thread moves the minimum.
      if (readBack(true) != level) lostMins.fetch_add(1);
    }
    running.fetch_sub(1);
  });
  std::thread maxes([&] {
    for (int n = 0; n < kRounds; ++n) {
      const float level = kMaxes[n % 2];
      Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMaxDisplayLevel(nullptr, nullptr, id, level);
      if (readBack(false) != level) lostMaxes.fetch_add(1);
    }
    running.fetch_sub(1);
  });
  // The layout's reads.
  while (running.load() > 0) {
    double lo = 0.0, hi = 0.0;
    overlay->Attributes().getDisplayLevels(lo, hi);
    // The ends are checked separately because the four combinations of the two minimums and two
    // maximums are all legitimate.
    const bool knownMin = lo == kMins[0] || lo == kMins[1];
    const bool knownMax = hi == kMaxes[0] || hi == kMaxes[1];
    if (!knownMin || !knownMax) wrongPairs.fetch_add(1);
    (void)overlay->Attributes().isLevelInRange(kMaxes[0]);
  }
  mins.join();
  maxes.join();
  EXPECT_EQ(0, lostMins.load());
  EXPECT_EQ(0, lostMaxes.load());
  EXPECT_EQ(0, wrongPairs.load());
  double lo = 0.0, hi = 0.0;
  overlay->Attributes().getDisplayLevels(lo, hi);
  // The last round is n = 1999, an odd number, so the final range is 5 to 20.
  EXPECT_EQ(kMins[(kRounds - 1) % 2], lo);
  EXPECT_EQ(kMaxes[(kRounds - 1) % 2], hi);
  nativeOverlays().remove(id);
}

}  // namespace
}  // namespace orvo_jni
