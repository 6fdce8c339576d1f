// The render context: the graphics-API context object (an EGL context with
// its surfaces for the OpenGL ES render system) that a render system creates
// when it is asked to own its context. This base class is API-independent:
// every operation answers true and GetValue answers from a small key/value
// map. The OpenGL ES back end derives its EGL context from it.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "render/base/ref_counted.h"

namespace vitrel {

class RenderSystem;
struct GraphicsConfig;

class RenderContext : public RefCounted {
 public:
  explicit RenderContext(RenderSystem* owner) : owner_(owner) {}
  ~RenderContext() override {}

  // Applies the key/value pairs and creates the context.
  virtual bool Initialize(const GraphicsConfig* pairs, uint32_t count) {
    (void)pairs;
    (void)count;
    return true;
  }
  // Applies changed key/value pairs.
  virtual bool Update(const GraphicsConfig* pairs, uint32_t count) {
    (void)pairs;
    (void)count;
    return true;
  }
  // Destroys the API context.
  virtual bool DestroyContext() { return true; }
  virtual bool MakeCurrent() { return true; }
  virtual bool Resize(int32_t width, int32_t height) {
    (void)width;
    (void)height;
    return true;
  }
  virtual bool SwapBuffers() { return true; }
  // Reserved operation; answers true.
  virtual bool ReservedOperation() { return true; }
  // The value stored under `key`, or 0.
  virtual int64_t GetValue(uint32_t key) {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
  }

  RenderSystem* GetOwner() const { return owner_; }

 protected:
  RenderSystem* owner_;
  std::unordered_map<uint32_t, int64_t> values_;
};

}  // namespace vitrel
