// The view's scene item registry: equal items are one item, any defining
// field apart makes two, what components change does not count, one
// operation per type, unshared items go as the store grows; and the
// parses that register what they read (a file, the same file again, a
// load into a view).
#include "smartmap/scene/scene_item_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/framework/framework.h"
#include "smartmap/kml_parser.h"
#include "smartmap/scene/kml_engine.h"
#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace {

using veld::MapDataPtr;

// A fresh item of each registered type with a few record fields set.
MapDataPtr Fresh(int32_t type) {
  // Stays null for a type without a case below. The default branch then returns before the shared
  // fields are set, so nothing dereferences the null pointer.
  MapDataPtr item;
  switch (type) {
    case veld::kMapDataPoint: {
      auto point = vitrel::MakeSmart<veld::PointData>();
      // The field cases further down edit points[0] and the value of "b", so this item needs at
      // least one point and that property.
      point->points = {{116.0, 39.0, 5.0}};
      point->properties = {{"a", "1"}, {"b", "2"}};
      item = point;
      break;
    }
    case veld::kMapDataLine: {
      auto line = vitrel::MakeSmart<veld::LineData>();
      // One part with two points. The part split case moves the second point into a part of its
      // own, so it relies on both being here.
      line->parts = {{{1.0, 2.0, 0.0}, {3.0, 4.0, 0.0}}};
      item = line;
      break;
    }
    case veld::kMapDataLineSurface: {
      auto surface = vitrel::MakeSmart<veld::LineSurfaceData>();
      surface->firstLine = {{1.0, 2.0, 0.0}};
      item = surface;
      break;
    }
    case veld::kMapDataArea: {
      auto area = vitrel::MakeSmart<veld::AreaData>();
      area->polygons.push_back({{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}}, {}, {}, {}});
      item = area;
      break;
    }
    case veld::kMapDataGroundOverlay: {
      auto ground = vitrel::MakeSmart<veld::GroundOverlayData>();
      ground->imageName = "park.png";
      item = ground;
      break;
    }
    case veld::kMapDataGroup: {
      auto group = vitrel::MakeSmart<veld::GroupData>();
      // The child is built by the same function and so carries the shared fields too. The child
      // case changes its placemarkId, which shows whether a group is compared by the content of
      // its children.
      group->children.push_back(Fresh(veld::kMapDataParticle));
      item = group;
      break;
    }
    case veld::kMapDataParticle:
      item = vitrel::MakeSmart<veld::ParticleData>();
      break;
    case veld::kMapDataSkeleton:
      item = vitrel::MakeSmart<veld::SkeletonData>();
      break;
    case veld::kMapDataModel:
      item = vitrel::MakeSmart<veld::ModelData>();
      break;
    case veld::kMapDataVideo:
      item = vitrel::MakeSmart<veld::VideoData>();
      break;
    case veld::kMapDataLottie:
      item = vitrel::MakeSmart<veld::LottieData>();
      break;
    case veld::kMapDataLight:
      item = vitrel::MakeSmart<veld::LightData>();
      break;
    case veld::kMapDataLightning:
      item = vitrel::MakeSmart<veld::LightningData>();
      break;
    case veld::kMapDataRipples:
      item = vitrel::MakeSmart<veld::RipplesData>();
      break;
    case veld::kMapDataRaindrop:
      item = vitrel::MakeSmart<veld::RaindropData>();
      break;
    default:
      return item;
  }
  // The cast is unchecked, so each type let through must derive from ObjectData. The test relies
  // on the numeric order of the type constants, and a group is kept out by name.
  if (type >= veld::kMapDataParticle && type != veld::kMapDataGroup) {
    auto* object = static_cast<veld::ObjectData*>(item.Get());
    object->m_resourceUrl = "effect.zip";
    object->configuration = R"({"scale": 2})";
  }
  item->placemarkId = "p";
  item->featureCode = "f";
  item->priority = 4500;
  return item;
}

TEST(SceneItemRegistryTest, AnEqualItemOfEveryTypeIsReplacedByTheHeldOne) {
  // Walks the type constants by number, so each value in this range needs a case in Fresh. A null
  // item would be dereferenced at the priority change below.
  for (int32_t type = veld::kMapDataPoint; type <= veld::kMapDataRaindrop; ++type) {
    SceneItemStore store;
    MapDataPtr first = Fresh(type);
    RegisterSceneItem(store, first);
    // Registration takes the smart pointer by reference and may point it at another item, so the
    // raw address is kept to tell whether that happened.
    const veld::MapData* held = first.Get();
    RegisterSceneItem(store, first);
    EXPECT_EQ(held, first.Get()) << "the held item registered again stays itself";
    // The key is the one taken at registration: what the view changes on
    // the held item later does not count.
    first->priority = 899;
    // Built with priority 4500 while the held item now says 899. The two can match only through
    // the key taken when the first was registered.
    MapDataPtr second = Fresh(type);
    // What components change while an item is shown is no part of it.
    second->show = false;
    second->shownOnce = true;
    second->popped = true;
    second->frameKeys.push_back(7);
    // Used only as an address and never dereferenced, since the item may be destroyed once
    // `second` is pointed at the held one.
    const veld::MapData* fresh = second.Get();
    RegisterSceneItem(store, second);
    EXPECT_EQ(first.Get(), second.Get()) << "type " << type;
    EXPECT_NE(fresh, second.Get());
    EXPECT_EQ(1u, store.size()) << "type " << type;
  }
}

TEST(SceneItemRegistryTest, AnyDefiningFieldApartMakesTwoItems) {
  // Each row starts from two items built alike and changes only the second, so the named field is
  // the sole difference between them.
  struct Case {
    const char* what;
    int32_t type;
    // Receives the base type, and many rows cast it down unchecked, so a row's `type` must fit the
    // class its function casts to.
    std::function<void(veld::MapData&)> change;
    // The type of the item held first (none: `type`).
    int32_t heldType = -1;
  } cases[] = {
      {"another type", veld::kMapDataLottie, [](veld::MapData&) {}, veld::kMapDataParticle},
      {"placemark id", veld::kMapDataPoint, [](veld::MapData& d) { d.placemarkId = "q"; }},
      {"priority", veld::kMapDataPoint, [](veld::MapData& d) { d.priority = 4501; }},
      {"zoom range", veld::kMapDataLine, [](veld::MapData& d) { d.setZoomRange(3, 19); }},
      {"style key", veld::kMapDataArea, [](veld::MapData& d) { d.styleKey = 9; }},
      {"a coordinate", veld::kMapDataPoint,
       [](veld::MapData& d) { static_cast<veld::PointData&>(d).points[0].x += 1e-9; }},
      {"a property", veld::kMapDataPoint,
       [](veld::MapData& d) { static_cast<veld::PointData&>(d).properties["b"] = "3"; }},
      {"a line part split", veld::kMapDataLine,
       [](veld::MapData& d) {
         // Turns one part {A, B} into {A} and {B}. The points and their order stay the same and
         // only the boundary moves, so a key made of the bare point sequence would wrongly match.
         auto& line = static_cast<veld::LineData&>(d);
         // The point has to be copied into the new part before the next line removes it from the
         // old one.
         line.parts.push_back({line.parts[0][1]});
         line.parts[0].pop_back();
       }},
      {"the ground image", veld::kMapDataGroundOverlay,
       [](veld::MapData& d) { static_cast<veld::GroundOverlayData&>(d).levelOpacity[21] = 0.5f; }},
      {"the resource", veld::kMapDataParticle,
       [](veld::MapData& d) { static_cast<veld::ObjectData&>(d).m_resourceUrl = "other.zip"; }},
      {"the configuration", veld::kMapDataModel,
       [](veld::MapData& d) { static_cast<veld::ObjectData&>(d).configuration = R"({"scale": 3})"; }},
      {"a child", veld::kMapDataGroup,
       [](veld::MapData& d) { static_cast<veld::GroupData&>(d).children[0]->placemarkId = "other"; }},
      {"the parse context", veld::kMapDataPoint,
       [](veld::MapData& d) { static_cast<veld::PointData&>(d).contextRef = 0x1000; }},
  };
  for (const Case& c : cases) {
    SceneItemStore store;
    // A heldType of -1 falls back to the row's own type. Only the first row sets it, holding a
    // particle against a lottie item with the same field values.
    MapDataPtr first = Fresh(c.heldType >= 0 ? c.heldType : c.type);
    RegisterSceneItem(store, first);
    MapDataPtr second = Fresh(c.type);
    c.change(*second);
    const veld::MapData* made = second.Get();
    RegisterSceneItem(store, second);
    // An unchanged address means no held item replaced this one. Together with the count of two,
    // it shows that the item was added itself.
    EXPECT_EQ(made, second.Get()) << c.what;
    EXPECT_EQ(2u, store.size()) << c.what;
  }
}

TEST(SceneItemRegistryTest, AnOperationTakesOnlyItsOwnTypeAndUnsharedItemsGo) {
  SceneItemStore store;
  MapDataPtr point = Fresh(veld::kMapDataPoint);
  // The operation for lines is given a point on purpose, and the store has to leave it out.
  store.RegisterLine(point);
  MapDataPtr none;
  store.RegisterPoint(none);
  MapDataPtr arrow = vitrel::MakeSmart<veld::MapData>(veld::kMapDataIndicativeArrow);
  RegisterSceneItem(store, arrow);
  EXPECT_EQ(0u, store.size()) << "a point is no line; null and the arrow are not registered";
  EXPECT_FALSE(none);

  // Items nobody else holds are let go once the store reaches its first
  // sweep; the ones still held elsewhere (the first point, and the line
  // whose registration sweeps) stay, and still replace equal reads.
  MapDataPtr kept = Fresh(veld::kMapDataPoint);
  // The earlier point was never registered, so this one becomes the store's first item and is not
  // replaced by an equal one.
  RegisterSceneItem(store, kept);
  for (size_t i = 1; i < SceneItemStore::kFirstSweep; ++i) {
    MapDataPtr item = Fresh(veld::kMapDataLine);
    // A different id per line keeps the lines from being merged, which would stop the store from
    // growing to the threshold.
    item->placemarkId = "line" + std::to_string(i);
    RegisterSceneItem(store, item);
  }
  // The kept point and the last line remain. Earlier lines lost their outside holder when `item`
  // went out of scope at the end of each pass.
  EXPECT_EQ(2u, store.size());
  MapDataPtr again = Fresh(veld::kMapDataPoint);
  RegisterSceneItem(store, again);
  EXPECT_EQ(kept.Get(), again.Get());
}

// `items` counts cache entries with repeats and `registered` counts distinct contents, so the
// first row expects 5 and 3.
struct ParseCase {
  const char* what;
  std::string fixture;
  bool parsed;
  size_t items;
  size_t registered;
};

TEST(SceneItemRegistryTest, AParseRegistersWhatItReadsOncePerContent) {
  ParseCase cases[] = {
      // Two equal points, a third a coordinate apart, the same line twice;
      // the record without its style map is skipped.
      {"equal and different placemarks", "item_registry", true, 5, 3},
      {"an undecodable file", "version5", false, 0, 0},
  };
  for (const ParseCase& c : cases) {
    std::vector<uint8_t> bytes = ReadFixture(c.fixture);
    ASSERT_FALSE(bytes.empty()) << c.fixture;
    // A new store for each row, so the registered count starts from zero.
    auto store = vitrel::MakeSmart<SceneItemStore>();
    auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
    KmlParser parser(cache.Get(), store.Get(), 0, 0, KmlParseSceneContext());
    EXPECT_EQ(c.parsed, parser.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene")) << c.what;
    EXPECT_EQ(c.items, cache->m_vecItems.size()) << c.what;
    EXPECT_EQ(c.registered, store->size()) << c.what;
    // A failed parse has no items to compare, and the checks above have already confirmed that
    // both counts are zero.
    if (!c.parsed) continue;
    ASSERT_EQ(5u, cache->m_vecItems.size());
    const auto& items = cache->m_vecItems;
    EXPECT_EQ(items[0].Get(), items[1].Get()) << "equal points are one item";
    EXPECT_NE(items[1].Get(), items[2].Get());
    EXPECT_EQ(items[3].Get(), items[4].Get()) << "equal lines are one item";

    // The same file again: every item read is one already held.
    auto again = vitrel::MakeSmart<CZvSmartMapDataCache>();
    // A new cache with the same store. The first cache is still in scope and holds its items, so
    // equal reads can be matched to them.
    KmlParser second(again.Get(), store.Get(), 0, 0, KmlParseSceneContext());
    ASSERT_TRUE(second.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene"));
    ASSERT_EQ(items.size(), again->m_vecItems.size());
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].Get(), again->m_vecItems[i].Get()) << i;
    EXPECT_EQ(3u, store->size());
  }
}

TEST(SceneItemRegistryTest, ALoadIntoAViewRegistersWithTheViewsRegistry) {
  std::vector<uint8_t> bytes = ReadFixture("item_registry");
  ASSERT_FALSE(bytes.empty());
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  KmlLoadRequest request;
  request.sceneKey = "scene";
  // The request points into `bytes`, which must stay alive and unchanged through both loads below.
  request.data = bytes.data();
  request.length = static_cast<int32_t>(bytes.size());
  request.framework = &framework;
  vitrel::SmartPtr<SmartGrid> grid;
  // Without a registry the items only go into the grid.
  ASSERT_TRUE(KmlEngine::ParserKmz(request, nullptr, grid));
  ASSERT_EQ(5u, grid->m_items.size());
  // The same two equal points that share one item once a registry is present are separate objects
  // here.
  EXPECT_NE(grid->m_items[0].Get(), grid->m_items[1].Get());

  // The request is not changed for the second load. It reaches the registry through the framework
  // it already points to.
  vitrel::SmartPtr<SceneItemRegistry> registry = AddSceneItemRegistry(&framework);
  ASSERT_TRUE(registry);
  EXPECT_EQ(registry.Get(), FindSceneItemRegistry(&framework).Get());
  EXPECT_EQ(registry.Get(), AddSceneItemRegistry(&framework).Get()) << "one registry per view";
  vitrel::SmartPtr<SmartGrid> registered;
  ASSERT_TRUE(KmlEngine::ParserKmz(request, nullptr, registered));
  ASSERT_EQ(5u, registered->m_items.size());
  EXPECT_EQ(registered->m_items[0].Get(), registered->m_items[1].Get());
  // The downcast is unchecked and relies on AddSceneItemRegistry having created a SceneItemStore.
  // The three items are the shared point, the differing point and the shared line.
  EXPECT_EQ(3u, static_cast<SceneItemStore*>(registry.Get())->size());
  // A null framework yields a null registry, so a lookup without a view is allowed.
  EXPECT_FALSE(FindSceneItemRegistry(nullptr));
}

}  // namespace
}  // namespace smartmap
