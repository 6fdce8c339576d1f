// The overlay natives of com.tessarin.base.hostkit.HostKit: overlays and
// overlay managers registered as the engine registers them for Java, over a
// viewless overlays facet, and what the engine side saw of the Java calls.
#include <jni.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "com_tessarin_base_hostkit_HostKit.h"
#include "engine/orvo_engine_handle.h"
#include "engine/overlay_facade.h"
#include "jni/engine/native_engines.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/values/java_ref_holders.h"
#include "map_modules/business/event_track_manager.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

extern "C" {

// The returned id is a key in the registry of overlay managers; the other natives here take that
// id, not a pointer.
JNIEXPORT jlong JNICALL Java_com_tessarin_base_hostkit_HostKit_newOverlayManager(JNIEnv*, jclass) {
  auto facet = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
  return orvo_jni::nativeOverlayManagers().add(std::make_shared<orvo_app::OverlayFacade>(facet.Get()));
}

// Creates an overlay of the given kind through the manager and registers it. An unknown manager id
// gives 0.
JNIEXPORT jlong JNICALL Java_com_tessarin_base_hostkit_HostKit_newOverlay(JNIEnv*, jclass, jlong manager, jint kind) {
  auto facade = orvo_jni::nativeOverlayManagers().find(manager);
  if (!facade) return 0;
  // Turns sole ownership into shared ownership, which is the form the registry stores.
  std::shared_ptr<orvo_app::OverlayWrapper> wrapper(facade->createOverlay(kind, 0).release());
  return orvo_jni::nativeOverlays().add(wrapper);
}

// Takes the overlay out of the registry, so its id no longer leads to it.
JNIEXPORT void JNICALL Java_com_tessarin_base_hostkit_HostKit_dropOverlay(JNIEnv*, jclass, jlong id) {
  orvo_jni::nativeOverlays().remove(id);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_hostkit_HostKit_dropOverlayManager(JNIEnv*, jclass, jlong id) {
  orvo_jni::nativeOverlayManagers().remove(id);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_hostkit_HostKit_managedOverlayCount(JNIEnv*, jclass, jlong manager) {
  auto facade = orvo_jni::nativeOverlayManagers().find(manager);
  // -1 stands for an unknown manager or one without a facet, which keeps it apart from 0, a
  // manager with no overlays.
  return facade && facade->facet() ? facade->facet()->getOverlayCount() : -1;
}

// Puts the route the engine side kept into one line of text that a Java test can compare. Each
// list is written as its count followed by its entries, such as "names=2:A:B". Null means that no
// route overlay was found under the id or that it has kept no route.
JNIEXPORT jstring JNICALL Java_com_tessarin_base_hostkit_HostKit_keptRoute(JNIEnv* env, jclass, jlong overlay) {
  auto route = orvo_jni::findNativeOverlayOf<orvo_app::RouteOverlayWrapper>(overlay);
  auto kept = route ? route->keptRoute() : nullptr;
  if (!kept) return nullptr;
  std::string text = "points=" + std::to_string(kept->data.points2D.size());
  // Without points the "first=" part is left out, since there is no element 0 to read.
  if (!kept->data.points2D.empty())
    text += " first=" + std::to_string(kept->data.points2D[0].longitude) + "," +
            std::to_string(kept->data.points2D[0].latitude);
  text += " names=" + std::to_string(kept->data.roadNames.size());
  for (const auto& name : kept->data.roadNames) text += ":" + name.name;
  text += " properties=" + std::to_string(kept->properties.size());
  for (const auto& property : kept->properties) text += ":" + std::to_string(property.lineWidth);
  text += " buffer=" + std::to_string(kept->buffer.size());
  return orvo_jni::newJavaString(env, text.data(), text.size());
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_hostkit_HostKit_renderJunctionImage(JNIEnv*, jclass, jlong overlay,
                                                                                      jint width, jint height,
                                                                                      jboolean nativeThread) {
  auto junction = orvo_jni::findNativeOverlayOf<orvo_app::VectorOverlayWrapper>(overlay);
  // Negative sizes are refused before the casts below, which would turn them into enormous counts.
  if (!junction || width < 0 || height < 0) return JNI_FALSE;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // malloc(0) may return null, which would look like a failed allocation, so an empty image still
  // asks for one byte.
  auto* pixels = static_cast<uint32_t*>(malloc(count > 0 ? count * sizeof(uint32_t) : 1));
  if (pixels == nullptr) return JNI_FALSE;
  // Gives each pixel its own index under a full top byte, so a shifted or reordered copy can be
  // noticed: pixel 5 is 0xFF000005. Values stay distinct for the first 16,777,216 pixels.
  for (size_t i = 0; i < count; ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  if (nativeThread) {
    // Joined straight away, so deliverJunctionImage has returned before Java continues, just as in
    // the direct call.
    std::thread render([&] { junction->deliverJunctionImage(pixels, width, height); });
    render.join();
  } else {
    junction->deliverJunctionImage(pixels, width, height);
  }
  return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_hostkit_HostKit_liveEngineHandles(JNIEnv*, jclass) {
  return static_cast<jint>(EngineHandleCount());
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_hostkit_HostKit_mapOverlayCount(JNIEnv*, jclass, jlong map) {
  // Stays in scope until the size has been read from the container. An engine that is not found
  // and one without a container both give -1.
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  GLOverlayContainer* container = engine ? GetEngineGlOverlayContainer(engine.handle) : nullptr;
  return container != nullptr ? static_cast<jint>(container->size()) : -1;
}

// Sends one event from a native thread and returns whether a tracker was active just before the
// sending.
JNIEXPORT jboolean JNICALL Java_com_tessarin_base_hostkit_HostKit_sendTrackEvent(JNIEnv* env, jclass, jstring first,
                                                                                 jstring middle, jstring last,
                                                                                 jobjectArray keysAndValues) {
  veld::TrackRecord record;
  const jsize count = keysAndValues != nullptr ? env->GetArrayLength(keysAndValues) : 0;
  // Keys and values alternate. The bound i + 1 < count drops a last key without a value, so five
  // elements give two pairs. If a key occurs twice, its later value wins.
  for (jsize i = 0; i + 1 < count; i += 2) {
    auto key = static_cast<jstring>(env->GetObjectArrayElement(keysAndValues, i));
    auto value = static_cast<jstring>(env->GetObjectArrayElement(keysAndValues, i + 1));
    record[orvo_jni::javaStringText(env, key)] = orvo_jni::javaStringText(env, value);
    // Local references otherwise pile up until the native returns, and a long array could fill the
    // table that holds them.
    env->DeleteLocalRef(key);
    env->DeleteLocalRef(value);
  }
  // All Java strings are turned into native text here, because `env` cannot be used on the thread
  // started below.
  const std::string firstText = orvo_jni::javaStringText(env, first);
  const std::string middleText = orvo_jni::javaStringText(env, middle);
  const std::string lastText = orvo_jni::javaStringText(env, last);
  bool active = false;
  // Sent from a native thread, as the map's logic thread sends its records.
  std::thread logic([&] {
    active = veld::IBehaviorTracker::Active() != nullptr;
    // The order differs from the Java parameters: middle, last, then first.
    veld::EventTrackManager::SendEvent(middleText, lastText, firstText, record);
  });
  logic.join();
  return active ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
