// The route beans read into their native records, and the natives of
// BaseRouteOverlay over a route overlay registered as Java would get it, in
// a real VM: geographic truncation, flag bytes, the property switches, null
// beans, lists and elements, and what the route overlay is handed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/overlay/route_bean_readers.h"
#include "labels/route/navi_route_name_group.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace orvo_jni {
namespace {

// Each test builds Java beans field by field through JNI, passes them to a reader or to an
// exported native, and checks the C++ state that results. The reader tests call
// ReadRouteOverlayData and ReadRouteProperty directly and look at the returned record. The native
// tests go in through the handle in route_ and then look at the same overlay from the C++ side
// with Wrapper() and Inner(). SetUp has to register the overlays before a handle means anything,
// and TearDown takes them out again before the base fixture's own teardown.
constexpr char kRouteBeans[] = "com/orvo/api/maps/model/routeoverlay/";

class RouteNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    // The helpers below create local references and delete none of them, so this one frame, with
    // room for 256, collects them all. A return of 0 means the frame was pushed.
    ASSERT_EQ(0, env_->PushLocalFrame(256));
    // The facade gets the bare pointer and is gone when SetUp returns. The member facet_ holds the
    // operator until the fixture is destroyed, which comes after TearDown has removed both
    // overlays.
    facet_ = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
    orvo_app::OverlayFacade facade(facet_.Get());
    // The new overlay goes straight into a shared_ptr that is passed to the registry. The tests
    // keep just the jlong handle, the form in which Java names an overlay to the natives.
    route_ = nativeOverlays().add(std::shared_ptr<orvo_app::OverlayWrapper>(facade.createRouteOverlay(false)));
    // A known handle of the wrong overlay type, so that a test can tell a type check from a mere
    // check for unknown handles.
    line_ = nativeOverlays().add(std::shared_ptr<orvo_app::OverlayWrapper>(facade.createPolylineOverlay(false)));
  }
  void TearDown() override {
    // The registry is not a member of the fixture, so both entries have to be taken out by handle
    // or they would stay there after the test.
    nativeOverlays().remove(route_);
    nativeOverlays().remove(line_);
    // Frees every local reference made since SetUp in one step; null means that no reference is
    // carried over to the outer frame.
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  // Takes the class name with slashes, as FindClass wants it, and needs a constructor without
  // arguments. Fields a test doesn't set keep what that constructor gave them, which is how the
  // null lists and strings below come about.
  jobject New(const std::string& cls) {
    jclass c = env_->FindClass(cls.c_str());
    return env_->NewObject(c, env_->GetMethodID(c, "<init>", "()V"));
  }
  jobject Bean(const char* name) { return New(std::string(kRouteBeans) + name); }
  jobject LatLng(double latitude, double longitude) {
    jclass c = env_->FindClass("com/orvo/api/maps/model/LatLng");
    return env_->NewObject(c, env_->GetMethodID(c, "<init>", "(DD)V"), latitude, longitude);
  }
  // A null entry is added as a null element, since ArrayList accepts null; the tests use this for
  // lists with gaps.
  jobject List(const std::vector<jobject>& elements) {
    jobject list = New("java/util/ArrayList");
    jmethodID add = env_->GetMethodID(env_->FindClass("java/util/ArrayList"), "add", "(Ljava/lang/Object;)Z");
    for (jobject e : elements) {
      env_->CallBooleanMethod(list, add, e);
      // JNI permits few calls while an exception is pending, so a failed add is reported here at
      // its own element and not at some later, unrelated call.
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    return list;
  }
  // An empty vector gives a Java array of length 0, which is a different input from a null array;
  // the tests use both.
  jintArray Ints(const std::vector<jint>& values) {
    jintArray a = env_->NewIntArray(static_cast<jsize>(values.size()));
    env_->SetIntArrayRegion(a, 0, static_cast<jsize>(values.size()), values.data());
    return a;
  }
  // Looks the field up in the object's runtime class. Name and signature must both match the
  // declaration exactly, or GetFieldID returns null and leaves an exception pending.
  jfieldID Field(jobject o, const char* name, const char* sig) {
    return env_->GetFieldID(env_->GetObjectClass(o), name, sig);
  }
  void SetInt(jobject o, const char* name, jint v) { env_->SetIntField(o, Field(o, name, "I"), v); }
  void SetFloat(jobject o, const char* name, jfloat v) { env_->SetFloatField(o, Field(o, name, "F"), v); }
  void SetBool(jobject o, const char* name, bool v) { env_->SetBooleanField(o, Field(o, name, "Z"), v); }
  // The signature is the declared type of the field, not the class of the value: an ArrayList is
  // stored under "Ljava/util/List;".
  void SetObject(jobject o, const char* name, const char* sig, jobject v) {
    env_->SetObjectField(o, Field(o, name, sig), v);
  }
  void SetString(jobject o, const char* name, const char* utf8) {
    SetObject(o, name, "Ljava/lang/String;", env_->NewStringUTF(utf8));
  }
  // The shared_ptr found here ends with the function, so the returned raw pointer relies on the
  // registry entry to keep the overlay until TearDown.
  veld::MapRouteOverlayInnerImpl* Inner() {
    auto wrapper = findNativeOverlayOf<orvo_app::RouteOverlayWrapper>(route_);
    return wrapper->route()->inner();
  }
  std::shared_ptr<orvo_app::RouteOverlayWrapper> Wrapper() {
    return findNativeOverlayOf<orvo_app::RouteOverlayWrapper>(route_);
  }

  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet_;
  jlong route_ = 0;
  jlong line_ = 0;
};

// Expected values are degrees times 3,600,000 with the fraction dropped, in 32-bit integers. The
// table goes through a whole list, so the order of the points is checked as well.
TEST_F(RouteNativesJvmTest, GeographicValuesAreTruncatedTowardZeroLongitudeFirst) {
  struct Case {
    double latitude, longitude;
    // x is the expected longitude and y the expected latitude, the reverse of the order in which
    // LatLng takes its two arguments.
    int32_t x, y;
  };
  // 116.3 * 3,600,000 gives 418680000. The longitude -0.0000001 gives -0.36, which truncates to 0
  // where rounding down would give -1. The longitude 1000.0 gives 3,600,000,000, above the int32_t
  // maximum, so 2147483647 is expected.
  const Case cases[] = {
      {39.9, 116.3, 418680000, 143640000},
      {0.0, -0.0000001, 0, 0},
      {-33.8688, -151.2093, -544353480, -121927680},
      {89.0, 1000.0, 2147483647, 320400000},  // beyond 32 bits: clamped
  };
  std::vector<jobject> points;
  for (const Case& c : cases) points.push_back(LatLng(c.latitude, c.longitude));
  jobject data = Bean("GLRouteOverlayData");
  SetObject(data, "point2DVector", "Ljava/util/List;", List(points));
  const orvo_app::GLRouteOverlayDataRecord record = ReadRouteOverlayData(env_, data);
  // Must be fatal: the loop below indexes the record by the table's size and would read past the
  // end of a shorter vector.
  ASSERT_EQ(record.points2D.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(record.points2D[i].longitude, cases[i].x) << i;
    EXPECT_EQ(record.points2D[i].latitude, cases[i].y) << i;
  }
}

// The numbers within each bean differ from one another, so a value read from a neighbouring field
// shows up as a wrong number. point2DVector and the 3D flags are left unset on purpose to cover a
// null list and a null array.
TEST_F(RouteNativesJvmTest, EveryPartOfTheDataBeanReachesItsRecord) {
  jobject data = Bean("GLRouteOverlayData");
  SetInt(data, "checkFlag", 0x5A5A);
  SetInt(data, "routeType", 3);
  jobject traffic = Bean("MapRouteOverlayTrafficState");
  SetInt(traffic, "state", 2);
  SetInt(traffic, "point2DIndex", 4);
  SetInt(traffic, "point3DIndex", 5);
  SetInt(traffic, "point3DCount", 6);
  SetObject(data, "trafficStateVector", "Ljava/util/List;", List({traffic, nullptr}));
  jobject road = Bean("MapRouteOverlayRoadName");
  SetString(road, "name", "Straße 7");
  SetInt(road, "point2DIndex", 1);
  SetInt(road, "point2DSize", 2);
  SetInt(road, "point3DIndex", 3);
  SetInt(road, "point3DSize", 4);
  SetInt(road, "roadLength", 500);
  SetInt(road, "roadClass", 9);
  // Its name stays null. The bean must still produce a record, with an empty string for the name,
  // unlike a null element, which produces none.
  jobject unnamed = Bean("MapRouteOverlayRoadName");
  SetObject(data, "roadNameVector", "Ljava/util/List;", List({road, unnamed}));
  // Flags are ints in Java and bytes in the record, and the low byte is what survives: 257 is
  // 0x101 and becomes 1, and -1 becomes 255.
  SetObject(data, "point2DFlagVector", "[I", Ints({257, -1, 2}));
  jclass altitudeClass = env_->FindClass("com/orvo/api/maps/model/contourline/AltitudeLatLng");
  jmethodID altitudeCtor = env_->GetMethodID(altitudeClass, "<init>", "(Lcom/orvo/api/maps/model/LatLng;F)V");
  jobject high = env_->NewObject(altitudeClass, altitudeCtor, LatLng(39.9, 116.3), 12.9f);
  // An altitude point without a position. The altitude is still read and the longitude is 0, so
  // the point keeps its place in the list and later points don't shift.
  jobject low = env_->NewObject(altitudeClass, altitudeCtor, nullptr, -3.7f);
  SetObject(data, "point3DVector", "Ljava/util/List;", List({high, low}));
  jobject color = Bean("MapRouteOverlayColorIndex");
  SetInt(color, "nColor", 0x11);
  SetInt(color, "point2DIndex", 1);
  SetInt(color, "point3DIndex", 2);
  // The lookup uses this string as it stands, so it has to follow the bean's spelling, although
  // the native record calls the value point3DCount.
  SetInt(color, "piont3DCount", 3);
  SetObject(data, "colorIndexVector", "Ljava/util/List;", List({color}));

  const orvo_app::GLRouteOverlayDataRecord r = ReadRouteOverlayData(env_, data);
  EXPECT_EQ(r.checkFlag, 0x5A5A);
  EXPECT_EQ(r.routeType, 3);
  EXPECT_TRUE(r.points2D.empty());        // a null list
  ASSERT_EQ(r.trafficStates.size(), 1u);  // the null element is skipped
  EXPECT_EQ(r.trafficStates[0].state, 2);
  EXPECT_EQ(r.trafficStates[0].point3DCount, 6);
  ASSERT_EQ(r.roadNames.size(), 2u);
  // The literal is split because a hex escape takes in every hex digit that follows it, and the
  // "e" after \x9F is one. The two bytes C3 9F are the UTF-8 form of "ß".
  EXPECT_EQ(r.roadNames[0].name,
            "Stra\xC3\x9F"
            "e 7");
  EXPECT_EQ(r.roadNames[0].roadLength, 500);
  EXPECT_EQ(r.roadNames[0].roadClass, 9);
  EXPECT_EQ(r.roadNames[1].name, "");
  EXPECT_EQ(r.points2DFlags, (std::vector<uint8_t>{1, 255, 2}));
  ASSERT_EQ(r.points3D.size(), 2u);
  EXPECT_EQ(r.points3D[0].longitude, 418680000);
  EXPECT_EQ(r.points3D[0].latitude, 143640000);
  // 12.9 becomes 12, and the -3.7 of the second point becomes -3, not -4: altitudes too are
  // truncated toward zero.
  EXPECT_EQ(r.points3D[0].altitude, 12);
  EXPECT_EQ(r.points3D[1].longitude, 0);
  EXPECT_EQ(r.points3D[1].altitude, -3);
  EXPECT_TRUE(r.points3DFlags.empty());  // a null array
  ASSERT_EQ(r.colorIndexes.size(), 1u);
  EXPECT_EQ(r.colorIndexes[0].nColor, 0x11);
  EXPECT_EQ(r.colorIndexes[0].point3DCount, 3);

  // A null bean yields a usable record with zero numbers and empty vectors, so callers get the
  // same type back and need no separate null case.
  const orvo_app::GLRouteOverlayDataRecord none = ReadRouteOverlayData(env_, nullptr);
  EXPECT_EQ(none.checkFlag, 0);
  EXPECT_EQ(none.routeType, 0);
  EXPECT_TRUE(none.points2D.empty() && none.roadNames.empty() && none.points3D.empty() && none.colorIndexes.empty());
}

// Sets one switch at a time on a fresh bean, so a set slot can come from that one field alone. The
// table ties each Java field name to its index in the switches array.
TEST_F(RouteNativesJvmTest, EachPropertySwitchHasItsPlace) {
  struct Case {
    const char* field;
    int index;
  };
  const Case cases[] = {{"isLineExtract", 0}, {"isUseColor", 1}, {"isUsePoint", 2},        {"isUseCap", 3},
                        {"isCanCovered", 4},  {"mShowArrow", 5}, {"needColorGradient", 6}, {"clickable", 7}};
  for (const Case& c : cases) {
    // The expectation below prints just the slot number; this adds the name of the field under
    // test to any failure.
    SCOPED_TRACE(c.field);
    jobject property = Bean("GLRouteProperty");
    SetBool(property, c.field, true);
    const orvo_app::GLRoutePropertyRecord r = ReadRouteProperty(env_, property);
    // Goes over all the slots and not just the expected one, so a field that also sets a second
    // slot fails too.
    for (int i = 0; i < orvo_app::kRouteSwitchCount; ++i) EXPECT_EQ(r.switches[i], i == c.index ? 1 : 0) << i;
  }
}

// Covers the fields whose Java and native names differ, such as mLineWidth to lineWidth and mX1 to
// x1, along with colours, floats and strings.
TEST_F(RouteNativesJvmTest, PropertyValuesReachTheirFieldsAndTheReservedValuesStayZero) {
  jobject property = Bean("GLRouteProperty");
  SetInt(property, "mapRouteTexture", 41);
  SetInt(property, "fillMarker", 1);
  SetInt(property, "simple3DFillMarker", 2);
  SetInt(property, "borderMarker", 3);
  // The top bit is clear, so the colour is a positive jint; the -5 in the next line covers a
  // colour that is negative as a signed int.
  SetInt(property, "fillColor", 0x7F102030);
  SetInt(property, "unSelectBorderColor", -5);
  SetInt(property, "pointDistance", 77);
  SetInt(property, "priority", 88);
  SetInt(property, "mLineWidth", 12);
  SetInt(property, "mBorderLineWidth", 14);
  SetFloat(property, "mX1", 0.25f);
  SetFloat(property, "mSimple3DTextureLen", 9.5f);
  SetFloat(property, "mCapY2", 0.75f);
  SetString(property, "lineFillQuery", "fill:1");
  SetInt(property, "lineWidthType", 2);
  const orvo_app::GLRoutePropertyRecord r = ReadRouteProperty(env_, property);
  EXPECT_EQ(r.mapRouteTexture, 41);
  EXPECT_EQ(r.fillMarker, 1);
  EXPECT_EQ(r.simple3DFillMarker, 2);
  EXPECT_EQ(r.borderMarker, 3);
  EXPECT_EQ(r.fillColor, 0x7F102030);
  EXPECT_EQ(r.unSelectBorderColor, -5);
  EXPECT_EQ(r.lineWidth, 12);
  EXPECT_EQ(r.borderLineWidth, 14);
  // pointDistance and priority were set to 77 and 88 above, so a reader that put either of them
  // into a reserved slot would fail here.
  EXPECT_EQ(r.reserved[0], 0);
  EXPECT_EQ(r.reserved[1], 0);
  EXPECT_FLOAT_EQ(r.x1, 0.25f);
  EXPECT_FLOAT_EQ(r.simple3DTextureLen, 9.5f);
  EXPECT_FLOAT_EQ(r.capY2, 0.75f);
  EXPECT_EQ(r.lineBorderQuery, "");  // null
  EXPECT_EQ(r.lineFillQuery, "fill:1");
  EXPECT_EQ(r.lineWidthType, 2);
}

// Uses a route type the overlay refuses, which separates two results: the return value reports the
// refusal, while the wrapper still keeps its own copy of everything it was given.
TEST_F(RouteNativesJvmTest, AddRouteItemHandsTheOverlayACopyItKeeps) {
  jobject data = Bean("GLRouteOverlayData");
  SetInt(data, "routeType", 7);
  SetObject(data, "point2DVector", "Ljava/util/List;", List({LatLng(1.0, 2.0), LatLng(3.0, 4.0)}));
  jobject first = Bean("GLRouteProperty");
  SetInt(first, "fillColor", 0x112233);
  SetInt(first, "mLineWidth", 9);
  SetBool(first, "clickable", true);
  jobject second = Bean("GLRouteProperty");
  SetInt(second, "mapRouteTexture", 5);
  jobjectArray properties =
      env_->NewObjectArray(3, env_->FindClass("com/orvo/api/maps/model/routeoverlay/GLRouteProperty"), nullptr);
  env_->SetObjectArrayElement(properties, 0, first);
  env_->SetObjectArrayElement(properties, 2, second);  // element 1 stays null
  // Route type 7 is none the record parser knows: refused, and the call
  // says so.
  EXPECT_EQ(JNI_FALSE, Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeAddRouteItem(
                           env_, nullptr, route_, 3, properties, 11, data, Ints({8, 9, 10})));
  // Present even though the call returned JNI_FALSE, so a kept route is no sign that the item was
  // accepted.
  auto kept = Wrapper()->keptRoute();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->data.routeType, 7);
  ASSERT_EQ(kept->data.points2D.size(), 2u);
  // The second point was LatLng(3.0, 4.0): longitude 4.0 * 3,600,000 = 14400000 and latitude 3.0 *
  // 3,600,000 = 10800000.
  EXPECT_EQ(kept->data.points2D[1].longitude, 14400000);
  EXPECT_EQ(kept->data.points2D[1].latitude, 10800000);
  // Three array elements with a null in the middle leave two records. The bean at Java index 2
  // therefore sits at native index 1, so the two indexes can't be used for one another.
  ASSERT_EQ(kept->properties.size(), 2u);
  EXPECT_EQ(kept->properties[0].switches[orvo_app::kRouteSwitchClickable], 1);
  // The static conversion turns a kept property record into the engine's parameter struct, where
  // the fill colour is compared as unsigned.
  const veld::RouteOverlayParam look0 = orvo_app::RouteOverlayWrapper::RouteOverlayParamOf(kept->properties[0]);
  EXPECT_EQ(look0.fillColor, 0x112233u);
  EXPECT_EQ(look0.lineWidth, 9);
  EXPECT_EQ(orvo_app::RouteOverlayWrapper::RouteOverlayParamOf(kept->properties[1]).routeTexture, 5);
  // Route type 7 is none the record parser knows: the overlay keeps nothing.
  EXPECT_TRUE(Inner()->distances2D().empty());
  EXPECT_EQ(kept->buffer, (std::vector<int32_t>{8, 9, 10}));

  // No properties, a null bean and no extra ints: an empty item with a
  // zeroed record.
  jobjectArray empty =
      env_->NewObjectArray(0, env_->FindClass("com/orvo/api/maps/model/routeoverlay/GLRouteProperty"), nullptr);
  EXPECT_EQ(JNI_FALSE, Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeAddRouteItem(
                           env_, nullptr, route_, 1, empty, 0, nullptr, nullptr));
  // Fetched again so that the checks read what the second call left and not the first item still
  // held by the local pointer.
  kept = Wrapper()->keptRoute();
  EXPECT_TRUE(kept->properties.empty());
  EXPECT_EQ(kept->data.routeType, 0);
  EXPECT_TRUE(kept->data.points2D.empty());
  EXPECT_TRUE(kept->buffer.empty());
  // Here the properties array itself is null, not just empty. The return value is not looked at;
  // the check is that a kept route is there afterwards.
  Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeAddRouteItem(env_, nullptr, route_, 1, nullptr, 0,
                                                                               nullptr, nullptr);
  EXPECT_TRUE(Wrapper()->keptRoute());
}

TEST_F(RouteNativesJvmTest, HighlightParamsNeedExactlyFiveValues) {
  Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetHighlightParam(env_, nullptr, route_,
                                                                                    Ints({1, 2, 3, 4, 5}));
  // The pointer leads into the live overlay, so the vector below copies the five colours out
  // before comparing them.
  const uint32_t* h = Inner()->highlight().colors;
  EXPECT_EQ(std::vector<uint32_t>(h, h + 5), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  for (const std::vector<jint>& wrong :
       {std::vector<jint>{9, 9, 9, 9}, std::vector<jint>{9, 9, 9, 9, 9, 9}, std::vector<jint>{}}) {
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetHighlightParam(env_, nullptr, route_,
                                                                                      Ints(wrong));
    // Every wrong array is filled with 9 and the stored fifth colour is 5, so taking the six-value
    // array would show up here as 9.
    EXPECT_EQ(Inner()->highlight().colors[4], 5u) << wrong.size();
  }
  // A null array is treated like one of the wrong length: the colours from the first call stay.
  Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetHighlightParam(env_, nullptr, route_, nullptr);
  EXPECT_EQ(Inner()->highlight().colors[4], 5u);
}

TEST_F(RouteNativesJvmTest, RouteNameCountsTakeTheLaterOfEqualKeys) {
  // The counts go to the parsed route-name group by level.
  const int32_t* limits = Inner()->names().routeNameGroup()->countLimits;
  // Key 3 occurs twice, with the counts 1 and 2, and the second wins. The pointer limits is taken
  // once and read after each call, so the test also relies on countLimits staying in place.
  Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetShowNaviRouteNameCountMap(
      env_, nullptr, route_, Ints({3, 3}), Ints({1, 2}));
  EXPECT_EQ(limits[3], 2);
  // Three keys against two counts: the whole call is dropped, and the pairs that would still
  // match, such as key 1 with count 1, are not applied either.
  Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetShowNaviRouteNameCountMap(
      env_, nullptr, route_, Ints({1, 2, 3}), Ints({1, 2}));
  EXPECT_EQ(limits[3], 2);  // lengths differ: nothing
  EXPECT_NE(limits[1], 1);
  // The key -4 can't be a position in the limits; the valid pair 7 and 20 after it must still
  // arrive.
  Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetShowNaviRouteNameCountMap(
      env_, nullptr, route_, Ints({-4, 7}), Ints({10, 20}));
  EXPECT_EQ(limits[7], 20);
  EXPECT_NE(limits[3], 2);  // a new map replaces the old
}

TEST_F(RouteNativesJvmTest, SettersReachOnlyARouteOverlay) {
  // In turn the route overlay, a registered overlay of another type, the zero handle, and a number
  // far above the route's handle that stands for an unknown one. Each setter has to return
  // normally for all four.
  for (jlong handle : {route_, line_, jlong{0}, route_ + 500}) {
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetCar2DPosition(env_, nullptr, handle, 4, 0.5f);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetCar3DPosition(env_, nullptr, handle, 6, 1.5f);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeAddRouteName(env_, nullptr, handle);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetLineWidthScale(env_, nullptr, handle, 2.5f);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetLine2DWidth(env_, nullptr, handle, 8, 3);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetShowArrow(env_, nullptr, handle, 2);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetArrow3DTexture(env_, nullptr, handle, 13);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetHighlightType(env_, nullptr, handle, 2);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetSelectStatus(env_, nullptr, handle, JNI_TRUE);
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetArrowFlow(env_, nullptr, handle, JNI_TRUE);
    // A null bean on an overlay that has no route item, so there is neither a value to read nor an
    // item to change.
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetRouteItemParam(env_, nullptr, handle, nullptr);
    // An engine id of 0 finds no engine: nothing is removed.
    Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeRemoveRouteName(env_, nullptr, handle, 0);
  }
  // Only the route overlay took them (the others are no route overlays or
  // unknown handles); without a route its items and car stay as they are.
  EXPECT_EQ(Inner()->highlightType(), 2);
  // The car positions set in the loop had no route to act on, so they leave no flagged 2D data
  // behind.
  EXPECT_TRUE(Inner()->flagged2D().empty());
}

}  // namespace
}  // namespace orvo_jni
