// The thread environments of the bridge over a VM stand-in that counts
// attaches and detaches: every native thread is attached once, under its
// own name, and detached when it ends, however many threads come and go at
// once (one process-wide thread key).
#include <gtest/gtest.h>
#include <jni.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jni/values/jni_runtime.h"

namespace {

thread_local char t_envCell;  // its address is the thread's environment
thread_local bool t_attached = false;
std::atomic<int> g_attaches{0};
std::atomic<int> g_detaches{0};
std::mutex g_namesMutex;
std::multiset<std::string> g_names;

jint JNICALL FakeGetEnv(JavaVM*, void** env, jint) {
  *env = t_attached ? static_cast<void*>(&t_envCell) : nullptr;
  return t_attached ? JNI_OK : JNI_EDETACHED;
}

jint JNICALL FakeAttach(JavaVM*, void** env, void* rawArgs) {
  auto* args = static_cast<JavaVMAttachArgs*>(rawArgs);
  const std::string name = args != nullptr && args->name != nullptr ? args->name : "";
  if (name == "refused") return JNI_ERR;
  t_attached = true;
  g_attaches.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(g_namesMutex);
    g_names.insert(name);
  }
  *env = &t_envCell;
  return JNI_OK;
}

jint JNICALL FakeDetach(JavaVM*) {
  if (t_attached) {
    t_attached = false;
    g_detaches.fetch_add(1);
  }
  return JNI_OK;
}

JNIInvokeInterface_ MakeFakeInterface() {
  JNIInvokeInterface_ functions = {};
  functions.GetEnv = FakeGetEnv;
  functions.AttachCurrentThread = FakeAttach;
  functions.DetachCurrentThread = FakeDetach;
  return functions;
}

const JNIInvokeInterface_ g_fakeFunctions = MakeFakeInterface();
JavaVM g_fakeVm = {&g_fakeFunctions};

TEST(ThreadEnvironmentMtTest, ThreadsAreAttachedOnceUnderTheirNamesAndDetachedAtExit) {
  orvo_jni::useJavaVm(&g_fakeVm);
  constexpr int kRounds = 8;
  constexpr int kThreads = 16;
  // The fake VM's counts are the process's: the suite's other cases (run
  // before this one in the same process) attach threads too.
  const int attachesBefore = g_attaches.load();
  const int detachesBefore = g_detaches.load();
  std::atomic<int> wrong{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        const std::string name = "worker-" + std::to_string(i);
        pthread_setname_np(pthread_self(), name.c_str());
        JNIEnv* first = orvo_jni::getJniEnv();
        if (first != reinterpret_cast<JNIEnv*>(&t_envCell) || orvo_jni::getJniEnvNamed() != first ||
            orvo_jni::getJniEnv() != first) {
          wrong.fetch_add(1);
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(g_attaches.load() - attachesBefore, kRounds * kThreads);
  EXPECT_EQ(g_detaches.load() - detachesBefore, kRounds * kThreads);
  std::lock_guard<std::mutex> lock(g_namesMutex);
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(g_names.count("worker-" + std::to_string(i)), size_t{kRounds});
}

TEST(ThreadEnvironmentMtTest, AThreadWithoutANameIsAttachedWithoutOne) {
  orvo_jni::useJavaVm(&g_fakeVm);
  const int attachesBefore = g_attaches.load();
  std::thread unnamed([] {
    pthread_setname_np(pthread_self(), "");
    orvo_jni::getJniEnv();
  });
  unnamed.join();
  EXPECT_EQ(g_attaches.load(), attachesBefore + 1);
  std::lock_guard<std::mutex> lock(g_namesMutex);
  EXPECT_EQ(g_names.count(""), 1u);
}

TEST(ThreadEnvironmentMtTest, AThreadTheVmRefusesGetsNoEnvironmentAndIsNotDetached) {
  orvo_jni::useJavaVm(&g_fakeVm);
  const int detachesBefore = g_detaches.load();
  JNIEnv* env = reinterpret_cast<JNIEnv*>(1);
  std::thread refused([&] {
    pthread_setname_np(pthread_self(), "refused");
    env = orvo_jni::getJniEnv();
  });
  refused.join();
  EXPECT_EQ(env, nullptr);
  EXPECT_EQ(g_detaches.load(), detachesBefore);
}

}  // namespace
