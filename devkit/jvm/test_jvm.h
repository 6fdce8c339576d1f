// The Java VM of a native-to-Java test program: started once per process,
// on first use, with the class path of ENGINE_JVM_CLASSPATH, -Xcheck:jni and
// headless AWT. Everything the VM prints goes through a hook that keeps the
// JNI check warnings, so that a test can fail on a warning that its calls
// caused (JvmTest, devkit/jvm/jvm_test.h, does it after every test).
//
// Threads: StartTestJvm may be called from any thread (once-only start); the
// thread that starts the VM is attached to it as its main thread.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace devkit {

// The process's VM; null (with the reason on stderr) when it cannot start.
// The first call starts it: with -Xcheck:jni unless `checkJni` is false (the
// benchmarks measure the VM without the checks).
JavaVM* StartTestJvm(bool checkJni = true);
// The calling thread's environment (attaching a native thread as a daemon);
// null without a VM.
JNIEnv* TestJvmEnv();
// The JNI check warnings the VM printed since the last call, and forgets
// them.
std::vector<std::string> TakeJniWarnings();

}  // namespace devkit

// Test programs also get the GoogleTest suite over the VM (JvmTest) from
// here; programs without GoogleTest (the benchmarks) only the VM.
#if __has_include(<gtest/gtest.h>)
#include "devkit/jvm/jvm_test.h"
#endif
