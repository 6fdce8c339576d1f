// The smart grid: its frame step over the loader's data cache (high
// flight, no-data records, the retry interval), expiry on an injected
// clock, publishing items with their children, releasing components, the
// name and pick queries, and filling a grid from a parsed cache.
#include "smartmap/smart_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene.h"
#include "smartmap/kml_parser.h"
#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace grid_tests {

// A tile source reduced to remembering its scene. The fixture attaches the loader itself, so
// nothing else decides what a grid finds.
class GridTestSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

// A view with a smart tile source whose loader has a data cache of the
// smart data type on a clock the test sets.
class SmartGridLoadTest : public ::testing::Test {
 protected:
  // The order follows the links: the scene needs the view's framework, the source needs the scene,
  // and the cache is built on the loader before it is registered there as a provider.
  SmartGridLoadTest() {
    scene = vitrel::MakeSmart<vitrel::Scene>();
    scene->Initialize(view.Framework());
    source = vitrel::MakeSmart<GridTestSource>();
    source->Initialize(scene.Get());
    loader = vitrel::MakeSmart<maco::TileLoader>(kSmartDataType);
    source->SetLoader(loader.Get());
    cache = vitrel::MakeSmart<maco::HttpDataObserver>(kSmartDataType, loader.Get(), nullptr);
    // The clock reads the member at each call, so a test can move the time after the fixture is
    // built.
    cache->SetClock([this] { return cacheClock; });
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(loader->AddProvider(cache.Get()));
  }
  // Loader and cache refer to each other, so the link is undone here, while both are still alive.
  // The members are destroyed after this body, the cache before the loader.
  ~SmartGridLoadTest() override { loader->ReleaseProviders(); }

  // Makes a grid for tile 3, 4 of level 15 and puts its resource straight into the wanted state,
  // so each test starts in the middle of the loading sequence without running the steps before it.
  vitrel::SmartPtr<SmartGrid> Grid(int32_t state) {
    auto grid = vitrel::MakeSmart<SmartGrid>(source.Get(), view.Framework());
    grid->SetGuid(maco::MakeGridKeyEx(15, 3, 4, static_cast<uint32_t>(kSmartDataType), 0));
    grid->Touch();
    grid->GetCurrentResource()->SetState(state);
    return grid;
  }
  // Delivers a record as if it had come from the network. The key is taken from the grid's own
  // resource, so the record is filed where that grid will look; empty bytes make a no-data record.
  void Arrive(const SmartGrid& grid, const std::string& bytes) {
    veld::mapdata::MapDataBlob blob = loadtest::Blob(bytes);
    blob.key = grid.GetCurrentResource()->GetGuid();
    cache->NotifyOnlineTileSuccess(kSmartDataType, blob, "", true);
  }

  // Declared first and so destroyed last: the scene and what hangs on it are set up on this view's
  // framework.
  loadtest::LoadView view;
  vitrel::SmartPtr<vitrel::Scene> scene;
  vitrel::SmartPtr<GridTestSource> source;
  vitrel::SmartPtr<maco::TileLoader> loader;
  vitrel::SmartPtr<maco::HttpDataObserver> cache;
  // The time the cache sees. It already holds 10 when the constructor body installs the clock.
  uint64_t cacheClock = 10;
};

TEST_F(SmartGridLoadTest, HighFlightAboveTheLimitHoldsARequestingGrid) {
  struct Case {
    float highFlight;
    bool held;
  };
  // The limit itself counts as high flight: 0.2 holds the grid, 0.199 lets it go on.
  for (const Case c : {Case{0.2f, true}, Case{0.199f, false}, Case{0.0f, false}}) {
    SCOPED_TRACE(c.highFlight);
    view.States()->SetFloat(maco::kFloatStateHighFlight, c.highFlight);
    // A new grid for each case, since a grid that was let through has already left the needs-data
    // state.
    vitrel::SmartPtr<SmartGrid> grid = Grid(vitrel::kTileNeedsData);
    grid->Update(nullptr);
    // Held: not even the base step asks for the tile.
    EXPECT_EQ(c.held, grid->GetCurrentResource()->GetState() == vitrel::kTileNeedsData);
  }
}

TEST_F(SmartGridLoadTest, ANoDataRecordSettlesTheGridAtItsCreationTime) {
  vitrel::SmartPtr<SmartGrid> grid = Grid(vitrel::kTileRequested);
  Arrive(*grid, "");
  grid->Update(nullptr);
  EXPECT_EQ(vitrel::kTileNoData, grid->GetCurrentResource()->GetState());
  // The grid's time is in milliseconds and the data time in whole seconds, so 1234567 would be
  // compared as 1234.
  EXPECT_EQ(static_cast<int32_t>(grid->GetTime() / 1000), grid->GetDataTime());
  // An empty record has nothing to expand, so the pool gets no task.
  EXPECT_TRUE(view.proxy->tasks.empty());
}

TEST_F(SmartGridLoadTest, ARecordWithDataIsEntrustedToThePool) {
  vitrel::SmartPtr<SmartGrid> grid = Grid(vitrel::kTileRequested);
  Arrive(*grid, "scene bytes");
  grid->Update(nullptr);
  // One update both finds the record and hands it over, and the resource is then held until the
  // expansion is done.
  EXPECT_EQ(vitrel::kTileHeldByExpansion, grid->GetCurrentResource()->GetState());
  ASSERT_EQ(1u, view.proxy->tasks.size());
  // The task is dropped without running, because only the hand-over is tested and the bytes are no
  // real scene.
  view.proxy->tasks.clear();
}

TEST_F(SmartGridLoadTest, ARecordNobodyCanExpandIsAskedForAgain) {
  vitrel::SmartPtr<SmartGrid> grid = Grid(vitrel::kTileRequested);
  Arrive(*grid, "scene bytes");
  // The pool is shut after the record arrived but before the update, so the grid finds data and
  // fails only at the hand-over.
  view.proxy->Shut();
  grid->Update(nullptr);
  // Not left expanding for good: sent back, and queued again by the base.
  const int32_t state = grid->GetCurrentResource()->GetState();
  // Two states are ruled out instead of one being expected, because the base step may already have
  // moved the grid on in this frame. What matters is that it does not wait for an expansion that
  // will never come.
  EXPECT_NE(vitrel::kTileExpansionEntrusted, state);
  EXPECT_NE(vitrel::kTileHeldByExpansion, state);
  EXPECT_TRUE(view.proxy->tasks.empty());
}

TEST_F(SmartGridLoadTest, AMissingRecordIsAskedForAgainOnlyAfterTheRetryInterval) {
  struct Case {
    uint64_t ahead;
    int32_t state;
  };
  // Equal stamps: only the base step; 500 ahead: still waiting; 501: again.
  for (const Case c :
       {Case{0, vitrel::kTileRequested}, Case{500, vitrel::kTileRequested}, Case{501, vitrel::kTileNeedsData}}) {
    SCOPED_TRACE(c.ahead);
    vitrel::SmartPtr<SmartGrid> grid = Grid(vitrel::kTileRequested);
    // The grid's stamp is 1000, so the cache is exactly c.ahead in front of it. The interval must
    // be exceeded: a lead of 500 still waits, 501 asks again.
    grid->SetCacheVersion(1000);
    cacheClock = 1000 + c.ahead;
    // Reported after the clock was moved, so that the failure falls at 1000 + ahead and not at the
    // time of the previous case.
    cache->NotifyOnlineTileFailed(kSmartDataType, {}, 0, "");
    grid->Update(nullptr);
    const int32_t state = grid->GetCurrentResource()->GetState();
    if (c.state == vitrel::kTileNeedsData) {
      // Sent back to 0; the base step of the same frame may queue it again.
      EXPECT_NE(vitrel::kTileRequested, state);
    } else {
      EXPECT_EQ(c.state, state);
    }
  }
}

TEST(SmartGridExpiryTest, ExpiryFollowsTheClockAndAClockGoingBackExpires) {
  SmartGrid grid(nullptr, nullptr);
  int64_t now = 1000;
  // The clock captures the local by reference, so assigning to now is enough to move the grid's
  // time. Neither a source nor a framework is needed for expiry.
  grid.SetClock([&now] { return now; });
  // Never expires while the clock moves forward.
  grid.SetExpiry(1000, kNeverExpires);
  now = 1000 + 100000000;
  EXPECT_FALSE(grid.IsDataExpired());
  struct Case {
    int64_t now;
    bool expired;
  };
  grid.SetExpiry(1000, 60);
  // Loaded at 1000 with a life of 60, the grid is still good at an age of exactly 60 and expired
  // at 61. At 999 the clock is before the load time, which counts as expired because no age can be
  // worked out.
  for (const Case c : {Case{1060, false}, Case{1061, true}, Case{999, true}}) {
    now = c.now;
    EXPECT_EQ(c.expired, grid.IsDataExpired()) << c.now;
  }
  // Without a load time only a forced expiry counts.
  grid.SetExpiry(0, 0);
  EXPECT_FALSE(grid.IsDataExpired());
  grid.MarkExpired();
  EXPECT_TRUE(grid.IsDataExpired());
  // Forcing the expiry does not invent a load time.
  EXPECT_EQ(0, grid.loadTimeSec());
  // The clock still stands at 999 from the last case, so the data is of age 0. A new expiry also
  // takes back the forced mark.
  grid.SetExpiry(now, 5);
  EXPECT_FALSE(grid.IsDataExpired());
}

// A point component that is hit or missed as the test decides, wherever the pick falls, and that
// counts its reloads.
class PickProbe : public veld::MapComponent {
 public:
  PickProbe(const veld::MapDataPtr& data, bool hit) : veld::MapComponent(data), m_hit(hit) {
    setKind(veld::kComponentKindPoint);
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // The position is ignored. The pick object only says that there was a hit; the grid answers with
  // the item the component belongs to.
  vitrel::SmartPtr<veld::MapComponentPick> hitTest(vitrel::Framework*, int32_t, float, float) override {
    return m_hit ? vitrel::MakeSmart<veld::MapComponentPick>() : vitrel::SmartPtr<veld::MapComponentPick>();
  }
  void resetData() override { ++reloads; }
  int reloads = 0;

 private:
  bool m_hit;
};

// The object id is narrowed to 32 bits because the component manager and the grid's frame list
// both use that width.
int32_t Id(const veld::MapDataPtr& item) { return static_cast<int32_t>(item->getObjectId()); }

// Items and components without any loading: the grid has no source or framework, and tests put
// items into it directly. The grid is declared after the manager and the api it uses, so it is
// destroyed before them.
class SmartGridItemsTest : public ::testing::Test {
 protected:
  SmartGridItemsTest() : api(&manager), grid(vitrel::MakeSmart<SmartGrid>(nullptr, nullptr)) {
    grid->SetComponentApi(&api);
  }
  // Adds a point together with its component, registered under the item's object id, which is how
  // the grid finds one from the other. The text serves as both placemark id and name, and layer
  // becomes the priority that orders picks.
  veld::MapDataPtr AddPoint(const std::string& idText, int32_t layer, bool hit) {
    auto point = vitrel::MakeSmart<veld::PointData>();
    point->placemarkId = idText;
    point->setName(idText);
    point->priority = layer;
    manager.RegisterComponent(Id(point), std::make_shared<PickProbe>(point, hit));
    grid->m_items.push_back(point);
    return point;
  }

  SceneComponentManager manager;
  DynamicSceneApi api;
  vitrel::SmartPtr<SmartGrid> grid;
};

TEST_F(SmartGridItemsTest, CullingPublishesItemsWithTheirChildrenAndShowsThem) {
  veld::MapDataPtr point = AddPoint("p", 400, false);
  point->SetShow(false);
  point->coarse = true;
  auto area = vitrel::MakeSmart<veld::AreaData>();
  auto border = vitrel::MakeSmart<veld::LineData>();
  area->children.push_back(border);
  grid->m_items.push_back(area);
  auto line = vitrel::MakeSmart<veld::LineSurfaceData>();
  auto surface = vitrel::MakeSmart<veld::AreaData>();
  // The surface hangs on the line as its attachment, not in a children list, so publishing has to
  // follow both kinds of link.
  line->attached = surface;
  grid->m_items.push_back(line);

  SmartCullFrame frame;
  grid->OnCulled(frame);
  // The point went in hidden and coarse; being culled as visible puts both flags right.
  EXPECT_TRUE(point->show);
  EXPECT_FALSE(point->coarse);
  // Each item is followed directly by what hangs on it, in the order of the grid's list: the
  // point, the area and its border, the line and its surface, five in all from three entries.
  EXPECT_EQ((std::vector<int32_t>{Id(point), Id(area), Id(border), Id(line), Id(surface)}), grid->m_frameItemIds);
  EXPECT_EQ(5u, frame.items.size());
  EXPECT_TRUE(frame.reshownGrids.empty());
  // The grid holds what it publishes, and nothing else.
  for (const veld::MapDataPtr& item : frame.items) EXPECT_TRUE(grid->HoldsItem(item.Get())) << Id(item);
  EXPECT_FALSE(grid->HoldsItem(vitrel::MakeSmart<veld::PointData>().Get()));
  EXPECT_FALSE(grid->HoldsItem(nullptr));

  // A grid culling hid is reported as shown again, each frame until cleared.
  grid->m_hiddenByCulling = true;
  SmartCullFrame next;
  grid->OnCulled(next);
  ASSERT_EQ(1u, next.reshownGrids.size());
  EXPECT_EQ(grid.Get(), next.reshownGrids[0].Get());
  // Five again and not ten: the id list is rebuilt at each culling, not added to.
  EXPECT_EQ(5u, grid->m_frameItemIds.size());

  // Coarse flags and tile tags reach the children too.
  grid->SetGuid(maco::MakeGridKeyEx(12, 1, 1, static_cast<uint32_t>(kSmartDataType), 0));
  grid->SetTileTag(7);
  grid->UpdateLevelFlags(14);
  EXPECT_TRUE(border->coarse);
  EXPECT_TRUE(surface->coarse);
  EXPECT_EQ(7, surface->tileTag);
  grid->UpdateLevelFlags(12);
  EXPECT_FALSE(point->coarse);
}

TEST_F(SmartGridItemsTest, ReleasingComponentsRefreshesLabelsOnlyForPoints) {
  int refreshes = 0;
  grid->SetLabelRefresh([&refreshes] { ++refreshes; });
  auto line = vitrel::MakeSmart<veld::LineData>();
  grid->m_items.push_back(line);
  // The grid holds only a line here, so its labels need no refresh, yet the item list is emptied
  // just the same.
  grid->ReleaseComponents();
  EXPECT_EQ(0, refreshes);
  EXPECT_TRUE(grid->m_items.empty());

  AddPoint("a", 400, false);
  AddPoint("b", 400, false);
  ASSERT_EQ(2u, manager.size());
  grid->ReleaseComponents();
  // One refresh for the whole release, however many points went: two points here, one call.
  EXPECT_EQ(1, refreshes);
  EXPECT_EQ(0u, manager.size());

  // A released grid tells its items to whoever keeps them.
  veld::MapDataPtr kept = AddPoint("c", 400, false);
  std::vector<veld::MapDataPtr> told;
  // The list is copied, because the grid's own items are gone once ReleaseContent returns.
  grid->SetReleaseListener([&told](const std::vector<veld::MapDataPtr>& items) { told = items; });
  grid->ReleaseContent();
  EXPECT_EQ(std::vector<veld::MapDataPtr>{kept}, told);
  EXPECT_EQ(2, refreshes);
  EXPECT_TRUE(grid->m_items.empty());
}

// The feature-code query reads the items' feature codes, not their names.
TEST_F(SmartGridItemsTest, FeatureCodesMatchWithinTheLevelWindowAndGroupsGiveTheirMembers) {
  veld::MapDataPtr point = AddPoint("tree", 400, false);
  point->featureCode = "park";
  auto group = vitrel::MakeSmart<veld::GroupData>();
  group->featureCode = "garden";
  auto member = vitrel::MakeSmart<veld::PointData>();
  member->setName("park");
  member->featureCode = "park";
  member->setZoomRange(10, 12);
  group->children.push_back(member);
  grid->m_items.push_back(group);
  struct Case {
    std::set<std::string> codes;
    int32_t low;
    int32_t high;
    std::vector<veld::MapDataPtr> found;
  };
  // A level window matches when it overlaps the item's own. The member's 10 to 12 meets 3 to 11
  // but not 20 to 25. The point has its default window, which still reaches level 20, so 20 to 25
  // finds it and 21 to 25 does not.
  const Case cases[] = {
      {{"park"}, 3, 11, {point, member}},
      {{"park"}, 20, 25, {point}},
      {{"park"}, 21, 25, {}},
      // A group of the code is taken whole, its members not again.
      {{"garden", "park"}, 3, 11, {point, group}},
      // The names are no feature codes.
      {{"tree"}, 3, 20, {}},
      {{}, 3, 20, {}},
  };
  for (const Case& c : cases) {
    std::vector<veld::MapDataPtr> out;
    grid->CollectByFeatureCodes(c.codes, out, c.low, c.high);
    EXPECT_EQ(c.found, out) << c.low << "-" << c.high << " " << c.codes.size();
  }
}

TEST_F(SmartGridItemsTest, FrequencyKeysOfPointsGoToTheirTileAndOfLinesToTheOthers) {
  veld::MapDataPtr near = AddPoint("near", 400, false);
  near->setZoomRange(14, 16);
  veld::MapDataPtr far = AddPoint("far", 400, false);
  far->setZoomRange(17, 20);
  auto line = vitrel::MakeSmart<veld::LineData>();
  line->placemarkId = "road";
  grid->m_items.push_back(line);
  grid->m_items.push_back(vitrel::MakeSmart<veld::AreaData>());
  // A point counts only inside its own window: at 15 that is near (14 to 16), at 17 it is far (17
  // to 20). Level 2 lies below the line's default window too, so nothing is left. The area gives
  // no key at any level.
  struct Case {
    int32_t level;
    std::vector<uint64_t> tile;
    std::vector<uint64_t> others;
  };
  const Case cases[] = {
      {15, {near->GetDataKey()}, {line->GetDataKey()}},
      {17, {far->GetDataKey()}, {line->GetDataKey()}},
      {2, {}, {}},
  };
  for (const Case& c : cases) {
    std::map<uint64_t, std::vector<uint64_t>> perTile;
    std::vector<uint64_t> others;
    grid->CollectFrequencyKeys(42, c.level, perTile, others);
    // No matching point must mean no entry for the tile, not an entry with an empty list.
    EXPECT_EQ(c.tile.empty() ? 0u : 1u, perTile.size()) << c.level;
    // Looked up only when an entry is expected, since operator[] on a map would add an empty one.
    if (!c.tile.empty()) EXPECT_EQ(c.tile, perTile[42]) << c.level;
    EXPECT_EQ(c.others, others) << c.level;
  }
}

TEST_F(SmartGridItemsTest, NamesMatchWithinTheLevelWindowAndGroupsGiveTheirMembers) {
  veld::MapDataPtr point = AddPoint("tree", 400, false);
  auto group = vitrel::MakeSmart<veld::GroupData>();
  group->setName("grove");
  auto member = vitrel::MakeSmart<veld::PointData>();
  member->setName("tree");
  member->setZoomRange(10, 12);
  group->children.push_back(member);
  grid->m_items.push_back(group);
  struct Case {
    int32_t low;
    int32_t high;
    size_t found;
  };
  const std::set<std::string> names = {"tree"};
  // The group itself is called grove and does not match, but its member tree does. So 3 to 11
  // finds the point and the member, 20 to 25 only the point, and 21 to 25 neither.
  for (const Case c : {Case{20, 25, 1}, Case{21, 25, 0}, Case{3, 11, 2}}) {
    std::vector<veld::MapDataPtr> out;
    grid->CollectByNames(names, out, c.low, c.high);
    EXPECT_EQ(c.found, out.size()) << c.low << "-" << c.high;
  }
  std::vector<veld::MapDataPtr> none;
  // No names means no matches, not everything.
  grid->CollectByNames({}, none, 0, 30);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(manager.GetComponent(Id(point)), grid->FindComponentByName("tree"));
  // The group has the name but no registered component, so the search gives null.
  EXPECT_EQ(nullptr, grid->FindComponentByName("grove"));
}

// Miss has the highest priority (500) but is not hit, so the pick goes on to high (410) and stops
// there, although low (300) would be hit as well.
TEST_F(SmartGridItemsTest, PicksHitTheFramesComponentsInDrawingOrder) {
  AddPoint("low", 300, true);
  veld::MapDataPtr high = AddPoint("high", 410, true);
  AddPoint("miss", 500, false);
  // Nothing published yet: no pick.
  EXPECT_FALSE(grid->PickComponent(nullptr, 0, 1.0f, 1.0f));
  SmartCullFrame frame;
  // Picks look at what culling last published, so the same call that found nothing above now finds
  // an item.
  grid->OnCulled(frame);
  EXPECT_EQ(high.Get(), grid->PickComponent(nullptr, 0, 1.0f, 1.0f).Get());
}

// A particle component with a single animation attribute, found under the number 1, whose state
// the cases set.
class Particle : public veld::MapComponent {
 public:
  explicit Particle(const veld::MapDataPtr& data) : veld::MapComponent(data) {
    setKind(veld::kComponentKindParticle);
    addAnimationAttribute(vitrel::MakeSmart<veld::AnimationAttribute>(1).Get());
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
};

TEST_F(SmartGridItemsTest, ParticlesThatPlayByThemselvesStartWhenIdle) {
  struct Case {
    bool autoPlay;
    int32_t state;
    int32_t stateAfter;
    bool flagged;
  };
  // Only an idle particle (state 0) that plays by itself is started: its state goes to 2 and flag
  // 1 is set. Without autoPlay it stays idle, and one already in state 3 is neither restarted nor
  // flagged.
  for (const Case c : {Case{true, 0, 2, true}, Case{false, 0, 0, false}, Case{true, 3, 3, false}}) {
    auto object = vitrel::MakeSmart<veld::ParticleData>();
    object->autoPlay = c.autoPlay;
    auto component = std::make_shared<Particle>(object);
    component->findAnimationAttribute(1)->setState(c.state);
    manager.RegisterComponent(Id(object), component);
    // The list is replaced, so the particles of earlier cases are not started again.
    grid->m_items = {object};
    grid->StartAutoAnimations();
    EXPECT_EQ(c.stateAfter, component->findAnimationAttribute(1)->getState());
    EXPECT_EQ(c.flagged, component->findAnimationAttribute(1)->hasFlag(1));
  }
}

TEST_F(SmartGridItemsTest, ListedComponentsReloadByTheirIdTexts) {
  veld::MapDataPtr a = AddPoint("a", 400, false);
  veld::MapDataPtr b = AddPoint("b", 400, false);
  // An id text that no item has is skipped without stopping the others.
  grid->RunListedComponents({"b", "unknown"});
  EXPECT_EQ(0, static_cast<PickProbe*>(manager.GetComponent(Id(a)).get())->reloads);
  EXPECT_EQ(1, static_cast<PickProbe*>(manager.GetComponent(Id(b)).get())->reloads);
  // An empty list means all components, unlike the name query, where empty finds nothing. So a
  // goes from 0 to 1 and b from 1 to 2.
  grid->RunListedComponents({});
  EXPECT_EQ(1, static_cast<PickProbe*>(manager.GetComponent(Id(a)).get())->reloads);
  EXPECT_EQ(2, static_cast<PickProbe*>(manager.GetComponent(Id(b)).get())->reloads);
}

TEST(SmartGridFillTest, DataSourceNamesGiveTheZoomRange) {
  struct Case {
    const char* name;
    bool read;
    int32_t low;
    int32_t high;
  };
  // The range stands after the ampersand as low-high, and both numbers must be there, be digits
  // only and fit into 32 bits; 99999999999 does not.
  const Case cases[] = {
      {"a&5-9", true, 5, 9}, {"key&5-17", true, 5, 17}, {"plain", false, 0, 0},           {"a&5", false, 0, 0},
      {"a&-9", false, 0, 0}, {"a&5-x", false, 0, 0},    {"a&5-99999999999", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Both start at 0, so a refused name also shows that no half-read range gets out: "a&5-x" must
    // not leave 5 in low.
    int32_t low = 0;
    int32_t high = 0;
    EXPECT_EQ(c.read, DataSourceZoomRange(c.name, low, high)) << c.name;
    EXPECT_EQ(c.low, low) << c.name;
    EXPECT_EQ(c.high, high) << c.name;
  }
}

TEST(SmartGridFillTest, AParsedCacheFillsANewGrid) {
  std::vector<uint8_t> bytes = ReadFixture("scene_records");
  std::vector<uint8_t> animations = ReadFixture("scene_animations");
  if (bytes.empty() || animations.empty()) GTEST_SKIP() << "fixtures not built (no protoc)";
  SmartDataCachePtr cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  ASSERT_TRUE(parser.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene"));
  // The second parse adds to the same cache, so the grid below is filled from both fixtures at
  // once.
  ASSERT_TRUE(parser.Parser(animations.data(), static_cast<int32_t>(animations.size()), "scene"));

  vitrel::SmartPtr<SmartGrid> grid;
  // The grid pointer goes in empty and FillGrid makes the grid. The last argument becomes its data
  // source id and also gives its zoom range, 5 to 9.
  FillGrid(nullptr, grid, cache.Get(), "a&5-9");
  ASSERT_TRUE(grid);
  EXPECT_EQ("a&5-9", grid->m_dataSourceId);
  EXPECT_EQ(5, grid->m_minZoom);
  EXPECT_EQ(9, grid->m_maxZoom);
  EXPECT_EQ(kSmartDataType, grid->GetDataType());
  EXPECT_EQ(cache->m_vecItems.size(), grid->m_items.size());
  EXPECT_EQ(2u, grid->m_filterData.size());
  EXPECT_EQ(2u, grid->m_postureData.size());
  EXPECT_EQ(2u, grid->m_openLayers.size());
  EXPECT_EQ(4u, grid->m_boundDataItems.size());
  EXPECT_EQ(cache->m_animations.size(), grid->m_templateAnimations.size());
  EXPECT_EQ(cache.Get(), grid->m_dataCache.Get());
  EXPECT_TRUE(grid->m_pendingResources);
  // One heat item per placed heat point, with the point's weight and zoom
  // window; the point without a position gives none, so its style has no
  // list.
  ASSERT_EQ(1u, grid->m_heatItems.size());
  ASSERT_EQ(1u, grid->m_heatItems.at(77).size());
  const CZvSmartMapHeatItem& item = *grid->m_heatItems.at(77)[0];
  EXPECT_EQ(250.0f, item.weight);
  EXPECT_EQ(10.0f, item.minZoom);
  EXPECT_EQ(18.0f, item.maxZoom);
  EXPECT_NEAR(116.5, item.longitude, 1e-5);
  EXPECT_NEAR(39.5, item.latitude, 1e-5);
  grid->ReleaseContent();
  EXPECT_TRUE(grid->m_heatItems.empty());
}

// A record of another kind filed with the heat points is not read as one.
TEST(SmartGridFillTest, OnlyHeatPointsOfTheHeatBucketBecomeHeatItems) {
  SmartDataCachePtr cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  auto posture = vitrel::MakeSmart<CZvSmartMapPostureData>();
  posture->m_pGeometry = vitrel::MakeSmart<SmartPointGeometry>();
  // The posture record has a point geometry and is filed under the heat kind, so only its actual
  // type can keep it out of the heat items.
  cache->addData(kSmartKindHeatPoint, posture);
  auto heat = vitrel::MakeSmart<CZvSmartMapHeatPointData>();
  heat->m_nHeatStyleKey = 0;
  heat->m_nWeight = -4;
  heat->m_pGeometry = vitrel::MakeSmart<SmartPointGeometry>();
  cache->addData(kSmartKindHeatPoint, heat);
  // Makes sure that both records really reached the bucket of style 0; otherwise the single item
  // below would prove nothing.
  ASSERT_EQ(2u, cache->getHeatBucket().at(0).size());

  vitrel::SmartPtr<SmartGrid> grid;
  FillGrid(nullptr, grid, cache.Get(), "plain");
  ASSERT_EQ(1u, grid->m_heatItems.size());
  ASSERT_EQ(1u, grid->m_heatItems.at(0).size());
  EXPECT_EQ(0.0f, grid->m_heatItems.at(0)[0]->weight) << "a negative weight counts as none";
}

}  // namespace grid_tests
}  // namespace smartmap
