#include <gtest/gtest.h>

#include "jni/engine/library_load.h"

namespace {

jint JNICALL RefuseGetEnv(JavaVM*, void** env, jint) {
  *env = nullptr;
  return JNI_EVERSION;
}

// A VM that has no environment of version 1.4 to give: the load fails
// before it looks anything up.
TEST(JniRuntimeTest, AVmWithoutVersion14IsRefusedAndNothingIsCached) {
  JNIInvokeInterface_ functions = {};
  functions.GetEnv = RefuseGetEnv;
  JavaVM vm = {&functions};
  EXPECT_EQ(JNI_OnLoad(&vm, nullptr), -1);
  EXPECT_EQ(orvo_jni::loadRuntime(nullptr), -1);
  EXPECT_FALSE(orvo_jni::stringClassCache().filled);
  EXPECT_EQ(orvo_jni::getJavaVm(), nullptr);
  JNI_OnUnload(&vm, nullptr);  // nothing to release
  EXPECT_EQ(orvo_jni::getJniEnv(), nullptr);
  std::atomic<jclass> slot{nullptr};
  EXPECT_EQ(orvo_jni::findSdkClass(nullptr, &slot, "com/orvo/api/maps/model/LatLng"), nullptr);
  EXPECT_FALSE(orvo_jni::checkJavaException(nullptr));
}

}  // namespace
