/*
 * Runs library load, unload, thread attachment and SDK class lookup against a real Java VM. The
 * fixture loads the runtime before each test, so a test body starts with the string class cached
 * and the VM recorded. Small helpers call Java by name and signature to read thread names, which
 * shows from the Java side whether a native thread is still attached. Class lookups go through an
 * atomic slot that the test owns; the class left in it is a global reference, which the test
 * deletes after joining the threads that used the slot.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devkit/jvm/jvm_test.h"
#include "jni/engine/library_load.h"
#include "jni/values/java_ref_holders.h"

namespace {

class JniRuntimeJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // Runs again for each test, so a test that unloads the runtime or makes a load fail leaves no
    // state the next one depends on. A fatal failure here keeps the test body from running.
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
  }
};

// Calls into Java followed by the exception check that JNI asks for (a
// failure shows as a pending exception in TearDown).
jobject CallObject(JNIEnv* env, jobject target, const char* name, const char* signature) {
  // The method is looked up on the object's runtime class, so a caller can name a method of an
  // interface such as Map without knowing the implementing class. The result is a local reference
  // that the caller deletes.
  jclass cls = env->GetObjectClass(target);
  jobject result = env->CallObjectMethod(target, env->GetMethodID(cls, name, signature));
  env->ExceptionCheck();
  env->DeleteLocalRef(cls);
  return result;
}

jobject CallStaticObject(JNIEnv* env, const char* classPath, const char* name, const char* signature) {
  jclass cls = env->FindClass(classPath);
  jobject result = env->CallStaticObjectMethod(cls, env->GetStaticMethodID(cls, name, signature));
  env->ExceptionCheck();
  env->DeleteLocalRef(cls);
  return result;
}

std::string ThreadName(JNIEnv* env, jobject thread) {
  auto name = static_cast<jstring>(CallObject(env, thread, "getName", "()Ljava/lang/String;"));
  std::string text = orvo_jni::javaStringText(env, name);
  env->DeleteLocalRef(name);
  return text;
}

// The names of the VM's live threads.
std::set<std::string> JavaThreadNames(JNIEnv* env) {
  std::set<std::string> names;
  jobject map = CallStaticObject(env, "java/lang/Thread", "getAllStackTraces", "()Ljava/util/Map;");
  jobject keys = CallObject(env, map, "keySet", "()Ljava/util/Set;");
  auto array = static_cast<jobjectArray>(CallObject(env, keys, "toArray", "()[Ljava/lang/Object;"));
  // Each element comes back as a new local reference and is deleted within its round, so the
  // number of live references does not grow with the number of threads.
  for (jsize i = 0; i < env->GetArrayLength(array); ++i) {
    jobject thread = env->GetObjectArrayElement(array, i);
    names.insert(ThreadName(env, thread));
    env->DeleteLocalRef(thread);
  }
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(keys);
  env->DeleteLocalRef(map);
  return names;
}

std::string CurrentJavaThreadName(JNIEnv* env) {
  // currentThread answers for the calling thread, so env must be the environment of the thread
  // this runs on.
  jobject thread = CallStaticObject(env, "java/lang/Thread", "currentThread", "()Ljava/lang/Thread;");
  std::string text = ThreadName(env, thread);
  env->DeleteLocalRef(thread);
  return text;
}

TEST_F(JniRuntimeJvmTest, LoadAnswersVersion14AndCachesTheStringClass) {
  // SetUp has already loaded the runtime, so this is a second load over a live one. 0x10004 is the
  // JNI number for version 1.4.
  EXPECT_EQ(JNI_OnLoad(vm_, nullptr), 0x10004);
  const orvo_jni::StringClassCache& cache = orvo_jni::stringClassCache();
  ASSERT_TRUE(cache.filled);
  jclass stringClass = env_->FindClass("java/lang/String");
  // Two references to one class can differ as pointers, so identity is asked of the VM.
  EXPECT_TRUE(env_->IsSameObject(cache.stringClass, stringClass));
  EXPECT_NE(cache.bytesConstructor, nullptr);
  env_->DeleteLocalRef(stringClass);
  EXPECT_EQ(orvo_jni::getJavaVm(), vm_);
}

TEST_F(JniRuntimeJvmTest, LoadWithoutTheSdkClassFailsCleanlyAndCachesNothing) {
  // This load fails on top of the good one from SetUp, so the filled cache has to be emptied
  // again, not just left unfilled.
  EXPECT_EQ(orvo_jni::loadRuntime(vm_, "com/tessarin/base/orvo/mapcore/NoSuchClassTools"), -1);
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_FALSE(orvo_jni::stringClassCache().filled);
  std::atomic<jclass> slot{nullptr};
  EXPECT_EQ(orvo_jni::findSdkClass(env_, &slot, "com/orvo/api/maps/model/LatLng"), nullptr);

  // A later load over it works as a first one.
  ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
  // The slot that missed above is used again, so a miss must not spoil it for a later hit.
  EXPECT_NE(orvo_jni::findSdkClass(env_, &slot, "com/orvo/api/maps/model/LatLng"), nullptr);
  env_->DeleteGlobalRef(slot.load());
}

TEST_F(JniRuntimeJvmTest, UnloadReleasesTheStringClass) {
  JNI_OnUnload(vm_, nullptr);
  EXPECT_FALSE(orvo_jni::stringClassCache().filled);
  JNI_OnUnload(vm_, nullptr);  // a second unload finds nothing to release
  EXPECT_FALSE(orvo_jni::stringClassCache().filled);
}

TEST_F(JniRuntimeJvmTest, ANativeThreadIsAttachedOnceUnderItsOwnNameAndDetachedWhenItEnds) {
  std::string javaName;
  bool sameEnvironment = false;
  std::thread thread([&] {
    // Named before the first getJniEnv, since that call attaches the thread and Java takes the
    // name then. Linux allows 15 characters and a terminator; this name has 11.
    pthread_setname_np(pthread_self(), "map-logic-3");
    JNIEnv* first = orvo_jni::getJniEnv();
    ASSERT_NE(first, nullptr);
    // Equal pointers from all three calls show that later calls reuse the first attachment.
    sameEnvironment = orvo_jni::getJniEnv() == first && orvo_jni::getJniEnvNamed() == first;
    javaName = CurrentJavaThreadName(first);
  });
  thread.join();
  EXPECT_TRUE(sameEnvironment);
  EXPECT_EQ(javaName, "map-logic-3");
  // A thread still attached would be listed among the VM's live threads, so a count of 0 after the
  // join shows that it was detached on its way out.
  EXPECT_EQ(JavaThreadNames(env_).count("map-logic-3"), 0u);

  // The Java main thread keeps its own environment.
  EXPECT_EQ(orvo_jni::getJniEnv(), env_);
}

TEST_F(JniRuntimeJvmTest, ShortLivedThreadsNeverGetANullEnvironment) {
  std::atomic<int> nulls{0};
  constexpr int kThreads = 2000;
  constexpr int kParallel = 8;
  // 2000 threads in groups of 8 make 250 batches. Each batch is joined before the next starts, so
  // at most 8 of them are alive at once.
  for (int started = 0; started < kThreads; started += kParallel) {
    std::vector<std::thread> batch;
    for (int i = 0; i < kParallel; ++i) {
      batch.emplace_back([&] {
        pthread_setname_np(pthread_self(), "short-lived");
        if (orvo_jni::getJniEnv() == nullptr) nulls.fetch_add(1);
      });
    }
    for (std::thread& t : batch) t.join();
  }
  EXPECT_EQ(nulls.load(), 0);
  EXPECT_EQ(JavaThreadNames(env_).count("short-lived"), 0u);  // each was detached when it ended
}

TEST_F(JniRuntimeJvmTest, NativeThreadsFindSdkClassesOnceAndMissOnesCleanly) {
  std::atomic<jclass> slot{nullptr};
  std::atomic<jclass> missing{nullptr};
  jclass first = nullptr;
  jclass second = nullptr;
  // Starts as true so that the check after the join fails unless the thread really got as far as
  // reading the exception state.
  bool pending = true;
  std::thread thread([&] {
    JNIEnv* env = orvo_jni::getJniEnv();
    first = orvo_jni::findSdkClass(env, &slot, "com/orvo/api/maps/model/LatLng");
    second = orvo_jni::findSdkClass(env, &slot, "com/orvo/api/maps/model/LatLng");
    EXPECT_EQ(orvo_jni::findSdkClass(env, &missing, "com/orvo/api/maps/model/NoSuchClass"), nullptr);
    // A pending exception belongs to one thread's environment, so it has to be read here; env_ on
    // the main thread would not show it.
    pending = env->ExceptionCheck();
  });
  thread.join();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(slot.load(), first);
  EXPECT_EQ(missing.load(), nullptr);
  EXPECT_FALSE(pending);
  jclass latLng = env_->FindClass("com/orvo/api/maps/model/LatLng");
  EXPECT_TRUE(env_->IsSameObject(latLng, first));
  env_->DeleteLocalRef(latLng);
  env_->DeleteGlobalRef(first);
}

TEST_F(JniRuntimeJvmTest, ThreadsRacingOnAnEmptySlotAllGetTheSlotsClass) {
  std::atomic<jclass> slot{nullptr};
  constexpr int kThreads = 8;
  std::vector<jclass> found(kThreads, nullptr);
  std::mutex mutex;
  std::condition_variable go;
  bool started = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      JNIEnv* env = orvo_jni::getJniEnv();
      {
        std::unique_lock<std::mutex> lock(mutex);
        // Threads attach first and then wait, so that the lookups themselves start close together.
        // The predicate lets a thread through that arrives after the notification.
        go.wait(lock, [&] { return started; });
      }
      // Each thread writes only its own element of a vector sized beforehand, so no lock is
      // needed; the joins make the results visible.
      found[i] = orvo_jni::findSdkClass(env, &slot, "com/tessarin/base/qx/tarn/MapPoi");
    });
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    started = true;
  }
  go.notify_all();
  for (std::thread& t : threads) t.join();
  ASSERT_NE(slot.load(), nullptr);
  // A thread that loses the race must return the slot's reference and not one of its own, so the
  // single delete below covers all eight results.
  for (jclass c : found) EXPECT_EQ(c, slot.load());
  env_->DeleteGlobalRef(slot.load());
}

}  // namespace
