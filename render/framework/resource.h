// Loadable map data: every kind of data a map view loads (a tile layer's
// data, a model, an indoor floor, a style) is described by a Resource that
// carries its request information (where and how to fetch it), its filter
// and its loader, as the map configuration attaches them. Also the small
// records that the render targets and the image decoders share.
#pragma once

#include <stdint.h>

#include <string>

#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/loader.h"

namespace vitrel {

class Resource;

// Where and how a resource is fetched: host and parameter text, and the
// resource that holds the record (null while none). Request types derive
// from it and add their own fields (batch, group id, business id, ...).
class RequestInfo : public RefCounted {
 public:
  RequestInfo() = default;
  ~RequestInfo() override {}
  RequestInfo(const RequestInfo&) = delete;
  RequestInfo& operator=(const RequestInfo&) = delete;

  // Copy the text into `out` (nothing for a null out).
  virtual void GetHost(std::string* out) const {
    if (out != nullptr) *out = host_;
  }
  virtual void GetParam(std::string* out) const {
    if (out != nullptr) *out = param_;
  }
  const std::string& GetHost() const { return host_; }
  const std::string& GetParam() const { return param_; }
  // Null stores an empty text.
  void SetHost(const char* host) { host_ = host != nullptr ? host : ""; }
  void SetParam(const char* param) { param_ = param != nullptr ? param : ""; }
  Resource* GetResource() const { return resource_; }

 private:
  friend class Resource;

  Resource* resource_ = nullptr;  // not counted: the resource holds the record
  std::string host_;
  std::string param_;
};

class Resource : public RefCounted {
 public:
  Resource() = default;
  // Releases the loader, the filter and the request information (which no
  // longer points back here).
  ~Resource() override;
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  // What every concrete resource provides: its kind, whether its data is
  // complete, and dropping its data.
  virtual int32_t GetKind() const = 0;
  virtual bool IsComplete() const = 0;
  virtual void Clear() = 0;
  // Optional: false unless a resource overrides them.
  virtual bool IsExpired() const { return false; }
  virtual bool IsShared() const { return false; }

  // Counted assignment: a reference to the new record, the previous one
  // released; the record already held changes nothing. The new record then
  // points back to this resource; a record that is let go no longer does.
  void SetRequestInfo(RequestInfo* info);
  RequestInfo* GetRequestInfo() const { return request_info_.Get(); }
  void SetFilter(Visitor* filter) { filter_ = filter; }
  Visitor* GetFilter() const { return filter_.Get(); }
  void SetLoader(Loader* loader) { loader_ = loader; }
  Loader* GetLoader() const { return loader_.Get(); }
  // The loader slot itself, for code that exchanges the loader in place.
  SmartPtr<Loader>* GetLoaderSlot() { return &loader_; }

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  // Two small fields whose meaning belongs to the resource's users.
  int16_t GetFirstWord() const { return first_word_; }
  void SetFirstWord(int16_t value) { first_word_ = value; }
  int16_t GetSecondWord() const { return second_word_; }
  void SetSecondWord(int16_t value) { second_word_ = value; }

 private:
  int32_t id_ = -1;
  int16_t first_word_ = 0;
  int16_t second_word_ = 1;
  SmartPtr<RequestInfo> request_info_;
  SmartPtr<Visitor> filter_;
  SmartPtr<Loader> loader_;
};

// Base of the loader objects that map-core's loader factories make.
class HandlerBase : public RefCounted {
 public:
  HandlerBase() = default;
  ~HandlerBase() override {}
  HandlerBase(const HandlerBase&) = delete;
  HandlerBase& operator=(const HandlerBase&) = delete;

  // The handler itself, unless a subclass hands out another object.
  virtual HandlerBase* GetHandler() { return this; }
  virtual HandlerBase* GetRequestHandler() { return this; }
  // False unless overridden.
  virtual bool IsBusy() const { return false; }
  virtual bool Cancel() { return false; }
  virtual HandlerBase* GetResultHandler() { return this; }

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }

 private:
  int32_t id_ = -1;
};

// Gives an engine object that carries an id (resources, handlers, visitors,
// parsers) its id; a null object is ignored. Factories give their products
// fixed ids this way.
template <class T>
void SetId(T* object, int32_t id) {
  if (object != nullptr) object->SetId(id);
}

// What the render system is handed when a render target is made.
struct RenderTargetDescr {
  int32_t format = 5;
  uint64_t size = 0;
  int32_t flags = 0;
  std::string name;
  int64_t extra = 0;
};

// What an image decoder fills in before it hands a block on. The fields
// after the byte count belong to the decoders and their readers.
struct ImageBlockDescr {
  const uint8_t* data = nullptr;
  int32_t byte_count = 0;
  uint64_t words[2] = {0, 0};
  int64_t stamp = 0;
  int32_t kind = 0;
  int32_t slot = -1;
  uint64_t extra_words[2] = {0, 0};
  int64_t extra = 0;
};

}  // namespace vitrel
