// Component creation from scene data items: what each item type becomes
// through the factory, the surface and line of a line surface, the border
// lines of an area, groups that take over their members, and the items of
// a parsed scene reaching the manager.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "smartmap/kml_parser.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace creation_tests {

// Runs SceneComponentManager's add operations against a recording factory, so the tests can see
// which components an item leads to without rendering anything. The factory's Make operations
// funnel into one helper that logs a tag and returns a MadeComponent, or null for the tag a test
// has set to fail. The tests then look components up by item id and check the items as well,
// because adding also changes them: sort keys, attached surfaces and child border lines. The last
// test sends the items of a parsed fixture down the same path.
class MadeComponent : public veld::MapComponent {
 public:
  MadeComponent(const veld::MapDataPtr& data, int32_t kind, const std::string& made)
      : veld::MapComponent(data), made(made) {
    setKind(kind);
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  std::string made;
  // The line's parts when it was made.
  std::vector<veld::MapDataPoints> parts;
  std::vector<std::shared_ptr<veld::MapComponent>> members;
  // A plain pointer to the earlier group, kept for comparison only; it stays null unless the
  // manager calls AdoptGroup.
  veld::MapComponent* adopted = nullptr;
};

// Makes a recording component of every kind unless told to fail one.
class RecordingFactory : public SceneComponentFactory {
 public:
  std::shared_ptr<veld::MapComponent> Make(const veld::MapDataPtr& item, int32_t kind, const std::string& made) {
    // The tag is logged before the failure check, so the list holds attempted creations as well as
    // successful ones.
    calls.push_back(made);
    if (failing == made) return nullptr;
    return std::make_shared<MadeComponent>(item, kind, made);
  }
  std::shared_ptr<veld::MapComponent> MakeCard(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindStandardCard, "card");
  }
  std::shared_ptr<veld::MapComponent> MakePoint(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindPoint, "point");
  }
  std::shared_ptr<veld::MapComponent> MakeLine(vitrel::Framework*,
                                               const vitrel::SmartPtr<veld::LineData>& line) override {
    auto made = Make(line, veld::kComponentKindLine, "line");
    // The check is needed because Make returns null when "line" is the failing tag. The parts are
    // copied here so that a test sees what the line held at creation, whatever happens to the data
    // later.
    if (made) static_cast<MadeComponent*>(made.get())->parts = line->parts;
    return made;
  }
  std::shared_ptr<veld::MapComponent> MakeSurface(vitrel::Framework*, const vitrel::SmartPtr<veld::AreaData>& area,
                                                  const veld::MapDataPtr& source) override {
    // Recorded next to the area itself because a surface can stem from another item: for a line
    // surface the source is the line, not the new area.
    surfaceSources.push_back(source.Get());
    return Make(area, kSurfaceKind, "surface");
  }
  std::shared_ptr<veld::MapComponent> MakeGroundOverlay(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, kGroundKind, "ground");
  }
  std::shared_ptr<veld::MapComponent> MakeParticle(vitrel::Framework*, const veld::MapDataPtr& item) override {
    // This component has no kind of its own, and neither has the arrow, so tests tell components
    // apart by the tag and not by the kind.
    return Make(item, veld::kComponentKindNone, "particle");
  }
  std::shared_ptr<veld::MapComponent> MakeSkeleton(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindSkeleton, "skeleton");
  }
  std::shared_ptr<veld::MapComponent> MakeModel(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindModel, "model");
  }
  std::shared_ptr<veld::MapComponent> MakeLottie(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindLottie, "lottie");
  }
  std::shared_ptr<veld::MapComponent> MakeLight(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindLight, "light");
  }
  std::shared_ptr<veld::MapComponent> MakeGroup(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindPlacemarkGroup, "group");
  }
  std::shared_ptr<veld::MapComponent> MakeWeatherEffect(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindRipples, "weather");
  }
  std::shared_ptr<veld::MapComponent> MakeIndicativeArrow(vitrel::Framework*, const veld::MapDataPtr& item) override {
    return Make(item, veld::kComponentKindNone, "arrow");
  }
  void AddGroupMember(veld::MapComponent* group, std::shared_ptr<veld::MapComponent> member) override {
    static_cast<MadeComponent*>(group)->members.push_back(std::move(member));
  }
  void AdoptGroup(veld::MapComponent* group, veld::MapComponent* previous) override {
    static_cast<MadeComponent*>(group)->adopted = previous;
  }
  bool FindLineSurfaceStyle(vitrel::Framework*, const veld::LineSurfaceData&, int32_t& kindByte) override {
    // A negative styleKind plays the part of a missing style: the lookup fails and the caller's
    // value is left untouched.
    if (styleKind < 0) return false;
    kindByte = styleKind;
    return true;
  }
  void BorderRings(const veld::AreaData& area, std::vector<veld::MapDataPoints>& rings) override {
    // One ring per polygon, taken from its outer boundary only, so an area built with two polygons
    // gets two border lines.
    for (const veld::MapDataPolygon& polygon : area.polygons) rings.push_back(polygon.outer);
  }

  static constexpr int32_t kSurfaceKind = 16;
  static constexpr int32_t kGroundKind = 64;
  std::vector<std::string> calls;
  std::vector<veld::MapData*> surfaceSources;
  std::string failing;
  int32_t styleKind = 18;
};

// The manager registers components under 32-bit ids, so the object id is cast the same way
// wherever a test looks one up.
int32_t Id(const veld::MapDataPtr& item) { return static_cast<int32_t>(item->getObjectId()); }

// Gives null when nothing is registered under the item's id. The static cast holds because the
// fixture's manager gets its components from RecordingFactory alone.
MadeComponent* Made(SceneComponentManager& manager, const veld::MapDataPtr& item) {
  return static_cast<MadeComponent*>(manager.GetComponent(Id(item)).get());
}

veld::MapDataPoints Points(double x) { return {{x, 1.0, 0.0}, {x + 1.0, 2.0, 0.0}}; }

class SceneComponentCreationTest : public ::testing::Test {
 protected:
  void SetUp() override { manager.Init(nullptr, nullptr, &factory); }

  vitrel::SmartPtr<veld::LineSurfaceData> LineSurface() {
    auto line = vitrel::MakeSmart<veld::LineSurfaceData>();
    line->placemarkId = "river";
    line->priority = 250;
    line->setZoomRange(5, 17);
    line->styleState = 2;
    line->styleKey = 77;
    line->setSortKey(40);
    line->firstLine = Points(1.0);
    line->secondLine = Points(5.0);
    return line;
  }
  vitrel::SmartPtr<veld::AreaData> Area(int32_t first, int32_t second, size_t polygons) {
    auto area = vitrel::MakeSmart<veld::AreaData>();
    area->placemarkId = "park";
    area->priority = 166;
    area->setSortKey(10);
    area->firstBorder = first;
    area->secondBorder = second;
    for (size_t i = 0; i < polygons; ++i) area->polygons.push_back({Points(10.0 * i), {}, {}, {}});
    return area;
  }

  RecordingFactory factory;
  SceneComponentManager manager;
};

TEST_F(SceneComponentCreationTest, EachItemTypeBecomesItsComponentUnderTheItemId) {
  struct Case {
    veld::MapDataPtr item;
    const char* made;
  };
  auto card = vitrel::MakeSmart<veld::PointData>();
  // The card description is the only thing that sets this point apart from the plain one in the
  // table, and it makes the manager ask for a card instead of a point.
  card->cardDescription = vitrel::MakeSmart<vitrel::RefCounted>();
  const Case cases[] = {
      {vitrel::MakeSmart<veld::PointData>(), "point"},       {card, "card"},
      {vitrel::MakeSmart<veld::LineData>(), "line"},         {vitrel::MakeSmart<veld::GroundOverlayData>(), "ground"},
      {vitrel::MakeSmart<veld::ParticleData>(), "particle"}, {vitrel::MakeSmart<veld::SkeletonData>(), "skeleton"},
      {vitrel::MakeSmart<veld::ModelData>(), "model"},       {vitrel::MakeSmart<veld::LottieData>(), "lottie"},
      {vitrel::MakeSmart<veld::LightData>(), "light"},       {vitrel::MakeSmart<veld::LightningData>(), "weather"},
      {vitrel::MakeSmart<veld::RipplesData>(), "weather"},   {vitrel::MakeSmart<veld::RaindropData>(), "weather"},
  };
  for (const Case& c : cases) {
    factory.calls.clear();
    EXPECT_EQ(Id(c.item), manager.AddItemComponent(c.item)) << c.made;
    ASSERT_NE(nullptr, Made(manager, c.item)) << c.made;
    EXPECT_EQ(c.made, Made(manager, c.item)->made);
    // One component per item: a card point makes no point component.
    EXPECT_EQ(std::vector<std::string>{c.made}, factory.calls);
  }
  EXPECT_EQ(veld::kComponentKindStandardCard, manager.GetComponent(Id(card))->getKind());
}

TEST_F(SceneComponentCreationTest, NothingIsRegisteredWithoutAnItemAFactoryOrAComponent) {
  EXPECT_EQ(-1, manager.AddItemComponent(veld::MapDataPtr()));
  // An item handed to the add operation of another type.
  EXPECT_EQ(-1, manager.AddModelComponent(vitrel::MakeSmart<veld::LottieData>()));
  // Videos have no component and answer 0.
  EXPECT_EQ(0, manager.AddItemComponent(vitrel::MakeSmart<veld::VideoData>()));
  // A factory that returns null must leave no entry behind: the add answers -1 and the size
  // checked next is still 0.
  factory.failing = "model";
  EXPECT_EQ(-1, manager.AddModelComponent(vitrel::MakeSmart<veld::ModelData>()));
  EXPECT_EQ(0u, manager.size());

  SceneComponentManager bare;
  bare.Init(nullptr, nullptr, nullptr);
  EXPECT_EQ(-1, bare.AddPointComponent(vitrel::MakeSmart<veld::PointData>()));
  EXPECT_EQ(-1, bare.AddAreaComponents(Area(1, 1, 1)));
  EXPECT_EQ(0u, bare.size());
}

TEST_F(SceneComponentCreationTest, ALineSurfaceDrawsItsStylesLineAboveANewSurface) {
  struct Case {
    int32_t kind;
    double firstX;
  };
  // The style's kind picks which of the two lines is drawn: 17 and 22 take the second, starting at
  // x 5.0, while 18 and 1 take the first, starting at 1.0.
  for (const Case c : {Case{17, 5.0}, Case{22, 5.0}, Case{18, 1.0}, Case{1, 1.0}}) {
    auto line = LineSurface();
    factory.styleKind = c.kind;
    factory.surfaceSources.clear();
    ASSERT_EQ(Id(line), manager.AddLineSurfaceComponents(line)) << c.kind;
    MadeComponent* made = Made(manager, line);
    ASSERT_NE(nullptr, made);
    ASSERT_EQ(1u, made->parts.size());
    EXPECT_EQ(c.firstX, made->parts[0].front().x) << c.kind;
    // The line moves up one step, from 40 to 41, and the surface keeps the original 40; that
    // difference puts the line above its surface.
    EXPECT_EQ(41u, line->getSortKey());
    EXPECT_TRUE(line->firstLine.empty());
    EXPECT_TRUE(line->secondLine.empty());

    ASSERT_TRUE(line->attached);
    const veld::MapDataPtr surface = line->attached;
    EXPECT_EQ(veld::kMapDataArea, surface->GetType());
    EXPECT_EQ("river", surface->placemarkId);
    EXPECT_EQ(250, surface->priority);
    EXPECT_EQ(5, surface->getMinZoom());
    EXPECT_EQ(17, surface->getMaxZoom());
    EXPECT_EQ(2, surface->styleState);
    EXPECT_EQ(77, surface->styleKey);
    EXPECT_EQ(40u, surface->getSortKey());
    ASSERT_NE(nullptr, Made(manager, surface));
    EXPECT_EQ("surface", Made(manager, surface)->made);
    // The surface is initialised further from its line.
    EXPECT_EQ(std::vector<veld::MapData*>{line.Get()}, factory.surfaceSources);

    // Removing the line removes its surface.
    manager.RemoveComponent(Id(line));
    EXPECT_EQ(0u, manager.size());
  }
}

TEST_F(SceneComponentCreationTest, ALineSurfaceWithoutStyleOrLineIsLeftAsItWas) {
  // "style" is not a factory tag, so in that round no Make call fails and the negative styleKind
  // alone stops the add. The other two rounds find a style and lose one of the two components.
  for (const char* failing : {"style", "surface", "line"}) {
    auto line = LineSurface();
    factory.styleKind = std::string(failing) == "style" ? -1 : 17;
    factory.failing = failing;
    EXPECT_EQ(-1, manager.AddLineSurfaceComponents(line)) << failing;
    // A failure must undo the whole add: whichever of the two components is missing, the other may
    // not stay registered, and the item keeps its lines, sort key and empty attachment.
    EXPECT_EQ(0u, manager.size()) << failing;
    EXPECT_EQ(2u, line->firstLine.size());
    EXPECT_EQ(2u, line->secondLine.size());
    EXPECT_TRUE(line->parts.empty());
    EXPECT_EQ(40u, line->getSortKey());
    EXPECT_FALSE(line->attached);
  }
}

TEST_F(SceneComponentCreationTest, AnAreaGetsOneBorderLinePerRingOnlyWhenBothBorderValuesAreSet) {
  // One value of 0 is enough to suppress the borders, even if the other is set; the area still
  // gets its surface.
  for (auto values : {std::pair<int, int>{1, 0}, {0, 3}, {0, 0}}) {
    auto area = Area(values.first, values.second, 2);
    EXPECT_EQ(Id(area), manager.AddAreaComponents(area));
    EXPECT_TRUE(area->children.empty());
    EXPECT_EQ("surface", Made(manager, area)->made);
    manager.RemoveComponent(Id(area));
  }

  auto area = Area(2, 5, 2);
  area->borderMode = 1;
  ASSERT_EQ(Id(area), manager.AddAreaComponents(area));
  ASSERT_EQ(2u, area->children.size());
  // One surface and two border lines, since the area has two polygons and each gives one ring.
  EXPECT_EQ(3u, manager.size());
  for (size_t i = 0; i < 2; ++i) {
    const auto* border = static_cast<const veld::LineData*>(area->children[i].Get());
    EXPECT_EQ(veld::kMapDataLine, border->GetType());
    EXPECT_EQ("park_border", border->placemarkId);
    EXPECT_EQ(166, border->priority);
    EXPECT_EQ(11u, border->getSortKey());
    // The two border values are packed into one key, the first in the upper 32 bits and the second
    // in the lower: 2 and 5 give 2 * 4294967296 + 5 = 8589934597.
    EXPECT_EQ(static_cast<int64_t>((2ull << 32) | 5u), border->styleKey);
    EXPECT_EQ(1, border->lineMode);
    EXPECT_TRUE(border->isBorder);
    ASSERT_EQ(1u, border->parts.size());
    EXPECT_EQ(10.0 * i, border->parts[0].front().x);
    EXPECT_EQ("line", Made(manager, area->children[i])->made);
  }
  // The border lines go with their area.
  manager.RemoveComponent(Id(area));
  EXPECT_EQ(0u, manager.size());
}

TEST_F(SceneComponentCreationTest, AGroupTakesOverItsMembersAndAdoptsTheGroupOfItsKey) {
  auto point = vitrel::MakeSmart<veld::PointData>();
  auto area = Area(1, 1, 1);
  auto stranger = vitrel::MakeSmart<veld::PointData>();
  manager.AddItemComponent(point);
  manager.AddItemComponent(area);
  manager.AddItemComponent(stranger);
  ASSERT_EQ(1u, area->children.size());
  // Three items were added but four components exist, because the area brought one border line
  // with it.
  ASSERT_EQ(4u, manager.size());

  auto first = vitrel::MakeSmart<veld::GroupData>();
  first->featureCode = "f";
  first->placemarkId = "g";
  first->children = {point, area};
  ASSERT_EQ(Id(first), manager.AddGroupComponent(first));
  MadeComponent* group = Made(manager, first);
  // Only two children are listed, yet the group gets three members: the area's border line moves
  // along with its area. The lookups below show that members are no longer registered on their
  // own.
  EXPECT_EQ(3u, group->members.size());
  EXPECT_EQ(nullptr, manager.GetComponent(Id(point)));
  EXPECT_EQ(nullptr, manager.GetComponent(Id(area)));
  EXPECT_EQ(nullptr, manager.GetComponent(Id(area->children[0])));
  EXPECT_NE(nullptr, manager.GetComponent(Id(stranger)));
  EXPECT_EQ(nullptr, group->adopted);

  // A later group of the same key adopts the registered one.
  auto second = vitrel::MakeSmart<veld::GroupData>();
  second->featureCode = "f";
  second->placemarkId = "g";
  ASSERT_EQ(Id(second), manager.AddGroupComponent(second));
  EXPECT_EQ(group, Made(manager, second)->adopted);
}

TEST(SceneComponentParseTest, EveryItemOfAParsedSceneIsHandedToTheManager) {
  std::vector<uint8_t> file = ReadFixture("walk_objects");
  if (file.empty()) GTEST_SKIP() << "fixtures not built (no protoc)";
  RecordingFactory factory;
  SceneComponentManager manager;
  manager.Init(nullptr, nullptr, &factory);
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  // The manager has to be set before Parser runs, since the items are handed over during the
  // parse.
  parser.setComponentManager(&manager);
  ASSERT_TRUE(parser.Parser(file.data(), static_cast<int32_t>(file.size()), "scene"));
  ASSERT_FALSE(cache->m_vecItems.empty());
  size_t expected = 0;
  for (const veld::MapDataPtr& item : cache->m_vecItems) {
    if (item->GetType() == veld::kMapDataVideo) continue;
    ++expected;
    EXPECT_NE(nullptr, manager.GetComponent(Id(item))) << "type " << item->GetType();
  }
  // At least one creation per item that is not a video; the count may be higher because one item
  // can need several components, such as an area with borders.
  EXPECT_LE(expected, factory.calls.size());
}

}  // namespace creation_tests
}  // namespace smartmap
