#include "app/resource_request.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "app/app_context.h"
#include "app/assets_reader.h"
#include "app/image_decoder.h"

namespace orvo_app {

const std::string kFileScheme = "file://";
const std::string kAssetScheme = "asset://";
const std::string kPathScheme = "path://";
const std::string kSvgDataScheme = "svgdata://";
const std::string kHttpScheme = "http://";
const std::string kHttpsScheme = "https://";

namespace {

// Request ids of the process; the first is 1.
std::atomic<int32_t> g_resourceRequestCounter{1};

bool ResourceUriStartsWith(const std::string& uri, const std::string& prefix) {
  return uri.size() >= prefix.size() && uri.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void FreeResourceItemData(ResourceItem* item) {
  if (!item) return;
  free(item->data);
  item->data = nullptr;
  item->size = 0;
}

ResourceSource ClassifyResourceUri(const std::string& uri, int32_t resourceType) {
  if (ResourceUriStartsWith(uri, kFileScheme)) return kResourceSourceLocalFile;
  if (ResourceUriStartsWith(uri, kAssetScheme)) return kResourceSourceAsset;
  if (ResourceUriStartsWith(uri, kPathScheme)) return kResourceSourcePath;
  if (ResourceUriStartsWith(uri, kSvgDataScheme)) return kResourceSourceSvgData;
  if (ResourceUriStartsWith(uri, kHttpScheme) || ResourceUriStartsWith(uri, kHttpsScheme))
    return resourceType == kResourceTypeImage ? kResourceSourceNetworkImage : kResourceSourceNetworkData;
  if (ResourceUriStartsWith(uri, "/")) return kResourceSourceLocalFile;
  return kResourceSourceUnknown;
}

float AssetPathScale(const std::string& path) {
  if (path.find("@3x") != std::string::npos) return 3.0f;
  if (path.find("@2x") != std::string::npos) return 2.0f;
  return 1.0f;
}

AssetReadResult ReadAssetBytes(IAssetsReader* reader, const std::string& path, void** data, int64_t* length,
                               int64_t* read) {
  *length = 0;
  *read = 0;
  std::unique_ptr<IAssetFile> file(reader->open(path.c_str()));
  if (!file) return kAssetReadOpenFailed;
  *length = file->length();
  void* buffer = nullptr;
  // An empty file still gets a block of its own.
  if (*length >= 0 && *length <= kMaxAssetLength) buffer = malloc(*length > 0 ? static_cast<size_t>(*length) : 1);
  if (!buffer) return kAssetReadNoMemory;
  *read = file->read(buffer, 0, *length);
  file.reset();
  if (*read != *length) {
    free(buffer);
    return kAssetReadShort;
  }
  *data = buffer;
  return kAssetReadOk;
}

void* CopyDecodedPixels(const IDecodedImage* image, size_t* byteSize, std::string* error) {
  if (!image || image->width() < 1 || image->height() < 1 || image->byteSize() == 0) {
    AppendResourceError(error, "decode image failed");
    return nullptr;
  }
  const size_t size = image->byteSize();
  void* pixels = malloc(size);
  if (!pixels) {
    AppendResourceError(error, "OOM error: decoded image size:%zu", size);
    return nullptr;
  }
  if (image->copyPixels(pixels, size) != 0) {
    free(pixels);
    AppendResourceError(error, "copy decoded image pixels failed");
    return nullptr;
  }
  *byteSize = size;
  return pixels;
}

bool ReadAssetReporting(IAssetsReader* reader, const std::string& path, const AssetReadMessages& messages, void** data,
                        int64_t* length, std::string* error) {
  int64_t read = 0;
  const char* format = nullptr;
  switch (ReadAssetBytes(reader, path, data, length, &read)) {
    case kAssetReadOk:
      return true;
    case kAssetReadOpenFailed:
      format = messages.openFailed;
      break;
    case kAssetReadNoMemory:
      format = messages.noMemory;
      break;
    case kAssetReadShort:
      format = messages.shortRead;
      break;
  }
  if (format != nullptr) {
    AppendResourceError(error, format, path.c_str(), static_cast<long long>(*length), static_cast<long long>(read));
  }
  return false;
}

bool DecodeImageInto(IImageDecoder* decoder, void* buffer, int64_t length, const ResourceRequest& request,
                     ResourceItem* item, std::string* error) {
  std::unique_ptr<IDecodedImage> image(
      decoder ? decoder->decode(static_cast<const uint8_t*>(buffer), static_cast<size_t>(length),
                                static_cast<int32_t>(request.width), static_cast<int32_t>(request.height), 3)
              : nullptr);
  size_t byteSize = 0;
  void* pixels = CopyDecodedPixels(image.get(), &byteSize, error);
  if (pixels) {
    item->resourceType = kResourceTypeImage;
    item->data = pixels;
    item->size = static_cast<int64_t>(byteSize);
    item->imageWidth = image->width();
    item->imageHeight = image->height();
    item->pixelSubFormat = image->pixelSubFormat();
    item->preAlpha = image->isPremultiplied();
    item->rowBytes = static_cast<int32_t>(image->rowBytes());
    item->pixelFormat = image->pixelFormat();
  }
  image.reset();
  free(buffer);
  if (!pixels) AppendResourceError(error, ", uri:%s", request.uri.c_str());
  return pixels != nullptr;
}

void AppendResourceError(std::string* error, const char* format, ...) {
  if (!error || !format || !*format) return;
  // First try a buffer of the format's length plus 20 bytes, then the exact
  // length.
  std::string text(strlen(format) + 20, '\0');
  va_list args;
  va_start(args, format);
  int needed = vsnprintf(&text[0], text.size() + 1, format, args);
  va_end(args);
  if (needed < 0) return;
  if (static_cast<size_t>(needed) > text.size()) {
    text.assign(static_cast<size_t>(needed), '\0');
    va_start(args, format);
    vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
  }
  text.resize(static_cast<size_t>(needed));
  error->append(text);
}

// ---------------------------------------------------------------------------
// Host answers

void ResourceCallbackPeer::onHostSuccess(const HostResourceItem& answer) const {
  if (!callback) return;
  if (answer.size < 0 || answer.size > kMaxHostResourceBytes) {
    callback->OnFailed(requestId, "invalid resource size");
    return;
  }
  ResourceItem item;
  item.resourceType = answer.resourceType;
  item.preAlpha = answer.preAlpha;
  item.imageScale = answer.imageScale;
  item.imageWidth = answer.imageWidth;
  item.imageHeight = answer.imageHeight;
  item.size = answer.size;
  if (answer.size > 0) {
    const size_t size = static_cast<size_t>(answer.size);
    item.data = calloc(size, 1);
    if (!item.data) {
      callback->OnFailed(requestId, "OOM error: resource size");
      return;
    }
    // The host's array may be shorter than the size it claims: copy only
    // what it holds, the rest stays zero.
    const size_t copied = answer.bytes ? std::min(size, answer.length) : 0;
    if (copied > 0) memcpy(item.data, answer.bytes, copied);
  }
  callback->OnSuccess(requestId, item);
  free(item.data);
  item.data = nullptr;
}

void ResourceCallbackPeer::onHostFailed(const char* message) const {
  if (callback) callback->OnFailed(requestId, message);
}

void ResourceCallbackPeer::onHostCancel() const {
  if (callback) callback->OnCancel(requestId);
}

// ---------------------------------------------------------------------------
// ResourceRequestHandler

ResourceRequestHandler::ResourceRequestHandler(AppContext* context) : context_(context) {}

ResourceRequestHandler::~ResourceRequestHandler() {}

AppContext* ResourceRequestHandler::context() const { return context_ ? context_ : &AppContext::get(); }

void ResourceRequestHandler::registerListener(const void* engine, std::shared_ptr<IResourceRequestListener> listener,
                                              bool enabled) {
  if (!enabled) return;
  std::shared_ptr<IResourceRequestListener> previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uintptr_t key = reinterpret_cast<uintptr_t>(engine);
    auto it = listeners_.find(key);
    if (it != listeners_.end()) previous = std::move(it->second);
    if (listener) listeners_[key] = std::move(listener);
    else if (it != listeners_.end()) listeners_.erase(it);
  }
  // `previous` goes here, outside the lock.
}

size_t ResourceRequestHandler::listenerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listeners_.size();
}

int32_t ResourceRequestHandler::requestAsync(const ResourceRequest& request) {
  std::shared_ptr<IResourceRequestListener> listener;
  int32_t requestId;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (listeners_.empty()) return -1;
    listener = listeners_.rbegin()->second;
    requestId = g_resourceRequestCounter.fetch_add(1);
  }
  // The host is called without the handler's lock: it may answer, register
  // or request again from inside the call.
  if (listener) {
    MapResourceRequestRecord record;
    record.uri = request.uri;
    record.resourceType = request.resourceType;
    record.reserved = 0;
    record.width = request.width;
    record.height = request.height;
    ResourceCallbackPeer peer;
    peer.callback = request.callback;
    peer.requestId = requestId;
    listener->requireMapResource(record, peer);
  }
  return requestId;
}

bool ResourceRequestHandler::loadSync(const ResourceRequest& request, ResourceItem* item, std::string* error) {
  const std::string& uri = request.uri;
  if (!item) return false;
  if (uri.empty()) {
    AppendResourceError(error, "params uri empty");
    return false;
  }
  if (request.resourceType == 0) {
    AppendResourceError(error, "invalid resource type: %s", uri.c_str());
    return false;
  }
  if (ClassifyResourceUri(uri, request.resourceType) != kResourceSourceAsset) {
    AppendResourceError(error, "resource type not support:%s %d", uri.c_str(), request.resourceType);
    return false;
  }
  IAssetsReader* reader = context()->getServices().assetsReader;
  if (!reader) {
    AppendResourceError(error, "assetsReader is null");
    return false;
  }
  const std::string path = uri.substr(kAssetScheme.size());
  if (path.empty()) {
    AppendResourceError(error, "asset path empty");
    return false;
  }
  // Each a format over the path, the file's length and the bytes read.
  static constexpr AssetReadMessages kMessages = {"open asset file failed:%s", "OOM error: %s, size:%lld",
                                                  "read asset file failed:%s, size:%lld, read:%lld"};
  void* buffer = nullptr;
  int64_t length = 0;
  if (!ReadAssetReporting(reader, path, kMessages, &buffer, &length, error)) return false;
  const float scale = AssetPathScale(path);

  if (request.resourceType != kResourceTypeImage) {
    item->resourceType = request.resourceType;
    item->data = buffer;
    item->size = length;
    item->imageScale = scale;
    return true;
  }

  if (!DecodeImageInto(GetDefaultImageDecoder(), buffer, length, request, item, error)) return false;
  item->imageScale = scale;
  return true;
}

int32_t ResourceRequestHandler::scaleTier() { return context()->getAppInfo().density >= 2.5f ? 3 : 2; }

}  // namespace orvo_app
