// The setting natives of GLMapEngine: content switches, engine parameters,
// modes and styles, textures, view state, gestures, location and language.
// Each converts its Java arguments and calls one operation of the map's
// engine handle, found by the map's registry id; an id that finds no map
// makes the native do nothing and answer its neutral value. Arrays and
// strings are read through holders that release them when the call ends.
#include <stdint.h>

#include <string>

#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_engine_handle.h"
#include "engine/orvo_engine_interfaces.h"
#include "jni/engine/native_engines.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"
#include "jni/values/sdk_fields.h"
#include "jni/values/sdk_utils.h"

namespace orvo_jni {
namespace {

// Engine parameters the two switches below stand for.
constexpr int32_t kParameterShowRoad = 79;
constexpr int32_t kParameterI18nPoiLocalLanguage = 1049;
// Kinds of the two custom style blocks.
constexpr int32_t kCustomStyleSecondKind = 4;
constexpr int32_t kCustomStyleFirstKind = 5;
// The SDK's single tap: a click with scale 1.
constexpr int32_t kGestureClick = 5;
constexpr int32_t kModeStateValues = 5;

bool On(jboolean value) { return value != JNI_FALSE; }

OrvoColor4f ColourOf(jint argb) {
  RgbaFloats rgba;
  ArgbToRgbaFloats(static_cast<uint32_t>(argb), rgba);
  OrvoColor4f colour;
  colour.red = rgba.r;
  colour.green = rgba.g;
  colour.blue = rgba.b;
  colour.alpha = rgba.a;
  return colour;
}

// The bytes of a Java array for one call: null data and length 0 for a
// null array.
struct Bytes {
  JavaByteArrayHolder holder;
  explicit Bytes(jbyteArray array) : holder(array) {}
  const uint8_t* data() const { return holder.array() != nullptr ? holder.bytes() : nullptr; }
  int32_t length() const { return data() != nullptr ? holder.length() : 0; }
};

template <class Set>
void Switch(jlong handle, Set set) {
  EngineUse engine = useNativeEngine(handle);
  if (engine) set(engine.handle);
}

}  // namespace
}  // namespace orvo_jni

using orvo_jni::EngineUse;
using orvo_jni::useNativeEngine;

#define ORVO_SWITCH_NATIVE(NAME, OPERATION)                                                                 \
  JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_##NAME(JNIEnv*, jclass, jint engineId,  \
                                                                           jlong handle, jboolean on) try { \
    orvo_jni::Switch(handle, [&](OrvoEngineHandle* h) { h->OPERATION(engineId, orvo_jni::On(on)); });       \
  } catch (...) {                                                                                           \
    orvo_jni::reportNativeException(__func__);                                                              \
  }

extern "C" {

ORVO_SWITCH_NATIVE(nativeSetStyleChangeGradualEnable, setStyleChangeGradualEnable)
ORVO_SWITCH_NATIVE(nativeSetRoadArrowEnable, setRoadArrowEnable)
ORVO_SWITCH_NATIVE(nativeSetTrafficEnable, setTrafficEnable)
ORVO_SWITCH_NATIVE(nativeSetLabelEnable, setLabelEnable)
ORVO_SWITCH_NATIVE(nativeSetAllContentEnable, setAllContentEnable)
ORVO_SWITCH_NATIVE(nativeSetBuildingEnable, setBuildingEnable)
ORVO_SWITCH_NATIVE(nativeSetIndoorEnable, setIndoorEnable)
ORVO_SWITCH_NATIVE(nativeSetOfflineDataEnable, setOfflineDataEnable)
ORVO_SWITCH_NATIVE(nativeSetHighlightSubwayEnable, setHighlightSubwayEnable)
ORVO_SWITCH_NATIVE(nativeSetBuildingTextureEnable, setBuildingTextureEnable)
ORVO_SWITCH_NATIVE(nativeSetOpenLayerEnable, setOpenLayerEnable)

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetMapContentShowRoad(JNIEnv*, jclass,
                                                                                              jint engineId,
                                                                                              jlong handle,
                                                                                              jboolean on) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setParameter(engineId, orvo_jni::kParameterShowRoad, orvo_jni::On(on) ? 1 : 0, 1, 0, 0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetI18nPoiLocalLanguage(JNIEnv*, jclass,
                                                                                                jint engineId,
                                                                                                jlong handle,
                                                                                                jboolean on) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) {
    engine->setParameter(engineId, orvo_jni::kParameterI18nPoiLocalLanguage, orvo_jni::On(on) ? 1 : 0, 1, 0, 0);
  }
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetParameter(JNIEnv*, jclass, jint engineId,
                                                                                     jlong handle, jint parameterId,
                                                                                     jint v1, jint v2, jint v3,
                                                                                     jint v4) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setParameter(engineId, parameterId, v1, v2, v3, v4);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetMapModeAndStyle(
    JNIEnv*, jclass, jint engineId, jlong handle, jintArray modeAndStyle) try {
  orvo_jni::JavaIntArrayHolder values(modeAndStyle);
  EngineUse engine = useNativeEngine(handle);
  if (!engine || values.length() < 2) return JNI_FALSE;
  const jint* elements = values.elements();
  if (elements == nullptr) return JNI_FALSE;
  return engine->setMapModeAndStyle(engineId, elements[0], elements[1]) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jintArray JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetMapModeState(JNIEnv* env, jclass,
                                                                                             jint engineId,
                                                                                             jlong handle,
                                                                                             jboolean which) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return nullptr;
  OrvoMapModeStateRecord record;
  engine->getMapModeState(&record, engineId, orvo_jni::On(which));
  // The holder's array is a global reference; Java gets a local one of it.
  orvo_jni::JavaIntArrayHolder array(record.values, orvo_jni::kModeStateValues);
  if (array.array() == nullptr) return nullptr;
  return static_cast<jintArray>(env->NewLocalRef(array.array()));
} catch (...) {
  return orvo_jni::nativeFailed<jintArray>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetSrvViewStateBoolValue(
    JNIEnv*, jclass, jint engineId, jlong handle, jint state, jboolean value) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setSrvViewStateBoolValue(engineId, state, orvo_jni::On(value));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetSrvViewStateBoolValue(JNIEnv*, jclass,
                                                                                                     jint engineId,
                                                                                                     jlong handle,
                                                                                                     jint state) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  return engine->getSrvViewStateBoolValue(engineId, state) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetServiceViewRect(
    JNIEnv*, jclass, jint engineId, jlong handle, jint x, jint y, jint width, jint height, jint screenWidth,
    jint screenHeight) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  OrvoServiceViewRect rect;
  rect.x = static_cast<uint32_t>(x);
  rect.y = static_cast<uint32_t>(y);
  rect.width = static_cast<uint32_t>(width);
  rect.height = static_cast<uint32_t>(height);
  rect.screenWidth = static_cast<uint32_t>(screenWidth);
  rect.screenHeight = static_cast<uint32_t>(screenHeight);
  engine->setServiceViewRect(engineId, &rect);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetProjectionCenter(JNIEnv*, jclass,
                                                                                            jint engineId, jlong handle,
                                                                                            jfloat x, jfloat y) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setProjectionCenter(engineId, x, y);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetMapBackgroundColor(
    JNIEnv*, jclass, jint engineId, jlong handle, jfloat red, jfloat green, jfloat blue, jfloat alpha) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setMapBackgroundColor(engineId, red, green, blue, alpha);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetRenderListenerStatus(JNIEnv*, jclass,
                                                                                                jint engineId,
                                                                                                jlong handle,
                                                                                                jboolean) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setRenderListenerStatus(engineId, 1);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetNaviLabelEnable(JNIEnv*, jclass,
                                                                                           jint engineId, jlong handle,
                                                                                           jboolean on, jint a,
                                                                                           jint b) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setNaviLabelEnable(engineId, orvo_jni::On(on), a, b);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOpenLayer(JNIEnv*, jclass, jint engineId,
                                                                                      jlong handle,
                                                                                      jbyteArray data) try {
  if (data == nullptr) return;
  const orvo_jni::Bytes bytes(data);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->initOpenLayer(engineId, bytes.data(), bytes.length());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetSkyTexture(JNIEnv*, jclass, jint engineId,
                                                                                      jlong handle,
                                                                                      jbyteArray image) try {
  const orvo_jni::Bytes bytes(image);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setSkyTexture(engineId, bytes.data(), bytes.length());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetSetBackgroundTexture(JNIEnv*, jclass,
                                                                                                jint engineId,
                                                                                                jlong handle,
                                                                                                jbyteArray image) try {
  const orvo_jni::Bytes bytes(image);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setBackgroundTexture(engineId, bytes.data(), bytes.length());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetCustomStyleTexture(JNIEnv*, jclass,
                                                                                              jint engineId,
                                                                                              jlong handle,
                                                                                              jbyteArray image) try {
  const orvo_jni::Bytes bytes(image);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setCustomStyleTexture(engineId, bytes.data(), bytes.length());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCheckCustomStyleData(JNIEnv*, jclass, jint,
                                                                                                 jlong handle,
                                                                                                 jbyteArray data) try {
  const orvo_jni::Bytes bytes(data);
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  return engine->checkCustomStyleData(bytes.data(), bytes.length()) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetCustomStyleData(JNIEnv*, jclass,
                                                                                           jint engineId, jlong handle,
                                                                                           jbyteArray first,
                                                                                           jbyteArray second) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  // The second block goes first.
  if (second != nullptr) {
    const orvo_jni::Bytes bytes(second);
    engine->setCustomStyleData(engineId, bytes.data(), bytes.length(), orvo_jni::kCustomStyleSecondKind);
  }
  if (first != nullptr) {
    const orvo_jni::Bytes bytes(first);
    engine->setCustomStyleData(engineId, bytes.data(), bytes.length(), orvo_jni::kCustomStyleFirstKind);
  }
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetCustomThirdLayerStyle(JNIEnv*, jclass, jint,
                                                                                                 jlong handle,
                                                                                                 jstring style) try {
  const orvo_jni::JavaStringHolder text(style);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setCustomThirdLayerStyle(text.text(), static_cast<int32_t>(text.length()));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetVectorOverlayPath(JNIEnv*, jclass,
                                                                                             jint engineId,
                                                                                             jlong handle,
                                                                                             jstring path) try {
  const orvo_jni::JavaStringHolder text(path);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setVectorOverlayPath(engineId, text.text());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetTrafficTextureAllInOne(
    JNIEnv*, jclass, jint engineId, jlong handle, jbyteArray image) try {
  const orvo_jni::Bytes bytes(image);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setTrafficTextureAllInOne(engineId, bytes.data(), bytes.length());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetTrafficTexture(JNIEnv*, jclass,
                                                                                          jint engineId, jlong handle,
                                                                                          jbyteArray image, jint n,
                                                                                          jint c1, jint c2, jint c3,
                                                                                          jint c4, jint c5) try {
  const orvo_jni::Bytes bytes(image);
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  // The first colour goes last; n bytes of the image go, never more than the
  // array has.
  const int32_t length = orvo_jni::countWithinArray(__func__, n, bytes.length());
  engine->setTrafficTexture(engineId, const_cast<uint8_t*>(bytes.data()), length, orvo_jni::ColourOf(c2),
                            orvo_jni::ColourOf(c3), orvo_jni::ColourOf(c4), orvo_jni::ColourOf(c5),
                            orvo_jni::ColourOf(c1));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetIndoorBuildingToBeActive(
    JNIEnv*, jclass, jint engineId, jlong handle, jstring a, jint b, jstring c) try {
  const orvo_jni::JavaStringHolder textA(a);
  const orvo_jni::JavaStringHolder textC(c);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setIndoorBuildingToBeActive(engineId, textA.text(), b, textC.text());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeAddGestureSingleTapMessage(
    JNIEnv*, jclass, jint engineId, jlong handle, jfloat x, jfloat y) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  OrvoGestureTapRecord tap;
  tap.type = orvo_jni::kGestureClick;
  tap.value1 = 1.0f;
  tap.value2 = x;
  tap.value3 = y;
  tap.value4 = 0.0f;
  engine->addGestureSingleTapMessage(engineId, &tap);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetCurrentLocation(JNIEnv* env, jclass, jint,
                                                                                           jlong handle,
                                                                                           jobject location) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  double latitude = 0.0;
  double longitude = 0.0;
  orvo_jni::readLatLng(env, location, latitude, longitude);
  engine->setCurrentLocation(latitude, longitude);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSwitchLanguage(JNIEnv*, jclass, jint,
                                                                                       jlong handle,
                                                                                       jstring language) try {
  const orvo_jni::JavaStringHolder text(language);
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->switchLanguage(text.str());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"

#undef ORVO_SWITCH_NATIVE
