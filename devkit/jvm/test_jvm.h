// The Java VM of a native-to-Java test program: started once per process,
// on first use, with the class path of ENGINE_JVM_CLASSPATH, -Xcheck:jni and
// headless AWT. Everything the VM prints goes through a hook that keeps the
// JNI check warnings, so that a test can fail on a warning that its calls
// caused (JvmTest does it after every test).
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
JavaVM* StartTestJvm();
// The calling thread's environment (attaching a native thread as a daemon);
// null without a VM.
JNIEnv* TestJvmEnv();
// The JNI check warnings the VM printed since the last call, and forgets
// them.
std::vector<std::string> TakeJniWarnings();

// A test suite over the VM: skips nothing, fails a test whose calls made the
// VM warn, and leaves no Java exception pending between tests.
class JvmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  JavaVM* vm_ = nullptr;
  JNIEnv* env_ = nullptr;
};

}  // namespace devkit
