#include "jni/glyph/glyph_bridge.h"

#include <string.h>

#include <mutex>
#include <new>
#include <string>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_request_bytes.h"
#include "jni/values/jni_runtime.h"
#include "render/base/ref_counted.h"

namespace orvo_jni {

namespace {

constexpr char kGlyphLoaderPath[] = "com/tessarin/base/qx/tarn/glyph/GlyphLoader";
constexpr char kGlyphMetricsPath[] = "com/tessarin/base/qx/tarn/glyph/GlyphMetrics";
constexpr char kGlyphRasterPath[] = "com/tessarin/base/qx/tarn/glyph/GlyphRaster";
constexpr char kFontMetricsPath[] = "com/tessarin/base/qx/tarn/glyph/FontMetrics";
constexpr char kBreakIteratorPath[] = "com/tessarin/base/qx/tarn/glyph/GlyphBreakIterator";

struct GlyphLoaderClass {
  jclass cls = nullptr;
  jmethodID getGlyphMetrics = nullptr;
  jmethodID getGlyphRaster = nullptr;
  jmethodID getFontMetrics = nullptr;
};
struct GlyphMetricsClass {
  jclass cls = nullptr;
  jfieldID success = nullptr, width = nullptr, height = nullptr, left = nullptr, top = nullptr, advance = nullptr;
};
struct GlyphRasterClass {
  jclass cls = nullptr;
  jfieldID success = nullptr, buffer = nullptr, size = nullptr, width = nullptr, height = nullptr, mode = nullptr;
};
struct FontMetricsClass {
  jclass cls = nullptr;
  jfieldID success = nullptr, ascent = nullptr, descent = nullptr, leading = nullptr, height = nullptr;
};
struct BreakIteratorClass {
  jclass cls = nullptr;
  jmethodID constructor = nullptr;
  jmethodID setText = nullptr;
};

GlyphLoaderClass g_loader;
GlyphMetricsClass g_metrics;
GlyphRasterClass g_raster;
FontMetricsClass g_fontMetrics;
BreakIteratorClass g_breakIterator;

// Finds `path` and keeps it as a global reference; false (the exception
// cleared) when it cannot.
bool CacheClass(JNIEnv* env, const char* path, jclass* out) {
  *out = nullptr;
  // A pending exception would make every look-up below fail.
  if (checkJavaException(env)) return false;
  jclass local = env->FindClass(path);
  if (local == nullptr) {
    checkJavaException(env);
    return false;
  }
  *out = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return *out != nullptr;
}

// Drops the class again when one of its members was missing.
template <class Cache>
void KeepIfComplete(JNIEnv* env, Cache* cache, bool complete) {
  if (checkJavaException(env) || !complete) {
    if (cache->cls != nullptr) env->DeleteGlobalRef(cache->cls);
    *cache = Cache();
  }
}

template <class Cache>
void Release(JNIEnv* env, Cache* cache) {
  if (cache->cls != nullptr && env != nullptr) env->DeleteGlobalRef(cache->cls);
  *cache = Cache();
}

// Calls a static GlyphLoader method with the request bytes and hands the
// answer (a local reference, deleted afterwards) to `read`.
template <class Read>
bool CallGlyphLoader(jmethodID method, const std::vector<uint8_t>& bytes, Read read) {
  JNIEnv* env = getJniEnvNamed();
  if (env == nullptr || g_loader.cls == nullptr || method == nullptr) return false;
  jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
  if (array == nullptr) {
    checkJavaException(env);
    return false;
  }
  env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
  jobject answer = env->CallStaticObjectMethod(g_loader.cls, method, array);
  // A Java failure is a failed load, and must not stay pending for the
  // JNI calls that follow on this thread.
  const bool ok = !checkJavaException(env) && answer != nullptr && read(env, answer);
  env->DeleteLocalRef(array);
  if (answer != nullptr) env->DeleteLocalRef(answer);
  return ok;
}

bool ReadGlyphMetrics(JNIEnv* env, jobject answer, glyph::GlyphMetrics* out) {
  if (g_metrics.cls == nullptr || !env->GetBooleanField(answer, g_metrics.success)) return false;
  out->w = static_cast<float>(static_cast<uint32_t>(env->GetIntField(answer, g_metrics.width)));
  out->h = static_cast<float>(static_cast<uint32_t>(env->GetIntField(answer, g_metrics.height)));
  out->l = env->GetFloatField(answer, g_metrics.left);
  out->t = env->GetFloatField(answer, g_metrics.top);
  out->ad = env->GetFloatField(answer, g_metrics.advance);
  return true;
}

bool ReadGlyphRaster(JNIEnv* env, jobject answer, const glyph::GlyphDataRequest& request, glyph::GlyphRasterData* out) {
  if (g_raster.cls == nullptr || !env->GetBooleanField(answer, g_raster.success)) return false;
  auto buffer = static_cast<jbyteArray>(env->GetObjectField(answer, g_raster.buffer));
  if (buffer == nullptr) return true;  // no pixels to give: the raster stays as it was
  const jint size = env->GetIntField(answer, g_raster.size);
  const jint width = env->GetIntField(answer, g_raster.width);
  const jint height = env->GetIntField(answer, g_raster.height);
  const jint mode = env->GetIntField(answer, g_raster.mode);
  const jsize length = env->GetArrayLength(buffer);
  bool ok = false;
  // The answered size must lie within the array, and the box within 16 bits.
  if (length >= 1 && size >= 0 && size <= length && width >= 0 && width <= 0xFFFF && height >= 0 && height <= 0xFFFF) {
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    if (pixels != nullptr) {
      env->GetByteArrayRegion(buffer, 0, length, reinterpret_cast<jbyte*>(pixels.get()));
      auto bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
      ok = !checkJavaException(env) &&
           bitmap->setData(std::move(pixels), static_cast<uint32_t>(size), static_cast<uint16_t>(width),
                           static_cast<uint16_t>(height), static_cast<glyph::PixelMode>(mode));
      if (ok) {
        out->bitmap = bitmap;
        out->drawingMode = request.drawingMode;
        out->rasterType = glyph::kRasterTypeBitmap;
      }
    }
  }
  env->DeleteLocalRef(buffer);
  return ok;
}

bool ReadFontMetrics(JNIEnv* env, jobject answer, glyph::FontMetrics* out) {
  if (g_fontMetrics.cls == nullptr || !env->GetBooleanField(answer, g_fontMetrics.success)) return false;
  out->at = env->GetFloatField(answer, g_fontMetrics.ascent);
  out->dt = env->GetFloatField(answer, g_fontMetrics.descent);
  out->ld = env->GetFloatField(answer, g_fontMetrics.leading);
  out->ht = env->GetFloatField(answer, g_fontMetrics.height);
  return true;
}

}  // namespace

int cacheGlyphClasses(JNIEnv* env) {
  if (env == nullptr) return 0;
  if (CacheClass(env, kGlyphLoaderPath, &g_loader.cls)) {
    const char* prefix = "([B)Lcom/tessarin/base/qx/tarn/glyph/";
    const std::string p(prefix);
    g_loader.getGlyphMetrics = env->GetStaticMethodID(g_loader.cls, "getGlyphMetrics", (p + "GlyphMetrics;").c_str());
    if (g_loader.getGlyphMetrics != nullptr) {
      g_loader.getGlyphRaster = env->GetStaticMethodID(g_loader.cls, "getGlyphRaster", (p + "GlyphRaster;").c_str());
    }
    if (g_loader.getGlyphRaster != nullptr) {
      g_loader.getFontMetrics = env->GetStaticMethodID(g_loader.cls, "getFontMetrics", (p + "FontMetrics;").c_str());
    }
    KeepIfComplete(env, &g_loader, g_loader.getFontMetrics != nullptr);
  }
  if (CacheClass(env, kGlyphMetricsPath, &g_metrics.cls)) {
    GlyphMetricsClass& c = g_metrics;
    c.success = env->GetFieldID(c.cls, "bSuccess", "Z");
    if (c.success != nullptr) c.width = env->GetFieldID(c.cls, "nWidth", "I");
    if (c.width != nullptr) c.height = env->GetFieldID(c.cls, "nHeight", "I");
    if (c.height != nullptr) c.left = env->GetFieldID(c.cls, "fLeft", "F");
    if (c.left != nullptr) c.top = env->GetFieldID(c.cls, "fTop", "F");
    if (c.top != nullptr) c.advance = env->GetFieldID(c.cls, "fAdvance", "F");
    KeepIfComplete(env, &c, c.advance != nullptr);
  }
  if (CacheClass(env, kGlyphRasterPath, &g_raster.cls)) {
    GlyphRasterClass& c = g_raster;
    c.success = env->GetFieldID(c.cls, "bSuccess", "Z");
    if (c.success != nullptr) c.buffer = env->GetFieldID(c.cls, "bitmapBuffer", "[B");
    if (c.buffer != nullptr) c.size = env->GetFieldID(c.cls, "bitmapSize", "I");
    if (c.size != nullptr) c.width = env->GetFieldID(c.cls, "bitmapWidth", "I");
    if (c.width != nullptr) c.height = env->GetFieldID(c.cls, "bitmapHeight", "I");
    if (c.height != nullptr) c.mode = env->GetFieldID(c.cls, "bitmapPixelMode", "I");
    KeepIfComplete(env, &c, c.mode != nullptr);
  }
  if (CacheClass(env, kFontMetricsPath, &g_fontMetrics.cls)) {
    FontMetricsClass& c = g_fontMetrics;
    c.success = env->GetFieldID(c.cls, "bSuccess", "Z");
    if (c.success != nullptr) c.ascent = env->GetFieldID(c.cls, "fAscent", "F");
    if (c.ascent != nullptr) c.descent = env->GetFieldID(c.cls, "fDescent", "F");
    if (c.descent != nullptr) c.leading = env->GetFieldID(c.cls, "fLeading", "F");
    if (c.leading != nullptr) c.height = env->GetFieldID(c.cls, "fHeight", "F");
    KeepIfComplete(env, &c, c.height != nullptr);
  }
  return 0;
}

int cacheBreakIteratorClass(JNIEnv* env) {
  if (env == nullptr) return 0;
  if (CacheClass(env, kBreakIteratorPath, &g_breakIterator.cls)) {
    BreakIteratorClass& c = g_breakIterator;
    c.constructor = env->GetMethodID(c.cls, "<init>", "(I)V");
    if (c.constructor != nullptr) c.setText = env->GetMethodID(c.cls, "setText", "(Ljava/lang/String;)[I");
    KeepIfComplete(env, &c, c.setText != nullptr);
  }
  return 0;
}

int releaseGlyphClasses(JNIEnv* env) {
  Release(env, &g_loader);
  Release(env, &g_metrics);
  Release(env, &g_raster);
  Release(env, &g_fontMetrics);
  return 0;
}

int releaseBreakIteratorClass(JNIEnv* env) {
  Release(env, &g_breakIterator);
  return 0;
}

bool glyphClassesCached() {
  return g_loader.cls != nullptr && g_metrics.cls != nullptr && g_raster.cls != nullptr && g_fontMetrics.cls != nullptr;
}

bool breakIteratorClassCached() { return g_breakIterator.cls != nullptr; }

std::vector<uint8_t> glyphRequestBytes(const glyph::GlyphDataRequest& request) {
  std::vector<uint8_t> bytes;
  glyph::SerializeGlyphDataRequest(request, &bytes);
  return bytes;
}

std::vector<uint8_t> fontMetricsRequestBytes(const glyph::FontMetricsRequest& request) {
  std::vector<uint8_t> bytes;
  glyph::SerializeFontMetricsRequest(request, &bytes);
  return bytes;
}

bool JavaFontLoader::loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) {
  return CallGlyphLoader(g_loader.getGlyphMetrics, glyphRequestBytes(request),
                         [&](JNIEnv* env, jobject answer) { return ReadGlyphMetrics(env, answer, &metrics); });
}

bool JavaFontLoader::loadGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) {
  return CallGlyphLoader(g_loader.getGlyphRaster, glyphRequestBytes(request),
                         [&](JNIEnv* env, jobject answer) { return ReadGlyphRaster(env, answer, request, &raster); });
}

bool JavaFontLoader::loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) {
  return CallGlyphLoader(g_loader.getFontMetrics, fontMetricsRequestBytes(request),
                         [&](JNIEnv* env, jobject answer) { return ReadFontMetrics(env, answer, &metrics); });
}

bool JavaFontLoader::loadGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                                           std::vector<glyph::GlyphMetrics>& metrics) {
  metrics.resize(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    loadGlyphMetrics(requests[i], metrics[i]);
    metrics[i].index = static_cast<uint32_t>(i);
  }
  return true;
}

bool JavaFontLoader::loadGlyphRasterBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                                          std::vector<glyph::GlyphRasterData>& rasters) {
  rasters.resize(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    loadGlyphRaster(requests[i], rasters[i]);
    rasters[i].index = static_cast<uint32_t>(i);
  }
  return true;
}

bool JavaFontLoader::loadFontMetricsBatch(const std::vector<glyph::FontMetricsRequest>& requests,
                                          std::vector<glyph::FontMetrics>& metrics) {
  metrics.resize(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) loadFontMetrics(requests[i], metrics[i]);
  return true;
}

glyph::FontLoader* JavaFontLoader::Create() {
  // The glyph engine owns what its creator makes (no destructor function:
  // it deletes the loader itself).
  return new JavaFontLoader;
}

JavaBreakIterator::JavaBreakIterator(int32_t kind) : kind_(kind) {
  JNIEnv* env = getJniEnvNamed();
  if (env == nullptr || g_breakIterator.cls == nullptr) return;
  javaIterator_ = env->NewObject(g_breakIterator.cls, g_breakIterator.constructor, static_cast<jint>(kind));
  if (checkJavaException(env) && javaIterator_ != nullptr) {
    env->DeleteLocalRef(javaIterator_);
    javaIterator_ = nullptr;
  }
}

JavaBreakIterator::~JavaBreakIterator() {
  if (javaIterator_ == nullptr) return;
  if (JNIEnv* env = getJniEnvNamed()) env->DeleteLocalRef(javaIterator_);
}

void JavaBreakIterator::setText(const uint16_t* units, size_t count) {
  if (units == nullptr || count == 0 || javaIterator_ == nullptr) return;
  JNIEnv* env = getJniEnvNamed();
  if (env == nullptr || env->ExceptionCheck()) return;
  if (count > static_cast<size_t>(INT32_MAX)) count = INT32_MAX;
  // The String is made from the units themselves, so that the answered
  // positions are offsets in these units whatever the platform's charset.
  jstring text = env->NewString(reinterpret_cast<const jchar*>(units), static_cast<jsize>(count));
  if (text == nullptr) {
    checkJavaException(env);
    return;
  }
  auto answer = static_cast<jintArray>(env->CallObjectMethod(javaIterator_, g_breakIterator.setText, text));
  if (!checkJavaException(env) && answer != nullptr) {
    const jsize n = env->GetArrayLength(answer);
    const size_t old = breaks_.size();
    breaks_.resize(old + static_cast<size_t>(n));
    if (n > 0) env->GetIntArrayRegion(answer, 0, n, reinterpret_cast<jint*>(breaks_.data() + old));
    if (checkJavaException(env)) breaks_.resize(old);
  }
  if (answer != nullptr) env->DeleteLocalRef(answer);
  env->DeleteLocalRef(text);
}

int32_t JavaBreakIterator::first() {
  index_ = 0;
  return 0;
}

int32_t JavaBreakIterator::next() {
  if (index_ + 1 >= breaks_.size()) return -1;
  ++index_;
  return breaks_[index_];
}

std::unique_ptr<glyph::BreakIterator> JavaBreakIteratorFactory::createLineBreakIterator() {
  return std::make_unique<JavaBreakIterator>(1);
}

std::unique_ptr<glyph::BreakIterator> JavaBreakIteratorFactory::createCharacterIterator() {
  return std::make_unique<JavaBreakIterator>(2);
}

void registerJavaGlyphHost() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The factory lives as long as the process: engines keep its address.
    static JavaBreakIteratorFactory factory;
    glyph::GlyphEngine::registerGlobalFontCreator(&JavaFontLoader::Create, nullptr);
    glyph::GlyphEngine::registerGlobalBreakIteratorFactory(&factory);
  });
}

}  // namespace orvo_jni
