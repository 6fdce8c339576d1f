// Exposure notes of shown POI labels, their collectors and the batched
// records the host's tracker receives, on a real map view.
#include "map_modules/business/exposure_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "labels/point/point_label_item.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "qtk/dyobj.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {
namespace {

struct ExpoSeen {
  std::string event;
  TrackRecord record;
};

class ExpoTracker : public IBehaviorTracker {
 public:
  bool isEnabled() override { return true; }
  void trackAction(const std::string& /*eventName*/, const TrackRecord& /*record*/) override {}
  void trackExposure(const std::string& eventName, const TrackRecord& record) override {
    seen.push_back({eventName, record});
  }
  std::vector<ExpoSeen> seen;
};

class ExpoLabel : public BaseLabelItem {
 public:
  ExpoLabel(uint64_t key, double x, double y) : m_key(key) {
    world_x = x;
    world_y = y;
  }
  uint64_t GetLabelKey() override { return m_key; }
  bool GetRecordInfo(LabelRecordInfo* out) const override {
    *out = info;
    return true;
  }
  LabelRecordInfo info;

 private:
  uint64_t m_key;
};

// The notes of one record, parsed.
qtk::dyobj::Dyobj ExpoNotesOf(const TrackRecord& record) {
  qtk::dyobj::Dyobj notes(new qtk::dyobj::details::DyobjAllocator());
  EXPECT_TRUE(notes.ParseJson(record.at("ExposureNotes").c_str()));
  return notes;
}

constexpr double kExpoCentre = 134217728.0;

class ExposureManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_base = maptest::MakeTestView(maptest::SameThreadViewInit(41, 2, 640, 480), &m_resources);
    CMapPostureImpl* posture = view().parts().postures.getMapPosture();
    posture->controls().setScreenSize(640.0f, 480.0f);
    posture->setMapCenter(kExpoCentre, kExpoCentre, 0.0);
    posture->setZoomLevel(16.25f);
    IBehaviorTracker::Install(&m_tracker);
  }
  void TearDown() override {
    m_manager.detach();
    IBehaviorTracker::Install(nullptr);
  }

  CMapView& view() { return m_base->getMapView(); }
  vitrel::StateMachine& states() { return *view().getStateMachine(); }

  ExposureConfig Config(std::vector<ExposurePage> pages = {}) {
    ExposureConfig config;
    config.enabled = true;
    config.timeLimit = 300;
    config.pages = std::move(pages);
    return config;
  }
  std::unique_ptr<ExposureNoteInfo> Note(int32_t index) {
    auto note = std::make_unique<ExposureNoteInfo>();
    note->poiId = "N" + std::to_string(index);
    note->functionCode = "QXT1";
    note->needsScreenCheck = 0;
    return note;
  }
  ExposureCollector* Poi() { return m_manager.findCollector(kExposureCollectorPoi); }

  MapViewResourceManager m_resources;
  vitrel::SmartPtr<MapBaseViewImpl> m_base;
  ExpoTracker m_tracker;
  ExposureManager m_manager;
};

TEST_F(ExposureManagerTest, SeventyNotesGoInBatchesOfThirtyTwo) {
  m_manager.attach(&view(), Config());
  ASSERT_NE(Poi(), nullptr);
  for (int32_t i = 0; i < 70; ++i) m_manager.addNote(Poi(), Note(i));
  EXPECT_TRUE(m_tracker.seen.empty());  // the POI collector waits for a commit
  m_manager.commitAll();
  ASSERT_EQ(m_tracker.seen.size(), 3u);
  const size_t sizes[] = {32, 32, 6};
  int32_t next = 0;
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(m_tracker.seen[r].event, "orvo.P00063.0.D114");
    const qtk::dyobj::Dyobj notes = ExpoNotesOf(m_tracker.seen[r].record);
    ASSERT_EQ(static_cast<size_t>(notes.Size()), sizes[r]);
    for (int32_t i = 0; i < notes.Size(); ++i) {
      std::string id;
      notes.At(static_cast<uint32_t>(i)).GetMember("poiid").GetString(id);
      EXPECT_EQ(id, "N" + std::to_string(next++));
    }
  }
  // Every note went with the commit.
  m_manager.commitAll();
  EXPECT_EQ(m_tracker.seen.size(), 3u);
}

TEST_F(ExposureManagerTest, NotesWriteTheirFieldsWithFiveCharacterFloats) {
  m_manager.attach(&view(), Config());
  auto note = Note(1);
  note->zoom = 16.25f;
  note->pitch = 1000000.0f;
  note->mainKey = 10;
  note->subKey = 20;
  note->poiType = 4;
  note->styleState = 3;
  note->extendParam = "ext";
  m_manager.addNote(Poi(), std::move(note));
  m_manager.commitAll();
  ASSERT_EQ(m_tracker.seen.size(), 1u);
  const TrackRecord& record = m_tracker.seen[0].record;
  EXPECT_EQ(record.count("recommendation"), 0u);
  EXPECT_EQ(record.at("mapState"), std::to_string(states().GetInt(vitrel::kIntStateMapState)));
  std::string json;
  ASSERT_TRUE(ExpoNotesOf(record).At(0).ToJson(json, false));
  EXPECT_EQ(json,
            "{\"poiid\":\"N1\",\"ID\":\"N1\",\"function\":\"QXT1\",\"entitytype\":0,\"zoomer\":\"16.2\","
            "\"scale\":\"16.2\",\"pitch\":\"10000\",\"tilt\":\"10000\",\"poitype\":4,\"subtype\":0,"
            "\"mainkey_subkey\":\"10_20\",\"stylestate\":1,\"regionCode\":156,\"cityAdCode\":0,\"adCode\":0,"
            "\"extend_param\":\"ext\"}");
}

TEST_F(ExposureManagerTest, PagesNameTheEventsAndOnlyModeChangesCommit) {
  const int32_t mode = states().GetInt(vitrel::kIntStateMapMode);
  const int32_t state = states().GetInt(vitrel::kIntStateMapState);
  m_manager.attach(&view(), Config({{mode, state, 1, "orvo.P00099.0.D1"}}));
  ASSERT_NE(Poi(), nullptr);
  EXPECT_EQ(Poi()->eventName(), "orvo.P00099.0.D1");
  EXPECT_NE(m_manager.findCollector(kExposureCollectorCard), nullptr);
  EXPECT_EQ(m_manager.findCollector(kExposureCollectorCard)->cardFlag(), 1);
  EXPECT_EQ(ExposurePageSwitches().pageListed, 1);
  EXPECT_EQ(ExposurePageSwitches().pageDefault, 0);
  EXPECT_EQ(PointLabelExposureSwitches().allLabels, 1);
  EXPECT_EQ(PointLabelExposureSwitches().timeLimitMs, 300);

  m_manager.addNote(Poi(), Note(1));
  // A page-id change alone sends nothing (it only keeps the new page).
  vitrel::Value page;
  page.SetString("P00077");
  states().SetValue(vitrel::kValueStateSpmPageId, page);
  EXPECT_TRUE(m_tracker.seen.empty());
  EXPECT_EQ(m_manager.currPageId(), "P00077");

  // A new map state commits what was seen under the old one, then the
  // page no longer matches: POI notes fall back to the default event, the
  // other collectors keep their names.
  states().SetInt(vitrel::kIntStateMapState, state + 5);
  ASSERT_EQ(m_tracker.seen.size(), 1u);
  EXPECT_EQ(m_tracker.seen[0].event, "orvo.P00099.0.D1");
  EXPECT_EQ(m_tracker.seen[0].record.at("mapState"), std::to_string(state));
  EXPECT_EQ(m_tracker.seen[0].record.at("currPageId"), "P00077");
  EXPECT_EQ(Poi()->eventName(), "orvo.P00063.0.D114");
  EXPECT_EQ(m_manager.findCollector(kExposureCollectorOverlay)->eventName(), "orvo.P00099.0.D1");
  EXPECT_EQ(ExposurePageSwitches().pageDefault, 1);
  EXPECT_EQ(PointLabelExposureSwitches().flaggedLabels, 1);

  // Setting the same state again commits nothing; cache mode 3 flushes.
  m_manager.addNote(Poi(), Note(2));
  states().SetInt(vitrel::kIntStateMapState, state + 5);
  EXPECT_EQ(m_tracker.seen.size(), 1u);
  states().SetInt(vitrel::kIntStateCacheMode, kExposureFlushCacheMode);
  ASSERT_EQ(m_tracker.seen.size(), 2u);
  EXPECT_EQ(m_tracker.seen[1].record.at("mapState"), std::to_string(state + 5));

  // After detach the observers are gone.
  m_manager.detach();
  states().SetInt(vitrel::kIntStateMapState, state);
  EXPECT_EQ(m_tracker.seen.size(), 2u);
}

TEST_F(ExposureManagerTest, DisabledExposureHasNoCollectors) {
  ExposureConfig config = Config();
  config.enabled = false;
  m_manager.attach(&view(), config);
  EXPECT_EQ(Poi(), nullptr);
  EXPECT_EQ(ExposurePageSwitches().pageListed, 0);
  // Without an event name a collector is not found, so nothing is noted.
  m_manager.attach(&view(), Config());
  EXPECT_NE(Poi(), nullptr);
  EXPECT_EQ(m_manager.findCollector(kExposureCollectorCard), nullptr);
}

TEST_F(ExposureManagerTest, ShownLabelsAreNotedOncePerRunAfterTheTimeLimit) {
  m_manager.attach(&view(), Config());
  PoiExposureNoteMaker maker(&m_manager);
  vitrel::SmartPtr<ExpoLabel> a = vitrel::SmartPtr<ExpoLabel>::Adopt(new ExpoLabel(36, kExpoCentre, kExpoCentre));
  a->label_type = kExposureLabelExternal;
  a->info.subtype = 6;
  a->info.styleA = 1;
  a->info.styleB = 2;
  a->info.secondId = "QXT2";
  vitrel::SmartPtr<ExpoLabel> b = vitrel::SmartPtr<ExpoLabel>::Adopt(new ExpoLabel(37, kExpoCentre, kExpoCentre));
  b->label_type = kExposureLabelScreen;
  b->poi_flag = 1;
  BaseLabelItem* both[] = {a.Get(), b.Get()};
  BaseLabelItem* onlyA[] = {a.Get()};

  maker.collectFrame(both, 2, 1000);
  maker.collectFrame(both, 2, 1299);
  maker.collectFrame(onlyA, 1, 1300);  // b's run ends
  maker.collectFrame(both, 2, 1400);
  maker.collectFrame(both, 2, 2000);
  m_manager.commitAll();
  ASSERT_EQ(m_tracker.seen.size(), 1u);
  qtk::dyobj::Dyobj notes = ExpoNotesOf(m_tracker.seen[0].record);
  ASSERT_EQ(notes.Size(), 2);
  struct Want {
    const char* id;
    const char* function;
    int64_t type, subtype;
  };
  // a at 1300 (its key 36 in base 36), b at 2000 (its POI id, type 8).
  const Want want[] = {{"10", "QXT2", 3, 6}, {"0", "QXT100000", 8, 0}};
  for (int32_t i = 0; i < 2; ++i) {
    const qtk::dyobj::Dyobj note = notes.At(static_cast<uint32_t>(i));
    std::string id, function;
    int64_t type = -1, subtype = -1;
    note.GetMember("poiid").GetString(id);
    note.GetMember("function").GetString(function);
    note.GetMember("poitype").Get(type);
    note.GetMember("subtype").Get(subtype);
    EXPECT_EQ(id, want[i].id);
    EXPECT_EQ(function, want[i].function);
    EXPECT_EQ(type, want[i].type);
    EXPECT_EQ(subtype, want[i].subtype);
  }
  // Still shown: no second note for the same run.
  maker.collectFrame(both, 2, 5000);
  m_manager.commitAll();
  EXPECT_EQ(m_tracker.seen.size(), 1u);
}

// A note whose screen point lies in an exclusion rectangle is dropped and
// its label's run is reset, so the label is noted again later.
TEST_F(ExposureManagerTest, ExcludedNotesAreDroppedAndTheLabelCanBeNotedAgain) {
  m_manager.attach(&view(), Config());
  PoiExposureNoteMaker maker(&m_manager);
  vitrel::SmartPtr<ExpoLabel> label = vitrel::SmartPtr<ExpoLabel>::Adopt(new ExpoLabel(5, kExpoCentre, kExpoCentre));
  BaseLabelItem* shown[] = {label.Get()};
  m_manager.setExclusionRects({ScreenRect{300.0f, 220.0f, 340.0f, 260.0f}});  // around the screen centre

  maker.collectFrame(shown, 1, 0);
  maker.collectFrame(shown, 1, 300);
  ASSERT_NE(maker.runOf(5), nullptr);
  EXPECT_EQ(maker.runOf(5)->noted, 1);
  m_manager.commitAll();
  EXPECT_TRUE(m_tracker.seen.empty());
  EXPECT_EQ(maker.runOf(5)->start, -1);
  EXPECT_EQ(maker.runOf(5)->noted, 0);

  // The rectangles change (flag 8 commits first, nothing is pending); the
  // label's new run gives a note that is sent.
  m_manager.setExclusionRects({ScreenRect{0.0f, 0.0f, 10.0f, 10.0f}});
  maker.collectFrame(shown, 1, 400);
  maker.collectFrame(shown, 1, 700);
  m_manager.commitAll();
  ASSERT_EQ(m_tracker.seen.size(), 1u);
  EXPECT_EQ(ExpoNotesOf(m_tracker.seen[0].record).Size(), 1);

  // A label off the screen fails the viewport check.
  vitrel::SmartPtr<ExpoLabel> away =
      vitrel::SmartPtr<ExpoLabel>::Adopt(new ExpoLabel(6, kExpoCentre * 1.5, kExpoCentre));
  BaseLabelItem* far[] = {away.Get()};
  maker.collectFrame(far, 1, 1000);
  maker.collectFrame(far, 1, 1300);
  m_manager.commitAll();
  EXPECT_EQ(m_tracker.seen.size(), 1u);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// The grouped collector sends one report per group name of its shown
// notes; notes without a group, and notes off the screen, are dropped
// unsent. The view's kind 4 is one.
TEST_F(ExposureManagerTest, TheGroupedCollectorSendsOneReportPerGroupName) {
  const int32_t mode = states().GetInt(vitrel::kIntStateMapMode);
  const int32_t state = states().GetInt(vitrel::kIntStateMapState);
  m_manager.attach(&view(), Config({{mode, state, 1, "orvo.P00099.0.D1"}}));
  auto* grouped = dynamic_cast<GroupedExposureReporter*>(m_manager.findCollector(kExposureCollectorCard));
  ASSERT_NE(grouped, nullptr);
  EXPECT_FALSE(grouped->isEnabled());

  const char* groups[] = {"a", "b", "a", "", "c"};
  for (int32_t i = 0; i < 5; ++i) {
    auto note = Note(i);
    note->groupName = groups[i];
    // The last note is off the screen: its group is never sent.
    if (i == 4) {
      note->needsScreenCheck = 1;
      note->projector = [](double, double, float* sx, float* sy) {
        *sx = -100.0f;
        *sy = -100.0f;
        return true;
      };
    }
    m_manager.addNote(grouped, std::move(note));
  }
  EXPECT_TRUE(m_tracker.seen.empty());
  m_manager.commitAll();
  ASSERT_EQ(m_tracker.seen.size(), 2u);
  std::map<std::string, std::vector<std::string>> sent;
  for (const ExpoSeen& seen : m_tracker.seen) {
    const qtk::dyobj::Dyobj notes = ExpoNotesOf(seen.record);
    for (int32_t i = 0; i < notes.Size(); ++i) {
      std::string id;
      notes.At(static_cast<uint32_t>(i)).GetMember("poiid").GetString(id);
      sent[seen.event].push_back(id);
    }
  }
  EXPECT_EQ(sent, (std::map<std::string, std::vector<std::string>>{{"a", {"N0", "N2"}}, {"b", {"N1"}}}));
  EXPECT_EQ(grouped->noteCount(), 0u);
  m_manager.commitAll();
  EXPECT_EQ(m_tracker.seen.size(), 2u);

  // Nothing shown: the notes go, nothing is sent.
  auto hidden = Note(9);
  hidden->groupName = "a";
  hidden->needsScreenCheck = 1;
  m_manager.addNote(grouped, std::move(hidden));
  m_manager.commitAll();
  EXPECT_EQ(m_tracker.seen.size(), 2u);
  EXPECT_EQ(grouped->noteCount(), 0u);
}

}  // namespace
}  // namespace veld
