// The lifecycle natives of GLMapEngine.
#include "jni/engine/engine_natives.h"

#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/app_context.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "engine/orvo_app_service_object.h"
#include "engine/orvo_engine_handle.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/engine/engine_callback_adaptor.h"
#include "jni/engine/native_engines.h"
#include "jni/glyph/glyph_bridge.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"
#include "jni/values/sdk_fields.h"
#include "map_data/provider/data_provider.h"

namespace orvo_jni {

namespace {

std::atomic<int32_t> g_glyphHostRegistrations{0};

std::string Text(const JavaStringHolder& holder) { return holder.str(); }

// The ten holders of nativeInitParam's strings, alive for the call.
struct InitParamTexts {
  JavaStringHolder holders[10];
  explicit InitParamTexts(const InitParamStrings& strings) {
    for (int i = 0; i < 10; ++i) holders[i] = JavaStringHolder(strings.values[i]);
  }
  // String argument n (1-based).
  std::string arg(int n) const { return Text(holders[n - 1]); }
};

EngineInitParams InitRecordOf(JNIEnv* env, const InitParamTexts& texts, jint i1, jint language, jobject location) {
  EngineInitParams params;
  params.text1 = texts.arg(1);
  params.text2 = std::string();
  params.text3 = texts.arg(2);
  params.text4 = texts.arg(3);
  params.text5 = texts.arg(4);
  params.text6 = texts.arg(5);
  params.text7 = texts.arg(6);
  params.text8 = texts.arg(7);
  params.setting = i1;
  params.mode = 1;
  params.languageIndex = language;
  readLatLng(env, location, params.latitude, params.longitude);
  return params;
}

lbs::network::OrvoServiceInitParams NetworkRecordOf(const InitParamTexts& texts) {
  lbs::network::OrvoServiceInitParams hosts;
  hosts.mpsHost = texts.arg(6);
  hosts.m5Host = texts.arg(7);
  hosts.renderHost = texts.arg(8);
  hosts.httpRenderHost = texts.arg(9);
  hosts.tileHost2 = texts.arg(10);
  return hosts;
}

// The Java glyph host reaches only the glyph engines made afterwards, so it
// is registered before the application layer makes any.
void RegisterGlyphHostOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerJavaGlyphHost();
    g_glyphHostRegistrations.fetch_add(1);
  });
}

jstring NewText(JNIEnv* env, const char* text) { return newJavaString(env, text, strlen(text)); }

}  // namespace

EngineInitParams initParamRecord(JNIEnv* env, const InitParamStrings& strings, jint i1, jint language,
                                 jobject location) {
  return InitRecordOf(env, InitParamTexts(strings), i1, language, location);
}

lbs::network::OrvoServiceInitParams networkInitRecord(JNIEnv* /*env*/, const InitParamStrings& strings) {
  return NetworkRecordOf(InitParamTexts(strings));
}

EngineInitRecord engineCreateRecord(jboolean flag, jfloat f1, jfloat f2, jfloat f3) {
  // The other fields keep the record's defaults: no display or surface,
  // antialiasing with 4 samples, the device's thread mode 2.
  EngineInitRecord record;
  record.deviceFloat = f2;
  record.firstFloat = f1;
  record.thirdFloat = f3;
  record.resourceCallbackEnabled = flag ? 1 : 0;
  return record;
}

int32_t glyphHostRegistrationRuns() { return g_glyphHostRegistrations.load(); }

}  // namespace orvo_jni

using orvo_jni::EngineUse;
using orvo_jni::useNativeEngine;

extern "C" {

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitParam(
    JNIEnv* env, jclass, jstring s1, jstring s2, jstring s3, jstring s4, jstring s5, jstring s6, jstring s7, jstring s8,
    jstring s9, jstring s10, jint i1, jint language, jobject location) try {
  orvo_jni::InitParamStrings strings;
  const jstring all[10] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
  for (int i = 0; i < 10; ++i) strings.values[i] = all[i];
  const orvo_jni::InitParamTexts texts(strings);
  EngineInitParams params = orvo_jni::InitRecordOf(env, texts, i1, language, location);

  lbs::network::initOrvoNetworkService(orvo_jni::NetworkRecordOf(texts));
  orvo_jni::RegisterGlyphHostOnce();

  // The data module keeps its stores below the root path.
  if (!params.text1.empty()) data_engine::DataEngineSettings::get().setDataFolder(params.text1);
  OrvoEngineApp::GetInstance()->init(&params);
  if (OrvoAppServiceObject* service = OrvoAppServiceObject::instance()) service->pushPendingText();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jlong JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoInstance(JNIEnv*, jclass,
                                                                                            jint engineKind,
                                                                                            jboolean flag, jfloat f1,
                                                                                            jfloat f2, jfloat f3) try {
  OrvoEngineHandle* handle = CreateEngineHandle(engineKind);
  std::unique_ptr<orvo_jni::EngineAdaptor> adaptor = orvo_jni::createEngineAdaptor(handle);
  if (adaptor != nullptr) {
    handle->setEngineCallback(adaptor->engineCallback());
    handle->setMapCallback(adaptor->mapCallback());
  }
  EngineInitRecord record = orvo_jni::engineCreateRecord(flag, f1, f2, f3);
  // Beyond the container's limit of maps the engine gets no device (it logs
  // the limit); the map is registered all the same.
  handle->init(&record);
  return orvo_jni::addNativeEngine(handle, std::move(adaptor));
} catch (...) {
  return orvo_jni::nativeFailed<jlong>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitContourLineOptions(JNIEnv*, jclass,
                                                                                               jlong handle,
                                                                                               jboolean enabled) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  OrvoContourLineOptions options;
  options.enabled = enabled ? 1 : 0;
  engine->initContourLineOptions(&options);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(JNIEnv* env, jclass,
                                                                                               jlong handle,
                                                                                               jobject callback) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine || engine.engine->adaptor() == nullptr) return;
  // The adaptor calls the engine class's callback methods on it, on the
  // render and logic threads: another object is refused here (the callback
  // set before stays).
  static std::atomic<jclass> engineClass{nullptr};
  if (!orvo_jni::hostObjectOfClass(env, callback, &engineClass, orvo_jni::kMapEngineClass, __func__)) return;
  engine.engine->adaptor()->setJavaCallback(env, callback);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoEngineWithFrame(
    JNIEnv*, jclass, jlong handle, jint engineId, jint a2, jint a3, jint width, jint height, jint a6, jint a7,
    jint a8) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  engine->createEngineWithFrame(engineId, a2, a3, width, height, a6, a7, a8);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(JNIEnv*, jclass, jlong handle,
                                                                                   jint deviceId) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return;
  engine->render(deviceId);
  // This is the map's GL thread: what the Java finalizer let go is torn
  // down here.
  engine.engine->releaseRetired();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePostRenderOrvo(JNIEnv*, jclass, jlong handle,
                                                                                       jint deviceId) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->postRender(deviceId);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetRenderFlags(JNIEnv*, jclass, jint,
                                                                                       jlong handle,
                                                                                       jboolean flag) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->setRenderFlags(flag != JNI_FALSE);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeIsEngineCreated(JNIEnv*, jclass,
                                                                                            jlong handle,
                                                                                            jint engineId) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  return engine->isEngineCreated(engineId) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeMainThreadTrigger(JNIEnv*, jclass, jint,
                                                                                          jlong handle) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->mainThreadTrigger();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jlong JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetNativeMapController(JNIEnv*, jclass, jint,
                                                                                                jlong handle) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return 0;
  return static_cast<jlong>(reinterpret_cast<intptr_t>(engine->getNativeMapController()));
} catch (...) {
  return orvo_jni::nativeFailed<jlong>(__func__);
}

JNIEXPORT jlong JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurrentMapState(JNIEnv*, jclass,
                                                                                            jint engineId,
                                                                                            jlong handle) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return 0;
  // The view's own state: an id of the map-state registry, the same one
  // while Java keeps it.
  return orvo_jni::addNativeMapState(engine.engine, engine->getCurrentMapState(engineId), false);
} catch (...) {
  return orvo_jni::nativeFailed<jlong>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroyCurrentState(JNIEnv*, jclass, jint,
                                                                                            jlong, jlong) try {
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePushRendererState(JNIEnv*, jclass, jint,
                                                                                          jlong handle) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->pushRendererState();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePopRenderState(JNIEnv*, jclass, jint,
                                                                                       jlong handle) try {
  EngineUse engine = useNativeEngine(handle);
  if (engine) engine->popRenderState();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(JNIEnv*, jclass, jlong handle) try {
  // The id finds nothing from now on; the Java objects that held the map
  // let go of it here, and the map is torn down when the last native still
  // using it returns (here, when none does).
  if (handle == 0) return;
  std::shared_ptr<orvo_jni::NativeEngine> map = orvo_jni::nativeEngines().remove(handle);
  if (map != nullptr) map->close();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetMapOptRecordState(JNIEnv*, jclass, jint,
                                                                                             jlong,
                                                                                             jboolean enabled) try {
  orvo_app::AppContext& context = orvo_app::AppContext::get();
  const bool on = enabled != JNI_FALSE;
  if (context.getSwitch(orvo_jni::kOperationRecordSwitch) != on) {
    context.setSwitch(orvo_jni::kOperationRecordSwitch, on);
  }
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeClearMapDataCache(JNIEnv*, jclass) try {
  OrvoEngineApp::GetInstance()->clearMapDataCache();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jstring JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetMapSDKVersion(JNIEnv* env, jclass) try {
  return orvo_jni::NewText(env, orvo_jni::kMapSdkVersion);
} catch (...) {
  return orvo_jni::nativeFailed<jstring>(__func__);
}

JNIEXPORT jstring JNICALL Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetMapSDKDeps(JNIEnv* env, jclass) try {
  return orvo_jni::NewText(env, orvo_jni::kMapSdkDeps);
} catch (...) {
  return orvo_jni::nativeFailed<jstring>(__func__);
}

}  // extern "C"
