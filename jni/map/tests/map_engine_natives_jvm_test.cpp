// The setting and data natives of GLMapEngine in a real Java VM, over an
// engine that notes each operation it gets: which operation, its arguments
// in order, and nothing at all for a map id that finds no map.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "OrvoCommon/tile/vector_layer_style.h"
#include "app/image_decoder.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/map_view_entry.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "jni/engine/tests/scripted_engine.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {
namespace {

using scripted::CallLog;

// Joins the parts with commas. The comma goes in only once something has been written, so a single
// part stays bare and an empty list gives an empty string. Expected lines therefore carry no
// spaces: {"3", "1"} becomes 3,1.
std::string Args(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ",";
    out += p;
  }
  return out;
}
// Takes the widest signed integer, so ids, counts and single bytes share one spelling; a uint8_t
// of 9 is printed as the number 9, not as a character.
std::string I(long long v) { return std::to_string(v); }
// Four fixed decimals let floats be compared as text: 0.1f is not exactly 0.1 but still prints as
// 0.1000. The buffer leaves 26 characters for the sign and whole digits, and snprintf cuts off
// anything longer.
std::string F(double v) {
  char text[32];
  snprintf(text, sizeof text, "%.4f", v);
  return text;
}
std::string B(bool v) { return v ? "1" : "0"; }
// Shows both what the pointer held and the length that came with it, so a null array with 0
// (null/0) stays distinct from an empty one ([]/0). Bytes are split by colons because commas
// already separate arguments: {1, 2, 3} gives [1:2:3]/3.
std::string Bytes(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr) return "null/" + I(length);
  std::string out;
  for (int32_t i = 0; i < length; ++i) out += I(bytes[i]) + (i + 1 < length ? ":" : "");
  return "[" + out + "]/" + I(length);
}
// Prints red, green, blue, alpha in that order, while the Java colour ints of the tests hold alpha
// in the top byte. A channel mix-up in the conversion thus shows up as a different text.
std::string C(const OrvoColor4f& c) { return "(" + Args({F(c.red), F(c.green), F(c.blue), F(c.alpha)}) + ")"; }

// Notes every setting operation as "name(arguments)".
class RecordingEngine : public scripted::ScriptedEngine {
 public:
  // The same log goes to the base class and to this one, so their entries share one sequence. The
  // log is borrowed and has to outlive the engine.
  explicit RecordingEngine(CallLog* log) : ScriptedEngine(log), log_(log) {}

// The operation's name is turned into text by the preprocessor, so the logged name is the
// overridden one, and override makes the build fail if the base class has no such virtual method.
#define NOTE_SWITCH(OP) \
  void OP(int32_t id, bool on) override { note(#OP, {I(id), B(on)}); }
  NOTE_SWITCH(setStyleChangeGradualEnable)
  NOTE_SWITCH(setRoadArrowEnable)
  NOTE_SWITCH(setTrafficEnable)
  NOTE_SWITCH(setLabelEnable)
  NOTE_SWITCH(setAllContentEnable)
  NOTE_SWITCH(setBuildingEnable)
  NOTE_SWITCH(setIndoorEnable)
  NOTE_SWITCH(setOfflineDataEnable)
  NOTE_SWITCH(setHighlightSubwayEnable)
  NOTE_SWITCH(setBuildingTextureEnable)
  NOTE_SWITCH(setOpenLayerEnable)
#undef NOTE_SWITCH

  void setParameter(int32_t id, int32_t p, int32_t a, int32_t b, int32_t c, int32_t d) override {
    note("setParameter", {I(id), I(p), I(a), I(b), I(c), I(d)});
  }
  bool setMapModeAndStyle(int32_t id, int32_t mode, int32_t style) override {
    note("setMapModeAndStyle", {I(id), I(mode), I(style)});
    // Answers true so that a false seen by a test must come from the native itself, for a short
    // array or a missing map.
    return true;
  }
  void getMapModeState(OrvoMapModeStateRecord* out, int32_t id, bool which) override {
    note("getMapModeState", {I(id), B(which)});
    // Fills the record with 10, 20, 30, 40, 50. Five different values let a test tell the first
    // element from the last after the copy into a Java array.
    for (int i = 0; i < 5; ++i) out->values[i] = 10 * (i + 1);
  }
  void setSrvViewStateBoolValue(int32_t id, int32_t state, bool value) override {
    note("setSrvViewStateBoolValue", {I(id), I(state), B(value)});
  }
  bool getSrvViewStateBoolValue(int32_t id, int32_t state) override {
    note("getSrvViewStateBoolValue", {I(id), I(state)});
    // True for state 7 alone, so asking for 7 and then 8 shows that the native passes on the
    // engine's answer rather than a constant.
    return state == 7;
  }
  void setServiceViewRect(int32_t id, const OrvoServiceViewRect* r) override {
    note("setServiceViewRect",
         {I(id), I(r->x), I(r->y), I(r->width), I(r->height), I(r->screenWidth), I(r->screenHeight)});
  }
  void setProjectionCenter(int32_t id, float x, float y) override { note("setProjectionCenter", {I(id), F(x), F(y)}); }
  void setMapBackgroundColor(int32_t id, float r, float g, float b, float a) override {
    note("setMapBackgroundColor", {I(id), F(r), F(g), F(b), F(a)});
  }
  void setRenderListenerStatus(int32_t id, int32_t status) override {
    note("setRenderListenerStatus", {I(id), I(status)});
  }
  void setNaviLabelEnable(int32_t id, bool on, int32_t a, int32_t b) override {
    note("setNaviLabelEnable", {I(id), B(on), I(a), I(b)});
  }
  void initOpenLayer(int32_t id, const uint8_t* bytes, int32_t n) override {
    note("initOpenLayer", {I(id), Bytes(bytes, n)});
  }
  void setSkyTexture(int32_t id, const uint8_t* bytes, int32_t n) override {
    note("setSkyTexture", {I(id), Bytes(bytes, n)});
  }
  void setBackgroundTexture(int32_t id, const uint8_t* bytes, int32_t n) override {
    note("setBackgroundTexture", {I(id), Bytes(bytes, n)});
  }
  void setCustomStyleTexture(int32_t id, const uint8_t* bytes, int32_t n) override {
    note("setCustomStyleTexture", {I(id), Bytes(bytes, n)});
  }
  bool checkCustomStyleData(const uint8_t* bytes, int32_t n) override {
    // The operation has no map id, so the entry starts directly with the bytes. The answer depends
    // on the length alone: two bytes pass, and a null array with length 0 fails.
    note("checkCustomStyleData", {Bytes(bytes, n)});
    return n == 2;
  }
  void setCustomStyleData(int32_t id, const uint8_t* bytes, int32_t n, int32_t kind) override {
    note("setCustomStyleData", {I(id), Bytes(bytes, n), I(kind)});
  }
  void setCustomThirdLayerStyle(const char* style, int32_t n) override {
    // Builds the text from pointer and length instead of reading up to a terminator, so a wrong
    // length changes the logged text as well as the number after it.
    note("setCustomThirdLayerStyle", {std::string(style, static_cast<size_t>(n)), I(n)});
  }
  void setVectorOverlayPath(int32_t id, const char* path) override { note("setVectorOverlayPath", {I(id), path}); }
  void setTrafficTextureAllInOne(int32_t id, const uint8_t* bytes, int32_t n) override {
    note("setTrafficTextureAllInOne", {I(id), Bytes(bytes, n)});
  }
  void setTrafficTexture(int32_t id, uint8_t* bytes, int32_t n, const OrvoColor4f& c1, const OrvoColor4f& c2,
                         const OrvoColor4f& c3, const OrvoColor4f& c4, const OrvoColor4f& c5) override {
    // Notes only whether there were bytes, not their values; the cases that use this look at the
    // length and at the order of the five colours.
    note("setTrafficTexture", {I(id), bytes != nullptr ? "bytes" : "null", I(n), C(c1), C(c2), C(c3), C(c4), C(c5)});
  }
  bool setIndoorBuildingToBeActive(int32_t id, const char* a, int32_t b, const char* c) override {
    note("setIndoorBuildingToBeActive", {I(id), a, I(b), c});
    return true;
  }
  void addGestureMessage(int32_t id, const OrvoGestureTapRecord* t) override {
    note("addGestureMessage", {I(id), I(t->type), F(t->value1), F(t->value2), F(t->value3), F(t->value4)});
  }
  void setCurrentLocation(double latitude, double longitude) override {
    note("setCurrentLocation", {F(latitude), F(longitude)});
  }
  void switchLanguage(const std::string& language) override { note("switchLanguage", {language}); }

  // Data operations.
  std::string addNativeOverlay(int32_t id) override {
    note("addNativeOverlay", {I(id)});
    return "arrow-1";
  }
  bool updateNativeArrowOverlay(int32_t id, const std::string& name, const OrvoArrowOverlayOptions* o) override {
    std::string points;
    // The colon is added only when points already holds text, which keeps the first number without
    // a separator and an empty list as [].
    for (int32_t v : o->points) points += (points.empty() ? "" : ":") + I(v);
    // Of the values only indexes 0 and 5 are noted, the two ends of the run of six ints that the
    // test passes as 5, 0, 0, 0, 0, 6. A run shifted by one would log a 0 in one of the two
    // places.
    note("updateNativeArrowOverlay",
         {I(id), name, F(o->value), I(o->values[0]), I(o->values[5]), "[" + points + "]", B(o->flag)});
    return true;
  }
  void removeNativeOverlay(int32_t id, const std::string& name) override { note("removeNativeOverlay", {I(id), name}); }
  void removeNativeAllOverlay(int32_t id) override { note("removeNativeAllOverlay", {I(id)}); }
  void clearNativeOverlays(int32_t id) override { note("clearNativeOverlays", {I(id)}); }
  bool createTextureFromImage(int32_t id, const std::shared_ptr<orvo_app::IDecodedImage>& image, int32_t* texture,
                              bool flag) override {
    // A missing image and an image without pixels are logged alike as empty. The pointer is tested
    // first, since pixels() is called through it.
    const bool has = image != nullptr && image->pixels() != nullptr;
    note("createTextureFromImage", {I(id), has ? I(image->width()) + "x" + I(image->height()) : "empty", B(flag)});
    // Leaves the texture output unwritten on failure, so the -1 the tests expect from the native
    // cannot be a number set here.
    if (!has) return false;
    *texture = 42;
    return true;
  }
  // Hands out the address of a member, so the provider lives exactly as long as this engine, and a
  // test can change its size between calls.
  IOrvoScreenShotProvider* getScreenShotProvider() override { return &shots; }
  bool getCurTileIds(std::vector<uint64_t>* keys, int32_t mode) override {
    note("getCurTileIds", {I(mode)});
    *keys = tileKeys;
    return true;
  }
  int32_t hideBuildings(const std::vector<veld::MapHidePoint>& polygon) override {
    std::string points;
    for (const veld::MapHidePoint& p : polygon) points += "(" + Args({F(p.x), F(p.y), F(p.z)}) + ")";
    note("hideBuildings", {points});
    // A fixed 6, so that the engine's own answer is told apart from the -1 the native gives when
    // there is no map.
    return 6;
  }
  void showHideBuildings(int32_t id) override { note("showHideBuildings", {I(id)}); }
  void addPoiFilter(int32_t id, int32_t type, const std::string& key, const OrvoPoiFilterRecord* r) override {
    std::string area;
    for (double v : r->area) area += (area.empty() ? "" : ":") + F(v);
    note("addPoiFilter", {I(id), I(type), key, area});
  }
  void removePoiFilter(int32_t id, int32_t group, const std::string& key) override {
    note("removePoiFilter", {I(id), I(group), key});
  }
  void clearPoiFilter(int32_t id) override { note("clearPoiFilter", {I(id)}); }
  orvo_app::OverlayWrapper* createOverlay(int32_t id, int32_t type) override {
    note("createOverlay", {I(id), I(type)});
    // Only type 1 yields an overlay. The null for other types lets a test check that the native
    // turns it into id 0 instead of registering it.
    if (type != 1) return nullptr;
    return std::make_unique<orvo_app::OverlayWrapper>(nullptr).release();  // the caller owns it
  }

  // Screenshots of a set size, whatever rectangle is asked for (0 x 0: no
  // pixels); each pixel holds its index.
  struct Shots : IOrvoScreenShotProvider {
    int32_t width = 0;
    int32_t height = 0;
    // A non-zero size overrides the computed one, so a shot can claim more pixels than its buffer
    // holds: 2 x 3 pixels need 24 bytes, and a size of 8 covers just two of them.
    uint32_t size = 0;  // 0: width x height x 4
    OrvoScreenShot getScreenShot(double, double, double, double) override {
      OrvoScreenShot shot;
      // With both sides 0 the shot goes back as constructed, without a buffer and without the
      // valid mark being set here.
      if (width == 0 && height == 0) return shot;
      shot.valid = 1;
      shot.width = width;
      shot.height = height;
      shot.size = size != 0 ? size : static_cast<uint32_t>(width * height * 4);
      // A new buffer for each shot, of exactly the size reported. It leaves with the returned
      // shot; this provider keeps no pointer to it.
      shot.pixels = static_cast<uint8_t*>(malloc(shot.size));
      // The bound i + 4 <= size keeps the last write inside the buffer even if size is no multiple
      // of 4. For 2 x 3 pixels it writes the indexes 0 to 5, so the last pixel reads 5.
      for (uint32_t i = 0; i + 4 <= shot.size; i += 4) {
        const uint32_t index = i / 4;
        memcpy(shot.pixels + i, &index, 4);
      }
      return shot;
    }
  } shots;
  // Set by a test before it asks for the tile ids; getCurTileIds copies the list out and leaves
  // this one as it was.
  std::vector<uint64_t> tileKeys;

 private:
  // Builds each entry as name(arguments), the exact text the tables of expected lines are written
  // in. Changing the format here means changing those tables too.
  void note(const char* name, std::initializer_list<std::string> args) {
    log_->add(std::string(name) + "(" + Args(args) + ")");
  }
  CallLog* log_;
};

// Gives each test a live VM, a registered map over a RecordingEngine and an empty log. Tests call
// the natives directly as C functions with the fixture's env_, and build their Java arguments with
// the helpers below.
class MapSettingNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // The natives need the runtime loaded before the first call. As this is a fatal check, a
    // failed load skips the test body.
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    // Native code that does not return to Java keeps its local references, and the tables create
    // many of them. The frame collects them, so that TearDown can drop them all at once.
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    auto engine = std::make_unique<RecordingEngine>(&log_);
    // The raw pointer has to be taken before the next line moves the engine into its holder, after
    // which engine would be null.
    engine_ = engine.get();
    map_ = addNativeEngine(CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(engine), 0)), nullptr);
    // Drops whatever was noted while the map was set up, so a test that compares the whole log
    // starts from nothing.
    log_.clear();
  }
  void TearDown() override {
    // The engine writes to log_, so the map is removed here while the fixture's members still
    // exist, and before the base class takes down its part.
    nativeEngines().remove(map_);
    // Passing null means no reference is carried over; every Java object made in the frame is
    // unusable from here on.
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  // Makes a Java array of exactly as many elements as the list has, so the length a native reports
  // can be checked against the literal in the test.
  jbyteArray NewBytes(std::initializer_list<jbyte> bytes) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), bytes.begin());
    return array;
  }
  jintArray NewInts(std::initializer_list<jint> values) {
    jintArray array = env_->NewIntArray(static_cast<jsize>(values.size()));
    env_->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.begin());
    return array;
  }
  jstring Text(const char* text) { return env_->NewStringUTF(text); }

  jobject LatLng(double latitude, double longitude) {
    jclass c = env_->FindClass("com/orvo/api/maps/model/LatLng");
    return env_->NewObject(c, env_->GetMethodID(c, "<init>", "(DD)V"), latitude, longitude);
  }
  jobject ArrayList(std::initializer_list<jobject> items) {
    jclass c = env_->FindClass("java/util/ArrayList");
    jobject list = env_->NewObject(c, env_->GetMethodID(c, "<init>", "()V"));
    // Generic types are erased in Java signatures, so add takes a plain Object whatever the list
    // is meant to hold.
    jmethodID add = env_->GetMethodID(c, "add", "(Ljava/lang/Object;)Z");
    for (jobject item : items) {
      env_->CallBooleanMethod(list, add, item);
      // Checked after each add, because most JNI calls must not be made while an exception is
      // pending. It is EXPECT and not ASSERT, since the fatal form returns without a value and
      // cannot be used in a function that returns one.
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    return list;
  }
  jobject Bitmap(int width, int height, const char* config) {
    jclass bitmapClass = env_->FindClass("android/graphics/Bitmap");
    jclass configClass = env_->FindClass("android/graphics/Bitmap$Config");
    // The configuration is an enum constant, which Java keeps as a static field named after it;
    // config must therefore be spelled exactly, such as ARGB_8888.
    jobject cfg = env_->GetStaticObjectField(
        configClass, env_->GetStaticFieldID(configClass, config, "Landroid/graphics/Bitmap$Config;"));
    jmethodID create = env_->GetStaticMethodID(bitmapClass, "createBitmap",
                                               "(IILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
    jobject bitmap = env_->CallStaticObjectMethod(bitmapClass, create, width, height, cfg);
    EXPECT_FALSE(env_->ExceptionCheck());
    return bitmap;
  }

  CallLog log_;
  // Borrowed, for changing what the engine answers during a test; the registered map holds the
  // engine itself.
  RecordingEngine* engine_ = nullptr;
  // A registry id and not an address, which is why tests can pass map_ + 1000 as an id that simply
  // finds nothing.
  int64_t map_ = 0;
};

// Pastes the Java class path in front of a method name to form the exported JNI symbol, so
// N(nativeSetSkyTexture) names the C function that Java would bind to.
#define N(NAME) Java_com_tessarin_base_qx_tarn_GLMapEngine_##NAME

// Runs a table: each case calls natives, and the whole log must equal its expected lines, so an
// extra, missing or reordered operation fails as well as a wrong argument. Each case then runs
// again with ids that find no map.
TEST_F(MapSettingNativesJvmTest, EveryNativeCallsItsOperationWithItsArgumentsAndNothingWithoutAMap) {
  struct Case {
    const char* what;
    // std::function lets lambdas with and without captures share one table; those that build Java
    // objects need this, and the colour case refers to the locals below.
    std::function<void(JNIEnv*, jint, jlong)> call;
    // The complete log in order. An empty list is a real expectation: the call must reach no
    // operation at all.
    std::vector<std::string> want;
  };
  // Opaque blue and half-transparent red, for the colour order.
  const jint blue = static_cast<jint>(0xFF0000FFu);
  // Written as unsigned and cast, because with the top bit set the value does not fit a positive
  // jint. Its alpha byte 0x80 is 128, and 128 / 255 = 0.50196, hence the 0.5020 in halfRedF.
  const jint halfRed = static_cast<jint>(0x80FF0000u);
  const jint green = static_cast<jint>(0xFF00FF00u);
  const std::string blueF = "(0.0000,0.0000,1.0000,1.0000)";
  const std::string halfRedF = "(1.0000,0.0000,0.0000,0.5020)";
  const std::string greenF = "(0.0000,1.0000,0.0000,1.0000)";
  const std::string zeroF = "(0.0000,0.0000,0.0000,0.0000)";
  const std::vector<Case> cases = {
      {"gradual",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetStyleChangeGradualEnable)
         (e, nullptr, id, h, 1);
       },
       {"setStyleChangeGradualEnable(3,1)"}},
      {"arrow",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetRoadArrowEnable)
         (e, nullptr, id, h, 0);
       },
       {"setRoadArrowEnable(3,0)"}},
      // Any non-zero boolean byte is true.
      {"traffic",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetTrafficEnable)
         (e, nullptr, id, h, 2);
       },
       {"setTrafficEnable(3,1)"}},
      {"label",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetLabelEnable)
         (e, nullptr, id, h, 1);
       },
       {"setLabelEnable(3,1)"}},
      {"all",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetAllContentEnable)
         (e, nullptr, id, h, 1);
       },
       {"setAllContentEnable(3,1)"}},
      {"building",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetBuildingEnable)
         (e, nullptr, id, h, 0);
       },
       {"setBuildingEnable(3,0)"}},
      {"indoor",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetIndoorEnable)
         (e, nullptr, id, h, 1);
       },
       {"setIndoorEnable(3,1)"}},
      {"offline",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetOfflineDataEnable)
         (e, nullptr, id, h, 1);
       },
       {"setOfflineDataEnable(3,1)"}},
      {"subway",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetHighlightSubwayEnable)
         (e, nullptr, id, h, 1);
       },
       {"setHighlightSubwayEnable(3,1)"}},
      {"building texture",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetBuildingTextureEnable)
         (e, nullptr, id, h, 1);
       },
       {"setBuildingTextureEnable(3,1)"}},
      {"open layer",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetOpenLayerEnable)
         (e, nullptr, id, h, 1);
       },
       {"setOpenLayerEnable(3,1)"}},
      // The road switch is parameter 79, exactly as setParameter(79, 1, 1, 0, 0).
      {"show road",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetMapContentShowRoad)
         (e, nullptr, id, h, 1);
       },
       {"setParameter(3,79,1,1,0,0)"}},
      {"parameter 79",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetParameter)
         (e, nullptr, id, h, 79, 1, 1, 0, 0);
       },
       {"setParameter(3,79,1,1,0,0)"}},
      {"poi language",
       [](JNIEnv* e, jint id, jlong h) {
         // With the switch off the expected entry has 0 and then 1, so these two arguments can be
         // told apart, unlike in the road case, where both are 1.
         N(nativeSetI18nPoiLocalLanguage)
         (e, nullptr, id, h, 0);
       },
       {"setParameter(3,1049,0,1,0,0)"}},
      {"view state",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetSrvViewStateBoolValue)
         (e, nullptr, id, h, 12, 1);
       },
       {"setSrvViewStateBoolValue(3,12,1)"}},
      {"service rect",
       [](JNIEnv* e, jint id, jlong h) {
         // Six different numbers, so that any two swapped fields of the rectangle change the
         // logged line.
         N(nativeSetServiceViewRect)
         (e, nullptr, id, h, 1, 2, 3, 4, 5, 6);
       },
       {"setServiceViewRect(3,1,2,3,4,5,6)"}},
      {"projection",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetProjectionCenter)
         (e, nullptr, id, h, 0.5f, 0.25f);
       },
       {"setProjectionCenter(3,0.5000,0.2500)"}},
      {"background",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetMapBackgroundColor)
         (e, nullptr, id, h, 0.1f, 0.2f, 0.3f, 0.4f);
       },
       {"setMapBackgroundColor(3,0.1000,0.2000,0.3000,0.4000)"}},
      // The status is always 1, whatever Java passes.
      {"render listener",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetRenderListenerStatus)
         (e, nullptr, id, h, 0);
       },
       {"setRenderListenerStatus(3,1)"}},
      {"navi labels",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetNaviLabelEnable)
         (e, nullptr, id, h, 1, 8, 9);
       },
       {"setNaviLabelEnable(3,1,8,9)"}},
      {"tap",
       [](JNIEnv* e, jint id, jlong h) {
         // Java passes only the two coordinates. They must land in value2 and value3, after type 5
         // and a value1 of 1, with value4 left at 0.
         N(nativeAddGestureSingleTapMessage)
         (e, nullptr, id, h, 12.5f, 40.0f);
       },
       {"addGestureMessage(3,5,1.0000,12.5000,40.0000,0.0000)"}},
      // Location and language carry no engine id.
      {"no location",
       [](JNIEnv* e, jint id, jlong h) {
         // A null location still makes the call, with 0 for both fields. Although the operation
         // takes no id, the runs without a map below must log nothing, so the native has to look
         // up the map first.
         N(nativeSetCurrentLocation)
         (e, nullptr, id, h, nullptr);
       },
       {"setCurrentLocation(0.0000,0.0000)"}},
      {"language",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSwitchLanguage)
         (e, nullptr, id, h, Text("zh_TW"));
       },
       {"switchLanguage(zh_TW)"}},
      {"third layer",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSetCustomThirdLayerStyle)
         (e, nullptr, id, h, Text("{}"));
       },
       {"setCustomThirdLayerStyle({},2)"}},
      {"vector path",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSetVectorOverlayPath)
         (e, nullptr, id, h, Text("/v/p"));
       },
       {"setVectorOverlayPath(3,/v/p)"}},
      {"indoor building",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSetIndoorBuildingToBeActive)(e, nullptr, id, h, Text("B1"), 4, Text("F2"));
       },
       {"setIndoorBuildingToBeActive(3,B1,4,F2)"}},
      // Byte arrays: the bytes and the array's length; null gives null and 0,
      // except for the open layer, which skips a null array.
      {"open layer data",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeInitOpenLayer)(e, nullptr, id, h, NewBytes({1, 2, 3}));
       },
       {"initOpenLayer(3,[1:2:3]/3)"}},
      {"open layer null",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeInitOpenLayer)
         (e, nullptr, id, h, nullptr);
       },
       {}},
      {"sky",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSetSkyTexture)
         (e, nullptr, id, h, NewBytes({9}));
       },
       {"setSkyTexture(3,[9]/1)"}},
      {"sky null",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeSetSkyTexture)
         (e, nullptr, id, h, nullptr);
       },
       {"setSkyTexture(3,null/0)"}},
      {"background texture",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSetSetBackgroundTexture)(e, nullptr, id, h, NewBytes({7, 8}));
       },
       {"setBackgroundTexture(3,[7:8]/2)"}},
      {"style texture",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSetCustomStyleTexture)
         (e, nullptr, id, h, NewBytes({5}));
       },
       {"setCustomStyleTexture(3,[5]/1)"}},
      {"traffic all in one",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSetTrafficTextureAllInOne)
         (e, nullptr, id, h, NewBytes({4}));
       },
       {"setTrafficTextureAllInOne(3,[4]/1)"}},
      // The second style block (kind 4) goes before the first (kind 5).
      {"style data both",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeSetCustomStyleData)(e, nullptr, id, h, NewBytes({1}), NewBytes({2, 2}));
       },
       {"setCustomStyleData(3,[2:2]/2,4)", "setCustomStyleData(3,[1]/1,5)"}},
      {"style data first only",
       [this](JNIEnv* e, jint id, jlong h) {
         // A null second block is skipped altogether: no call with kind 4 is made, whereas the
         // texture setters pass a null array on as null/0.
         N(nativeSetCustomStyleData)
         (e, nullptr, id, h, NewBytes({1}), nullptr);
       },
       {"setCustomStyleData(3,[1]/1,5)"}},
      // Traffic colours: c2..c5 first, c1 last; n takes the length's place
      // while it lies within the array, else the array's length holds.
      {"traffic texture",
       [&](JNIEnv* e, jint id, jlong h) {
         // Here n = 2 lies within the three bytes, so 2 is logged. Blue is passed first and comes
         // out last; half red and green move to the front, and the two zeros become fully
         // transparent black.
         N(nativeSetTrafficTexture)(e, nullptr, id, h, NewBytes({1, 2, 3}), 2, blue, halfRed, green, 0, 0);
       },
       {"setTrafficTexture(3,bytes,2," + halfRedF + "," + greenF + "," + zeroF + "," + zeroF + "," + blueF + ")"}},
      {"traffic texture, counts beyond the array",
       [&](JNIEnv* e, jint id, jlong h) {
         // Two counts above the array's length and two below zero, including both ends of the int
         // range. Each must fall back to the length 2, which gives the first four expected lines.
         for (jint n : {17, INT32_MAX, -1, INT32_MIN}) {
           N(nativeSetTrafficTexture)(e, nullptr, id, h, NewBytes({1, 2}), n, 0, 0, 0, 0, 0);
         }
         // Without an array there is no length to fall back on, so the 5 is dropped and null/0 is
         // logged.
         N(nativeSetTrafficTexture)(e, nullptr, id, h, nullptr, 5, 0, 0, 0, 0, 0);
       },
       {"setTrafficTexture(3,bytes,2," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + ")",
        "setTrafficTexture(3,bytes,2," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + ")",
        "setTrafficTexture(3,bytes,2," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + ")",
        "setTrafficTexture(3,bytes,2," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + ")",
        "setTrafficTexture(3,null,0," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + "," + zeroF + ")"}},
  };
  for (const Case& c : cases) {
    log_.clear();
    // The two ids play different parts: 3 is handed through to the engine and shows up in the log,
    // while map_ only selects the engine and never appears there.
    c.call(env_, 3, map_);
    EXPECT_EQ(c.want, log_.lines()) << c.what;
    // Checked for each case, since an exception left pending would disturb the JNI calls of the
    // cases after it.
    EXPECT_FALSE(env_->ExceptionCheck()) << c.what;
    // A zero id and an id no map has reach no engine.
    log_.clear();
    // Both runs share one cleared log, as neither may add a line. The arguments are built afresh,
    // so only the map id differs from the run that succeeded.
    c.call(env_, 3, 0);
    c.call(env_, 3, map_ + 1000);
    EXPECT_TRUE(log_.lines().empty()) << c.what;
  }
}

TEST_F(MapSettingNativesJvmTest, ModesStatesAndChecksAnswerThroughJava) {
  // Fewer than two elements, or no array: false and no call; of three, two are used.
  EXPECT_FALSE(N(nativeSetMapModeAndStyle)(env_, nullptr, 3, map_, NewInts({1})));
  EXPECT_FALSE(N(nativeSetMapModeAndStyle)(env_, nullptr, 3, map_, nullptr));
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_TRUE(N(nativeSetMapModeAndStyle)(env_, nullptr, 3, map_, NewInts({2, 6, 99})));
  EXPECT_EQ(std::vector<std::string>{"setMapModeAndStyle(3,2,6)"}, log_.lines());
  // The array is valid here, so the false can only come from the missing map.
  EXPECT_FALSE(N(nativeSetMapModeAndStyle)(env_, nullptr, 3, 0, NewInts({2, 6})));

  // The mode state comes back as a Java int[5] that outlives the call.
  jintArray state = N(nativeGetMapModeState)(env_, nullptr, 3, map_, 1);
  // Fatal, because the calls below would use a null array if the native had returned none.
  ASSERT_NE(nullptr, state);
  ASSERT_EQ(5, env_->GetArrayLength(state));
  jint values[5] = {};
  env_->GetIntArrayRegion(state, 0, 5, values);
  EXPECT_EQ(10, values[0]);
  EXPECT_EQ(50, values[4]);
  EXPECT_EQ(nullptr, N(nativeGetMapModeState)(env_, nullptr, 3, 0, 1));

  EXPECT_TRUE(N(nativeGetSrvViewStateBoolValue)(env_, nullptr, 3, map_, 7));
  EXPECT_FALSE(N(nativeGetSrvViewStateBoolValue)(env_, nullptr, 3, map_, 8));
  // State 7 is the one the engine answers with true, so this false shows that the engine was not
  // asked.
  EXPECT_FALSE(N(nativeGetSrvViewStateBoolValue)(env_, nullptr, 3, 0, 7));

  EXPECT_TRUE(N(nativeCheckCustomStyleData)(env_, nullptr, 3, map_, NewBytes({1, 2})));
  // The null array does reach the engine, as the log check below shows, and it is the engine that
  // answers false for length 0.
  EXPECT_FALSE(N(nativeCheckCustomStyleData)(env_, nullptr, 3, map_, nullptr));
  EXPECT_FALSE(N(nativeCheckCustomStyleData)(env_, nullptr, 3, 0, NewBytes({1, 2})));
  EXPECT_TRUE(log_.has("checkCustomStyleData(null/0)"));

  // A location object: its two fields, latitude first.
  jclass latLng = env_->FindClass("com/orvo/api/maps/model/LatLng");
  ASSERT_NE(nullptr, latLng);
  jmethodID make = env_->GetMethodID(latLng, "<init>", "(DD)V");
  ASSERT_NE(nullptr, make);
  // The calls above left entries in the log, and the next comparison is with the whole log.
  log_.clear();
  N(nativeSetCurrentLocation)(env_, nullptr, 3, map_, env_->NewObject(latLng, make, 39.9, 116.3));
  EXPECT_EQ(std::vector<std::string>{"setCurrentLocation(39.9000,116.3000)"}, log_.lines());
}

TEST_F(MapSettingNativesJvmTest, DataNativesCarryOverlaysFiltersAndBuildingPolygons) {
  struct Case {
    const char* what;
    std::function<void(JNIEnv*, jint, jlong)> call;
    std::vector<std::string> want;
  };
  const std::string zero = "0.0000";
  const std::vector<Case> cases = {
      {"arrow points",
       [this](JNIEnv* e, jint id, jlong h) {
         // The two arrays are woven together point by point: {1, 2} and {3, 4} become 1:3:2:4. The
         // log puts the float first, although Java passes it after the six ints.
         N(nativeUpdateNativeArrowOverlay)
         (e, nullptr, id, h, Text("a"), NewInts({1, 2}), NewInts({3, 4}), 5, 0, 0, 0, 0, 6, 0.5f, 1);
       },
       {"updateNativeArrowOverlay(3,a,0.5000,5,6,[1:3:2:4],1)"}},
      // Unequal or single-point arrays give an empty point list, the call still made.
      {"arrow unequal",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeUpdateNativeArrowOverlay)
         (e, nullptr, id, h, Text("a"), NewInts({1, 2, 3}), NewInts({3, 4}), 0, 0, 0, 0, 0, 0, 0.0f, 0);
       },
       {"updateNativeArrowOverlay(3,a,0.0000,0,0,[],0)"}},
      {"arrow one point",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeUpdateNativeArrowOverlay)
         (e, nullptr, id, h, Text("a"), NewInts({1}), NewInts({3}), 0, 0, 0, 0, 0, 0, 0.0f, 0);
       },
       {"updateNativeArrowOverlay(3,a,0.0000,0,0,[],0)"}},
      {"remove one",
       [this](JNIEnv* e, jint id, jlong h) {
         N(nativeRemoveNativeOverlay)
         (e, nullptr, id, h, Text("a"));
       },
       {"removeNativeOverlay(3,a)"}},
      {"remove all",
       [](JNIEnv* e, jint id, jlong h) {
         // One Java call makes two engine operations, and the table fixes their order.
         N(nativeRemoveNativeAllOverlay)
         (e, nullptr, id, h);
       },
       {"removeNativeAllOverlay(3)", "clearNativeOverlays(3)"}},
      // Filters: a list of two positions is padded with (0, 0).
      {"poi filter",
       [this](JNIEnv* e, jint id, jlong h) {
         jclass c = e->FindClass("com/orvo/api/maps/model/PoiFilter");
         // Each LatLng is built latitude first but must arrive longitude first: (1.5, 2.5) becomes
         // 2.5:1.5. Two positions fill four of the eight numbers, and the other four are the zeros
         // in the expected line.
         jobject filter = e->NewObject(c, e->GetMethodID(c, "<init>", "(ILjava/util/List;Ljava/lang/String;)V"), 7,
                                       ArrayList({LatLng(1.5, 2.5), LatLng(3.5, 4.5)}), Text("k"));
         N(nativeAddPoiFilter)(e, nullptr, id, h, filter);
       },
       {"addPoiFilter(3,7,k,2.5000:1.5000:4.5000:3.5000:" + zero + ":" + zero + ":" + zero + ":" + zero + ")"}},
      {"poi filter null",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeAddPoiFilter)
         (e, nullptr, id, h, nullptr);
       },
       {}},
      {"poi remove",
       [this](JNIEnv* e, jint id, jlong h) {
         // Java passes only the key; the group 1 in the expected line is supplied by the native.
         N(nativeRemovePoiFilter)
         (e, nullptr, id, h, Text("k"));
       },
       {"removePoiFilter(3,1,k)"}},
      {"poi clear",
       [](JNIEnv* e, jint id, jlong h) {
         N(nativeClearPoiFilter)
         (e, nullptr, id, h);
       },
       {"clearPoiFilter(3)"}},
      {"show buildings",
       [](JNIEnv* e, jint id, jlong h) {
         // The number passed after the handle takes the place of the map id: the log shows 9 and
         // not 3, while the handle still decides whether anything is called.
         N(nativeShowHideBuildings)
         (e, nullptr, id, h, 9);
       },
       {"showHideBuildings(9)"}},
  };
  for (const Case& c : cases) {
    log_.clear();
    c.call(env_, 3, map_);
    EXPECT_EQ(c.want, log_.lines()) << c.what;
    EXPECT_FALSE(env_->ExceptionCheck()) << c.what;
    log_.clear();
    c.call(env_, 3, 0);
    EXPECT_TRUE(log_.lines().empty()) << c.what;
  }

  // Named overlays: only type 4 has one; no map, no string.
  jstring arrow = N(nativeAddNativeOverlay)(env_, nullptr, 3, map_, 4, nullptr);
  ASSERT_NE(nullptr, arrow);
  EXPECT_EQ("arrow-1", javaStringText(env_, arrow));
  jstring other = N(nativeAddNativeOverlay)(env_, nullptr, 3, map_, 3, nullptr);
  // Another type gives an empty string and not null, so a Java caller can tell it from a missing
  // map, which gives null.
  ASSERT_NE(nullptr, other);
  EXPECT_EQ("", javaStringText(env_, other));
  EXPECT_EQ(nullptr, N(nativeAddNativeOverlay)(env_, nullptr, 3, 0, 4, nullptr));

  // Building polygons: longitude, latitude, 0 per element; a null element is (0, 0).
  jclass latLng = env_->FindClass("com/orvo/api/maps/model/LatLng");
  // All elements start as null and only the first is set below, which leaves the second as the
  // null element of the test.
  jobjectArray polygon = env_->NewObjectArray(2, latLng, nullptr);
  env_->SetObjectArrayElement(polygon, 0, LatLng(39.9, 116.3));
  log_.clear();
  EXPECT_EQ(6, N(nativeHideBuildings)(env_, nullptr, 3, map_, polygon));
  EXPECT_EQ(std::vector<std::string>{"hideBuildings((116.3000,39.9000,0.0000)(0.0000,0.0000,0.0000))"}, log_.lines());
  // An empty polygon is still passed on: the result is the engine's 6, not the -1 of a missing
  // map.
  EXPECT_EQ(6, N(nativeHideBuildings)(env_, nullptr, 3, map_, env_->NewObjectArray(0, latLng, nullptr)));
  EXPECT_EQ(-1, N(nativeHideBuildings)(env_, nullptr, 3, 0, polygon));
}

TEST_F(MapSettingNativesJvmTest, TexturesShotsAndTileKeysAreBoundedByWhatTheEngineAndJavaGive) {
  // Textures from RGBA bitmaps, and from RGB_565 ones widened to RGBA where
  // they are imported; another format reaches the engine as an empty image.
  EXPECT_EQ(42, N(nativeCreateTextureFromImage)(env_, nullptr, 3, map_, Bitmap(2, 3, "ARGB_8888"), 0, 0));
  EXPECT_TRUE(log_.has("createTextureFromImage(3,2x3,0)"));
  // The RGB_565 call must log the same text as the call before it, so without clearing, the check
  // would be met by the old entry.
  log_.clear();
  EXPECT_EQ(42, N(nativeCreateTextureFromImage)(env_, nullptr, 3, map_, Bitmap(2, 3, "RGB_565"), 0, 0));
  EXPECT_TRUE(log_.has("createTextureFromImage(3,2x3,0)"));
  // The engine is called and refuses the empty image, and the native reports that refusal as -1.
  EXPECT_EQ(-1, N(nativeCreateTextureFromImage)(env_, nullptr, 3, map_, Bitmap(2, 3, "ALPHA_8"), 0, 0));
  EXPECT_TRUE(log_.has("createTextureFromImage(3,empty,0)"));
  EXPECT_EQ(-1, N(nativeCreateTextureFromImage)(env_, nullptr, 3, map_, nullptr, 0, 0));
  EXPECT_EQ(-1, N(nativeCreateTextureFromImage)(env_, nullptr, 3, 0, Bitmap(2, 3, "ARGB_8888"), 0, 0));
  EXPECT_TRUE(N(nativeAddOverlayTexture)(env_, nullptr, 3, map_, 0, 0, Bitmap(2, 2, "ARGB_8888")));
  // Stricter than the call above: the same format that nativeCreateTextureFromImage widens is
  // turned down by this native.
  EXPECT_FALSE(N(nativeAddOverlayTexture)(env_, nullptr, 3, map_, 0, 0, Bitmap(2, 2, "RGB_565")));
  EXPECT_FALSE(N(nativeAddOverlayTexture)(env_, nullptr, 3, map_, 0, 0, nullptr));

  // Screenshots take the result's own size: 2 x 3 gives int[6]; a clipped
  // shot its own size, whatever Java asked; a size beyond the buffer, none.
  engine_->shots.width = 2;
  engine_->shots.height = 3;
  jintArray shot = N(nativeGetScreenShot)(env_, nullptr, 3, map_, 0, 0, 2, 3);
  ASSERT_NE(nullptr, shot);
  ASSERT_EQ(6, env_->GetArrayLength(shot));
  jint pixels[6] = {};
  env_->GetIntArrayRegion(shot, 0, 6, pixels);
  // Each pixel holds its index, so 5 in the last place shows that all six pixels were copied, in
  // order.
  EXPECT_EQ(5, pixels[5]);
  jintArray clipped = N(nativeGetScreenShot)(env_, nullptr, 3, map_, 0, 0, 1000, 1000);
  ASSERT_NE(nullptr, clipped);
  // The request was for 1000 x 1000, but the engine's shot is 2 x 3, and the array must follow the
  // shot.
  EXPECT_EQ(6, env_->GetArrayLength(clipped));
  engine_->shots.size = 8;  // fewer bytes than 2 x 3 pixels
  EXPECT_EQ(nullptr, N(nativeGetScreenShot)(env_, nullptr, 3, map_, 0, 0, 2, 3));
  // Resets width, height and the size override together; the provider then returns a shot without
  // pixels, for which the native must give null.
  engine_->shots = RecordingEngine::Shots();
  EXPECT_EQ(nullptr, N(nativeGetScreenShot)(env_, nullptr, 3, map_, 0, 0, 2, 3));
  EXPECT_EQ(nullptr, N(nativeGetScreenShot)(env_, nullptr, 3, 0, 0, 0, 2, 3));

  // Tile keys: two ints each, low word first, at most capacity / 2 and
  // length / 2 keys.
  engine_->tileKeys = {0x0000000500000007ull, 0xFFFFFFFF80000001ull, 9};
  // Filled with -1 so that places the native does not write can be recognised afterwards.
  jintArray out = NewInts({-1, -1, -1, -1, -1, -1, -1, -1});
  N(nativeGetCurTileIDs)(env_, nullptr, 3, map_, out, 100);
  jint words[8] = {};
  env_->GetIntArrayRegion(out, 0, 8, words);
  EXPECT_EQ(7, words[0]);
  EXPECT_EQ(5, words[1]);
  EXPECT_EQ(static_cast<jint>(0x80000001u), words[2]);
  EXPECT_EQ(-1, words[3]);
  EXPECT_EQ(9, words[4]);
  EXPECT_EQ(0, words[5]);
  EXPECT_EQ(-1, words[6]);  // past the three keys
  jintArray three = NewInts({-1, -1, -1});
  // The array's length is the limit here: 3 / 2 = 1 key, although the capacity 10 would allow
  // five. The odd third element must stay untouched, since half a key is never written.
  N(nativeGetCurTileIDs)(env_, nullptr, 3, map_, three, 10);
  jint small[3] = {};
  env_->GetIntArrayRegion(three, 0, 3, small);
  EXPECT_EQ(7, small[0]);
  EXPECT_EQ(5, small[1]);
  EXPECT_EQ(-1, small[2]);  // one key only
  jintArray capped = NewInts({-1, -1, -1, -1});
  // Now the capacity is the limit: 3 / 2 = 1 key, although four elements have room for two.
  N(nativeGetCurTileIDs)(env_, nullptr, 3, map_, capped, 3);
  env_->GetIntArrayRegion(capped, 0, 3, small);
  EXPECT_EQ(-1, small[2]);  // capacity 3: one key
  N(nativeGetCurTileIDs)(env_, nullptr, 3, map_, nullptr, 10);
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(MapSettingNativesJvmTest, OverlaysAndManagersAreRegistryIds) {
  const jlong overlay = N(nativeCreateOverlay)(env_, nullptr, 3, map_, 1);
  ASSERT_NE(0, overlay);
  // The value given to Java is an id that the registry resolves, so the overlay can be found by it
  // until it is destroyed.
  EXPECT_NE(nullptr, nativeOverlays().find(overlay));
  EXPECT_EQ(0, N(nativeCreateOverlay)(env_, nullptr, 3, map_, 7));  // no overlay of that type
  EXPECT_EQ(0, N(nativeCreateOverlay)(env_, nullptr, 3, 0, 1));
  // Destroying needs no map handle, only the overlay's id; the check after it shows that the id no
  // longer finds anything.
  N(nativeDestroyOverlay)(env_, nullptr, 3, overlay);
  EXPECT_EQ(nullptr, nativeOverlays().find(overlay));
  N(nativeDestroyOverlay)(env_, nullptr, 3, overlay);  // a second time, or a made-up id: nothing
  N(nativeDestroyOverlay)(env_, nullptr, 3, 123456789);
  // Without a view there is no manager.
  EXPECT_EQ(0, N(nativeGetGlOverlayMgrPtr)(env_, nullptr, 3, map_));
  EXPECT_EQ(0, N(nativeGetGlOverlayMgrPtr)(env_, nullptr, 3, 0));
}

// The host's third-layer style document reaches a real engine object's
// vector layer style store, each one replacing the last.
class ThirdLayerStyleJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(16));
    auto engine = std::make_unique<VeldOrvoEngine>(true);
    // Borrowed from the engine and read before the engine is moved away on the next line. It is
    // valid only while the map stays registered.
    store_ = engine->getCustomLayerStyleHolder();
    map_ = addNativeEngine(CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(engine), 0)), nullptr);
  }
  void TearDown() override {
    nativeEngines().remove(map_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  orvo_common::VectorLayerStyleStore* store_ = nullptr;
  int64_t map_ = 0;
};

TEST_F(ThirdLayerStyleJvmTest, EachDocumentFromJavaReplacesTheStore) {
  ASSERT_NE(store_, nullptr);
  // Two top-level names make two entries, and water counts although its style is empty. The lookup
  // of roads then shows that the nested line width was read as well.
  N(nativeSetCustomThirdLayerStyle)
  (env_, nullptr, 1, map_, env_->NewStringUTF(R"({"roads":{"line":{"name":"r","lineWidth":3}},"water":{}})"));
  EXPECT_EQ(store_->size(), 2u);
  EXPECT_EQ(orvo_common::FindVectorLayerStyle(*store_, "roads").line.lineWidth.value, 3);
  N(nativeSetCustomThirdLayerStyle)(env_, nullptr, 1, map_, env_->NewStringUTF(R"({"rail":{}})"));
  EXPECT_EQ(store_->size(), 1u);
  // Looking up a name that is no longer stored gives a width of 0 instead of 3, so nothing of the
  // first document has survived.
  EXPECT_EQ(orvo_common::FindVectorLayerStyle(*store_, "roads").line.lineWidth.value, 0);
  // A document that is an array has no named layers, and it empties the store instead of leaving
  // the previous entry in place.
  N(nativeSetCustomThirdLayerStyle)(env_, nullptr, 1, map_, env_->NewStringUTF("[]"));
  EXPECT_EQ(store_->size(), 0u);
  N(nativeSetCustomThirdLayerStyle)(env_, nullptr, 1, map_, nullptr);
  EXPECT_EQ(store_->size(), 0u);
}

// The same through Java: the host's GLMapEngine.nativeSetCustomThirdLayerStyle
// bound to the native reaches the store with the arguments Java passes.
TEST_F(ThirdLayerStyleJvmTest, JavasCallReachesTheStore) {
  ASSERT_NE(store_, nullptr);
  jclass engineClass = env_->FindClass("com/tessarin/base/qx/tarn/GLMapEngine");
  ASSERT_NE(engineClass, nullptr);
  // The casts are there because some versions of jni.h declare these fields as plain char
  // pointers. The signature stands for int, long and String with no result, and must match the
  // Java declaration exactly for the binding to succeed.
  const JNINativeMethod method = {const_cast<char*>("nativeSetCustomThirdLayerStyle"),
                                  const_cast<char*>("(IJLjava/lang/String;)V"),
                                  reinterpret_cast<void*>(&N(nativeSetCustomThirdLayerStyle))};
  // Binds the Java method to this function directly, so the VM does not have to find an exported
  // symbol by name.
  ASSERT_EQ(env_->RegisterNatives(engineClass, &method, 1), 0);
  jmethodID set = env_->GetStaticMethodID(engineClass, "nativeSetCustomThirdLayerStyle", "(IJLjava/lang/String;)V");
  ASSERT_NE(set, nullptr);
  // The call is variadic, so nothing converts the arguments to the Java types; the braces give
  // each one the exact width that the signature promises.
  env_->CallStaticVoidMethod(engineClass, set, jint{1}, jlong{map_},
                             env_->NewStringUTF(R"({"roads":{"line":{"name":"r","lineWidth":3}}})"));
  // Fatal, because the store checks would mean little, and further JNI calls would be invalid,
  // with an exception pending.
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(store_->size(), 1u);
  EXPECT_EQ(orvo_common::FindVectorLayerStyle(*store_, "roads").line.lineWidth.value, 3);
  env_->CallStaticVoidMethod(engineClass, set, jint{1}, jlong{map_}, env_->NewStringUTF("[]"));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(store_->size(), 0u);
  // Undoes the binding, so the class does not keep pointing at the function after this test.
  EXPECT_EQ(env_->UnregisterNatives(engineClass), 0);
}

#undef N

}  // namespace
}  // namespace orvo_jni
