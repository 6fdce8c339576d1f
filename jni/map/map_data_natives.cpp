// The natives of GLMapEngine that move structured data between Java and a
// map: the engine's own named overlays (the arrow overlay updated from point
// arrays), textures from bitmaps, screenshots, the keys of the tiles in
// view, building hiding by a polygon and POI filters. Maps are found by
// their registry id; an id that finds no map answers the neutral result.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/image_decoder.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_engine_handle.h"
#include "engine/orvo_engine_interfaces.h"
#include "jni/engine/native_engines.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"
#include "jni/values/sdk_fields.h"
#include "jni/values/shared_image.h"
#include "platform/bitmap.h"
#include "platform/jnigraphics/android_bitmap.h"
#include "platform/log.h"

namespace orvo_jni {
namespace {

// The overlay type whose native overlay the engine names.
constexpr jint kNativeArrowOverlayType = 4;
// The POI filter operations' fixed argument.
constexpr int32_t kPoiFilterGroup = 1;
constexpr int32_t kPoiFilterPoints = 4;
// The mode of the current tiles.
constexpr int32_t kCurrentTiles = 1;

SdkFields<3>& PoiFilterFields() {
  static SdkFields<3> fields(
      "com/orvo/api/maps/model/PoiFilter",
      {{"mFilterType", "I"}, {"mPosition", "Ljava/util/List;"}, {"mKeyName", "Ljava/lang/String;"}});
  return fields;
}

// An RGBA image for the engine from an imported bitmap; without pixels (an
// import that failed, or a format other than RGBA_8888) an empty one.
std::shared_ptr<orvo_app::IDecodedImage> DecodedOf(const std::shared_ptr<SharedImage>& image) {
  const int32_t width = static_cast<int32_t>(image->width);
  const int32_t height = static_cast<int32_t>(image->height);
  const uint64_t rgbaBytes =
      static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0) * 4;
  if (image->empty() || rgbaBytes == 0 || rgbaBytes != static_cast<uint64_t>(image->length)) {
    return std::make_shared<orvo_app::DecodedImage>(nullptr, 0, 0, orvo_app::DecodedImage::kSourceOther);
  }
  std::unique_ptr<uint8_t[]> copy(new uint8_t[rgbaBytes]);
  memcpy(copy.get(), image->pixels.get(), rgbaBytes);
  return std::make_shared<orvo_app::DecodedImage>(copy.release(), width, height, orvo_app::DecodedImage::kSourceOther);
}

// The manager id handed out for each map and engine id, so that asking
// again gives the same id while Java has not lost it.
std::mutex g_managerIdsMutex;
std::map<std::pair<int64_t, int32_t>, int64_t> g_managerIds;

// Frees the engine's screenshot buffer when the call ends.
struct ShotPixels {
  uint8_t* pixels;
  ~ShotPixels() { free(pixels); }
};

// The Java int array a screen shot is read into: made once the engine knows
// the shot's size, its elements pinned while the engine reads them in (no
// JNI call is made meanwhile: the read's log lines go to the native log
// only), let go before anything else reaches Java.
class JavaIntArrayShotSink : public IOrvoScreenShotSink {
 public:
  explicit JavaIntArrayShotSink(JNIEnv* env) : env_(env) {}
  ~JavaIntArrayShotSink() override { Drop(); }
  JavaIntArrayShotSink(const JavaIntArrayShotSink&) = delete;
  JavaIntArrayShotSink& operator=(const JavaIntArrayShotSink&) = delete;

  uint8_t* reserve(int32_t width, int32_t height, size_t* capacity) override {
    if (array_ != nullptr || width <= 0 || height <= 0 || capacity == nullptr) return nullptr;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (count > static_cast<uint64_t>(INT32_MAX)) return nullptr;
    jintArray array = env_->NewIntArray(static_cast<jsize>(count));
    if (checkJavaException(env_) || array == nullptr) return nullptr;
    array_ = array;
    length_ = static_cast<jsize>(count);
    pixels_ = env_->GetPrimitiveArrayCritical(array_, nullptr);
    if (pixels_ == nullptr) {
      checkJavaException(env_);
      return nullptr;
    }
    *capacity = static_cast<size_t>(count) * sizeof(jint);
    return static_cast<uint8_t*>(pixels_);
  }

  // Lets the elements go (they keep what was read).
  void Unpin() {
    if (pixels_ == nullptr) return;
    env_->ReleasePrimitiveArrayCritical(array_, pixels_, 0);
    pixels_ = nullptr;
  }
  jsize length() const { return array_ != nullptr ? length_ : 0; }
  // The array, handed to the caller.
  jintArray Take() {
    Unpin();
    jintArray array = array_;
    array_ = nullptr;
    return array;
  }
  void Drop() {
    Unpin();
    if (array_ != nullptr) env_->DeleteLocalRef(array_);
    array_ = nullptr;
  }

 private:
  JNIEnv* env_;
  jintArray array_ = nullptr;
  jsize length_ = 0;
  void* pixels_ = nullptr;
};

}  // namespace
}  // namespace orvo_jni

using orvo_jni::EngineUse;
using orvo_jni::useNativeEngine;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOverlay(JNIEnv*, jclass, jint engineId,
                                                                                       jlong handle, jint type) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return 0;
  // The caller owns the wrapper; the registry keeps it until Java destroys
  // the id.
  std::shared_ptr<orvo_app::OverlayWrapper> overlay(engine->createOverlay(engineId, type));
  return orvo_jni::nativeOverlays().add(std::move(overlay));
} catch (...) {
  return orvo_jni::nativeFailed<jlong>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroyOverlay(JNIEnv*, jclass, jint,
                                                                                       jlong overlay) try {
  if (overlay != 0) orvo_jni::nativeOverlays().remove(overlay);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jlong JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetGlOverlayMgrPtr(JNIEnv*, jclass,
                                                                                            jint engineId,
                                                                                            jlong handle) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return 0;
  std::lock_guard<std::mutex> lock(orvo_jni::g_managerIdsMutex);
  const std::pair<int64_t, int32_t> key(handle, engineId);
  auto known = orvo_jni::g_managerIds.find(key);
  if (known != orvo_jni::g_managerIds.end() && orvo_jni::nativeOverlayManagers().find(known->second) != nullptr) {
    return known->second;
  }
  // A facade of its own over the view's overlays facet: it holds the facet,
  // so the id stays safe to use when the map goes first.
  veld::MapViewEntry* entry = engine->getMapView(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return 0;
  std::shared_ptr<orvo_app::OverlayFacade> facade = orvo_app::OverlayFacade::ForView(view);
  const int64_t id = orvo_jni::nativeOverlayManagers().add(std::move(facade));
  if (id != 0) orvo_jni::g_managerIds[key] = id;
  return id;
} catch (...) {
  return orvo_jni::nativeFailed<jlong>(__func__);
}

JNIEXPORT jstring JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeAddNativeOverlay(JNIEnv* env, jclass,
                                                                                            jint engineId, jlong handle,
                                                                                            jint type, jstring) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return nullptr;
  const std::string name = type == orvo_jni::kNativeArrowOverlayType ? engine->addNativeOverlay(engineId) : "";
  return orvo_jni::newJavaString(env, name.data(), name.size());
} catch (...) {
  return orvo_jni::nativeFailed<jstring>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeUpdateNativeArrowOverlay(
    JNIEnv*, jclass, jint engineId, jlong handle, jstring id, jintArray xs, jintArray ys, jint a, jint b, jint c,
    jint d, jint e, jint f, jfloat value, jboolean flag) try {
  const orvo_jni::JavaStringHolder name(id);
  const orvo_jni::JavaIntArrayHolder xValues(xs);
  const orvo_jni::JavaIntArrayHolder yValues(ys);
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  OrvoArrowOverlayOptions options;
  options.value = value;
  const int32_t values[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i) options.values[i] = values[i];
  options.flag = flag != JNI_FALSE;
  const int32_t count = xValues.length();
  if (count >= 2 && yValues.length() == count) {
    const jint* x = xValues.elements();
    const jint* y = yValues.elements();
    if (x != nullptr && y != nullptr) {
      options.points.reserve(static_cast<size_t>(count) * 2);
      for (int32_t i = 0; i < count; ++i) {
        options.points.push_back(x[i]);
        options.points.push_back(y[i]);
      }
    }
  }
  engine->updateNativeArrowOverlay(engineId, name.str(), &options);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRemoveNativeOverlay(JNIEnv*, jclass,
                                                                                            jint engineId, jlong handle,
                                                                                            jstring id) try {
  const orvo_jni::JavaStringHolder name(id);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->removeNativeOverlay(engineId, name.str());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRemoveNativeAllOverlay(JNIEnv*, jclass,
                                                                                               jint engineId,
                                                                                               jlong handle) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  engine->removeNativeAllOverlay(engineId);
  engine->clearNativeOverlays(engineId);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateTextureFromImage(
    JNIEnv*, jclass, jint engineId, jlong handle, jobject bitmap, jfloat, jfloat) try {
  if (bitmap == nullptr) return -1;
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return -1;
  const std::shared_ptr<orvo_app::IDecodedImage> image = orvo_jni::DecodedOf(orvo_jni::importBitmap(bitmap));
  int32_t id = -1;
  const bool ok = engine->createTextureFromImage(engineId, image, &id, false);
  return ok ? id : -1;
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__, -1);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeAddOverlayTexture(JNIEnv* env, jclass, jint,
                                                                                              jlong handle, jint, jint,
                                                                                              jobject bitmap) try {
  if (bitmap == nullptr) return JNI_FALSE;
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  platform::BitmapInfo info;
  if (platform::AndroidBitmapGetInfo(env, bitmap, &info) != platform::kBitmapResultSuccess) return JNI_FALSE;
  if (info.format != platform::kBitmapFormatRgba8888 || info.width == 0 || info.height == 0) return JNI_FALSE;
  void* pixels = nullptr;
  if (platform::AndroidBitmapLockPixels(env, bitmap, &pixels) != platform::kBitmapResultSuccess) return JNI_FALSE;
  platform::AndroidBitmapUnlockPixels(env, bitmap);
  return JNI_TRUE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jintArray JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetScreenShot(JNIEnv* env, jclass, jint,
                                                                                           jlong handle, jint x, jint y,
                                                                                           jint width,
                                                                                           jint height) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return nullptr;
  IOrvoEngine* object = OrvoEngineHandle::GetEngine(engine.handle);
  IOrvoScreenShotProvider* provider = object != nullptr ? object->getScreenShotProvider() : nullptr;
  if (provider == nullptr) return nullptr;
  // The engine reads straight into the Java array, made at the size it
  // reads (no buffer of its own, no second copy).
  orvo_jni::JavaIntArrayShotSink sink(env);
  const OrvoScreenShot shot = provider->getScreenShotInto(x, y, width, height, &sink);
  const orvo_jni::ShotPixels owned{shot.pixels};
  sink.Unpin();
  if (shot.valid == 0) return nullptr;
  // The array takes the result's own size, which must be the array's and
  // fit the bytes read: the engine may clip the rectangle, and Java's
  // numbers are not trusted.
  const uint64_t count =
      static_cast<uint64_t>(shot.width > 0 ? shot.width : 0) * static_cast<uint64_t>(shot.height > 0 ? shot.height : 0);
  if (count == 0 || count != static_cast<uint64_t>(sink.length()) || count * 4 > static_cast<uint64_t>(shot.size)) {
    platform::LogPrint(platform::kLogError, "mapcore", "screenshot %d x %d does not fit its %u bytes", shot.width,
                       shot.height, shot.size);
    return nullptr;
  }
  return sink.Take();
} catch (...) {
  return orvo_jni::nativeFailed<jintArray>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurTileIDs(JNIEnv* env, jclass, jint,
                                                                                      jlong handle, jintArray out,
                                                                                      jint capacity) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine || out == nullptr || capacity <= 0) return;
  IOrvoEngine* object = OrvoEngineHandle::GetEngine(engine.handle);
  if (object == nullptr) return;
  std::vector<uint64_t> keys;
  object->getCurTileIds(&keys, orvo_jni::kCurrentTiles);
  // Two ints a key, low word first, bounded by the capacity and the array.
  const jsize length = env->GetArrayLength(out);
  size_t n = keys.size();
  n = std::min(n, static_cast<size_t>(capacity) / 2);
  n = std::min(n, static_cast<size_t>(length > 0 ? length : 0) / 2);
  if (n == 0) return;
  std::vector<jint> words(n * 2);
  for (size_t i = 0; i < n; ++i) {
    words[2 * i] = static_cast<jint>(static_cast<uint32_t>(keys[i] & 0xFFFFFFFFu));
    words[2 * i + 1] = static_cast<jint>(static_cast<uint32_t>(keys[i] >> 32));
  }
  env->SetIntArrayRegion(out, 0, static_cast<jsize>(words.size()), words.data());
  orvo_jni::checkJavaException(env);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeHideBuildings(JNIEnv* env, jclass, jint,
                                                                                      jlong handle,
                                                                                      jobjectArray polygon) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return -1;
  std::vector<veld::MapHidePoint> points;
  const jsize count = polygon != nullptr ? env->GetArrayLength(polygon) : 0;
  points.reserve(static_cast<size_t>(count));
  for (jsize i = 0; i < count; ++i) {
    jobject element = env->GetObjectArrayElement(polygon, i);
    if (orvo_jni::checkJavaException(env)) element = nullptr;
    double latitude = 0.0;
    double longitude = 0.0;
    orvo_jni::readLatLng(env, element, latitude, longitude);
    if (element != nullptr) env->DeleteLocalRef(element);
    veld::MapHidePoint point;
    point.x = longitude;
    point.y = latitude;
    point.z = 0.0;
    points.push_back(point);
  }
  return engine->hideBuildings(points);
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__, -1);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeShowHideBuildings(JNIEnv*, jclass, jint,
                                                                                          jlong handle, jint id) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->showHideBuildings(id);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeAddPoiFilter(JNIEnv* env, jclass, jint engineId,
                                                                                     jlong handle, jobject filter) try {
  if (filter == nullptr) return;
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  const jfieldID* ids = orvo_jni::PoiFilterFields().ids(env);
  if (ids == nullptr) return;
  OrvoPoiFilterRecord record;
  record.filterType = env->GetIntField(filter, ids[0]);
  jobject positions = env->GetObjectField(filter, ids[1]);
  jstring keyName = static_cast<jstring>(env->GetObjectField(filter, ids[2]));
  if (orvo_jni::checkJavaException(env)) return;
  record.keyword = orvo_jni::javaStringText(env, keyName);
  for (int32_t i = 0; i < orvo_jni::kPoiFilterPoints && positions != nullptr; ++i) {
    // A shorter list throws; its exception is cleared and the point stays (0, 0).
    const orvo_jni::LocalRefHolder position = orvo_jni::javaListGet(env, positions, i);
    double latitude = 0.0;
    double longitude = 0.0;
    orvo_jni::readLatLng(env, position.get(), latitude, longitude);
    record.area[2 * i] = longitude;
    record.area[2 * i + 1] = latitude;
  }
  if (positions != nullptr) env->DeleteLocalRef(positions);
  if (keyName != nullptr) env->DeleteLocalRef(keyName);
  engine->addPoiFilter(engineId, record.filterType, record.keyword, &record);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRemovePoiFilter(JNIEnv*, jclass, jint engineId,
                                                                                        jlong handle,
                                                                                        jstring keyName) try {
  const orvo_jni::JavaStringHolder key(keyName);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->removePoiFilter(engineId, orvo_jni::kPoiFilterGroup, key.str());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeClearPoiFilter(JNIEnv*, jclass, jint engineId,
                                                                                       jlong handle) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->clearPoiFilter(engineId);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"
