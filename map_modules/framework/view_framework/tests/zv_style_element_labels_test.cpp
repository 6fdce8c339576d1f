// The view's side of the style elements: the points of an element's scene
// data (and the bytes it refuses), the point labels made and updated from
// the view's label styles, and the business labels the label collector
// takes from the elements manager.
#include "map_modules/framework/view_framework/business/zv_style_element_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/fixture/fixture_style_elements.h"
#include "devkit/fixture/scene_record_writer.h"
#include "labels/card_info/label_style_holder.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/component/map_label_component.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/view_label_component.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/map_style_elements_manager.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// Copies by iterator range, so zero bytes and 0xff inside a scene pass through unchanged and the
// length is kept.
std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Points differ by id, name and style key alone; the tests compare against the other values as
// literals. In the maker tests the icon property "2" turns into icon key 2, and the foreignName
// property into the label's description.
bmd::FixtureStyleElementPoint FixturePoint(const std::string& id, int64_t styleKey) {
  bmd::FixtureStyleElementPoint point;
  point.id = id;
  point.name = "Point " + id;
  point.styleKey = styleKey;
  point.priority = 77;
  point.rank = 0.5f;
  point.minZoom = 12;
  point.maxZoom = 18;
  point.longitude = 116.4;
  point.latitude = 39.9;
  point.properties = {{"icon", "2"}, {"foreignName", "Der Punkt"}};
  return point;
}

TEST(StyleElementScenePointsTest, PointPlacemarksBecomePointsAndBrokenScenesAreRefused) {
  const std::string scene = bmd::MakeFixtureStyleElementScene({FixturePoint("A1", 42), FixturePoint("B2", 43)});
  std::vector<StyleElementPoint> points;
  ASSERT_TRUE(LoadStyleElementScenePoints(BytesOf(scene), "day", points));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].id, "A1");
  EXPECT_EQ(points[0].name, "Point A1");
  EXPECT_EQ(points[0].styleKey, 42);
  EXPECT_EQ(points[1].styleKey, 43);
  EXPECT_EQ(points[0].priority, 77);
  EXPECT_FLOAT_EQ(points[0].rank, 0.5f);
  EXPECT_EQ(points[0].minZoom, 12);
  EXPECT_EQ(points[0].maxZoom, 18);
  EXPECT_NEAR(points[0].longitude, 116.4, 1e-6);
  EXPECT_NEAR(points[0].latitude, 39.9, 1e-6);
  // Properties keep the order they were written in, so the icon pair is expected first.
  ASSERT_EQ(points[0].attributes.size(), 2u);
  EXPECT_EQ(points[0].attributes[0], (std::pair<std::string, std::string>("icon", "2")));

  // Zoom bounds outside the 16-bit range are held at its ends (not wrapped
  // into other levels).
  bmd::FixtureStyleElementPoint odd = FixturePoint("Z", 42);
  // -5 would fit a signed 16-bit number, so the expected 0 shows that the lower end is zero and
  // not INT16_MIN.
  odd.minZoom = -5;
  // Cut to 16 bits, 70000 would turn into 70000 - 65536 = 4464; the expected value is INT16_MAX,
  // 32767.
  odd.maxZoom = 70000;
  // The vector still holds the two points of the first scene. The size of 1 checked next shows
  // that a load replaces the contents instead of appending to them.
  ASSERT_TRUE(LoadStyleElementScenePoints(BytesOf(bmd::MakeFixtureStyleElementScene({odd})), "day", points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].minZoom, 0);
  EXPECT_EQ(points[0].maxZoom, INT16_MAX);

  // A placemark without a point geometry is no point.
  fixture::SceneRecordWriter line;
  line.Bytes(1, "L").Bytes(2, "line").Int(10, 1);
  fixture::SceneRecordWriter document;
  document.Message(1, line);
  fixture::SceneRecordWriter file;
  // Fields 5, 6, 10 and 11 have to be present for the load to succeed, even where the bytes are
  // empty; missingRequired below leaves them out.
  file.Message(1, document).Int(5, 1).Int(6, 4).Bytes(10, "").Bytes(11, "");
  // A scene that is well formed but has no points is a success with an empty list, unlike the
  // refused inputs below, which return false.
  ASSERT_TRUE(LoadStyleElementScenePoints(BytesOf(file.bytes()), "day", points));
  EXPECT_TRUE(points.empty());

  // Truncated, of the wrong types, nested too deep or no scene at all: each
  // is refused whole, with the facet's line, and gives no point.
  fixture::SceneRecordWriter wrongType;
  // Field 1 is a number here where the file above has a nested message; the other fields are the
  // same, so the type is the one difference.
  wrongType.Int(1, 7).Int(5, 1).Int(6, 4).Bytes(10, "").Bytes(11, "");
  fixture::SceneRecordWriter missingRequired;
  missingRequired.Message(1, document);
  std::string deep;
  {
    fixture::SceneRecordWriter inner;
    inner.Int(1, 1);
    // Each turn wraps the record so far as field 1 of a new one, so the innermost number ends up
    // under 40 nested messages.
    for (int depth = 0; depth < 40; ++depth) {
      fixture::SceneRecordWriter outer;
      outer.Message(1, inner);
      inner = outer;
    }
    deep = inner.bytes();
  }
  const std::vector<std::string> refused = {scene.substr(0, scene.size() / 2),
                                            wrongType.bytes(),
                                            missingRequired.bytes(),
                                            deep,
                                            "not a scene",
                                            std::string(1, '\xff')};
  for (const std::string& bytes : refused) {
    // A new capture for each input keeps the expected count at one; a shared one would add up over
    // the loop.
    maptest::MapLogCapture log;
    // Puts a stale point in first, so that the empty check proves a refused load clears the
    // output. Without it, a load that left the vector untouched would pass too.
    points.push_back(StyleElementPoint());
    EXPECT_FALSE(LoadStyleElementScenePoints(BytesOf(bytes), "day", points)) << bytes.size();
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(log.Count("Element data does not load"), 1) << bytes.size();
  }
  EXPECT_FALSE(LoadStyleElementScenePoints({}, "day", points));
}

// A framework with the label styles of one style key put into the view's
// provider.
class StyleElementMakerTest : public ::testing::Test {
 protected:
  // 7000 sits in the upper 32 bits and 1 in the lower, which gives 30064771072001. The int64_t
  // must come before the shift, because shifting a 32-bit int by 32 is undefined.
  static constexpr int64_t kStyledKey = (int64_t{7000} << 32) | 1;

  void SetUp() override {
    ASSERT_TRUE(framework.Init());
    framework.GetStateMachine()->SetupEntries();
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord style;
    style.kind = maco::kLabelStyleCardKind;
    // Both end levels are included and share one record, so a lookup at any level in the range
    // finds the same style.
    for (int32_t level = kPointLabelMinLevel; level <= kPointLabelMaxLevel; ++level) {
      holder->PutRecord(level, kStyleElementLabelBaseState, 0, style);
    }
    provider.PutStyle(static_cast<uint64_t>(kStyledKey), 7001, 0, holder);
  }
  // Runs after the test body, so the makers and items local to a test are gone before the
  // framework is shut down.
  void TearDown() override { framework.Uninit(); }

  // Goes through the scene writer and the loader instead of filling the struct by hand, so the
  // makers get points as a loaded scene gives them.
  StyleElementPoint Point(const std::string& id, int64_t styleKey = kStyledKey) {
    const std::string scene = bmd::MakeFixtureStyleElementScene({FixturePoint(id, styleKey)});
    std::vector<StyleElementPoint> points;
    // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void. The
    // empty check on the next line then keeps a failed load from indexing points[0].
    EXPECT_TRUE(LoadStyleElementScenePoints(BytesOf(scene), "day", points));
    return points.empty() ? StyleElementPoint() : points[0];
  }

  vitrel::Framework framework;
  maco::LabelStyleProvider provider;
};

TEST_F(StyleElementMakerTest, ItemsTakeTheirPointsLookKeyAndModuleAndUpdateInPlace) {
  ViewStyleElementItemMaker maker(&framework, &provider);
  const StyleElementPoint point = Point("A1");
  StyleElementProperties properties;
  // Differs from the point's own rank of 0.5, so the priority below shows which of the two was
  // used.
  properties.rank = 2.5f;
  properties.elementType = 4;
  const StyleElementPointLook look = StyleElementLookOf(point, &properties);
  StyleElementRef made =
      maker.Create(point, StyleElementPointKey(point.id), kStyleElementsRecommendModuleValue, look, 15);
  ASSERT_TRUE(made);
  auto* item = dynamic_cast<StyleElementLabelItem*>(made.Get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(maker.KeyOf(item), StyleElementPointKey("A1"));
  EXPECT_EQ(item->moduleValue, kStyleElementsRecommendModuleValue);
  EXPECT_EQ(item->label_type, kStyleElementLabelType);
  EXPECT_EQ(item->source_kind, kStyleElementsSourceKind);
  EXPECT_EQ(item->GetAttributeType(), 4);
  // The properties' rank wins: 2.5 times 1000000 is 2500000, added to the base. The point's own
  // rank would give 500000.
  EXPECT_EQ(item->priority, 2500000u + kStyleElementsRankBase);
  EXPECT_FLOAT_EQ(item->GetMinDisplayZoom(), 12.0f);
  EXPECT_FLOAT_EQ(item->GetMaxDisplayZoom(), 18.0f);
  EXPECT_EQ(item->name, "Point A1");
  EXPECT_EQ(item->component()->entries().iconKey, 2);
  double x = 0.0, y = 0.0, z = 0.0;
  LonLatToP20(116.4, 39.9, 0.0, kStyleElementWorldLevel, x, y, z);
  EXPECT_NEAR(item->world_x, x, 1.0);
  EXPECT_NEAR(item->world_y, y, 1.0);
  std::string foreign;
  ASSERT_EQ(item->component()->entries().binder.descriptions.size(), 1u);
  EXPECT_EQ(item->component()->entries().binder.descriptions[0], "Der Punkt");

  // The exposure and tap records read the tracking code and the note.
  LabelRecordInfo info;
  ASSERT_TRUE(item->GetRecordInfo(&info));
  EXPECT_EQ(info.firstId, kStyleElementsTrackingCode);
  EXPECT_FALSE(info.hasExtension);
  StyleElementNote note;
  note.extendNote = "{\"from\":\"recommend\"}";
  maker.ApplyNote(item, note);
  // The record is read again because the note was applied after the first read, which had no
  // extension.
  ASSERT_TRUE(item->GetRecordInfo(&info));
  EXPECT_TRUE(info.hasExtension);
  EXPECT_EQ(info.extension, note.extendNote);

  // An update keeps the item, takes the new look and position.
  StyleElementPoint moved = point;
  moved.longitude = 116.5;
  moved.attributes = {{"icon", "3"}};
  // With no properties the look falls back to the point's own rank, so the priority drops to 0.5
  // times 1000000 plus the base.
  StyleElementPointLook second = StyleElementLookOf(moved, nullptr);
  maker.Update(item, moved, second, 16);
  EXPECT_EQ(item->priority, 500000u + kStyleElementsRankBase);
  EXPECT_EQ(item->component()->entries().iconKey, 3);
  LonLatToP20(116.5, 39.9, 0.0, kStyleElementWorldLevel, x, y, z);
  EXPECT_NEAR(item->world_x, x, 1.0);
  // The new attributes have no foreignName, so the old description must go; an update replaces
  // descriptions rather than keeping earlier ones.
  EXPECT_TRUE(item->component()->entries().binder.descriptions.empty());
}

TEST_F(StyleElementMakerTest, PointsWithoutAStyleGiveNoItemAndSayWhy) {
  maptest::MapLogCapture log;
  ViewStyleElementItemMaker maker(&framework, &provider);
  // This key is 9 * 4294967296 + 9 = 38654705673, the number the log line must show. The provider
  // has no style under it.
  const StyleElementPoint point = Point("NOSTYLE", (int64_t{9} << 32) | 9);
  EXPECT_FALSE(maker.Create(point, 1, 0, StyleElementLookOf(point, nullptr), 15));
  EXPECT_EQ(log.Count("Not find style record for data: NOSTYLE with style key: 38654705673 by styleMgr is NULL: 0."),
            1);
  ViewStyleElementItemMaker bare(&framework, nullptr);
  // The point's key does have a style in the fixture's provider, so the refusal comes from the
  // null provider alone, and the log line ends in 1 instead of 0.
  EXPECT_FALSE(bare.Create(Point("A1"), 1, 0, StyleElementPointLook(), 15));
  EXPECT_EQ(log.Count("by styleMgr is NULL: 1."), 1);
  // An icon slot that is not a positive number names no icon.
  StyleElementPoint odd = Point("A1");
  odd.attributes = {{"icon", "../x.png"}};
  StyleElementRef item = maker.Create(odd, 1, 0, StyleElementLookOf(odd, nullptr), 15);
  ASSERT_TRUE(item);
  // The item is still made; an unusable icon value gives key 0 and does not refuse the point.
  EXPECT_EQ(dynamic_cast<StyleElementLabelItem*>(item.Get())->component()->entries().iconKey, 0);
}

TEST_F(StyleElementMakerTest, TheCollectorTakesEveryElementOfTheManagerWhileItLives) {
  ViewStyleElementItemMaker maker(&framework, &provider);
  auto manager = std::make_shared<MapStyleElementsManager>();
  manager->createBusinessContainers({"a", "b"});
  const StyleElementPoint point = Point("A1");
  StyleElementRef first = maker.Create(point, 1, 0, StyleElementLookOf(point, nullptr), 15);
  // Same point under another key, which gives a second element for the second container.
  StyleElementRef second = maker.Create(point, 2, 0, StyleElementLookOf(point, nullptr), 15);
  manager->FindContainer("a")->SetElements({first});
  manager->FindContainer("b")->SetElements({second});
  StyleElementsLabelSource source(manager, [] { return vitrel::Rectd{0.0, 0.0, 1.0, 1.0}; });
  // Starts with one label already in the list, so a size of 2 after the replacing fill shows that
  // it was dropped; appending would give 3.
  std::vector<BaseLabelItemRef> labels = {first};
  source.UpdateForView();
  source.FillBusinessLabels(&labels, kBusinessFillReplace);
  EXPECT_EQ(labels.size(), 2u);
  // Appending does not filter duplicates: the same two elements are added again, 2 + 2 = 4.
  source.FillBusinessLabels(&labels, kBusinessFillAppend);
  EXPECT_EQ(labels.size(), 4u);
  // Drops the test's reference while the source lives on. The source must not keep the manager
  // alive, and a replacing fill then has to empty the list instead of leaving the old labels.
  manager.reset();
  source.FillBusinessLabels(&labels, kBusinessFillReplace);
  EXPECT_TRUE(labels.empty());
  // No value is checked here; the call has to return normally with the manager gone.
  source.UpdateForView();
}

}  // namespace
}  // namespace veld
