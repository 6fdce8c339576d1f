// The GPU memory accounting of a render system: bytes by resource kind (the
// statistics groups and shader counters of its parameter block), by trace id
// (the table of named parts of the map engine), the used-bytes total with its
// budget warning and negative-total warning (each reported once per
// process), and the per-frame statistics. The render system's accounting
// operations hand over to it.
//
// Threads: Alloc, Free and SetTraceName may run on any thread (counters are
// atomic, trace slots are filled by compare-and-swap); BeginFrame and
// EndFrame belong to the render thread.
#pragma once

#include <stdint.h>

#include <string>

namespace vitrel {

class MemoryTable;
class RenderErrorRecord;
struct GraphTraceInfo;
struct RenderSystemParameter;
struct TextureDesc;
enum GPUResourceType : int32_t;

class GpuMemoryLedger {
 public:
  // Counts into `parameter`; the warnings are stored in `errors`. Creates
  // the trace entries 0 "other", 10 "pipeline" and 11 "system".
  GpuMemoryLedger(RenderSystemParameter& parameter, RenderErrorRecord& errors);
  // Deletes every trace entry.
  ~GpuMemoryLedger();
  GpuMemoryLedger(const GpuMemoryLedger&) = delete;
  GpuMemoryLedger& operator=(const GpuMemoryLedger&) = delete;

  // The bodies of RenderSystem::AllocGraphicsMemory, FreeGraphicsMemory,
  // SetGraphTraceInfo and GetGraphTraceInfo.
  int32_t Alloc(int32_t size, int32_t flag, GPUResourceType type, int32_t trace_id);
  void Free(int32_t size, GPUResourceType type, int32_t trace_id);
  bool SetTraceName(uint16_t trace_id, const std::string& name);
  const GraphTraceInfo* GetTraceInfo(int32_t trace_id) const;

  // Frame statistics: the frame number, draw counters, frame time and the
  // per-frame groups start; at the end the frame time becomes the frame's
  // duration and the used bytes go to the breadcrumbs.
  void BeginFrame();
  void EndFrame();

  // Byte estimate of a texture of `desc` (RenderSystem::CalcTextureMemorySize).
  static int32_t CalcTextureMemorySize(const TextureDesc& desc);

  // Rows of the bytes alive now: one per accounted kind ("gpu textures",
  // "gpu render targets", ...), the shader sources and parameter tables,
  // then, as detail rows, each named trace entry's share of a kind ("gpu
  // textures of pipeline"). Reads the counters only (any thread).
  void AddRows(MemoryTable* table) const;

 private:
  RenderSystemParameter& parameter_;
  RenderErrorRecord& errors_;
};

}  // namespace vitrel
