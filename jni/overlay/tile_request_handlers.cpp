#include "jni/overlay/tile_request_handlers.h"

#include <string.h>

#include <memory>
#include <string>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "jni/network/java_tile_provider.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/property_call_args.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {
namespace {

constexpr int32_t kFinishParameterCount = 1;

// The encoded bytes of a tile in a buffer of their own.
std::shared_ptr<RawTileData> RawTileOf(const JavaByteArrayHolder& data) {
  auto raw = std::make_shared<RawTileData>();
  const int32_t n = data.length();
  if (n > kMaxRawTileBytes) {
    // Keeps the length, has no buffer: as when the allocation fails.
    raw->Allocate(-1);
    return raw;
  }
  if (!raw->Allocate(n) || n == 0) return raw;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return raw;
  // One copy from the Java array into the buffer; the range is the array's
  // own length.
  env->GetByteArrayRegion(data.array(), 0, n, reinterpret_cast<jbyte*>(raw->Buffer()));
  if (checkJavaException(env)) memset(raw->Buffer(), 0, static_cast<size_t>(n));
  return raw;
}

jobject ClearOneTileCache(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  auto table = layer->LockTable();
  auto passes = layer->LockPasses();
  GLOverlayOptions* options = layer->FindOptions(name);
  if (options == nullptr || options->TypeCode() != orvo_common::kTypeTile) return nullptr;
  if (auto* tiles = dynamic_cast<GLTileOverlay*>(layer->FindOverlay(name))) tiles->ClearTileCache();
  return nullptr;
}

}  // namespace

jobject FinishTileRequestTask(jobject* id, jobject* parameter, NativeGlOverlayLayer* layer) {
  const std::string name = PropertyCallId(id);
  if (name == kTerrainTileOverlayId && layer->FindOverlay(name) == nullptr) return nullptr;
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() != kFinishParameterCount) return nullptr;
  LocalRefHolder element = parameters.element(0);
  if (element.isNull()) return nullptr;
  TileReqTaskHandleProxy handle;
  if (!handle.bind(element.get())) return nullptr;
  const TileProxy& tile = handle.tile;

  TileResult result;
  result.width = tile.width;
  result.height = tile.height;
  if (tile.isBitmap != 0) {
    jobject bitmap = tile.bitmapDescriptor.isNull() ? nullptr : tile.bitmapDescriptor.mBitmap.get();
    std::shared_ptr<SharedImage> image = importBitmap(bitmap);
    if (image != nullptr && !image->empty()) result.data = std::make_shared<BitmapTileData>(std::move(image));
  } else {
    result.data = RawTileOf(tile.data);
  }
  // The id names a request only while it waits: a finish after a cancel,
  // a second finish or an id Java made up finds nothing.
  if (handle.nativeObj == 0) return nullptr;
  std::shared_ptr<TileRequestCallback> waiting = TileRequestsInFlight().Take(handle.nativeObj);
  if (waiting != nullptr) waiting->OnTileResult(result, handle.status != 0);
  return nullptr;
}

void TileRequestPropertyModule::RegisterHandlers(PropertyHandlerMap& map) const {
  InsertAbsent(map, {{"clearTileCache", ClearOneTileCache}, {"finishTileReqTask", FinishTileRequestTask}});
}

}  // namespace orvo_jni
