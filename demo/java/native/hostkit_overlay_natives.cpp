// The natives of com.tessarin.demo.OverlayKit (in libmapengine_hostkit.so):
// the app's marker layer in its least form. The SDK's Java classes make
// navigation overlays only (GLMapEngine.nativeCreateOverlay) and add no
// items to them; an app's point overlay and its markers come from its own
// overlay layer. These two calls stand in for that layer: a point overlay
// of a map's view under an overlay id that the GLOverlay and
// GLOverlayBundle natives take, and a marker of one texture at a
// longitude and latitude. And the roof colour of the buildings' default
// style, by which a test finds a roof on the screen. And the models scene
// of the C++ host (its skinned glTF bar and OBJ block through model
// overlay items) on a map's view, and its removal before the map goes.
// And the bytes the C++ host's SDK models scene is made of, which an app
// would ship or download: the skinned glTF bar and the bundle of each 3D
// model tile its provider answers; and the clear of the depth buffer an
// app's GL slot makes before it draws depth-tested models over the map.
// And the lanes scenes of the C++ host: the fixture's lane tiles attached to
// a map's lane scenes as a host's lane data, in the full or the low-level
// navigation mode, and the place its camera looks at them from. And the
// scene-lines scene of the C++ host (style polyline items, each only points
// and a style key) on a map's view, and its removal before the map goes.
// And the junction scene of the C++ host (the fixture junction handed to a
// map's junction-view overlay), and its removal before the map goes.
// And what the C++ host's SDK tiles scene is made of, which an app would
// download or ship: its vector tile, its image tile's pixels and its layer
// style document.
#include <GLES3/gl3.h>
#include <jni.h>
#include <stdint.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com_tessarin_demo_OverlayKit.h"
#include "demo/host/demo_lane_scene.h"
#include "demo/host/demo_model_scene.h"
#include "demo/host/demo_polyline_scene.h"
#include "demo/host/demo_sdk_model_scene.h"
#include "demo/host/junction/demo_junction_scene.h"
#include "demo/host/sdk/demo_sdk_tile_scene.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_handle.h"
#include "engine/overlay_facade.h"
#include "jni/engine/native_engines.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/values/jni_runtime.h"
#include "map_base/buildings/building_plugin.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"

namespace {

constexpr double kMaxLatitude = 85.0;
constexpr double kMaxLongitude = 180.0;

bool OnTheMap(double longitude, double latitude) {
  return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(longitude) <= kMaxLongitude &&
         std::fabs(latitude) <= kMaxLatitude;
}

// The removals of the models scenes by engine id (a view has one scene).
std::mutex& ModelScenesLock() {
  static std::mutex lock;
  return lock;
}
std::map<jint, std::function<void()>>& ModelScenes() {
  static std::map<jint, std::function<void()>> scenes;
  return scenes;
}

// The removals of the scene-lines scenes by engine id (a view has one).
std::mutex& LineScenesLock() {
  static std::mutex lock;
  return lock;
}
std::map<jint, std::function<void()>>& LineScenes() {
  static std::map<jint, std::function<void()>> scenes;
  return scenes;
}

// The removals of the junction scenes by engine id (a view has one).
std::mutex& JunctionScenesLock() {
  static std::mutex lock;
  return lock;
}
std::map<jint, std::function<void()>>& JunctionScenes() {
  static std::map<jint, std::function<void()>> scenes;
  return scenes;
}

jbyteArray ByteArrayOf(JNIEnv* env, const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  const jsize length = static_cast<jsize>(bytes.size());
  jbyteArray out = env->NewByteArray(length);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetByteArrayRegion(out, 0, length, reinterpret_cast<const jbyte*>(bytes.data()));
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tessarin_demo_OverlayKit_newPointOverlay(JNIEnv*, jclass, jlong map, jint engineId) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return 0;
  veld::MapViewEntry* entry = engine->getMapView(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return 0;
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet = veld::GetMapOverlaysOperator(view);
  if (!facet) return 0;
  veld::MapOverlayWrap overlay = facet->createOverlay(veld::kMapOverlayTypeDefault, true);
  if (!overlay || overlay->getType() != veld::kMapOverlayTypeDefault) return 0;
  auto wrapper = std::make_shared<orvo_app::OverlayWrapper>(std::make_shared<orvo_app::OverlayHandle>(overlay));
  return orvo_jni::nativeOverlays().add(std::move(wrapper));
}

JNIEXPORT jint JNICALL Java_com_tessarin_demo_OverlayKit_addMarker(JNIEnv*, jclass, jlong overlayId, jdouble longitude,
                                                                   jdouble latitude, jint textureId) {
  if (!OnTheMap(longitude, latitude) || textureId < 0) return -1;
  std::shared_ptr<orvo_app::OverlayWrapper> wrapper = orvo_jni::nativeOverlays().find(overlayId);
  veld::MapOverlayWrap wrap = wrapper && wrapper->handle() ? wrapper->handle()->wrap() : nullptr;
  if (!wrap || wrap->getType() != veld::kMapOverlayTypeDefault) return -1;
  vitrel::SmartPtr<veld::MapPointOverlayItemProxy> item = vitrel::MakeSmart<veld::MapPointOverlayItemProxy>(0, true);
  item->setPosition({longitude, latitude, 0.0}, veld::kOverlayCoordLonLat, false);
  veld::PointIconParam icon;
  icon.layers[0].textureId = textureId;
  item->setIconParam(icon);
  if (!wrap->addItem(item)) return -1;
  return wrap->getItemCount();
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_addModelScene(JNIEnv*, jclass, jlong map, jint engineId,
                                                                           jint index, jdouble longitude,
                                                                           jdouble latitude) {
  if (!OnTheMap(longitude, latitude)) return JNI_FALSE;
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return JNI_FALSE;
  {
    std::lock_guard<std::mutex> hold(ModelScenesLock());
    if (ModelScenes().count(engineId) != 0) return JNI_FALSE;
  }
  veld::MapViewEntry* entry = engine->getMapView(engineId);
  std::function<void()> remove;
  if (!demo_host::DemoSetUpModelSceneOnView(entry != nullptr ? entry->getView() : nullptr, index, longitude, latitude,
                                            &remove)) {
    return JNI_FALSE;
  }
  std::lock_guard<std::mutex> hold(ModelScenesLock());
  ModelScenes()[engineId] = std::move(remove);
  return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_addStyleLineScene(JNIEnv*, jclass, jlong map,
                                                                               jint engineId, jint index,
                                                                               jdouble longitude, jdouble latitude) {
  if (!OnTheMap(longitude, latitude)) return JNI_FALSE;
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return JNI_FALSE;
  {
    std::lock_guard<std::mutex> hold(LineScenesLock());
    if (LineScenes().count(engineId) != 0) return JNI_FALSE;
  }
  veld::MapViewEntry* entry = engine->getMapView(engineId);
  std::function<void()> remove;
  if (!demo_host::DemoSetUpStyleLineSceneOnView(entry != nullptr ? entry->getView() : nullptr, index, longitude,
                                                latitude, &remove)) {
    return JNI_FALSE;
  }
  std::lock_guard<std::mutex> hold(LineScenesLock());
  LineScenes()[engineId] = std::move(remove);
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_OverlayKit_removeStyleLineScene(JNIEnv*, jclass, jint engineId) {
  std::function<void()> remove;
  {
    std::lock_guard<std::mutex> hold(LineScenesLock());
    auto found = LineScenes().find(engineId);
    if (found == LineScenes().end()) return;
    remove = std::move(found->second);
    LineScenes().erase(found);
  }
  remove();
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_addJunctionScene(JNIEnv*, jclass, jlong map, jint engineId,
                                                                              jint index, jint width, jint height) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return JNI_FALSE;
  {
    std::lock_guard<std::mutex> hold(JunctionScenesLock());
    if (JunctionScenes().count(engineId) != 0) return JNI_FALSE;
  }
  veld::MapViewEntry* entry = engine->getMapView(engineId);
  std::function<void()> remove;
  if (!demo_host::DemoSetUpJunctionSceneOnView(entry != nullptr ? entry->getView() : nullptr, index, width, height,
                                               &remove)) {
    return JNI_FALSE;
  }
  std::lock_guard<std::mutex> hold(JunctionScenesLock());
  JunctionScenes()[engineId] = std::move(remove);
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_OverlayKit_removeJunctionScene(JNIEnv*, jclass, jint engineId) {
  std::function<void()> remove;
  {
    std::lock_guard<std::mutex> hold(JunctionScenesLock());
    auto found = JunctionScenes().find(engineId);
    if (found == JunctionScenes().end()) return;
    remove = std::move(found->second);
    JunctionScenes().erase(found);
  }
  remove();
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_setFirstViewIsMain(JNIEnv*, jclass, jboolean main) {
  OrvoEngineApp* app = OrvoEngineApp::GetInstance();
  if (app == nullptr || app->getHub() == nullptr) return JNI_FALSE;
  app->getHub()->setFirstViewIsMain(main == JNI_TRUE);
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_OverlayKit_removeModelScene(JNIEnv*, jclass, jint engineId) {
  std::function<void()> remove;
  {
    std::lock_guard<std::mutex> hold(ModelScenesLock());
    auto found = ModelScenes().find(engineId);
    if (found == ModelScenes().end()) return;
    remove = std::move(found->second);
    ModelScenes().erase(found);
  }
  remove();
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_addLaneScene(JNIEnv*, jclass, jlong map, jint engineId,
                                                                          jint index, jboolean lowLevel) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return JNI_FALSE;
  veld::MapViewEntry* entry = engine->getMapView(engineId);
  return demo_host::DemoSetUpLaneSceneOnView(entry != nullptr ? entry->getView() : nullptr, index, engineId,
                                             lowLevel == JNI_TRUE)
             ? JNI_TRUE
             : JNI_FALSE;
}

JNIEXPORT jdoubleArray JNICALL Java_com_tessarin_demo_OverlayKit_laneCamera(JNIEnv* env, jclass) {
  jdouble camera[3] = {0.0, 0.0, demo_host::kDemoLaneZoom};
  demo_host::DemoLaneTilesCentre(&camera[0], &camera[1]);
  jdoubleArray out = env->NewDoubleArray(3);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetDoubleArrayRegion(out, 0, 3, camera);
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_OverlayKit_sdkModelGlb(JNIEnv* env, jclass) {
  return ByteArrayOf(env, demo_host::DemoSdkModelGlb());
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_OverlayKit_sdkModelTileBytes(JNIEnv* env, jclass, jdouble longitude,
                                                                                 jdouble latitude, jint x, jint y,
                                                                                 jint z) {
  if (!OnTheMap(longitude, latitude)) return nullptr;
  return ByteArrayOf(env, demo_host::DemoSdkModelTileBytes(longitude, latitude, x, y, z));
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_OverlayKit_sdkVectorTileBytes(JNIEnv* env, jclass) {
  return ByteArrayOf(env, demo_host::DemoSdkVectorTileBytes());
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_OverlayKit_sdkImageTilePixels(JNIEnv* env, jclass) {
  const std::vector<uint8_t> pixels = demo_host::DemoSdkImageTilePixels();
  return ByteArrayOf(env, std::string(pixels.begin(), pixels.end()));
}

JNIEXPORT jstring JNICALL Java_com_tessarin_demo_OverlayKit_sdkTileStyle(JNIEnv* env, jclass) {
  jstring style = env->NewStringUTF(demo_host::DemoSdkTileStyleDocument().c_str());
  return orvo_jni::checkJavaException(env) ? nullptr : style;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_OverlayKit_clearDepth(JNIEnv*, jclass) {
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
}

JNIEXPORT jint JNICALL Java_com_tessarin_demo_OverlayKit_roofColour(JNIEnv*, jclass) {
  return static_cast<jint>(maco::DefaultBuildingStyleTable().default_record.colors[1].argb);
}

}  // extern "C"
