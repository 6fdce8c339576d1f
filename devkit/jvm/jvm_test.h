// A GoogleTest suite over the test program's Java VM (test_jvm.h).
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "devkit/jvm/test_jvm.h"

namespace devkit {

// Fails a test whose calls made the VM warn about JNI use, or that left a
// Java exception pending.
class JvmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartTestJvm(); }

  void SetUp() override {
    vm_ = StartTestJvm();
    ASSERT_NE(vm_, nullptr) << "no Java VM";
    env_ = TestJvmEnv();
    ASSERT_NE(env_, nullptr);
    TakeJniWarnings();
  }

  void TearDown() override {
    if (env_ != nullptr && env_->ExceptionCheck()) {
      env_->ExceptionDescribe();
      env_->ExceptionClear();
      ADD_FAILURE() << "a Java exception was left pending";
    }
    for (const std::string& warning : TakeJniWarnings()) ADD_FAILURE() << "JNI check: " << warning;
  }

  JavaVM* vm_ = nullptr;
  JNIEnv* env_ = nullptr;
};

}  // namespace devkit
