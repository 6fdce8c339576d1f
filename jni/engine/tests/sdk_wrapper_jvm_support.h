// What the wrapper map's JVM tests share: their fixture (a headless ES 3
// context, the engine's natives loaded, one local frame, small call helpers)
// and handing an app's downloaded tiles back to the engine as the app does.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>
#include <stdint.h>

#include "com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"

namespace orvo_jni {

// What the wrapper map's JVM tests name alike.
namespace wrapper_jvm {

constexpr char kRecordingEngine[] = "com/tessarin/base/hostkit/RecordingMapEngine";
constexpr int32_t kFrameSide = 512;
constexpr int32_t kEngineId = 1;
// The holder kind of a map made through the wrapper.
constexpr int32_t kWrapperHolderKind = 1;
// The app's elevation source (type 3), levels 3 to 14, served as the
// fixture hill's DEM.
constexpr int32_t kElevationSourceId = 1;
constexpr int32_t kElevationSourceType = 3;
constexpr int32_t kSourceMinZoom = 3;
constexpr int32_t kSourceMaxZoom = 14;
constexpr int32_t kDemSide = 256;
constexpr char kDemPath[] = "/dem";
// Frames until the scene settled (bounded, no clock: the downloads need
// only be scheduled), and the frames drawn after it.
constexpr int kMaxFrames = 5000;
constexpr int kFramesAfterSettling = 3;
// The references: at most 1 % of the pixels off by more than 8.
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;

}  // namespace wrapper_jvm

// A wrapper map's JVM test: a headless ES 3 context of `side` pixels square
// (skipped without one), the engine's natives loaded in the test VM, and one
// local frame for the test's references. A test's own TearDown releases what
// it made, then calls this one.
class SdkWrapperJvmTest : public devkit::JvmTest {
 protected:
  explicit SdkWrapperJvmTest(int32_t side) : side_(side) {}

  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    devkit::HeadlessEglOptions options;
    options.width = options.height = side_;
    if (!egl_.Init(options) || egl_.es_major_version() < 3) GTEST_SKIP() << "no OpenGL ES 3 context";
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    framed_ = true;
  }
  void TearDown() override {
    if (framed_) env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  jobject NewObject(const char* classPath) {
    jclass cls = env_->FindClass(classPath);
    if (cls == nullptr) return nullptr;
    jobject made = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    env_->DeleteLocalRef(cls);
    return made;
  }
  void Call(jobject target, const char* name, const char* signature) {
    jclass cls = env_->GetObjectClass(target);
    env_->CallVoidMethod(target, env_->GetMethodID(cls, name, signature));
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->ExceptionClear();
    env_->DeleteLocalRef(cls);
  }
  jint IntCall(jobject target, const char* name) {
    jclass cls = env_->GetObjectClass(target);
    const jint value = env_->CallIntMethod(target, env_->GetMethodID(cls, name, "()I"));
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(cls);
    return value;
  }
  void SetObject(jobject target, const char* field, const char* signature, jobject value) {
    jclass cls = env_->GetObjectClass(target);
    env_->SetObjectField(target, env_->GetFieldID(cls, field, signature), value);
    env_->DeleteLocalRef(cls);
  }

  devkit::HeadlessEgl egl_;

 private:
  const int32_t side_;
  bool framed_ = false;
};

// Each answer of `provider.takeAnswers()` goes back through the overlay
// layer's "finishTileReqTask" call on the overlay `overlayId`. False when
// takeAnswers threw (the exception is left pending for the caller).
inline bool AnswerDownloadedTiles(JNIEnv* env, jobject layer, jobject provider, const char* overlayId) {
  jclass cls = env->GetObjectClass(provider);
  auto answers = static_cast<jobjectArray>(env->CallObjectMethod(
      provider, env->GetMethodID(cls, "takeAnswers", "()[Lcom/tessarin/base/qx/tarn/bean/TileReqTaskHandle;")));
  env->DeleteLocalRef(cls);
  if (env->ExceptionCheck()) return false;
  jclass objectClass = env->FindClass("java/lang/Object");
  jstring id = env->NewStringUTF(overlayId);
  jstring call = env->NewStringUTF("finishTileReqTask");
  for (jsize i = 0; answers != nullptr && i < env->GetArrayLength(answers); ++i) {
    jobject handle = env->GetObjectArrayElement(answers, i);
    jobjectArray parameter = env->NewObjectArray(1, objectClass, handle);
    jobject result = Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeGetNativeOverlayProperties(
        env, layer, id, call, parameter);
    if (result != nullptr) env->DeleteLocalRef(result);
    env->DeleteLocalRef(parameter);
    env->DeleteLocalRef(handle);
  }
  if (answers != nullptr) env->DeleteLocalRef(answers);
  env->DeleteLocalRef(call);
  env->DeleteLocalRef(id);
  env->DeleteLocalRef(objectClass);
  return true;
}

}  // namespace orvo_jni
