#include "render/system/render_system.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/clock.h"
#include "qtk/engine_assert.h"
#include "render/base/breadcrumb.h"
#include "render/system/clear_technique_library.h"
#include "render/base/log.h"
#include "render/system/render_context.h"
#include "render/system/render_manager.h"
#include "render/system/render_geometry.h"

namespace vitrel {

namespace {

constexpr int kRsysCommandPoolCapacity = 2048;

// Reported-once flags of the whole process.
std::atomic<bool> g_rsys_alloc_warned{false};
std::atomic<bool> g_rsys_free_warned{false};

// Statistics group of an accounted kind, or -1.
int32_t RsysGroupOf(int32_t type) {
  switch (type) {
    case GPU_RES_VERTEX_BUFFER: return kStatVertexBuffer;
    case GPU_RES_INDEX_BUFFER: return kStatIndexBuffer;
    case GPU_RES_UNIFORM_BUFFER: return kStatUniformBuffer;
    case GPU_RES_STORAGE_BUFFER: return kStatStorageBuffer;
    case GPU_RES_TEXTURE_BUFFER: return kStatTextureBuffer;
    case GPU_RES_TEXTURE: return kStatTexture;
    case GPU_RES_RENDER_TARGET: return kStatRenderTarget;
    case GPU_RES_IMAGE_TEXTURE: return kStatImageTexture;
    default: return -1;
  }
}

// Shader counter of a shader kind (counters hold kinds 0, 2, 1, 3, 5), or -1.
int32_t RsysShaderCounterOf(int32_t type) {
  switch (type) {
    case GPU_RES_PROGRAM_VERTEX: return 0;
    case GPU_RES_PROGRAM_PIXEL: return 1;
    case GPU_RES_VERTEX_SHADER: return 2;
    case GPU_RES_PIXEL_SHADER: return 3;
    case GPU_RES_COMPUTE: return 4;
    default: return -1;
  }
}

int32_t RsysTraceIndex(int32_t trace_id) {
  return (trace_id < 0 || trace_id >= kGraphTraceCount) ? 0 : trace_id;
}

// Largest-size fields: a read and a store, both sequentially consistent, no
// compare-and-swap (lost updates between threads are tolerated).
void RsysStoreMax(std::atomic<int32_t>& field, int32_t size) {
  if (field.load(std::memory_order_seq_cst) < size) field.store(size, std::memory_order_seq_cst);
}

GraphTraceInfo* RsysNewBuiltInEntry(const char* name) {
  GraphTraceInfo* entry = new GraphTraceInfo(name);
  static const char* const kSuffixes[4] = {".created.vbo", ".created.ibo", ".created.tbo", ".created.fbo"};
  for (int i = 0; i < 4; ++i) entry->labels[i] = std::string(name) + kSuffixes[i];
  return entry;
}

// Current bytes of the groups in message order: vbo, ibo, tex, fbo, ubo,
// ssbo, tb, it.
struct RsysGroupSnapshot {
  int32_t v[kStatGroupCount];
};

RsysGroupSnapshot RsysSnapshot(const std::atomic<int32_t>* current) {
  static const int kOrder[kStatGroupCount] = {kStatVertexBuffer, kStatIndexBuffer,   kStatTexture,
                                              kStatRenderTarget, kStatUniformBuffer, kStatStorageBuffer,
                                              kStatTextureBuffer, kStatImageTexture};
  RsysGroupSnapshot s;
  for (int i = 0; i < kStatGroupCount; ++i) {
    s.v[i] = current[kOrder[i]].load(std::memory_order_relaxed);
  }
  return s;
}

RsysGroupSnapshot RsysGroupCurrent(const RenderSystemParameter& p) {
  RsysGroupSnapshot s;
  static const int kOrder[kStatGroupCount] = {kStatVertexBuffer, kStatIndexBuffer,   kStatTexture,
                                              kStatRenderTarget, kStatUniformBuffer, kStatStorageBuffer,
                                              kStatTextureBuffer, kStatImageTexture};
  for (int i = 0; i < kStatGroupCount; ++i) s.v[i] = p.m_groups[kOrder[i]].current.load(std::memory_order_relaxed);
  return s;
}

}  // namespace

void ResetGraphicsMemoryWarnings() {
  g_rsys_alloc_warned.store(false);
  g_rsys_free_warned.store(false);
}

RenderSystem::RenderSystem(RenderSystemVersion version) {
  m_parameter.m_version = version;
  m_parameter.m_traceTable[kTraceIdOther].store(RsysNewBuiltInEntry("other"));
  m_parameter.m_traceTable[kTraceIdPipeline].store(RsysNewBuiltInEntry("pipeline"));
  m_parameter.m_traceTable[kTraceIdSystem].store(RsysNewBuiltInEntry("system"));
  render_command_pool_ = MakeSmart<RecycleObjectPool>(0, kRsysCommandPoolCapacity);
}

RenderSystem::~RenderSystem() {
  ENGINE_ASSERT(render_command_pool_ != nullptr);
  render_command_pool_->Clear();
  render_command_pool_.Reset();
  ReleaseRetainedPrograms();
  render_context_.Reset();
  for (auto& slot : m_parameter.m_traceTable) {
    delete slot.exchange(nullptr);
  }
}

bool RenderSystem::Initialize(const GraphicsConfig* settings, uint32_t count) {
  (void)settings;
  (void)count;
  if (!render_manager_) render_manager_ = std::make_unique<RenderManager>(this);
  // After a Destroy the manager is empty again: the clear techniques come
  // back with the next initialisation.
  if (!render_manager_->IsReady()) {
    render_manager_->AddTechniqueLibrary(MakeSmart<ClearTechniqueLibrary>().Get());
    render_manager_->SetReady();
  }
  m_bInit = true;
  return true;
}

void RenderSystem::Destroy() {
  ReleaseRetainedPrograms();
  ENGINE_ASSERT(render_command_pool_ != nullptr);
  render_command_pool_->Clear();
  if (render_manager_) render_manager_->Shutdown();
  if (render_context_ != nullptr) render_context_->DestroyContext();
}

RenderCommand* RenderSystem::CreateRenderObject() {
  // The pool lives from the constructor to the destructor.
  ENGINE_ASSERT(render_command_pool_ != nullptr);
  if (RecycleObject* pooled = render_command_pool_->Acquire()) return static_cast<RenderCommand*>(pooled);
  SmartPtr<RenderCommand> command = MakeSmart<RenderCommand>();
  command->SetPool(render_command_pool_.Get());
  return command.Detach();  // the caller's reference
}

int32_t RenderSystem::AllocGraphicsMemory(int32_t size, int32_t flag, GPUResourceType type, int32_t trace_id) {
  if (size < 1) return 0;
  RenderSystemParameter& p = m_parameter;
  GraphTraceInfo* entry = p.m_traceTable[RsysTraceIndex(trace_id)].load(std::memory_order_acquire);
  int32_t group = RsysGroupOf(type);
  if (group >= 0) {
    GPUStatisticsGroup& g = p.m_groups[group];
    g.allocated.fetch_add(size);
    RsysStoreMax(g.max_allocation, size);
    g.current.fetch_add(size);
    if (entry != nullptr) entry->current[group].fetch_add(size);
  } else {
    int32_t counter = RsysShaderCounterOf(type);
    if (counter >= 0) p.m_shaderBytes[counter].fetch_add(size);
  }
  // Wrapping arithmetic: the total is a signed 32-bit counter by design.
  int32_t used = static_cast<int32_t>(static_cast<uint32_t>(p.m_usedBytes.fetch_add(size)) +
                                      static_cast<uint32_t>(size));
  if (used > p.m_memoryBudget && !g_rsys_alloc_warned.exchange(true)) {
    RsysGroupSnapshot s = RsysGroupCurrent(p);
    unsigned long frame = static_cast<unsigned long>(p.m_frameNumber);
    VITREL_REPORT(kLogTagGraphics,
                  "RenderSystem Alloc frame:%lu total:%d,malloc:%d,flag:%d,type:%d "
                  "[used:%d,vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                  frame, p.m_memoryBudget, size, flag, static_cast<int>(type), used, s.v[0], s.v[1], s.v[2], s.v[3],
                  s.v[4], s.v[5], s.v[6], s.v[7]);
    for (int32_t id = 0; id < kGraphTraceCount; ++id) {
      GraphTraceInfo* e = p.m_traceTable[id].load(std::memory_order_acquire);
      if (e == nullptr) continue;
      RsysGroupSnapshot es = RsysSnapshot(e->current);
      VITREL_REPORT(kLogTagGraphics,
                    "RenderSystem Alloc Detail frame:%lu id:%d name:%s "
                    "[vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                    frame, id, e->name.c_str(), es.v[0], es.v[1], es.v[2], es.v[3], es.v[4], es.v[5], es.v[6],
                    es.v[7]);
    }
    RecordError(kBufferNoMemory,
                "RenderSystem Alloc total:%d,malloc:%d,flag:%d,type:%d "
                "[used:%d,vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                p.m_memoryBudget, size, flag, static_cast<int>(type), used, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4],
                s.v[5], s.v[6], s.v[7]);
  }
  return size;
}

void RenderSystem::FreeGraphicsMemory(int32_t size, GPUResourceType type, int32_t trace_id) {
  if (size < 1) return;
  RenderSystemParameter& p = m_parameter;
  int32_t used = static_cast<int32_t>(static_cast<uint32_t>(p.m_usedBytes.fetch_sub(size)) -
                                      static_cast<uint32_t>(size));
  GraphTraceInfo* entry = p.m_traceTable[RsysTraceIndex(trace_id)].load(std::memory_order_acquire);
  int32_t group = RsysGroupOf(type);
  if (group >= 0) {
    GPUStatisticsGroup& g = p.m_groups[group];
    g.freed.fetch_add(size);
    RsysStoreMax(g.max_free, size);
    g.current.fetch_sub(size);
    if (entry != nullptr) entry->current[group].fetch_sub(size);
  } else {
    int32_t counter = RsysShaderCounterOf(type);
    if (counter >= 0) p.m_shaderBytes[counter].fetch_sub(size);
  }
  if (used < 0 && !g_rsys_free_warned.exchange(true)) {
    RsysGroupSnapshot s = RsysGroupCurrent(p);
    unsigned long frame = static_cast<unsigned long>(p.m_frameNumber);
    VITREL_REPORT(kLogTagGraphics,
                  "RenderSystem Free frame:%lu type:%d,size:%d "
                  "[used:%d,vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                  frame, static_cast<int>(type), size, used, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5], s.v[6],
                  s.v[7]);
    RecordError(kRenderErrorInvalidOperation,
                "RenderSystem Free frame:%lu type:%d,size:%d "
                "[used:%d,vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                frame, static_cast<int>(type), size, used, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5], s.v[6],
                s.v[7]);
    for (int32_t id = 0; id < kGraphTraceCount; ++id) {
      GraphTraceInfo* e = p.m_traceTable[id].load(std::memory_order_acquire);
      if (e == nullptr) continue;
      RsysGroupSnapshot es = RsysSnapshot(e->current);
      VITREL_REPORT(kLogTagGraphics,
                    "RenderSystem Free Detail frame:%lu id:%d name:%s "
                    "[vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                    frame, id, e->name.c_str(), es.v[0], es.v[1], es.v[2], es.v[3], es.v[4], es.v[5], es.v[6],
                    es.v[7]);
    }
  }
}

bool RenderSystem::SetGraphTraceInfo(uint16_t trace_id, const std::string& name) {
  if (trace_id == 0 || trace_id >= kGraphTraceCount) {
    VITREL_LOGI(kLogTagGraphics, "GraphTraceInfo Overflow TraceId:%d, NEW:%s", static_cast<int>(trace_id),
                name.c_str());
    return false;
  }
  // The table takes the entry only when this thread installs it first; the
  // table's slots are freed when the render system goes.
  auto fresh = std::make_unique<GraphTraceInfo>(name);
  GraphTraceInfo* expected = nullptr;
  std::atomic<GraphTraceInfo*>& slot = m_parameter.m_traceTable[trace_id];
  if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
    static_cast<void>(fresh.release());
    return true;
  }
  if (expected->name == name) return true;
  VITREL_LOGI(kLogTagGraphics, "GraphTraceInfo Conflict TraceId:%d OLD:%s, NEW:%s", static_cast<int>(trace_id),
              expected->name.c_str(), name.c_str());
  return false;
}

const GraphTraceInfo* RenderSystem::GetGraphTraceInfo(int32_t trace_id) const {
  if (trace_id < 0 || trace_id >= kGraphTraceCount) return nullptr;
  return m_parameter.m_traceTable[trace_id].load(std::memory_order_acquire);
}

int32_t RenderSystem::CalcTextureMemorySize(const TextureDesc& desc) {
  const uint32_t width = desc.width;
  const uint32_t height = desc.height;
  const uint32_t depth = desc.depth;
  uint64_t bytes;
  switch (desc.resource_type) {
    case TextureDesc::kTypeTexture1D:
      bytes = CalcImageSize1D(desc.format, width, 0);
      break;
    case TextureDesc::kTypeTexture3D:
      bytes = CalcImageSize3D(desc.format, width, height, depth, 0);
      break;
    case TextureDesc::kTypeTextureCube:
      bytes = CalcImageSize2D(desc.format, width, height, 0) * 6;
      break;
    case TextureDesc::kTypeTextureArray:
      bytes = CalcImageSize2D(desc.format, width, height, 0) * depth;
      break;
    default:
      bytes = CalcImageSize2D(desc.format, width, height, 0);
      break;
  }
  if ((desc.usage & TextureDesc::kUsageMipmaps) != 0) {
    // Single precision, as the estimate always was.
    bytes = static_cast<uint64_t>(static_cast<float>(bytes) * 1.333f);
  }
  // Extents are 16-bit, but a volume or an array can still pass 2 GiB: the
  // accounting counters are 32-bit, so the estimate saturates.
  return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

void RenderSystem::RetainProgram(RefCounted* program) {
  if (program == nullptr) return;
  auto entry = retained_programs_.try_emplace(program);
  if (entry.second) entry.first->second = program;
}

void RenderSystem::ReleaseRetainedPrograms() {
  if (retained_programs_.empty()) return;
  retained_programs_.clear();
}

void RenderSystem::BeginFrameStatistics() {
  RenderSystemParameter& p = m_parameter;
  ++p.m_frameNumber;
  p.m_drawCount.store(0);
  p.m_vertexCount.store(0);
  p.m_frameTime = qtk::WallClockMillis();
  static const int kPerFrameGroups[4] = {kStatVertexBuffer, kStatIndexBuffer, kStatTexture, kStatRenderTarget};
  for (int group : kPerFrameGroups) {
    GPUStatisticsGroup& g = p.m_groups[group];
    g.allocated.store(0);
    g.freed.store(0);
    g.max_allocation.store(0);
    g.max_free.store(0);
    g.binds.store(0);
  }
}

void RenderSystem::EndFrameStatistics() {
  m_parameter.m_frameTime = qtk::WallClockMillis() - m_parameter.m_frameTime;
  Breadcrumb::SetValue(Breadcrumb::kKindGpuUsedBytes, m_parameter.m_usedBytes.load());
}

void RenderSystem::RecordError(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  error_record_.SetV(code, format, args);
  va_end(args);
}

}  // namespace vitrel
