/*
 * Answers the glyph engine's font and text-break requests by calling into Java. A font request is
 * serialized to bytes and passed to a static Java method, whose answer object is copied field by
 * field into the native result. Break iteration goes through a Java iterator object that returns
 * the break positions as an int array. All calls depend on classes and member ids kept in globals,
 * so the cache functions must run first; until then font loads return false and the iterators
 * ignore their text. Registration only hands the engine a loader creator and an iterator factory,
 * and does not touch the cache itself.
 */
#include "jni/glyph/glyph_bridge.h"

#include <string.h>

#include <mutex>
#include <new>
#include <string>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_request_bytes.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"
#include "render/base/ref_counted.h"

namespace orvo_jni {

namespace {

constexpr char kGlyphLoaderPath[] = "com/tessarin/base/qx/tarn/glyph/GlyphLoader";
constexpr char kGlyphMetricsPath[] = "com/tessarin/base/qx/tarn/glyph/GlyphMetrics";
constexpr char kGlyphRasterPath[] = "com/tessarin/base/qx/tarn/glyph/GlyphRaster";
constexpr char kFontMetricsPath[] = "com/tessarin/base/qx/tarn/glyph/FontMetrics";
constexpr char kBreakIteratorPath[] = "com/tessarin/base/qx/tarn/glyph/GlyphBreakIterator";

// A class kept as a global reference with the ids of its members, found at
// load; all or nothing (a missing member drops the class again).
template <class Id, size_t N>
struct ClassCache {
  // Null means the class is not cached; the other functions test this before they use an id. Field
  // and method ids stay valid only while the class is loaded, which this global reference ensures.
  jclass cls = nullptr;
  Id ids[N] = {};
  // There is no bounds check, so index it with the enum that belongs to the class. Before the
  // cache is filled it yields null, which CallGlyphLoader takes as a failed load.
  Id operator[](size_t i) const { return ids[i]; }
};
struct Member {
  const char* name;
  const char* signature;
};

// The members of each class, in the order of their indices.
enum LoaderMember { kGetGlyphMetrics, kGetGlyphRaster, kGetFontMetrics };
// Static methods, each taking the serialized request as a byte array. The answer type in a
// signature must match the class whose field ids the matching Read function uses.
constexpr Member kLoaderMembers[] = {
    {"getGlyphMetrics", "([B)Lcom/tessarin/base/qx/tarn/glyph/GlyphMetrics;"},
    {"getGlyphRaster", "([B)Lcom/tessarin/base/qx/tarn/glyph/GlyphRaster;"},
    {"getFontMetrics", "([B)Lcom/tessarin/base/qx/tarn/glyph/FontMetrics;"},
};
enum MetricsMember { kMetricsSuccess, kMetricsWidth, kMetricsHeight, kMetricsLeft, kMetricsTop, kMetricsAdvance };
constexpr Member kMetricsMembers[] = {{"bSuccess", "Z"}, {"nWidth", "I"}, {"nHeight", "I"},
                                      {"fLeft", "F"},    {"fTop", "F"},   {"fAdvance", "F"}};
enum RasterMember { kRasterSuccess, kRasterBuffer, kRasterSize, kRasterWidth, kRasterHeight, kRasterMode };
// The enum value is the position in this table: kRasterMode is 5 and so finds "bitmapPixelMode". A
// new member goes at the same place in both, and the size of the cache grows with them. The type
// letter must also fit the getter used later, such as "I" with GetIntField.
constexpr Member kRasterMembers[] = {{"bSuccess", "Z"},    {"bitmapBuffer", "[B"}, {"bitmapSize", "I"},
                                     {"bitmapWidth", "I"}, {"bitmapHeight", "I"},  {"bitmapPixelMode", "I"}};
enum FontMember { kFontSuccess, kFontAscent, kFontDescent, kFontLeading, kFontHeight };
constexpr Member kFontMembers[] = {
    {"bSuccess", "Z"}, {"fAscent", "F"}, {"fDescent", "F"}, {"fLeading", "F"}, {"fHeight", "F"}};
enum BreakIteratorMember { kBreakConstructor, kBreakSetText };
constexpr Member kBreakIteratorMembers[] = {{"<init>", "(I)V"}, {"setText", "(Ljava/lang/String;)[I"}};

// These globals are read without a lock on whichever thread loads glyphs. Fill them before glyph
// work starts and release them only after it has ended.
ClassCache<jmethodID, 3> g_loader;
ClassCache<jfieldID, 6> g_metrics;
ClassCache<jfieldID, 6> g_raster;
ClassCache<jfieldID, 5> g_fontMetrics;
ClassCache<jmethodID, 2> g_breakIterator;

// Finds `path` and keeps it as a global reference; false (the exception
// cleared) when it cannot.
bool CacheClass(JNIEnv* env, const char* path, jclass* out) {
  *out = nullptr;
  // A pending exception would make every look-up below fail.
  if (checkJavaException(env)) return false;
  // On a thread attached from native code FindClass searches only the system class loader and
  // would miss the application's classes. That is why the look-up happens once up front and not at
  // each call.
  jclass local = env->FindClass(path);
  if (local == nullptr) {
    checkJavaException(env);
    return false;
  }
  *out = static_cast<jclass>(env->NewGlobalRef(local));
  // The global reference keeps the class from here on. If NewGlobalRef failed, the output is null
  // and the caller sees false.
  env->DeleteLocalRef(local);
  return *out != nullptr;
}

// Drops the class again when one of its members was missing.
template <class Cache>
void KeepIfComplete(JNIEnv* env, Cache* cache, bool complete) {
  // The exception check comes first so that it also runs when a member is missing: a failed id
  // look-up leaves a NoSuchFieldError or NoSuchMethodError pending.
  if (checkJavaException(env) || !complete) {
    if (cache->cls != nullptr) env->DeleteGlobalRef(cache->cls);
    *cache = Cache();
  }
}

// Finds the class and then its members in order through `lookup`
// (GetFieldID, GetMethodID or GetStaticMethodID), stopping at the first
// missing one.
template <class Id, size_t N, class Lookup>
void CacheMembers(JNIEnv* env, const char* path, const Member (&members)[N], ClassCache<Id, N>* cache, Lookup lookup) {
  // N is deduced from both the member table and the cache, so a table of another length than its
  // cache does not compile. The class reference from an earlier call is overwritten here without
  // being deleted, so release before caching again.
  if (!CacheClass(env, path, &cache->cls)) return;
  bool complete = true;
  for (size_t i = 0; i < N && complete; ++i) {
    cache->ids[i] = (env->*lookup)(cache->cls, members[i].name, members[i].signature);
    complete = cache->ids[i] != nullptr;
  }
  KeepIfComplete(env, cache, complete);
}

template <class Cache>
void Release(JNIEnv* env, Cache* cache) {
  // Resetting the cache also clears the ids, so a later load fails early rather than using an id
  // of a released class. A null env skips the deletion but still resets.
  if (cache->cls != nullptr && env != nullptr) env->DeleteGlobalRef(cache->cls);
  *cache = Cache();
}

// Calls a static GlyphLoader method with the request bytes and hands the
// answer (a local reference, deleted afterwards) to `read`.
template <class Read>
bool CallGlyphLoader(jmethodID method, const std::vector<uint8_t>& bytes, Read read) {
  // The env is fetched per call because a JNIEnv belongs to one thread and the engine may load
  // from different ones.
  JNIEnv* env = getJniEnvNamed();
  if (env == nullptr || g_loader.cls == nullptr || method == nullptr) return false;
  jbyteArray array = newJavaByteArray(env, bytes.data(), bytes.size());
  if (array == nullptr) return false;
  jobject answer = env->CallStaticObjectMethod(g_loader.cls, method, array);
  // A Java failure is a failed load, and must not stay pending for the
  // JNI calls that follow on this thread.
  const bool ok = !checkJavaException(env) && answer != nullptr && read(env, answer);
  // Local references are normally freed on return to Java. A native thread that keeps loading
  // glyphs may not return there, so they would pile up until the reference table is full.
  env->DeleteLocalRef(array);
  if (answer != nullptr) env->DeleteLocalRef(answer);
  return ok;
}

bool ReadGlyphMetrics(JNIEnv* env, jobject answer, glyph::GlyphMetrics* out) {
  const ClassCache<jfieldID, 6>& c = g_metrics;
  if (c.cls == nullptr || !env->GetBooleanField(answer, c[kMetricsSuccess])) return false;
  // The Java int is read as unsigned before it becomes a float: 24 gives 24.0, while -1 would give
  // about 4.29 billion, not a negative width.
  out->w = static_cast<float>(static_cast<uint32_t>(env->GetIntField(answer, c[kMetricsWidth])));
  out->h = static_cast<float>(static_cast<uint32_t>(env->GetIntField(answer, c[kMetricsHeight])));
  out->l = env->GetFloatField(answer, c[kMetricsLeft]);
  out->t = env->GetFloatField(answer, c[kMetricsTop]);
  out->ad = env->GetFloatField(answer, c[kMetricsAdvance]);
  return true;
}

bool ReadGlyphRaster(JNIEnv* env, jobject answer, const glyph::GlyphDataRequest& request, glyph::GlyphRasterData* out) {
  const ClassCache<jfieldID, 6>& c = g_raster;
  if (c.cls == nullptr || !env->GetBooleanField(answer, c[kRasterSuccess])) return false;
  // Reached only when the success flag is set. This is a further local reference, apart from the
  // answer object, so every path after the null check must get to the DeleteLocalRef at the end.
  auto buffer = static_cast<jbyteArray>(env->GetObjectField(answer, c[kRasterBuffer]));
  if (buffer == nullptr) return true;  // no pixels to give: the raster stays as it was
  const jint size = env->GetIntField(answer, c[kRasterSize]);
  const jint width = env->GetIntField(answer, c[kRasterWidth]);
  const jint height = env->GetIntField(answer, c[kRasterHeight]);
  const jint mode = env->GetIntField(answer, c[kRasterMode]);
  const jsize length = env->GetArrayLength(buffer);
  bool ok = false;
  // The answered size must lie within the array, and the box within 16 bits.
  if (length >= 1 && size >= 0 && size <= length && width >= 0 && width <= 0xFFFF && height >= 0 && height <= 0xFFFF) {
    // Sized by the array, not by the answered size, because the whole array is copied. With an
    // array of 1024 bytes and a size of 900, all 1024 are copied and the bitmap is told 900. A
    // failed allocation gives null here, and so a failed load, not an exception.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    if (pixels != nullptr) {
      env->GetByteArrayRegion(buffer, 0, length, reinterpret_cast<jbyte*>(pixels.get()));
      auto bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
      // The copy is checked before the pixels are moved into the bitmap. The casts to 16 bits lose
      // nothing, since the range check above has already limited width and height to 65535.
      ok = !checkJavaException(env) &&
           bitmap->setData(std::move(pixels), static_cast<uint32_t>(size), static_cast<uint16_t>(width),
                           static_cast<uint16_t>(height), static_cast<glyph::PixelMode>(mode));
      // The output is changed only once the bitmap has accepted its data, so a rejected answer
      // leaves the caller's raster untouched.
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
  const ClassCache<jfieldID, 5>& c = g_fontMetrics;
  if (c.cls == nullptr || !env->GetBooleanField(answer, c[kFontSuccess])) return false;
  out->at = env->GetFloatField(answer, c[kFontAscent]);
  out->dt = env->GetFloatField(answer, c[kFontDescent]);
  out->ld = env->GetFloatField(answer, c[kFontLeading]);
  out->ht = env->GetFloatField(answer, c[kFontHeight]);
  return true;
}

// One answer per request, each numbered with its request's index (a failed
// load leaves its answer as made).
template <class Request, class Answer, class Load>
void LoadEachIndexed(const std::vector<Request>& requests, std::vector<Answer>* answers, Load load) {
  answers->resize(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    // The load's own result is dropped. The index is written after the load so that it holds
    // whatever the load did to the answer: the third request's answer carries 2 even when its load
    // failed.
    load(requests[i], (*answers)[i]);
    (*answers)[i].index = static_cast<uint32_t>(i);
  }
}

}  // namespace

// Returns 0 whatever happened. Each class is cached on its own, so one missing class leaves the
// others in place; ask glyphClassesCached for the outcome.
int cacheGlyphClasses(JNIEnv* env) {
  if (env == nullptr) return 0;
  CacheMembers(env, kGlyphLoaderPath, kLoaderMembers, &g_loader, &JNIEnv::GetStaticMethodID);
  CacheMembers(env, kGlyphMetricsPath, kMetricsMembers, &g_metrics, &JNIEnv::GetFieldID);
  CacheMembers(env, kGlyphRasterPath, kRasterMembers, &g_raster, &JNIEnv::GetFieldID);
  CacheMembers(env, kFontMetricsPath, kFontMembers, &g_fontMetrics, &JNIEnv::GetFieldID);
  return 0;
}

int cacheBreakIteratorClass(JNIEnv* env) {
  if (env == nullptr) return 0;
  CacheMembers(env, kBreakIteratorPath, kBreakIteratorMembers, &g_breakIterator, &JNIEnv::GetMethodID);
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

// These bytes are the whole argument the Java method gets, so a change to the serialized layout
// has to be matched by the Java code that parses it.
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
  return CallGlyphLoader(g_loader[kGetGlyphMetrics], glyphRequestBytes(request),
                         [&](JNIEnv* env, jobject answer) { return ReadGlyphMetrics(env, answer, &metrics); });
}

bool JavaFontLoader::loadGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) {
  return CallGlyphLoader(g_loader[kGetGlyphRaster], glyphRequestBytes(request),
                         [&](JNIEnv* env, jobject answer) { return ReadGlyphRaster(env, answer, request, &raster); });
}

bool JavaFontLoader::loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) {
  return CallGlyphLoader(g_loader[kGetFontMetrics], fontMetricsRequestBytes(request),
                         [&](JNIEnv* env, jobject answer) { return ReadFontMetrics(env, answer, &metrics); });
}

bool JavaFontLoader::loadGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                                           std::vector<glyph::GlyphMetrics>& metrics) {
  LoadEachIndexed(requests, &metrics,
                  [this](const glyph::GlyphDataRequest& r, glyph::GlyphMetrics& m) { loadGlyphMetrics(r, m); });
  // True means that the batch was run, not that each load succeeded.
  return true;
}

bool JavaFontLoader::loadGlyphRasterBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                                          std::vector<glyph::GlyphRasterData>& rasters) {
  LoadEachIndexed(requests, &rasters,
                  [this](const glyph::GlyphDataRequest& r, glyph::GlyphRasterData& d) { loadGlyphRaster(r, d); });
  return true;
}

bool JavaFontLoader::loadFontMetricsBatch(const std::vector<glyph::FontMetricsRequest>& requests,
                                          std::vector<glyph::FontMetrics>& metrics) {
  // These answers get no index; answer i belongs to request i by position alone.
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
  // The kind is passed unchanged to the Java constructor, so the numbers the factory uses must
  // agree with the Java class. If construction fails the pointer stays null, and setText then does
  // nothing.
  javaIterator_ = env->NewObject(g_breakIterator.cls, g_breakIterator[kBreakConstructor], static_cast<jint>(kind));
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
  // An exception already pending belongs to an earlier caller, so it is left in place and no JNI
  // call is made over it.
  if (env == nullptr || env->ExceptionCheck()) return;
  // A Java string length is a signed 32-bit value; longer text is cut, since the cast below would
  // otherwise turn the count negative or wrong.
  if (count > static_cast<size_t>(INT32_MAX)) count = INT32_MAX;
  // The String is made from the units themselves, so that the answered
  // positions are offsets in these units whatever the platform's charset.
  jstring text = env->NewString(reinterpret_cast<const jchar*>(units), static_cast<jsize>(count));
  if (text == nullptr) {
    checkJavaException(env);
    return;
  }
  auto answer = static_cast<jintArray>(env->CallObjectMethod(javaIterator_, g_breakIterator[kBreakSetText], text));
  if (!checkJavaException(env) && answer != nullptr) {
    const jsize n = env->GetArrayLength(answer);
    const size_t old = breaks_.size();
    // New positions go after those already held. With 2 held and 3 answered, the list grows to 5
    // and the copy starts at slot 2; if the copy fails, it shrinks back to 2.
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
  // The entry at slot 0 is never returned here, as first() stands for it. With breaks 0, 4, 9,
  // first() gives 0, then next() gives 4, 9 and -1; an empty list gives -1 at once. The index
  // stops at the last entry, so further calls keep giving -1.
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
  // Later calls do nothing, so the creator and the factory are registered once per process, even
  // when several threads get here together.
  std::call_once(once, [] {
    // The factory lives as long as the process: engines keep its address.
    static JavaBreakIteratorFactory factory;
    glyph::GlyphEngine::registerGlobalFontCreator(&JavaFontLoader::Create, nullptr);
    glyph::GlyphEngine::registerGlobalBreakIteratorFactory(&factory);
  });
}

}  // namespace orvo_jni
