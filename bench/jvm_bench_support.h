// What the benchmarks of the Java readers share: the test JVM with the Java
// host on its class path and the engine's JNI runtime loaded into it.
#pragma once

#include <jni.h>

#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"

namespace benchjvm {

// The calling thread's JNI environment of the started JVM with the runtime
// loaded; null when there is no VM or the runtime does not load.
inline JNIEnv* StartRuntimeJvm() {
  JavaVM* vm = devkit::StartTestJvm(false);
  JNIEnv* env = vm != nullptr ? devkit::TestJvmEnv() : nullptr;
  if (env == nullptr || orvo_jni::loadRuntime(vm) != orvo_jni::kJniVersion) return nullptr;
  return env;
}

}  // namespace benchjvm
