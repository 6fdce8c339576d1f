/*
 * Checks which labels a set of filter boxes and quadrilaterals hits, using a flat camera and a
 * fake view so that expected overlaps can be worked out by hand. A test fills the fixture's set
 * through Add and then passes a label to one of the set's Test methods; the grouped quadrilaterals
 * of list 1 also go through Project, which turns them into camera-local ones. The set reads zoom
 * and collision values from the bound view at the time of a call, so a test changes a view field
 * and simply asks again. Edits reset the projected state, which makes the order Add, Project, test
 * matter for local quadrilaterals.
 */
#include "labels/manager/filters/poi_filter_set.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "render/math/camera.h"

namespace poi_filter_set_test {

// A flat camera: screen pixels are world units less the origin, and so are
// camera-local coordinates.
class FlatCamera : public vitrel::Camera {
 public:
  // World position of screen pixel (0, 0). With originX at 1000, a world x of 1100 lands on screen
  // x 100, so a test can tell projected coordinates from raw world ones.
  double originX = 0.0;
  double originY = 0.0;
  bool LocalToScreen(vitrel::Vector3f& out, const vitrel::Vector3f& local, bool) override {
    out = local;
    return true;
  }
  // Goes through WorldToLocal so that screen and local positions agree. It reports success for
  // every point, so no test here depends on a failed projection.
  bool WorldToScreen(vitrel::Vector3f& out, const vitrel::Vector3d& world, bool) override {
    out = WorldToLocal(world.x, world.y, world.z);
    return true;
  }
  void ScreenToLocal(vitrel::Vector3f& out, const vitrel::Vector2f& screen, float altitude) override {
    out = vitrel::Vector3f(screen.x, screen.y, altitude);
  }
  // Subtracts in double before narrowing to float, so large world coordinates keep their small
  // differences.
  vitrel::Vector3f WorldToLocal(double x, double y, double z) const override {
    return vitrel::Vector3f(static_cast<float>(x - originX), static_cast<float>(y - originY), static_cast<float>(z));
  }
};

class FakeView : public veld::PoiFilterView {
 public:
  // Every other parameter id reads false, so IsShown can turn true only when the set asks for
  // exactly this id.
  bool GetBoolParam(int32_t id) const override { return id == veld::kBoolPoiFilterShown && shownParam; }
  float GetZoomLevel() const override { return zoom; }
  double GetWorldUnitsPerPixel() const override { return unitsPerPixel; }
  bool GetLocalViewRect(float rect[4]) const override {
    for (int i = 0; i < 4; ++i) rect[i] = view[i];
    return true;
  }
  void GetCollisionLevelValues(int32_t* a, int32_t* b) const override {
    *a = valueA;
    *b = valueB;
  }
  bool shownParam = false;
  float zoom = 15.0f;
  double unitsPerPixel = 1.0;
  // Spans 0 to 1000 on both axes: the quadrilaterals near the origin are in view, one at 5000 is
  // not.
  float view[4] = {0.0f, 0.0f, 1000.0f, 1000.0f};
  // Collision values feed the glyph box size. A value of 8 takes 8 / 4 = 2 off the half size in
  // the screen test and adds 2 in the world test.
  int32_t valueA = 0;
  int32_t valueB = 0;
};

// Serves as both the label and its own line geometry, so glyphs, anchor and font size are set
// directly on one object.
class FakeLabel : public veld::BaseLabelItem, public veld::LabelAlongLine {
 public:
  FakeLabel(int32_t labelKind, uint32_t type) {
    kind = labelKind;
    label_type = type;
  }
  uint64_t GetFeatureId() const override { return featureId; }
  void GetHitRectangles(vitrel::Framework*, std::vector<veld::LabelHitRect>* out) override { *out = rects; }
  // The interface asks for a mutable reference from a const method. The cast is legal because
  // MakeLabel creates the objects non-const.
  veld::LabelAlongLine& AlongLine() const override { return const_cast<FakeLabel&>(*this); }
  void GetFilterGlyphs(std::vector<veld::LabelFilterGlyph>* out) const override { *out = glyphs; }
  bool HasCurrentAnchor() const override { return anchor; }
  uint8_t GetStyleFontSize() const override { return fontSize; }
  uint64_t featureId = 0;
  std::vector<veld::LabelHitRect> rects;
  std::vector<veld::LabelFilterGlyph> glyphs;
  // True by default so that the world glyph test gets as far as comparing boxes; false makes it
  // report no hit.
  bool anchor = true;
  uint8_t fontSize = 20;
};

using FakeLabelRef = vitrel::SmartPtr<FakeLabel>;
FakeLabelRef MakeLabel(int32_t kind = veld::kLabelKindPoint, uint32_t type = veld::kDefaultLabelType) {
  return vitrel::MakeSmart<FakeLabel>(kind, type);
}

// Builds a list-0 record placed by one point and a size. Anchor 2 centres it, so (100, 100) with
// size 10 covers 95..105 on both axes. Only ordinary point labels are in its mask until a test
// changes poitype.
veld::PoiFilterRecord BoxRecord(const char* name, double x, double y, float w, float h, int32_t anchor = 2) {
  veld::PoiFilterRecord r;
  // Copies at most 19 bytes and leaves the last byte of the field untouched.
  strncpy(r.name, name, sizeof r.name - 1);
  r.w = w;
  r.h = h;
  // Together with the minimum below this gives the band 3..20, which holds the fake view's default
  // zoom of 15.
  r.levelBound1 = 20.0f;  // maximum
  r.levelBound2 = 3.0f;   // minimum
  r.type = veld::kPoiFilterListOrdinary;
  r.poitype = veld::kPoiFilterMaskPoint;
  r.anchor = anchor;
  r.points[0] = {x, y, 0.0};
  r.isrect = 1;
  return r;
}

// Builds a record from four corners instead of a size. The mask covers points and road names, so
// tests that need one label class overwrite poitype afterwards.
veld::PoiFilterRecord QuadRecord(const char* name, int32_t list, double x0, double y0, double x1, double y1) {
  veld::PoiFilterRecord r;
  strncpy(r.name, name, sizeof r.name - 1);
  r.levelBound1 = 20.0f;
  r.levelBound2 = 3.0f;
  r.type = list;
  r.poitype = veld::kPoiFilterMaskPoint | veld::kPoiFilterMaskRoadName;
  // The corners run around the outline in order. Swapping two neighbours would make the edges
  // cross and change the polygon.
  r.points[0] = {x0, y0, 0.0};
  r.points[1] = {x1, y0, 0.0};
  r.points[2] = {x1, y1, 0.0};
  r.points[3] = {x0, y1, 0.0};
  r.isrect = 0;
  return r;
}

// The view is declared before the set, so it is destroyed after the set that was bound to its
// address.
struct Fixture {
  Fixture() { set.Bind(&view); }
  FakeView view;
  FlatCamera camera;
  veld::PoiFilterSet set;
};

}  // namespace poi_filter_set_test

namespace {

namespace pf = poi_filter_set_test;
using Label = pf::FakeLabelRef;
Label MakePoiLabel(int32_t kind = veld::kLabelKindPoint, uint32_t type = veld::kDefaultLabelType) {
  return poi_filter_set_test::MakeLabel(kind, type);
}

// Name and list together identify a record: "a" may exist once in list 0 and once in list 1, and
// removing one leaves the other.
TEST(PoiFilterSetRecords, AddReplacesByNameKeepsListsApartAndEveryEditResetsTheState) {
  pf::Fixture f;
  veld::PoiFilterRecord a = pf::BoxRecord("a", 10, 10, 5, 5);
  EXPECT_TRUE(f.set.Add(&a));
  // The changed width shows which record survives: 50 means the second Add replaced the first, 5
  // would mean it was ignored.
  a.w = 50.0f;
  EXPECT_TRUE(f.set.Add(&a));  // same name, same list: replaced
  ASSERT_EQ(1u, f.set.ListRecords(0)->size());
  EXPECT_EQ(50.0f, f.set.FindRecord("a", 0)->w);
  veld::PoiFilterRecord grouped = pf::QuadRecord("a", 1, 1, 1, 2, 2);
  EXPECT_TRUE(f.set.Add(&grouped));  // same name in the other list
  EXPECT_EQ(1u, f.set.ListRecords(1)->size());
  veld::PoiFilterRecord other = pf::QuadRecord("x", 2, 1, 1, 2, 2);
  EXPECT_FALSE(f.set.Add(&other));  // list 2 is not stored
  EXPECT_EQ(nullptr, f.set.ListRecords(2));
  EXPECT_FALSE(f.set.Add(nullptr));

  // Projecting first gives the state a value other than changed, so the checks below can tell an
  // edit that did something from a failed Remove, which must leave the state alone.
  f.set.Project(&f.camera);
  EXPECT_EQ(veld::kPoiFilterStateProjected, f.set.GetState());
  EXPECT_FALSE(f.set.Remove("missing", 0));
  EXPECT_EQ(veld::kPoiFilterStateProjected, f.set.GetState());
  EXPECT_TRUE(f.set.Remove("a", 0));
  EXPECT_EQ(veld::kPoiFilterStateChanged, f.set.GetState());
  EXPECT_EQ(nullptr, f.set.FindRecord("a", 0));
  EXPECT_NE(nullptr, f.set.FindRecord("a", 1));
}

TEST(PoiFilterSetRecords, ClearTakesAGroupOfListOneOrAWholeList) {
  pf::Fixture f;
  for (int i = 0; i < 4; ++i) {
    // The record is a loop local yet is found by name after the loop, so the set has to keep its
    // own copy. The temporary string lives until QuadRecord has copied its bytes.
    veld::PoiFilterRecord r = pf::QuadRecord(("g" + std::to_string(i)).c_str(), 1, 1, 1, 2, 2);
    // Gives g0 and g2 group 7, and g1 and g3 group 8.
    r.group = i % 2 == 0 ? 7 : 8;
    f.set.Add(&r);
  }
  EXPECT_TRUE(f.set.Clear(1, 7));
  ASSERT_EQ(2u, f.set.ListRecords(1)->size());
  EXPECT_EQ(nullptr, f.set.FindRecord("g0", 1));
  EXPECT_NE(nullptr, f.set.FindRecord("g1", 1));
  // The group is already gone, and a Clear that removes nothing returns false.
  EXPECT_FALSE(f.set.Clear(1, 7));
  // Group 0 stands for the whole list, so the remaining records of group 8 go too.
  EXPECT_TRUE(f.set.Clear(1, 0));
  EXPECT_TRUE(f.set.ListRecords(1)->empty());
  EXPECT_EQ(nullptr, f.set.FindRecord("g1", 1));
}

// The host may fill all 20 name bytes: the set keeps 19 and terminates.
TEST(PoiFilterSetRecords, AFullNameIsCutTo19BytesAndTerminated) {
  pf::Fixture f;
  veld::PoiFilterRecord r = pf::BoxRecord("", 10, 10, 5, 5);
  // Leaves no terminator in the field, so reading it as a plain C string would run past its end.
  memset(r.name, 'n', sizeof r.name);
  ASSERT_TRUE(f.set.Add(&r));
  const std::string kept(19, 'n');
  const veld::PoiFilterRecord* stored = f.set.FindRecord(kept, 0);
  ASSERT_NE(nullptr, stored);
  EXPECT_EQ('\0', stored->name[19]);
  // Lookup and removal use the cut name, so a host name of 20 bytes is reached by its first 19.
  EXPECT_TRUE(f.set.Remove(kept, 0));
}

// A 10 x 10 box around (100, 100) for the four anchors against label
// rectangles.
TEST(PoiFilterSetBoxTest, AnchorsPlaceTheBoxAroundItsPoint) {
  struct Case {
    int32_t anchor;
    double left, top, right, bottom;
    bool hit;
  };
  // Most cases come in pairs, one rectangle just inside the box and one just outside. For anchor 3
  // the box starts at 100 - 0.8 * 10 = 92, so 91..93 overlaps it while 103..104 lies beyond its
  // end at 102.
  const Case cases[] = {
      {0, 101, 98, 103, 102, true},                                  // left-centre: x 100..110
      {0, 95, 98, 99, 102, false},    {1, 95, 98, 99, 102, true},    // right-centre: x 90..100
      {1, 101, 98, 103, 102, false},  {2, 94, 94, 96, 96, true},     // centre: 95..105
      {2, 106, 94, 108, 96, false},   {3, 91, 91, 93, 93, true},     // ratio 0.8 / 0.8: x 92..102, y 92..102
      {3, 103, 103, 104, 104, false}, {7, 101, 98, 103, 102, true},  // unknown anchors place as 0
      {2, 100, 90, 100, 110, false},                                 // a zero-width label rectangle never hits
  };
  for (const Case& c : cases) {
    pf::Fixture f;
    veld::PoiFilterRecord r = pf::BoxRecord("box", 100, 100, 10, 10, c.anchor);
    // The ratios are set in every case, but the boxes expected for anchors 0, 1 and 2 do not
    // depend on them.
    r.ratioX = 0.8f;
    r.ratioY = 0.8f;
    f.set.Add(&r);
    Label label = MakePoiLabel();
    EXPECT_EQ(c.hit, f.set.TestPointBox(&f.camera, label.Get(), vitrel::Rectd{c.left, c.top, c.right, c.bottom}))
        << "anchor " << c.anchor << " rect " << c.left << "," << c.top;
  }
}

TEST(PoiFilterSetBoxTest, AZeroWidthBoxStillHitsARectangleAcrossItsPoint) {
  pf::Fixture f;
  veld::PoiFilterRecord r = pf::BoxRecord("line", 100, 100, 0, 10);
  f.set.Add(&r);
  Label label = MakePoiLabel();
  // The box shrinks to the line x = 100, which lies strictly between 99 and 101. A rectangle that
  // starts at 100 only touches it, and touching is no hit.
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, label.Get(), vitrel::Rectd{99, 99, 101, 101}));
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, label.Get(), vitrel::Rectd{100, 99, 101, 101}));  // edge only
}

TEST(PoiFilterSetBoxTest, LevelsMaskAndCameraDecideWhetherARecordApplies) {
  pf::Fixture f;
  veld::PoiFilterRecord r = pf::BoxRecord("box", 100, 100, 10, 10);
  // Narrows the band to 10..16, so 9.5 and 16.5 fall just outside it and 12 inside.
  r.levelBound2 = 10.0f;
  r.levelBound1 = 16.0f;
  f.set.Add(&r);
  const vitrel::Rectd rect{98, 98, 102, 102};
  Label point = MakePoiLabel();
  f.view.zoom = 9.5f;
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, point.Get(), rect));
  f.view.zoom = 16.5f;
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, point.Get(), rect));
  // Zoom stays at 12 from here on, so the misses below come from the camera, the mask or the type
  // and not from the level.
  f.view.zoom = 12.0f;
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, point.Get(), rect));
  EXPECT_FALSE(f.set.TestPointBox(nullptr, point.Get(), rect));
  // Mask bit 1 leaves the special point types and road names alone.
  Label special = MakePoiLabel(veld::kLabelKindPoint, veld::kPoiFilterSpecialTypeA);
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, special.Get(), rect));
  Label road = MakePoiLabel(veld::kLabelKindLine, veld::kLabelTypeRoadNameA);
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, road.Get(), rect));
  // Type 0x40004 is outside the type class, 0x1000002 exempt from every test.
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, MakePoiLabel(veld::kLabelKindPoint, 0x40004).Get(), rect));
  // The temporary label lives until the end of the full expression, so the raw pointer stays valid
  // during the call.
  EXPECT_FALSE(
      f.set.TestPointBox(&f.camera, MakePoiLabel(veld::kLabelKindPoint, veld::kPoiFilterExemptType).Get(), rect));
  r.poitype = veld::kPoiFilterMaskSpecialPoint | veld::kPoiFilterMaskRoadName;
  // Same name and list, so this replaces the record. Its mask no longer has the point bit, and the
  // ordinary label that hit before now misses.
  f.set.Add(&r);
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, special.Get(), rect));
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, road.Get(), rect));
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, point.Get(), rect));
}

// A host box over its own business POI: the POI stays, labels around it go.
TEST(PoiFilterSetBoxTest, MaskBit8KeepsTheFiltersOwnPoi) {
  pf::Fixture f;
  veld::PoiFilterRecord r = pf::BoxRecord("shop-17", 100, 100, 40, 40);
  // Added to the point bit and not put in its place, since other labels inside the box must still
  // hit.
  r.poitype |= veld::kPoiFilterMaskKeepOwnPoi;
  f.set.Add(&r);
  const vitrel::Rectd rect{98, 98, 102, 102};
  Label own = MakePoiLabel(veld::kLabelKindPoint, veld::kLabelTypeExternalPoint);
  own->business_id = 90001;
  // The filter knows its own POI by the feature id, which equals the hash of the record's name.
  own->featureId = veld::PoiFilterNameHash("shop-17");
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, own.Get(), rect));
  // Kept although its feature id stays 0: with alternate_state 1, this composite label needs no
  // match with the record's name.
  Label alternate = MakePoiLabel(veld::kLabelKindPoint, veld::kLabelTypeCompositePoint);
  alternate->business_id = 95000;
  alternate->alternate_state = 1;
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, alternate.Get(), rect));
  Label neighbour = MakePoiLabel(veld::kLabelKindPoint, veld::kLabelTypeExternalPoint);
  neighbour->business_id = 90001;
  // Same type and business id as the kept label; only the name hash differs, and that is enough
  // for a hit.
  neighbour->featureId = veld::PoiFilterNameHash("shop-18");
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, neighbour.Get(), rect));
  // Outside the business id range the label is no external business label.
  Label foreign = MakePoiLabel(veld::kLabelKindPoint, veld::kLabelTypeExternalPoint);
  foreign->business_id = 100000;
  foreign->featureId = veld::PoiFilterNameHash("shop-17");
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, foreign.Get(), rect));
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, MakePoiLabel().Get(), rect));
}

TEST(PoiFilterSetBoxTest, AnOrdinaryQuadrilateralHitsByItsProjectedPolygon) {
  pf::Fixture f;
  f.camera.originX = 1000.0;
  veld::PoiFilterRecord r = pf::QuadRecord("quad", 0, 1100, 100, 1110, 110);  // screen 100..110
  f.set.Add(&r);
  Label label = MakePoiLabel();
  // Project is not called in this test: TestPointBox projects list-0 corners itself with the
  // camera it is given. Containment counts in both directions, so looking only for quadrilateral
  // corners inside the rectangle would miss the next case.
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, label.Get(), vitrel::Rectd{90, 90, 120, 120}));    // quad inside
  EXPECT_TRUE(f.set.TestPointBox(&f.camera, label.Get(), vitrel::Rectd{104, 104, 106, 106}));  // rect inside
  EXPECT_FALSE(f.set.TestPointBox(&f.camera, label.Get(), vitrel::Rectd{111, 90, 120, 120}));
}

TEST(PoiFilterSetProject, KeepsTheLast200QuadsInViewAndSkipsUnconvertedPoints) {
  pf::Fixture f;
  for (int i = 0; i < 210; ++i) {
    // Quadrilaterals one unit wide, with left edges at 10..219, all inside the view.
    veld::PoiFilterRecord r = pf::QuadRecord(("q" + std::to_string(i)).c_str(), 1, 10 + i, 10, 11 + i, 11);
    f.set.Add(&r);
  }
  // Added last and so met first by the walk from the end. It is out of view and must not use up
  // one of the 200 slots.
  veld::PoiFilterRecord away = pf::QuadRecord("away", 1, 5000, 5000, 5001, 5001);
  f.set.Add(&away);
  EXPECT_TRUE(f.set.Project(&f.camera));
  ASSERT_EQ(veld::kPoiFilterMaxLocalQuads, f.set.GetQuadCount());
  // Walked from the last record: slot 0 is q209, slot 199 is q10.
  EXPECT_EQ(10.0f + 209.0f, f.set.LocalQuads()[0].points[0].x);
  // The ten oldest records, q0 to q9, are the ones that find no slot.
  EXPECT_EQ(10.0f + 10.0f, f.set.LocalQuads()[199].points[0].x);
  EXPECT_FALSE(f.set.Project(&f.camera));  // projected already

  // A record with a point at x 0 is skipped, not drawn from a stale slot.
  f.set.Clear(1, 0);
  veld::PoiFilterRecord good = pf::QuadRecord("good", 1, 500, 500, 510, 510);
  veld::PoiFilterRecord broken = pf::QuadRecord("broken", 1, 20, 20, 30, 30);
  broken.points[2].lon = 0.0;
  f.set.Add(&good);
  // Added after the good record, so it is walked first. The good one must still land in slot 0,
  // without a gap.
  f.set.Add(&broken);
  ASSERT_TRUE(f.set.Project(&f.camera));
  ASSERT_EQ(1, f.set.GetQuadCount());
  EXPECT_EQ(500.0f, f.set.LocalQuads()[0].points[0].x);
}

TEST(PoiFilterSetProject, AQuadAroundTheViewIsKeptByTheRectangleTest) {
  pf::Fixture f;
  for (float& v : f.view.view) v = 0.0f;
  f.view.view[2] = 100.0f;
  f.view.view[3] = 100.0f;
  // With the view at 0..100, no corner lies in view and no edge crosses it, so only the overlap of
  // the two rectangles can find it.
  veld::PoiFilterRecord around = pf::QuadRecord("around", 1, -50, -50, 150, 150);
  f.set.Add(&around);
  f.set.Project(&f.camera);
  EXPECT_EQ(1, f.set.GetQuadCount());
}

TEST(PoiFilterSetQuads, LabelPolygonsMeetTheProjectedQuadsOfTheGroupedTypeClass) {
  pf::Fixture f;
  veld::PoiFilterRecord r = pf::QuadRecord("park", 1, 100, 100, 200, 200);
  f.set.Add(&r);
  // Must follow Add: TestBoxAndQuads compares with the local quadrilaterals that Project fills.
  f.set.Project(&f.camera);
  Label label = MakePoiLabel();
  // The same rectangle goes with both polygons, so the differing results come from the polygon
  // alone.
  const vitrel::Rectd rect{150, 150, 160, 160};
  const vitrel::Vector2f inside[4] = {{150, 150}, {160, 150}, {160, 160}, {150, 160}};
  const vitrel::Vector2f outside[4] = {{250, 150}, {260, 150}, {260, 160}, {250, 160}};
  EXPECT_TRUE(f.set.TestBoxAndQuads(&f.camera, inside, label.Get(), rect));
  EXPECT_FALSE(f.set.TestBoxAndQuads(&f.camera, outside, label.Get(), rect));
  EXPECT_FALSE(f.set.TestBoxAndQuads(&f.camera, nullptr, label.Get(), rect));
  // The label opts out of the grouped quadrilaterals, though its polygon still lies inside one.
  label->no_group_filter = 1;
  EXPECT_FALSE(f.set.TestBoxAndQuads(&f.camera, inside, label.Get(), rect));
}

TEST(PoiFilterSetLabels, ScreenBoxOfHitRectanglesWidenedBy2Pixels) {
  pf::Fixture f;
  veld::PoiFilterRecord r = pf::BoxRecord("box", 100, 100, 10, 10);  // 95..105
  f.set.Add(&r);
  Label label = MakePoiLabel();
  label->rects = {{107.5f, 96, 110, 98}};  // widened to 105.5: no overlap
  EXPECT_FALSE(f.set.TestLabelScreenBox(label.Get(), &f.camera));
  label->rects = {{106.5f, 96, 110, 98}};  // widened to 104.5
  EXPECT_TRUE(f.set.TestLabelScreenBox(label.Get(), &f.camera));
  // A later empty rectangle does not widen the box.
  label->rects = {{120, 96, 130, 98}, {90, 90, 90, 90}};
  EXPECT_FALSE(f.set.TestLabelScreenBox(label.Get(), &f.camera));
  // The hit rectangles join into one box, 100..130, which widens to 98..132 and overlaps 95..105.
  label->rects = {{120, 96, 130, 98}, {100, 96, 101, 98}};
  EXPECT_TRUE(f.set.TestLabelScreenBox(label.Get(), &f.camera));
  // External and composite labels are left to TestLabelScreenBoxAny.
  Label external = MakePoiLabel(veld::kLabelKindPoint, veld::kLabelTypeExternalPoint);
  // Uses the same rectangles, so only the label type can explain the different answers.
  external->rects = label->rects;
  EXPECT_FALSE(f.set.TestLabelScreenBox(external.Get(), &f.camera));
  EXPECT_TRUE(f.set.TestLabelScreenBoxAny(external.Get(), &f.camera));
  EXPECT_FALSE(f.set.TestLabelScreenBox(label.Get(), nullptr));
}

TEST(PoiFilterSetLines, GlyphBoxesMeetScreenBoxesAndGroupedQuads) {
  pf::Fixture f;
  veld::PoiFilterRecord box = pf::BoxRecord("box", 100, 100, 10, 10);  // 95..105
  box.poitype = veld::kPoiFilterMaskRoadName;
  f.set.Add(&box);
  Label road = MakePoiLabel(veld::kLabelKindLine, veld::kLabelTypeRoadNameB);
  road->fontSize = 8;  // half size 4; values 8 take 2 off: 2 x 2 glyph boxes
  f.view.valueA = 8;
  f.view.valueB = 8;
  road->glyphs = {{90, 100, 0, 0}, {108, 100, 0, 0}};
  EXPECT_FALSE(f.set.TestLineGlyphsScreen(&f.camera, road.Get()));
  // With a half size of 2 this glyph starts at 104.5, inside the box that ends at 105. The glyph
  // at 108 starts at 106, and the one at 90 ends at 92.
  road->glyphs.push_back({106.5f, 100, 0, 0});
  EXPECT_TRUE(f.set.TestLineGlyphsScreen(&f.camera, road.Get()));

  // World: glyph offsets from the truncated label position against list-1
  // quadrilaterals of the mask.
  veld::PoiFilterRecord quad = pf::QuadRecord("zone", 1, 1000, 1000, 1010, 1010);
  quad.poitype = veld::kPoiFilterMaskRoadName;
  f.set.Add(&quad);
  // Truncation gives the base (990, 1000), to which the last two glyph values are added: 990 - 5 =
  // 985 and 1000 + 5 = 1005.
  road->world_x = 990.7;
  road->world_y = 1000.2;
  // Half size 4 plus 8 / 4 at one unit per pixel: 12 x 12 boxes.
  road->glyphs = {{0, 0, -5, 5}};  // around (985, 1005): x 979..991, outside
  EXPECT_FALSE(f.set.TestLineGlyphsWorld(&f.camera, road.Get(), veld::kPoiFilterMaskRoadName));
  road->glyphs = {{0, 0, 15, 5}};  // around (1005, 1005): inside
  // The box spans 999..1011 on both axes and meets the zone at 1000..1010. These world tests need
  // no Project call.
  EXPECT_TRUE(f.set.TestLineGlyphsWorld(&f.camera, road.Get(), veld::kPoiFilterMaskRoadName));
  // The mask argument picks the records to compare with, and the zone carries only the road name
  // bit.
  EXPECT_FALSE(f.set.TestLineGlyphsWorld(&f.camera, road.Get(), veld::kPoiFilterMaskPoint));
  road->anchor = false;
  EXPECT_FALSE(f.set.TestLineGlyphsWorld(&f.camera, road.Get(), veld::kPoiFilterMaskRoadName));

  // Overlaps the zone from 1005 to 1010 on both axes.
  const vitrel::Vector2f world[4] = {{1005, 1005}, {1020, 1005}, {1020, 1020}, {1005, 1020}};
  EXPECT_TRUE(f.set.TestWorldQuad(&f.camera, world, veld::kPoiFilterMaskRoadName));
  EXPECT_FALSE(f.set.TestWorldQuad(nullptr, world, veld::kPoiFilterMaskRoadName));
}

TEST(PoiFilterSetState, FilterNeverHidesAndShownFollowsParameter255) {
  pf::Fixture f;
  veld::PoiFilterRecord r = pf::BoxRecord("box", 100, 100, 10, 10);
  f.set.Add(&r);
  Label label = MakePoiLabel();
  // Filter answers false even with a record in the set; hits are reported by the Test methods.
  EXPECT_FALSE(f.set.Filter(label.Get()));
  EXPECT_TRUE(f.set.IsEnabled());
  EXPECT_FALSE(f.set.IsShown());
  f.view.shownParam = true;
  EXPECT_TRUE(f.set.IsShown());
  EXPECT_EQ(veld::kLabelFilterTypePoiSet, f.set.GetType());
  EXPECT_EQ(veld::kPoiFilterSetPriority, f.set.GetPriority());
}

}  // namespace
