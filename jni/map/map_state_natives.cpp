// The natives of GLMapState: the map states of a map, made and destroyed
// through its engine handle, and the camera questions forwarded to them.
// Every state argument is an id of the map-state registry; an id that
// finds no state (or whose map is gone) answers the neutral result without
// a call. World coordinates come back as doubles and are narrowed for the
// Java objects: to int toward zero (clamped to the int range, NaN as 0), or
// to float.
#include <math.h>
#include <stdint.h>

#include "com_tessarin_base_qx_tarn_GLMapState.h"
#include "engine/map_state_accessor.h"
#include "engine/orvo_engine_handle.h"
#include "jni/engine/native_engines.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"
#include "jni/values/sdk_fields.h"
#include "jni/values/sdk_utils.h"

namespace orvo_jni {

namespace {

SdkFields<2>& PointFields() {
  static SdkFields<2> fields("android/graphics/Point", {{"x", "I"}, {"y", "I"}});
  return fields;
}

SdkFields<2>& PointFFields() {
  static SdkFields<2> fields("android/graphics/PointF", {{"x", "F"}, {"y", "F"}});
  return fields;
}

void WritePoint(JNIEnv* env, jobject out, double x, double y) {
  if (out == nullptr) return;
  const jfieldID* ids = PointFields().ids(env);
  if (ids == nullptr) return;
  env->SetIntField(out, ids[0], TruncToInt32(x));
  env->SetIntField(out, ids[1], TruncToInt32(y));
}

// The matrix natives: 16 floats into a float[16]; any other length is left
// alone.
void WriteMatrix(JNIEnv*, jlong state, jfloatArray out, bool projection) {
  if (out == nullptr) return;
  JavaFloatArrayHolder array(out);
  MapStateUse use = useNativeMapState(state);
  if (!use || array.length() != 16) return;
  const float* matrix = projection ? use->cacheMatrixB() : use->cacheMatrixA();
  if (matrix != nullptr) array.writeRegion(0, 16, matrix);
}

}  // namespace

}  // namespace orvo_jni

using orvo_jni::MapStateUse;
using orvo_jni::useNativeMapState;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeNewInstance(JNIEnv*, jclass, jint engineId,
                                                                                    jlong handle) try {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(handle);
  if (!engine) return 0;
  orvo_app::MapStateAccessor* state = engine->newMapState(engineId);
  if (state == nullptr) return 0;
  const int64_t id = orvo_jni::addNativeMapState(engine.engine, state, true);
  if (id == 0) engine->destroyMapState(state);
  return id;
} catch (...) {
  return orvo_jni::nativeFailed<jlong>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeStateDestroy(JNIEnv*, jclass, jlong state,
                                                                                    jlong handle) try {
  // The state goes through the map that made it, once the last native
  // using it returns; a second destroy finds nothing.
  if (state == 0 || handle == 0) return;
  orvo_jni::nativeMapStates().remove(state);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapState(JNIEnv*, jclass, jint engineId,
                                                                                   jlong handle, jlong state) try {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(handle);
  MapStateUse use = useNativeMapState(state);
  if (!engine || !use) return;
  engine->setMapState(engineId, use.state);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeScreenToP20Point(JNIEnv* env, jclass,
                                                                                        jlong state, jfloat x, jfloat y,
                                                                                        jobject out) try {
  MapStateUse use = useNativeMapState(state);
  if (!use) return;
  const orvo_app::MapStatePoint p = use->screenToWorld(x, y);
  orvo_jni::WritePoint(env, out, p.x, p.y);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeP20ToScreenPoint(JNIEnv* env, jclass,
                                                                                        jlong state, jint x, jint y,
                                                                                        jint z, jobject out) try {
  MapStateUse use = useNativeMapState(state);
  if (!use) return;
  const orvo_app::MapStatePoint p = use->p20ToScreenPoint(x, y, z);
  if (out == nullptr) return;
  const jfieldID* ids = orvo_jni::PointFFields().ids(env);
  if (ids == nullptr) return;
  env->SetFloatField(out, ids[0], static_cast<jfloat>(p.x));
  env->SetFloatField(out, ids[1], static_cast<jfloat>(p.y));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenter(JNIEnv* env, jclass, jlong state,
                                                                                    jobject out) try {
  MapStateUse use = useNativeMapState(state);
  if (!use) return;
  const orvo_app::MapStatePoint p = use->getMapCenter();
  orvo_jni::WritePoint(env, out, p.x, p.y);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jdouble JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterXDouble(JNIEnv*, jclass,
                                                                                              jlong state) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->getMapCenter().x : 0.0;
} catch (...) {
  return orvo_jni::nativeFailed<jdouble>(__func__);
}

JNIEXPORT jdouble JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterYDouble(JNIEnv*, jclass,
                                                                                              jlong state) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->getMapCenter().y : 0.0;
} catch (...) {
  return orvo_jni::nativeFailed<jdouble>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapCenter(JNIEnv*, jclass, jlong state,
                                                                                    jdouble x, jdouble y) try {
  MapStateUse use = useNativeMapState(state);
  if (use) use->setMapCenter(x, y);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapCenterByLonLat(JNIEnv*, jclass,
                                                                                            jlong state,
                                                                                            jdouble longitude,
                                                                                            jdouble latitude) try {
  MapStateUse use = useNativeMapState(state);
  if (use) use->setMapCenterByLonLat(orvo_app::MapStateLonLat{longitude, latitude});
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jfloat JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapZoomer(JNIEnv*, jclass,
                                                                                      jlong state) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->getMapZoomer() : 0.0f;
} catch (...) {
  return orvo_jni::nativeFailed<jfloat>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapZoomer(JNIEnv*, jclass, jlong state,
                                                                                    jfloat zoom) try {
  MapStateUse use = useNativeMapState(state);
  if (use) use->setMapZoomer(zoom);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jfloat JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapAngle(JNIEnv*, jclass, jlong state) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->getMapAngle() : 0.0f;
} catch (...) {
  return orvo_jni::nativeFailed<jfloat>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapAngle(JNIEnv*, jclass, jlong state,
                                                                                   jfloat angle) try {
  MapStateUse use = useNativeMapState(state);
  if (use) use->setMapAngle(angle);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jfloat JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetCameraDegree(JNIEnv*, jclass,
                                                                                         jlong state) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->getCameraDegree() : 0.0f;
} catch (...) {
  return orvo_jni::nativeFailed<jfloat>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetCameraDegree(JNIEnv*, jclass, jlong state,
                                                                                       jfloat degree) try {
  MapStateUse use = useNativeMapState(state);
  if (use) use->setCameraDegree(degree);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeRecalculate(JNIEnv*, jclass, jlong state) try {
  MapStateUse use = useNativeMapState(state);
  if (use) use->recalculate();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jfloat JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetSkyHeight(JNIEnv*, jclass,
                                                                                      jlong state) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->getSkyHeight() : 0.0f;
} catch (...) {
  return orvo_jni::nativeFailed<jfloat>(__func__);
}

JNIEXPORT jfloat JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetGLUnitWithWin(JNIEnv*, jclass, jlong state,
                                                                                          jint pixels) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->getGLUnitWithWin(pixels) : 0.0f;
} catch (...) {
  return orvo_jni::nativeFailed<jfloat>(__func__);
}

JNIEXPORT jfloat JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetZoomInRect(JNIEnv*, jclass, jlong state,
                                                                                       jint width, jint height) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->getZoomInRect(width, height) : 0.0f;
} catch (...) {
  return orvo_jni::nativeFailed<jfloat>(__func__);
}

JNIEXPORT jfloat JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeCalculateMapZoomer(JNIEnv*, jclass,
                                                                                            jlong state, jint a, jint b,
                                                                                            jint c, jint d,
                                                                                            jint screenY) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->calculateMapZoomerAtRow(a, b, c, d, screenY) : orvo_app::kMapStateDefaultZoomer;
} catch (...) {
  return orvo_jni::nativeFailed<jfloat>(__func__, orvo_app::kMapStateDefaultZoomer);
}

JNIEXPORT jfloat JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeCalMapZoomScalefactor(JNIEnv*, jclass,
                                                                                               jlong state, jint width,
                                                                                               jint height,
                                                                                               jfloat level) try {
  MapStateUse use = useNativeMapState(state);
  return use ? use->calMapZoomScalefactor(width, height, level) : 0.0f;
} catch (...) {
  return orvo_jni::nativeFailed<jfloat>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetPixel20Bound(JNIEnv* env, jclass, jlong state,
                                                                                       jobject out, jint width,
                                                                                       jint height) try {
  MapStateUse use = useNativeMapState(state);
  if (!use) return;
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  use->getPixel20Bound(x, y, w, h, width, height);
  // Origin and extent from the state; edges into the Rect.
  const jint left = orvo_jni::TruncToInt32(x);
  const jint top = orvo_jni::TruncToInt32(y);
  const jint right = orvo_jni::TruncToInt32(w + left);
  const jint bottom = orvo_jni::TruncToInt32(h + top);
  orvo_jni::writeRect(env, out, left, top, right, bottom);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetViewMatrix(JNIEnv* env, jclass, jlong state,
                                                                                     jfloatArray out) try {
  orvo_jni::WriteMatrix(env, state, out, false);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetProjectionMatrix(JNIEnv* env, jclass,
                                                                                           jlong state,
                                                                                           jfloatArray out) try {
  orvo_jni::WriteMatrix(env, state, out, true);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetZoomCenterInRect(
    JNIEnv* env, jclass, jlong state, jint width, jint height, jint left, jint right, jint top, jint bottom,
    jdouble rectLeft, jdouble rectTop, jdouble rectRight, jdouble rectBottom, jdoubleArray out) try {
  if (out == nullptr) return JNI_FALSE;
  const jsize length = env->GetArrayLength(out);
  MapStateUse use = useNativeMapState(state);
  if (!use || length < 3) return JNI_FALSE;
  const double rect[4] = {rectLeft, rectTop, rectRight, rectBottom};
  float zoom = 0.0f;
  double p = 0.0;
  double q = 0.0;
  if (!use->fitBounds(width, height, left, right, top, bottom, rect, &zoom, &p, &q)) return JNI_FALSE;
  const jdouble values[3] = {static_cast<jdouble>(zoom), p, q};
  env->SetDoubleArrayRegion(out, 0, 3, values);
  return orvo_jni::checkJavaException(env) ? JNI_FALSE : JNI_TRUE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

}  // extern "C"
