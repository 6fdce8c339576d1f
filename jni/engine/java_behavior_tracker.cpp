#include "jni/engine/java_behavior_tracker.h"

#include <jni.h>

#include <atomic>

#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"

namespace orvo_jni {

namespace {

CachedJavaMethod gEnabledMethod(kBehaviorTrackerClass, "isEnabled", "()Z");
CachedJavaMethod gActionMethod(kBehaviorTrackerClass, "trackAction",
                               "(Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;)V");
CachedJavaMethod gExposureMethod(kBehaviorTrackerClass, "trackExposure",
                                 "(Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;)V");

// Local references of one record: the name and both arrays with their
// elements.
constexpr jint kRecordLocalFrame = 8;

}  // namespace

JavaBehaviorTracker& JavaBehaviorTracker::Instance() {
  // Lives as long as the process: the map's threads may still record while
  // it exits, through the hook that points here.
  static JavaBehaviorTracker* tracker = new JavaBehaviorTracker();
  return *tracker;
}

void JavaBehaviorTracker::SetJavaTracker(jobject tracker) {
  GlobalRefHolder held(tracker);
  GlobalRefHolder old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(tracker_);
    tracker_ = std::move(held);
  }
  veld::IBehaviorTracker::Install(tracker != nullptr ? this : nullptr);
  // The old Java object goes outside the lock.
  old.reset();
}

GlobalRefHolder JavaBehaviorTracker::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tracker_;
}

bool JavaBehaviorTracker::isEnabled() {
  GlobalRefHolder tracker = Current();
  if (tracker.isNull()) return false;
  jboolean enabled = JNI_FALSE;
  return callJava(getJniEnv(), gEnabledMethod, tracker.get(), &enabled) && enabled != JNI_FALSE;
}

void JavaBehaviorTracker::trackAction(const std::string& eventName, const veld::TrackRecord& record) {
  Send(gActionMethod, eventName, record);
}

void JavaBehaviorTracker::trackExposure(const std::string& eventName, const veld::TrackRecord& record) {
  Send(gExposureMethod, eventName, record);
}

void JavaBehaviorTracker::Send(CachedJavaMethod& method, const std::string& eventName,
                               const veld::TrackRecord& record) {
  GlobalRefHolder tracker = Current();
  JNIEnv* env = getJniEnv();
  // Nothing is built for a method Java does not have.
  if (tracker.isNull() || env == nullptr || method.get(env) == nullptr) return;
  jclass stringClass = nullptr;
  if (env->PushLocalFrame(kRecordLocalFrame) != 0) {
    checkJavaException(env);
    return;
  }
  stringClass = env->FindClass("java/lang/String");
  const jsize count = static_cast<jsize>(record.size());
  jobjectArray keys = stringClass != nullptr ? env->NewObjectArray(count, stringClass, nullptr) : nullptr;
  jobjectArray values = keys != nullptr ? env->NewObjectArray(count, stringClass, nullptr) : nullptr;
  jstring name = values != nullptr ? newJavaString(env, eventName.data(), eventName.size()) : nullptr;
  if (name == nullptr) {
    checkJavaException(env);
    env->PopLocalFrame(nullptr);
    return;
  }
  jsize index = 0;
  for (const auto& entry : record) {
    jstring key = newJavaString(env, entry.first.data(), entry.first.size());
    jstring value = newJavaString(env, entry.second.data(), entry.second.size());
    if (key == nullptr || value == nullptr) {
      checkJavaException(env);
      env->PopLocalFrame(nullptr);
      return;
    }
    env->SetObjectArrayElement(keys, index, key);
    env->SetObjectArrayElement(values, index, value);
    env->DeleteLocalRef(key);
    env->DeleteLocalRef(value);
    ++index;
  }
  callJavaVoid(env, method, tracker.get(), name, keys, values);
  env->PopLocalFrame(nullptr);
}

}  // namespace orvo_jni

extern "C" {

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetBehaviorTracker(JNIEnv* env, jclass,
                                                                                           jobject tracker) try {
  // The records are sent through BehaviorTracker's methods.
  static std::atomic<jclass> trackerClass{nullptr};
  if (!orvo_jni::hostObjectOfClass(env, tracker, &trackerClass, orvo_jni::kBehaviorTrackerClass, __func__)) return;
  orvo_jni::JavaBehaviorTracker::Instance().SetJavaTracker(tracker);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"
