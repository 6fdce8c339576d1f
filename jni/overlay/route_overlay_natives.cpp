// The natives of BaseRouteOverlay: route items read from their Java beans,
// and the route overlay's setters.
#include <jni.h>

#include <unordered_map>
#include <vector>

#include "com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay.h"
#include "engine/orvo_engine_handle.h"
#include "jni/engine/native_engines.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/overlay/route_bean_readers.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/native_boundary.h"

namespace {

// The number of values nativeSetHighlightParam takes.
constexpr jsize kHighlightParamCount = 5;

// Looks the handle up as a route overlay and may return an empty pointer, so each native tests the
// result before using it. The returned shared_ptr keeps the wrapper alive for the rest of the
// call, even if its registration is dropped meanwhile.
std::shared_ptr<orvo_app::RouteOverlayWrapper> Route(jlong handle) {
  return orvo_jni::findNativeOverlayOf<orvo_app::RouteOverlayWrapper>(handle);
}

// The ints of `array` (empty for null).
std::vector<int32_t> IntsOf(jintArray array) {
  std::vector<int32_t> values;
  // The holder lives just inside this function, so the values are copied out and callers never
  // keep a pointer into the Java array.
  orvo_jni::JavaIntArrayHolder holder(array);
  const int32_t length = holder.length();
  const jint* elements = length > 0 ? holder.elements() : nullptr;
  // The end pointer is elements plus length, so exactly length values are copied; a null elements
  // pointer leaves the vector empty.
  if (elements != nullptr) values.assign(elements, elements + length);
  return values;
}

}  // namespace

extern "C" {

// Turns the Java beans into records and passes them on in one call, returning true if the overlay
// accepted the item. The whole body is a function try block, because a C++ exception must not
// travel through the VM's frames; it is reported by nativeFailed, which supplies the return value.
// The other natives follow the same pattern.
JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeAddRouteItem(
    JNIEnv* env, jclass, jlong handle, jint scene, jobjectArray properties, jint value, jobject data,
    jintArray extra) try {
  auto route = Route(handle);
  if (!route || env == nullptr) return JNI_FALSE;
  // Null data does not end the call: it gives a default record, which is still passed to
  // addRouteItem.
  const orvo_app::GLRouteOverlayDataRecord record = orvo_jni::ReadRouteOverlayData(env, data);
  std::vector<orvo_app::GLRoutePropertyRecord> records;
  if (properties != nullptr) {
    const jsize count = env->GetArrayLength(properties);
    records.reserve(static_cast<size_t>(count));
    for (jsize i = 0; i < count; ++i) {
      jobject element = env->GetObjectArrayElement(properties, i);
      // Nothing was referenced, so there is no local reference to delete before moving on. The
      // records close up: from p0, null, p2 two records are passed, with p2 at index 1.
      if (element == nullptr) continue;  // a missing item is left out
      records.push_back(orvo_jni::ReadRouteProperty(env, element));
      // Each GetObjectArrayElement creates a local reference that would otherwise last until the
      // native returns, so a long array could fill the local reference table.
      env->DeleteLocalRef(element);
    }
  }
  const std::vector<int32_t> buffer = IntsOf(extra);
  // The pointers lead into local vectors and are valid just for the duration of this call. Counts
  // are taken from the vectors, so skipped properties are not counted and a null extra array is
  // passed with a count of 0.
  const bool taken =
      route->addRouteItem(scene, records.data(), static_cast<int32_t>(records.size()), value, record, buffer.data(),
                          static_cast<int32_t>(buffer.size()), orvo_app::kRouteDataStructured, 0);
  return taken ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetCar2DPosition(
    JNIEnv*, jclass, jlong handle, jint index, jfloat value) try {
  // The pointer declared in the condition lives until the statement ends, so the wrapper outlasts
  // the setter. A handle that yields no route overlay makes the call do nothing.
  if (auto route = Route(handle)) route->setCar2DPosition(index, value);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetCar3DPosition(
    JNIEnv*, jclass, jlong handle, jint index, jfloat value) try {
  if (auto route = Route(handle)) route->setCar3DPosition(index, value);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeAddRouteName(JNIEnv*, jclass,
                                                                                                    jlong handle) try {
  if (auto route = Route(handle)) route->addRouteName();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// Takes an engine handle besides the overlay handle, unlike nativeAddRouteName, because the
// removal is addressed to an engine by its registered id.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeRemoveRouteName(
    JNIEnv*, jclass, jlong handle, jlong engine) try {
  auto route = Route(handle);
  if (!route) return;
  // The use object is held until the native returns, so it covers both reading the id and the
  // removal. If the engine cannot be used, the route names are left as they are.
  orvo_jni::EngineUse use = orvo_jni::useNativeEngine(engine);
  if (!use) return;
  route->removeRouteName(use->getRegisteredEngineId());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetLineWidthScale(
    JNIEnv*, jclass, jlong handle, jfloat scale) try {
  if (auto route = Route(handle)) route->setLineWidthScale(scale);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetLine2DWidth(JNIEnv*, jclass,
                                                                                                      jlong handle,
                                                                                                      jint first,
                                                                                                      jint second) try {
  if (auto route = Route(handle)) route->setLine2DWidth(first, second);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetShowArrow(JNIEnv*, jclass,
                                                                                                    jlong handle,
                                                                                                    jboolean show) try {
  // A jboolean is an unsigned byte, not a C++ bool; comparing with 0 makes any non-zero value
  // true.
  if (auto route = Route(handle)) route->setShowArrow(show != 0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetArrow3DTexture(
    JNIEnv*, jclass, jlong handle, jint texture) try {
  if (auto route = Route(handle)) route->setArrow3DTexture(texture);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetRouteItemParam(
    JNIEnv* env, jclass, jlong handle, jobject property) try {
  auto route = Route(handle);
  if (!route || env == nullptr) return;
  // A null property is not ignored: ReadRouteProperty answers with a default record, and that
  // record is applied to the overlay.
  route->setRouteItemParam(orvo_jni::ReadRouteProperty(env, property));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetHighlightType(JNIEnv*, jclass,
                                                                                                        jlong handle,
                                                                                                        jint type) try {
  if (auto route = Route(handle)) route->setHighlightType(type);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetHighlightParam(
    JNIEnv* env, jclass, jlong handle, jintArray params) try {
  auto route = Route(handle);
  if (!route || env == nullptr || params == nullptr) return;
  // The length has to match exactly: with four or six values nothing is set, rather than some of
  // them being used. It also means the region copied below lies wholly inside the array.
  if (env->GetArrayLength(params) != kHighlightParamCount) return;
  jint v[kHighlightParamCount] = {};
  // Copies into the local array, so there are no borrowed elements to release afterwards.
  env->GetIntArrayRegion(params, 0, kHighlightParamCount, v);
  route->setHighlightParam(v[0], v[1], v[2], v[3], v[4]);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetSelectStatus(
    JNIEnv*, jclass, jlong handle, jboolean selected) try {
  if (auto route = Route(handle)) route->setSelectStatus(selected != 0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetShowNaviRouteNameCountMap(
    JNIEnv* env, jclass, jlong handle, jintArray keys, jintArray values) try {
  auto route = Route(handle);
  if (!route || env == nullptr) return;
  // Both arrays are copied before they are compared. A null array paired with a non-empty one
  // differs in size, and the call then ends without touching the overlay.
  const std::vector<int32_t> k = IntsOf(keys);
  const std::vector<int32_t> v = IntsOf(values);
  // Null arrays read as empty ones: two of them give an empty map.
  if (k.size() != v.size()) return;
  std::unordered_map<int32_t, int32_t> counts;
  // Keys and values are paired by index: keys 1, 1, 2 with values 5, 6, 7 give 1 to 6 and 2 to 7.
  for (size_t i = 0; i < k.size(); ++i) counts[k[i]] = v[i];  // a later equal key wins
  route->setShowNaviRouteNameCountMap(counts);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_BaseRouteOverlay_nativeSetArrowFlow(JNIEnv*, jclass,
                                                                                                    jlong handle,
                                                                                                    jboolean flow) try {
  if (auto route = Route(handle)) route->setArrowFlow(flow != 0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"
