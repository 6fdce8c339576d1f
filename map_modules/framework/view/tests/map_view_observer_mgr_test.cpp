// The observer manager on one thread: registration and hand-over between
// managers, removal from inside a call, the viewport comparison of the GL
// side and the destruction notice.
#include "map_modules/framework/view/map_view_observer_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the observer manager from a single thread and compares what its observers recorded with
// the exact expected sequence. Several observers append to one shared log, so an entry such as
// "a:10" shows who was called, with what, and in which order. The manager's calls fan out to the
// listed observers, which may change the list from inside the call. Observers and log are declared
// ahead of the manager that lists them, because its destructor still calls whoever remains listed.
// The later tests cover state the manager keeps itself, the last viewport, and the translation of
// indoor business events.
class LoggingObserver : public veld::IMapViewObserver {
 public:
  explicit LoggingObserver(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}
  // Counts the call and still forwards it to the base class, which has to learn the target for the
  // hand-over between managers to work.
  void setObserverTarget(veld::IMapObserverTarget* target) override {
    ++targetCalls;
    IMapViewObserver::setObserverTarget(target);
  }
  void onMapValue(int32_t /*engineId*/, int32_t value) override {
    // The entry is written before any removal, so the call in which an observer removes itself
    // still shows in the log.
    m_log->push_back(m_name + ":" + std::to_string(value));
    if (removeSelfFrom != nullptr) removeSelfFrom->removeObserver(this);
    // The other observer is removed through removeSelfFrom too, so a test that sets removeOther
    // must set both pointers.
    if (removeOther != nullptr) removeSelfFrom->removeObserver(removeOther);
  }
  void onMapViewDestroyed(int32_t engineId) override { m_log->push_back(m_name + ":gone" + std::to_string(engineId)); }
  void onAnimationFinished(int32_t engineId) override {
    m_log->push_back(m_name + ":finished" + std::to_string(engineId));
  }

  veld::MapViewObserverMgr* removeSelfFrom = nullptr;
  veld::IMapViewObserver* removeOther = nullptr;
  int32_t targetCalls = 0;

 private:
  std::vector<std::string>* m_log;
  std::string m_name;
};

TEST(MapViewObserverMgrTest, DoubleAddKeepsOneEntryAndASecondManagerTakesTheObserverOver) {
  std::vector<std::string> log;
  LoggingObserver a(&log, "a");
  veld::MapViewObserverMgr first;
  veld::MapViewObserverMgr second;
  EXPECT_FALSE(first.addObserver(nullptr));
  EXPECT_TRUE(first.addObserver(&a));
  // A duplicate add is refused without setting the target again, which is why the count below
  // stays at 1.
  EXPECT_FALSE(first.addObserver(&a));
  EXPECT_EQ(1, a.targetCalls);
  first.onMapValue(1, 10);
  EXPECT_EQ(std::vector<std::string>{"a:10"}, log);

  // The second manager takes the observer without an explicit removal from the first. Value 11,
  // sent through the first, therefore reaches nobody, and the log goes from a:10 straight to a:12.
  EXPECT_TRUE(second.addObserver(&a));
  EXPECT_FALSE(first.hasObserver(&a));
  EXPECT_TRUE(second.hasObserver(&a));
  first.onMapValue(1, 11);
  second.onMapValue(1, 12);
  EXPECT_EQ((std::vector<std::string>{"a:10", "a:12"}), log);

  // Removal lets the observer go from its target as well: a later add to
  // the first manager does not reach back into the second.
  second.removeObserver(&a);
  EXPECT_TRUE(first.addObserver(&a));
  EXPECT_FALSE(second.hasObserver(&a));
  first.removeObserver(&a);
  // Removing null is accepted and does nothing visible.
  first.removeObserver(nullptr);
}

TEST(MapViewObserverMgrTest, FinishedAnimationsAreToldToEveryObserverInOrder) {
  std::vector<std::string> log;
  LoggingObserver a(&log, "a");
  LoggingObserver b(&log, "b");
  veld::MapViewObserverMgr manager;
  // With nobody listed, the notice leaves no entry behind.
  manager.onAnimationFinished(3);
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(manager.addObserver(&a));
  ASSERT_TRUE(manager.addObserver(&b));
  manager.onAnimationFinished(7);
  EXPECT_EQ((std::vector<std::string>{"a:finished7", "b:finished7"}), log);
  manager.removeObserver(&a);
  manager.onAnimationFinished(8);
  EXPECT_EQ((std::vector<std::string>{"a:finished7", "b:finished7", "b:finished8"}), log);
  manager.removeObserver(&b);
}

TEST(MapViewObserverMgrTest, RemovalFromInsideACallTakesEffectAtOnceAndSkipsRemovedObservers) {
  std::vector<std::string> log;
  LoggingObserver a(&log, "a");
  LoggingObserver b(&log, "b");
  LoggingObserver c(&log, "c");
  veld::MapViewObserverMgr mgr;
  mgr.addObserver(&a);
  mgr.addObserver(&b);
  mgr.addObserver(&c);
  // a removes itself and c, which this fan-out has not reached yet.
  a.removeSelfFrom = &mgr;
  a.removeOther = &c;
  // Trace: a logs a:1, then takes itself and c off the list. The fan-out must still reach b,
  // although the entry before it has gone, and must skip c, although c was listed when it started.
  mgr.onMapValue(1, 1);
  EXPECT_EQ((std::vector<std::string>{"a:1", "b:1"}), log);
  EXPECT_FALSE(mgr.hasObserver(&a));
  mgr.onMapValue(1, 2);
  EXPECT_EQ((std::vector<std::string>{"a:1", "b:1", "b:2"}), log);
  std::vector<veld::IMapViewObserver*> listed;
  mgr.getObservers(&listed);
  EXPECT_EQ(std::vector<veld::IMapViewObserver*>{&b}, listed);
}

TEST(MapViewObserverMgrTest, ViewportChangesAreSeenOnlyWhenTheViewportDiffers) {
  veld::MapViewObserverMgr mgr;
  int16_t viewport[4] = {0, 0, 1, 1};
  // The reader captures the array by reference, so changing the array below is enough to change
  // what the next check sees.
  mgr.setViewportReader([&viewport](int16_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = viewport[i];
    return true;
  });
  // The initial (0, 0, 1, 1) counts as unchanged.
  mgr.onMapRenderSync(1, veld::kRenderTypeViewportCheck);
  EXPECT_FALSE(mgr.isViewportChanged());
  viewport[2] = 640;
  viewport[3] = 480;
  // The check compares (0, 0, 640, 480) with the stored (0, 0, 1, 1), sets the flag and stores the
  // new values. That is why the next check of the same viewport finds no difference.
  mgr.onMapRenderSync(1, veld::kRenderTypeViewportCheck);
  EXPECT_TRUE(mgr.isViewportChanged());
  int16_t last[4];
  mgr.getLastViewport(last);
  EXPECT_EQ(640, last[2]);
  EXPECT_EQ(480, last[3]);
  // Other render types leave the flag; the same viewport clears it.
  mgr.onMapRenderSync(1, 2);
  EXPECT_TRUE(mgr.isViewportChanged());
  mgr.onMapRenderSync(1, veld::kRenderTypeViewportCheck);
  EXPECT_FALSE(mgr.isViewportChanged());
}

TEST(MapViewObserverMgrTest, DestructionTellsEveryObserverAndLetsEachGo) {
  std::vector<std::string> log;
  LoggingObserver a(&log, "a");
  LoggingObserver b(&log, "b");
  veld::MapViewObserverMgr other;
  {
    // The inner scope ends the manager while both observers are still alive and listed. The engine
    // id set here comes back in the notice, giving a:gone4.
    veld::MapViewObserverMgr mgr;
    mgr.setEngineId(4);
    mgr.addObserver(&a);
    mgr.addObserver(&b);
  }
  EXPECT_EQ((std::vector<std::string>{"a:gone4", "b:gone4"}), log);
  // Their target is cleared: adding them elsewhere touches no dead manager.
  EXPECT_TRUE(other.addObserver(&a));
  other.removeObserver(&a);
}

}  // namespace

namespace {

// Records both forms of an event. The last building is kept as a copy and is not touched by an
// activity without a building, so it can still be checked after the closing event.
class ObserverMgrIndoorRecorder : public veld::IMapViewObserver {
 public:
  void onBusinessEvent(int32_t /*engineId*/, const veld::MapBusinessEvent& event) override {
    businessTypes.push_back(event.type);
  }
  void onIndoorActivity(int32_t engineId, const veld::MapIndoorEvent& event) override {
    engines.push_back(engineId);
    types.push_back(event.type);
    hadBuilding.push_back(event.building != nullptr);
    if (event.building != nullptr) last = *event.building;
  }
  std::vector<int32_t> businessTypes;
  std::vector<int32_t> engines;
  std::vector<int32_t> types;
  std::vector<bool> hadBuilding;
  veld::MapIndoorBuilding last;
};

}  // namespace

// An indoor business event passes on unchanged and also reaches the
// observers as the building activity; a closed building (no record) comes
// as the activity without a building; other kinds give no activity.
TEST(MapViewObserverMgrTest, AnIndoorBusinessEventIsAlsoToldAsTheBuildingActivity) {
  ObserverMgrIndoorRecorder recorder;
  veld::MapViewObserverMgr mgr;
  ASSERT_TRUE(mgr.addObserver(&recorder));

  veld::MapIndoorRecord record;
  record.name = "Mall";
  record.buildingId = "building-7";
  record.poiId = "B0017";
  record.floorName = "2F";
  record.extra = "extra";
  // This is a floor number and not a position in the list: the value 2 stands at position 3 of
  // floorIndexes, beside the name "2F".
  record.activeFloorIndex = 2;
  record.floorIndexes = {-2, -1, 1, 2, 3};
  record.floorNames = {"B2", "B1", "1F", "2F", "3F"};
  record.floorAliases = {"b2", "b1", "f1", "f2", "f3"};
  record.floorIds = {10, 11, 12, 13, 14};
  record.zoom = 17.5f;
  veld::MapBusinessEvent event;
  event.type = veld::kBusinessEventIndoor;
  event.payload = &record;
  mgr.onBusinessEvent(4, event);

  // The payload is left at its default, which stands for a closed building and yields an activity
  // whose building is null.
  veld::MapBusinessEvent closed;
  closed.type = veld::kBusinessEventIndoor;
  mgr.onBusinessEvent(4, closed);
  for (int32_t other :
       {veld::kBusinessEventScenic, veld::kBusinessEventParkingPreload, veld::kBusinessEventParkingShow}) {
    veld::MapBusinessEvent notIndoor;
    notIndoor.type = other;
    // The same valid record is attached to the other kinds, which proves that the type decides
    // about the activity and not the presence of a payload.
    notIndoor.payload = &record;
    mgr.onBusinessEvent(4, notIndoor);
  }

  EXPECT_EQ((std::vector<int32_t>{veld::kBusinessEventIndoor, veld::kBusinessEventIndoor, veld::kBusinessEventScenic,
                                  veld::kBusinessEventParkingPreload, veld::kBusinessEventParkingShow}),
            recorder.businessTypes);
  // Of the five events sent, just the two indoor ones give an activity, each with the engine id 4
  // passed to onBusinessEvent.
  EXPECT_EQ((std::vector<int32_t>{4, 4}), recorder.engines);
  EXPECT_EQ((std::vector<int32_t>{veld::kMapIndoorBuildingActivity, veld::kMapIndoorBuildingActivity}), recorder.types);
  EXPECT_EQ((std::vector<bool>{true, false}), recorder.hadBuilding);
  // The host's building: the POI id is its id, the active floor index its
  // first value, the zoom its second.
  EXPECT_EQ("Mall", recorder.last.name);
  // The record carries two ids, and "B0017" must arrive here rather than "building-7".
  EXPECT_EQ("B0017", recorder.last.id);
  EXPECT_EQ("2F", recorder.last.floorName);
  EXPECT_EQ("extra", recorder.last.text5);
  EXPECT_FLOAT_EQ(2.0f, recorder.last.value1);
  EXPECT_FLOAT_EQ(17.5f, recorder.last.value2);
  EXPECT_EQ(record.floorIndexes, recorder.last.floors);
  EXPECT_EQ(record.floorNames, recorder.last.floorNames);
  EXPECT_EQ(record.floorAliases, recorder.last.floorAliases);
  EXPECT_EQ(record.floorIds, recorder.last.floorIds);
  mgr.removeObserver(&recorder);
}
