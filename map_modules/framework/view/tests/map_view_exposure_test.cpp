// A map view's exposure part: attached to the view by its label controller,
// collecting only while exposure is enabled, and the texts the view gives
// its behaviour records (skin style, falling back to the view's theme).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/exposure_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/business/zv_style_element_labels.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/core/overlay_exposure_record.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

constexpr int32_t kExposureViewEngineId = 47;

class MapViewExposureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = maptest::MakeTestView(maptest::SameThreadViewInit(kExposureViewEngineId, 0, 32, 32), &resources_);
    ASSERT_TRUE(view_->isUsable());
  }
  CMapView& map() { return view_->getMapView(); }
  CZvMapUserParameter* user() { return map().getFramework()->GetUserParameter(); }

  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
};

TEST_F(MapViewExposureTest, TheViewsManagerHasItsCollectorsOnlyWhileExposureIsEnabled) {
  CZvMapExposure& exposure = user()->GetExposure();
  ASSERT_TRUE(exposure.IsAttached());
  ASSERT_NE(exposure.GetManager(), nullptr);
  EXPECT_EQ(exposure.GetManager()->view(), static_cast<IMapView*>(&map()));
  // Off by default: no collector, nothing to feed.
  EXPECT_FALSE(exposure.IsCollecting());
  EXPECT_EQ(exposure.GetManager()->findCollector(kExposureCollectorPoi), nullptr);

  ExposureConfig config;
  config.enabled = true;
  config.timeLimit = 500;
  exposure.SetConfig(config);
  EXPECT_TRUE(exposure.IsCollecting());
  ExposureCollector* poi = exposure.GetManager()->findCollector(kExposureCollectorPoi);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->eventName(), kExposureDefaultPoiEvent);
  EXPECT_EQ(ExposurePageSwitches().timeLimitCurrent, 500);

  config.enabled = false;
  exposure.SetConfig(config);
  EXPECT_FALSE(exposure.IsCollecting());
  EXPECT_EQ(exposure.GetManager()->findCollector(kExposureCollectorPoi), nullptr);
}

TEST_F(MapViewExposureTest, RecordsCarryTheSkinStyleElseTheViewsTheme) {
  struct Case {
    const char* skin;
    const char* theme;
    const char* expected;
  };
  const Case cases[] = {{"night", "theme_a", "night"}, {"", "theme_b", "theme_b"}, {"", "", ""}};
  for (const Case& c : cases) {
    user()->SetSkinStyle(c.skin);
    map().setCurrentTheme(c.theme, 0);
    TrackRecord record;
    EventTrackManager::AddCommonValues(&map(), &record);
    EXPECT_EQ(record["skinStyle"], c.expected) << c.skin << "/" << c.theme;
    // No style is loaded in this view: its version is empty.
    EXPECT_EQ(record["styleversion"], "");
  }
}

// The host's tracker as the exposure tests see it.
class ViewExposureTracker : public IBehaviorTracker {
 public:
  struct Seen {
    std::string event;
    TrackRecord record;
  };
  bool isEnabled() override { return true; }
  void trackAction(const std::string&, const TrackRecord&) override {}
  void trackExposure(const std::string& eventName, const TrackRecord& record) override {
    seen.push_back({eventName, record});
  }
  std::vector<Seen> seen;
};

class MapViewExposureRecordsTest : public MapViewExposureTest {
 protected:
  void SetUp() override {
    MapViewExposureTest::SetUp();
    IBehaviorTracker::Install(&tracker_);
    vitrel::StateMachine* states = map().getStateMachine();
    ExposureConfig config;
    config.enabled = true;
    config.pages = {
        {states->GetInt(vitrel::kIntStateMapMode), states->GetInt(vitrel::kIntStateMapState), 0, "orvo.P00099.0.D2"}};
    user()->GetExposure().SetConfig(config);
    manager_ = user()->GetExposure().GetManager();
  }
  void TearDown() override {
    IBehaviorTracker::Install(nullptr);
    ExposureConfig off;
    user()->GetExposure().SetConfig(off);
  }
  std::unique_ptr<ExposureNoteInfo> Note(const std::string& id) {
    auto note = std::make_unique<ExposureNoteInfo>();
    note->poiId = id;
    note->needsScreenCheck = 0;
    return note;
  }
  std::unique_ptr<OverlayExposureRecord> Record(const std::string& feature) {
    auto record = std::make_unique<OverlayExposureRecord>();
    record->m_needsScreenCheck = false;
    record->featureName = feature;
    record->functionCode = "QXT9";
    return record;
  }
  CZvLabelControler* labelControler() { return map().getFramework()->GetViewControlers()->GetLabelControler(); }

  ViewExposureTracker tracker_;
  ExposureManager* manager_ = nullptr;
};

// The overlay collector sends the records the view's overlays keep, under
// its event name and without the recommendation figures that the POI
// records carry once the figures count a recommendation; no log line of
// the commit carries a coordinate of the records.
TEST_F(MapViewExposureRecordsTest, OverlayRecordsGoWithoutAndPoiRecordsWithTheRecommendationFigures) {
  ASSERT_NE(manager_, nullptr);
  auto* overlays = dynamic_cast<OverlayExposureTracker*>(map().getOverlayExposureSource());
  ASSERT_NE(overlays, nullptr);
  ASSERT_TRUE(overlays->addRecord(Record("bus_stops")));
  manager_->addNote(manager_->findCollector(kExposureCollectorPoi), Note("P1"));

  // Two recommendation labels shown in this period, one of them also in
  // the last one; a label of another module does not count.
  auto made = [](uint64_t key, int32_t module) {
    vitrel::SmartPtr<StyleElementLabelItem> label = vitrel::MakeSmart<StyleElementLabelItem>();
    label->elementKey = key;
    label->moduleValue = module;
    label->source_kind = kStyleElementsSourceKind;
    return label;
  };
  vitrel::SmartPtr<StyleElementLabelItem> a = made(1, kStyleElementsRecommendModuleValue);
  vitrel::SmartPtr<StyleElementLabelItem> b = made(2, kStyleElementsRecommendModuleValue);
  vitrel::SmartPtr<StyleElementLabelItem> other = made(3, 0);
  labelControler()->CountRecommendations({a.Get(), other.Get()});
  labelControler()->EndRecommendPeriod();
  labelControler()->CountRecommendations({a.Get(), b.Get(), other.Get()});
  labelControler()->CountRecommendations({b.Get()});

  maptest::MapLogCapture log;
  manager_->commitAll();
  ASSERT_EQ(tracker_.seen.size(), 2u);
  const ViewExposureTracker::Seen* poi = nullptr;
  const ViewExposureTracker::Seen* overlay = nullptr;
  for (const auto& seen : tracker_.seen) {
    EXPECT_EQ(seen.event, "orvo.P00099.0.D2");
    if (seen.record.at("ExposureNotes").find("Overlay_bus_stops") != std::string::npos) {
      overlay = &seen;
    } else {
      poi = &seen;
    }
  }
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(overlay->record.count("recommendation"), 0u);
  EXPECT_NE(overlay->record.at("ExposureNotes").find("\"function\":\"QXT9\""), std::string::npos);
  const int32_t level = static_cast<int32_t>(map().getStateMachine()->GetFloat(vitrel::kFloatStateZoom));
  EXPECT_EQ(poi->record.at("recommendation"),
            "{\"count\":2,\"same\":1,\"show\":1,\"level\":" + std::to_string(level) + "}");
  EXPECT_EQ(overlays->getPendingCount(), 0u);
  // The records carry the map centre; the log lines do not.
  const std::string lon = poi->record.at("center_lon");
  const std::string lat = poi->record.at("center_lat");
  ASSERT_FALSE(lon.empty());
  EXPECT_EQ(log.Count(lon), 0);
  EXPECT_EQ(log.Count(lat), 0);
  EXPECT_EQ(log.Count("center"), 0);
  EXPECT_EQ(log.Count("To commit exposure note count 1"), 2);

  // The commit ended the period: with no recommendation shown since, POI
  // records carry no figures.
  tracker_.seen.clear();
  manager_->addNote(manager_->findCollector(kExposureCollectorPoi), Note("P2"));
  manager_->commitAll();
  ASSERT_EQ(tracker_.seen.size(), 1u);
  EXPECT_EQ(tracker_.seen[0].record.count("recommendation"), 0u);
}

}  // namespace
}  // namespace veld
