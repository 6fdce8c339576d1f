// Resource requests of the engine: the request and result records, the
// classification of resource URIs, the loader interface and the resource
// request handler of the engine container, which serves packaged assets at
// once and hands every other request to the host of the most recently
// registered engine. The host answers later through a callback peer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvo_app {
class IAssetsReader;
class IDecodedImage;
class IImageDecoder;
struct ResourceItem;
}  // namespace orvo_app

namespace zrc {

// Receiver of an asynchronous resource answer (map-core side). The int is
// the request id. OnSuccess may take over the item's data: it then sets
// `data` to null and `size` to 0 and frees the bytes with free() later.
class MapResourceLoaderCallBack {
 public:
  virtual ~MapResourceLoaderCallBack() {}
  virtual void OnSuccess(int requestId, orvo_app::ResourceItem& item) = 0;
  virtual void OnFailed(int requestId, const char* message) = 0;
  virtual void OnCancel(int requestId) = 0;
};

}  // namespace zrc

namespace orvo_app {

class AppContext;

// Requested kinds of `ResourceRequest::resourceType`.
inline constexpr int32_t kResourceTypeImage = 1;  // decoded into RGBA pixels
inline constexpr int32_t kResourceTypeImageData = 3;
inline constexpr int32_t kResourceTypeBinary = 4;
// Answer kind only: `data` holds a file path whose bytes are the result.
inline constexpr int32_t kResourceTypeFilePath = 5;

// Largest answer the host may hand back (bytes); larger answers are treated
// as a failed allocation.
inline constexpr int64_t kMaxHostResourceBytes = int64_t{1} << 31;

struct ResourceRequest {
  std::string uri;
  // 1 = image decoded to RGBA pixels; any other positive value = the file's
  // bytes as they are; 0 is invalid.
  int32_t resourceType = 0;
  std::string theme;
  // 1 = dark appearance, else normal.
  int32_t appearance = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // Ask only for the image size.
  bool sizeOnly = false;
  // What the map caches add to an image or bundle request: the colour and
  // URI-extension texts, a request value and a flag.
  std::string color;
  std::string uriExtension;
  int64_t requestValue = 0;
  bool requestFlag = false;
  // Receiver of the asynchronous answer; not owned.
  zrc::MapResourceLoaderCallBack* callback = nullptr;
};

// One answer. `data` is allocated with malloc; the item does not own it: the
// consumer takes it over (setting `data` null and `size` 0) and frees it
// with free().
struct ResourceItem {
  int32_t resourceType = 0;
  void* data = nullptr;
  int64_t size = 0;
  std::string name;
  bool preAlpha = false;
  int32_t pixelSubFormat = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  float imageScale = 1.0f;
  bool flag = false;
  int32_t padding[4] = {0, 0, 0, 0};
  std::vector<int32_t> divX;
  std::vector<int32_t> divY;
  int32_t rowBytes = 0;
  int32_t pixelFormat = 0;
};

// Frees the item's data (if any) and clears `data` and `size`.
void FreeResourceItemData(ResourceItem* item);

// Where a URI points.
enum ResourceSource : int32_t {
  kResourceSourceUnknown = 0,
  kResourceSourceNetworkImage = 1,  // "http://" / "https://" with type 1
  kResourceSourceLocalFile = 2,     // "file://" or a text beginning with "/"
  kResourceSourcePath = 3,          // "path://"
  kResourceSourceAsset = 4,         // "asset://"
  kResourceSourceNetworkData = 5,   // "http://" / "https://" with another type
  kResourceSourceSvgData = 6,       // "svgdata://"
};

// Scheme prefixes (case-sensitive).
extern const std::string kFileScheme;     // "file://"
extern const std::string kAssetScheme;    // "asset://"
extern const std::string kPathScheme;     // "path://"
extern const std::string kSvgDataScheme;  // "svgdata://"
extern const std::string kHttpScheme;     // "http://"
extern const std::string kHttpsScheme;    // "https://"

// Classifies `uri` for a request of `resourceType` (see ResourceSource).
ResourceSource ClassifyResourceUri(const std::string& uri, int32_t resourceType);

// Display scale of an asset path: 3 for "@3x", else 2 for "@2x", else 1.
float AssetPathScale(const std::string& path);

// Appends printf-formatted text to `error` (nothing for a null or empty
// format or a null `error`).
void AppendResourceError(std::string* error, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Outcome of ReadAssetBytes.
enum AssetReadResult : int32_t {
  kAssetReadOk = 0,
  kAssetReadOpenFailed = 1,  // the reader did not open the file
  kAssetReadNoMemory = 2,    // too large to hold, or no block for it
  kAssetReadShort = 3,       // fewer bytes read than the file's length
};

// Reads the whole asset `path` through `reader` into a new malloc'd block
// (one byte for an empty file; the caller frees it) at `*data`. `*length` is
// the file's length and `*read` the bytes read, for the caller's message on
// failure; `*data` is set only on success.
AssetReadResult ReadAssetBytes(IAssetsReader* reader, const std::string& path, void** data, int64_t* length,
                               int64_t* read);

// Copies the pixels of a decoded `image` into a new malloc'd block of
// `*byteSize` bytes (the caller frees it). Null, with the reason appended to
// `error`, for a null or empty image or when the copy fails.
void* CopyDecodedPixels(const IDecodedImage* image, size_t* byteSize, std::string* error);

// The messages of a failed asset read, each a printf format taking the path
// (const char*), the file's length and the bytes read (both long long): a
// loader's own wording.
struct AssetReadMessages {
  const char* openFailed;
  const char* noMemory;
  const char* shortRead;
};

// ReadAssetBytes with its failure appended to `error` in the loader's
// `messages`; false on failure (`*data` is then left alone).
bool ReadAssetReporting(IAssetsReader* reader, const std::string& path, const AssetReadMessages& messages, void** data,
                        int64_t* length, std::string* error);

// Decodes the `length` asset bytes at `buffer` (freed here, in any case) as
// an image of the request's size into `item`: a new malloc'd block of its
// pixels (the caller frees it), its size, width, height and pixel layout,
// and the image resource type. False, with the reason and the request's URI
// appended to `error` and `item` untouched, for a null decoder, an image
// that does not decode (or is empty) or a copy that fails.
bool DecodeImageInto(IImageDecoder* decoder, void* buffer, int64_t length, const ResourceRequest& request,
                     ResourceItem* item, std::string* error);

class IResourceLoader {
 public:
  virtual ~IResourceLoader() {}
  // A request id, or -1 when nothing can take the request.
  virtual int32_t requestAsync(const ResourceRequest& request) = 0;
  // Hooks no loader of the engine uses; they do nothing.
  virtual void reservedOperation1() {}
  virtual void reservedOperation2() {}
  virtual void reservedOperation3() {}
  virtual ResourceSource classifyUri(const std::string& uri, int32_t resourceType) {
    return ClassifyResourceUri(uri, resourceType);
  }
  // Fills `item` and returns true, or appends a message to `error` (may be
  // null) and returns false.
  virtual bool loadSync(const ResourceRequest& request, ResourceItem* item, std::string* error) = 0;
  // 3 when the screen density is at least 2.5, else 2.
  virtual int32_t scaleTier() = 0;
};

// The record handed to the host for one request.
struct MapResourceRequestRecord {
  std::string uri;
  int32_t resourceType = 0;
  int64_t reserved = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The host's answer record (success). `bytes` holds `length` bytes; `size`
// is the byte count the host claims.
struct HostResourceItem {
  int32_t resourceType = 0;
  bool preAlpha = false;
  float imageScale = 1.0f;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int64_t size = 0;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
};

// Where the host's answer to one request goes: the request's receiver and
// the request id. A value: the host keeps its own copy.
struct ResourceCallbackPeer {
  zrc::MapResourceLoaderCallBack* callback = nullptr;
  int32_t requestId = 0;

  // Success: builds a fresh item from `answer`, with a malloc'd, zero-filled
  // block of `answer.size` bytes holding the first min(size, length) bytes
  // of the host's array; calls OnSuccess and frees the data the receiver
  // left in the item. A negative size, or a block that cannot be had (sizes
  // above kMaxHostResourceBytes included), calls OnFailed instead. Nothing
  // without a callback.
  void onHostSuccess(const HostResourceItem& answer) const;
  // OnFailed(requestId, message) when a callback is set.
  void onHostFailed(const char* message) const;
  // OnCancel(requestId) when a callback is set.
  void onHostCancel() const;
};

// The host side of one engine that takes resource requests.
class IResourceRequestListener {
 public:
  virtual ~IResourceRequestListener() {}
  virtual void requireMapResource(const MapResourceRequestRecord& record, const ResourceCallbackPeer& peer) = 0;
};

// The engine container's resource loader.
class ResourceRequestHandler : public IResourceLoader {
 public:
  // Reads the assets reader and density of `context`; null means the
  // process-wide context.
  explicit ResourceRequestHandler(AppContext* context = nullptr);
  ~ResourceRequestHandler() override;
  ResourceRequestHandler(const ResourceRequestHandler&) = delete;
  ResourceRequestHandler& operator=(const ResourceRequestHandler&) = delete;

  // With `enabled` false nothing happens. Otherwise a listener is stored
  // under `engine` (replacing an earlier one) and a null listener removes
  // the engine's entry. A call that is being made to a removed listener
  // still completes: the handler keeps its reference until it returns.
  void registerListener(const void* engine, std::shared_ptr<IResourceRequestListener> listener, bool enabled);
  // Number of registered engines.
  size_t listenerCount() const;

  // Hands the request to the listener of the engine whose identity sorts
  // last, outside the handler's lock. -1 without any listener; else the
  // request id (process-wide, starting at 1).
  int32_t requestAsync(const ResourceRequest& request) override;
  // Packaged assets ("asset://") only.
  bool loadSync(const ResourceRequest& request, ResourceItem* item, std::string* error) override;
  int32_t scaleTier() override;

 private:
  AppContext* context() const;

  AppContext* context_;
  mutable std::mutex mutex_;
  std::map<uintptr_t, std::shared_ptr<IResourceRequestListener>> listeners_;
};

}  // namespace orvo_app
