#include "jni/glyph/java_text_generator.h"

#include <string.h>

#include <algorithm>
#include <atomic>

#include "jni/values/java_value_proxies.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

namespace {

constexpr const char* kGeneratorClass = "com/tessarin/base/qx/tarn/bean/NativeTextGenerate";
constexpr const char* kTextMethodSignature =
    "(Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextBitmap;"
    "Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGenerateTextStyle;"
    "Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate$TextGeneratePOIStyleDesc;)V";

// The generator class and its methods, looked up once.
struct GeneratorMethods {
  std::atomic<jclass> cls{nullptr};
  jmethodID getInstance = nullptr;
  jmethodID calculateTextBoundSize = nullptr;
  jmethodID generateTextBitmap = nullptr;
  jmethodID getIconBitmap = nullptr;
  jmethodID getMapStyleJsonData = nullptr;
  jmethodID getMapStyleFileData = nullptr;
  std::atomic<bool> ready{false};
  std::mutex mutex;
};

GeneratorMethods* Methods(JNIEnv* env) {
  static GeneratorMethods methods;
  if (methods.ready.load(std::memory_order_acquire)) return &methods;
  if (env == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(methods.mutex);
  if (methods.ready.load(std::memory_order_relaxed)) return &methods;
  jclass cls = findSdkClass(env, &methods.cls, kGeneratorClass);
  if (cls == nullptr) return nullptr;
  methods.getInstance =
      env->GetStaticMethodID(cls, "getInstance", "()Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate;");
  methods.calculateTextBoundSize = env->GetMethodID(cls, "calculateTextBoundSize", kTextMethodSignature);
  methods.generateTextBitmap = env->GetMethodID(cls, "generateTextBitmap", kTextMethodSignature);
  methods.getIconBitmap =
      env->GetMethodID(cls, "getIconBitmap", "(Ljava/lang/String;)Lcom/orvo/api/maps/model/BitmapDescriptor;");
  methods.getMapStyleJsonData = env->GetMethodID(cls, "getMapStyleJsonData", "()[B");
  methods.getMapStyleFileData = env->GetMethodID(cls, "getMapStyleFileData", "(Ljava/lang/String;)[B");
  if (checkJavaException(env)) return nullptr;
  if (methods.getInstance == nullptr || methods.calculateTextBoundSize == nullptr ||
      methods.generateTextBitmap == nullptr || methods.getIconBitmap == nullptr ||
      methods.getMapStyleJsonData == nullptr || methods.getMapStyleFileData == nullptr) {
    return nullptr;
  }
  methods.ready.store(true, std::memory_order_release);
  return &methods;
}

// The bytes of a returned Java array, bounded by its real length.
bool ArrayBytes(JNIEnv* env, jbyteArray array, std::vector<uint8_t>& out) {
  if (array == nullptr) return false;
  const jsize length = env->GetArrayLength(array);
  if (length <= 0) return false;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(length));
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(out.data() + start));
  if (checkJavaException(env)) {
    out.resize(start);
    return false;
  }
  return true;
}

int32_t TruncSize(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

JavaTextGenerator::JavaTextGenerator() {
  JNIEnv* env = getJniEnv();
  GeneratorMethods* methods = Methods(env);
  if (methods == nullptr) return;
  jobject instance = env->CallStaticObjectMethod(methods->cls.load(), methods->getInstance);
  if (checkJavaException(env)) instance = nullptr;
  generator_ = GlobalRefHolder(instance);
  if (instance != nullptr) env->DeleteLocalRef(instance);
}

JavaTextGenerator::~JavaTextGenerator() = default;

void JavaTextGenerator::callTextMethod(bool draw, TextGenerateRequest& request, const TextGenerateTextStyle& textStyle,
                                       const PoiStyleDesc& poiStyle) {
  JNIEnv* env = getJniEnv();
  GeneratorMethods* methods = Methods(env);
  if (methods == nullptr || generator_.isNull()) return;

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

  env->CallVoidMethod(generator_.get(), draw ? methods->generateTextBitmap : methods->calculateTextBoundSize,
                      bitmap.object.get(), style.object.get(), desc.object.get());
  checkJavaException(env);

  bitmap.readAll();
  request.width = bitmap.width;
  request.height = bitmap.height;
  if (!draw) return;

  std::shared_ptr<SharedImage> image;
  if (!bitmap.imageData.isNull()) {
    image = importBitmap(bitmap.imageData.mBitmap.get());
  } else if (bitmap.dataLength != 0) {
    // The length Java states is held to the array it gave.
    const int32_t length = std::min(bitmap.dataLength, bitmap.data.length());
    image = importImageBytes(bitmap.data.bytes(), length, TruncSize(request.width), TruncSize(request.height));
  }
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
  GeneratorMethods* methods = Methods(env);
  if (methods == nullptr || generator_.isNull()) return;
  jstring text = newJavaString(env, name.data(), name.size());
  jobject descriptor = env->CallObjectMethod(generator_.get(), methods->getIconBitmap, text);
  if (checkJavaException(env)) descriptor = nullptr;
  if (text != nullptr) env->DeleteLocalRef(text);
  if (descriptor == nullptr) return;
  BitmapDescriptorProxy proxy;
  proxy.attach(descriptor);
  proxy.readAll();
  env->DeleteLocalRef(descriptor);
  if (proxy.mBitmap.get() != nullptr) out = importBitmap(proxy.mBitmap.get());
}

const uint8_t* JavaTextGenerator::getMapStyleJsonData() {
  std::lock_guard<std::mutex> lock(styleMutex_);
  if (styleJson_ != nullptr) return styleJson_.get();
  JNIEnv* env = getJniEnv();
  GeneratorMethods* methods = Methods(env);
  if (methods == nullptr || generator_.isNull()) return nullptr;
  jbyteArray array = static_cast<jbyteArray>(env->CallObjectMethod(generator_.get(), methods->getMapStyleJsonData));
  if (checkJavaException(env)) array = nullptr;
  std::vector<uint8_t> bytes;
  const bool got = ArrayBytes(env, array, bytes);
  if (array != nullptr) env->DeleteLocalRef(array);
  if (!got) return nullptr;
  styleJson_.reset(new uint8_t[bytes.size() + 1]);
  memcpy(styleJson_.get(), bytes.data(), bytes.size());
  styleJson_[bytes.size()] = 0;
  styleJsonLength_ = bytes.size();
  return styleJson_.get();
}

size_t JavaTextGenerator::getMapStyleJsonLength() const {
  std::lock_guard<std::mutex> lock(styleMutex_);
  return styleJsonLength_;
}

bool JavaTextGenerator::getMapStyleFileData(const std::string& name, std::vector<uint8_t>& out) {
  JNIEnv* env = getJniEnv();
  GeneratorMethods* methods = Methods(env);
  if (methods == nullptr || generator_.isNull()) return false;
  jstring text = newJavaString(env, name.data(), name.size());
  jbyteArray array =
      static_cast<jbyteArray>(env->CallObjectMethod(generator_.get(), methods->getMapStyleFileData, text));
  if (checkJavaException(env)) array = nullptr;
  if (text != nullptr) env->DeleteLocalRef(text);
  const bool got = ArrayBytes(env, array, out);
  if (array != nullptr) env->DeleteLocalRef(array);
  return got;
}

JavaTextGenerator* sharedJavaTextGenerator() {
  static std::once_flag once;
  static std::unique_ptr<JavaTextGenerator> generator;
  std::call_once(once, [] { generator = std::make_unique<JavaTextGenerator>(); });
  return generator.get();
}

}  // namespace orvo_jni
