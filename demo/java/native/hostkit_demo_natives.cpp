// The natives of com.tessarin.demo.DemoKit (in libmapengine_hostkit.so): what the Java demo host needs
// and no SDK native offers. A headless window on each map's render device
// (the window system's part of a real app), the fixture city's loopback
// tile server, the readiness counts the host waits on before its screen
// shots, the list of the labels a map shows (the C++ host's
// --list-labels), the picture files the host ships (the fixture's POI
// icons, which the C++ host serves from the same bytes), the fixture
// city's tiled smart layer the host opens (its description, its tiles
// served by the city's server, the highlight of its first placemark and
// where its kept label shows) and the C++ host's telemetry scene, whose uploads go through the engine's network path
// to the Java host's network proxy. Every call comes from the demo's one GL thread except the server's.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <inttypes.h>
#include <jni.h>
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, while Clang answers through __has_feature.
// Both ways have to end in the same DEMO_KIT_ASAN, because heapInUseBytes picks its allocator by
// it.
#define DEMO_KIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own, since a preprocessor without __has_feature could not
// parse the call, even behind a defined() in the same condition.
#define DEMO_KIT_ASAN 1
#endif
#endif
#ifndef DEMO_KIT_ASAN
#define DEMO_KIT_ASAN 0
#endif
#if DEMO_KIT_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "com_tessarin_demo_DemoKit.h"
#include "demo/host/demo_host.h"
#include "demo/host/demo_open_layer_scene.h"
#include "demo/host/demo_smart_scene.h"
#include "demo/host/demo_telemetry_scene.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lines.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/fixture/fixture_icons.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "jni/engine/native_engines.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "platform/log.h"
#include "qtk/geo_converter.h"

namespace {

// What attachWindow answers (DemoKit's WINDOW_* constants).
constexpr jint kWindowAttached = 1;
// The window was attached but its device id stayed -1. The entry is dropped again, so the per-map
// calls find nothing under that index.
constexpr jint kWindowViewless = 0;
constexpr jint kWindowFailed = -1;

// What readiness answers, by position (DemoKit's READY_* constants).
enum ReadinessSlot : size_t {
  kReadyVisible,
  kReadyTiles,
  kReadySky,
  kReadyLabelsSettled,
  kReadyPointNames,
  kReadyRoadNames,
  kReadyTraffic,
  // Not a slot but their number: it sizes the native array and the Java one in readiness. A new
  // slot goes before it, and the Java constants have to move with the positions.
  kReadySlots
};

// Clamps instead of wrapping: a count of 3,000,000,000 becomes 2,147,483,647, where a bare cast
// would give the Java side a negative number.
jint CountToJava(size_t count) { return count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<jint>(count); }

// The demo's maps by their index, with the window and device each one
// draws into; the maps' handles belong to the Java side's ids.
std::mutex g_demoMapsMutex;
// An entry is added by attachWindow once its window is attached, loses its handle in forgetMap and
// is erased by releaseWindows. A null handle therefore means that the map is gone or going while
// its window still waits to be released. Guarded by g_demoMapsMutex.
std::map<int, std::unique_ptr<demo_host::DemoMap>> g_demoMaps;

std::mutex g_cityServerMutex;
// Null means that no server is held. An offline server stays here after it was stopped, so it
// still blocks a second start until stopCityServer clears it.
std::unique_ptr<host_network::LoopbackTileServer> g_cityServer;

// The telemetry scene of the run (--scene telemetry), from its start to its
// finish.
std::mutex g_telemetryMutex;
std::unique_ptr<demo_host::DemoTelemetryScene> g_telemetry;

// The caller holds g_demoMapsMutex, and for as long as it uses the pointer: releaseWindows may
// erase the entry as soon as the lock is free.
demo_host::DemoMap* FindDemoMap(int index) {
  auto it = g_demoMaps.find(index);
  return it != g_demoMaps.end() ? it->second.get() : nullptr;
}

// The names up to which glObjects looks for the GL objects of the current
// context (a map's names stay far below it).
constexpr GLuint kGlObjectNames = 8192;

// A Java float[2] holding `point`, or null with the Java exception pending.
jfloatArray NewFloatPair(JNIEnv* env, const jfloat point[2]) {
  jfloatArray out = env->NewFloatArray(2);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetFloatArrayRegion(out, 0, 2, point);
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

}  // namespace

extern "C" {

// The name has to match exactly, case included: "warn" sets the priority, while "Warn" returns
// false and leaves the current one as it was.
JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_DemoKit_setLogLevel(JNIEnv* env, jclass, jstring name) {
  static const struct {
    const char* name;
    int priority;
  } kLevels[] = {{"verbose", platform::kLogVerbose},
                 {"debug", platform::kLogDebug},
                 {"info", platform::kLogInfo},
                 {"warn", platform::kLogWarn},
                 {"error", platform::kLogError}};
  const std::string text = orvo_jni::javaStringText(env, name);
  for (const auto& level : kLevels) {
    if (text != level.name) continue;
    platform::SetLogMinPriority(level.priority);
    return JNI_TRUE;
  }
  return JNI_FALSE;
}

// The PNG bytes of one of the fixture's line textures, or null when the fixture has none by that
// name.
JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_DemoKit_lineTexture(JNIEnv* env, jclass, jstring name) {
  if (name == nullptr) return nullptr;
  const std::string text = orvo_jni::javaStringText(env, name);
  std::string png;
  if (!bmd::ServeFixtureLineTexture(text.c_str(), &png)) return nullptr;
  jbyteArray out = env->NewByteArray(static_cast<jsize>(png.size()));
  if (out == nullptr) return nullptr;
  env->SetByteArrayRegion(out, 0, static_cast<jsize>(png.size()), reinterpret_cast<const jbyte*>(png.data()));
  return out;
}

// The engine's index of a language, or -1 for null and for a language the demo does not know. The
// default that `found` starts with is not returned for an unknown one, because the index is read
// only after a successful find.
JNIEXPORT jint JNICALL Java_com_tessarin_demo_DemoKit_languageIndex(JNIEnv* env, jclass, jstring language) {
  demo_host::DemoLanguage found = demo_host::kDemoDefaultLanguage;
  if (language == nullptr) return -1;
  const std::string text = orvo_jni::javaStringText(env, language);
  return demo_host::DemoFindLanguage(text.c_str(), &found) ? found.engineIndex : -1;
}

// Returns the server's base URL, or null when one is already held, the language is unknown, the
// content cannot be registered or the start fails. The new server stays local until all of that
// has succeeded, so a failed call leaves g_cityServer empty and can be repeated. The lock is held
// throughout, so two calls cannot both start one.
JNIEXPORT jstring JNICALL Java_com_tessarin_demo_DemoKit_startCityServer(JNIEnv* env, jclass, jboolean offline,
                                                                         jstring language) {
  std::lock_guard<std::mutex> lock(g_cityServerMutex);
  if (g_cityServer != nullptr) return nullptr;
  demo_host::DemoLanguage names = demo_host::kDemoDefaultLanguage;
  // A null language keeps the default names. An unknown one fails the call even offline, where no
  // names are served.
  if (language != nullptr && !demo_host::DemoFindLanguage(orvo_jni::javaStringText(env, language).c_str(), &names)) {
    return nullptr;
  }
  auto server = std::make_unique<host_network::LoopbackTileServer>();
  size_t served = 0;
  // The city and the open layer are registered before start(), so the first request already finds
  // them. Offline both steps are skipped.
  if (!offline && !demo_host::DemoServeCity(server.get(), &served, bmd::FixtureNameScripts::kThree, names)) {
    return nullptr;
  }
  if (!offline && !demo_host::DemoServeOpenLayer(server.get())) return nullptr;
  if (!server->start()) return nullptr;
  // Read while the server is running, ahead of the offline stop, so the host gets the address in
  // both modes.
  const std::string url = server->baseUrl();
  // Offline the server only took a loopback port for the hosts: every
  // request to it fails.
  if (offline) server->stop();
  g_cityServer = std::move(server);
  return orvo_jni::newJavaString(env, url.data(), url.size());
}

// The PNG of a fixture icon by its URI, or null when the fixture does not serve that URI.
JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_DemoKit_shippedPicture(JNIEnv* env, jclass, jstring uri) {
  if (uri == nullptr) return nullptr;
  std::string png;
  if (!bmd::ServeFixtureIcon(orvo_jni::javaStringText(env, uri), &png)) return nullptr;
  // Checked before the cast to jsize, which is a signed 32-bit type: a larger size would turn into
  // a wrong or negative length.
  if (png.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  const jsize length = static_cast<jsize>(png.size());
  jbyteArray out = env->NewByteArray(length);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetByteArrayRegion(out, 0, length, reinterpret_cast<const jbyte*>(png.data()));
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

// Counts the live GL objects by asking for each name and each kind, which takes 8192 * 8 = 65,536
// GL calls. That suits a check between scenes rather than work in each frame. Without a current
// context the answer is -1, so it cannot be mistaken for a count of zero. The result covers the
// calling thread's context and what that context shares.
JNIEXPORT jlong JNICALL Java_com_tessarin_demo_DemoKit_glObjects(JNIEnv*, jclass) {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return -1;
  jlong n = 0;
  // Starts at 1 because 0 names no object.
  for (GLuint name = 1; name <= kGlObjectNames; ++name) {
    // Each query gives 1 or 0, so the sum is a count. Kinds have separate name spaces: texture 3
    // and buffer 3 are two objects and add 2. A texture or buffer name that was generated but not
    // yet bound counts as 0.
    n += glIsTexture(name) + glIsBuffer(name) + glIsFramebuffer(name) + glIsRenderbuffer(name) + glIsProgram(name) +
         glIsShader(name) + glIsVertexArray(name) + glIsSampler(name);
  }
  return n;
}

JNIEXPORT jlong JNICALL Java_com_tessarin_demo_DemoKit_heapInUseBytes(JNIEnv*, jclass) {
#if DEMO_KIT_ASAN
  // The address sanitizer's allocator serves every malloc of the process
  // (its runtime is preloaded into the VM).
  return static_cast<jlong>(__sanitizer_get_current_allocated_bytes());
#else
  // uordblks holds the bytes in use inside malloc's arenas and hblkhd those of large blocks that
  // malloc mapped on their own. Without the second term a big buffer could come and go unnoticed.
  // The fields of mallinfo2 are size_t, so heaps beyond 2 GiB do not overflow as they would in the
  // int fields of mallinfo.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<jlong>(info.uordblks + info.hblkhd);
#endif
}

JNIEXPORT jdoubleArray JNICALL Java_com_tessarin_demo_DemoKit_cityCentre(JNIEnv* env, jclass) {
  const bmd::LonLatAnchor centre = bmd::CityLonLatAnchor();
  // Longitude comes first, as in the other coordinate pairs returned here.
  const jdouble lonLat[2] = {centre.lon, centre.lat};
  jdoubleArray out = env->NewDoubleArray(2);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetDoubleArrayRegion(out, 0, 2, lonLat);
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

JNIEXPORT jdoubleArray JNICALL Java_com_tessarin_demo_DemoKit_cityExtent(JNIEnv* env, jclass) {
  const bmd::LonLatExtent extent = bmd::CityLonLatExtent();
  // The Java side reads the box by position: west, south, east, north.
  const jdouble box[4] = {extent.west, extent.south, extent.east, extent.north};
  jdoubleArray out = env->NewDoubleArray(4);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetDoubleArrayRegion(out, 0, 4, box);
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

// The layer's description as bytes, made for the URL its tiles are served under. It needs a server
// from startCityServer and a started engine; without either the answer is null.
JNIEXPORT jbyteArray JNICALL Java_com_tessarin_demo_DemoKit_openLayer(JNIEnv* env, jclass) {
  std::string url;
  {
    // The lock covers only the reading of the base URL. The route, the description and the Java
    // array are made from the copied string, so the server's lock is not held during those calls.
    std::lock_guard<std::mutex> lock(g_cityServerMutex);
    if (g_cityServer == nullptr) return nullptr;
    url = g_cityServer->baseUrl() + "/" + demo_host::kDemoOpenLayerPath;
  }
  // The layer's tiles take the engine's network path, so the app's
  // network proxy; the service exists once the engine started.
  lbs::network::OrvoNetworkServiceImpl* service = lbs::network::getOrvoNetworkService();
  if (service == nullptr) return nullptr;
  // The route is in place before the host receives the description, so no tile of the layer is
  // requested before its URL leads to this service.
  lbs::network::NetworkServiceManager::instance()->registerRoute(url, service);
  std::string layer;
  if (!bmd::MakeFixtureSmartLayerConfig(url, &layer) || layer.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  const jsize length = static_cast<jsize>(layer.size());
  jbyteArray out = env->NewByteArray(length);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetByteArrayRegion(out, 0, length, reinterpret_cast<const jbyte*>(layer.data()));
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

// The longitude and latitude of the layer's placemark. It asks for neither a map nor a running
// server, so the host can call it before both.
JNIEXPORT jdoubleArray JNICALL Java_com_tessarin_demo_DemoKit_openLayerPlacemark(JNIEnv* env, jclass) {
  double lonLat[2] = {0.0, 0.0};
  demo_host::DemoOpenLayerPlacemark(&lonLat[0], &lonLat[1]);
  jdoubleArray out = env->NewDoubleArray(2);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetDoubleArrayRegion(out, 0, 2, lonLat);
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

JNIEXPORT jfloatArray JNICALL Java_com_tessarin_demo_DemoKit_openLayerTapPoint(JNIEnv* env, jclass, jlong map,
                                                                               jint index) {
  // The natives that need both take the engine use first and g_demoMapsMutex second. Keep that
  // order in new ones, so that two threads cannot take them crosswise.
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return nullptr;
  jfloat point[2] = {0.0f, 0.0f};
  {
    std::lock_guard<std::mutex> lock(g_demoMapsMutex);
    demo_host::DemoMap* entry = FindDemoMap(index);
    // The id and the index come separately from Java and must mean the same map: the id of one map
    // with the index of another gives null. An entry whose handle forgetMap has cleared is refused
    // here too.
    if (entry == nullptr || entry->handle != engine.handle) return nullptr;
    if (!demo_host::DemoOpenLayerTapPoint(entry, &point[0], &point[1])) return nullptr;
  }
  // The Java array is made after the lock is released; only the two floats leave the locked block.
  return NewFloatPair(env, point);
}

JNIEXPORT jstring JNICALL Java_com_tessarin_demo_DemoKit_highlightOpenLayerPlacemark(JNIEnv* env, jclass, jlong map,
                                                                                     jint index) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_demoMapsMutex);
    demo_host::DemoMap* entry = FindDemoMap(index);
    if (entry == nullptr || entry->handle != engine.handle) return nullptr;
    if (!demo_host::DemoHighlightPlacemark(entry, demo_host::kDemoOpenLayerPlacemarkId)) return nullptr;
  }
  // The id itself is the sign of success: the host gets it only when the highlight was accepted,
  // and null otherwise.
  const std::string id(demo_host::kDemoOpenLayerPlacemarkId);
  return orvo_jni::newJavaString(env, id.data(), id.size());
}

// Asks for the label of the same placemark id that highlightOpenLayerPlacemark passes on. Null
// when the map does not match or no point can be given for that label.
JNIEXPORT jfloatArray JNICALL Java_com_tessarin_demo_DemoKit_openLayerKeptLabelTapPoint(JNIEnv* env, jclass, jlong map,
                                                                                        jint index) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return nullptr;
  jfloat point[2] = {0.0f, 0.0f};
  {
    std::lock_guard<std::mutex> lock(g_demoMapsMutex);
    demo_host::DemoMap* entry = FindDemoMap(index);
    if (entry == nullptr || entry->handle != engine.handle) return nullptr;
    if (!demo_host::DemoKeptLabelTapPoint(entry, demo_host::kDemoOpenLayerPlacemarkId, &point[0], &point[1])) {
      return nullptr;
    }
  }
  return NewFloatPair(env, point);
}

JNIEXPORT jstring JNICALL Java_com_tessarin_demo_DemoKit_pickedSmartLabel(JNIEnv* env, jclass, jlong map, jint index) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return nullptr;
  std::string poi;
  uint64_t key = 0;
  {
    std::lock_guard<std::mutex> lock(g_demoMapsMutex);
    demo_host::DemoMap* entry = FindDemoMap(index);
    if (entry == nullptr || entry->handle != engine.handle) return nullptr;
    if (!demo_host::DemoPickedSmartLabel(entry, &poi, &key)) return nullptr;
  }
  // As mapdemo prints a picked label: its frame key in 16 hexadecimal
  // digits, then its POI id.
  char line[32];
  // Takes 16 digits, a space and the terminating zero, 18 of the 32 bytes. Key 255 with POI id
  // "p1" gives "00000000000000ff p1". The id is joined on as a std::string below, so its length
  // does not matter to this buffer.
  snprintf(line, sizeof line, "%016" PRIx64 " ", key);
  const std::string text = line + poi;
  return orvo_jni::newJavaString(env, text.data(), text.size());
}

// Does nothing when no server is held. Clearing the pointer is what lets startCityServer run
// again.
JNIEXPORT void JNICALL Java_com_tessarin_demo_DemoKit_stopCityServer(JNIEnv*, jclass) {
  std::lock_guard<std::mutex> lock(g_cityServerMutex);
  if (g_cityServer != nullptr) g_cityServer->stop();
  g_cityServer.reset();
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_DemoKit_writeDayConfig(JNIEnv* env, jclass, jstring mapDir) {
  if (mapDir == nullptr) return JNI_FALSE;
  const char* text = env->GetStringUTFChars(mapDir, nullptr);
  if (text == nullptr) return JNI_FALSE;
  // Copied before the release, after which `text` is no longer valid. With the copy made, the rest
  // can return at any point without leaking the VM's characters.
  const std::string dir(text);
  env->ReleaseStringUTFChars(mapDir, text);
  return demo_host::DemoWriteDayMapConfig(dir) ? JNI_TRUE : JNI_FALSE;
}

// Starts the one telemetry scene of the process, or returns false when one is already held. The
// scene is stored only after Start succeeds, so after a failure logTelemetry still finds none and
// the call can be repeated.
JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_DemoKit_startTelemetry(JNIEnv* env, jclass, jstring outDir,
                                                                         jstring dataDir) {
  if (outDir == nullptr || dataDir == nullptr) return JNI_FALSE;
  const std::string out = orvo_jni::javaStringText(env, outDir);
  const std::string data = orvo_jni::javaStringText(env, dataDir);
  std::lock_guard<std::mutex> lock(g_telemetryMutex);
  if (g_telemetry != nullptr) return JNI_FALSE;
  auto scene = std::make_unique<demo_host::DemoTelemetryScene>();
  if (!scene->Start(out, data)) return JNI_FALSE;
  g_telemetry = std::move(scene);
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_DemoKit_logTelemetry(JNIEnv* env, jclass, jstring line) {
  if (line == nullptr) return;
  const std::string text = orvo_jni::javaStringText(env, line);
  std::lock_guard<std::mutex> lock(g_telemetryMutex);
  // Lines that come before the start or after the finish are dropped silently. The lock stays held
  // during Log, so finishTelemetry cannot take the scene away in the middle of a line.
  if (g_telemetry != nullptr) g_telemetry->Log(text.c_str());
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_DemoKit_finishTelemetry(JNIEnv*, jclass, jint timeoutS) {
  std::unique_ptr<demo_host::DemoTelemetryScene> scene;
  {
    std::lock_guard<std::mutex> lock(g_telemetryMutex);
    // Moved out under the lock and finished outside it, so a logTelemetry call on another thread
    // does not block for the whole wait. From here on its lines are dropped and a second finish
    // returns false. The scene is destroyed on return, whether or not Finish succeeded.
    scene = std::move(g_telemetry);
  }
  if (scene == nullptr) return JNI_FALSE;
  // The uploads' answers come through the Java host's network threads while
  // this one waits for them.
  return scene->Finish(timeoutS) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_DemoKit_openDisplay(JNIEnv*, jclass) {
  return demo_host::DemoOpenDisplay() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_tessarin_demo_DemoKit_attachWindow(JNIEnv*, jclass, jlong map, jint index, jint width,
                                                                   jint height, jfloat density, jboolean followSun) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine || width <= 0 || height <= 0) return kWindowFailed;
  std::lock_guard<std::mutex> lock(g_demoMapsMutex);
  // An index stays taken after forgetMap and is free again only once releaseWindows has erased its
  // entry.
  if (FindDemoMap(index) != nullptr) return kWindowFailed;
  auto entry = std::make_unique<demo_host::DemoMap>();
  entry->index = index;
  // Engine ids start one above the indexes: index 0 is engine id 1.
  entry->engineId = index + 1;
  entry->handle = engine.handle;
  entry->followSun = followSun != JNI_FALSE;
  demo_host::DemoSurfaceSize size;
  size.width = width;
  size.height = height;
  size.density = density;
  const bool attached = demo_host::DemoAttachWindow(entry.get(), size);
  // A device id of -1 after a successful attach is the viewless case, which the host is told apart
  // from a failure.
  const bool viewless = attached && entry->deviceId == -1;
  if (!attached || viewless) {
    // Cleared first, so the entry is released in the same state as in releaseWindows: without a
    // map handle.
    entry->handle = nullptr;
    demo_host::DemoReleaseWindow(entry.get());
    return attached ? kWindowViewless : kWindowFailed;
  }
  g_demoMaps[index] = std::move(entry);
  return kWindowAttached;
}

// Meant to be polled, but not a pure query: each call that finds its map also calls the start of
// the day lighting, so leaving the poll out changes what the map shows. The counts are taken under
// the lock into a local value and turned into the Java array after it.
JNIEXPORT jintArray JNICALL Java_com_tessarin_demo_DemoKit_readiness(JNIEnv* env, jclass, jlong map, jint index) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return nullptr;
  demo_host::DemoVisible visible;
  {
    std::lock_guard<std::mutex> lock(g_demoMapsMutex);
    demo_host::DemoMap* entry = FindDemoMap(index);
    if (entry == nullptr || entry->handle != engine.handle) return nullptr;
    visible = demo_host::DemoCountVisible(entry);
    // The day configuration's lighting, as mapdemo has it.
    demo_host::DemoStartDayLighting(entry);
  }
  jint counts[kReadySlots] = {};
  counts[kReadyVisible] = CountToJava(visible.visible);
  counts[kReadyTiles] = CountToJava(visible.ready);
  counts[kReadySky] = visible.skyShown ? 1 : 0;
  counts[kReadyTraffic] = demo_host::DemoTrafficShown(visible) ? 1 : 0;
  counts[kReadyLabelsSettled] = visible.labelsShown ? 1 : 0;
  counts[kReadyPointNames] = CountToJava(visible.labels.points);
  counts[kReadyRoadNames] = CountToJava(visible.labels.lines);
  jintArray out = env->NewIntArray(kReadySlots);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  env->SetIntArrayRegion(out, 0, kReadySlots, counts);
  if (orvo_jni::checkJavaException(env)) return nullptr;
  return out;
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_DemoKit_installSkySources(JNIEnv*, jclass, jlong map, jint index) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return JNI_FALSE;
  std::lock_guard<std::mutex> lock(g_demoMapsMutex);
  demo_host::DemoMap* entry = FindDemoMap(index);
  if (entry == nullptr || entry->handle != engine.handle) return JNI_FALSE;
  demo_host::DemoInstallSkySources(entry);
  return JNI_TRUE;
}

// Takes no map id, so there is no engine to compare with. The test for a null handle keeps it off
// a map that forgetMap has already let go.
JNIEXPORT jboolean JNICALL Java_com_tessarin_demo_DemoKit_listLabels(JNIEnv*, jclass, jint index) {
  std::lock_guard<std::mutex> lock(g_demoMapsMutex);
  demo_host::DemoMap* entry = FindDemoMap(index);
  if (entry == nullptr || entry->handle == nullptr) return JNI_FALSE;
  entry->drawn.ListLabels();
  return JNI_TRUE;
}

JNIEXPORT jobjectArray JNICALL Java_com_tessarin_demo_DemoKit_shownLabels(JNIEnv* env, jclass, jlong map, jint index) {
  orvo_jni::EngineUse engine = orvo_jni::useNativeEngine(map);
  if (!engine) return nullptr;
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(g_demoMapsMutex);
    demo_host::DemoMap* entry = FindDemoMap(index);
    if (entry == nullptr || entry->handle != engine.handle) return nullptr;
    // The labels become plain strings while the lock is held; the Java strings are made from these
    // copies afterwards.
    for (const demo_host::DemoShownLabel& label : entry->drawn.ShownLabels()) {
      lines.push_back(demo_host::DemoLabelLine(label));
    }
  }
  if (lines.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  const orvo_jni::StringClassCache& strings = orvo_jni::stringClassCache();
  if (!strings.filled) return nullptr;
  jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), strings.stringClass, nullptr);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    jstring line = orvo_jni::newJavaString(env, lines[i].data(), lines[i].size());
    if (line == nullptr) return nullptr;
    env->SetObjectArrayElement(out, static_cast<jsize>(i), line);
    // The array keeps the string alive. Without this, each label would hold a local reference
    // until the call returns, and JNI promises room for only 16 unless more is asked for.
    env->DeleteLocalRef(line);
    if (orvo_jni::checkJavaException(env)) return nullptr;
  }
  return out;
}

// Call it before the map is destroyed, and releaseWindows later. The window stays with the entry
// in between. An unknown index is ignored.
JNIEXPORT void JNICALL Java_com_tessarin_demo_DemoKit_forgetMap(JNIEnv*, jclass, jint index) {
  std::lock_guard<std::mutex> lock(g_demoMapsMutex);
  demo_host::DemoMap* entry = FindDemoMap(index);
  if (entry == nullptr) return;
  // Before the map goes: the watch of its drawn frames and the effects
  // leave the view.
  entry->drawn.Detach();
  if (entry->beforeDestroy) {
    entry->beforeDestroy();
    // Cleared after it ran, so a second forgetMap for the same index does not run it again.
    entry->beforeDestroy = nullptr;
  }
  // From now on the per-map calls refuse this entry, and releaseWindows may take it.
  entry->handle = nullptr;
}

JNIEXPORT void JNICALL Java_com_tessarin_demo_DemoKit_releaseWindows(JNIEnv*, jclass) {
  std::lock_guard<std::mutex> lock(g_demoMapsMutex);
  // The header has no increment because erase already returns the next entry. With index 0
  // forgotten and index 1 alive, 0 is released and erased while 1 is stepped over and kept for a
  // later call.
  for (auto it = g_demoMaps.begin(); it != g_demoMaps.end();) {
    if (it->second->handle != nullptr) {  // its map still lives
      ++it;
      continue;
    }
    demo_host::DemoReleaseWindow(it->second.get());
    it = g_demoMaps.erase(it);
  }
}

}  // extern "C"
