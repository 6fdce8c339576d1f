/*
 * Sends image and bundle requests to an asynchronous host loader and brings each answer back to
 * the cache's listener. RequestData moves the user data into a pending entry under the task id the
 * host returned. The answer passes through the one-shot callback and the wrapper to OnSuccess,
 * OnFailed or OnCancel, which post a closure, and that closure calls the matching onAsyncData
 * method, which takes the entry out again. Posted closures hold the shared wrapper and look the
 * loader up under its mutex, so they may outlive the loader. Init has to run before RequestData.
 */
#include "glyph/resource/map_resource_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

#include "glyph/resource/map_image.h"
#include "glyph/resource/resource_log.h"
#include "qtk/codec/data_block.h"

namespace zrc {

namespace {

constexpr char kTagAsync[] = "texture_async";
// Images above this side are logged (and still delivered).
constexpr int32_t kLoaderLargeSide = 1000;

#define LOADER_LOGI(...) ZRC_RES_LOGI(kTagAsync, __VA_ARGS__)
#define LOADER_LOGE(...) ZRC_RES_REPORT(kTagAsync, __VA_ARGS__)

// A copy of `length` bytes (C allocator); null for nothing to copy.
uint8_t* CopyBytes(const void* data, int64_t length) {
  // The cap is tested while the length is still a signed 64-bit value, before the casts to size_t.
  // An oversized answer also gives null, so callers set their stored length to 0 themselves.
  if (data == nullptr || length <= 0 || length > orvo_app::kMaxHostResourceBytes) return nullptr;
  auto* copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
  if (copy == nullptr) {
    LOADER_LOGE("[this=%p]no memory for %lld bytes", static_cast<const void*>(data), static_cast<long long>(length));
    // Ends the process, so a null result always means refused input and never a failed allocation.
    abort();
  }
  memcpy(copy, data, static_cast<size_t>(length));
  return copy;
}

// True for a host image of w x h RGBA pixels in `length` bytes, computed in
// 64 bits with both sides in 1..16384.
bool IsRgbaImage(int64_t length, int32_t width, int32_t height) {
  // The match must be exact: 2 x 3 pixels need 24 bytes, and 23 or 25 are refused. The upper bound
  // on the sides also lets onAsyncDataSuccess narrow them to uint16_t without loss.
  if (width <= 0 || height <= 0) return false;
  if (width > static_cast<int32_t>(kMapImageMaxSide) || height > static_cast<int32_t>(kMapImageMaxSide)) return false;
  return length == int64_t{width} * int64_t{height} * 4;
}

}  // namespace

// Builds the log form by copying the wanted parts instead of deleting the private ones. Without
// "://" the first colon decides: "data:image/png" has its colon before any slash and becomes
// "data:", while "a/b:c?d" has a slash first and becomes "a/b:c".
std::string UriForLog(const std::string& uri) {
  const size_t schemeEnd = uri.find("://");
  if (schemeEnd == std::string::npos) {
    const size_t colon = uri.find(':');
    // A plain path keeps its path part; an opaque URI only its scheme.
    if (colon != std::string::npos && uri.find('/') > colon) return uri.substr(0, colon + 1);
    return uri.substr(0, uri.find_first_of(";?#"));
  }
  std::string out = uri.substr(0, schemeEnd + 3);
  const size_t authorityStart = schemeEnd + 3;
  // The authority ends at the first slash, question mark or hash, so an '@' or ':' later in the
  // URI cannot be mistaken for the end of the user part or the start of a port.
  size_t authorityEnd = uri.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = uri.size();
  std::string authority = uri.substr(authorityStart, authorityEnd - authorityStart);
  // The last '@' is used, because a password may itself contain one: "u:p@q@h" must leave only
  // "h".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  // Drop the port (an IPv6 host keeps its brackets).
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  // A colon counts as the port separator only after the closing bracket: "[a::b]:80" becomes
  // "[a::b]", and "[a::b]" stays whole because its last colon lies inside.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) authority.erase(colon);
  out += authority;
  // When a query or fragment follows the host directly, there is no path and nothing more is
  // appended.
  if (authorityEnd < uri.size() && uri[authorityEnd] == '/') {
    const size_t pathEnd = uri.find_first_of(";?#", authorityEnd);
    out += uri.substr(authorityEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - authorityEnd);
  }
  return out;
}

// ---------------------------------------------------------------------------
// LoaderItem

void LoaderItem::FreeData() {
  // Clearing the pointer makes repeated calls harmless: a delivery frees the item explicitly and
  // the destructor calls this again.
  free(data);
  data = nullptr;
  length = 0;
}

// The caller must release the result with free(). Only the pointer is cleared; `length` keeps its
// old value, so it no longer describes `data` after this call.
uint8_t* LoaderItem::TakeData() {
  uint8_t* bytes = data;
  data = nullptr;
  return bytes;
}

// ---------------------------------------------------------------------------
// MapResourceLoaderWarpper

void MapResourceLoaderWarpper::OnSuccess(int requestId, orvo_app::ResourceItem& item) {
  LOADER_LOGI("[this=%p]LoaderWapper OnSuccess,reqId=%d", static_cast<void*>(this), requestId);
  // Held for the whole forwarded call, so Detach cannot run between the null test and the use of
  // the loader. The mutex has to be recursive: without a thread hop the posted task runs inside
  // this call and locks it again on the same thread.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_loader != nullptr) m_loader->OnSuccess(requestId, item);
}

void MapResourceLoaderWarpper::OnFailed(int requestId, const char* message) {
  LOADER_LOGI("[this=%p]LoaderWapper OnFailed,reqId=%d", static_cast<void*>(this), requestId);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_loader != nullptr) m_loader->OnFailed(requestId, message);
}

void MapResourceLoaderWarpper::OnCancel(int requestId) {
  LOADER_LOGI("[this=%p]LoaderWapper OnCancel,reqId=%d", static_cast<void*>(this), requestId);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_loader != nullptr) m_loader->OnCancel(requestId);
}

void MapResourceLoaderWarpper::Detach() {
  // Uninit already holds this mutex when it calls here, which the recursive type permits. Once the
  // pointer is null, later answers and closures still queued find no loader and do nothing with
  // it.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_loader = nullptr;
}

// ---------------------------------------------------------------------------
// MapResourceLoaderRequestCallBack

void MapResourceLoaderRequestCallBack::OnSuccess(int requestId, orvo_app::ResourceItem& item) {
  LOADER_LOGI("[this=%p]LoaderCallback OnSuccess,reqId=%d,res=%p", static_cast<void*>(this), requestId,
              static_cast<void*>(&item));
  // Declared before the forwarding so that the object lives until the call returns and is deleted
  // on leaving. The host must therefore call exactly one of the three methods, once, and not touch
  // the callback afterwards.
  std::unique_ptr<MapResourceLoaderRequestCallBack> self(this);  // serves one answer
  if (m_wrapper) m_wrapper->OnSuccess(requestId, item);
}

void MapResourceLoaderRequestCallBack::OnFailed(int requestId, const char* message) {
  LOADER_LOGI("[this=%p]LoaderCallback OnFailed,reqId=%d,msg=%s", static_cast<void*>(this), requestId,
              message != nullptr ? message : "");
  // A failure is the one answer too, so the callback ends here just as after a success.
  std::unique_ptr<MapResourceLoaderRequestCallBack> self(this);
  if (m_wrapper) m_wrapper->OnFailed(requestId, message);
}

void MapResourceLoaderRequestCallBack::OnCancel(int requestId) {
  LOADER_LOGI("[this=%p]LoaderCallback OnCancel,reqId=%d", static_cast<void*>(this), requestId);
  std::unique_ptr<MapResourceLoaderRequestCallBack> self(this);
  if (m_wrapper) m_wrapper->OnCancel(requestId);
}

// ---------------------------------------------------------------------------
// MapResourceLoader

MapResourceLoader::MapResourceLoader(vitrel::Framework* framework) : m_framework(framework) {
  LOADER_LOGI("[this=%p]MapResourceLoader new one = %p ", static_cast<void*>(this), static_cast<void*>(this));
}

MapResourceLoader::~MapResourceLoader() {
  // Virtual calls made in a destructor bind to this class's own versions, so an override of Uninit
  // in a subclass does not run from here.
  if (IsInited()) Uninit();
}

void MapResourceLoader::Init(orvo_app::IResourceLoader* hostLoader, IMapResourceLoaderListener* listener,
                             LoaderThreadHop threadHop) {
  // Each Init makes a new wrapper. Callbacks from before an Uninit keep the old, detached one and
  // so cannot reach the loader after it is initialised again.
  m_wrapper = std::make_shared<MapResourceLoaderWarpper>(this);
  m_listener = listener;
  m_threadHop = std::move(threadHop);
  m_hostLoader = hostLoader;
  // Stored last with release order, so a thread that reads true through IsInited also sees the
  // wrapper, listener, hop and host loader set above.
  m_inited.store(true, std::memory_order_release);
}

void MapResourceLoader::Uninit() {
  // Without a wrapper Init has never run, so there is nothing to detach and no mutex to take. The
  // wrapper is kept after a teardown, so a second Uninit takes the full path and clears empty
  // fields again.
  if (!m_wrapper) {
    m_inited.store(false, std::memory_order_release);
    return;
  }
  // Under the wrapper's mutex no host answer and no delivery is running.
  std::lock_guard<std::recursive_mutex> lock(m_wrapper->Mutex());
  m_wrapper->Detach();
  // The host loader cannot cancel: the pending requests are forgotten and
  // their late answers dropped.
  m_pending.clear();
  m_pendingThread.Reset();
  m_listener = nullptr;
  m_hostLoader = nullptr;
  // Cleared while the mutex is held, because RequestData tests the flag under the same mutex
  // before it adds an entry.
  m_inited.store(false, std::memory_order_release);
}

size_t MapResourceLoader::PendingCount() {
  // The list is empty here, since RequestData adds entries only once a wrapper exists. With one,
  // the lock is needed because the executor may be changing the list.
  if (!m_wrapper) return m_pending.size();
  std::lock_guard<std::recursive_mutex> lock(m_wrapper->Mutex());
  return m_pending.size();
}

uint64_t MapResourceLoader::KeyOf(const PendingRequest& request) {
  // The type decides which of the two parameter pointers is read. The empty request that
  // TakePending returns for an unknown id falls to the default.
  switch (request.userDataType) {
    case kUserDataTexture:
    case kUserDataTextureImageData:
      return request.texParams ? request.texParams->textureId : 0;
    case kUserDataBundle:
      return request.bundleParams ? request.bundleParams->bundleId : 0;
    default:
      return 0;
  }
}

// True says only that the loader was initialised. A null parameter, an absent host loader and a
// task the host refuses all return true as well, without a call to the listener, so the result
// does not promise an answer.
bool MapResourceLoader::RequestData(ResourceLoadParameter* parameter) {
  if (!IsInited() || !m_wrapper) return false;
  m_pendingThread.Check("MapResourceLoader pending list");
  orvo_app::IResourceLoader* hostLoader = nullptr;
  {
    // Uninit may clear the host loader on another thread, so the pointer is read under the lock.
    // The lock is dropped again before requestAsync, so this method does not hold it while calling
    // the host.
    std::lock_guard<std::recursive_mutex> lock(m_wrapper->Mutex());
    hostLoader = m_hostLoader;
  }
  if (hostLoader == nullptr) {
    LOADER_LOGI("[this=%p]m_mapAppResLoader==NULL", static_cast<void*>(this));
    return true;
  }
  if (parameter == nullptr) return true;
  PendingRequest pending;
  pending.uri = parameter->name;
  pending.userDataType = parameter->userDataType;
  orvo_app::ResourceRequest request;
  request.uri = parameter->name;
  const std::string logUri = UriForLog(parameter->name);
  // Decided once and kept, because the parameters are moved out further down while the log lines
  // after the request still need to know the kind.
  const bool image =
      (parameter->userDataType == kUserDataTexture || parameter->userDataType == kUserDataTextureImageData) &&
      parameter->texParams != nullptr;
  const bool binary = parameter->userDataType == kUserDataBundle && parameter->bundleParams != nullptr;
  if (image) {
    const CZvTexParamsEx& tex = *parameter->texParams;
    request.color = tex.color;
    request.uriExtension = tex.uriExtension;
    request.requestValue = tex.requestValue;
    // Negative sides become 0 before the cast; -1 would otherwise turn into 4294967295.
    request.width = tex.width > 0 ? static_cast<uint32_t>(tex.width) : 0;
    request.height = tex.height > 0 ? static_cast<uint32_t>(tex.height) : 0;
    request.requestFlag = tex.requestFlag == 1;
    // A nonzero kind changes the pending type along with the host's type, so a later failure is
    // reported as kUserDataTextureImageData even if the caller asked for a plain texture.
    if (tex.hostImageKind != 0) {
      request.resourceType = orvo_app::kResourceTypeImageData;
      pending.userDataType = kUserDataTextureImageData;
    } else {
      request.resourceType = orvo_app::kResourceTypeImage;
    }
    // From here the pending entry owns the parameters. If the host refuses the request they are
    // destroyed with the entry on return and do not go back to the caller.
    pending.texParams = std::move(parameter->texParams);
  } else if (binary) {
    request.requestValue = parameter->bundleParams->requestTag;
    request.resourceType = orvo_app::kResourceTypeBinary;
    pending.bundleParams = std::move(parameter->bundleParams);
    LOADER_LOGI("[this=%p]kResourceTypeBinary m_mapAppResLoader=%p, type=%d,uri=%s,wh=%d,%d, color=%s",
                static_cast<void*>(this), static_cast<void*>(m_hostLoader), request.resourceType, logUri.c_str(), 0, 0,
                "");
  } else {
    // Nothing has been moved out on this branch, so `parameter` still owns the user data it came
    // with.
    LOADER_LOGI("[this=%p]userDataType=%lu, userData=%p", static_cast<void*>(this),
                static_cast<unsigned long>(parameter->userDataType),
                parameter->texParams ? static_cast<void*>(parameter->texParams.get())
                                     : static_cast<void*>(parameter->bundleParams.get()));
    return true;
  }
  // Owned here until the host accepts, so a refusal destroys it without further code. The request
  // itself carries only the raw pointer.
  auto callback = std::make_unique<MapResourceLoaderRequestCallBack>(m_wrapper);
  request.callback = callback.get();
  const int32_t taskId = hostLoader->requestAsync(request);
  if (image) {
    LOADER_LOGI("[this=%p][request %s] m_mapAppResLoader=%p, type=%d,wh=%d,%d, color=%s, uriExt=%s, taskId=%d",
                static_cast<void*>(this), logUri.c_str(), static_cast<void*>(m_hostLoader), request.resourceType,
                request.width, request.height, request.color.c_str(), request.uriExtension.c_str(), taskId);
  }
  // The sign of the id picks the outcome: -3 is a refusal, 0 is accepted but not tracked, and 7 is
  // stored with the pending entry. After a negative result the host must no longer use the
  // callback, which is destroyed on return.
  if (taskId < 0) {
    if (image) {
      LOADER_LOGE("[this=%p]kResourceTypeImage WYX Request Fail msg = %d", static_cast<void*>(this), taskId);
    } else {
      LOADER_LOGE("[this=%p]kResourceTypeBinary Request Fail msg = %d", static_cast<void*>(this), taskId);
    }
    return true;  // the callback goes with `callback`; the user data with `pending`
  }
  // Accepted: the host owns the callback until it answers.
  callback.release();
  // The pending entry and its user data are destroyed here. Since id 0 is never stored, a failure
  // answered under it reaches the listener with type 0 and key 0.
  if (taskId == 0) return true;  // nothing to match an answer with
  pending.taskId = taskId;
  std::lock_guard<std::recursive_mutex> lock(m_wrapper->Mutex());
  // Torn down meanwhile: the answer will be dropped.
  if (IsInited()) m_pending.push_back(std::move(pending));
  return true;
}

// Searches in request order and removes the entry before the listener hears of it. A listener that
// starts a new request from its callback can therefore grow the list without disturbing the one
// being delivered.
MapResourceLoader::PendingRequest MapResourceLoader::TakePending(int32_t taskId) {
  m_pendingThread.Check("MapResourceLoader pending list");
  for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
    if (it->taskId != taskId) continue;
    // Moved to a local first, because erase shifts the later entries down over this position.
    PendingRequest request = std::move(*it);
    m_pending.erase(it);
    return request;
  }
  return PendingRequest();
}

void MapResourceLoader::PostToLoaderThread(std::function<void()> task) {
  if (m_threadHop) {
    m_threadHop(kLoaderExecutorLogic, std::move(task));
  } else {
    // The task finishes before this returns, so for a host answer the listener is called on the
    // host's own thread.
    task();
  }
}

// Measures the file by seeking to its end, then rewinds and reads it in one go. `*size` leaves 0
// only after a complete read, so a null result always comes with size 0.
uint8_t* MapResourceLoader::ReadFile(const std::string& path, int64_t* size) {
  *size = 0;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  uint8_t* bytes = nullptr;
  if (fseek(file, 0, SEEK_END) == 0) {
    const long end = ftell(file);
    // ftell gives -1 on failure, which the lower bound rejects together with empty files. The
    // upper bound is checked before memory is asked for.
    if (end > 0 && end <= orvo_app::kMaxHostResourceBytes && fseek(file, 0, SEEK_SET) == 0) {
      bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(end)));
      if (bytes != nullptr && fread(bytes, 1, static_cast<size_t>(end), file) == static_cast<size_t>(end)) {
        *size = end;
      } else {
        // Serves a failed malloc and a short read alike, since free accepts null.
        free(bytes);
        bytes = nullptr;
      }
    }
  }
  fclose(file);
  return bytes;
}

void MapResourceLoader::OnSuccess(int taskId, orvo_app::ResourceItem& answer) {
  // A local reference for the closures to capture: it keeps the mutex alive even if the loader is
  // destroyed before they run.
  std::shared_ptr<MapResourceLoaderWarpper> wrapper = m_wrapper;
  // The outer lambda uses `this` only during the present call. The posted one captures just the
  // wrapper and the id, and asks for the loader when it runs.
  auto postFailure = [this, wrapper, taskId]() {
    PostToLoaderThread([wrapper, taskId]() {
      std::lock_guard<std::recursive_mutex> lock(wrapper->Mutex());
      MapResourceLoader* loader = wrapper->Loader();
      if (loader != nullptr && loader->IsInited()) loader->onAsyncDataFail(taskId, std::string());
    });
  };
  if (answer.data == nullptr || answer.size <= 0) {
    LOADER_LOGE("[this=%p]MapResource OnSuccess Request Fail msg = %d res = %p data = %p len = %d",
                static_cast<void*>(this), taskId, static_cast<void*>(&answer), answer.data,
                static_cast<int32_t>(answer.size));
    postFailure();
    return;
  }
  LOADER_LOGI("[this=%p]msg = %d type = %d data = %p len = %d", static_cast<void*>(this), taskId, answer.resourceType,
              answer.data, static_cast<int32_t>(answer.size));
  // Shared because std::function needs a copyable closure and LoaderItem cannot be copied.
  // Everything the delivery needs goes into it now, so the closure does not refer to `answer`.
  auto item = std::make_shared<LoaderItem>();
  item->itemType = answer.resourceType;
  switch (answer.resourceType) {
    case orvo_app::kResourceTypeImage:
    case orvo_app::kResourceTypeImageData:
      item->data = CopyBytes(answer.data, answer.size);
      // A refused copy gives length 0, which the RGBA check in onAsyncDataSuccess then rejects.
      item->length = item->data != nullptr ? answer.size : 0;
      item->width = answer.imageWidth;
      item->height = answer.imageHeight;
      item->premultiplied = answer.preAlpha ? 1 : 0;
      item->attribute = static_cast<int32_t>(answer.imageScale);
      memcpy(item->padding, answer.padding, sizeof item->padding);
      item->divX = answer.divX;
      item->divY = answer.divY;
      break;
    case orvo_app::kResourceTypeBinary:
      item->data = CopyBytes(answer.data, answer.size);
      item->length = item->data != nullptr ? answer.size : 0;
      break;
    case orvo_app::kResourceTypeFilePath: {
      // The path need not end in a zero byte: the length stops at the first zero or at `size`. Six
      // bytes holding "a.bin" and a zero give five characters.
      const std::string path(static_cast<const char*>(answer.data),
                             strnlen(static_cast<const char*>(answer.data), static_cast<size_t>(answer.size)));
      if (path.empty()) {
        postFailure();
        return;
      }
      // Width and height stay 0 for a file, so its bytes can serve a bundle request but do not
      // pass the RGBA check of an image request. A failed read is still posted, with null data.
      item->data = ReadFile(path, &item->length);
      break;
    }
    default:
      return;
  }
  PostToLoaderThread([wrapper, item, taskId]() {
    std::lock_guard<std::recursive_mutex> lock(wrapper->Mutex());
    MapResourceLoader* loader = wrapper->Loader();
    if (loader != nullptr && loader->IsInited()) {
      loader->onAsyncDataSuccess(taskId, *item);
    } else if (item->itemType != orvo_app::kResourceTypeBinary) {
      LOADER_LOGI("free Data:%p", static_cast<void*>(item->data));
    }
    // Frees what the delivery did not take, at once and not when the last copy of the closure
    // goes. After TakeData the pointer is null and this does nothing.
    item->FreeData();
  });
}

void MapResourceLoader::OnFailed(int taskId, const char* message) {
  // Copied because the closure may run after this call has returned, when the host's text may be
  // gone.
  const std::string text = message != nullptr ? message : "";
  LOADER_LOGI("[this=%p]msg=%d, message=%s", static_cast<void*>(this), taskId, text.c_str());
  std::shared_ptr<MapResourceLoaderWarpper> wrapper = m_wrapper;
  PostToLoaderThread([wrapper, taskId, text]() {
    std::lock_guard<std::recursive_mutex> lock(wrapper->Mutex());
    MapResourceLoader* loader = wrapper->Loader();
    if (loader != nullptr && loader->IsInited()) loader->onAsyncDataFail(taskId, text);
  });
}

void MapResourceLoader::OnCancel(int taskId) {
  LOADER_LOGI("[this=%p]msg=%d", static_cast<void*>(this), taskId);
  std::shared_ptr<MapResourceLoaderWarpper> wrapper = m_wrapper;
  PostToLoaderThread([wrapper, taskId]() {
    std::lock_guard<std::recursive_mutex> lock(wrapper->Mutex());
    MapResourceLoader* loader = wrapper->Loader();
    if (loader != nullptr && loader->IsInited()) loader->onAsyncDataCancel(taskId);
  });
}

void MapResourceLoader::onAsyncDataSuccess(int taskId, LoaderItem& item) {
  // Taken before any check, so the entry leaves the list however the delivery ends. The local also
  // owns the parameters passed to the listener, whose pointer to them is valid only during the
  // call.
  PendingRequest request = TakePending(taskId);
  const std::string logUri = UriForLog(request.uri);
  if (m_listener == nullptr) {
    item.FreeData();
    return;
  }
  const bool image = request.userDataType == kUserDataTexture || request.userDataType == kUserDataTextureImageData;
  if (image && request.texParams) {
    const CZvTexParamsEx& params = *request.texParams;
    // Must come before the image is built, as the casts to size_t and uint16_t below rely on a
    // positive length and bounded sides.
    if (!IsRgbaImage(item.length, item.width, item.height)) {
      LOADER_LOGE("[this=%p]MapResourceLoader RGBA Err urlString = %s datalen = %d image[%d,%d,%d] taskId = %d ",
                  static_cast<void*>(this), logUri.c_str(), static_cast<int32_t>(item.length), item.width, item.height,
                  item.premultiplied, taskId);
      item.FreeData();
      return;
    }
    CZvMapImage mapImage;
    const size_t length = static_cast<size_t>(item.length);
    uint8_t* bytes = item.TakeData();
    mapImage.initWithRawData(bytes, length, static_cast<uint16_t>(item.width), static_cast<uint16_t>(item.height),
                             item.premultiplied != 0, vitrel::kDataBlockTakeOver);
    // An image without pixels has not taken the buffer over, so it still belongs to this method
    // and is freed here.
    if (!mapImage.HasPixels()) free(bytes);
    mapImage.SetName(request.uri, params.textureId);
    mapImage.SetNinePatchFlag(params.hasNinePatch != 0);
    mapImage.SetAttribute(static_cast<uint8_t>(item.attribute));
    // Marks on either axis are enough. The flag set from the request above is then overridden, so
    // the host's answer can make a nine-patch of an image that was not requested as one.
    if (!item.divX.empty() || !item.divY.empty()) {
      // Host padding {1, 2, 3, 4} is stored in the record as {4, 3, 2, 1}.
      auto record = std::make_unique<NinePatchInfo>();
      // The host's order is top, right, bottom, left; the record's the
      // reverse.
      for (int i = 0; i < 4; ++i) record->padding[i] = item.padding[3 - i];
      record->xMarks = item.divX;
      record->yMarks = item.divY;
      record->width = item.width;
      record->height = item.height;
      mapImage.SetNinePatch(std::move(record));
      mapImage.SetNinePatchFlag(true);
    }
    // The bound is strict: 1000 x 1000 is not reported, 1001 x 10 is.
    if (item.width > kLoaderLargeSide || item.height > kLoaderLargeSide) {
      LOADER_LOGE("[this=%p]MapResourceLoader Err urlString = %s datalen = %d image[%d,%d,%d] taskId = %d ",
                  static_cast<void*>(this), logUri.c_str(), static_cast<int32_t>(length), item.width, item.height,
                  item.premultiplied, taskId);
    }
    LOADER_LOGI(
        "[this=%p]MapResourceLoader Suc urlString = %s datalen = %d image[%d,%d,%d,%d] taskId = %d userData = %p "
        "m_callBack = %p data = %p hasNinePatch=%d compressType=%d padding=(%d,%d,%d,%d) div_size=(%zu,%zu)]",
        static_cast<void*>(this), logUri.c_str(), static_cast<int32_t>(length), item.width, item.height,
        item.premultiplied, item.attribute, taskId, static_cast<const void*>(&params), static_cast<void*>(m_listener),
        static_cast<const void*>(mapImage.PixelBytes()), mapImage.HasNinePatchFlag() ? 1 : 0, params.compressType,
        item.padding[0], item.padding[1], item.padding[2], item.padding[3], item.divX.size(), item.divY.size());
    // Runs with the wrapper's mutex held, so a slow listener delays host answers and Uninit for as
    // long as it works.
    m_listener->onLoaderCallBack(mapImage, &params);
    return;
  }
  if (request.userDataType == kUserDataBundle && request.bundleParams) {
    vitrel::DataBlock block(vitrel::kDataBlockTakeOver);
    const uint32_t length = static_cast<uint32_t>(item.length);
    uint8_t* bytes = item.TakeData();
    // When the bytes are null, after a refused copy or a failed file read, the listener is still
    // called, with a block that was given no data.
    if (bytes != nullptr) block.SetData(bytes, length, vitrel::kDataBlockTakeOver);
    m_listener->onBundleLoaderCallBack(&block, request.bundleParams.get());
    return;
  }
  // Reached for an id with no pending entry, whose empty request matches neither kind above.
  item.FreeData();
}

void MapResourceLoader::onAsyncDataFail(int taskId, const std::string& message) {
  PendingRequest request = TakePending(taskId);
  // Type and key are handed on by value, because the request and its parameters are destroyed when
  // this method returns.
  const uint64_t key = KeyOf(request);
  LOADER_LOGE("[this=%p]MapResourceLoader Fail taskId = %d msg = %s url = %s", static_cast<void*>(this), taskId,
              message.c_str(), UriForLog(request.uri).c_str());
  if (m_listener != nullptr) m_listener->onLoaderFailed(request.userDataType, key);
}

void MapResourceLoader::onAsyncDataCancel(int taskId) {
  // Taking the entry is the whole effect: its user data is freed on return and the listener is not
  // told.
  PendingRequest request = TakePending(taskId);
  LOADER_LOGI("[this=%p]MapResourceLoader cancel taskId = %d url = %s", static_cast<void*>(this), taskId,
              UriForLog(request.uri).c_str());
}

}  // namespace zrc
