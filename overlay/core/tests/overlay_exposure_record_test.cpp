// Overlay exposure records: their JSON members and the flush that sends
// what is on the screen and resets what is not.
#include "overlay/core/overlay_exposure_record.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "qtk/dyobj.h"

namespace veld {
namespace {

// Renders the record to text with its members in the order toJson writes them, so a comparison of
// the whole string checks order as well as values.
std::string JsonOf(const OverlayExposureRecord& record, const ExposureJsonContext& context) {
  qtk::dyobj::Dyobj out(new qtk::dyobj::details::DyobjAllocator());
  record.toJson(out, context);
  std::string text;
  out.ToJson(text, false);
  return text;
}

// The position is in level-20 world units. The values are exact in binary: zoom 16.25 comes out as
// "16.2" in both zoomer and scale, and pitch 45 fills both pitch and tilt.
OverlayExposureRecord MakeRecord(double x, double y) {
  OverlayExposureRecord record;
  record.position = {x, y, 0.0};
  record.functionCode = "poi";
  record.zoom = 16.25f;
  record.pitch = 45.0f;
  record.itemId = 12;
  record.featureName = "bus";
  return record;
}

TEST(OverlayExposureRecordTest, WritesItsMembersWithTheAdministrativeCodes) {
  ExposureJsonContext context;
  int64_t seenLon = 0, seenLat = 0;
  context.adcodeLookup = [&](int64_t lon, int64_t lat, AdcodeStatus* out) {
    seenLon = lon;
    seenLat = lat;
    // These three numbers land in regionCode, cityAdCode and adCode in that order, so finding them
    // in the JSON also shows that the look-up was called.
    out->entries[0] = {86, 110000, 110105};
  };
  // The level-20 world centre: longitude 0, latitude 0.
  const std::string json = JsonOf(MakeRecord(134217728.0, 134217728.0), context);
  EXPECT_EQ(json,
            "{\"function\":\"poi\",\"entitytype\":0,\"zoomer\":\"16.2\",\"scale\":\"16.2\",\"pitch\":\"45.0\","
            "\"tilt\":\"45.0\",\"featureCode\":\"Overlay_bus\",\"itemid\":12,\"regionCode\":86,"
            "\"cityAdCode\":110000,\"adCode\":110105}");
  // The level-20 world is 256 * 2^20 = 268435456 units wide, and 134217728 is half of that, which
  // maps to the zero meridian and the equator.
  EXPECT_EQ(seenLon, 0);
  EXPECT_EQ(seenLat, 0);
}

TEST(OverlayExposureRecordTest, KeepsTheDefaultsWithoutAPositiveCornerAndCutsLongNumbers) {
  ExposureJsonContext context;
  int lookups = 0;
  context.adcodeLookup = [&](int64_t, int64_t, AdcodeStatus*) { ++lookups; };
  // One coordinate that is not above zero is enough to skip the look-up: the first pair has x
  // exactly 0, the second a negative y.
  for (auto xy : {std::make_pair(0.0, 5.0), std::make_pair(5.0, -1.0)}) {
    OverlayExposureRecord record = MakeRecord(xy.first, xy.second);
    // With one decimal this is the six-character "1234.5", so the cut to five drops the digit and
    // leaves the point at the end.
    record.zoom = 1234.5f;
    const std::string json = JsonOf(record, context);
    EXPECT_NE(json.find("\"regionCode\":156,\"cityAdCode\":0,\"adCode\":0"), std::string::npos) << json;
    EXPECT_NE(json.find("\"zoomer\":\"1234.\""), std::string::npos) << json;  // cut to five characters
  }
  EXPECT_EQ(lookups, 0);
  // Without a look-up the defaults stay as well.
  EXPECT_NE(JsonOf(MakeRecord(10, 10), ExposureJsonContext()).find("\"regionCode\":156"), std::string::npos);
}

// Holds a tracker whose sender notes the channel, the reason and the item ids of the latest batch,
// while m_batches counts the calls across the whole test.
class ExposureFlushTest : public ::testing::Test {
 protected:
  ExposureFlushTest() {
    m_tracker.setChannelName("overlay");
    m_tracker.setSender(
        [this](const std::string& channel, const std::vector<const OverlayExposureRecord*>& records, int32_t reason) {
          ++m_batches;
          m_channel = channel;
          m_reason = reason;
          m_sentIds.clear();
          // The sender is handed bare pointers to records the tracker owns, so the ids are copied
          // out during the call instead of keeping the pointers.
          for (const auto* r : records) m_sentIds.push_back(r->itemId);
        });
  }
  // A record whose screen point is (sx, sy), with its item's state.
  std::shared_ptr<ItemExposureState> add(int32_t id, float sx, float sy) {
    auto record = std::make_unique<OverlayExposureRecord>();
    record->itemId = id;
    // Ignores the world position and yields the fixed point. The coordinates are captured by value
    // because the callback runs in a later flush, after add() has returned.
    record->screenPoint = [sx, sy](double, double, double, float* x, float* y) {
      *x = sx;
      *y = sy;
      return true;
    };
    auto state = std::make_shared<ItemExposureState>();
    // Frame 9 and reported = true differ from the reset values -1 and false, so a test can tell a
    // state that was reset from one left alone.
    state->lastFrame = 9;
    state->reported = true;
    record->exposureState = state;
    m_tracker.addRecord(std::move(record));
    // The caller keeps this pointer to read the state after the flush has emptied the tracker.
    return state;
  }
  OverlayExposureTracker m_tracker;
  int m_batches = 0;
  std::string m_channel;
  int32_t m_reason = 0;
  std::vector<int32_t> m_sentIds;
};

TEST_F(ExposureFlushTest, SendsWhatIsOnScreenAndResetsTheRest) {
  const OverlayExposureTracker::Rect viewport{0, 0, 100, 100};
  auto inside = add(1, 50, 50);
  auto outside = add(2, 150, 50);
  auto excluded = add(3, 10, 10);
  // Of the three points, (50,50) is sent, (150,50) lies right of the viewport's edge at 100, and
  // (10,10) is inside the viewport but also inside the excluded rectangle from 0 to 20. The result
  // is the number of records sent.
  EXPECT_EQ(m_tracker.flush(4, viewport, {{0, 0, 20, 20}}), 1);
  EXPECT_EQ(m_batches, 1);
  EXPECT_EQ(m_channel, "overlay");
  EXPECT_EQ(m_reason, 4);
  EXPECT_EQ(m_sentIds, (std::vector<int32_t>{1}));
  EXPECT_TRUE(inside->reported);
  for (const auto& state : {outside, excluded}) {
    EXPECT_FALSE(state->reported);
    EXPECT_EQ(state->lastFrame, -1);
  }
  EXPECT_EQ(m_tracker.getPendingCount(), 0u);
  // Nothing pending: nothing sent.
  EXPECT_EQ(m_tracker.flush(4, viewport, {}), 0);
  EXPECT_EQ(m_batches, 1);
  // Only off-screen records: no batch at all.
  add(5, -1, -1);
  EXPECT_EQ(m_tracker.flush(4, viewport, {}), 0);
  EXPECT_EQ(m_batches, 1);
}

TEST(ExposureTrackerTest, WithoutASenderNothingCountsAsSent) {
  OverlayExposureTracker tracker;
  auto record = std::make_unique<OverlayExposureRecord>();
  record->screenPoint = [](double, double, double, float* x, float* y) {
    *x = *y = 1.0f;
    return true;
  };
  tracker.addRecord(std::move(record));
  // The point (1,1) is inside the viewport, so the missing sender alone makes the result 0. The
  // pending list is emptied all the same, and the record does not wait for a later sender.
  EXPECT_EQ(tracker.flush(0, {0, 0, 10, 10}, {}), 0);
  EXPECT_EQ(tracker.getPendingCount(), 0u);
}

TEST(ExposureTrackerTest, KeepsAtMostTheCapOfPendingRecordsUntilAFlush) {
  OverlayExposureTracker tracker;
  for (size_t i = 0; i < OverlayExposureTracker::kMaxPendingRecords; ++i)
    ASSERT_TRUE(tracker.addRecord(std::make_unique<OverlayExposureRecord>()));
  EXPECT_FALSE(tracker.addRecord(std::make_unique<OverlayExposureRecord>()));
  EXPECT_FALSE(tracker.addRecord(nullptr));
  EXPECT_EQ(tracker.getPendingCount(), OverlayExposureTracker::kMaxPendingRecords);
  // A flush without a sender frees the places too, which is what lets the next addRecord succeed.
  // The records keep their default screenPoint and exposureState, so the flush has to cope with
  // those.
  tracker.flush(0, {0, 0, 10, 10}, {});
  EXPECT_TRUE(tracker.addRecord(std::make_unique<OverlayExposureRecord>()));
}

// A further tracking kind's channel, as the overlays' own, is kept per view
// and kind in one bounded table; a full table keeps no new channel, and a
// view's channels go together.
TEST(BehaviourTrackerTest, FurtherKindsAreKeptPerViewInOneBoundedTable) {
  // The sources do nothing when asked to commit, as the test compares their addresses and no more.
  struct NoteSource : ExposureItemSource {
    void commitNotes(const ScreenRect&, const std::vector<ScreenRect>&, const Send&) override {}
  };
  NoteSource a, b;
  OverlayExposureTracker overlays;
  // These addresses point at no real view and serve as table keys. Code under BehaviourTracker
  // that dereferenced a view would break this test.
  auto* viewA = reinterpret_cast<IMapView*>(uintptr_t{0x1000});
  auto* viewB = reinterpret_cast<IMapView*>(uintptr_t{0x2000});
  // The table is reached through static calls and outlives the test, so the final check compares
  // against this count instead of zero.
  const size_t before = BehaviourTracker::GetChannelCount();
  EXPECT_TRUE(BehaviourTracker::RegisterChannel(viewA, 5, &a));
  EXPECT_TRUE(BehaviourTracker::RegisterChannel(viewB, 5, &b));
  BehaviourTracker::RegisterOverlayChannel(viewA, &overlays);
  EXPECT_EQ(&a, BehaviourTracker::FindChannel(viewA, 5));
  EXPECT_EQ(&b, BehaviourTracker::FindChannel(viewB, 5));
  EXPECT_EQ(&overlays, BehaviourTracker::FindOverlayChannel(viewA));
  EXPECT_EQ(&overlays, BehaviourTracker::FindChannel(viewA, BehaviourTracker::kKindOverlays));
  EXPECT_EQ(nullptr, BehaviourTracker::FindChannel(viewA, 6));
  // Kind 3 is the overlays' own; a null view or a negative kind is refused.
  EXPECT_FALSE(BehaviourTracker::RegisterChannel(viewA, BehaviourTracker::kKindOverlays, &a));
  EXPECT_FALSE(BehaviourTracker::RegisterChannel(nullptr, 5, &a));
  EXPECT_FALSE(BehaviourTracker::RegisterChannel(viewA, -1, &a));

  // Filling the table: the channel past the cap is not kept; replacing an
  // entry still works.
  std::vector<IMapView*> filled;
  // The loop reads the live count because the table already holds entries. The made-up addresses
  // start at 0x100000, clear of viewA, viewB and the late view below.
  for (uintptr_t i = 0; BehaviourTracker::GetChannelCount() < BehaviourTracker::kMaxChannels; ++i) {
    auto* view = reinterpret_cast<IMapView*>(uintptr_t{0x100000} + i * 16);
    ASSERT_TRUE(BehaviourTracker::RegisterChannel(view, 7, &a));
    filled.push_back(view);
  }
  auto* late = reinterpret_cast<IMapView*>(uintptr_t{0x9000});
  EXPECT_FALSE(BehaviourTracker::RegisterChannel(late, 7, &a));
  EXPECT_EQ(nullptr, BehaviourTracker::FindChannel(late, 7));
  // The pair of viewA and kind 5 already has an entry, so swapping its source needs no free place.
  EXPECT_TRUE(BehaviourTracker::RegisterChannel(viewA, 5, &b));
  EXPECT_EQ(&b, BehaviourTracker::FindChannel(viewA, 5));
  for (IMapView* view : filled) BehaviourTracker::UnregisterView(view);

  // One call drops both of viewA's entries, kind 5 and the overlays' own, and leaves viewB's
  // channel of the same kind in place.
  BehaviourTracker::UnregisterView(viewA);
  EXPECT_EQ(nullptr, BehaviourTracker::FindChannel(viewA, 5));
  EXPECT_EQ(nullptr, BehaviourTracker::FindOverlayChannel(viewA));
  EXPECT_EQ(&b, BehaviourTracker::FindChannel(viewB, 5));
  // Registering a null source removes the entry and reports success. This was the test's last
  // entry, so the count is back where it began.
  EXPECT_TRUE(BehaviourTracker::RegisterChannel(viewB, 5, nullptr));
  EXPECT_EQ(before, BehaviourTracker::GetChannelCount());
}

}  // namespace
}  // namespace veld
