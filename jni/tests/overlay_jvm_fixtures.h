// Small Java object makers shared by the overlay layer's JVM tests.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace orvo_jni {
namespace overlay_fixtures {

// A new Bitmap of `config` ("ARGB_8888", "RGB_565", "ALPHA_8", ...).
inline jobject NewBitmap(JNIEnv* env, int32_t width, int32_t height, const char* config) {
  // The class and config references are dropped again below, so a call leaves just one new local
  // reference behind, the returned bitmap, which the caller owns.
  jclass bitmapClass = env->FindClass("android/graphics/Bitmap");
  jclass configClass = env->FindClass("android/graphics/Bitmap$Config");
  // The config string is used as the name of a static field of Bitmap.Config, so it must match a
  // constant's name exactly.
  jobject configValue = env->GetStaticObjectField(
      configClass, env->GetStaticFieldID(configClass, config, "Landroid/graphics/Bitmap$Config;"));
  jobject bitmap = env->CallStaticObjectMethod(
      bitmapClass,
      env->GetStaticMethodID(bitmapClass, "createBitmap",
                             "(IILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;"),
      width, height, configValue);
  // Records a test failure but doesn't stop, since a helper that returns a value can't use the
  // ASSERT macros.
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(configValue);
  env->DeleteLocalRef(configClass);
  env->DeleteLocalRef(bitmapClass);
  return bitmap;
}

// A BitmapDescriptor holding `bitmap` (may be null).
inline jobject NewDescriptor(JNIEnv* env, jobject bitmap) {
  jclass descriptorClass = env->FindClass("com/orvo/api/maps/model/BitmapDescriptor");
  // The descriptor's id is the same "d" each time, so tests can't tell two descriptors apart by
  // it.
  jstring id = env->NewStringUTF("d");
  jobject descriptor = env->NewObject(
      descriptorClass, env->GetMethodID(descriptorClass, "<init>", "(Ljava/lang/Object;Ljava/lang/String;)V"), bitmap,
      id);
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(id);
  env->DeleteLocalRef(descriptorClass);
  return descriptor;
}

// Needs a constructor without arguments. The class name uses slashes, as in java/lang/Object.
inline jobject NewObjectOf(JNIEnv* env, const char* cls) {
  jclass c = env->FindClass(cls);
  EXPECT_NE(nullptr, c) << cls;
  jobject o = env->NewObject(c, env->GetMethodID(c, "<init>", "()V"));
  EXPECT_FALSE(env->ExceptionCheck()) << cls;
  env->DeleteLocalRef(c);
  return o;
}

// The signature is the field's JNI type, such as [B for a byte array, and has to match the
// declared type, not the type of the value.
inline void SetObjectField(JNIEnv* env, jobject o, const char* name, const char* sig, jobject value) {
  jclass c = env->GetObjectClass(o);
  env->SetObjectField(o, env->GetFieldID(c, name, sig), value);
  env->DeleteLocalRef(c);
}

// Returns a new local reference, or null when the field holds null.
inline jobject GetObjectField(JNIEnv* env, jobject o, const char* name, const char* sig) {
  jclass c = env->GetObjectClass(o);
  jobject v = env->GetObjectField(o, env->GetFieldID(c, name, sig));
  env->DeleteLocalRef(c);
  return v;
}

// The id stays usable after the class reference is deleted, because it lives as long as the class
// stays loaded.
inline jfieldID FieldOf(JNIEnv* env, jobject o, const char* name, const char* sig) {
  jclass c = env->GetObjectClass(o);
  jfieldID f = env->GetFieldID(c, name, sig);
  env->DeleteLocalRef(c);
  return f;
}

// The strings of a String[] answer.
inline std::vector<std::string> Strings(JNIEnv* env, jobjectArray array) {
  std::vector<std::string> out;
  // A null array gives an empty list instead of a crash.
  const jsize n = array != nullptr ? env->GetArrayLength(array) : 0;
  for (jsize i = 0; i < n; ++i) {
    auto s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    const char* utf = env->GetStringUTFChars(s, nullptr);
    // Copies the characters, so the release on the next line can't leave the result dangling.
    out.emplace_back(utf);
    env->ReleaseStringUTFChars(s, utf);
    // Freed on each pass, so a long array doesn't pile up local references.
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

}  // namespace overlay_fixtures
}  // namespace orvo_jni
