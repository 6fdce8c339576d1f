// Small Java object makers shared by the overlay layer's JVM tests, and a
// fixture base with the field accessors the options reader and property
// handler tests use on Java options objects.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"

namespace orvo_jni {
namespace overlay_fixtures {

// Field signatures of the options objects.
inline constexpr char kLatLngSig[] = "Lcom/orvo/api/maps/model/LatLng;";
inline constexpr char kListSig[] = "Ljava/util/List;";
inline constexpr char kDescriptorSig[] = "Lcom/orvo/api/maps/model/BitmapDescriptor;";

// A new Bitmap of `config` ("ARGB_8888", "RGB_565", "ALPHA_8", ...).
inline jobject NewBitmap(JNIEnv* env, int32_t width, int32_t height, const char* config) {
  jclass bitmapClass = env->FindClass("android/graphics/Bitmap");
  jclass configClass = env->FindClass("android/graphics/Bitmap$Config");
  jobject configValue = env->GetStaticObjectField(
      configClass, env->GetStaticFieldID(configClass, config, "Landroid/graphics/Bitmap$Config;"));
  jobject bitmap = env->CallStaticObjectMethod(
      bitmapClass,
      env->GetStaticMethodID(bitmapClass, "createBitmap",
                             "(IILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;"),
      width, height, configValue);
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(configValue);
  env->DeleteLocalRef(configClass);
  env->DeleteLocalRef(bitmapClass);
  return bitmap;
}

// A BitmapDescriptor holding `bitmap` (may be null) under the id `name`.
inline jobject NewDescriptorNamed(JNIEnv* env, jobject bitmap, const char* name) {
  jclass descriptorClass = env->FindClass("com/orvo/api/maps/model/BitmapDescriptor");
  jstring id = env->NewStringUTF(name);
  jobject descriptor = env->NewObject(
      descriptorClass, env->GetMethodID(descriptorClass, "<init>", "(Ljava/lang/Object;Ljava/lang/String;)V"), bitmap,
      id);
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(id);
  env->DeleteLocalRef(descriptorClass);
  return descriptor;
}

// A BitmapDescriptor holding `bitmap` (may be null).
inline jobject NewDescriptor(JNIEnv* env, jobject bitmap) { return NewDescriptorNamed(env, bitmap, "d"); }

inline jobject NewObjectOf(JNIEnv* env, const char* cls) {
  jclass c = env->FindClass(cls);
  EXPECT_NE(nullptr, c) << cls;
  jobject o = env->NewObject(c, env->GetMethodID(c, "<init>", "()V"));
  EXPECT_FALSE(env->ExceptionCheck()) << cls;
  env->DeleteLocalRef(c);
  return o;
}

inline void SetObjectField(JNIEnv* env, jobject o, const char* name, const char* sig, jobject value) {
  jclass c = env->GetObjectClass(o);
  env->SetObjectField(o, env->GetFieldID(c, name, sig), value);
  env->DeleteLocalRef(c);
}

inline jobject GetObjectField(JNIEnv* env, jobject o, const char* name, const char* sig) {
  jclass c = env->GetObjectClass(o);
  jobject v = env->GetObjectField(o, env->GetFieldID(c, name, sig));
  env->DeleteLocalRef(c);
  return v;
}

inline jfieldID FieldOf(JNIEnv* env, jobject o, const char* name, const char* sig) {
  jclass c = env->GetObjectClass(o);
  jfieldID f = env->GetFieldID(c, name, sig);
  env->DeleteLocalRef(c);
  return f;
}

// The strings of a String[] answer.
inline std::vector<std::string> Strings(JNIEnv* env, jobjectArray array) {
  std::vector<std::string> out;
  const jsize n = array != nullptr ? env->GetArrayLength(array) : 0;
  for (jsize i = 0; i < n; ++i) {
    auto s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    const char* utf = env->GetStringUTFChars(s, nullptr);
    out.emplace_back(utf);
    env->ReleaseStringUTFChars(s, utf);
    env->DeleteLocalRef(s);
  }
  return out;
}

// takeCalls() of a recording object.
inline std::vector<std::string> TakeCalls(JNIEnv* env, jobject recorder) {
  jclass c = env->GetObjectClass(recorder);
  auto array = static_cast<jobjectArray>(
      env->CallObjectMethod(recorder, env->GetMethodID(c, "takeCalls", "()[Ljava/lang/String;")));
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(c);
  std::vector<std::string> out = Strings(env, array);
  env->DeleteLocalRef(array);
  return out;
}

// A JVM test with the native runtime loaded, a local reference frame of its
// own and typed accessors of Java object fields.
class JavaObjectsJvmTest : public devkit::JvmTest {
 protected:
  // Loads the runtime and pushes a local frame of `capacity` references
  // (the test's TearDown pops it).
  void OpenRuntime(jint capacity) {
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(capacity));
  }

  jfieldID Field(jobject obj, const char* name, const char* sig) {
    jclass cls = env_->GetObjectClass(obj);
    jfieldID id = env_->GetFieldID(cls, name, sig);
    EXPECT_NE(nullptr, id) << name;
    env_->DeleteLocalRef(cls);
    return id;
  }
  void SetF(jobject o, const char* name, float v) { env_->SetFloatField(o, Field(o, name, "F"), v); }
  void SetD(jobject o, const char* name, double v) { env_->SetDoubleField(o, Field(o, name, "D"), v); }
  void SetI(jobject o, const char* name, int32_t v) { env_->SetIntField(o, Field(o, name, "I"), v); }
  void SetZ(jobject o, const char* name, bool v) {
    env_->SetBooleanField(o, Field(o, name, "Z"), v ? JNI_TRUE : JNI_FALSE);
  }
  void SetO(jobject o, const char* name, const char* sig, jobject v) {
    env_->SetObjectField(o, Field(o, name, sig), v);
  }
  void SetS(jobject o, const char* name, const char* text) {
    SetO(o, name, "Ljava/lang/String;", text != nullptr ? env_->NewStringUTF(text) : nullptr);
  }
  bool GetZ(jobject o, const char* name) { return env_->GetBooleanField(o, Field(o, name, "Z")) == JNI_TRUE; }
  int32_t GetI(jobject o, const char* name) { return env_->GetIntField(o, Field(o, name, "I")); }
  double GetD(jobject o, const char* name) { return env_->GetDoubleField(o, Field(o, name, "D")); }
  jobject GetO(jobject o, const char* name, const char* sig) { return env_->GetObjectField(o, Field(o, name, sig)); }

  jobject LatLng(double latitude, double longitude) {
    jclass cls = env_->FindClass("com/orvo/api/maps/model/LatLng");
    return env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(DD)V"), latitude, longitude);
  }
  // A java.util.ArrayList of `items`.
  jobject List(const std::vector<jobject>& items) {
    jclass cls = env_->FindClass("java/util/ArrayList");
    jobject list = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    jmethodID add = env_->GetMethodID(cls, "add", "(Ljava/lang/Object;)Z");
    for (jobject item : items) {
      env_->CallBooleanMethod(list, add, item);
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    return list;
  }
};

// A JVM test of the options readers: the runtime, a local frame of 1024
// references and the Java host's options fixtures class.
class OptionsFixturesJvmTest : public JavaObjectsJvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenRuntime(1024));
    fixtures_ = env_->FindClass("com/tessarin/base/hostkit/OptionsFixtures");
    ASSERT_NE(nullptr, fixtures_);
  }
  void TearDown() override {
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  jclass fixtures_ = nullptr;
};

}  // namespace overlay_fixtures
}  // namespace orvo_jni
