/*
 * Checks when a watched label leaves a pending record, how many records may wait, and what a flush
 * writes out or keeps. A test lets the collection watch a label, drives a state change through
 * Show or the label itself, then reads PendingAt or the maps kept by FakeWriter. Camera values and
 * codes come from FakeView, and tests that check timestamps need a TestClock in place before the
 * label is shown.
 */
#include "labels/collector/poi_show_collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_clock.h"
#include "labels/collector/tests/collector_fakes.h"
#include "labels/point/point_label_item.h"
#include "qtk/dyobj.h"

namespace {

using collector_test::FakeLabel;
using collector_test::MakeLabel;
using veld::PoiShowCollection;
using veld::UsageRecordArea;
using veld::UsageRecordFieldMap;
using veld::UsageRecordOptions;

// The application clock, set by the tests (wall-clock microseconds).
class TestClock : public orvo_app::IClockProvider {
 public:
  // Registers itself here and clears the provider in the destructor. The tests declare the clock
  // before the collection, so it is destroyed after it and stays registered for the collection's
  // whole life.
  TestClock() { orvo_app::SetClockProvider(this, orvo_app::kClockProvidesWallClock); }
  ~TestClock() override { orvo_app::SetClockProvider(nullptr, orvo_app::kClockProvidesWallClock); }
  int64_t monotonicMicros() override { return 0; }
  // nowMs is in milliseconds while the provider reports microseconds: 1234 goes out as 1234000,
  // and the record's timestamp is expected to read 1234 again.
  int64_t wallClockMicros() override { return nowMs * 1000; }
  int64_t nowMs = 0;
};

// A view whose screen is the world (x, y) as they are.
class FakeView : public veld::UsageRecordView {
 public:
  // World units equal pixels here, so a label at (10, 10) lies in an area from 0 to 100 and one at
  // (500, 500) does not.
  bool ProjectToScreen(double x, double y, float* sx, float* sy) const override {
    *sx = static_cast<float>(x);
    *sy = static_cast<float>(y);
    return true;
  }
  int32_t GetInt(int32_t id) const override { return id == veld::kPoiIntZoomLevel ? 17 : 0; }
  std::string GetText(int32_t id) const override { return id == veld::kPoiTaggedPageCode ? "P00001" : ""; }
  bool GetAdminCodes(int64_t, int64_t, int32_t* region, int32_t* city, int32_t* ad) const override {
    *region = 86;
    *city = 110100;
    *ad = 110105;
    return true;
  }
};

struct Written {
  std::string name;
  std::string key;
  UsageRecordFieldMap fields;
};

class FakeWriter : public veld::UsageRecordWriter {
 public:
  void Write(const std::string& name, const std::string& key, const UsageRecordFieldMap& fields) override {
    written.push_back({name, key, fields});
  }
  std::vector<Written> written;
};

std::string Text(const qtk::dyobj::Dyobj& object, const char* name) {
  std::string out;
  object.GetMember(name).GetString(out);
  return out;
}

int64_t Number(const qtk::dyobj::Dyobj& object, const char* name) {
  // Starts at -1, a value no expectation uses, so a read that leaves it unset cannot pass for a
  // match.
  int64_t out = -1;
  object.GetMember(name).Get(out);
  return out;
}

// Shows `label` once: a change from hidden to shown.
void Show(FakeLabel& label) { label.NotifyStateChange(0, veld::kLabelDisplayStateShown); }

TEST(PoiShowCollection, RecordsOnlyWhenALabelBecomesShown) {
  TestClock clock;
  clock.nowMs = 1234;
  FakeView view;
  PoiShowCollection shows(&view);
  auto label = MakeLabel("poi", 42);
  shows.Watch(label.Get());

  // Neither call enters the shown state: the first ends in 2, the second was shown already. The
  // change from 0 in Show is the one that must count.
  label->NotifyStateChange(0, 2);
  label->NotifyStateChange(veld::kLabelDisplayStateShown, veld::kLabelDisplayStateShown);
  EXPECT_EQ(0u, shows.PendingCount());
  Show(*label);
  ASSERT_EQ(1u, shows.PendingCount());
  EXPECT_EQ("42", shows.PendingAt(0)->poiId);
  EXPECT_EQ(1234, shows.PendingAt(0)->timestamp);
  // This test sets no secondId, so the default reference is expected; the flush test sets "B2" and
  // expects that instead.
  EXPECT_EQ(veld::kPoiDefaultReferenceId, shows.PendingAt(0)->referenceId);
  EXPECT_EQ(17, shows.PendingAt(0)->zoom);
}

TEST(PoiShowCollection, APointLabelsCardShownMakesARecordOfItsStyle) {
  TestClock clock;
  clock.nowMs = 5000;
  PoiShowCollection shows(nullptr);
  auto label = vitrel::MakeSmart<veld::PointLabelItem>();
  label->SetStyleKeys(21, 22, nullptr);
  label->cardInfo()->subType = 7;
  shows.Watch(label.Get());

  label->SetDisplayModeRaw(veld::kLabelDisplayStateShown);
  ASSERT_EQ(1u, shows.PendingCount());
  const veld::PoiExposureRecord* record = shows.PendingAt(0);
  EXPECT_EQ(veld::kLabelDisplayStateShown, record->state);
  EXPECT_EQ(21, record->styleA);
  EXPECT_EQ(22, record->styleB);
  EXPECT_EQ(7, record->subtype);
  EXPECT_EQ(5000, record->timestamp);

  // Shown again, and hidden: no new record.
  label->SetDisplayModeRaw(veld::kLabelDisplayStateShown);
  label->SetDisplayModeRaw(0);
  EXPECT_EQ(1u, shows.PendingCount());
}

TEST(PoiShowCollection, TenPendingRecordsNeedAFlushNineDoNot) {
  PoiShowCollection shows(nullptr);
  auto label = MakeLabel("poi", 1);
  shows.Watch(label.Get());
  // Show reports a change from 0 to shown each time, with no hide between, so one label yields
  // nine separate records.
  for (int i = 0; i < 9; ++i) Show(*label);
  EXPECT_FALSE(shows.needsFlush());
  Show(*label);
  EXPECT_TRUE(shows.needsFlush());
}

TEST(PoiShowCollection, PendingRecordsAreCappedOldestFirst) {
  TestClock clock;
  PoiShowCollection shows(nullptr);
  auto label = MakeLabel("poi", 1);
  shows.Watch(label.Get());
  const size_t extra = 5;
  for (size_t i = 0; i < veld::kPoiMaxPendingRecords + extra; ++i) {
    // The timestamp doubles as the record's index. With extra at 5, stamps 0 to 4 must be dropped,
    // leaving 5 at the front and kPoiMaxPendingRecords + 4 at the end.
    clock.nowMs = static_cast<int64_t>(i);
    Show(*label);
  }
  ASSERT_EQ(veld::kPoiMaxPendingRecords, shows.PendingCount());
  EXPECT_EQ(static_cast<int64_t>(extra), shows.PendingAt(0)->timestamp);
  EXPECT_EQ(static_cast<int64_t>(veld::kPoiMaxPendingRecords + extra - 1),
            shows.PendingAt(veld::kPoiMaxPendingRecords - 1)->timestamp);
}

TEST(PoiShowCollection, FlushWritesTheRecordsInTheAreasAndKeepsTheOthers) {
  TestClock clock;
  clock.nowMs = 99;
  FakeView view;
  PoiShowCollection shows(&view);
  auto inside = MakeLabel("inside", 7, 0, 10.0, 10.0);
  inside->displayState = 1;
  inside->info.subtype = 5;
  inside->info.styleA = 3;
  inside->info.styleB = 4;
  inside->info.secondId = "B2";
  inside->info.hasExtension = true;
  inside->info.extension = "ext";
  auto outside = MakeLabel("outside", 8, 0, 500.0, 500.0);
  shows.Watch(inside.Get());
  shows.Watch(outside.Get());
  // Shown first, the outside label takes index 0 and the inside one index 1. The flush therefore
  // has to pick its record by position on screen; taking it from the front would write the wrong
  // one.
  Show(*outside);
  Show(*inside);
  ASSERT_EQ("B2", shows.PendingAt(1)->referenceId);

  FakeWriter writer;
  const UsageRecordOptions options{4, 5, 6};
  // No record in any area: nothing written, everything kept.
  shows.flush(&writer, options, {UsageRecordArea{1000.0f, 1000.0f, 2000.0f, 2000.0f}});
  // That area starts at 1000 on both axes, beyond the labels at 10 and 500.
  EXPECT_TRUE(writer.written.empty());
  EXPECT_EQ(2u, shows.PendingCount());

  shows.flush(&writer, options, {UsageRecordArea{0.0f, 0.0f, 100.0f, 100.0f}});
  ASSERT_EQ(1u, writer.written.size());
  const Written& w = writer.written[0];
  EXPECT_EQ("map_poi", w.name);
  EXPECT_EQ("show_collection", w.key);
  EXPECT_EQ("4", w.fields.at("mapMode"));
  EXPECT_EQ("5", w.fields.at("mapTime"));
  EXPECT_EQ("6", w.fields.at("mapState"));

  qtk::dyobj::Dyobj batch(qtk::dyobj::details::SimpleAllocator::Instance());
  // The records travel as the text of one JSON array in a single map field, so it is parsed before
  // a record can be checked.
  ASSERT_TRUE(batch.ParseJson(w.fields.at("SmartExposure").c_str()));
  ASSERT_EQ(1, batch.Size());
  qtk::dyobj::Dyobj record = batch.At(0);
  EXPECT_EQ("orvo.P00001.map_poi.show&click", Text(record, "spm"));
  EXPECT_EQ("7", Text(record, "poiid"));
  EXPECT_EQ(17, Number(record, "zoomer"));
  EXPECT_EQ(11, Number(record, "poitype"));
  EXPECT_EQ(5, Number(record, "subtype"));
  EXPECT_EQ(99, Number(record, "timestamp"));
  EXPECT_EQ("3-4", Text(record, "style"));
  EXPECT_EQ(1, Number(record, "state"));
  // The third code FakeView returns, as opposed to region 86 or city 110100.
  EXPECT_EQ(110105, Number(record, "adCode"));
  EXPECT_EQ("ext", Text(record, "extend_param"));

  // The written record is gone; the one outside stays pending.
  ASSERT_EQ(1u, shows.PendingCount());
  EXPECT_EQ("8", shows.PendingAt(0)->poiId);
}

TEST(PoiShowCollection, WithoutAWriterNothingIsDropped) {
  FakeView view;
  PoiShowCollection shows(&view);
  auto label = MakeLabel("poi", 1, 0, 10.0, 10.0);
  shows.Watch(label.Get());
  Show(*label);
  // The label at (10, 10) is inside this area, so its record would be due for writing; the null
  // writer is what must keep it pending.
  shows.flush(nullptr, UsageRecordOptions{}, {UsageRecordArea{0.0f, 0.0f, 100.0f, 100.0f}});
  EXPECT_EQ(1u, shows.PendingCount());
}

TEST(PoiShowCollection, ALabelOutlivingItsCollectionReportsToNobody) {
  // Declared outside the block, so it survives the collection; in the other tests the label
  // variable is destroyed first.
  auto label = MakeLabel("poi", 1);
  {
    PoiShowCollection shows(nullptr);
    shows.Watch(label.Get());
  }
  Show(*label);  // must not reach the destroyed collection
  SUCCEED();
}

}  // namespace
