// The natives of com.tessarin.base.hostkit.HostKit: what the Java-side tests
// cannot do from Java, such as asking for an environment from a native
// thread, done through the bridge of libmapengine.so.
#include <jni.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "com_tessarin_base_hostkit_HostKit.h"
#include "jni/engine/engine_natives.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/shared_image.h"

namespace {

// Runs `work` on a new native thread named `name` and waits for it.
template <class Work>
void OnNativeThread(const std::string& name, Work work) {
  // Capturing by reference is sound only because of the join below: the caller's locals outlive
  // the thread, and whatever `work` wrote to them can be read once this function returns.
  std::thread thread([&] {
    // Linux allows 15 characters and a terminator for a thread name and rejects longer ones
    // outright, so the name is cut instead of being lost. An empty name leaves the thread with its
    // default.
    if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    work();
  });
  thread.join();
}

}  // namespace

extern "C" {

// Names a native thread, lets the bridge attach it, and then asks Java what the current thread is
// called. Returns null if no environment came back or a Java call threw.
JNIEXPORT jstring JNICALL Java_com_tessarin_base_hostkit_HostKit_javaNameOfNativeThread(JNIEnv* env, jclass,
                                                                                        jstring name) {
  // Read here because `env` belongs to the calling thread and must not be used on the new one.
  const std::string threadName = orvo_jni::javaStringText(env, name);
  std::string seen;
  bool attached = false;
  OnNativeThread(threadName, [&] {
    JNIEnv* own = orvo_jni::getJniEnv();
    // Asking twice on one thread must give the same environment; otherwise `attached` stays false
    // and the result is null.
    if (own == nullptr || own != orvo_jni::getJniEnv()) return;
    jclass threadClass = own->FindClass("java/lang/Thread");
    jmethodID current = own->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
    jmethodID getName = own->GetMethodID(threadClass, "getName", "()Ljava/lang/String;");
    jobject thread = own->CallStaticObjectMethod(threadClass, current);
    if (orvo_jni::checkJavaException(own)) return;
    auto javaName = static_cast<jstring>(own->CallObjectMethod(thread, getName));
    attached = !orvo_jni::checkJavaException(own);
    seen = orvo_jni::javaStringText(own, javaName);
    own->DeleteLocalRef(javaName);
    own->DeleteLocalRef(thread);
    own->DeleteLocalRef(threadClass);
  });
  return attached ? orvo_jni::newJavaString(env, seen.data(), seen.size()) : nullptr;
}

// Starts `count` threads in groups of at most `parallel` and joins each group before the next: 10
// threads with 4 in parallel run as 4, 4 and 2.
JNIEXPORT jint JNICALL Java_com_tessarin_base_hostkit_HostKit_nullEnvironmentsOfShortLivedThreads(JNIEnv*, jclass,
                                                                                                  jint count,
                                                                                                  jint parallel) {
  std::atomic<int> nulls{0};
  // With zero or less the inner loop would start nothing, `started` would never grow and the outer
  // loop would not end.
  if (parallel < 1) parallel = 1;
  for (int started = 0; started < count;) {
    std::vector<std::thread> batch;
    for (int i = 0; i < parallel && started < count; ++i, ++started) {
      batch.emplace_back([&] {
        pthread_setname_np(pthread_self(), "hostkit-short");
        if (orvo_jni::getJniEnv() == nullptr) nulls.fetch_add(1);
      });
    }
    // A std::thread destroyed while still joinable ends the process, so each one is joined before
    // the vector goes out of scope.
    for (std::thread& t : batch) t.join();
  }
  return nulls.load();
}

// On a thread attached from native code, plain FindClass searches the system class loader and
// misses the application's classes, which is why the lookup goes through findSdkClass.
JNIEXPORT jboolean JNICALL Java_com_tessarin_base_hostkit_HostKit_nativeThreadFindsClass(JNIEnv* env, jclass,
                                                                                         jstring classPath) {
  const std::string path = orvo_jni::javaStringText(env, classPath);
  bool found = false;
  OnNativeThread("hostkit-pool", [&] {
    JNIEnv* own = orvo_jni::getJniEnv();
    // A fresh slot on every call, so the answer cannot come from a class that an earlier lookup
    // stored.
    std::atomic<jclass> slot{nullptr};
    jclass cls = orvo_jni::findSdkClass(own, &slot, path.c_str());
    found = cls != nullptr && !own->ExceptionCheck();
    if (cls != nullptr) own->DeleteGlobalRef(cls);
  });
  return found ? JNI_TRUE : JNI_FALSE;
}

// Returns id, width, height and byte length, in that order, or null when the import gave an empty
// image.
JNIEXPORT jlongArray JNICALL Java_com_tessarin_base_hostkit_HostKit_importBitmapShape(JNIEnv* env, jclass,
                                                                                      jobject bitmap) {
  std::shared_ptr<orvo_jni::SharedImage> image = orvo_jni::importBitmap(bitmap);
  if (image->empty()) return nullptr;
  const jlong shape[] = {static_cast<jlong>(image->id), static_cast<jlong>(image->width),
                         static_cast<jlong>(image->height), image->length};
  jlongArray out = env->NewLongArray(4);
  // A null array means the allocation failed with a Java exception pending; returning null lets
  // that exception surface in the caller.
  if (out != nullptr) env->SetLongArrayRegion(out, 0, 4, shape);
  return out;
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_base_hostkit_HostKit_importBitmapPixels(JNIEnv* env, jclass,
                                                                                       jobject bitmap) {
  std::shared_ptr<orvo_jni::SharedImage> image = orvo_jni::importBitmap(bitmap);
  if (image->empty()) return nullptr;
  jbyteArray out = env->NewByteArray(image->length);
  if (out != nullptr) {
    // Copies the pixels into the Java array, so the result does not depend on the shared image
    // after this function returns.
    env->SetByteArrayRegion(out, 0, image->length, reinterpret_cast<const jbyte*>(image->pixels.get()));
  }
  return out;
}

// Makes a one-pixel image just to read the id it was given; the image itself is not kept.
JNIEXPORT jlong JNICALL Java_com_tessarin_base_hostkit_HostKit_hostImageId(JNIEnv*, jclass) {
  return static_cast<jlong>(orvo_common::MakeSharedImage(1, 1, {0, 0, 0, 0})->id);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_hostkit_HostKit_glyphHostRegistrationRuns(JNIEnv*, jclass) {
  return orvo_jni::glyphHostRegistrationRuns();
}

}  // extern "C"
