/*
 * Checks how the candidates for focus are ranked by the priority pair of their overlays. Each test
 * collects OverlayFocusInfo entries, calls sortByOverlayPriority and reads order(), which lists
 * positions in the collected list, best first. The main priority decides, then the sub-priority,
 * both descending, and ties stay in collection order. The collected list itself is not rearranged,
 * so positions in order() index straight into candidates().
 */
#include "overlay/core/overlay_focus_candidates.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/facet/map_overlay_kinds.h"

namespace veld {
namespace {

// In the second case 2000 wins at position 1, then the two entries with 1000 are split by
// sub-priority, 9 before 5, giving 1, 2, 0. The third case needs kOverlayDefaultSubPriority to be
// above 0.
TEST(OverlayFocusCandidatesTest, OrdersByDescendingPriorityPairs) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<int32_t> order;
  } cases[] = {
      {{{1000, 5}}, {0}},
      {{{1000, 5}, {2000, 0}, {1000, 9}}, {1, 2, 0}},
      {{{1000, 0}, {1000, kOverlayDefaultSubPriority}, {1001, 0}}, {2, 1, 0}},
      // Equal pairs keep the order they were collected in (topmost first).
      {{{5, 5}, {9, 0}, {5, 5}, {5, 5}}, {1, 0, 2, 3}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    OverlayFocusCandidates candidates;
    for (const auto& p : c.pairs) {
      OverlayFocusInfo info;
      info.overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
      info.overlay->setOverlayPriority(p.first, p.second);
      candidates.candidates().push_back(info);
    }
    candidates.sortByOverlayPriority();
    EXPECT_EQ(candidates.order(), c.order);
  }
}

TEST(OverlayFocusCandidatesTest, ManyEqualPairsKeepTheirCollectionOrder) {
  // Long enough that an unstable sort reorders ties.
  OverlayFocusCandidates candidates;
  MapOverlayWrap low = CreateOverlayByType(kMapOverlayTypeDefault, false);
  MapOverlayWrap high = CreateOverlayByType(kMapOverlayTypeDefault, false);
  low->setOverlayPriority(10, 0);
  high->setOverlayPriority(20, 0);
  for (int i = 0; i < 64; ++i) {
    OverlayFocusInfo info;
    // Positions 0, 3, up to 63 share the high overlay, 22 in all, and the other 42 share the low
    // one.
    info.overlay = i % 3 == 0 ? high : low;
    info.itemIndex = i;
    candidates.candidates().push_back(info);
  }
  candidates.sortByOverlayPriority();
  std::vector<int32_t> expected;
  for (int i = 0; i < 64; i += 3) expected.push_back(i);
  for (int i = 0; i < 64; ++i)
    if (i % 3 != 0) expected.push_back(i);
  EXPECT_EQ(candidates.order(), expected);
}

TEST(OverlayFocusCandidatesTest, SortingAgainRebuildsFromScratchAndReadsPairsAfresh) {
  OverlayFocusCandidates candidates;
  MapOverlayWrap a = CreateOverlayByType(kMapOverlayTypeDefault, false);
  MapOverlayWrap b = CreateOverlayByType(kMapOverlayTypeDefault, false);
  a->setOverlayPriority(10, 0);
  b->setOverlayPriority(20, 0);
  for (auto& o : {a, b}) {
    OverlayFocusInfo info;
    info.overlay = o;
    candidates.candidates().push_back(info);
  }
  candidates.sortByOverlayPriority();
  EXPECT_EQ(candidates.order(), (std::vector<int32_t>{1, 0}));
  a->setOverlayPriority(30, 0);
  OverlayFocusInfo late;
  late.overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
  late.overlay->setOverlayPriority(25, 0);
  candidates.candidates().push_back(late);
  candidates.sortByOverlayPriority();
  // The pairs are now 30, 20 and 25, giving 0, 2, 1. A pair remembered from the first sort would
  // leave the first overlay last, and an order not cleared would hold five entries.
  EXPECT_EQ(candidates.order(), (std::vector<int32_t>{0, 2, 1}));
  // The candidates themselves keep their collection order.
  EXPECT_EQ(candidates.candidates()[0].overlay, a);
}

}  // namespace
}  // namespace veld
