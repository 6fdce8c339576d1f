// Loaders: the objects that take resource requests and load them in the
// loader loop's periodic step. A loader carries a type id under which the
// loop keeps it; the base operations do nothing.
#pragma once

#include <stdint.h>

#include "render/base/locked_object_array.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class GraphicsResource;
class Source;

// The parameter of a loader's load step: the array of requested resources
// (counted, may be null) and the source the step works for (not owned).
class LoadParameter {
 public:
  LoadParameter() = default;
  ~LoadParameter() = default;
  LoadParameter(const LoadParameter&) = delete;
  LoadParameter& operator=(const LoadParameter&) = delete;

  TypedObjectArray<GraphicsResource>* GetRequests() const { return requests_.Get(); }
  // Takes a reference to `requests`, releasing the previous array.
  void SetRequests(TypedObjectArray<GraphicsResource>* requests) { requests_ = requests; }
  Source* GetSource() const { return source_; }
  void SetSource(Source* source) { source_ = source; }

 private:
  SmartPtr<TypedObjectArray<GraphicsResource>> requests_;
  Source* source_ = nullptr;
};

class Loader : public RefCounted {
 public:
  // Type id of a loader that has none.
  static constexpr int32_t kNoType = -1;

  Loader() = default;
  ~Loader() override {}
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  int32_t GetType() const { return type_; }
  void SetType(int32_t type) { type_ = type; }

  // A hook for subclasses; nothing in the base.
  virtual void Prepare() {}
  // Takes a request for `resource`; nothing in the base.
  virtual void RequestResource(GraphicsResource* resource) { (void)resource; }
  // The loader loop's periodic step; true when the loader did work. False in
  // the base.
  virtual bool LoadRequests(LoadParameter* param) {
    (void)param;
    return false;
  }
  // Whether the loader has requests under way; false in the base.
  virtual bool IsLoading() { return false; }
  // Called when the loader loop shuts down: drop every data provider.
  // Nothing in the base.
  virtual void ReleaseProviders() {}

 private:
  int32_t type_ = kNoType;
};

}  // namespace vitrel
