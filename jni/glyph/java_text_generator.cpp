/*
 * Fetches rendered text, text sizes, icon images and style data from one Java object, which is
 * held by a global reference from construction on. Text calls share one path: the C++ inputs are
 * written into fresh Java objects, the Java method fills the bitmap object, and sizes and pixels
 * are read back from it. Icon and style calls pass at most a name and convert the object or byte
 * array that comes back. The style JSON is the one answer kept between calls, guarded by a mutex.
 */
#include "jni/glyph/java_text_generator.h"

#include <string.h>

#include <algorithm>
#include <atomic>

#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

namespace {

constexpr const char* kGeneratorClass = "com/tessarin/base/qx/tarn/bean/NativeTextGenerate";
// Three objects go in and nothing is returned, so results come back through the fields of the
// first one. Measuring and drawing share this signature, which lets callTextMethod pick either
// method at a single call site.
constexpr const char* kTextMethodSignature =
    "(Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextBitmap;"
    "Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextStyle;"
    "Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGeneratePOIStyleDesc;)V";

// The generator's methods, each looked up once.
CachedJavaMethod gCalculateTextBoundSize{kGeneratorClass, "calculateTextBoundSize", kTextMethodSignature};
CachedJavaMethod gGenerateTextBitmap{kGeneratorClass, "generateTextBitmap", kTextMethodSignature};
CachedJavaMethod gGetIconBitmap{kGeneratorClass, "getIconBitmap",
                                "(Ljava/lang/String;)Lcom/orvo/api/maps/model/BitmapDescriptor;"};
CachedJavaMethod gGetMapStyleJsonData{kGeneratorClass, "getMapStyleJsonData", "()[B"};
CachedJavaMethod gGetMapStyleFileData{kGeneratorClass, "getMapStyleFileData", "(Ljava/lang/String;)[B"};

// The generator's shared instance (getInstance), or null.
jobject NewGeneratorInstance(JNIEnv* env) {
  static std::atomic<jclass> cls{nullptr};
  if (env == nullptr) return nullptr;
  jclass generator = findSdkClass(env, &cls, kGeneratorClass);
  if (generator == nullptr) return nullptr;
  jmethodID getInstance =
      env->GetStaticMethodID(generator, "getInstance", "()Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate;");
  // A failed look-up leaves a Java error pending, and it has to be dealt with before this thread
  // makes further JNI calls.
  if (getInstance == nullptr) {
    checkJavaException(env);
    return nullptr;
  }
  jobject instance = env->CallStaticObjectMethod(generator, getInstance);
  return checkJavaException(env) ? nullptr : instance;
}

// Cuts a Java size down to whole pixels: 12.9 gives 12. The negated test also sends NaN to 0, and
// the upper bound keeps the cast within int32_t, where it would otherwise be undefined.
int32_t TruncSize(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

JavaTextGenerator::JavaTextGenerator() {
  JNIEnv* env = getJniEnv();
  jobject instance = NewGeneratorInstance(env);
  // The global reference keeps the object usable from other threads and after this call. The local
  // one is then deleted, since a natively attached thread may not return to Java to have it freed.
  generator_ = GlobalRefHolder(instance);
  if (instance != nullptr) env->DeleteLocalRef(instance);
}

JavaTextGenerator::~JavaTextGenerator() = default;

// The request's width and height travel both ways: they are sent as inputs and overwritten with
// what the bitmap object holds after the call. If one of the three Java objects cannot be made,
// the method returns before the request is touched.
void JavaTextGenerator::callTextMethod(bool draw, TextGenerateRequest& request, const TextGenerateTextStyle& textStyle,
                                       const PoiStyleDesc& poiStyle) {
  JNIEnv* env = getJniEnv();
  if (env == nullptr || generator_.isNull()) return;

  TextGenerateTextStyleProxy style;
  if (!style.create()) return;
  style.singleLineCharaterLimit = textStyle.singleLineCharacterLimit;
  style.textAlignment = textStyle.textAlignment;
  style.layoutDirection = textStyle.layoutDirection;
  style.writeAll();

  TextGeneratePOIStyleDescProxy desc;
  if (!desc.create()) return;
  desc.fontSize = poiStyle.fontSize;
  desc.fontColor = poiStyle.fontColor;
  desc.fontBorderColor = poiStyle.fontBorderColor;
  desc.fontBgColor = poiStyle.fontBgColor;
  desc.boldFont = poiStyle.boldFont;
  desc.writeAll();

  TextGenerateTextBitmapProxy bitmap;
  if (!bitmap.create()) return;
  bitmap.text = JavaStringHolder(request.text.c_str(), request.text.size());
  bitmap.width = request.width;
  bitmap.height = request.height;
  bitmap.writeAll();

  // Java fills in what it can; a call that throws leaves the bitmap as it
  // was written.
  callJavaVoid(env, draw ? gGenerateTextBitmap : gCalculateTextBoundSize, generator_.get(), bitmap.object.get(),
               style.object.get(), desc.object.get());

  // Must follow the call, because the Java method leaves its results in the object's fields.
  // Measuring ends after the sizes, so request.image is then left alone.
  bitmap.readAll();
  request.width = bitmap.width;
  request.height = bitmap.height;
  if (!draw) return;

  std::shared_ptr<SharedImage> image;
  // A Java bitmap object takes precedence; the raw byte array is looked at only without one.
  if (!bitmap.imageData.isNull()) {
    image = importBitmap(bitmap.imageData.mBitmap.get());
  } else if (bitmap.dataLength != 0) {
    // The length Java states is held to the array it gave.
    const int32_t length = std::min(bitmap.dataLength, bitmap.data.length());
    // The pixel box comes from the sizes just read back, not from those the caller passed in.
    image = importImageBytes(bitmap.data.bytes(), length, TruncSize(request.width), TruncSize(request.height));
  }
  // A failed or empty import keeps whatever image the request already carried.
  if (image != nullptr && !image->empty()) request.image = image;
}

void JavaTextGenerator::calculateTextBoundSize(TextGenerateRequest& request, const TextGenerateTextStyle& textStyle,
                                               const PoiStyleDesc& poiStyle) {
  callTextMethod(false, request, textStyle, poiStyle);
}

void JavaTextGenerator::generateTextBitmap(TextGenerateRequest& request, const TextGenerateTextStyle& textStyle,
                                           const PoiStyleDesc& poiStyle) {
  callTextMethod(true, request, textStyle, poiStyle);
}

void JavaTextGenerator::getIconBitmap(const std::string& name, std::shared_ptr<SharedImage>& out) {
  JNIEnv* env = getJniEnv();
  if (env == nullptr || generator_.isNull()) return;
  const LocalRefHolder text(newJavaString(env, name.data(), name.size()));
  LocalRefHolder descriptor;
  if (!callJava(env, gGetIconBitmap, generator_.get(), &descriptor, text.get()) || descriptor.isNull()) return;
  BitmapDescriptorProxy proxy;
  proxy.bind(descriptor.get());
  if (proxy.mBitmap.get() != nullptr) out = importBitmap(proxy.mBitmap.get());
}

// The lock is held across the Java call, so threads that arrive together fetch once and share the
// result. The Java method must therefore not call back into this function on the same thread. Once
// set, the buffer is never replaced, which keeps returned pointers valid for the generator's
// lifetime.
const uint8_t* JavaTextGenerator::getMapStyleJsonData() {
  std::lock_guard<std::mutex> lock(styleMutex_);
  if (styleJson_ != nullptr) return styleJson_.get();
  JNIEnv* env = getJniEnv();
  if (env == nullptr || generator_.isNull()) return nullptr;
  LocalRefHolder array;
  std::vector<uint8_t> bytes;
  if (!callJava(env, gGetMapStyleJsonData, generator_.get(), &array) ||
      !appendJavaBytes(env, array.as<jbyteArray>(), &bytes)) {
    return nullptr;
  }
  // One extra byte holds the terminator: 5 bytes of JSON allocate 6, byte 5 is zero, and the
  // stored length stays 5.
  styleJson_.reset(new uint8_t[bytes.size() + 1]);
  memcpy(styleJson_.get(), bytes.data(), bytes.size());
  styleJson_[bytes.size()] = 0;
  styleJsonLength_ = bytes.size();
  return styleJson_.get();
}

// Gives 0 until getMapStyleJsonData has succeeded, so fetch the data first and ask for the length
// afterwards.
size_t JavaTextGenerator::getMapStyleJsonLength() const {
  std::lock_guard<std::mutex> lock(styleMutex_);
  return styleJsonLength_;
}

// Nothing is cached here: each call asks Java again, and bytes already in `out` stay in front of
// the new ones.
bool JavaTextGenerator::getMapStyleFileData(const std::string& name, std::vector<uint8_t>& out) {
  JNIEnv* env = getJniEnv();
  if (env == nullptr || generator_.isNull()) return false;
  const LocalRefHolder text(newJavaString(env, name.data(), name.size()));
  LocalRefHolder array;
  return callJava(env, gGetMapStyleFileData, generator_.get(), &array, text.get()) &&
         appendJavaBytes(env, array.as<jbyteArray>(), &out);
}

// The constructor runs once, so the Java instance is requested only on the first call; later calls
// return the same object whether or not it got one.
JavaTextGenerator* sharedJavaTextGenerator() {
  static std::once_flag once;
  static std::unique_ptr<JavaTextGenerator> generator;
  std::call_once(once, [] { generator = std::make_unique<JavaTextGenerator>(); });
  return generator.get();
}

}  // namespace orvo_jni
