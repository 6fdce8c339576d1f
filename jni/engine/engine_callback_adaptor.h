// The per-map object through which the engine calls the SDK's Java map
// engine object (GLMapEngine): glyph bitmaps and widths, map resources
// (inflated or as they are), render notices, taps, indoor activity, the
// application's resource requests, the terrain tile provider with its
// sources, storage settings and the terrain and sky-box images.
//
// The create-instance native makes one per map and installs it as the
// engine's callback; the callback-init native gives it the Java object
// (setJavaCallback) and the destroy native takes it away again
// (clearJavaCallback) before the adaptor is deleted. Until then, and
// afterwards, every operation gives its empty result without calling Java.
//
// Threads: any thread may call any operation; the adaptor does not switch
// threads. Calls hold the read side of the adaptor's gate for their whole
// duration; setJavaCallback and clearJavaCallback take the write side, so a
// clear waits for the calls that are running. After every call into Java a
// pending exception is logged and cleared, and the operation goes on with
// the null or 0 result.
#pragma once

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/orvo_engine_callback.h"
#include "jni/engine/callback_gate.h"
#include "jni/network/java_tile_provider.h"
#include "jni/values/shared_image.h"

class OrvoEngineHandle;

namespace orvo_jni {

inline constexpr char kMapEngineClass[] = "com/tessarin/base/qx/tarn/GLMapEngine";

// The width the engine takes for every character the host gives no width.
inline constexpr uint8_t kDefaultCharWidth = 24;
// The longest text of the indoor activity bytes (its length is one byte).
inline constexpr size_t kIndoorTextMaxBytes = 255;
// Tile source zooms are held to this range.
inline constexpr int32_t kTileSourceMinZoom = 3;
inline constexpr int32_t kTileSourceMaxZoom = 20;

// The storage settings of the application (all zero with an empty path when
// it gives none).
struct StorageInitInfo {
  int16_t version = 0;
  int16_t maxFileCount = 0;
  int64_t maxFileSize = 0;
  std::string path;
};

// One source of the terrain tile provider.
inline constexpr int32_t kTileCacheEnabled = 3;
inline constexpr int32_t kTileCacheDisabled = 4;
struct TileSourceInfo {
  int32_t type = 0;
  int32_t id = 0;
  int32_t cacheMode = 1;
  int32_t minZoom = 3;
  int32_t maxZoom = 3;
};
using TileSourceList = std::vector<std::shared_ptr<TileSourceInfo>>;

// The bytes Java receives for an indoor building: little-endian integers,
// texts as a length byte and their bytes (a text above 255 bytes is cut at
// the last whole UTF-8 character that fits). See the adaptor's
// OnIndoorBuildingActivity.
std::vector<uint8_t> serializeIndoorActivity(const IndoorActivityInfo& info);
// The longest prefix of `text` of at most `maxBytes` bytes that ends on a
// UTF-8 character boundary.
size_t utf8PrefixLength(const std::string& text, size_t maxBytes);
// A zoom of a Java tile source, held to [3, 20].
int32_t clampTileSourceZoom(int32_t zoom);

class OrvoEngineCallbackAdaptor : public IOrvoEngineCallback {
 public:
  // `handle` is the map's engine handle (not owned; may be null).
  explicit OrvoEngineCallbackAdaptor(OrvoEngineHandle* handle);
  ~OrvoEngineCallbackAdaptor() override;
  OrvoEngineCallbackAdaptor(const OrvoEngineCallbackAdaptor&) = delete;
  OrvoEngineCallbackAdaptor& operator=(const OrvoEngineCallbackAdaptor&) = delete;

  OrvoEngineHandle* handle() const { return handle_; }

  // Under the write side: drops the object held and keeps a new global
  // reference to `callback` (null keeps none). Waits for running calls.
  void setJavaCallback(JNIEnv* env, jobject callback);
  // Under the write side: drops the object held. Waits for running calls.
  void clearJavaCallback(JNIEnv* env);
  bool hasJavaCallback() const;

  // --- IOrvoEngineCallback -------------------------------------------------
  // The key as a Java string; nothing for a null key.
  void cancelRequireMapData(int32_t engineId, const char* key) override;
  // The raster of chars[0] (its UTF-16 unit); false, with *out untouched,
  // when Java gives none.
  bool requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                         std::vector<uint8_t>* out) override;
  // One width byte per character; `count` widths of kDefaultCharWidth when
  // Java gives none or more widths than characters. False without
  // characters or Java object.
  bool requireCharsWidths(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                          std::vector<uint8_t>* widths) override;
  // The resource's bytes as Java gives them; false (with *out untouched)
  // for a variant other than 0, an empty name, no Java object or no bytes.
  bool requireMapResource(int32_t engineId, const MapResourceRequest& request, std::vector<uint8_t>* out) override;
  void onMapRender(int32_t engineId, int32_t stage) override;
  // Kind 2 only; Java receives serializeIndoorActivity of the info, or an
  // empty array when no building is active.
  void OnIndoorBuildingActivity(int32_t engineId, const IndoorActivityEvent& event) override;
  // The first POI as a MapPoi; nothing for an empty list.
  void onMapPOIClick(int32_t engineId, const std::vector<ClickedPoiInfo>& pois) override;
  void onMapBlandClick(int32_t engineId, double x, double y) override;
  // The resource, fetched as requireMapResource does, inflated when it is a
  // zlib or gzip stream within the inflate limit, else as fetched; a buffer
  // from malloc (the caller frees it) with its length, or null with length
  // 0.
  uint8_t* requireMapResourceSync(int32_t requestId, const char* path, int32_t* outLength) override;
  int32_t generateRequestId() override;
  // The application's resource requests: each is registered in the
  // resource callback registry, its id goes to Java with the request, and
  // ResourceCallback ends it. A request that cannot reach Java is ended at
  // once as failed.
  std::shared_ptr<orvo_app::IResourceRequestListener> getResourceListener() override;

  // --- what the SDK map engine asks for --------------------------------------
  // The Java terrain tile provider, or null.
  std::shared_ptr<JavaTileProvider> terrainTileProvider();
  StorageInitInfo storageInitParam();
  // The terrain tile provider's sources, or null without provider, list or
  // entries.
  std::shared_ptr<TileSourceList> tileSources();
  // The terrain image; an empty image when Java gives none.
  std::shared_ptr<SharedImage> defaultTerrainImage();
  // The same, for the SDK map engine's terrain.
  orvo_common::ImageRef getDefaultTerrainImage() override { return defaultTerrainImage(); }
  // The sky-box images that are not empty, in order.
  std::vector<std::shared_ptr<SharedImage>> skyBoxImages();
  // The same, for the SDK map engine's sky box.
  std::vector<orvo_common::ImageRef> getSkyBoxImages() override { return skyBoxImages(); }

 private:
  class ResourceListener;

  OrvoEngineHandle* const handle_;
  std::shared_ptr<CallbackGate> gate_;
  std::shared_ptr<ResourceListener> listener_;
};

}  // namespace orvo_jni
