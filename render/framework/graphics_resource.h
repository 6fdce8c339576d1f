// Base of the engine's GPU resource wrappers. Code outside the render thread
// fills a wrapper with CPU data and commits it to the framework's resource
// queue; the render thread calls Create with a MemoryUsageParameter, and the
// wrapper reports the CPU and GPU bytes it gained (positive) or freed
// (negative) in the parameter's deltas.
#pragma once

#include <stdint.h>

#include <atomic>

#include "qtk/codec/data_block.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class Framework;
class RenderSystem;
class IndexBuffer;
class VertexBuffer;
struct IndexBufferDesc;
struct VertexBufferDesc;

// Parameter of a wrapper's Create, Update and Destroy calls.
struct MemoryUsageParameter {
  Framework* framework = nullptr;  // its render system is the factory
  RenderSystem* render_system = nullptr;
  int32_t value_a = 30;  // interpreted by the wrappers
  int32_t value_b = 1;
  int32_t cpu_delta = 0;  // bytes of CPU copies gained / freed
  int32_t gpu_delta = 0;  // bytes of GPU objects gained / freed
  void* extra = nullptr;
};

// A pending byte-range update of a buffer wrapper: a private copy of the
// bytes and the byte offset they go to.
struct BufferRangeUpdate {
  BufferRangeUpdate(const DataBlock& bytes, uint32_t byte_offset) : data(bytes), offset(byte_offset) {}
  DataBlock data;
  uint32_t offset;
};

// True when `size` bytes at `offset` lie within `capacity` bytes (written so
// that no sum can wrap).
inline bool ResourceRangeFits(uint32_t offset, uint32_t size, uint32_t capacity) {
  return offset <= capacity && size <= capacity - offset;
}

// Creates `buffer` from `desc` and `bytes` (null for no data) for a buffer
// wrapper. A usage kind that takes over the caller's block is handed a block
// of its own, so the wrapper's copy stays the wrapper's. Returns the
// buffer's result code.
int32_t CreateBufferFromBytes(IndexBuffer* buffer, const IndexBufferDesc& desc, uint8_t* bytes);
int32_t CreateBufferFromBytes(VertexBuffer* buffer, const VertexBufferDesc& desc, uint8_t* bytes);

// Wrapper states set by the resource queue.
inline constexpr int32_t kResourceNotCreated = 7;  // failed, dropped or discarded
inline constexpr int32_t kResourceQueued = 8;
inline constexpr int32_t kResourceCreated = 9;

class GraphicsResource : public RefCounted {
 public:
  static constexpr int32_t kDefaultLifetimeMs = 1000;

  // keep_data non-zero: the CPU copy is kept after creation. Last use is
  // the wall clock at construction.
  explicit GraphicsResource(int32_t keep_data = 0);
  ~GraphicsResource() override;

  // Render thread. Base: false.
  virtual bool Create(MemoryUsageParameter* parameter);
  virtual bool Destroy(MemoryUsageParameter* parameter);
  // Base: state == 9.
  virtual bool IsReady();
  virtual void SetLastUseTime(int64_t ms) { last_use_ms_ = ms; }
  virtual void SetLifetime(int32_t ms) { lifetime_ms_ = ms; }
  // (now - last use) * factor > lifetime.
  virtual bool IsExpired(int64_t now_ms, float factor);
  // Base: both 0.
  virtual void GetMemoryUsage(int32_t* cpu, int32_t* gpu);
  virtual GraphicsResource* GetObject() { return this; }
  virtual void* GetNative() { return nullptr; }
  // The two key words as one value (first word in the low half).
  virtual uint64_t GetKey();
  virtual void SetState(int32_t state) { state_.store(state, std::memory_order_release); }

  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  void SetTraceId(int32_t id) { trace_id_ = id; }
  int32_t GetTraceId() const { return trace_id_; }
  // Creation priority in the resource queue: higher is created first.
  void SetCreationPriority(int32_t priority) { creation_priority_ = priority; }
  int32_t GetCreationPriority() const { return creation_priority_; }
  void SetKey(int32_t first, int32_t second) {
    key_[0] = first;
    key_[1] = second;
  }
  // CPU and GPU bytes the wrapper holds (what GetMemoryUsage of the kinds
  // reports where they override it).
  int32_t GetCpuBytes() const { return cpu_bytes_; }
  int32_t GetGpuBytes() const { return gpu_bytes_; }
  bool KeepsData() const { return keep_data_ != 0; }

 protected:
  // The render system of a Create / Destroy call: the parameter's own, else
  // its framework's (null when neither is set).
  static RenderSystem* RenderSystemOf(const MemoryUsageParameter* parameter);

  int32_t key_[2] = {-1, 0};
  // Spare word of the kinds (the vertex-buffer wrapper keeps its usage
  // flags here).
  int64_t spare_ = 0;
  int32_t cpu_bytes_ = 0;
  int32_t gpu_bytes_ = 0;
  int32_t lifetime_ms_ = kDefaultLifetimeMs;
  int64_t last_use_ms_;
  int32_t keep_data_;
  std::atomic<int32_t> state_{0};
  int32_t creation_priority_ = 0;
  int32_t trace_id_ = 0;
};

}  // namespace vitrel
