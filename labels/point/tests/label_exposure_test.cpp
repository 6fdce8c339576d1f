/*
 * Drives the exposure functions with a hand-set clock and frame counter, and checks when a shown
 * label is reported, on which channel and with what record. A View supplies the context, whose
 * clock and channel lookup read the View's own fields, so a new time or an added channel counts
 * from the next call. Show enters the shown mode and then lays out frame after frame, and the fake
 * channels keep what was appended. The label's tracker carries the showing from call to call, and
 * several tests read it directly.
 */
#include "labels/point/label_exposure.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

class FakeChannel : public veld::LabelExposureChannel {
 public:
  void Append(const veld::LabelExposureRecord& record) override { records.push_back(record); }
  // Due at an even count, zero included, so the answer flips with each record appended.
  bool IsDue() const override { return records.size() % 2 == 0; }
  void Flush() override { ++flushes; }

  std::vector<veld::LabelExposureRecord> records;
  int flushes = 0;
};

// A view with an injected clock and the channels it has.
struct View {
  // Both callbacks capture this, so a View has to stay where it was built: after a move they would
  // still read the clock and channels of the old object.
  View() {
    context.nowMs = [this] { return now; };
    context.channel = [this](int32_t kind) -> veld::LabelExposureChannel* {
      auto it = channels.find(kind);
      return it == channels.end() ? nullptr : it->second.get();
    };
  }
  // Adding a kind a second time destroys its earlier channel and leaves references to it dangling.
  // Channels of other kinds keep their address because the map holds pointers, so a test can hold
  // references to several at once.
  FakeChannel& AddChannel(int32_t kind) {
    channels[kind] = std::make_unique<FakeChannel>();
    return *channels[kind];
  }

  int64_t now = 1000;
  uint32_t frame = 10;
  veld::LabelExposureContext context;
  std::map<int32_t, std::unique_ptr<FakeChannel>> channels;
};

// Shows the card and lays the label out on consecutive frames, `stepMs`
// apart, until `untilMs` after the start.
void Show(View& view, veld::LabelExposureState& label, int64_t untilMs, int64_t stepMs) {
  veld::OnDisplayModeChange(label, view.context, 0, veld::kExposureShownMode);
  const int64_t begin = view.now;
  veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, true);
  while (view.now - begin < untilMs) {
    view.now += stepMs;
    // Cuts the last step so that the final layout falls exactly on untilMs: with 299 and steps of
    // 16, the 18th step reaches 288 ms and the next, 304, is pulled back to 299.
    if (view.now - begin > untilMs) view.now = begin + untilMs;
    veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, true);
  }
}

TEST(LabelExposureTest, ReportedOnceAfterTheTimeLimitOfConsecutiveFrames) {
  View view;
  view.context.switches.allLabels = 1;
  FakeChannel& poi = view.AddChannel(veld::kExposurePoiChannel);
  veld::LabelExposureState label;
  label.labelKey = 77;

  // The last layout is at 299 ms, so the single millisecond added below brings the showing to the
  // 300 ms limit and pins the boundary from both sides.
  Show(view, label, 299, 16);
  EXPECT_TRUE(poi.records.empty()) << "299 ms is not enough";
  view.now += 1;
  veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, true);
  ASSERT_EQ(1u, poi.records.size());
  EXPECT_FALSE(poi.records[0].isEvent);
  EXPECT_EQ(77u, poi.records[0].labelKey);
  // These frames add 320 ms, more than a whole further time limit, so a tracker that started
  // counting again after its report would show up as a second record.
  for (int i = 0; i < 20; ++i) {
    view.now += 16;
    veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, true);
  }
  EXPECT_EQ(1u, poi.records.size()) << "one report per showing";
}

TEST(LabelExposureTest, GapsHidingAndModeChangesRestartTheShowing) {
  View view;
  view.context.switches.allLabels = 1;
  FakeChannel& poi = view.AddChannel(veld::kExposurePoiChannel);
  veld::LabelExposureState label;

  // A skipped frame at 200 ms restarts the clock: 290 ms after it, nothing.
  Show(view, label, 200, 20);
  // The layout call increments the frame again, so one frame number is never laid out. That break
  // in the sequence ends the showing, although the clock moves on by only 10 ms.
  view.frame += 1;
  // The 30 layouts run from 1210 to 1500 ms. The last is 290 ms after the first one past the gap,
  // but 500 ms after the label was first shown, so a missed restart would already have reported.
  for (int i = 0; i <= 29; ++i) {
    view.now += 10;
    veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, true);
  }
  EXPECT_TRUE(poi.records.empty());
  view.now += 10;
  veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, true);
  // Layouts at 1510 and 1520 ms are 300 and 310 ms past the first one after the gap. The count is
  // read only after both, so the test accepts the report on either.
  view.now += 10;
  veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, true);
  EXPECT_EQ(1u, poi.records.size());

  // Reported, then a frame without layout, then shown again: reported again.
  veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, false);
  Show(view, label, 300, 30);
  EXPECT_EQ(2u, poi.records.size());

  // Leaving display mode 1 stops the showing; coming back starts anew.
  veld::OnDisplayModeChange(label, view.context, veld::kExposureShownMode, 2);
  ASSERT_TRUE(label.tracker);
  EXPECT_EQ(-1, label.tracker->start);
  // Here 23 steps of 13 ms give exactly 299, one short of the limit, so time left over from the
  // earlier showing would be enough to cause a third report.
  Show(view, label, 299, 13);
  EXPECT_EQ(2u, poi.records.size());
}

// Each row sets the switches, the label's wishes and the channels present, then expects at most
// one report on one channel. A label with its own event id does not fall back to the POI channel
// when the event channel is absent, and an unflagged label does not fall back to the event
// channel.
TEST(LabelExposureTest, ChannelAndRecordChoice) {
  struct Case {
    const char* what;
    bool all;
    bool flagged;
    bool wanted;
    const char* ownEvent;
    bool poiChannel;
    bool eventChannel;
    int32_t reportedOn;  // 0: not reported
    const char* eventId;
  };
  const Case cases[] = {
      {"flagged only, no POI channel", false, true, true, "", false, true, veld::kExposureEventChannel,
       veld::kExposureFallbackEventId},
      {"flagged only, label not flagged", false, true, false, "", false, true, 0, ""},
      {"flagged label prefers the POI channel", false, true, true, "", true, true, veld::kExposurePoiChannel, ""},
      {"own event record", true, false, false, "ev.1", true, true, veld::kExposureEventChannel, "ev.1"},
      {"own event record without channel 4", true, false, false, "ev.1", true, false, 0, ""},
      {"no switch", false, false, true, "", true, true, 0, ""},
      {"unflagged, no POI channel", true, false, false, "", false, true, 0, ""},
  };
  for (const Case& c : cases) {
    View view;
    view.context.switches.allLabels = c.all ? 1 : 0;
    view.context.switches.flaggedLabels = c.flagged ? 1 : 0;
    FakeChannel* poi = c.poiChannel ? &view.AddChannel(veld::kExposurePoiChannel) : nullptr;
    FakeChannel* event = c.eventChannel ? &view.AddChannel(veld::kExposureEventChannel) : nullptr;
    veld::LabelExposureState label;
    label.exposureWanted = c.wanted;
    label.eventId = c.ownEvent;
    // 400 ms in steps of 50 leaves two more layouts after the limit at 300, so a row also fails if
    // the label is reported more than once.
    Show(view, label, 400, 50);
    const size_t poiCount = poi ? poi->records.size() : 0;
    const size_t eventCount = event ? event->records.size() : 0;
    EXPECT_EQ(c.reportedOn == veld::kExposurePoiChannel ? 1u : 0u, poiCount) << c.what;
    EXPECT_EQ(c.reportedOn == veld::kExposureEventChannel ? 1u : 0u, eventCount) << c.what;
    if (eventCount == 1) {
      EXPECT_TRUE(event->records[0].isEvent) << c.what;
      EXPECT_EQ(c.eventId, event->records[0].eventId) << c.what;
    }
  }
}

TEST(LabelExposureTest, MissingChannelRetriesOnTheNextFrame) {
  View view;
  view.context.switches.allLabels = 1;
  veld::LabelExposureState label;
  // The limit passes with no channel to take the record, and reported has to stay 0. Setting it
  // anyway would lose the exposure, since the frame after the channel appears could no longer
  // report it.
  Show(view, label, 350, 50);
  ASSERT_TRUE(label.tracker);
  EXPECT_EQ(0, label.tracker->reported);
  FakeChannel& poi = view.AddChannel(veld::kExposurePoiChannel);
  view.now += 16;
  veld::OnLayout(label, view.context, ++view.frame, veld::kExposureShownMode, true);
  EXPECT_EQ(1u, poi.records.size());
  EXPECT_EQ(1, label.tracker->reported);
}

TEST(LabelExposureTest, EnteringShownModeCallsBackOnceAndDropsUntrackedTrackers) {
  View view;
  veld::LabelExposureState label;
  std::vector<std::pair<int32_t, int32_t>> calls;
  label.stateCallback = [&calls](int32_t oldMode, int32_t newMode) { calls.emplace_back(oldMode, newMode); };

  veld::OnDisplayModeChange(label, view.context, 3, veld::kExposureShownMode);
  EXPECT_FALSE(label.tracker) << "no switch set: no tracker kept";
  // Shown to shown is no entry, so the callback count stays at one. The first call shows that the
  // callback does not depend on a switch or a tracker.
  veld::OnDisplayModeChange(label, view.context, veld::kExposureShownMode, veld::kExposureShownMode);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(3, calls[0].first);
  EXPECT_EQ(veld::kExposureShownMode, calls[0].second);

  view.context.switches.allLabels = 1;
  veld::OnDisplayModeChange(label, view.context, 2, veld::kExposureShownMode);
  ASSERT_TRUE(label.tracker);
  EXPECT_EQ(view.now, label.tracker->start);
}

TEST(LabelExposureTest, AdoptTrackerCopiesOrResets) {
  View view;
  veld::LabelExposureState label;
  veld::LabelExposureTracker other;
  other.start = 5;
  other.frame = 9;
  other.exposed = 1;
  other.reported = 1;

  // With no switch set even a given tracker is not taken over, so the label stays without one.
  veld::AdoptTracker(label, view.context, &other);
  EXPECT_FALSE(label.tracker) << "tracking inactive";

  view.context.switches.flaggedLabels = 1;
  label.exposureWanted = true;
  veld::AdoptTracker(label, view.context, &other);
  ASSERT_TRUE(label.tracker);
  EXPECT_EQ(5, label.tracker->start);
  EXPECT_EQ(9u, label.tracker->frame);
  EXPECT_EQ(1, label.tracker->reported);

  // A null source resets the tracker instead of removing it: start goes to -1, the value for no
  // showing under way, and both flags are cleared so the label can be reported again.
  veld::AdoptTracker(label, view.context, nullptr);
  ASSERT_TRUE(label.tracker);
  EXPECT_EQ(-1, label.tracker->start);
  EXPECT_EQ(0, label.tracker->exposed);
  EXPECT_EQ(0, label.tracker->reported);
}

}  // namespace
