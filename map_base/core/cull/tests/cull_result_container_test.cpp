/*
 * Checks the store that lets culls of one frame share coverings. A result goes in as a unique_ptr
 * and comes back as a plain pointer, which a look-up returns again when the kind, level,
 * rectangles, corner cut and limits match. Look-ups also do the clearing: the first one in a frame
 * with change state 1 empties the container, while storing a result does not. The fixture
 * therefore starts with change state 2, under which results stay.
 */
#include "map_base/core/cull/cull_result_container.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using maco::CullResult;
using maco::CullResultContainer;
using maco::RectD;

constexpr RectD kRect{100.0, 200.0, 300.0, 400.0};
constexpr RectD kBound{90.0, 190.0, 310.0, 410.0};

// The limits 100 and 289 must equal those that Find passes, or no look-up would match. The keys
// are plain counters, since the tests look at the result objects and not at their tiles.
std::unique_ptr<CullResult> MakeResult(int32_t level, size_t keys, float cornerCut = 0.0f) {
  auto r = std::make_unique<CullResult>();
  r->level = level;
  r->maxGridSize = 100;
  r->sortCount = 289;
  r->cornerCut = cornerCut;
  r->rect = kRect;
  r->bound = kBound;
  for (size_t i = 0; i < keys; ++i) r->keyGroup.push_back(i);
  return r;
}

class CullResultContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.GetStateMachine()->SetupEntries();
    SetChange(2);
  }
  // The container reads the change state from this entry; the frame number is kept apart, in the
  // frame record, and NextFrame advances it.
  void SetChange(int32_t change) { framework_.GetStateMachine()->SetInt(vitrel::kIntStateFrameCounter, change); }
  void NextFrame() { ++framework_.GetFrameRecord().logic_frame_count; }
  CullResult* Find(int32_t level, maco::EVisitorGuid guid, float cornerCut = 0.0f) {
    return container_.FindCullResult(level, kRect, kBound, cornerCut, 100, 289, guid);
  }

  // Declared before the container, which holds its address, so that it is destroyed after it.
  vitrel::Framework framework_;
  CullResultContainer container_{&framework_};
};

TEST_F(CullResultContainerTest, FindsStoredResultOfItsKindOnly) {
  EXPECT_EQ(nullptr, Find(12, maco::kVisitorGuidWorld));
  CullResult* world = container_.InsertCullResult(MakeResult(12, 3), maco::kVisitorGuidWorld, maco::kMapDataGeneric);
  CullResult* empty = container_.InsertCullResult(MakeResult(13, 0), maco::kVisitorGuidWorld, maco::kMapDataGeneric);
  ASSERT_NE(nullptr, world);
  EXPECT_EQ(world, Find(12, maco::kVisitorGuidWorld));
  // A covering without keys is found like any other.
  EXPECT_EQ(empty, Find(13, maco::kVisitorGuidWorld));
  // Same level and rectangle, other kind: never matched.
  EXPECT_EQ(nullptr, Find(12, maco::kVisitorGuidLonLat));
  CullResult* lonlat = container_.InsertCullResult(MakeResult(12, 5), maco::kVisitorGuidLonLat, maco::kMapDataStandard);
  EXPECT_EQ(lonlat, Find(12, maco::kVisitorGuidLonLat));
  EXPECT_EQ(world, Find(12, maco::kVisitorGuidWorld));
  EXPECT_EQ(2u, container_.Count(maco::kVisitorGuidWorld));
  EXPECT_EQ(1u, container_.Count(maco::kVisitorGuidLonLat));
  // Storing null is allowed and gives null back.
  EXPECT_EQ(nullptr, container_.InsertCullResult(nullptr, maco::kVisitorGuidWorld, maco::kMapDataGeneric));
}

TEST_F(CullResultContainerTest, MatchesWithinTolerance) {
  container_.InsertCullResult(MakeResult(12, 1, 0.1f), maco::kVisitorGuidLonLat, maco::kMapDataStandard);
  // The next float above 0.1 is about 7.5e-9 away and must still match, whereas 1e-7 must not.
  const float next_after = nextafterf(0.1f, 1.0f);
  // Each row after the first changes one field of the stored result, so a wrong outcome points to
  // one comparison. Rectangles and corner cut have a small tolerance; level and limits must be
  // equal.
  struct Case {
    const char* name;
    int32_t level;
    RectD rect;
    RectD bound;
    float cut;
    int32_t maxGrid;
    int32_t sortCount;
    bool found;
  } cases[] = {
      {"same", 12, kRect, kBound, 0.1f, 100, 289, true},
      {"adjacent corner cut", 12, kRect, kBound, next_after, 100, 289, true},
      {"corner cut 1e-7 off", 12, kRect, kBound, 0.1000001f, 100, 289, false},
      {"rect 5e-9 off", 12, {100.000000005, 200, 300, 400}, kBound, 0.1f, 100, 289, true},
      {"rect 1e-7 off", 12, {100, 200, 300.0000001, 400}, kBound, 0.1f, 100, 289, false},
      {"bound 1e-6 off", 12, kRect, {90, 190, 310, 410.000001}, 0.1f, 100, 289, false},
      {"level", 13, kRect, kBound, 0.1f, 100, 289, false},
      {"max grid", 12, kRect, kBound, 0.1f, 101, 289, false},
      {"sort count", 12, kRect, kBound, 0.1f, 100, 288, false},
  };
  for (const Case& c : cases) {
    const CullResult* r =
        container_.FindCullResult(c.level, c.rect, c.bound, c.cut, c.maxGrid, c.sortCount, maco::kVisitorGuidLonLat);
    EXPECT_EQ(c.found, r != nullptr) << c.name;
  }
}

TEST_F(CullResultContainerTest, ChangeStateOneEmptiesOncePerFrame) {
  // The second round shows that the clearing is tied to the frame number and happens again in a
  // new frame, although the change state stays 1.
  for (int frame = 0; frame < 2; ++frame) {
    NextFrame();
    SetChange(1);
    // Stored before any look-up of this frame, so it is dropped with the older results.
    container_.InsertCullResult(MakeResult(12, 2), maco::kVisitorGuidWorld, maco::kMapDataGeneric);
    // The first look-up of the frame empties the container...
    EXPECT_EQ(nullptr, Find(12, maco::kVisitorGuidWorld)) << frame;
    EXPECT_EQ(0u, container_.Count(maco::kVisitorGuidWorld));
    EXPECT_EQ(static_cast<uint64_t>(framework_.GetFrameRecord().logic_frame_count), container_.GetClearedFrame());
    // ...later ones of the same frame find what was stored since.
    CullResult* r = container_.InsertCullResult(MakeResult(12, 2), maco::kVisitorGuidWorld, maco::kMapDataGeneric);
    EXPECT_EQ(r, Find(12, maco::kVisitorGuidWorld)) << frame;
    // Asked twice, because a container that cleared on every look-up under change state 1 would
    // lose the result.
    EXPECT_EQ(r, Find(12, maco::kVisitorGuidWorld)) << frame;
  }
  // Any other change state keeps results across frames.
  NextFrame();
  SetChange(2);
  // This is the result stored in the last round of the loop, now one frame old.
  EXPECT_NE(nullptr, Find(12, maco::kVisitorGuidWorld));
  NextFrame();
  SetChange(3);
  EXPECT_NE(nullptr, Find(12, maco::kVisitorGuidWorld));
}

// Without a framework there is no frame number or change state to read, so look-ups clear nothing
// and an explicit reset() empties the container.
TEST(CullResultContainerNoFramework, NeverResets) {
  CullResultContainer container(nullptr);
  CullResult* r = container.InsertCullResult(MakeResult(12, 1), maco::kVisitorGuidWorld, maco::kMapDataGeneric);
  EXPECT_EQ(r, container.FindCullResult(12, kRect, kBound, 0.0f, 100, 289, maco::kVisitorGuidWorld));
  container.reset();
  EXPECT_EQ(0u, container.Count(maco::kVisitorGuidWorld));
}

}  // namespace
