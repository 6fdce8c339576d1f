// The lifecycle natives of GLMapEngine with a real VM: the records built
// from the Java arguments, a map's creation and teardown through its id,
// and the neutral answers for ids that find no map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_context.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/orvo_engine_handle.h"
#include "jni/engine/engine_natives.h"
#include "jni/engine/java_behavior_tracker.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "jni/engine/tests/scripted_engine.h"
#include "jni/values/java_ref_holders.h"
#include "map_modules/business/event_track_manager.h"
#include "platform/log.h"

namespace orvo_jni {
namespace {

using scripted::CallLog;

// Every test runs inside a JNI local frame, so the objects made by Str, New and LatLng need no
// deletion of their own. They are valid only until TearDown pops the frame.
class LifecycleNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(64));
  }
  void TearDown() override {
    // The null argument carries no reference out of the frame. The frame is popped before the base
    // class tears down.
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  jstring Str(const char* text) { return env_->NewStringUTF(text); }
  jobject New(const char* classPath) {
    jclass c = env_->FindClass(classPath);
    // Needs a class with a constructor without arguments. An unknown class gives null with a Java
    // exception pending, so callers assert the result before using it.
    return c != nullptr ? env_->NewObject(c, env_->GetMethodID(c, "<init>", "()V")) : nullptr;
  }
  jobject LatLng(double latitude, double longitude) {
    jclass c = env_->FindClass("com/orvo/api/maps/model/LatLng");
    // The signature takes two doubles, latitude first; swapped arguments would pass unnoticed
    // here.
    return env_->NewObject(c, env_->GetMethodID(c, "<init>", "(DD)V"), latitude, longitude);
  }
};

// A host object is kept only when it is of the class whose methods the
// native side calls on it: the engine callback and the behaviour tracker
// of any other class are refused with a log line and change nothing (the
// callback set before stays), so no thread ever calls a method of one class
// on an object of another.
TEST_F(LifecycleNativesJvmTest, HostObjectsOfAnotherClassAreRefused) {
  CallLog log;
  const jlong map = scripted::AddScriptedMap(&log);
  jobject engine = New("com/tessarin/base/qx/tarn/GLMapEngine");
  ASSERT_NE(nullptr, engine);
  // A plain object, a string and another SDK class: being a class of the same library is not
  // enough to be accepted.
  const jobject wrongs[] = {New("java/lang/Object"), Str("callback"), New("com/tessarin/base/qx/tarn/MapPoi")};
  log.clear();
  for (jobject wrong : wrongs) {
    ASSERT_NE(nullptr, wrong);
    // A fresh capture in each round means every refusal has to write its own line.
    platform::LogCapture captured;
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, map, wrong);
    EXPECT_TRUE(captured.Contains(platform::kMapcoreLogTag,
                                  "nativeInitOrvoEngineCallback refused a host object that is not a "
                                  "com/tessarin/base/qx/tarn/GLMapEngine"));
  }
  EXPECT_TRUE(log.lines().empty());
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, map, engine);
  // Three calls leave two lines: the right object is set, the wrong one is dropped without a trace
  // in the adaptor, and null is accepted and clears the callback.
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, map, wrongs[0]);
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, map, nullptr);
  EXPECT_EQ((std::vector<std::string>{"setJavaCallback(object)", "setJavaCallback(null)"}), log.lines());
  // Destroyed while log is still in scope, because the scripted objects write to it when they are
  // deleted.
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map);

  for (jobject wrong : wrongs) {
    platform::LogCapture captured;
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetBehaviorTracker(env_, nullptr, wrong);
    EXPECT_TRUE(captured.Contains(platform::kMapcoreLogTag,
                                  "nativeSetBehaviorTracker refused a host object that is not a "
                                  "com/tessarin/base/qx/tarn/BehaviorTracker"));
    // No tracker was installed before, so a refused one must leave the place empty.
    EXPECT_EQ(nullptr, veld::IBehaviorTracker::Installed());
  }
}

TEST_F(LifecycleNativesJvmTest, InitRecordsTakeTheirTextsInTheirPlaces) {
  InitParamStrings strings;
  const char* texts[10] = {"/data/root", "s2", "s3", "/data/offline", "s5", "s6", "s7", "s8", "s9", "s10"};
  for (int i = 0; i < 10; ++i) strings.values[i] = Str(texts[i]);

  // The second text of the record stays empty, so the later ones move up by one: values[1], "s2",
  // lands in text3 and values[6], "s7", in text8. Of the two numbers, 3 becomes the setting and 2
  // the language index, while mode is 1 and comes from neither.
  EngineInitParams params = initParamRecord(env_, strings, 3, 2, LatLng(39.9087, 116.3975));
  EXPECT_EQ((std::vector<std::string>{"/data/root", "", "s2", "s3", "/data/offline", "s5", "s6", "s7"}),
            (std::vector<std::string>{params.text1, params.text2, params.text3, params.text4, params.text5,
                                      params.text6, params.text7, params.text8}));
  EXPECT_EQ(3, params.setting);
  EXPECT_EQ(1, params.mode);
  EXPECT_EQ(2, params.languageIndex);
  EXPECT_DOUBLE_EQ(39.9087, params.latitude);
  EXPECT_DOUBLE_EQ(116.3975, params.longitude);

  // The network record takes the last five strings, values[5] to values[9]. "s6" and "s7"
  // therefore appear in both records, as text7 and text8 above and as the first two hosts here.
  const lbs::network::OrvoServiceInitParams hosts = networkInitRecord(env_, strings);
  EXPECT_EQ(
      (std::vector<std::string>{"s6", "s7", "s8", "s9", "s10"}),
      (std::vector<std::string>{hosts.mpsHost, hosts.m5Host, hosts.renderHost, hosts.httpRenderHost, hosts.tileHost2}));

  // Null strings read as empty texts, a null location as 0, 0.
  InitParamStrings none;
  params = initParamRecord(env_, none, 0, 0, nullptr);
  EXPECT_EQ("", params.text1);
  EXPECT_EQ("", params.text8);
  EXPECT_EQ(0.0, params.latitude);
  EXPECT_EQ(0.0, params.longitude);

  // The first two floats do not go in by the order of the fields compared below: 1.5, passed
  // first, is firstFloat, and 2.5, passed second, is deviceFloat.
  const EngineInitRecord record = engineCreateRecord(JNI_TRUE, 1.5f, 2.5f, 160.0f);
  EXPECT_EQ((std::vector<float>{2.5f, 1.5f, 160.0f}),
            (std::vector<float>{record.deviceFloat, record.firstFloat, record.thirdFloat}));
  EXPECT_EQ(1, record.resourceCallbackEnabled);
  EXPECT_EQ(0, engineCreateRecord(JNI_FALSE, 0, 0, 0).resourceCallbackEnabled);
}

TEST_F(LifecycleNativesJvmTest, AMapLivesFromCreationToDestroyAndItsIdThenFindsNothing) {
  // The count covers all handles of the process, so the test compares against its starting value
  // and not against zero.
  const size_t before = EngineHandleCount();
  const jlong map = Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoInstance(env_, nullptr, 0, JNI_FALSE,
                                                                                        1.0f, 2.0f, 160.0f);
  ASSERT_NE(0, map);
  EXPECT_EQ(before + 1, EngineHandleCount());
  // The use ends with this statement. The raw pointer stays good afterwards only because the map
  // is still registered, so it must not be used after nativeDestroy.
  OrvoEngineHandle* handle = useNativeEngine(map).handle;
  ASSERT_NE(nullptr, OrvoEngineHandle::GetEngine(handle));
  // No view yet: no current map state.
  EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeIsEngineCreated(env_, nullptr, map, 1));
  EXPECT_EQ(0, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurrentMapState(env_, nullptr, 1, map));

  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map);
  EXPECT_EQ(before, EngineHandleCount());
  // A second destroy and a destroy of id 0 find no map and leave the count as it was.
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map);
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, 0);
  EXPECT_EQ(before, EngineHandleCount());

  const jlong next = Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoInstance(env_, nullptr, 0, JNI_FALSE,
                                                                                         1.0f, 2.0f, 160.0f);
  // With reused ids, a stale id still held by Java would reach the newer map.
  EXPECT_NE(map, next) << "ids are never reused";
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, next);
}

TEST_F(LifecycleNativesJvmTest, TheNativesDriveTheMapAndItsAdaptorUntilTheMapIsDestroyed) {
  CallLog log;
  const jlong map = scripted::AddScriptedMap(&log);
  jobject callback = New("com/tessarin/base/qx/tarn/GLMapEngine");
  ASSERT_NE(nullptr, callback);
  // Drops what creating the map may have logged, so that the comparison below sees only the calls
  // made from here on.
  log.clear();
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, map, callback);
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env_, nullptr, map, 9);
  // The handle first, the engine id second.
  EXPECT_TRUE(Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeIsEngineCreated(env_, nullptr, map, 5));
  // The scripted map has its view under engine id 5, so 4 is answered with false although the map
  // itself exists.
  EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeIsEngineCreated(env_, nullptr, map, 4));
  // Here the engine id comes first and the map second, the reverse of nativeIsEngineCreated. Both
  // are integers, so a swap would still compile.
  const jlong view = Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurrentMapState(env_, nullptr, 5, map);
  EXPECT_NE(0, view);
  // Asking twice gives the same id: the view's state is registered once and not once per request.
  EXPECT_EQ(view, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurrentMapState(env_, nullptr, 5, map));
  EXPECT_EQ((std::vector<std::string>{"setJavaCallback(object)", "render(9)"}), log.lines());

  log.clear();
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map);
  // The order matters: the engine loses its callback before it is deleted, and the adaptor
  // outlives both engine and view, giving up its Java callback just before it goes.
  EXPECT_EQ((std::vector<std::string>{"setEngineCallback(null)", "engine deleted", "view deleted", "clearJavaCallback",
                                      "adaptor deleted"}),
            log.lines());

  // Afterwards, and for ids Java made up, every native answers neutrally
  // and reaches nothing.
  log.clear();
  // A destroyed id, zero, an id never handed out and a negative one. The casts give all elements
  // one type, which the braced list needs.
  for (jlong id : {map, jlong{0}, map + 1000, jlong{-1}}) {
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env_, nullptr, id, 9);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePostRenderOrvo(env_, nullptr, id, 9);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, id, callback);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitContourLineOptions(env_, nullptr, id, JNI_TRUE);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoEngineWithFrame(env_, nullptr, id, 5, 0, 0, 64, 64, 64,
                                                                               64, 4);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetRenderFlags(env_, nullptr, 5, id, JNI_TRUE);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeMainThreadTrigger(env_, nullptr, 5, id);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePushRendererState(env_, nullptr, 5, id);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePopRenderState(env_, nullptr, 5, id);
    // Engine id 5 is the one that was answered with true while the map lived, so the false here
    // comes from the map id alone.
    EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeIsEngineCreated(env_, nullptr, id, 5)) << id;
    EXPECT_EQ(0, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetNativeMapController(env_, nullptr, 5, id)) << id;
    EXPECT_EQ(0, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurrentMapState(env_, nullptr, 5, id)) << id;
  }
  EXPECT_TRUE(log.lines().empty());
  // The state id was handed out while the map lived and was never removed by itself; it went with
  // the map.
  EXPECT_EQ(nullptr, nativeMapStates().find(view));
}

// The operation-record module as the application context reaches it.
class RecordSwitchModule : public orvo_app::IContextModule {
 public:
  bool init(int32_t) override { return true; }
  bool start(int32_t) override { return true; }
  void* queryService(int32_t) override { return nullptr; }
  bool setSwitch(int32_t id, bool on) override {
    if (id != kOperationRecordSwitch) return false;
    // Every accepted call is recorded, even one that repeats the current value, so leaving out
    // needless calls is up to the native under test.
    sets.push_back(on);
    value = on;
    return true;
  }
  bool getSwitch(int32_t id, bool* on) override {
    // An id this module does not know gets false and leaves the output untouched.
    if (id != kOperationRecordSwitch) return false;
    *on = value;
    return true;
  }
  std::vector<bool> sets;
  bool value = false;
};

TEST_F(LifecycleNativesJvmTest, TheOperationRecordModuleIsSwitchedOnlyWhenItsStateDiffers) {
  constexpr int32_t kTestModuleId = 90;
  RecordSwitchModule module;
  orvo_app::AppContext::get().registerModule(kTestModuleId, &module);
  // The switch starts as false. The calls on, on, off, off, on differ from the current state at
  // the first, third and fifth, so five calls give three sets.
  for (jboolean on : {JNI_TRUE, JNI_TRUE, JNI_FALSE, JNI_FALSE, JNI_TRUE}) {
    // Only the boolean counts: no map is needed.
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetMapOptRecordState(env_, nullptr, 1, 0, on);
  }
  // The module lives on this test's stack, so the context must let go of its pointer before the
  // test returns.
  orvo_app::AppContext::get().registerModule(kTestModuleId, nullptr);
  EXPECT_EQ((std::vector<bool>{true, false, true}), module.sets);
}

TEST_F(LifecycleNativesJvmTest, TheVersionTextsAreQuoted) {
  const std::string version =
      javaStringText(env_, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetMapSDKVersion(env_, nullptr));
  EXPECT_EQ("\"orvo_ver_0.0.0.0\"", version);
  // The quotes are part of the text: 16 characters of version plus 2 quotes make 18.
  EXPECT_EQ(18u, version.size());
  const std::string deps =
      javaStringText(env_, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetMapSDKDeps(env_, nullptr));
  EXPECT_EQ('"', deps.front());
  EXPECT_EQ('"', deps.back());
}

}  // namespace
}  // namespace orvo_jni
