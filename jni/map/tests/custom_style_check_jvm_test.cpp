// nativeCheckCustomStyleData on a real engine in a Java VM (-Xcheck:jni):
// the bytes of a Java array are checked as a custom map style file, and the
// two failures are printed on standard output.
#include <gtest/gtest.h>
#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"

namespace {

using orvo_jni::addNativeEngine;
using orvo_jni::kJniVersion;
using orvo_jni::loadRuntime;
using orvo_jni::nativeEngines;

// A style file holding only its version text (field 3).
std::vector<uint8_t> VersionedFile(const std::string& version) {
  std::vector<uint8_t> bytes = {0x1A, static_cast<uint8_t>(version.size())};
  bytes.insert(bytes.end(), version.begin(), version.end());
  return bytes;
}

class CustomStyleCheckJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(16));
    map_ = addNativeEngine(
        CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::make_unique<VeldOrvoEngine>(false), 0)), nullptr);
  }
  void TearDown() override {
    nativeEngines().remove(map_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }
  bool Check(const std::vector<uint8_t>& bytes, jlong handle) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    const jboolean answer =
        Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCheckCustomStyleData(env_, nullptr, 1, handle, array);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(array);
    return answer == JNI_TRUE;
  }

  int64_t map_ = 0;
};

TEST_F(CustomStyleCheckJvmTest, StyleFilesAreCheckedFromTheSchema) {
  EXPECT_TRUE(Check(VersionedFile("16.10.0.321"), map_));
  EXPECT_TRUE(Check(VersionedFile("16.12.1"), map_));
  EXPECT_FALSE(Check(VersionedFile("16.9.0.1"), map_));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Check({}, map_));  // length 0: nothing printed
  const std::string quiet = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Check({0xFF, 0xFF, 0xFF, 0x07}, map_));
  EXPECT_FALSE(Check({0x22, 0x01, 'g'}, map_));  // a group file, no version
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "style file parse error\nstyle file no version\n");
  // No engine behind the handle.
  EXPECT_FALSE(Check(VersionedFile("16.10.0.321"), 0));
}

}  // namespace
