// The natives of the SDK's option-based overlay layer
// (OrvoNativeGlOverlayLayer). The layer object's `mNative` holds the id of
// its native peer in the layer registry (never an address); a layer without
// a peer, or with an id that finds none, makes every native but
// nativeCreate do nothing. nativeDestroy and the finalizer both take the
// peer out of the registry, so it is released exactly once: nativeDestroy
// on the calling thread, the finalizer through the map's GL thread. The
// peer holds its layer object weakly and its map until the host destroys
// the map.
#include <jni.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer.h"
#include "engine/orvo_engine_handle.h"
#include "jni/engine/native_engines.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/overlay_layer_callbacks.h"
#include "jni/values/handle_registry.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"
#include "jni/values/sdk_fields.h"
#include "jni/values/sdk_utils.h"
#include "platform/log.h"

namespace orvo_jni {
namespace {

HandleRegistry<NativeGlOverlayLayer>& OverlayLayers() {
  static HandleRegistry<NativeGlOverlayLayer> layers;
  return layers;
}

jlong ReadNative(JNIEnv*, jobject layer) { return GetLayerPeer(layer); }

void WriteNative(JNIEnv*, jobject layer, jlong value) { SetLayerPeer(layer, value); }

std::shared_ptr<NativeGlOverlayLayer> Peer(JNIEnv* env, jobject layer) {
  const jlong id = ReadNative(env, layer);
  return id != 0 ? OverlayLayers().find(id) : nullptr;
}

// Takes the peer out of the registry and clears `mNative`; the peer lets go
// of its Java layer object and goes when the last native using it returns.
void ReleasePeer(JNIEnv* env, jobject layer) {
  const jlong id = ReadNative(env, layer);
  if (id == 0) return;
  WriteNative(env, layer, 0);
  std::shared_ptr<NativeGlOverlayLayer> peer = OverlayLayers().remove(id);
  if (peer == nullptr) return;
  peer->SetMapSceneDraw(nullptr);
  peer->setJavaLayer(nullptr);
}

}  // namespace

std::shared_ptr<NativeGlOverlayLayer> findOverlayLayer(int64_t id) { return OverlayLayers().find(id); }

size_t overlayLayerCount() { return OverlayLayers().size(); }

}  // namespace orvo_jni

using orvo_jni::Peer;

extern "C" {

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeCreate(JNIEnv* env,
                                                                                                 jobject layer,
                                                                                                 jlong engine) try {
  if (engine == 0) {
    platform::LogPrint(platform::kLogError, "mapcore", "error nativeCreate  orvoEngineInstance is null!!!");
    return;
  }
  // A second creation replaces the first peer. The peer keeps its map for
  // its life, so the overlay container it files into stays as long as it.
  orvo_jni::ReleasePeer(env, layer);
  std::shared_ptr<orvo_jni::NativeEngine> map = orvo_jni::findNativeEngine(engine);
  // A map made through the SDK map-engine wrapper files through its overlay
  // dispatcher; a bare engine's map into the engine's container.
  const orvo_jni::OverlayLayerTarget target =
      map != nullptr ? orvo_jni::OverlayLayerTargetOf(map->handle()) : orvo_jni::OverlayLayerTarget();
  orvo_jni::NativeEngine* mapOfPeer = map.get();
  auto peer = std::make_shared<orvo_jni::NativeGlOverlayLayer>(engine, target, nullptr);
  // The peer keeps the map alive until the host destroys the map; its
  // handle is asked for at each use, as the map may have let it go.
  if (mapOfPeer != nullptr) {
    peer->SetEngineHandleSource([mapOfPeer]() { return mapOfPeer->handle(); });
    map->addHolder(peer);
    peer->BindMap(std::move(map));
  }
  // The layer object owns its peer: the peer holds it weakly, so that a
  // layer the application drops is collected and finalized.
  peer->setJavaLayer(std::make_unique<orvo_jni::GlobalRefHolder>(orvo_jni::GlobalRefHolder::Weak(layer)));
  orvo_jni::WriteNative(env, layer, orvo_jni::OverlayLayers().add(std::move(peer)));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeSetOrvoEngine(JNIEnv* env,
                                                                                                        jobject layer,
                                                                                                        jlong) try {
  orvo_jni::ReadNative(env, layer);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeCreateOverlay(
    JNIEnv* env, jobject layer, jstring id, jobject options) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer == nullptr) return;
  peer->CreateOverlay(orvo_jni::javaStringText(env, id), &options);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeUpdateOptions(
    JNIEnv* env, jobject layer, jstring id, jobject options) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer != nullptr) peer->UpdateOverlay(orvo_jni::javaStringText(env, id), &options);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeRemoveOverlay(
    JNIEnv* env, jobject layer, jstring id) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer != nullptr) peer->RemoveOverlay(orvo_jni::javaStringText(env, id));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeClear(JNIEnv* env,
                                                                                                jobject layer,
                                                                                                jobjectArray keep) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer == nullptr) return;
  std::vector<std::string> ids;
  const jsize count = keep != nullptr ? env->GetArrayLength(keep) : 0;
  for (jsize i = 0; i < count; ++i) {
    jstring text = static_cast<jstring>(env->GetObjectArrayElement(keep, i));
    if (orvo_jni::checkJavaException(env)) break;
    ids.push_back(orvo_jni::javaStringText(env, text));
    if (text != nullptr) env->DeleteLocalRef(text);
  }
  peer->ClearOverlays(ids);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jstring JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeContain(JNIEnv* env,
                                                                                                     jobject layer,
                                                                                                     jobject point,
                                                                                                     jint kind) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer == nullptr) return nullptr;
  orvo_jni::LatLngValue where;
  orvo_jni::readLatLng(env, point, where.latitude, where.longitude);
  const std::string id = peer->FindOverlayAt(where, orvo_jni::HitKindTypeCode(kind));
  return orvo_jni::newJavaString(env, id.data(), id.size());
} catch (...) {
  return orvo_jni::nativeFailed<jstring>(__func__);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeGetCurrentParticleNum(
    JNIEnv*, jobject, jstring) try {
  return 0;
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__);
}

JNIEXPORT jobject JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeGetNativeOverlayProperties(
    JNIEnv* env, jobject layer, jstring id, jstring name, jobject parameter) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer == nullptr) return nullptr;
  jobject idRef = id;
  jobject nameRef = name;
  return peer->GetProperty(&idRef, &nameRef, &parameter);
} catch (...) {
  return orvo_jni::nativeFailed<jobject>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeGetOverlayBoundRect(
    JNIEnv* env, jobject layer, jstring id, jobject out) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer == nullptr || out == nullptr) return;
  const GLOverlayOptions::Rect bound = peer->GetOverlayBoundRect(orvo_jni::javaStringText(env, id));
  orvo_jni::writeRect(env, out, orvo_jni::TruncToInt32(bound.left), orvo_jni::TruncToInt32(bound.top),
                      orvo_jni::TruncToInt32(bound.left + bound.width),
                      orvo_jni::TruncToInt32(bound.top + bound.height));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeRender(
    JNIEnv* env, jobject layer, jint pass, jint a, jint b, jboolean c, jboolean d) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer == nullptr) return 0;
  if (!peer->HasNoParticleOverlay()) {
    // Particles need full frame rates.
    orvo_jni::setJavaLayerRunLowFrame(env, layer, false);
  }
  return peer->Render(pass, a, b, c != JNI_FALSE, d != JNI_FALSE);
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__);
}

// The map's scene draws the layer (each render type, with these level
// inputs) on the map's render thread, after the buildings and before the
// labels; off takes it off. The drawing finds the peer by its id, so a
// peer that went draws nothing.
JNIEXPORT jboolean JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeDrawInMapScene(
    JNIEnv* env, jobject layer, jboolean on, jint a, jint b, jboolean c, jboolean d) try {
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = Peer(env, layer);
  if (peer == nullptr) return JNI_FALSE;
  if (on == JNI_FALSE) return peer->SetMapSceneDraw(nullptr) ? JNI_TRUE : JNI_FALSE;
  const jlong id = orvo_jni::ReadNative(env, layer);
  const int32_t upperZ = a;
  const int32_t lowerZ = b;
  const bool foldTopBand = c != JNI_FALSE;
  const bool earlyBandMode = d != JNI_FALSE;
  auto draw = [id, upperZ, lowerZ, foldTopBand, earlyBandMode] {
    std::shared_ptr<orvo_jni::NativeGlOverlayLayer> drawn = orvo_jni::findOverlayLayer(id);
    if (drawn == nullptr) return;
    for (int32_t type = 0; type < orvo_jni::kRenderTypeCount; ++type)
      drawn->Render(type, upperZ, lowerZ, foldTopBand, earlyBandMode);
  };
  return peer->SetMapSceneDraw(std::move(draw)) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeDestroy(JNIEnv* env,
                                                                                                  jobject layer) try {
  orvo_jni::ReleasePeer(env, layer);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeFinalize(JNIEnv* env,
                                                                                                   jobject layer) try {
  // The finalizer thread is no thread of the map: the peer's teardown (its
  // overlays leave the map's container) runs on the map's GL thread.
  const jlong id = orvo_jni::ReadNative(env, layer);
  if (id == 0) return;
  orvo_jni::WriteNative(env, layer, 0);
  std::shared_ptr<orvo_jni::NativeGlOverlayLayer> peer = orvo_jni::OverlayLayers().remove(id);
  if (peer == nullptr) return;
  peer->SetMapSceneDraw(nullptr);
  peer->setJavaLayer(nullptr);
  orvo_jni::NativeGlOverlayLayer::RetireToGlThread(std::move(peer));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"
