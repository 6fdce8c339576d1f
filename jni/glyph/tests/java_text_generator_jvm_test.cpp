// The text generator over a scripted Java generator in a real Java VM:
// write-backs, images from raw data held to their array, icons, the style
// JSON cache and style files, and one shared generator for the process.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/glyph/java_text_generator.h"

namespace orvo_jni {
namespace {

class JavaTextGeneratorJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    scriptedClass_ = env_->FindClass("com/tessarin/base/hostkit/ScriptedTextGenerate");
    ASSERT_NE(nullptr, scriptedClass_);
    scripted_ = env_->NewObject(scriptedClass_, env_->GetMethodID(scriptedClass_, "<init>", "()V"));
    generatorClass_ = env_->FindClass("com/tessarin/base/qx/tarn/bean/NativeTextGenerate");
    Install(scripted_);
  }
  void TearDown() override {
    Install(original_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  void Install(jobject instance) {
    jmethodID get = env_->GetStaticMethodID(generatorClass_, "getInstance",
                                            "()Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate;");
    if (original_ == nullptr) {
      original_ = env_->CallStaticObjectMethod(generatorClass_, get);
      ASSERT_FALSE(env_->ExceptionCheck());
    }
    jmethodID set = env_->GetStaticMethodID(generatorClass_, "setInstance",
                                            "(Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate;)V");
    env_->CallStaticVoidMethod(generatorClass_, set, instance);
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  void SetDouble(const char* field, double value) {
    env_->SetDoubleField(scripted_, env_->GetFieldID(scriptedClass_, field, "D"), value);
  }
  void SetInt(const char* field, jint value) {
    env_->SetIntField(scripted_, env_->GetFieldID(scriptedClass_, field, "I"), value);
  }
  jint GetInt(const char* field) { return env_->GetIntField(scripted_, env_->GetFieldID(scriptedClass_, field, "I")); }
  void SetBytes(const char* field, jsize length) {
    jbyteArray array = nullptr;
    if (length >= 0) {
      array = env_->NewByteArray(length);
      std::vector<jbyte> bytes(static_cast<size_t>(length));
      for (jsize i = 0; i < length; ++i) bytes[static_cast<size_t>(i)] = static_cast<jbyte>(i);
      env_->SetByteArrayRegion(array, 0, length, bytes.data());
    }
    env_->SetObjectField(scripted_, env_->GetFieldID(scriptedClass_, field, "[B"), array);
  }

  jclass scriptedClass_ = nullptr;
  jclass generatorClass_ = nullptr;
  jobject scripted_ = nullptr;
  jobject original_ = nullptr;
};

TEST_F(JavaTextGeneratorJvmTest, WriteBacksSizeTheRequestAndRawDataBecomesAnImageHeldToItsArray) {
  JavaTextGenerator generator;
  ASSERT_TRUE(generator.hasJavaGenerator());
  SetDouble("width", 120.5);
  SetDouble("height", 30.0);
  TextGenerateRequest request;
  request.text = "Café 北京";
  TextGenerateTextStyle textStyle;
  textStyle.textAlignment = 2;
  PoiStyleDesc poiStyle;
  poiStyle.fontSize = 24;
  generator.calculateTextBoundSize(request, textStyle, poiStyle);
  EXPECT_EQ(120.5, request.width);
  EXPECT_EQ(30.0, request.height);
  EXPECT_EQ(nullptr, request.image);
  EXPECT_EQ(24, GetInt("lastFontSize"));
  EXPECT_EQ(2, GetInt("lastAlignment"));

  // Raw RGBA rows: 120 x 30 pixels.
  SetBytes("data", 120 * 30 * 4);
  SetInt("dataLength", 120 * 30 * 4);
  generator.generateTextBitmap(request, textStyle, poiStyle);
  ASSERT_NE(nullptr, request.image);
  EXPECT_EQ(120.0, request.image->width);
  EXPECT_EQ(30.0, request.image->height);
  EXPECT_EQ(120 * 30 * 4, request.image->length);

  // A stated length beyond the array is held to the array's own length.
  TextGenerateRequest clamped;
  SetDouble("width", 2.0);
  SetDouble("height", 2.0);
  SetBytes("data", 8);
  SetInt("dataLength", 1 << 20);
  generator.generateTextBitmap(clamped, textStyle, poiStyle);
  ASSERT_NE(nullptr, clamped.image);
  EXPECT_EQ(8, clamped.image->length);

  // No data and no image descriptor: no image.
  TextGenerateRequest none;
  SetBytes("data", -1);
  SetInt("dataLength", 0);
  generator.generateTextBitmap(none, textStyle, poiStyle);
  EXPECT_EQ(nullptr, none.image);
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(JavaTextGeneratorJvmTest, StyleJsonIsKeptOnceDeliveredAndStyleFilesAppend) {
  JavaTextGenerator generator;
  // An empty array leaves nothing cached and is asked again.
  SetBytes("styleJson", 0);
  EXPECT_EQ(nullptr, generator.getMapStyleJsonData());
  EXPECT_EQ(nullptr, generator.getMapStyleJsonData());
  EXPECT_EQ(2, GetInt("styleJsonCalls"));
  SetBytes("styleJson", 5);
  const uint8_t* json = generator.getMapStyleJsonData();
  ASSERT_NE(nullptr, json);
  EXPECT_EQ(5u, generator.getMapStyleJsonLength());
  EXPECT_EQ(4, json[4]);
  EXPECT_EQ(0, json[5]);  // the terminating zero
  SetBytes("styleJson", 9);
  EXPECT_EQ(json, generator.getMapStyleJsonData());
  EXPECT_EQ(3, GetInt("styleJsonCalls"));

  std::vector<uint8_t> file = {9};
  EXPECT_TRUE(generator.getMapStyleFileData("style.json", file));
  EXPECT_EQ((std::vector<uint8_t>{9, 1, 2, 3}), file);
  EXPECT_FALSE(generator.getMapStyleFileData("missing", file));
  EXPECT_EQ(4u, file.size());

  std::shared_ptr<SharedImage> icon;
  generator.getIconBitmap("none", icon);
  EXPECT_EQ(nullptr, icon);
}

TEST_F(JavaTextGeneratorJvmTest, ThreadsUsingTheGeneratorFirstShareOne) {
  std::vector<JavaTextGenerator*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = sharedJavaTextGenerator(); });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(nullptr, seen[0]);
  for (JavaTextGenerator* g : seen) EXPECT_EQ(seen[0], g);
}

}  // namespace
}  // namespace orvo_jni
