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
// model tile its provider answers.
// And the lanes scenes of the C++ host: the fixture's lane tiles attached to
// a map's lane scenes as a host's lane data, in the full or the low-level
// navigation mode, and the place its camera looks at them from. And the
// scene-lines scene of the C++ host (style polyline items, each only points
// and a style key) on a map's view, and its removal before the map goes.
// And the junction scene of the C++ host (the fixture junction handed to a
// map's junction-view overlay), and its removal before the map goes.
// And what the C++ host's SDK tiles scene is made of, which an app would
// download or ship: its vector tile, its image tile's pixels and its layer
// style document. And the C++ host's terrain scene on a map whose elevation
// tiles come from the app's terrain options (read by the bridge's terrain
// options reader: its Java tile provider and sources), drawn in the app's GL
// slot, its settling and its removal before the map goes; the fixture's
// elevation tile the app's tile server serves; and the C++ host's text
// service (names drawn with its FreeType fonts, the peak icon), which the
// app's text generator answers the sprites' texts and icons with.
#include <jni.h>
#include <stdint.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "com_tessarin_demo_OverlayKit.h"
#include "demo/host/business/demo_custom_poi_scene.h"
#include "demo/host/demo_lane_scene.h"
#include "demo/host/demo_model_scene.h"
#include "demo/host/demo_polyline_scene.h"
#include "demo/host/demo_sdk_model_scene.h"
#include "demo/host/junction/demo_junction_scene.h"
#include "demo/host/sdk/demo_sdk_sprites.h"
#include "demo/host/sdk/demo_sdk_terrain_scene.h"
#include "demo/host/sdk/demo_sdk_tile_scene.h"
#include "devkit/fixture/fixture_dem.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_handle.h"
#include "engine/overlay_facade.h"
#include "jni/engine/native_engines.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/overlay/readers/tile_options_readers.h"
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

// The removals of the custom POI scenes by engine id (a view has one).
std::mutex& CustomPoiScenesLock() {
  static std::mutex lock;
  return lock;
}
std::map<jint, std::function<void()>>& CustomPoiScenes() {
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

// The terrain scenes by engine id (a view has one); drawn, asked and taken
// down on the map's GL thread.
std::mutex& TerrainScenesLock() {
  static std::mutex lock;
  return lock;
}
std::map<jint, std::shared_ptr<demo_host::DemoSdkTerrainSceneRun>>& TerrainScenes() {
  static std::map<jint, std::shared_ptr<demo_host::DemoSdkTerrainSceneRun>> scenes;
  return scenes;
}
std::shared_ptr<demo_host::DemoSdkTerrainSceneRun> TerrainSceneOf(jint engineId) {
  std::lock_guard<std::mutex> hold(TerrainScenesLock());
  auto found = TerrainScenes().find(engineId);
  return found != TerrainScenes().end() ? found->second : nullptr;
}

// The C++ host's text service, made on first use.
demo_host::DemoSpriteTextService& SpriteText() {
  static demo_host::DemoSpriteTextService service;
  return service;
}

// The text block and font of a sprite text call; false for a null text.
bool SpriteTextCall(JNIEnv* env, jstring text, jint fontSize, jint fontColor, jint borderColor, jint bgColor, jint bold,
                    GLHostTextBlock* block, GLHostPoiStyleDesc* font) {
  if (text == nullptr) return false;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) return false;
  block->text = chars;
  env->ReleaseStringUTFChars(text, chars);
  font->fontSize = fontSize;
  font->fontColor = static_cast<uint32_t>(fontColor);
  font->fontBorderColor = static_cast<uint32_t>(borderColor);
  font->fontBgColor = static_cast<uint32_t>(bgColor);
  font->boldFont = bold;
  return true;
}

// The largest elevation tile (side in pixels) a caller may ask for.
constexpr int32_t kTerrainDemSideMax = 1024;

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

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_addCustomPoiScene(JNIEnv*, jclass, jlong map,
                                                                               jint engineId, jint index,
                                                                               jdouble longitude, jdouble latitude) {
  if (!OnTheMap(longitude, latitude)) return JNI_FALSE;
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return JNI_FALSE;
  {
    std::lock_guard<std::mutex> hold(CustomPoiScenesLock());
    if (CustomPoiScenes().count(engineId) != 0) return JNI_FALSE;
  }
  veld::MapViewEntry* entry = engine->getMapView(engineId);
  std::function<void()> remove;
  if (!demo_host::DemoSetUpCustomPoiSceneOnView(entry != nullptr ? entry->getView() : nullptr, index, longitude,
                                                latitude, &remove)) {
    return JNI_FALSE;
  }
  std::lock_guard<std::mutex> hold(CustomPoiScenesLock());
  CustomPoiScenes()[engineId] = std::move(remove);
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_OverlayKit_removeCustomPoiScene(JNIEnv*, jclass, jint engineId) {
  std::function<void()> remove;
  {
    std::lock_guard<std::mutex> hold(CustomPoiScenesLock());
    auto found = CustomPoiScenes().find(engineId);
    if (found == CustomPoiScenes().end()) return;
    remove = std::move(found->second);
    CustomPoiScenes().erase(found);
  }
  remove();
}

JNIEXPORT jdoubleArray JNICALL Java_com_tessarin_demo_OverlayKit_customPoiCentre(JNIEnv* env, jclass) {
  double lonLat[2] = {0.0, 0.0};
  demo_host::DemoCustomPoiCentre(&lonLat[0], &lonLat[1]);
  jdoubleArray out = env->NewDoubleArray(2);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetDoubleArrayRegion(out, 0, 2, lonLat);
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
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

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_addTerrainScene(JNIEnv*, jclass, jlong map, jint engineId,
                                                                             jint index, jobject options) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine || options == nullptr) return JNI_FALSE;
  {
    std::lock_guard<std::mutex> hold(TerrainScenesLock());
    if (TerrainScenes().count(engineId) != 0) return JNI_FALSE;
  }
  // The app's options go through the bridge's own reader, as the overlay
  // layer reads them: the Java tile provider and the sources.
  std::shared_ptr<demo_host::DemoSdkTerrainSceneRun> scene = demo_host::DemoMakeSdkTerrainScene(
      engine.handle, index, [options](GLOverlayOptions* native, TerrainTileOverlay* terrain) {
        jobject java = options;
        orvo_jni::TerrainTileOptionsReader().Read(&java, native, terrain);
        return native->TileProvider() != nullptr && native->TileSources() != nullptr;
      });
  if (scene == nullptr) return JNI_FALSE;
  std::lock_guard<std::mutex> hold(TerrainScenesLock());
  TerrainScenes()[engineId] = std::move(scene);
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_OverlayKit_drawTerrainScene(JNIEnv*, jclass, jint engineId) {
  if (std::shared_ptr<demo_host::DemoSdkTerrainSceneRun> scene = TerrainSceneOf(engineId)) scene->Draw();
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_terrainSceneSettled(JNIEnv*, jclass, jint engineId) {
  std::shared_ptr<demo_host::DemoSdkTerrainSceneRun> scene = TerrainSceneOf(engineId);
  return scene != nullptr && scene->Settled() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_OverlayKit_removeTerrainScene(JNIEnv*, jclass, jint engineId) {
  std::shared_ptr<demo_host::DemoSdkTerrainSceneRun> scene;
  {
    std::lock_guard<std::mutex> hold(TerrainScenesLock());
    auto found = TerrainScenes().find(engineId);
    if (found == TerrainScenes().end()) return;
    scene = std::move(found->second);
    TerrainScenes().erase(found);
  }
  scene->TakeDown();
}

JNIEXPORT jdouble JNICALL Java_com_tessarin_demo_OverlayKit_terrainZoom(JNIEnv*, jclass) {
  return demo_host::kDemoTerrainZoom;
}

JNIEXPORT jdouble JNICALL Java_com_tessarin_demo_OverlayKit_terrainPitch(JNIEnv*, jclass) {
  return demo_host::kDemoTerrainPitch;
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_OverlayKit_installTerrainMapProfile(JNIEnv* env, jclass,
                                                                                      jstring mapDir) {
  if (mapDir == nullptr) return JNI_FALSE;
  const char* text = env->GetStringUTFChars(mapDir, nullptr);
  if (text == nullptr) return JNI_FALSE;
  const std::string dir(text);
  env->ReleaseStringUTFChars(mapDir, text);
  return demo_host::DemoInstallMapProfileDocument(dir, demo_host::DemoTerrainMapProfile()) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_OverlayKit_skyFacePixels(JNIEnv* env, jclass, jint face) {
  const std::vector<orvo_common::ImageRef> faces = demo_host::DemoSkyBoxFaces();
  if (face < 0 || static_cast<size_t>(face) >= faces.size() || faces[face] == nullptr || faces[face]->empty())
    return nullptr;
  const auto* pixels = reinterpret_cast<const char*>(faces[face]->pixels.get());
  return ByteArrayOf(env, std::string(pixels, pixels + faces[face]->length));
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_OverlayKit_terrainDemPixels(JNIEnv* env, jclass, jint side) {
  if (side <= 0 || side > kTerrainDemSideMax) return nullptr;
  const std::vector<uint8_t> pixels = bmd::MakeFixtureDemPixels(side);
  return ByteArrayOf(env, std::string(pixels.begin(), pixels.end()));
}

JNIEXPORT jdoubleArray JNICALL Java_com_tessarin_demo_OverlayKit_spriteTextSize(JNIEnv* env, jclass, jstring text,
                                                                                jint fontSize, jint fontColor,
                                                                                jint borderColor, jint bgColor,
                                                                                jint bold) {
  GLHostTextBlock block;
  GLHostPoiStyleDesc font;
  if (!SpriteTextCall(env, text, fontSize, fontColor, borderColor, bgColor, bold, &block, &font)) return nullptr;
  SpriteText().CalculateTextBoundSize(&block, GLHostTextStyle{}, font);
  const jdouble size[2] = {block.width, block.height};
  jdoubleArray out = env->NewDoubleArray(2);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetDoubleArrayRegion(out, 0, 2, size);
  return orvo_jni::checkJavaException(env) ? nullptr : out;
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_OverlayKit_spriteTextPixels(JNIEnv* env, jclass, jstring text,
                                                                                jint fontSize, jint fontColor,
                                                                                jint borderColor, jint bgColor,
                                                                                jint bold) {
  GLHostTextBlock block;
  GLHostPoiStyleDesc font;
  if (!SpriteTextCall(env, text, fontSize, fontColor, borderColor, bgColor, bold, &block, &font)) return nullptr;
  SpriteText().GenerateTextBitmap(&block, GLHostTextStyle{}, font);
  if (block.bitmap == nullptr || block.bitmap->empty() || block.bitmap->length <= 0) return nullptr;
  const auto* pixels = reinterpret_cast<const char*>(block.bitmap->pixels.get());
  return ByteArrayOf(env, std::string(pixels, pixels + block.bitmap->length));
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_OverlayKit_spriteIconPixels(JNIEnv* env, jclass, jstring name) {
  if (name == nullptr) return nullptr;
  const char* chars = env->GetStringUTFChars(name, nullptr);
  if (chars == nullptr) return nullptr;
  const std::string text = chars;
  env->ReleaseStringUTFChars(name, chars);
  std::shared_ptr<GLOverlayImage> icon = SpriteText().GetIconImage(text);
  if (icon == nullptr || icon->empty() || icon->length <= 0) return nullptr;
  const auto* pixels = reinterpret_cast<const char*>(icon->pixels.get());
  return ByteArrayOf(env, std::string(pixels, pixels + icon->length));
}

JNIEXPORT jint JNICALL Java_com_tessarin_demo_OverlayKit_roofColour(JNIEnv*, jclass) {
  return static_cast<jint>(maco::DefaultBuildingStyleTable().default_record.colors[1].argb);
}

}  // extern "C"
