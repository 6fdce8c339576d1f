/*
 * Checks how Java bitmaps and plain byte arrays become SharedImage records. The fixture loads the
 * bridge runtime on the test JVM before each test and creates bitmaps through JNI; the tests hand
 * them to importBitmap, or arrays to importImageBytes, and read back the record's size, length and
 * pixels. A refused import shows as a record that is empty, so the tests dereference the result
 * without a null check. The import limit is not tied to one record, so a test that changes it puts
 * the previous value back at its end.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "devkit/jvm/jvm_test.h"
#include "jni/engine/library_load.h"
#include "jni/values/shared_image.h"
#include "platform/jnigraphics/android_bitmap.h"

namespace {

class SharedImageJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // The base set-up has to run first because vm_ is used here. A fatal failure in SetUp makes
    // gtest skip the test body, so no test runs without a loaded runtime.
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
  }
  // A host bitmap of the given android.graphics.Bitmap.Config constant.
  jobject Bitmap(int width, int height, const char* config) {
    jclass bitmapClass = env_->FindClass("android/graphics/Bitmap");
    jclass configClass = env_->FindClass("android/graphics/Bitmap$Config");
    // Each configuration is a static field of Bitmap$Config, so `config` is used as a field name,
    // such as RGB_565.
    jobject value = env_->GetStaticObjectField(
        configClass, env_->GetStaticFieldID(configClass, config, "Landroid/graphics/Bitmap$Config;"));
    jmethodID create = env_->GetStaticMethodID(bitmapClass, "createBitmap",
                                               "(IILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
    jobject bitmap = env_->CallStaticObjectMethod(bitmapClass, create, width, height, value);
    EXPECT_FALSE(env_->ExceptionCheck());
    // Only the helper's own references are dropped; the returned bitmap is a local reference that
    // the calling test deletes.
    env_->DeleteLocalRef(value);
    env_->DeleteLocalRef(configClass);
    env_->DeleteLocalRef(bitmapClass);
    return bitmap;
  }
  // The same with rows `rowBytes` apart.
  jobject PaddedBitmap(int width, int height, const char* config, int rowBytes) {
    jclass bitmapClass = env_->FindClass("android/graphics/Bitmap");
    jclass configClass = env_->FindClass("android/graphics/Bitmap$Config");
    jobject value = env_->GetStaticObjectField(
        configClass, env_->GetStaticFieldID(configClass, config, "Landroid/graphics/Bitmap$Config;"));
    jmethodID create = env_->GetStaticMethodID(bitmapClass, "createBitmap",
                                               "(IILandroid/graphics/Bitmap$Config;I)Landroid/graphics/Bitmap;");
    jobject bitmap = env_->CallStaticObjectMethod(bitmapClass, create, width, height, value, rowBytes);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(value);
    env_->DeleteLocalRef(configClass);
    env_->DeleteLocalRef(bitmapClass);
    return bitmap;
  }
};

TEST_F(SharedImageJvmTest, Rgb565BitmapsBecomeOpaqueRgba8888WithTheirStrideHonoured) {
  // 3 x 2 pixels of 2 bytes in rows of 8: two bytes of padding a row, which
  // must not reach the record.
  jobject bitmap = PaddedBitmap(3, 2, "RGB_565", 8);
  void* locked = nullptr;
  ASSERT_EQ(platform::AndroidBitmapLockPixels(env_, bitmap, &locked), platform::kBitmapResultSuccess);
  const uint16_t values[2][4] = {{0xf800, 0x07e0, 0x001f, 0xabab}, {0xffff, 0x0000, 0x8410, 0xabab}};
  // The array matches the bitmap's memory, 2 rows of 4 values of 2 bytes = 16 bytes, so one copy
  // fills the padding as well. The 0xabab at the end of each row would turn up among the pixels if
  // the rows were read as if packed.
  memcpy(locked, values, sizeof(values));
  ASSERT_EQ(platform::AndroidBitmapUnlockPixels(env_, bitmap), platform::kBitmapResultSuccess);

  std::shared_ptr<orvo_jni::SharedImage> image = orvo_jni::importBitmap(bitmap);
  ASSERT_FALSE(image->empty());
  EXPECT_DOUBLE_EQ(image->width, 3.0);
  EXPECT_DOUBLE_EQ(image->height, 2.0);
  ASSERT_EQ(image->length, 3 * 2 * 4);
  // Channels of 5 and 6 bits are widened by repeating their top bits: 0x8410 holds 16, 32, 16,
  // which gives 16 * 8 + 16 / 4 = 132 and 32 * 4 + 32 / 16 = 130. This keeps 0 at 0 and takes the
  // largest value to 255.
  const uint8_t expected[24] = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                255, 255, 255, 255, 0, 0,   0, 255, 132, 130, 132, 255};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(image->pixels[i], expected[i]) << "byte " << i;

  // The limit counts the record's bytes, not the bitmap's.
  const uint64_t before = orvo_jni::setImageImportLimit(23);
  // 23 is one below the record's 24 bytes but above the bitmap's 16, so a limit on the source size
  // would let this import through.
  EXPECT_TRUE(orvo_jni::importBitmap(bitmap)->empty());
  orvo_jni::setImageImportLimit(before);
  env_->DeleteLocalRef(bitmap);
}

TEST_F(SharedImageJvmTest, BitmapsAboveTheImportLimitAreRefused) {
  jobject bitmap = Bitmap(8, 8, "ARGB_8888");  // 256 bytes
  const uint64_t before = orvo_jni::setImageImportLimit(255);
  EXPECT_TRUE(orvo_jni::importBitmap(bitmap)->empty());
  // The limit is inclusive: 256 bytes are refused at 255 and accepted at 256.
  orvo_jni::setImageImportLimit(256);
  std::shared_ptr<orvo_jni::SharedImage> image = orvo_jni::importBitmap(bitmap);
  ASSERT_FALSE(image->empty());
  EXPECT_EQ(image->length, 256);
  EXPECT_DOUBLE_EQ(image->width, 8.0);
  orvo_jni::setImageImportLimit(before);
  env_->DeleteLocalRef(bitmap);
}

TEST_F(SharedImageJvmTest, RawBytesAreCopiedWithTheirSize) {
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A null pointer, a zero length and a negative length each give an empty record.
  EXPECT_TRUE(orvo_jni::importImageBytes(nullptr, 10, 1, 1)->empty());
  EXPECT_TRUE(orvo_jni::importImageBytes(bytes, 0, 1, 1)->empty());
  EXPECT_TRUE(orvo_jni::importImageBytes(bytes, -4, 1, 1)->empty());
  std::shared_ptr<orvo_jni::SharedImage> first = orvo_jni::importImageBytes(bytes, 10, 5, 2);
  std::shared_ptr<orvo_jni::SharedImage> second = orvo_jni::importImageBytes(bytes, 4, 2, 2);
  ASSERT_FALSE(first->empty());
  EXPECT_EQ(first->length, 10);
  EXPECT_DOUBLE_EQ(first->height, 2.0);
  EXPECT_EQ(first->pixels[9], 10);
  // Ids are consecutive even though both records were copied from the same array.
  EXPECT_EQ(second->id, first->id + 1);
}

TEST_F(SharedImageJvmTest, ObjectsThatAreNoBitmapAreRefusedWithoutAnException) {
  jclass objectClass = env_->FindClass("java/lang/Object");
  jobject object = env_->NewObject(objectClass, env_->GetMethodID(objectClass, "<init>", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck());
  jobject bitmap = Bitmap(2, 2, "RGB_565");
  platform::BitmapInfo info;
  void* pixels = nullptr;
  // Looked up from a real bitmap first or not, an object without the fields
  // is not a bitmap.
  EXPECT_EQ(platform::AndroidBitmapGetInfo(env_, object, &info), platform::kBitmapResultBadParameter);
  // A failed JNI field lookup leaves an exception pending, so this shows that it was cleared
  // before the call returned.
  EXPECT_FALSE(env_->ExceptionCheck());
  ASSERT_EQ(platform::AndroidBitmapGetInfo(env_, bitmap, &info), platform::kBitmapResultSuccess);
  EXPECT_EQ(info.format, platform::kBitmapFormatRgb565);
  // Two pixels of 2 bytes, with no padding.
  EXPECT_EQ(info.stride, 4u);
  EXPECT_EQ(platform::AndroidBitmapLockPixels(env_, object, &pixels), platform::kBitmapResultBadParameter);
  EXPECT_TRUE(orvo_jni::importBitmap(object)->empty());
  EXPECT_FALSE(env_->ExceptionCheck());
  // Naming the element type lets the jclass stand in one list with the two jobjects.
  for (jobject r : std::initializer_list<jobject>{bitmap, object, objectClass}) env_->DeleteLocalRef(r);
}

}  // namespace
