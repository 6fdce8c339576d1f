// The heat map, grid, mass-point, navigate-arrow, model, tile, terrain,
// glTF, building, contour, model-tile, vector-tile and particle readers on
// Java options objects: what reaches the native options and overlays, the
// flags they write back, null Java objects and null list elements.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_particle_overlay.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/model/model_tile_overlay.h"
#include "OrvoCommon/model/obj_model_overlay.h"
#include "OrvoCommon/tile/gl_contour_line_overlay.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "app/geo_conversions.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/network/java_tile_provider.h"
#include "jni/overlay/readers/building_contour_readers.h"
#include "jni/overlay/readers/gltf_options_reader.h"
#include "jni/overlay/readers/heat_map_options_readers.h"
#include "jni/overlay/readers/level20_world.h"
#include "jni/overlay/readers/particle_options_reader.h"
#include "jni/overlay/readers/point_kind_options_readers.h"
#include "jni/overlay/readers/tile_options_readers.h"
#include "jni/overlay/tests/overlay_jvm_fixtures.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {
namespace kind_readers_test {
namespace {

using namespace orvo_common;

using overlay_fixtures::kDescriptorSig;
using overlay_fixtures::kLatLngSig;
using overlay_fixtures::kListSig;
// A JNI field lookup matches the declared type exactly, so this must name the type that the
// mTileProvider fields are declared with. The class of the object stored there,
// RecordingTileProvider in these tests, would not find the field.
constexpr char kProviderSig[] = "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;";
// The particle tests use this for fields declared as plain Object, which can hold an instance of
// any class. What a reader builds from such a field therefore depends on the object it finds, not
// on the signature.
constexpr char kObjectSig[] = "Ljava/lang/Object;";

// Expected positions go through WorldPointOf, so the tests compare exact doubles instead of
// hard-coded coordinates. The pair is x first, y second. A refused conversion fails the test but
// still returns whatever x and y hold, 0 unless the call wrote them.
std::pair<double, double> World(double latitude, double longitude) {
  double x = 0.0, y = 0.0;
  EXPECT_TRUE(WorldPointOf(LatLngValue{latitude, longitude}, &x, &y));
  return {x, y};
}

// The makers below leave their local references to the frame of 1024 that SetUp pushes and
// TearDown pops. That is enough for a few hundred objects; a test that makes more needs inner
// frames, as the cone and long-list tests do.
class KindReadersJvmTest : public overlay_fixtures::OptionsFixturesJvmTest {
 protected:
  // A new object of a class named from com/orvo/api/maps/model/ on (or a
  // whole path when it has a package of its own).
  jobject New(const std::string& name) {
    // Only a slash marks a whole path. A nested class such as
    // BuildingOverlay$BuildingOverlayTotalOptions has none, so it still gets the model package put
    // in front.
    const std::string path = name.find('/') != std::string::npos ? name : "com/orvo/api/maps/model/" + name;
    jclass cls = env_->FindClass(path.c_str());
    EXPECT_NE(nullptr, cls) << path;
    // EXPECT_NE records the failure but goes on, and GetMethodID on a null class would bring the
    // VM down, so a missing class ends here with a null object.
    if (cls == nullptr) return nullptr;
    return env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
  }
  jobject Particle(const std::string& name) { return New("com/orvo/api/maps/model/particle/" + name); }
  jobject Points(const std::vector<LatLngValue>& points) {
    std::vector<jobject> items;
    for (const LatLngValue& p : points) items.push_back(LatLng(p.latitude, p.longitude));
    return List(items);
  }
  jobject Descriptor(const char* id, int width = 2, int height = 3) {
    // The descriptor comes from a static method of the Java host's fixtures class, which takes the
    // id and the size. fixtures_ must be found first, which SetUp does before a test body runs.
    jobject made = env_->CallStaticObjectMethod(
        fixtures_,
        env_->GetStaticMethodID(fixtures_, "descriptor",
                                "(Ljava/lang/String;II)Lcom/orvo/api/maps/model/BitmapDescriptor;"),
        env_->NewStringUTF(id), width, height);
    EXPECT_FALSE(env_->ExceptionCheck());
    return made;
  }
  jintArray Ints(const std::vector<int32_t>& values) {
    // The array is sized from the vector and filled in one region copy, so it shares no memory
    // with `values` afterwards. An empty vector gives an array of length 0, which the readers can
    // tell apart from a null field.
    jintArray array = env_->NewIntArray(static_cast<jsize>(values.size()));
    env_->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
  }
  jdoubleArray Doubles(const std::vector<double>& values) {
    jdoubleArray array = env_->NewDoubleArray(static_cast<jsize>(values.size()));
    env_->SetDoubleArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
  }
  jfloatArray Floats(const std::vector<float>& values) {
    jfloatArray array = env_->NewFloatArray(static_cast<jsize>(values.size()));
    env_->SetFloatArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
  }
  jbyteArray Bytes(const std::string& bytes) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    // jbyte is signed, hence the cast; the bits are copied as they are. The length comes from the
    // string's size and not from a terminator, so zero bytes inside the data survive.
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
  }
  // A recording tile provider answering the given tile size.
  jobject Provider(int32_t width, int32_t height) {
    // The provider records the calls made to it, and takeCalls() hands them out as strings. The
    // size fields are what it answers, so a test can give 0 for one side to see the overlay keep
    // its own.
    jobject provider = New("com/tessarin/base/hostkit/RecordingTileProvider");
    SetI(provider, "tileWidth", width);
    SetI(provider, "tileHeight", height);
    return provider;
  }
};

// ---------------------------------------------------------------- heat maps

TEST_F(KindReadersJvmTest, HeatMapRecordTakesWholeTriplesTruncatedIntensityAndColours) {
  // 134217728 is 2^27, which maps back to latitude 0 and longitude 0 with no rounding, so the
  // comparison is exact. The point at 30, 120 goes there and back through both conversions and is
  // held to a tolerance instead.
  EXPECT_EQ(0.0, WorldToLatLng(134217728.0, 134217728.0).latitude);
  EXPECT_EQ(0.0, WorldToLatLng(134217728.0, 134217728.0).longitude);
  const auto there = World(30.0, 120.0);
  const LatLngValue back = WorldToLatLng(there.first, there.second);
  EXPECT_NEAR(30.0, back.latitude, 1e-12);
  EXPECT_NEAR(120.0, back.longitude, 1e-12);

  struct Case {
    double maxIntensity;
    int32_t expectedIntensity;
    int32_t type;
  };
  // The intensity is cut toward zero and held to the int32 range: 12.9 gives 12, -3.7 gives -3
  // where a floor would give -4, and 1e300 gives INT32_MAX. A bare cast of 1e300 to int32_t would
  // be undefined in C++.
  const Case cases[] = {{12.9, 12, 2}, {-3.7, -3, 1}, {1e300, INT32_MAX, 7}};
  for (const Case& c : cases) {
    jobject java = New("HeatMapLayerOptions");
    SetZ(java, "isPointsUpdated", true);
    // Points come as flat triples. Seven values hold two whole triples, and the odd 7 at the end
    // is dropped rather than read as the start of a third.
    SetO(java, "pointList", "[D", Doubles({1, 2, 3, 4, 5, 6, 7}));
    // The colour is packed as alpha, red, green, blue: 0x80 is an alpha of 128/255 and 0xFF is
    // full red. The cast is needed because the literal is larger than INT32_MAX while the Java
    // field holds signed ints.
    SetO(java, "mColors", "[I", Ints({static_cast<int32_t>(0x80FF0000u)}));
    SetO(java, "mStartPoints", "[F", Floats({0.2f, 0.6f}));
    SetD(java, "maxIntensity", c.maxIntensity);
    SetI(java, "mType", c.type);
    HeatMapRecord record;
    ASSERT_TRUE(ReadHeatMapLayerOptions(java, record));
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6}), record.points);
    EXPECT_TRUE(record.pointsTaken);
    EXPECT_EQ(c.expectedIntensity, record.maxIntensity) << c.maxIntensity;
    // The record carries the type as a float and does not check its range: even 7 comes through
    // unchanged.
    EXPECT_EQ(static_cast<float>(c.type), record.type);
    ASSERT_EQ(1u, record.colors.size());
    EXPECT_EQ((HeatMapColor{1.0f, 0.0f, 0.0f, static_cast<float>(128.0 / 255.0)}), record.colors[0]);
    EXPECT_EQ((std::vector<float>{0.2f, 0.6f}), record.startPoints);
  }
  // A null object and an object of another class both answer false and leave the record as it was.
  // The three values put in beforehand show that a refused read does not clear the points first.
  HeatMapRecord untouched;
  untouched.points = {9.0, 9.0, 9.0};
  EXPECT_FALSE(ReadHeatMapLayerOptions(nullptr, untouched));
  EXPECT_FALSE(ReadHeatMapLayerOptions(New("GroundOverlayOptions"), untouched));
  EXPECT_EQ(3u, untouched.points.size());
}

TEST_F(KindReadersJvmTest, HeatMapReaderKeepsItsPointsWhenJavaHandsNone) {
  HeatMapLayerOptionsReader reader;
  GLHeatMapOptions options;
  GLHeatMapOverlay heat;
  jobject java = New("HeatMapLayerOptions");
  SetZ(java, "isPointsUpdated", true);
  // Each triple is latitude, longitude, intensity. The third has NaN for its latitude and cannot
  // be placed, so three triples give two points.
  SetO(java, "pointList", "[D", Doubles({10, 20, 1, 30, 120, 2, NAN, 0, 3}));
  SetF(java, "zIndex", 6.9f);
  reader.Read(&java, &options, &heat);
  // The point Java could not place is dropped.
  ASSERT_EQ(2, options.HeatPointCount());
  // The native points are flat x, y, intensity triples, so indexes 0 and 1 are the first point's
  // position and index 5 is the second point's intensity.
  const auto first = World(10.0, 20.0);
  EXPECT_EQ(first.first, options.HeatPoints()[0]);
  EXPECT_EQ(first.second, options.HeatPoints()[1]);
  EXPECT_EQ(2.0, options.HeatPoints()[5]);
  // Java's float z-index becomes an int by dropping the fraction, so 6.9 gives 6 and not 7.
  EXPECT_EQ(6, options.GetZIndex());
  EXPECT_EQ(2, heat.Type());  // the Java default 2

  // An opacity-only update: the points stay, the alpha changes.
  SetZ(java, "isPointsUpdated", false);
  SetF(java, "mOpacity", 0.25f);
  SetI(java, "mType", 3);
  // The options log the calls made on them. Clearing the log here makes the count below cover the
  // second read alone; otherwise the SetPoints of the first read would still be in it.
  options.ClearCalls();
  reader.Read(&java, &options, &heat);
  EXPECT_EQ(0u, options.CountOf("SetPoints"));
  EXPECT_EQ(2, options.HeatPointCount());
  EXPECT_FLOAT_EQ(0.25f, heat.GetAlpha());
  // A type of 3 leaves the overlay at 0, although a HeatMapRecord carries even 7 unchanged. Type 2
  // came through as it was in the first read.
  EXPECT_EQ(0, heat.Type());

  // A flagged empty array is no new point set either; a null object hands
  // nothing over.
  SetZ(java, "isPointsUpdated", true);
  SetO(java, "pointList", "[D", Doubles({}));
  reader.Read(&java, &options, &heat);
  EXPECT_EQ(2, options.HeatPointCount());
  // Read takes the address of a jobject, so a missing Java object is passed as a pointer to a null
  // reference and not as a null pointer.
  jobject none = nullptr;
  heat.ClearCalls();
  reader.Read(&none, &options, &heat);
  EXPECT_TRUE(heat.Calls().empty());
}

TEST_F(KindReadersJvmTest, GridCellsGetRoomForTheirOwnCornersAndStoreThemAsYX) {
  HeatMapGridLayerOptionsReader reader;
  GLHeatMapGridLayerOptions options;
  GLHeatMapGridOverlay grid;
  // A cell is a list of corners with one packed colour. How many corners it has decides whether
  // the reader takes it: four and six are accepted below, three is not.
  auto cell = [&](std::vector<LatLngValue> corners, uint32_t color) {
    jobject c = New("ColorLatLng");
    SetO(c, "latLngs", kListSig, Points(corners));
    SetI(c, "color", static_cast<int32_t>(color));
    return c;
  };
  const std::vector<LatLngValue> square = {{10, 20}, {10, 21}, {11, 21}, {11, 20}};
  const std::vector<LatLngValue> hexagon = {{1, 1}, {1, 2}, {2, 3}, {3, 2}, {3, 1}, {2, 0}};
  jobject java = New("HeatMapGridLayerOptions");
  // The four entries are a square, a null, a hexagon and a triangle. The two that cannot be drawn
  // still take up a cell, so a cell's index is still its index in the Java list.
  SetO(java, "mData", kListSig,
       List({cell(square, 0xFF00FF00u), nullptr, cell(hexagon, 0x80FF0000u), cell({{1, 1}, {2, 2}, {3, 3}}, 0xFFu)}));
  SetZ(java, "isPointsUpdated", true);
  SetI(java, "mType", 0);
  reader.Read(&java, &options, &grid);

  ASSERT_EQ(4, options.CellCount());
  // Squares under type 0, but the hexagon keeps all six corners; skipped
  // cells get no room.
  EXPECT_EQ(kHeatMapGridHexagonCorners, options.CornersPerCell());
  // Each corner takes two doubles, so a square needs 8 and a hexagon 12. The null and the triangle
  // get none, and the square is not padded to the hexagon's size.
  EXPECT_EQ((std::vector<size_t>{8, 0, 12, 0}),
            (std::vector<size_t>{options.Cells()[0].corners.size(), options.Cells()[1].corners.size(),
                                 options.Cells()[2].corners.size(), options.Cells()[3].corners.size()}));
  const HeatMapGridCell& first = options.Cells()[0];
  // World returns x first while the cell stores y first, so corners[0] is compared with second and
  // corners[1] with first. Code that walks the corners must keep this order or the grid comes out
  // mirrored across the diagonal.
  const auto corner = World(10.0, 20.0);
  EXPECT_EQ(corner.second, first.corners[0]);  // y first
  EXPECT_EQ(corner.first, first.corners[1]);
  EXPECT_EQ(4, first.cornerCount);
  EXPECT_EQ((HeatMapColor{0.0f, 1.0f, 0.0f, 1.0f}), first.color);
  // The entries of the null and the triangle are placeholders with an alpha of 0, so code that
  // visits every cell finds nothing visible in them.
  for (int entry : {1, 3}) {
    for (double v : options.Cells()[entry].corners) EXPECT_EQ(0.0, v) << entry;
    EXPECT_EQ(0.0f, options.Cells()[entry].color[3]) << entry;
  }
  const HeatMapGridCell& hex = options.Cells()[2];
  EXPECT_EQ(6, hex.cornerCount);
  // The sixth corner is {2, 0}. With y first its x sits at 5 * 2 + 1 = 11, the last of the twelve
  // values.
  EXPECT_EQ(World(2.0, 0.0).first, hex.corners[11]);
  EXPECT_EQ(1u, options.ChangeFlags());
  EXPECT_EQ(0, grid.Type());

  // Without the flag only z-index, visibility and zoom range change.
  SetZ(java, "isPointsUpdated", false);
  // The empty list and type 2 are bait: the update flag is clear, so both must be ignored, while
  // the z-index, zoom range and visibility set next must still arrive.
  SetO(java, "mData", kListSig, List({}));
  SetI(java, "mType", 2);
  SetF(java, "zIndex", 3.5f);
  SetF(java, "maxZoom", 18.0f);
  SetF(java, "minZoom", 4.0f);
  SetZ(java, "isVisible", false);
  options.ClearCalls();
  reader.Read(&java, &options, &grid);
  EXPECT_EQ(0u, options.CountOf("AllocateCells"));
  EXPECT_EQ(4, options.CellCount());
  EXPECT_EQ(0, grid.Type());
  EXPECT_EQ(3, options.GetZIndex());
  EXPECT_TRUE(grid.IsHidden());
  EXPECT_EQ(18.0f, grid.MaxZoom());
  EXPECT_EQ(4.0f, grid.MinZoom());

  // A null object hands nothing over (not zeros and a hidden overlay).
  SetZ(java, "isVisible", true);
  // The grid is made visible by one more read before the null object goes in. Only then does the
  // check for "not hidden" mean something, since the read before had hidden it.
  reader.Read(&java, &options, &grid);
  jobject none = nullptr;
  reader.Read(&none, &options, &grid);
  EXPECT_FALSE(grid.IsHidden());
  EXPECT_EQ(3, options.GetZIndex());

  // A type-2 update of squares only: the old table goes, the square keeps
  // its four corners.
  SetZ(java, "isPointsUpdated", true);
  // The type of 2 set earlier on the Java object takes effect now, because the type is read
  // together with the flagged cells. The room per cell follows the cells themselves: with squares
  // only it falls back from the hexagon's count.
  SetO(java, "mData", kListSig, List({cell(square, 0xFFu)}));
  reader.Read(&java, &options, &grid);
  EXPECT_EQ(1, options.CellCount());
  EXPECT_EQ(kHeatMapGridSquareCorners, options.CornersPerCell());
  EXPECT_EQ(8u, options.Cells()[0].corners.size());
  EXPECT_EQ(2, grid.Type());
}

// ------------------------------------- multi-point, navigate arrow, model

TEST_F(KindReadersJvmTest, MassPointItemsAreTakenOnceWithTheirListIndexes) {
  MultiPointOptionsReader reader;
  GLMultiPointOptions options;
  GLMultiPointOverlay points;
  // A null `id` is stored as a null Java string, not as an empty one, which lets the last item
  // check how the reader treats a missing string.
  auto item = [&](double lat, double lng, const char* id) {
    jobject i = New("MultiPointItem");
    SetO(i, "latLng", kLatLngSig, LatLng(lat, lng));
    SetS(i, "customerId", id);
    SetS(i, "title", "t");
    return i;
  };
  jobject java = New("MultiPointOverlayOptions");
  SetO(java, "multiPointItems", kListSig, List({item(10, 20, "a"), nullptr, item(30, 40, nullptr)}));
  SetZ(java, "multiPointItemsUpdated", true);
  SetO(java, "bitmapDescriptor", kDescriptorSig, Descriptor("img", 8, 4));
  // The value is chosen beyond 1 on purpose: 1.25 reads back from the overlay as 0.25, so the
  // anchor is not a plain copy of the Java field.
  SetF(java, "anchorU", 1.25f);
  SetF(java, "anchorV", 0.5f);
  reader.Read(&java, &options, &points);

  ASSERT_EQ(3u, options.Items().size());
  // An item's index is its place in the Java list. The null element uses up index 1 instead of
  // being left out; otherwise the item after it would move down and no longer match Java's
  // numbering.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(i, options.Items()[i].index);
  EXPECT_EQ("a", options.Items()[0].customerId);
  EXPECT_EQ(World(10, 20).first, options.Items()[0].x);
  // A null element is an empty item at (0, 0); a null string is empty.
  EXPECT_EQ("", options.Items()[1].title);
  EXPECT_EQ(World(0, 0).second, options.Items()[1].y);
  EXPECT_EQ("", options.Items()[2].customerId);
  // The reader writes the flag back to Java once it has taken the items, so the next read does not
  // convert the whole list again unless Java sets the flag anew.
  EXPECT_FALSE(GetZ(java, "multiPointItemsUpdated"));
  ASSERT_NE(nullptr, points.Image());
  EXPECT_EQ(8.0, points.Image()->width);
  EXPECT_DOUBLE_EQ(0.25, points.AnchorU());
  EXPECT_FALSE(points.IsHidden());

  // Flag clear: the items stay, the look still changes.
  SetO(java, "multiPointItems", kListSig, List({}));
  SetO(java, "bitmapDescriptor", kDescriptorSig, nullptr);
  SetZ(java, "enable", false);
  // From here the log covers the second read alone. The empty list must not reach SetItems while
  // the flag is clear, whereas the null descriptor does remove the image and `enable` does hide
  // the overlay.
  options.ClearCalls();
  reader.Read(&java, &options, &points);
  EXPECT_EQ(0u, options.CountOf("SetItems"));
  EXPECT_EQ(3u, options.Items().size());
  EXPECT_EQ(nullptr, points.Image());
  EXPECT_TRUE(points.IsHidden());

  // A flag with a null list takes nothing and stays set.
  SetZ(java, "multiPointItemsUpdated", true);
  SetO(java, "multiPointItems", kListSig, nullptr);
  reader.Read(&java, &options, &points);
  EXPECT_EQ(3u, options.Items().size());
  // This differs from the model reader, which takes null model data as an empty string and clears
  // its flag. Here the flag stays up, so a list set later is still picked up.
  EXPECT_TRUE(GetZ(java, "multiPointItemsUpdated"));
}

TEST_F(KindReadersJvmTest, NavigateArrowTakesItsLookAndReplacesOrKeepsItsPoints) {
  NavigateArrowOptionsReader reader;
  GLOverlayOptions options(kTypeNavigateArrow);
  GLNavigateArrowOverlay arrow;
  jobject java = New("NavigateArrowOptions");
  // The one Java colour reaches the overlay twice, as four floats in LineColor and as the packed
  // int in TopColor. The side colour is kept packed.
  SetI(java, "topColor", static_cast<int32_t>(0x80FF0000u));
  SetI(java, "sideColor", 7);
  SetF(java, "width", 12.5f);
  // The fraction is cut toward zero for negative values as well: -2.7 gives -2, where a floor
  // would give -3.
  SetF(java, "zIndex", -2.7f);
  SetZ(java, "is3DModel", true);
  SetO(java, "points", kListSig, Points({{1, 2}, {3, 4}}));
  reader.Read(&java, &options, &arrow);
  EXPECT_EQ((std::array<float, 4>{1.0f, 0.0f, 0.0f, static_cast<float>(128.0 / 255.0)}), arrow.LineColor());
  EXPECT_EQ(static_cast<int32_t>(0x80FF0000u), arrow.TopColor());
  EXPECT_EQ(7, arrow.SideColor());
  EXPECT_EQ(12.5, arrow.Width());
  EXPECT_TRUE(arrow.Is3D());
  EXPECT_EQ(-2, options.GetZIndex());
  ASSERT_EQ(2, options.PointCount());
  // Points are stored flat as x, y pairs, so index 2 is the x of the second point.
  EXPECT_EQ(World(3, 4).first, options.Points()[2]);

  // Resource ids change nothing; a null list keeps the points, an empty one
  // empties them.
  SetI(java, "arrowLineInnerResId", 99);
  SetO(java, "points", kListSig, nullptr);
  reader.Read(&java, &options, &arrow);
  EXPECT_EQ(2, options.PointCount());
  SetO(java, "points", kListSig, List({}));
  reader.Read(&java, &options, &arrow);
  EXPECT_EQ(0, options.PointCount());
  EXPECT_TRUE(options.PointsChanged());
}

TEST_F(KindReadersJvmTest, ModelDataIsTakenOnlyOnItsFlagWhichIsThenCleared) {
  GL3DModelOptionsReader reader;
  GL3DModelOptions options;
  GLObjModelOverlay model;
  jobject java = New("GL3DModelOptions");
  SetO(java, "latLng", kLatLngSig, LatLng(30, 120));
  SetS(java, "modelData", "v 0 0 0");
  // Model data is present but its flag has not been set, so this first read takes the position,
  // z-index and sizes and leaves the data alone. ModelData() stays null, which tells "not given
  // yet" from "given but empty".
  SetI(java, "zIndex", 4);
  SetI(java, "fixedLength", 9);
  SetZ(java, "fixedDisplaySizeEnabled", true);
  SetD(java, "fixedDisplaySizeX", 3.5);
  reader.Read(&java, &options, &model);
  EXPECT_EQ(nullptr, options.ModelData());
  EXPECT_EQ(0u, options.CountOf("SetModelData"));
  EXPECT_FALSE(GetZ(java, "isModeltUpdate"));
  EXPECT_EQ(30.0, options.Latitude());
  // LonLatToP20 takes the latitude first here, despite its name: 30 is the latitude given to
  // LatLng above. Swapping the arguments would put the expected point elsewhere.
  EXPECT_EQ(orvo_app::LonLatToP20(30, 120).x, options.WorldX());
  EXPECT_EQ(4, options.GetZIndex());
  EXPECT_EQ(9.0, options.FixedLength());
  EXPECT_TRUE(model.FixedDisplaySizeEnabled());
  EXPECT_EQ(3.5, model.FixedDisplaySizeX());
  // With no texture from Java the options still hold a string object, an empty one, so the two
  // checks go in this order: first that it exists, then that it has nothing in it.
  ASSERT_NE(nullptr, options.Texture());
  EXPECT_TRUE(options.Texture()->empty());

  struct Case {
    const char* data;
    std::string expected;
  };
  // A flagged null string counts as new data and becomes an empty model, replacing the one from
  // the first case. The flag is cleared in both cases.
  for (const Case& c : {Case{"v 1 2 3", "v 1 2 3"}, Case{nullptr, ""}}) {
    SetZ(java, "isModeltUpdate", true);
    SetS(java, "modelData", c.data);
    reader.Read(&java, &options, &model);
    ASSERT_NE(nullptr, options.ModelData());
    EXPECT_EQ(c.expected, *options.ModelData());
    EXPECT_FALSE(GetZ(java, "isModeltUpdate"));
  }
  // title and snippet reach nothing.
  options.ClearCalls();
  // The last case left the flag clear, so changing another field and reading again must not bring
  // the model data over a second time.
  SetS(java, "title", "x");
  reader.Read(&java, &options, &model);
  EXPECT_EQ(0u, options.CountOf("SetModelData"));
}

// -------------------------------------------------------------------- tiles

TEST_F(KindReadersJvmTest, TerrainTakesTypeIdAndLevelsOfEachSourceAndSkipsNulls) {
  TerrainTileOptionsReader reader;
  GLOverlayOptions options(kTypeTerrain);
  TerrainTileOverlay terrain;
  // The native record puts the type before the id, and the two zoom levels last. Source id 5 of
  // type 2 with no levels becomes 2, 5, 1, 3, 3 below.
  auto source = [&](int32_t id, int32_t type, int32_t minZoom, int32_t maxZoom) {
    jobject s = New("TileOverlaySource");
    SetI(s, "id", id);
    SetI(s, "type", type);
    SetI(s, "minZoom", minZoom);
    SetI(s, "maxZoom", maxZoom);
    return s;
  };
  jobject java = New("TerrainTileOverlayOptions");
  // Levels are held to 3..20; unset ones (0) are 3.
  SetO(java, "mTileSource", kListSig, List({source(5, 2, 0, 0), nullptr, source(7, 1, 1, 25), source(9, 3, 5, 12)}));
  SetO(java, "mTileProvider", kProviderSig, Provider(0, 128));
  SetZ(java, "mVisible", false);
  reader.Read(&java, &options, &terrain);
  ASSERT_NE(nullptr, options.TileSources());
  ASSERT_EQ(3u, options.TileSources()->size());
  const std::vector<std::vector<int32_t>> expected = {{2, 5, 1, 3, 3}, {1, 7, 1, 3, 20}, {3, 9, 1, 5, 12}};
  // The elevation source's levels are the terrain's.
  EXPECT_EQ(5, terrain.MinDataLevel());
  EXPECT_EQ(12, terrain.MaxDataLevel());
  for (size_t i = 0; i < 3; ++i) {
    // Each record is a bare array of int32 values, so it is copied by its fixed length into a
    // vector, which gtest can compare and print.
    const int32_t* v = (*options.TileSources())[i]->values;
    EXPECT_EQ(expected[i], std::vector<int32_t>(v, v + kTileSourceRecordValues)) << i;
  }
  // The options and the overlay share one list object and do not hold two copies. The reader has
  // to hand the same pointer to both.
  EXPECT_EQ(options.TileSources(), terrain.Sources());
  // A width of 0 from Java leaves the overlay's own.
  EXPECT_EQ(kTileOverlayDefaultTileSize, terrain.TileWidth());
  EXPECT_EQ(128, terrain.TileHeight());
  EXPECT_TRUE(terrain.IsHidden());
  // The options hold the provider through its base type. The cast shows that the Java provider was
  // wrapped in an adaptor, and that the adaptor was given the tile sources too.
  auto* adaptor = dynamic_cast<JavaTileProviderAdaptor*>(options.TileProvider().get());
  ASSERT_NE(nullptr, adaptor);
  EXPECT_NE(nullptr, adaptor->tileSources());

  // An empty list and a null provider keep what the options have.
  const auto kept = options.TileSources();
  const auto provider = options.TileProvider();
  SetO(java, "mTileSource", kListSig, List({}));
  SetO(java, "mTileProvider", kProviderSig, nullptr);
  reader.Read(&java, &options, &terrain);
  EXPECT_EQ(kept, options.TileSources());
  EXPECT_EQ(provider, options.TileProvider());
  // The overlay is told to apply its options at every read, even when the list is empty and the
  // provider null: two reads give a count of 2.
  EXPECT_EQ(2, terrain.AppliedCount());
}

TEST_F(KindReadersJvmTest, TileOverlaysTakeProviderZIndexAndVisibilityOnly) {
  TileOverlayOptionsReader reader;
  GLTileOverlayOptions options;
  GLImageTileOverlay tiles;
  jobject java = New("TileOverlayOptions");
  SetO(java, "mTileProvider", kProviderSig, Provider(512, 384));
  SetF(java, "mZIndex", 7.9f);
  reader.Read(&java, &options, &tiles);
  EXPECT_EQ(7, options.GetZIndex());
  EXPECT_EQ(512, tiles.TileWidth());
  EXPECT_EQ(384, tiles.TileHeight());
  EXPECT_FALSE(tiles.IsHidden());
  const auto provider = options.TileProvider();
  // These cache settings have no effect on what is checked here. The second read is made with them
  // set, to show that the z-index is unaffected.
  SetI(java, "memCacheSize", 5);
  SetS(java, "diskCacheDir", "/tmp");
  reader.Read(&java, &options, &tiles);
  // A provider is wrapped anew at each read; nothing else changed.
  EXPECT_NE(provider, options.TileProvider());
  EXPECT_EQ(7, options.GetZIndex());
}

TEST_F(KindReadersJvmTest, TheProviderAdaptorRunsLoaderRequestsAsJavaTasks) {
  // The test follows a request from the loader to the adaptor, on to Java, and back through the
  // shared table of requests in flight. It checks each of the ways a request ends: cancelled,
  // answered, and refused for want of a provider.
  jobject provider = Provider(256, 256);
  auto adaptor = std::make_shared<orvo_jni::JavaTileProviderAdaptor>(orvo_jni::GlobalRefHolder(provider),
                                                                     orvo_jni::GlobalRefHolder());
  OverlayTileLoader loader;
  loader.SetProvider(adaptor);
  auto key = std::make_shared<TileRequestKey>();
  // The recorder notes a request as column values, level and source: this key shows up further
  // down as "getTile 5 9 14 2".
  key->sourceId = 2;
  key->coord = std::make_shared<::TileCoord>(5, 9, 14);
  key->flags = kTileRequestFlagCached;
  // The table of requests in flight is reached through a free function and is not owned by this
  // adaptor, so the test compares with the size it finds here and does not assume 0.
  const size_t before = orvo_jni::TileRequestsInFlight().size();

  // A cancelled request: its Java task is cancelled and its entry goes.
  loader.Request(key);
  EXPECT_EQ(1u, adaptor->RunningTasks());
  EXPECT_EQ(before + 1, orvo_jni::TileRequestsInFlight().size());
  // Cancelling must undo both halves of the request, the adaptor's running task and the table
  // entry. An entry left behind would keep its callback waiting for an answer that nobody wants.
  loader.Cancel(key);
  EXPECT_EQ(0u, adaptor->RunningTasks());
  EXPECT_EQ(before, orvo_jni::TileRequestsInFlight().size());

  // An answered one: the bitmap Java gave lands in the loader's cache.
  loader.Request(key);
  ASSERT_EQ(before + 1, orvo_jni::TileRequestsInFlight().size());
  // The task id Java got with the last call (its recorder notes "task=ID").
  jclass recorder = env_->GetObjectClass(provider);
  auto calls = static_cast<jobjectArray>(
      env_->CallObjectMethod(provider, env_->GetMethodID(recorder, "takeCalls", "()[Ljava/lang/String;")));
  ASSERT_FALSE(env_->ExceptionCheck());
  ASSERT_NE(nullptr, calls);
  // The cancelled request left two notes and the new one a third, so the live task is at index 2.
  // The length is asserted first because reading past the end of the array would throw in Java.
  ASSERT_EQ(3, env_->GetArrayLength(calls)) << "getTile, cancelTile, getTile";
  auto last = static_cast<jstring>(env_->GetObjectArrayElement(calls, 2));
  const std::string text = orvo_jni::javaStringText(env_, last);
  // Searching backwards from position 0 can match at the start only, so this is a prefix test. It
  // also ensures that "task=" is present before the next line looks for it.
  ASSERT_EQ(0u, text.rfind("getTile 5 9 14 2 task=", 0)) << text;
  // Five is the length of "task=", so the number is read from just behind it.
  const int64_t task = std::stoll(text.substr(text.find("task=") + 5));
  env_->DeleteLocalRef(last);
  env_->DeleteLocalRef(calls);
  env_->DeleteLocalRef(recorder);
  {
    // The test plays Java's part: it takes the waiting callback by the task id and answers it.
    // Take is expected to hand the callback over, and the inner scope lets go of it before the
    // loader is checked.
    std::shared_ptr<TileRequestCallback> waiting = orvo_jni::TileRequestsInFlight().Take(task);
    ASSERT_NE(nullptr, waiting);
    auto image = std::make_shared<orvo_common::SharedImage>();
    image->width = image->height = 1;
    // One pixel of four bytes gives a length of 4. make_unique sets the bytes to zero, so the
    // image holds defined data.
    image->length = 4;
    image->pixels = std::make_unique<uint8_t[]>(4);
    TileResult result;
    result.width = result.height = 1;
    result.data = std::make_shared<BitmapTileData>(image);
    waiting->OnTileResult(result, true);
  }
  EXPECT_EQ(0u, adaptor->RunningTasks());
  EXPECT_FALSE(loader.IsPending(*key));
  EXPECT_NE(nullptr, loader.CachedResult(*key));

  // Without a Java provider the request is answered failed at once.
  auto none =
      std::make_shared<orvo_jni::JavaTileProviderAdaptor>(orvo_jni::GlobalRefHolder(), orvo_jni::GlobalRefHolder());
  OverlayTileLoader bare;
  bare.SetProvider(none);
  bare.Request(key);
  // The checks follow directly on the request with no waiting, so the failure has to be answered
  // within the Request call itself. No task may be left running either.
  EXPECT_FALSE(bare.IsPending(*key));
  EXPECT_EQ(0u, none->RunningTasks());
}

TEST_F(KindReadersJvmTest, ModelTileStylesKeepTheFirstEntryOfATypeAndMissingListsClearThemAndTheZoomRangeIsRead) {
  Orvo3DModelTileOptionsReader reader;
  GL3DModelTileOptions options;
  GL3DModelTileOverlay tiles;
  const std::string pkg = "com/orvo/api/maps/model/orvo3dmodeltile/";
  auto color = [&](const char* type, uint32_t argb) {
    jobject c = New(pkg + "Orvo3DTileBuildingColor");
    SetS(c, "type", type);
    SetI(c, "color", static_cast<int32_t>(argb));
    return c;
  };
  jobject material = New(pkg + "Orvo3DTileBuildingMaterialOptions");
  SetS(material, "type", "3001");
  SetF(material, "metallicFactor", 0.25f);
  SetF(material, "roughnessFactor", 0.75f);
  jobject java = New(pkg + "Orvo3DModelTileOverlayOptions");
  SetO(java, "customBuildingColors", kListSig,
       List({color("3001", 0xFFFF0000u), color("3001", 0xFF0000FFu), color("x", 0xFF0080FFu), nullptr}));
  SetO(java, "customBuildingMaterialOptions", kListSig, List({material}));
  SetF(java, "zIndex", -0.5f);
  reader.Read(&java, &options, &tiles);
  const ModelTileCustomStyles& styles = options.CustomStyles();
  ASSERT_EQ(3u, styles.colors.size());
  EXPECT_EQ((std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}), styles.colors.at("3001"));
  // 0xFF0080FF has a green of 0x80, and 128 / 255 is about 0.50196; its blue of 0xFF is exactly 1.
  // Floats are stored in the order red, green, blue, alpha.
  EXPECT_NEAR(0.50196, styles.colors.at("x")[1], 1e-5);
  EXPECT_EQ(1.0f, styles.colors.at("x")[2]);
  EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}), styles.colors.at(""));  // the null element
  EXPECT_EQ((std::array<float, 2>{0.25f, 0.75f}), styles.materials.at("3001"));
  // The fraction is cut toward zero, so -0.5 gives 0 and not -1.
  EXPECT_EQ(0, options.GetZIndex());
  // The overlay keeps a pointer to the options and not a copy. `options` is declared before
  // `tiles`, so it is destroyed after it and the pointer holds for the overlay's whole life.
  EXPECT_EQ(&options, tiles.GetOptions());
  // The Java defaults are the native ones.
  EXPECT_EQ(kModelTileDefaultMaxZoom, options.MaxZoom());
  EXPECT_EQ(kModelTileDefaultMinZoom, options.MinZoom());

  // There is no update flag for the styles: each read replaces them, and a null list means no
  // styles. That is the opposite of the point and tile source lists, where null keeps the old
  // content.
  SetO(java, "customBuildingColors", kListSig, nullptr);
  SetO(java, "customBuildingMaterialOptions", kListSig, nullptr);
  SetF(java, "minZoom", 15.0f);
  SetF(java, "maxZoom", 19.5f);
  reader.Read(&java, &options, &tiles);
  EXPECT_TRUE(options.CustomStyles().colors.empty());
  EXPECT_TRUE(options.CustomStyles().materials.empty());
  EXPECT_EQ(19.5f, options.MaxZoom());
  EXPECT_EQ(15.0f, options.MinZoom());
}

TEST_F(KindReadersJvmTest, VectorTilesTakeTheirLayerId) {
  MVTTileOptionsReader reader;
  GLMVTTileOptions options;
  GLMVTTileOverlay tiles;
  jobject java = New("MVTTileOverlayOptions");
  SetS(java, "layerId", "roads");
  SetZ(java, "visible", false);
  reader.Read(&java, &options, &tiles);
  EXPECT_EQ("roads", options.LayerId());
  EXPECT_TRUE(tiles.IsHidden());
  // A null id replaces the old one with an empty string, so "roads" does not linger after Java has
  // removed it.
  SetS(java, "layerId", nullptr);
  reader.Read(&java, &options, &tiles);
  EXPECT_EQ("", options.LayerId());
}

// --------------------------------------------------------------------- glTF

TEST_F(KindReadersJvmTest, GltfCopiesTheModelAtEveryReadWithResourcesZoomAndInfoImage) {
  GLTFOverlayOptionsReader reader;
  GLTFOverlayOptions options;
  GLOverlay model;
  std::string megabyte(1 << 20, '\0');
  // Because 31 is odd, the pattern runs through all 256 byte values before it repeats. It contains
  // zeros and bytes above 127, so a copy that stopped at a zero or shifted the data would not
  // compare equal.
  for (size_t i = 0; i < megabyte.size(); ++i) megabyte[i] = static_cast<char>(i * 31);
  auto resource = [&](const char* name, const std::string& bytes) {
    jobject r = New("GLTFResourceIterm");
    SetS(r, "name", name);
    SetO(r, "data", "[B", Bytes(bytes));
    return r;
  };
  jobject java = New("GLTFOverlayOptions");
  // Longitude 190 lies beyond the usual range and is expected at the same place as -170, which is
  // 190 - 360.
  SetO(java, "mLatLng", kLatLngSig, LatLng(10, 190));
  SetO(java, "mModelData", "[B", Bytes(megabyte));
  SetO(java, "mUriResources", kListSig, List({resource("a.bin", "one"), resource("a.bin", "two"), nullptr}));
  SetO(java, "infoWindowView", kDescriptorSig, Descriptor("info", 4, 4));
  SetF(java, "minZoom", 3.0f);
  SetF(java, "maxZoom", 19.0f);
  SetF(java, "zIndex", 5.7f);
  SetD(java, "mXDegree", 1.0);
  SetD(java, "mYDegree", 2.0);
  SetD(java, "mZDegree", 3.0);
  SetZ(java, "isGlbFormat", true);
  SetI(java, "currentAnimationIndex", 2);
  reader.Read(&java, &options, &model);
  ASSERT_NE(nullptr, options.ModelData());
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of a megabyte each.
  EXPECT_TRUE(options.ModelData()->view() == megabyte);
  EXPECT_EQ(19.0f, options.MaxZoom());
  EXPECT_EQ(3.0f, options.MinZoom());
  EXPECT_EQ(5, options.GetZIndex());
  EXPECT_EQ(1.0, options.RotationX());
  EXPECT_EQ(3.0, options.RotationZ());
  EXPECT_TRUE(options.GlbFormat());
  EXPECT_EQ(2, options.AnimationIndex());
  EXPECT_EQ(orvo_app::LonLatToP20(10, -170).x, options.WorldX());
  // Both resources of one name are offered; the options keep the first.
  EXPECT_EQ(3u, options.CountOf("AddResource"));
  EXPECT_EQ("one", options.Resources().at("a.bin"));
  EXPECT_EQ("", options.Resources().at(""));
  ASSERT_EQ(1u, options.InfoWindowImages().size());
  const auto image = options.InfoWindowImages()[0];
  ASSERT_NE(nullptr, image);

  // Again at the next read; a null view keeps the image, a null array
  // empties the model.
  const auto first = options.ModelData();
  SetO(java, "infoWindowView", kDescriptorSig, nullptr);
  reader.Read(&java, &options, &model);
  EXPECT_NE(first, options.ModelData());
  // The model data has no update flag, so every read makes a new copy of the whole array, unlike
  // GL3DModelOptions, whose data comes over on its flag alone.
  EXPECT_EQ(2u, options.CountOf("SetModelData"));
  EXPECT_EQ(image, options.InfoWindowImages()[0]);
  SetO(java, "mModelData", "[B", nullptr);
  reader.Read(&java, &options, &model);
  ASSERT_NE(nullptr, options.ModelData());
  EXPECT_TRUE(options.ModelData()->empty());
}

// ---------------------------------------------------- buildings, contours

TEST_F(KindReadersJvmTest, BuildingsTakeFootprintPairsColoursAndTheTotalsVisibility) {
  BuildingOverlayOptionsReader reader;
  GLOverlayOptions options(kTypeBuilding);
  GLBuildingOverlay buildings;
  auto building = [&](std::vector<int32_t> footprint, bool visible) {
    jobject b = New("BuildingOverlayOptions");
    SetO(b, "buildingLatlngsPoints", "[I", Ints(footprint));
    SetI(b, "buildingTopColor", static_cast<int32_t>(0x80FF0000u));
    SetI(b, "buildingHeight", 30);
    SetZ(b, "isVisible", visible);
    return b;
  };
  jobject java = New("BuildingOverlay$BuildingOverlayTotalOptions");
  // The null building is left out, but the one with an empty footprint is kept with no points, so
  // three elements give two buildings. In the first, 10, 20 and 30, 40 form pairs and the odd 50
  // is dropped.
  SetO(java, "allOptionList", kListSig, List({building({10, 20, 30, 40, 50}, true), nullptr, building({}, true)}));
  SetF(java, "zIndex", 2.2f);
  reader.Read(&java, &options, &buildings);
  ASSERT_EQ(2u, buildings.Buildings().size());
  const BuildingItem& first = *buildings.Buildings()[0];
  // The footprint integers arrive as doubles with the same values: the reader pairs them but does
  // not convert them to world coordinates.
  EXPECT_EQ((std::vector<std::pair<double, double>>{{10, 20}, {30, 40}}), first.points);
  EXPECT_FLOAT_EQ(1.0f, first.topColor[0]);
  EXPECT_NEAR(0.50196, first.topColor[3], 1e-5);
  EXPECT_EQ(30, first.height);
  EXPECT_TRUE(first.visible);
  EXPECT_TRUE(buildings.Buildings()[1]->points.empty());
  EXPECT_EQ(2, options.GetZIndex());

  // The buildings still have their own isVisible set to true. Hiding the total has to win over
  // that and reach each building as well as the overlay.
  SetZ(java, "isVisible", false);
  reader.Read(&java, &options, &buildings);
  EXPECT_TRUE(buildings.IsHidden());
  for (const auto& item : buildings.Buildings()) EXPECT_FALSE(item->visible);

  // A null object keeps the buildings; a null list removes them.
  jobject none = nullptr;
  reader.Read(&none, &options, &buildings);
  EXPECT_EQ(2u, buildings.Buildings().size());
  SetO(java, "allOptionList", kListSig, nullptr);
  reader.Read(&java, &options, &buildings);
  EXPECT_TRUE(buildings.Buildings().empty());
}

// Java places the samples by latitude and longitude; they reach the options
// as pixels of the area their bounds span, which the contour overlay is
// given.
TEST_F(KindReadersJvmTest, ContourSamplesAreReplacedPerUpdateAndWrapTheLongitude) {
  ContourLineOptionsReader reader;
  GLContourLineOptions options;
  GLContourLineOverlay overlay;
  // `point` may be null, which the last part of the test uses for a sample with no position.
  auto sample = [&](jobject point, float altitude) {
    jobject s = New("com/orvo/api/maps/model/contourline/AltitudeLatLng");
    SetO(s, "latLng", kLatLngSig, point);
    SetF(s, "altitude", altitude);
    return s;
  };
  std::vector<jobject> samples;
  // Each sample leaves four local references, a class and an object for both the sample and its
  // point. A hundred of them take about 400, which fits the frame of 1024.
  for (int i = 0; i < 100; ++i) samples.push_back(sample(LatLng(i * 0.1, 190.0), static_cast<float>(i)));
  jobject java = New("com/orvo/api/maps/model/contourline/ContourLineOptions");
  SetO(java, "altitudeLatLngs", kListSig, List(samples));
  SetF(java, "minZoom", 10.0f);
  SetF(java, "maxZoom", 18.0f);
  SetF(java, "minAltitude", 100.0f);
  SetF(java, "maxAltitude", 900.0f);
  // Reading twice shows that samples are replaced and not appended: 100 samples of three values
  // stay 300 and do not become 600.
  for (int round = 0; round < 2; ++round) reader.Read(&java, &options, &overlay);
  ASSERT_EQ(300u, options.Samples().size());
  // The samples span the area's height (a north-south column at -170
  // degrees), each back at its world position.
  const ContourSampleArea area = overlay.SampleArea();
  double highest = 0.0;
  for (size_t i = 0; i < options.Samples().size(); i += 3) {
    // i steps through whole triples, so i / 3 is the sample's number and a tenth of it its
    // latitude: i = 297 is sample 99 at 9.9 degrees.
    const orvo_app::P20Point world = orvo_app::LonLatToP20((i % 300) / 3 * 0.1, -170.0);
    // This undoes the reader's conversion: pixels divided by the tile size give tiles, and each
    // tile covers `span` of the world from the area's origin. The tolerance takes up the rounding
    // on the way there and back.
    EXPECT_NEAR(world.x, area.originX + options.Samples()[i] / kContourTilePixels * area.span, 1e-3) << i;
    EXPECT_NEAR(world.y, area.originY + options.Samples()[i + 1] / kContourTilePixels * area.span, 1e-3) << i;
    highest = std::max(highest, options.Samples()[i + 1]);
  }
  // All samples share one longitude, so the area's size is set by its height alone, and the
  // southernmost sample must land exactly on the far edge.
  EXPECT_DOUBLE_EQ(kContourAreaPixels, highest);
  // The altitude is the third value of each triple, so index 299 belongs to the last sample, whose
  // altitude is 99.
  EXPECT_EQ(99.0, options.Samples()[299]);
  EXPECT_EQ(18.0f, options.MaxZoom());
  EXPECT_EQ(10.0f, options.MinZoom());
  EXPECT_EQ(100.0f, options.MinAltitude());
  EXPECT_EQ(900.0f, options.MaxAltitude());

  // A sample without a point lies at (0, 0): the corner of a small area
  // there; a null list keeps the samples.
  SetO(java, "altitudeLatLngs", kListSig, List({sample(nullptr, 5.0f)}));
  reader.Read(&java, &options, &overlay);
  ASSERT_EQ(3u, options.Samples().size());
  EXPECT_EQ(0.0, options.Samples()[0]);
  EXPECT_EQ(134217728.0, overlay.SampleArea().originX);
  // A single sample spans no area at all, and dividing by a span of 0 would give no usable pixels,
  // so a fixed small span takes its place.
  EXPECT_EQ(kContourPointAreaSpan, overlay.SampleArea().span);
  SetO(java, "altitudeLatLngs", kListSig, nullptr);
  SetZ(java, "visible", false);
  reader.Read(&java, &options, &overlay);
  EXPECT_EQ(3u, options.Samples().size());
  EXPECT_TRUE(overlay.IsHidden());
}

// An app's samples of a cone (980 m at its top, 130 m at its foot, about
// 2 km across) draw rings round the top where the samples lie.
TEST_F(KindReadersJvmTest, JavaContourSamplesGiveRingsWhereTheyLie) {
  // With 33 samples a side there are 32 steps, so row and column 16 fall exactly on the centre and
  // the peak of the cone is itself a sample.
  constexpr int kSide = 33;
  constexpr double kSpanDegrees = 0.02;
  const LatLngValue centre{39.9, 116.4};
  // Each sample goes into the list at once in a local frame of its own:
  // the fixture's frame holds far fewer references than the samples take.
  jobject list = List({});
  jmethodID add = env_->GetMethodID(env_->GetObjectClass(list), "add", "(Ljava/lang/Object;)Z");
  // The limits start turned inside out, so the first sample replaces all four.
  double west = std::numeric_limits<double>::max();
  double north = west;
  double east = -west;
  double south = -west;
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      // The grid has 33 * 33 = 1089 samples at about four references each, over 4000 in all
      // against a frame of 1024. Every push here needs the pop further down on each pass.
      ASSERT_EQ(0, env_->PushLocalFrame(16));
      const double dx = (column - (kSide - 1) / 2.0) / (kSide - 1);
      const double dy = (row - (kSide - 1) / 2.0) / (kSide - 1);
      const double lat = centre.latitude + dy * kSpanDegrees;
      const double lon = centre.longitude + dx * kSpanDegrees;
      jobject s = New("com/orvo/api/maps/model/contourline/AltitudeLatLng");
      jobject point = LatLng(lat, lon);
      SetO(s, "latLng", kLatLngSig, point);
      // dx and dy run from -0.5 to 0.5. The middle is at 980, the middle of each side at 980 -
      // 1700 * 0.5 = 130, and the corners, about 0.707 away, at about -222.
      SetF(s, "altitude", static_cast<float>(980.0 - 1700.0 * std::sqrt(dx * dx + dy * dy)));
      env_->CallBooleanMethod(list, add, s);
      EXPECT_FALSE(env_->ExceptionCheck());
      env_->PopLocalFrame(nullptr);
      const orvo_app::P20Point world = orvo_app::LonLatToP20(lat, lon);
      west = std::min(west, world.x);
      east = std::max(east, world.x);
      // World y grows towards the south, so the northern limit is the smallest y and the southern
      // one the largest.
      north = std::min(north, world.y);
      south = std::max(south, world.y);
    }
  }
  jobject java = New("com/orvo/api/maps/model/contourline/ContourLineOptions");
  SetO(java, "altitudeLatLngs", kListSig, list);
  SetF(java, "minZoom", 3.0f);
  SetF(java, "maxZoom", 20.0f);
  SetF(java, "minAltitude", 0.0f);
  SetF(java, "maxAltitude", 2000.0f);
  SetF(java, "altitudeStep", 100.0f);
  ContourLineOptionsReader reader;
  GLContourLineOptions options;
  GLContourLineOverlay overlay;
  reader.Read(&java, &options, &overlay);
  // The order matters: Read fills the options and gives the overlay its sample area, and only with
  // the options attached can BuildContourLines trace the levels.
  overlay.SetOptions(&options);
  overlay.BuildContourLines();
  // Levels 200 to 900 cross the cone, 1000 and above do not.
  for (int level = 200; level <= 1200; level += 100) EXPECT_EQ(level <= 900, overlay.LinesAt(level) > 0) << level;
  const auto* ring = overlay.LinesOf(600.0);
  ASSERT_NE(nullptr, ring);
  ASSERT_GT(overlay.LinesAt(600.0), 8u);
  // Closed lines only (the ring round the cone, and small ones round the
  // grid's bumps between the samples), every point of the ring in one.
  size_t longest = 0;
  for (const auto& line : *ring) {
    // A line is a pointer to x, y pairs with a point count. The smallest closed line is a triangle
    // whose first point is repeated at the end, which makes four points.
    ASSERT_GE(line.second, 4);
    EXPECT_EQ(line.first[0], line.first[2 * line.second - 2]);
    EXPECT_EQ(line.first[1], line.first[2 * line.second - 1]);
    // A closed line of n points has n - 1 segments, since its last point repeats the first. That
    // makes the length comparable with LinesAt, which the next check uses as the total.
    longest = std::max(longest, static_cast<size_t>(line.second - 1));
  }
  // One loop has to hold more than half of the segments at this level. A ring broken into many
  // small loops would pass the closed-line checks above but not this one.
  EXPECT_GT(longest, overlay.LinesAt(600.0) / 2);
  // Every point of the ring lies inside the samples' area, round its middle.
  const double middleX = (west + east) / 2;
  const double middleY = (north + south) / 2;
  bool sawEast = false;
  bool sawWest = false;
  for (const auto& line : *ring) {
    for (int32_t p = 0; p < line.second; ++p) {
      const double x = line.first[2 * p];
      const double y = line.first[2 * p + 1];
      ASSERT_TRUE(x >= west && x <= east && y >= north && y <= south) << x << ", " << y;
      if (x > middleX) sawEast = true;
      if (x < middleX) sawWest = true;
      // Level 600 lies at (980 - 600) / 1700, about 0.22 of the side from the middle. The bound of
      // 0.05 leaves room for the coarse grid but rejects loops bunched at the peak.
      EXPECT_GT(std::hypot(x - middleX, y - middleY), 0.05 * (east - west)) << x << ", " << y;
    }
  }
  // Points on both sides of the middle show that the lines go round the peak and do not sit on one
  // flank.
  EXPECT_TRUE(sawEast && sawWest);
}

// What the native bound to OptionsFixtures.readInNative reads.
struct KindReadTarget {
  // These are borrowed pointers to objects in the test body. They have to stay alive until the
  // call into Java has returned.
  OptionsReader* reader = nullptr;
  GLOverlayOptions* options = nullptr;
  GLOverlay* overlay = nullptr;
};
// A registered native is a plain function and cannot capture anything, so the reader and its
// targets travel through this global. It is set anew before each call; a read with the defaults
// would go through a null reader.
KindReadTarget g_kindTarget;

void JNICALL KindReadInNative(JNIEnv*, jclass, jobject options) {
  // `options` is a local reference of this native call, so its address is good for the length of
  // the read and no longer.
  g_kindTarget.reader->Read(&options, g_kindTarget.options, g_kindTarget.overlay);
}

// Inside a native method called from Java the VM checks the frame's 16
// local references: a reader that kept one per element would warn (the
// fixture fails on any warning).
TEST_F(KindReadersJvmTest, LongListsInANativeCalledFromJava) {
  // The JNI struct takes char* that is not const, hence the casts; the name and signature have to
  // match the Java declaration or the registration fails.
  const JNINativeMethod method{const_cast<char*>("readInNative"), const_cast<char*>("(Ljava/lang/Object;)V"),
                               reinterpret_cast<void*>(&KindReadInNative)};
  ASSERT_EQ(env_->RegisterNatives(fixtures_, &method, 1), 0);
  jmethodID run = env_->GetStaticMethodID(fixtures_, "runReaderFromJava", "(Ljava/lang/Object;)V");
  ASSERT_NE(run, nullptr);
  constexpr int kElements = 200;
  // The readers must go through Java here. Called directly from the test they would run in the
  // fixture's frame of 1024, where one reference kept for each of 200 elements would go unnoticed.
  auto runInJava = [&](OptionsReader* reader, GLOverlayOptions* options, GLOverlay* overlay, jobject java) {
    g_kindTarget = KindReadTarget{reader, options, overlay};
    env_->CallStaticVoidMethod(fixtures_, run, java);
    ASSERT_FALSE(env_->ExceptionCheck());
  };

  std::vector<jobject> items, cells, buildings, samples, sources, resources;
  for (int i = 0; i < kElements; ++i) {
    // One frame holds a single round of six objects with their classes and parts. Without it 200
    // rounds would overrun the fixture's frame.
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    jobject item = New("MultiPointItem");
    SetO(item, "latLng", kLatLngSig, LatLng(i * 0.01, 1.0));
    jobject cell = New("ColorLatLng");
    SetO(cell, "latLngs", kListSig, Points({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    jobject building = New("BuildingOverlayOptions");
    SetO(building, "buildingLatlngsPoints", "[I", Ints({1, 2, 3, 4}));
    jobject sample = New("com/orvo/api/maps/model/contourline/AltitudeLatLng");
    SetO(sample, "latLng", kLatLngSig, LatLng(1.0, i * 0.01));
    jobject source = New("TileOverlaySource");
    jobject resource = New("GLTFResourceIterm");
    // The names have to differ, because the glTF options keep the first resource of each name;
    // equal names would leave one entry where 200 are expected.
    SetS(resource, "name", std::to_string(i).c_str());
    jobject kept[] = {item, cell, building, sample, source, resource};
    // The objects have to become global references before the frame is popped, as the pop makes
    // every local reference of the round invalid.
    for (jobject& k : kept) k = env_->NewGlobalRef(k);
    env_->PopLocalFrame(nullptr);
    items.push_back(kept[0]);
    cells.push_back(kept[1]);
    buildings.push_back(kept[2]);
    samples.push_back(kept[3]);
    sources.push_back(kept[4]);
    resources.push_back(kept[5]);
  }

  MultiPointOptionsReader massReader;
  GLMultiPointOptions massOptions;
  GLMultiPointOverlay mass;
  jobject massJava = New("MultiPointOverlayOptions");
  SetO(massJava, "multiPointItems", kListSig, List(items));
  // Without this flag the reader would leave the list alone, and the test would not exercise the
  // loop over its elements. The grid below needs its own flag for the same reason.
  SetZ(massJava, "multiPointItemsUpdated", true);
  runInJava(&massReader, &massOptions, &mass, massJava);
  EXPECT_EQ(static_cast<size_t>(kElements), massOptions.Items().size());

  HeatMapGridLayerOptionsReader gridReader;
  GLHeatMapGridLayerOptions gridOptions;
  GLHeatMapGridOverlay grid;
  jobject gridJava = New("HeatMapGridLayerOptions");
  SetO(gridJava, "mData", kListSig, List(cells));
  SetZ(gridJava, "isPointsUpdated", true);
  runInJava(&gridReader, &gridOptions, &grid, gridJava);
  EXPECT_EQ(kElements, gridOptions.CellCount());

  BuildingOverlayOptionsReader buildingReader;
  GLOverlayOptions buildingOptions(kTypeBuilding);
  GLBuildingOverlay building;
  jobject buildingJava = New("BuildingOverlay$BuildingOverlayTotalOptions");
  SetO(buildingJava, "allOptionList", kListSig, List(buildings));
  runInJava(&buildingReader, &buildingOptions, &building, buildingJava);
  EXPECT_EQ(static_cast<size_t>(kElements), building.Buildings().size());

  ContourLineOptionsReader contourReader;
  GLContourLineOptions contourOptions;
  // A plain GLOverlay is passed here and not a contour overlay. The samples must still reach the
  // options, so the reader cannot rely on the overlay's exact type.
  GLOverlay contour;
  jobject contourJava = New("com/orvo/api/maps/model/contourline/ContourLineOptions");
  SetO(contourJava, "altitudeLatLngs", kListSig, List(samples));
  runInJava(&contourReader, &contourOptions, &contour, contourJava);
  EXPECT_EQ(static_cast<size_t>(3 * kElements), contourOptions.Samples().size());

  TerrainTileOptionsReader terrainReader;
  GLOverlayOptions terrainOptions(kTypeTerrain);
  TerrainTileOverlay terrain;
  jobject terrainJava = New("TerrainTileOverlayOptions");
  SetO(terrainJava, "mTileSource", kListSig, List(sources));
  runInJava(&terrainReader, &terrainOptions, &terrain, terrainJava);
  ASSERT_NE(nullptr, terrainOptions.TileSources());
  EXPECT_EQ(static_cast<size_t>(kElements), terrainOptions.TileSources()->size());

  GLTFOverlayOptionsReader gltfReader;
  GLTFOverlayOptions gltfOptions;
  GLOverlay gltf;
  jobject gltfJava = New("GLTFOverlayOptions");
  SetO(gltfJava, "mUriResources", kListSig, List(resources));
  runInJava(&gltfReader, &gltfOptions, &gltf, gltfJava);
  EXPECT_EQ(static_cast<size_t>(kElements), gltfOptions.Resources().size());

  // Popping a frame does not free global references, so all 1200 are deleted by hand. The Java
  // lists hold their elements on their own and do not depend on them.
  for (auto* list : {&items, &cells, &buildings, &samples, &sources, &resources})
    for (jobject global : *list) env_->DeleteGlobalRef(global);
}

// ---------------------------------------------------------------- particles

class ParticleReaderJvmTest : public KindReadersJvmTest {
 protected:
  void SetUp() override {
    // The base class goes first because it opens the runtime and the local frame; java_ is a
    // reference in that frame.
    KindReadersJvmTest::SetUp();
    java_ = Particle("ParticleOverlayOptions");
  }
  // The reader, options and overlay are members, so repeated calls within one test act as updates
  // of the same overlay and not as fresh reads.
  void Read() { reader_.Read(&java_, &options_, &particles_); }
  // The flags are read back from the Java object, since it is the reader's writing to Java that is
  // checked, not a native copy.
  void ExpectFlagsClear() {
    for (const char* flag : {"isParticleEmissionModuleUpdate", "isParticleShapeModuleUpdate", "isStartSpeedUpdate",
                             "isStartColorUpdate", "isParticleOverLifeModuleUpdate"})
      EXPECT_FALSE(GetZ(java_, flag)) << flag;
  }
  void SetAllFlags(bool value) {
    for (const char* flag : {"isParticleEmissionModuleUpdate", "isParticleShapeModuleUpdate", "isStartSpeedUpdate",
                             "isStartColorUpdate", "isParticleOverLifeModuleUpdate"})
      SetZ(java_, flag, value);
  }

  ParticleOptionsReader reader_;
  GLOverlayOptions options_{kTypeParticle};
  GLParticleOverlay particles_;
  jobject java_ = nullptr;
};

TEST_F(ParticleReaderJvmTest, FlaggedModulesAreBuiltAndEveryFlagIsClearedAfterARead) {
  jobject emission = Particle("ParticleEmissionModule");
  SetI(emission, "rate", 5);
  SetI(emission, "rateTime", 1000);
  jobject rect = Particle("RectParticleShape");
  SetZ(rect, "isUseRatio", true);
  SetF(rect, "left", 0.1f);
  SetF(rect, "bottom", 0.9f);
  // Both ends of the random range are set to the same value, so the generator has one possible
  // answer and the test can compare exactly. The colour's red channel uses the same trick with
  // 0.5.
  jobject speed = Particle("RandomVelocityBetweenTwoConstants");
  SetF(speed, "x1", 2.0f);
  SetF(speed, "x2", 2.0f);
  jobject color = Particle("RandomColorBetWeenTwoConstants");
  SetF(color, "r", 0.5f);
  SetF(color, "r1", 0.5f);
  jobject overLife = Particle("ParticleOverLifeModule");
  jobject rotation = Particle("ConstantRotationOverLife");
  SetF(rotation, "rotate", 45.0f);
  // Rotation and size are filled in and the velocity part is left unset, so one read shows both
  // outcomes: parts that are built and a part that stays null.
  SetO(overLife, "rotateOverLifeObject", kObjectSig, rotation);
  SetO(overLife, "sizeOverLifeObject", kObjectSig, Particle("CurveSizeOverLife"));
  SetO(java_, "particleEmissionModule", "Lcom/orvo/api/maps/model/particle/ParticleEmissionModule;", emission);
  SetO(java_, "particleShapeModuleObject", kObjectSig, rect);
  SetO(java_, "startSpeedObject", kObjectSig, speed);
  SetO(java_, "startColorObject", kObjectSig, color);
  SetO(java_, "particleOverLifeModule", "Lcom/orvo/api/maps/model/particle/ParticleOverLifeModule;", overLife);
  SetO(java_, "bitmapDescriptor", kDescriptorSig, Descriptor("p", 2, 2));
  SetF(java_, "zIndex", 3.9f);
  SetAllFlags(true);
  Read();

  ExpectFlagsClear();
  EXPECT_EQ(3, options_.GetZIndex());
  // The test has set none of these three: they are what a newly made Java options object carries,
  // and the reader copies them over without any flag.
  EXPECT_EQ(100, particles_.MaxParticles());
  EXPECT_EQ(5000, particles_.Duration());
  EXPECT_EQ(32.0f, particles_.StartWidth());
  ASSERT_NE(nullptr, particles_.Emission());
  EXPECT_EQ(5, particles_.Emission()->Rate());
  auto* shape = dynamic_cast<GLRectParticleShape*>(particles_.Shape().get());
  ASSERT_NE(nullptr, shape);
  EXPECT_TRUE(shape->UseRatio());
  EXPECT_EQ(0.1f, shape->Left());
  EXPECT_EQ(0.9f, shape->Bottom());
  ASSERT_NE(nullptr, particles_.StartSpeed());
  EXPECT_EQ(2.0f, particles_.StartSpeed()->Generate()[0]);
  ASSERT_NE(nullptr, particles_.StartColor());
  // Generate draws a new value at each call, so it is called several times to show that the range
  // really is closed down to 0.5.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(0.5f, particles_.StartColor()->Generate()[0]);
  ASSERT_NE(nullptr, particles_.OverLife());
  ASSERT_NE(nullptr, particles_.OverLife()->rotation);
  EXPECT_EQ(45.0f, particles_.OverLife()->rotation->Generate()[0]);
  EXPECT_NE(nullptr, particles_.OverLife()->size);
  EXPECT_EQ(nullptr, particles_.OverLife()->velocity);
  EXPECT_NE(nullptr, particles_.Texture());

  // All flags clear: no module is rebuilt, none of the five is set again.
  particles_.ClearChangeMask();
  const auto heldShape = particles_.Shape();
  Read();
  ExpectFlagsClear();
  // The same pointer means that the shape was left in place; a rebuilt one would be a new object
  // even with equal values.
  EXPECT_EQ(heldShape, particles_.Shape());
  // The mask is narrowed to the five flagged modules because plain fields such as the size have no
  // flag, and a read may set bits for them at any time.
  const uint32_t modules = kParticleChangeStartSpeed | kParticleChangeEmission | kParticleChangeShape |
                           kParticleChangeStartColor | kParticleChangeOverLife;
  EXPECT_EQ(0u, particles_.ChangeMask() & modules);
}

TEST_F(ParticleReaderJvmTest, ShapesAreChosenByTheirTypeAndAShortPointBuildsNothing) {
  struct Case {
    const char* what;
    const char* cls;
    int32_t type;
    std::vector<float> point;
    bool built;
  };
  // A shape is built when the class and its type number agree and the data is complete. Two of
  // three coordinates, a rectangle typed 2 and an object that is no shape must each leave the
  // overlay without one.
  const Case cases[] = {
      {"single point", "SinglePointParticleShape", 0, {1, 2, 3}, true},
      {"point of two values", "SinglePointParticleShape", 0, {1, 2}, false},
      {"rectangle typed 2", "RectParticleShape", 2, {}, false},
      {"foreign object", "ParticleEmissionModule", 0, {}, false},
  };
  for (const Case& c : cases) {
    // Each case gets an overlay of its own, so a shape built by one case cannot be mistaken for
    // the result of the next.
    GLParticleOverlay particles;
    jobject shape = Particle(c.cls);
    if (std::string(c.cls) != "ParticleEmissionModule") SetI(shape, "type", c.type);
    if (!c.point.empty()) SetO(shape, "point_3", "[F", Floats(c.point));
    SetO(java_, "particleShapeModuleObject", kObjectSig, shape);
    SetZ(java_, "isParticleShapeModuleUpdate", true);
    reader_.Read(&java_, &options_, &particles);
    EXPECT_EQ(c.built, particles.Shape() != nullptr) << c.what;
    // The flag is cleared even when nothing could be built, so an unusable shape is not tried
    // again at every read.
    EXPECT_FALSE(GetZ(java_, "isParticleShapeModuleUpdate")) << c.what;
    if (auto* point = dynamic_cast<GLSinglePointShape*>(particles.Shape().get())) {
      EXPECT_EQ(3.0f, point->Point()[2]);
    }
  }
  // The typed field alone changes nothing.
  GLParticleOverlay particles;
  // The module sits in two Java fields. With the Object one null and the typed one holding a good
  // rectangle, no shape may appear, which shows which of the two the reader goes by.
  SetO(java_, "particleShapeModuleObject", kObjectSig, nullptr);
  SetO(java_, "particleShapeModule", "Lcom/orvo/api/maps/model/particle/ParticleShapeModule;",
       Particle("RectParticleShape"));
  SetZ(java_, "isParticleShapeModuleUpdate", true);
  reader_.Read(&java_, &options_, &particles);
  EXPECT_EQ(nullptr, particles.Shape());
  // A null options object hands nothing over (not the defaults).
  GLParticleOverlay untouched;
  jobject none = nullptr;
  reader_.Read(&none, &options_, &untouched);
  // A normal read would have set 100 here from the Java defaults, so 0 with an empty call log
  // shows that the reader stopped before it touched the overlay.
  EXPECT_EQ(0, untouched.MaxParticles());
  EXPECT_TRUE(untouched.Calls().empty());
}

}  // namespace
}  // namespace kind_readers_test
}  // namespace orvo_jni
