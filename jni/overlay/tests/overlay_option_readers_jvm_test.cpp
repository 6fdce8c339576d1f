// The marker, polyline, arc, circle, polygon and ground readers on Java
// options objects: what reaches the native options and overlays (their
// stored values and setter logs) for each field, update flag and null, the
// default reader table and the peer's kinds, and long lists read in a native
// method called from Java without filling its local reference frame.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_ground_overlay.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_kinds_factory.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/readers/ground_overlay_options_reader.h"
#include "jni/overlay/readers/level20_world.h"
#include "jni/overlay/readers/marker_options_reader.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/overlay/readers/overlay_layer_readers.h"
#include "jni/overlay/readers/polyline_options_reader.h"
#include "jni/overlay/readers/shape_options_readers.h"
#include "jni/overlay/tests/overlay_jvm_fixtures.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {
namespace {

using namespace orvo_common;

// Slash-separated with a trailing slash, so it serves both FindClass, by appending a simple name,
// and field signatures, between "L" and ";".
constexpr char kModel[] = "com/orvo/api/maps/model/";
using overlay_fixtures::kDescriptorSig;
using overlay_fixtures::kLatLngSig;
using overlay_fixtures::kListSig;

// Expected places come from the same conversion helpers the readers include, so these tests check
// which point is used and where it ends up, not the projection itself. The EXPECT makes a point
// that cannot be converted fail the test instead of comparing as (0, 0).
std::pair<int32_t, int32_t> World(double latitude, double longitude) {
  int32_t x = 0, y = 0;
  EXPECT_TRUE(WorldIntPointOf(LatLngValue{latitude, longitude}, &x, &y));
  return {x, y};
}

class OverlayOptionReadersJvmTest : public overlay_fixtures::OptionsFixturesJvmTest {
 protected:
  jobject New(const std::string& simpleName) {
    jclass cls = env_->FindClass((kModel + simpleName).c_str());
    // EXPECT and a null return, because gtest's ASSERT macros can only be used in functions that
    // return void. Callers that depend on the object assert on what they got.
    EXPECT_NE(nullptr, cls) << simpleName;
    if (cls == nullptr) return nullptr;
    return env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
  }
  // The options' flags object (its class is the options class's own).
  jobject Flags(jobject options, const char* flagsClass) {
    // JNI finds a field by name and exact type, so each options class needs the signature of its
    // own flags class, such as "Lcom/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags;".
    const std::string sig = std::string("L") + kModel + flagsClass + ";";
    return env_->GetObjectField(options, Field(options, "updateFlags", sig.c_str()));
  }

  jobject Points(const std::vector<LatLngValue>& points) {
    std::vector<jobject> items;
    for (const LatLngValue& p : points) items.push_back(LatLng(p.latitude, p.longitude));
    return List(items);
  }
  // A result of a Java call, after the exception check.
  jobject Checked(jobject result) {
    // With an exception pending, most JNI calls are not allowed, so it is reported here, at the
    // call that raised it, and not at some later one.
    EXPECT_FALSE(env_->ExceptionCheck());
    return result;
  }
  // The list is built on the Java side, so the test holds one local reference however long it is.
  // Latitude and longitude both grow by step: 10,000 points from 0 by 0.0001 end at 0.9999 in
  // both.
  jobject Diagonal(int count, double latitude, double longitude, double step) {
    return Checked(env_->CallStaticObjectMethod(
        fixtures_, env_->GetStaticMethodID(fixtures_, "diagonal", "(IDDD)Ljava/util/List;"), count, latitude, longitude,
        step));
  }
  // The width doubles as a label in these tests: an image carries no id once it has reached an
  // overlay, so icons and textures are told apart by their width.
  jobject Descriptor(const char* id, int width = 2, int height = 3) {
    return Checked(env_->CallStaticObjectMethod(
        fixtures_,
        env_->GetStaticMethodID(fixtures_, "descriptor",
                                "(Ljava/lang/String;II)Lcom/orvo/api/maps/model/BitmapDescriptor;"),
        env_->NewStringUTF(id), width, height));
  }
  jobject UnsupportedDescriptor(const char* id) {
    return Checked(env_->CallStaticObjectMethod(
        fixtures_,
        env_->GetStaticMethodID(fixtures_, "unsupportedDescriptor",
                                "(Ljava/lang/String;)Lcom/orvo/api/maps/model/BitmapDescriptor;"),
        env_->NewStringUTF(id)));
  }
  jintArray Ints(const std::vector<int32_t>& values) {
    jintArray array = env_->NewIntArray(static_cast<jsize>(values.size()));
    env_->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
  }
};

// ---------------------------------------------------------------- markers

class MarkerReaderJvmTest : public OverlayOptionReadersJvmTest {
 protected:
  // The base SetUp comes first because New and Flags need its env_. The flags object is expected
  // to exist as soon as the options are constructed; without it, a test could not open any of the
  // gated fields.
  void SetUp() override {
    OverlayOptionReadersJvmTest::SetUp();
    java_ = New("MarkerOptions");
    flags_ = Flags(java_, "MarkerOptions$MarkerUpdateFlags");
    ASSERT_NE(nullptr, flags_);
  }
  // Reads into the same options and overlay each time, so a second call acts as an update on top
  // of the first. Tests that need a clean start make their own locals.
  void Read() { reader_.Read(&java_, &options_, &marker_); }

  MarkerOptionsReader reader_;
  GLMarkerOptions options_;
  GLMarkerOverlay marker_;
  jobject java_ = nullptr;
  jobject flags_ = nullptr;
};

// Two reads of one Java object. The first has both flags set and places the marker; the second has
// them clear while the Java fields have changed, so a value that moves anyway shows a missing
// gate.
TEST_F(MarkerReaderJvmTest, FlagsGatePositionAndIconsOnly) {
  SetO(java_, "latLng", kLatLngSig, LatLng(30.0, 120.0));
  SetO(java_, "bitmapDescriptors", kListSig, List({Descriptor("a")}));
  SetZ(flags_, "latlngUpdate", true);
  SetZ(flags_, "bitmapDescriptorsUpdate", true);
  SetS(java_, "title", "first");
  Read();
  const auto placed = World(30.0, 120.0);
  EXPECT_EQ(options_.PositionX(), placed.first);
  EXPECT_EQ(options_.PositionY(), placed.second);
  EXPECT_EQ(marker_.PositionX(), placed.first);
  ASSERT_EQ(options_.Icons().size(), 1u);
  // A marker's bounds are a single point, so their width is 0 however wide its icon is.
  EXPECT_EQ(options_.GetBounds().width, 0.0);

  // All flags clear: new plain values, the old place and icons.
  SetZ(flags_, "latlngUpdate", false);
  SetZ(flags_, "bitmapDescriptorsUpdate", false);
  SetO(java_, "latLng", kLatLngSig, LatLng(-10.0, 10.0));
  SetO(java_, "bitmapDescriptors", kListSig, List({}));
  SetF(java_, "anchorU", 0.25f);
  SetF(java_, "anchorV", 0.75f);
  SetF(java_, "zIndex", 4.0f);
  SetF(java_, "alpha", 0.5f);
  SetI(java_, "period", 7);
  SetI(java_, "offsetX", -3);
  SetZ(java_, "isFlat", true);
  SetZ(java_, "isOpenCollisionDetection", true);
  SetS(java_, "title", nullptr);
  // Empties the setter log so that the counts below cover the second read alone. Comparing values
  // would not be enough, since setting the same position again would go unnoticed.
  options_.ClearCalls();
  Read();
  EXPECT_EQ(options_.PositionX(), placed.first);
  EXPECT_EQ(options_.Icons().size(), 1u);
  EXPECT_EQ(options_.CountOf("SetPosition"), 0u);
  EXPECT_EQ(options_.CountOf("SetIcons"), 0u);
  EXPECT_FLOAT_EQ(options_.AnchorU(), 0.25f);
  EXPECT_FLOAT_EQ(options_.AnchorV(), 0.75f);
  EXPECT_EQ(options_.GetZIndex(), 4);
  EXPECT_FLOAT_EQ(marker_.GetAlpha(), 0.5f);
  EXPECT_EQ(options_.Period(), 7);
  EXPECT_EQ(options_.OffsetX(), -3);
  EXPECT_TRUE(options_.Flat());
  EXPECT_TRUE(options_.CollisionDetection());
  // A null Java string reads as the empty one and replaces "first"; it does not mean that the
  // title is left as it was.
  EXPECT_EQ(options_.Title(), "");
}

TEST_F(MarkerReaderJvmTest, PositionComesFromTheChosenPoint) {
  struct Case {
    bool isGps, latlngUpdate, gpsUpdate;
    double expectedLatitude;  // 0: not moved
  };
  // Either flag opens the move, and isGps alone picks the point. In the third row just
  // latlngUpdate is set, yet the marker goes to the gps point at latitude 20; in the last row no
  // flag is set and nothing moves.
  const Case cases[] = {
      {true, false, true, 20.0},   // gps point, its flag
      {false, false, true, 10.0},  // gps flag alone moves to latLng
      {true, true, false, 20.0},  {false, true, false, 10.0}, {true, false, false, 0.0},
  };
  for (const Case& c : cases) {
    // New native objects for each row, because a position or a logged SetPosition from the row
    // before would decide the outcome. The Java object is shared, so the loop sets every field the
    // rule depends on.
    GLMarkerOptions options;
    GLMarkerOverlay marker;
    SetO(java_, "latLng", kLatLngSig, LatLng(10.0, 5.0));
    SetO(java_, "gpsLatLng", kLatLngSig, LatLng(20.0, 5.0));
    SetZ(java_, "isGps", c.isGps);
    SetZ(flags_, "latlngUpdate", c.latlngUpdate);
    SetZ(flags_, "gpsLatLngUpdate", c.gpsUpdate);
    reader_.Read(&java_, &options, &marker);
    if (c.expectedLatitude == 0.0) {
      EXPECT_EQ(options.CountOf("SetPosition"), 0u);
      continue;
    }
    EXPECT_EQ(options.PositionY(), World(c.expectedLatitude, 5.0).second) << c.isGps << c.gpsUpdate;
  }
}

TEST_F(MarkerReaderJvmTest, PlaceOfClampedMissingAndNonFinitePoints) {
  SetZ(flags_, "latlngUpdate", true);
  SetO(java_, "latLng", kLatLngSig, LatLng(89.0, 10.0));
  Read();
  // Latitude 89 lies beyond the end of the square Web Mercator world, so it is expected at the
  // projection's limit of about 85.05 degrees.
  EXPECT_EQ(options_.PositionY(), World(85.0511287798, 10.0).second);
  // Not a number: the marker keeps its place.
  SetO(java_, "latLng", kLatLngSig, LatLng(std::numeric_limits<double>::quiet_NaN(), 10.0));
  Read();
  EXPECT_EQ(options_.PositionY(), World(85.0511287798, 10.0).second);
  // Still the one call from the first read: the NaN read made none, although its flag was set. A
  // null point behaves differently and does move the marker.
  EXPECT_EQ(options_.CountOf("SetPosition"), 1u);
  // A null point reads (0, 0).
  SetO(java_, "latLng", kLatLngSig, nullptr);
  Read();
  EXPECT_EQ(options_.PositionX(), World(0.0, 0.0).first);
  EXPECT_EQ(options_.PositionY(), World(0.0, 0.0).second);
}

TEST_F(MarkerReaderJvmTest, ZIndexTruncatesAndAltitudeKeepsNegatives) {
  struct Case {
    float z;
    int32_t expected;
  };
  // The fraction is cut towards zero, so -2.9 gives -2 and not -3. Values outside int32 stop at
  // its ends and NaN gives 0; a bare C++ cast of such floats would be undefined behaviour.
  for (const Case& c : {Case{2.9f, 2}, Case{-2.9f, -2}, Case{0.0f, 0}, Case{3e9f, INT32_MAX}, Case{-3e9f, INT32_MIN},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    SetF(java_, "zIndex", c.z);
    Read();
    EXPECT_EQ(options_.GetZIndex(), c.expected) << c.z;
  }
  // The open top z-index puts a marker on the top level, and back.
  EXPECT_EQ(options_.GetLevel(), kMarkerDefaultLevel);
  // 3e9 is above the int32 range and arrives as INT32_MAX, which is what puts the marker on the
  // top level. The level follows each read, so an ordinary z-index brings it back down.
  SetF(java_, "zIndex", 3e9f);
  Read();
  EXPECT_EQ(options_.GetLevel(), kMarkerTopLevel);
  SetF(java_, "zIndex", 1.0f);
  Read();
  EXPECT_EQ(options_.GetLevel(), kMarkerDefaultLevel);

  SetF(java_, "altitude", 12.5f);
  Read();
  // A negative altitude is ignored and the earlier 12.5 stays. Zero is accepted, so the border
  // belongs to the valid side.
  SetF(java_, "altitude", -1.0f);
  Read();
  EXPECT_FLOAT_EQ(options_.Altitude(), 12.5f);
  SetF(java_, "altitude", 0.0f);
  Read();
  EXPECT_FLOAT_EQ(options_.Altitude(), 0.0f);
}

TEST_F(MarkerReaderJvmTest, IconListSkipsNullsAndKeepsFailedImages) {
  SetZ(flags_, "bitmapDescriptorsUpdate", true);
  // The null in the middle takes no slot: the third Java element becomes icon 1, recognised by its
  // width of 4. A bitmap that fails to convert is treated differently and does keep its slot.
  SetO(java_, "bitmapDescriptors", kListSig, List({Descriptor("a", 2, 2), nullptr, Descriptor("b", 4, 1)}));
  Read();
  ASSERT_EQ(options_.Icons().size(), 2u);
  EXPECT_EQ(options_.Icons()[0]->width, 2.0);
  EXPECT_EQ(options_.Icons()[1]->width, 4.0);
  EXPECT_EQ(marker_.Icons().size(), 2u);
  // A bitmap the engine does not take keeps its place as an empty image.
  SetO(java_, "bitmapDescriptors", kListSig, List({UnsupportedDescriptor("x"), Descriptor("b")}));
  Read();
  ASSERT_EQ(options_.Icons().size(), 2u);
  EXPECT_TRUE(options_.Icons()[0] == nullptr || options_.Icons()[0]->empty());
  EXPECT_FALSE(options_.Icons()[1]->empty());
  // An empty or null list clears them.
  for (jobject list : {List({}), static_cast<jobject>(nullptr)}) {
    // With the update flag set, null clears the icons just as an empty list does. Do not carry
    // this over to polyline points or shape holes, where a null list leaves the old content in
    // place.
    SetO(java_, "bitmapDescriptors", kListSig, list);
    Read();
    EXPECT_TRUE(options_.Icons().empty());
  }
}

TEST_F(MarkerReaderJvmTest, ViewModeKeepsTheScreenPlaceAndRotationTurns) {
  SetZ(flags_, "latlngUpdate", true);
  SetO(java_, "latLng", kLatLngSig, LatLng(1.0, 2.0));
  Read();
  // Kept from the read before view mode, to show that the overlay stays at this place while the
  // options move on to the new point.
  const double x = marker_.PositionX();
  SetZ(java_, "isViewMode", true);
  SetI(java_, "screenX", 100);
  SetI(java_, "screenY", 200);
  SetO(java_, "latLng", kLatLngSig, LatLng(40.0, 50.0));
  SetF(java_, "rotate", 90.0f);
  SetZ(java_, "isVisible", false);
  Read();
  EXPECT_EQ(options_.PositionX(), World(40.0, 50.0).first);  // the options still get it
  EXPECT_EQ(marker_.PositionX(), x);
  EXPECT_EQ(options_.ScreenX(), 100);
  EXPECT_EQ(options_.ScreenY(), 200);
  // The rectangle is nowhere near the marker's world position; in view mode the marker counts as
  // in view regardless, since its place is given in screen pixels.
  EXPECT_TRUE(options_.IntersectsView(GLOverlayOptions::Rect{0, 0, 1, 1}));
  // The turning sense is reversed between the Java field and the overlay: 90 becomes 360 - 90 =
  // 270.
  EXPECT_FLOAT_EQ(marker_.GetRotateAngle(), 270.0f);
  EXPECT_TRUE(marker_.IsHidden());
}

TEST_F(MarkerReaderJvmTest, NothingForNullObjectOtherClassesOrOtherKinds) {
  jobject none = nullptr;
  reader_.Read(&none, &options_, &marker_);
  reader_.Read(nullptr, &options_, &marker_);
  // An object of another class reads as nothing: its defaults would hide
  // the marker and move it to (0, 0).
  jobject other = env_->NewStringUTF("MarkerOptions");
  reader_.Read(&other, &options_, &marker_);
  // The type code says marker but the C++ class is the plain base, so the reader has to check the
  // class. The second call below pairs fitting options with a plain overlay: both must fit before
  // either is written, or options_ would show logged calls.
  GLOverlayOptions plain(kTypeMarker);
  GLOverlay plainOverlay;
  reader_.Read(&java_, &plain, &plainOverlay);
  reader_.Read(&java_, &options_, &plainOverlay);
  EXPECT_TRUE(options_.Calls().empty());
  EXPECT_TRUE(marker_.Calls().empty());
}

// -------------------------------------------------------------- polylines

class PolylineReaderJvmTest : public OverlayOptionReadersJvmTest {
 protected:
  void SetUp() override {
    OverlayOptionReadersJvmTest::SetUp();
    java_ = New("PolylineOptions");
    flags_ = Flags(java_, "PolylineOptions$PolylineUpdateFlags");
    ASSERT_NE(nullptr, flags_);
  }
  void Read() { reader_.Read(&java_, &options_, &line_); }

  PolylineOptionsReader reader_;
  // The type code is passed in because polylines and arcs share this options class and are told
  // apart by the code alone.
  GLPolylineOptions options_{kTypePolyline};
  GLPolylineOverlay line_;
  jobject java_ = nullptr;
  jobject flags_ = nullptr;
};

// The first read has only the points flag set, the second has it clear, the third has it set over
// a null list. The scalars have no flags and follow the Java object on every read.
TEST_F(PolylineReaderJvmTest, ScalarsAlwaysListsUnderTheirFlags) {
  SetO(java_, "points", kListSig, Points({{1, 1}, {2, 2}, {3, 3}}));
  SetZ(flags_, "isPointsUpdated", true);
  SetF(java_, "width", 6.5f);
  SetI(java_, "color", static_cast<int32_t>(0xFF00FF00u));
  SetF(java_, "zIndex", -1.5f);
  SetZ(java_, "isGradient", true);
  SetF(java_, "transparency", 0.4f);
  SetI(java_, "nLineJoinType", 2);
  SetF(java_, "shownPolylineRangeBegin", 0.25f);
  SetF(java_, "shownPolylineRangeEnd", 0.75f);
  SetZ(java_, "showPolylineRangeEnable", true);
  SetZ(java_, "useEngine", true);
  SetZ(java_, "reducePoint", false);
  SetF(java_, "footPrintGap", 3.0f);
  Read();
  ASSERT_EQ(options_.PointCount(), 3);
  // Points() is a flat run of x, y pairs, so index 4 is the x of the third point.
  EXPECT_EQ(options_.Points()[4], World(3, 3).first);
  EXPECT_EQ(line_.GetWidth(), 6.5);
  // Java colours are packed as ARGB: 0xFF00FF00 has alpha FF, red 00, green FF and blue 00, which
  // ColorF lists as red, green, blue, alpha.
  EXPECT_EQ(line_.GetColor(), (ColorF{0, 1, 0, 1}));
  EXPECT_EQ(options_.GetZIndex(), -1);
  EXPECT_TRUE(line_.Gradient());
  EXPECT_FLOAT_EQ(line_.GetAlpha(), 0.4f);
  EXPECT_EQ(line_.GetLineJoin(), 2);
  EXPECT_EQ(line_.GetLineCap(), kPolylineDefaultCapType);
  EXPECT_EQ(line_.GetShownRangeBegin(), 0.25);
  EXPECT_TRUE(line_.IsShownRangeEnabled());
  EXPECT_TRUE(line_.UseEngine());
  EXPECT_FALSE(line_.IsReducePoints());
  EXPECT_FALSE(line_.BuilderFlag());
  EXPECT_EQ(line_.GetFootprintGap(), 3.0);
  EXPECT_EQ(line_.GetFootprintTexture(), nullptr);  // footPrintBDUpdate clear
  // A null texture alone could also mean that null had been set. The clear dirty bit shows that
  // the setter was not used at all.
  EXPECT_EQ(line_.ShapeDirtyBits() & orvo_common::kShapeDirtyFootprintTexture, 0u);

  // Flags clear: the points stay, the scalars follow.
  SetZ(flags_, "isPointsUpdated", false);
  SetO(java_, "points", kListSig, Points({{5, 5}}));
  SetF(java_, "width", 2.0f);
  options_.ClearCalls();
  Read();
  EXPECT_EQ(options_.PointCount(), 3);
  EXPECT_EQ(options_.CountOf("SetPoints"), 0u);
  EXPECT_EQ(line_.GetWidth(), 2.0);
  // A null list under a set flag takes nothing either.
  SetZ(flags_, "isPointsUpdated", true);
  SetO(java_, "points", kListSig, nullptr);
  Read();
  EXPECT_EQ(options_.PointCount(), 3);
}

// Looks at the intermediate record alone, without native options or an overlay, so a failure here
// points to reading the Java fields and not to applying them.
TEST_F(PolylineReaderJvmTest, RecordOfTheJavaFields) {
  SetZ(flags_, "isCustomTextureListUpdated", true);
  SetZ(flags_, "isCustomIndexesUpdated", true);
  SetZ(flags_, "isColorValuesUpdated", true);
  SetZ(flags_, "eraseUpdate", true);
  // The null entry is dropped and the list closes up, so B is entry 1 of the record although it is
  // element 2 in Java.
  SetO(java_, "customTextureList", kListSig, List({Descriptor("A"), nullptr, Descriptor("B")}));
  SetO(java_, "jniCustomIndexes", "[I", Ints({1, 0}));
  SetO(java_, "jniColorValues", "[I", Ints({1, 2, 3}));
  SetO(java_, "customTexture", kDescriptorSig, nullptr);
  SetO(java_, "eraseTexture", kDescriptorSig, Descriptor("erase"));
  SetZ(java_, "isGeodesic", true);
  SetZ(java_, "isDottedLine", true);
  SetI(java_, "dottedLineType", 1);
  PolylineRecord record;
  ASSERT_TRUE(ReadPolylineOptions(java_, &record));
  ASSERT_EQ(record.customTextureList.size(), 2u);
  EXPECT_EQ(record.customTextureList[0].id, "A");
  EXPECT_EQ(record.customTextureList[1].id, "B");
  EXPECT_TRUE(record.customTextureListUpdated);
  EXPECT_EQ(record.customIndexes, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(record.colorValues, (std::vector<uint32_t>{1, 2, 3}));
  // A null descriptor is not a failure: the read succeeds and the record holds a null bitmap with
  // an empty id.
  EXPECT_TRUE(record.customTexture.bitmap.isNull());
  EXPECT_EQ(record.customTexture.id, "");
  EXPECT_EQ(record.eraseTexture.id, "erase");
  EXPECT_TRUE(record.eraseUpdated);
  EXPECT_FALSE(record.footPrintUpdated);
  EXPECT_TRUE(record.geodesic);
  EXPECT_TRUE(record.dottedLine);
  EXPECT_FALSE(record.pointsUpdated);

  // Flags clear: no lists, their updated members 0.
  for (const char* flag : {"isCustomTextureListUpdated", "isCustomIndexesUpdated", "isColorValuesUpdated"})
    SetZ(flags_, flag, false);
  // A fresh record, so an empty list below means that nothing was read and not that an old list
  // was cleared. The Java arrays are still in place; only their flags have changed.
  PolylineRecord clear;
  ASSERT_TRUE(ReadPolylineOptions(java_, &clear));
  EXPECT_TRUE(clear.customTextureList.empty());
  EXPECT_TRUE(clear.customIndexes.empty());
  EXPECT_TRUE(clear.colorValues.empty());
  EXPECT_FALSE(clear.customTextureListUpdated || clear.customIndexesUpdated || clear.colorValuesUpdated);
  EXPECT_EQ(clear.eraseTexture.id, "erase");

  PolylineRecord untouched;
  // A marker value: a null object must make the function answer false without writing the record,
  // not even with defaults.
  untouched.width = 42.0f;
  EXPECT_FALSE(ReadPolylineOptions(nullptr, &untouched));
  EXPECT_EQ(untouched.width, 42.0f);
}

TEST_F(PolylineReaderJvmTest, TextureRunsFromIndexes) {
  struct Case {
    std::vector<int32_t> indexes;  // empty: no array
    int points;
    std::vector<int> runTextures;  // indexes into [A, B]
    std::vector<int32_t> starts;
  };
  // Indexes outside the list [A, B] are dropped first, then equal neighbours join into one run.
  // {1, 0, 5} loses the 5 and gives B from segment 0 and A from segment 1; {-1, 1} loses the -1,
  // so B starts at 0; {0, 0, 1, 1} gives A from 0 and B from 2. Without an index array, texture 0
  // covers the whole line.
  const Case cases[] = {
      {{1, 0, 5}, 5, {1, 0}, {0, 1}},    {{7}, 5, {}, {}}, {{-1, 1}, 3, {1}, {0}}, {{}, 3, {0}, {0}},
      {{0, 0, 1, 1}, 4, {0, 1}, {0, 2}},
  };
  for (const Case& c : cases) {
    GLPolylineOptions options(kTypePolyline);
    GLPolylineOverlay line;
    SetZ(flags_, "isPointsUpdated", true);
    SetZ(flags_, "isCustomTextureListUpdated", true);
    SetZ(flags_, "isCustomIndexesUpdated", !c.indexes.empty());
    SetO(java_, "points", kListSig, Diagonal(c.points, 0, 0, 0.001));
    // The widths 1 and 2 encode the list index plus one, which is how the check below recognises
    // the texture of a run.
    SetO(java_, "customTextureList", kListSig, List({Descriptor("A", 1, 1), Descriptor("B", 2, 2)}));
    SetO(java_, "jniCustomIndexes", "[I", c.indexes.empty() ? nullptr : Ints(c.indexes));
    reader_.Read(&java_, &options, &line);
    if (c.runTextures.empty()) {
      // With no valid index left, as for {7}, textures and segment starts are both left alone.
      // Setting one without the other would leave runs and textures of different lengths.
      EXPECT_EQ(line.CountOf("SetTextureList"), 0u);
      EXPECT_EQ(options.CountOf("SetSegmentIndexes"), 0u);
      continue;
    }
    ASSERT_EQ(line.TextureList().size(), c.runTextures.size());
    for (size_t i = 0; i < c.runTextures.size(); ++i)
      EXPECT_EQ(line.TextureList()[i]->width, c.runTextures[i] + 1.0) << i;
    EXPECT_EQ(options.SegmentIndexes(), c.starts);
  }
}

TEST_F(PolylineReaderJvmTest, SingleTexturesFootprintAndErase) {
  SetO(java_, "customTexture", kDescriptorSig, Descriptor("tex", 5, 5));
  SetO(java_, "footPrintTexture", kDescriptorSig, Descriptor("foot", 3, 3));
  SetZ(flags_, "footPrintBDUpdate", true);
  SetZ(flags_, "eraseUpdate", true);
  SetZ(java_, "eraseVisible", true);
  SetI(java_, "eraseColor", static_cast<int32_t>(0xFF0000FFu));
  Read();
  ASSERT_NE(line_.GetTexture(), nullptr);
  EXPECT_EQ(line_.GetTexture()->width, 5.0);
  ASSERT_NE(line_.GetFootprintTexture(), nullptr);
  EXPECT_EQ(line_.GetFootprintTexture()->width, 3.0);
  EXPECT_TRUE(line_.EraseVisible());
  // 0xFF0000FF is opaque blue in ARGB order. No erase texture was given, so the erase flag brings
  // over the colour and visibility and leaves the texture null.
  EXPECT_EQ(line_.EraseColor(), (ColorF{0, 0, 1, 1}));
  EXPECT_EQ(line_.EraseTexture(), nullptr);
  // A descriptor without an id is no single texture; a null footprint
  // clears the footprint.
  SetO(java_, "customTexture", kDescriptorSig, Descriptor(""));
  SetO(java_, "footPrintTexture", kDescriptorSig, nullptr);
  line_.ClearCalls();
  const orvo_common::ImageRef textureBefore = line_.GetTexture();
  Read();
  EXPECT_EQ(line_.GetTexture(), textureBefore);
  EXPECT_EQ(line_.GetFootprintTexture(), nullptr);
}

TEST_F(PolylineReaderJvmTest, NullJavaObjectKeepsThePoints) {
  SetO(java_, "points", kListSig, Points({{1, 1}, {2, 2}}));
  SetZ(flags_, "isPointsUpdated", true);
  Read();
  ASSERT_EQ(options_.PointCount(), 2);
  jobject none = nullptr;
  options_.ClearCalls();
  line_.ClearCalls();
  reader_.Read(&none, &options_, &line_);
  // A string whose text is the class name: the reader has to go by the object's class. Reading
  // PolylineOptions fields from an object of another class is not valid in JNI.
  jobject other = env_->NewStringUTF("PolylineOptions");
  reader_.Read(&other, &options_, &line_);
  EXPECT_EQ(options_.PointCount(), 2);
  EXPECT_TRUE(options_.Calls().empty());
  EXPECT_TRUE(line_.Calls().empty());
}

// ------------------------------------------------------ arcs, circles, polygons

TEST_F(OverlayOptionReadersJvmTest, ArcBecomesAPolylineThroughItsPoints) {
  struct Case {
    LatLngValue start, passed, end;
    int32_t points;
  };
  // The first row bends and becomes 181 points, that is 180 steps and the end. The second lies on
  // a straight line and the third is off it by just 0.001 degrees; neither gives a usable circle,
  // so the three given points are taken as they are.
  const Case cases[] = {{{0, 0}, {1, 1}, {0, 2}, 181}, {{0, 0}, {1, 1}, {2, 2}, 3}, {{0, 0}, {0.001, 1}, {0, 2}, 3}};
  ArcOptionsReader reader;
  for (const Case& c : cases) {
    jobject java = New("ArcOptions");
    SetO(java, "startpoint", kLatLngSig, LatLng(c.start.latitude, c.start.longitude));
    SetO(java, "passedpoint", kLatLngSig, LatLng(c.passed.latitude, c.passed.longitude));
    SetO(java, "endpoint", kLatLngSig, LatLng(c.end.latitude, c.end.longitude));
    SetF(java, "strokeWidth", 4.0f);
    SetI(java, "strokeColor", static_cast<int32_t>(0xFFFF0000u));
    SetF(java, "zIndex", 2.5f);
    GLPolylineOptions options(kTypeArc);
    GLPolylineOverlay line;
    reader.Read(&java, &options, &line);
    ASSERT_EQ(options.PointCount(), c.points);
    const auto end = World(c.end.latitude, c.end.longitude);
    // The last pair of the flat list, for 181 points the indexes 360 and 361. The comparison is
    // exact: the line has to finish on the given end point, not merely close to it.
    EXPECT_EQ(options.Points()[2 * (c.points - 1)], end.first);
    EXPECT_EQ(options.Points()[2 * (c.points - 1) + 1], end.second);
    EXPECT_EQ(line.GetWidth(), 4.0);
    EXPECT_EQ(line.GetColor(), (ColorF{1, 0, 0, 1}));
    EXPECT_EQ(options.GetZIndex(), 2);
    // The computed points are to be drawn as they are, so point reduction is off here, whereas a
    // polygon's outline has it on.
    EXPECT_FALSE(line.IsReducePoints());
    EXPECT_EQ(line.GetLineCap(), kPolylineDefaultCapType);
  }
  // A null Java arc hands nothing over.
  GLPolylineOptions options(kTypeArc);
  GLPolylineOverlay line;
  jobject none = nullptr;
  reader.Read(&none, &options, &line);
  EXPECT_TRUE(options.Calls().empty());
  EXPECT_TRUE(line.Calls().empty());
}

class CircleReaderJvmTest : public OverlayOptionReadersJvmTest {
 protected:
  void SetUp() override {
    OverlayOptionReadersJvmTest::SetUp();
    java_ = New("CircleOptions");
    flags_ = Flags(java_, "CircleOptions$CircleUpdateFlags");
    ASSERT_NE(nullptr, flags_);
  }
  // As with markers and polylines, repeated calls update the same native objects, which lets the
  // tests see what a read leaves alone.
  void Read() { reader_.Read(&java_, &options_, &area_); }
  jobject CircleHole(double latitude, double longitude, double radius) {
    jobject hole = New("CircleHoleOptions");
    SetO(hole, "point", kLatLngSig, LatLng(latitude, longitude));
    SetD(hole, "radius", radius);
    return hole;
  }
  jobject PolygonHole(const std::vector<LatLngValue>& points) {
    jobject hole = New("PolygonHoleOptions");
    SetO(hole, "points", kListSig, Points(points));
    return hole;
  }

  CircleOptionsReader reader_;
  GLPolygonOptions options_{kTypeCircle};
  GLPolygonOverlay area_;
  jobject java_ = nullptr;
  jobject flags_ = nullptr;
};

TEST_F(CircleReaderJvmTest, RingOnCentreOrRadiusChange) {
  // The radius is about one degree of arc on the ground, which is why the ring can be compared
  // with the world points of (0, 1) and (1, 0).
  SetO(java_, "point", kLatLngSig, LatLng(0.0, 0.0));
  SetD(java_, "radius", 111194.94043265983);
  SetZ(flags_, "isRadiusUpdated", true);
  SetI(java_, "fillColor", static_cast<int32_t>(0x80FF0000u));
  SetZ(java_, "isUsePolylineStroke", false);
  Read();
  ASSERT_EQ(options_.PointCount(), 360);
  // Vertex 0 due east at one degree, vertex 90 one degree north.
  EXPECT_NEAR(options_.Points()[0], World(0, 1).first, 1.0);
  EXPECT_NEAR(options_.Points()[1], World(0, 0).second, 1.0);
  EXPECT_NEAR(options_.Points()[180], World(0, 0).first, 1.0);
  EXPECT_NEAR(options_.Points()[181], World(1, 0).second, 1.0);
  EXPECT_FALSE(area_.IsReducePoints());
  EXPECT_TRUE(area_.UsePolylineStroke());  // circles always stroke as polylines
  // The alpha byte 0x80 is 128, so the float is 128/255, slightly more than a half.
  EXPECT_FLOAT_EQ(area_.FillColor().a, 128.0f / 255.0f);

  // Neither flag: the ring stays although centre and radius changed.
  SetZ(flags_, "isRadiusUpdated", false);
  SetO(java_, "point", kLatLngSig, LatLng(50.0, 50.0));
  options_.ClearCalls();
  Read();
  EXPECT_EQ(options_.CountOf("SetPoints"), 0u);
  EXPECT_NEAR(options_.Points()[0], World(0, 1).first, 1.0);

  // A negative radius: every vertex on the centre.
  SetZ(flags_, "isCenterUpdated", true);
  SetD(java_, "radius", -5.0);
  Read();
  ASSERT_EQ(options_.PointCount(), 360);
  const auto centre = World(50, 50);
  EXPECT_EQ(options_.GetBounds().width, 0.0);
  EXPECT_NEAR(options_.Points()[0], centre.first, 1.0);
}

TEST_F(CircleReaderJvmTest, HolesInOrderWithTheEmptyRadius) {
  SetZ(flags_, "isHoleOptionsUpdated", true);
  // Four Java elements give three holes: the null is skipped and the rest keep their order. The
  // hole with kEmptyHoleRadius stays in the list but has no points, so a later hole keeps its
  // place behind it.
  SetO(java_, "holeOptions", kListSig,
       List({PolygonHole({{0.1, 0.1}, {0.1, 0.2}, {0.2, 0.2}}), CircleHole(0.0, 0.0, kEmptyHoleRadius), nullptr,
             CircleHole(0.0, 0.0, 100.0)}));
  Read();
  ASSERT_EQ(options_.Holes().size(), 3u);
  EXPECT_TRUE(options_.Holes()[0].polygonHole);
  EXPECT_EQ(options_.Holes()[0].PointCount(), 3);
  EXPECT_FALSE(options_.Holes()[1].polygonHole);
  EXPECT_EQ(options_.Holes()[1].PointCount(), 0);
  EXPECT_EQ(options_.Holes()[2].PointCount(), 360);
  // Marked changed and empty: no holes, taken over.
  SetO(java_, "holeOptions", kListSig, List({}));
  Read();
  EXPECT_TRUE(options_.Holes().empty());
  // One SetHoles from each of the two reads so far. The count has to be 2 again at the end, after
  // a read without the flag and a read with the flag over a null list.
  EXPECT_EQ(options_.CountOf("SetHoles"), 2u);
  // Not marked, or a null list: the holes stay.
  SetO(java_, "holeOptions", kListSig, List({CircleHole(1, 1, 10)}));
  SetZ(flags_, "isHoleOptionsUpdated", false);
  Read();
  SetZ(flags_, "isHoleOptionsUpdated", true);
  SetO(java_, "holeOptions", kListSig, nullptr);
  Read();
  EXPECT_EQ(options_.CountOf("SetHoles"), 2u);
}

TEST_F(CircleReaderJvmTest, NullCircleHandsNothingOver) {
  SetO(java_, "point", kLatLngSig, LatLng(1.0, 1.0));
  SetD(java_, "radius", 10.0);
  SetZ(flags_, "isCenterUpdated", true);
  Read();
  ASSERT_EQ(options_.PointCount(), 360);
  jobject none = nullptr;
  options_.ClearCalls();
  // The circle was given a ring first, so that a reader falling back to defaults would show as a
  // changed ring or as logged calls.
  reader_.Read(&none, &options_, &area_);
  jobject other = env_->NewStringUTF("CircleOptions");
  reader_.Read(&other, &options_, &area_);
  EXPECT_EQ(options_.PointCount(), 360);
  EXPECT_TRUE(options_.Calls().empty());
}

TEST_F(OverlayOptionReadersJvmTest, PolygonOutlineHolesAndStroke) {
  jobject java = New("PolygonOptions");
  jobject flags = Flags(java, "PolygonOptions$PolygonUpdateFlags");
  ASSERT_NE(nullptr, flags);
  PolygonOptionsReader reader;
  GLPolygonOptions options(kTypePolygon);
  GLPolygonOverlay area;
  // The outline has four corners and is not closed by repeating the first; the reader is expected
  // to hand over just these four.
  SetO(java, "points", kListSig, Points({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  SetZ(flags, "isPointsUpdated", true);
  SetZ(java, "isUsePolylineStroke", false);
  SetI(java, "nLineCapType", 2);
  SetI(java, "nLineJoinType", 5);
  SetI(java, "dottedLineType", 7);
  SetI(java, "strokeColor", static_cast<int32_t>(0xFF0000FFu));
  SetF(java, "strokeWidth", 3.0f);
  SetZ(java, "isVisible", false);
  reader.Read(&java, &options, &area);
  EXPECT_EQ(options.PointCount(), 4);
  double x = 0.0, y = 0.0;
  // World rounds to whole numbers, so the expected corner is computed in doubles here. Comparing
  // with World would hide a loss of the fraction in the area's points.
  ASSERT_TRUE(WorldPointOf(LatLngValue{0, 1}, &x, &y));
  EXPECT_EQ(options.Points()[2], x);  // areas keep whole doubles
  EXPECT_EQ(options.Points()[3], y);
  EXPECT_TRUE(area.IsReducePoints());
  // The polygon follows the Java stroke switch. A circle given the same false still strokes as a
  // polyline.
  EXPECT_FALSE(area.UsePolylineStroke());
  EXPECT_EQ(area.GetLineCap(), 2);
  // Codes that are not taken as they stand: join 5 comes out as 0 and dotted type 7 as the square
  // dash, while cap 2 passes through unchanged.
  EXPECT_EQ(area.GetLineJoin(), 0);
  EXPECT_EQ(area.GetDashType(), kDashSquare);
  EXPECT_EQ(area.GetColor(), (ColorF{0, 0, 1, 1}));
  EXPECT_EQ(area.GetWidth(), 3.0);
  EXPECT_TRUE(area.IsHidden());
  EXPECT_EQ(options.CountOf("SetHoles"), 0u);  // holes not marked

  // Marked points with a null list: the outline stays.
  SetO(java, "points", kListSig, nullptr);
  reader.Read(&java, &options, &area);
  EXPECT_EQ(options.PointCount(), 4);
  // The one call is from the first read; the read over the null list added none, although its flag
  // was set.
  EXPECT_EQ(options.CountOf("SetPoints"), 1u);
  // A null Java polygon hands nothing over.
  jobject none = nullptr;
  options.ClearCalls();
  reader.Read(&none, &options, &area);
  EXPECT_TRUE(options.Calls().empty());
}

// ---------------------------------------------------------------- ground

class GroundReaderJvmTest : public OverlayOptionReadersJvmTest {
 protected:
  void SetUp() override {
    OverlayOptionReadersJvmTest::SetUp();
    java_ = New("GroundOverlayOptions");
  }
  void Read() { reader_.Read(&java_, &options_, &ground_); }
  // The world rectangle of two geographic corners.
  std::vector<double> Rect(const LatLngValue& a, const LatLngValue& b) {
    // The order matches Stored(): x and y of the first corner, then x and y of the second. Callers
    // pass south-west first, so swapping the arguments would swap the expected corners too.
    const auto p = World(a.latitude, a.longitude);
    const auto q = World(b.latitude, b.longitude);
    return {static_cast<double>(p.first), static_cast<double>(p.second), static_cast<double>(q.first),
            static_cast<double>(q.second)};
  }
  std::vector<double> Stored() { return {options_.X1(), options_.Y1(), options_.X2(), options_.Y2()}; }

  GroundOverlayOptionsReader reader_;
  GLGroundOverlayOptions options_;
  GLGroundOverlay ground_;
  jobject java_ = nullptr;
};

TEST_F(GroundReaderJvmTest, RectangleFromPositionSizeAndAnchor) {
  SetO(java_, "latLng", kLatLngSig, LatLng(10.0, 20.0));
  SetF(java_, "width", 1000.0f);
  SetF(java_, "height", 500.0f);
  SetF(java_, "anchorU", 0.5f);
  SetF(java_, "anchorV", 0.5f);
  Read();
  LatLngValue sw, ne;
  // The expected rectangle comes from GroundRectangle itself, so this shows that the fields arrive
  // in the right places. The check on the middle of the rectangle below is the one that does not
  // depend on that function for its expected value.
  GroundRectangle(LatLngValue{10, 20}, 1000.0f, 500.0f, 0.5f, 0.5f, &sw, &ne);
  EXPECT_EQ(Stored(), Rect(sw, ne));
  // Centred: the point lies in the middle of the world rectangle.
  const auto centre = World(10.0, 20.0);
  EXPECT_NEAR((options_.X1() + options_.X2()) / 2.0, centre.first, 1.0);
  // The latitude scale of Mercator changes as one moves north, so equal distances on the ground
  // above and below the point are not quite equal in world units. The y tolerance is therefore
  // wider than the x one.
  EXPECT_NEAR((options_.Y1() + options_.Y2()) / 2.0, centre.second, 2.0);
  EXPECT_EQ(ground_.AnchorU(), 0.5);
  EXPECT_EQ(options_.GetBounds().width, fabs(options_.X2() - options_.X1()));
}

TEST_F(GroundReaderJvmTest, CornersWinAndNotSetPoints) {
  struct Case {
    const char* name;
    bool position, southwest, northeast;
    double southwestLongitude;
    const char* expected;  // "corners", "position", "none"
  };
  // Corners are used when both are set, whether or not there is a position; otherwise the position
  // is used, and with neither the bounds stay untouched. In the fourth row the south-west latitude
  // is a normal 0.5, and the longitude alone is enough to make the corner count as not set.
  const Case cases[] = {
      {"both ways", true, true, true, 1.0, "corners"},
      {"only the south-west corner", true, true, false, 1.0, "position"},
      {"corners alone", false, true, true, 1.0, "corners"},
      {"a longitude of -1000000 is not set", true, true, true, kNotSetDegrees, "position"},
      {"nothing", false, true, false, 1.0, "none"},
  };
  for (const Case& c : cases) {
    GLGroundOverlayOptions options;
    GLGroundOverlay ground;
    jobject java = New("GroundOverlayOptions");
    SetO(java, "latLng", kLatLngSig, c.position ? LatLng(10.0, 20.0) : nullptr);
    SetF(java, "width", 100.0f);
    SetF(java, "height", 100.0f);
    SetO(java, "southwest", kLatLngSig, c.southwest ? LatLng(0.5, c.southwestLongitude) : nullptr);
    SetO(java, "northeast", kLatLngSig, c.northeast ? LatLng(2.0, 3.0) : nullptr);
    reader_.Read(&java, &options, &ground);
    const std::vector<double> stored{options.X1(), options.Y1(), options.X2(), options.Y2()};
    if (std::string(c.expected) == "corners") {
      EXPECT_EQ(stored, Rect({0.5, c.southwestLongitude}, {2.0, 3.0})) << c.name;
    } else if (std::string(c.expected) == "position") {
      LatLngValue sw, ne;
      // The Java object's anchors are not set in this test, so the 0.5 values here are the
      // defaults the options are expected to start with.
      GroundRectangle(LatLngValue{10, 20}, 100.0f, 100.0f, 0.5f, 0.5f, &sw, &ne);
      EXPECT_EQ(stored, Rect(sw, ne)) << c.name;
    } else {
      EXPECT_EQ(options.CountOf("SetBounds"), 0u) << c.name;
    }
  }
}

TEST_F(GroundReaderJvmTest, AlphaBearingImageAndVisibility) {
  struct Case {
    float transparency, alpha;
  };
  // The alpha is 1 minus the transparency, held between 0 and 1: 0.25 gives 0.75, -1 gives 1 and 2
  // gives 0.
  for (const Case& c : {Case{0.25f, 0.75f}, Case{-1.0f, 1.0f}, Case{2.0f, 0.0f}, Case{0.0f, 1.0f}}) {
    SetF(java_, "transparency", c.transparency);
    Read();
    EXPECT_FLOAT_EQ(ground_.GetAlpha(), c.alpha) << c.transparency;
  }
  SetF(java_, "bearing", -90.0f);
  SetO(java_, "bitmapDescriptor", kDescriptorSig, Descriptor("g", 8, 4));
  SetZ(java_, "isVisible", false);
  SetF(java_, "zIndex", 7.9f);
  Read();
  // A bearing is brought into the range of a full turn, so -90 becomes 270. Its sense is kept,
  // unlike a marker's rotation, which is mirrored.
  EXPECT_EQ(ground_.Bearing(), 270.0);
  ASSERT_NE(ground_.Image(), nullptr);
  EXPECT_EQ(ground_.Image()->width, 8.0);
  EXPECT_TRUE(ground_.IsHidden());
  EXPECT_EQ(options_.GetZIndex(), 7);
  // An update without a descriptor removes the image.
  SetO(java_, "bitmapDescriptor", kDescriptorSig, nullptr);
  // Ground options are read without update flags in these tests, so the image follows the Java
  // field on each read and null means that there is none.
  Read();
  EXPECT_EQ(ground_.Image(), nullptr);
  // Null Java options change nothing.
  jobject none = nullptr;
  ground_.ClearCalls();
  reader_.Read(&none, &options_, &ground_);
  EXPECT_TRUE(ground_.Calls().empty());
}

// ------------------------------------------------- table, peer, long lists

TEST_F(OverlayOptionReadersJvmTest, PointListsReadNullAndForeignElementsAsTheOrigin) {
  // Filled beforehand to show that a null list answers false and leaves the output alone. Readers
  // rely on this difference to keep the old points on null yet take over an empty list.
  std::vector<LatLngValue> kept{{9, 9}};
  EXPECT_FALSE(ReadLatLngList(nullptr, &kept));
  EXPECT_EQ(kept.size(), 1u);
  // An element of another class is not read as a LatLng (the VM's checks
  // abort on such a field read).
  jobject list = List({LatLng(1.5, -2.5), nullptr, env_->NewStringUTF("1,2"), LatLng(-80, 170)});
  std::vector<LatLngValue> points;
  EXPECT_TRUE(ReadLatLngList(list, &points));
  // Elements that cannot be read become (0, 0) and are not skipped, so four go in and four come
  // out, and positions in the result still match the Java list.
  EXPECT_EQ(points, (std::vector<LatLngValue>{{1.5, -2.5}, {0, 0}, {0, 0}, {-80, 170}}));
}

TEST_F(OverlayOptionReadersJvmTest, DefaultTableReadsEachKindThroughThePeer) {
  auto registry = std::make_shared<OptionsReaderRegistry>();
  RegisterDefaultReaders(registry.get());
  // One reader for each kind: marker, polyline, arc, circle, polygon and ground.
  EXPECT_EQ(registry->size(), 6u);
  RegisterDefaultReaders(registry.get());  // codes filed already keep their readers
  EXPECT_EQ(registry->size(), 6u);

  // Declared before the peer, which is given its address, so the container is destroyed after it.
  GLOverlayContainer container(nullptr, nullptr);
  class KindFactory : public OverlayFactory {
   public:
    std::unique_ptr<GLOverlay> CreateOverlay(GLOverlayOptions* options) const override {
      if (options == nullptr) return nullptr;
      std::unique_ptr<GLOverlay> overlay = CreateOverlayOfTypeCode(options->TypeCode());
      // The overlay is tied to its options before it is handed back. A type code that yields no
      // overlay must come back as null and must not be dereferenced on the way.
      if (overlay != nullptr) overlay->SetOptions(options);
      return overlay;
    }
  };
  NativeGlOverlayLayer peer(1, &container, nullptr, std::make_shared<KindFactory>());
  // The registry has to be in place before the first CreateOverlay, because creating an overlay
  // already reads the Java object through it.
  peer.SetReaderRegistry(registry);

  jobject marker = New("MarkerOptions");
  SetO(marker, "latLng", kLatLngSig, LatLng(5.0, 6.0));
  SetZ(Flags(marker, "MarkerOptions$MarkerUpdateFlags"), "latlngUpdate", true);
  peer.CreateOverlay("m", &marker);
  // The peer answers the base class, so the cast checks two things at once: that an entry exists
  // under the id and that the type of the Java object led to the right native class.
  auto* markerOptions = dynamic_cast<GLMarkerOptions*>(peer.FindOptions("m"));
  ASSERT_NE(markerOptions, nullptr);
  EXPECT_EQ(markerOptions->PositionX(), World(5.0, 6.0).first);

  jobject polygon = New("PolygonOptions");
  SetO(polygon, "points", kListSig, Points({{0, 0}, {0, 1}, {1, 1}}));
  SetZ(Flags(polygon, "PolygonOptions$PolygonUpdateFlags"), "isPointsUpdated", true);
  peer.CreateOverlay("p", &polygon);
  ASSERT_NE(peer.FindOptions("p"), nullptr);
  EXPECT_EQ(peer.FindOptions("p")->PointCount(), 3);
  EXPECT_NE(dynamic_cast<GLPolygonOverlay*>(peer.FindOverlay("p")), nullptr);

  // An update through the peer reads again.
  SetO(polygon, "points", kListSig, Points({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  // The isPointsUpdated flag was set once, before the create call, and still works here: reading
  // does not reset the Java flags.
  peer.UpdateOverlay("p", &polygon);
  EXPECT_EQ(peer.FindOptions("p")->PointCount(), 4);

  // These objects are left at their defaults, and the class name doubles as the overlay id.
  // Creating them must succeed even with no points, centre or image given.
  for (const char* type : {"PolylineOptions", "ArcOptions", "CircleOptions", "GroundOverlayOptions"}) {
    jobject java = New(type);
    peer.CreateOverlay(type, &java);
    ASSERT_NE(peer.FindOptions(type), nullptr) << type;
  }
  EXPECT_NE(dynamic_cast<GLPolylineOptions*>(peer.FindOptions("ArcOptions")), nullptr);
  // The cast alone cannot tell an arc from a polyline, as both use GLPolylineOptions, so the type
  // code is checked too.
  EXPECT_EQ(peer.FindOptions("ArcOptions")->TypeCode(), kTypeArc);
  EXPECT_NE(dynamic_cast<GLGroundOverlayOptions*>(peer.FindOptions("GroundOverlayOptions")), nullptr);
  EXPECT_NE(dynamic_cast<GLPolygonOptions*>(peer.FindOptions("CircleOptions")), nullptr);
}

// What the native bound to OptionsFixtures.readInNative reads.
struct NativeReadTarget {
  OptionsReader* reader = nullptr;
  GLOverlayOptions* options = nullptr;
  GLOverlay* overlay = nullptr;
};
NativeReadTarget g_nativeTarget;

// The parameter is itself a local reference in the native's frame; its address is passed because
// the readers take a pointer to the reference.
void JNICALL ReadInNative(JNIEnv*, jclass, jobject options) {
  g_nativeTarget.reader->Read(&options, g_nativeTarget.options, g_nativeTarget.overlay);
}

// Inside a native method called from Java the VM checks the frame's 16
// local references: a reader that kept one per element would warn (the
// fixture fails on any warning).
TEST_F(OverlayOptionReadersJvmTest, LongListsInANativeCalledFromJava) {
  // The casts are needed because JNINativeMethod declares its name and signature as plain char
  // pointers. The signature has to match the Java declaration exactly, or RegisterNatives fails.
  const JNINativeMethod method{const_cast<char*>("readInNative"), const_cast<char*>("(Ljava/lang/Object;)V"),
                               reinterpret_cast<void*>(&ReadInNative)};
  ASSERT_EQ(env_->RegisterNatives(fixtures_, &method, 1), 0);
  jmethodID run = env_->GetStaticMethodID(fixtures_, "runReaderFromJava", "(Ljava/lang/Object;)V");
  ASSERT_NE(run, nullptr);
  // Both counts are well above the 16 references a native frame guarantees, so a reader that holds
  // on to one per element cannot pass with either the points or the shorter lists.
  constexpr int kPoints = 10000;
  constexpr int kElements = 40;

  // A polyline of 10,000 points with a texture list.
  jobject line = New("PolylineOptions");
  jobject lineFlags = Flags(line, "PolylineOptions$PolylineUpdateFlags");
  SetO(line, "points", kListSig, Diagonal(kPoints, 0.0, 0.0, 0.0001));
  std::vector<jobject> textures;
  for (int i = 0; i < kElements; ++i) textures.push_back(Descriptor("t"));
  SetO(line, "customTextureList", kListSig, List(textures));
  SetZ(lineFlags, "isPointsUpdated", true);
  SetZ(lineFlags, "isCustomTextureListUpdated", true);
  PolylineOptionsReader lineReader;
  GLPolylineOptions lineOptions(kTypePolyline);
  GLPolylineOverlay lineOverlay;
  g_nativeTarget = {&lineReader, &lineOptions, &lineOverlay};
  // Goes through a Java method so that the native runs in a frame of its own. Calling Read
  // directly would use the test's frame, where leftover references would not be told apart from
  // the fixtures' own.
  env_->CallStaticVoidMethod(fixtures_, run, line);
  ASSERT_FALSE(env_->ExceptionCheck());
  ASSERT_EQ(lineOptions.PointCount(), kPoints);
  // Checks the far end of the list, so a read that stopped early or slipped by an element would
  // not pass on the count alone. The last point is at 0.9999 degrees in both directions.
  EXPECT_EQ(lineOptions.Points()[2 * (kPoints - 1)], World((kPoints - 1) * 0.0001, (kPoints - 1) * 0.0001).first);
  EXPECT_EQ(lineOverlay.TextureList().size(), 1u);  // index [0] repeated: one run

  // A marker of many icons.
  jobject marker = New("MarkerOptions");
  SetO(marker, "bitmapDescriptors", kListSig, List(textures));
  SetZ(Flags(marker, "MarkerOptions$MarkerUpdateFlags"), "bitmapDescriptorsUpdate", true);
  MarkerOptionsReader markerReader;
  GLMarkerOptions markerOptions;
  GLMarkerOverlay markerOverlay;
  g_nativeTarget = {&markerReader, &markerOptions, &markerOverlay};
  env_->CallStaticVoidMethod(fixtures_, run, marker);
  ASSERT_FALSE(env_->ExceptionCheck());
  // The 40 elements are the same kind of descriptor, and here they are kept one by one. Repeated
  // textures join into one run on a polyline, but icons are not merged.
  EXPECT_EQ(markerOptions.Icons().size(), static_cast<size_t>(kElements));

  // A polygon of many holes.
  jobject polygon = New("PolygonOptions");
  std::vector<jobject> holes;
  for (int i = 0; i < kElements; ++i) {
    jobject hole = New(i % 2 == 0 ? "PolygonHoleOptions" : "CircleHoleOptions");
    // Even elements are polygon holes with a nested list of 20 points, which adds references
    // inside the loop over the holes. Odd ones are circle holes at their defaults and still have
    // to count.
    if (i % 2 == 0) SetO(hole, "points", kListSig, Diagonal(20, 0.0, 0.0, 0.001));
    holes.push_back(hole);
  }
  SetO(polygon, "holeOptions", kListSig, List(holes));
  SetZ(Flags(polygon, "PolygonOptions$PolygonUpdateFlags"), "isHoleOptionsUpdated", true);
  PolygonOptionsReader polygonReader;
  GLPolygonOptions polygonOptions(kTypePolygon);
  GLPolygonOverlay polygonOverlay;
  g_nativeTarget = {&polygonReader, &polygonOptions, &polygonOverlay};
  env_->CallStaticVoidMethod(fixtures_, run, polygon);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(polygonOptions.Holes().size(), static_cast<size_t>(kElements));
  // Takes the binding off while the objects g_nativeTarget points to still exist, so no later call
  // from Java can reach them through it.
  env_->UnregisterNatives(fixtures_);
}

}  // namespace
}  // namespace orvo_jni
