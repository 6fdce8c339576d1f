/*
 * Keeps the books on GPU memory in the atomic counters of a RenderSystemParameter that it is given
 * by reference. Alloc and Free adjust the total of used bytes and pass through LedgerBook, which
 * splits each size by resource kind and by trace entry, or adds it to a shader counter. Crossing
 * the budget, or falling below zero, is reported once per process until the warnings are reset.
 * Trace entries are installed by the constructor or by SetTraceName, are not replaced afterwards,
 * and are freed by the destructor. BeginFrame and EndFrame bracket a frame, and AddRows copies the
 * current figures into a memory table.
 */
#include "render/system/gpu_memory_ledger.h"

#include <memory>
#include <string>

#include "qtk/clock.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/base/memory_table.h"
#include "render/base/render_error.h"
#include "render/system/render_system_types.h"

namespace vitrel {

namespace {

// Reported-once flags of the whole process.
std::atomic<bool> g_ledger_alloc_warned{false};
std::atomic<bool> g_ledger_free_warned{false};

// Statistics group of an accounted kind, or -1.
int32_t LedgerGroupOf(int32_t type) {
  switch (type) {
    case GPU_RES_VERTEX_BUFFER:
      return kStatVertexBuffer;
    case GPU_RES_INDEX_BUFFER:
      return kStatIndexBuffer;
    case GPU_RES_UNIFORM_BUFFER:
      return kStatUniformBuffer;
    case GPU_RES_STORAGE_BUFFER:
      return kStatStorageBuffer;
    case GPU_RES_TEXTURE_BUFFER:
      return kStatTextureBuffer;
    case GPU_RES_TEXTURE:
      return kStatTexture;
    case GPU_RES_RENDER_TARGET:
      return kStatRenderTarget;
    case GPU_RES_IMAGE_TEXTURE:
      return kStatImageTexture;
    // Shader kinds end up here too; LedgerBook then tries LedgerShaderCounterOf.
    default:
      return -1;
  }
}

// Shader counter of a shader kind (counters hold kinds 0, 2, 1, 3, 5), or -1.
int32_t LedgerShaderCounterOf(int32_t type) {
  switch (type) {
    case GPU_RES_PROGRAM_VERTEX:
      return 0;
    case GPU_RES_PROGRAM_PIXEL:
      return 1;
    case GPU_RES_VERTEX_SHADER:
      return 2;
    case GPU_RES_PIXEL_SHADER:
      return 3;
    case GPU_RES_COMPUTE:
      return 4;
    // A kind that neither function knows changes only the total of used bytes.
    default:
      return -1;
  }
}

// Ids outside the table share slot 0, so a buffer created with kBufferNoTraceId (0x7FFFFFFF) is
// still booked to an entry.
int32_t LedgerTraceIndex(int32_t trace_id) { return (trace_id < 0 || trace_id >= kGraphTraceCount) ? 0 : trace_id; }

// Largest-size fields: a read and a store, both sequentially consistent, no
// compare-and-swap (lost updates between threads are tolerated).
void LedgerStoreMax(std::atomic<int32_t>& field, int32_t size) {
  if (field.load(std::memory_order_seq_cst) < size) field.store(size, std::memory_order_seq_cst);
}

// The caller owns the returned entry. Its labels join name and suffix, for example
// "other.created.vbo".
GraphTraceInfo* LedgerNewBuiltInEntry(const char* name) {
  GraphTraceInfo* entry = new GraphTraceInfo(name);
  static const char* const kSuffixes[4] = {".created.vbo", ".created.ibo", ".created.tbo", ".created.fbo"};
  for (int i = 0; i < 4; ++i) entry->labels[i] = std::string(name) + kSuffixes[i];
  return entry;
}

// Current bytes of the groups in message order: vbo, ibo, tex, fbo, ubo,
// ssbo, tb, it.
struct LedgerGroupSnapshot {
  // Indexed by position in the message, not by statistics kind: v[2] is the texture figure
  // whatever the value of kStatTexture.
  int32_t v[kStatGroupCount];
};

// The order must match the bracketed fields of the report formats, since the values are passed to
// them by position.
constexpr int kLedgerMessageOrder[kStatGroupCount] = {kStatVertexBuffer,  kStatIndexBuffer,   kStatTexture,
                                                      kStatRenderTarget,  kStatUniformBuffer, kStatStorageBuffer,
                                                      kStatTextureBuffer, kStatImageTexture};

// Reads the counters one after another with relaxed loads, so figures changing on other threads
// may come from slightly different moments. That is enough for a report.
LedgerGroupSnapshot LedgerSnapshot(const std::atomic<int32_t>* current) {
  LedgerGroupSnapshot s;
  for (int i = 0; i < kStatGroupCount; ++i) {
    s.v[i] = current[kLedgerMessageOrder[i]].load(std::memory_order_relaxed);
  }
  return s;
}

// Same order as LedgerSnapshot, but the process-wide counters sit inside the group structures and
// cannot be passed as a plain array.
LedgerGroupSnapshot LedgerGroupCurrent(const RenderSystemParameter& p) {
  LedgerGroupSnapshot s;
  for (int i = 0; i < kStatGroupCount; ++i) {
    s.v[i] = p.m_groups[kLedgerMessageOrder[i]].current.load(std::memory_order_relaxed);
  }
  return s;
}

// Books `size` bytes of `type` as allocated or freed: the group's counters
// and the trace entry's share, or the shader counter of a shader kind.
void LedgerBook(RenderSystemParameter& p, int32_t size, GPUResourceType type, int32_t trace_id, bool freeing) {
  // Only the current counters take the signed value. Freeing 256 bytes adds 256 to `freed` and
  // -256 to `current`.
  const int32_t delta = freeing ? -size : size;
  // The acquire load pairs with the release side of the exchange in SetTraceName, so an entry seen
  // here is fully built.
  GraphTraceInfo* entry = p.m_traceTable[LedgerTraceIndex(trace_id)].load(std::memory_order_acquire);
  const int32_t group = LedgerGroupOf(type);
  if (group >= 0) {
    GPUStatisticsGroup& g = p.m_groups[group];
    (freeing ? g.freed : g.allocated).fetch_add(size);
    LedgerStoreMax(freeing ? g.max_free : g.max_allocation, size);
    g.current.fetch_add(delta);
    // With no entry in the slot, the bytes count for the group alone, so the shares of the traces
    // can add up to less than the group.
    if (entry != nullptr) entry->current[group].fetch_add(delta);
    return;
  }
  // Shader kinds have a single running counter each, with no trace share and no per-frame figures.
  const int32_t counter = LedgerShaderCounterOf(type);
  if (counter >= 0) p.m_shaderBytes[counter].fetch_add(delta);
}

// One report line per live trace entry with its current bytes by group.
void LedgerReportTraces(const RenderSystemParameter& p, unsigned long frame, const char* what) {
  for (int32_t id = 0; id < kGraphTraceCount; ++id) {
    GraphTraceInfo* e = p.m_traceTable[id].load(std::memory_order_acquire);
    if (e == nullptr) continue;
    LedgerGroupSnapshot es = LedgerSnapshot(e->current);
    VITREL_REPORT(kLogTagGraphics,
                  "RenderSystem %s Detail frame:%lu id:%d name:%s "
                  "[vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                  what, frame, id, e->name.c_str(), es.v[0], es.v[1], es.v[2], es.v[3], es.v[4], es.v[5], es.v[6],
                  es.v[7]);
  }
}

}  // namespace

// Re-arms both reports for the whole process, whichever ledger raised them.
void ResetGraphicsMemoryWarnings() {
  g_ledger_alloc_warned.store(false);
  g_ledger_free_warned.store(false);
}

GpuMemoryLedger::GpuMemoryLedger(RenderSystemParameter& parameter, RenderErrorRecord& errors)
    : parameter_(parameter), errors_(errors) {
  // A plain store does not free what the slot held before, so these three slots must be empty when
  // a ledger is constructed.
  parameter_.m_traceTable[kTraceIdOther].store(LedgerNewBuiltInEntry("other"));
  parameter_.m_traceTable[kTraceIdPipeline].store(LedgerNewBuiltInEntry("pipeline"));
  parameter_.m_traceTable[kTraceIdSystem].store(LedgerNewBuiltInEntry("system"));
}

GpuMemoryLedger::~GpuMemoryLedger() {
  for (auto& slot : parameter_.m_traceTable) {
    // Slots left unused hold null, which delete accepts. Pointers obtained from GetTraceInfo are
    // invalid from here on.
    delete slot.exchange(nullptr);
  }
}

// Returns the number of bytes booked, 0 for a size below 1. Passing the budget does not refuse the
// allocation: it is booked all the same and only reported. `flag` serves the messages alone.
int32_t GpuMemoryLedger::Alloc(int32_t size, int32_t flag, GPUResourceType type, int32_t trace_id) {
  if (size < 1) return 0;
  RenderSystemParameter& p = parameter_;
  LedgerBook(p, size, type, trace_id, false);
  // Wrapping arithmetic: the total is a signed 32-bit counter by design.
  int32_t used =
      static_cast<int32_t>(static_cast<uint32_t>(p.m_usedBytes.fetch_add(size)) + static_cast<uint32_t>(size));
  // The budget test must come first, because exchange sets the flag as a side effect and would
  // otherwise use up the one report on an ordinary allocation. With a budget of 1000, a total of
  // exactly 1000 is silent and 1001 reports. The booking is already done, so the snapshot includes
  // this allocation.
  if (used > p.m_memoryBudget && !g_ledger_alloc_warned.exchange(true)) {
    LedgerGroupSnapshot s = LedgerGroupCurrent(p);
    unsigned long frame = static_cast<unsigned long>(p.m_frameNumber);
    VITREL_REPORT(kLogTagGraphics,
                  "RenderSystem Alloc frame:%lu total:%d,malloc:%d,flag:%d,type:%d "
                  "[used:%d,vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                  frame, p.m_memoryBudget, size, flag, static_cast<int>(type), used, s.v[0], s.v[1], s.v[2], s.v[3],
                  s.v[4], s.v[5], s.v[6], s.v[7]);
    LedgerReportTraces(p, frame, "Alloc");
    errors_.Set(kBufferNoMemory,
                "RenderSystem Alloc total:%d,malloc:%d,flag:%d,type:%d "
                "[used:%d,vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                p.m_memoryBudget, size, flag, static_cast<int>(type), used, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4],
                s.v[5], s.v[6], s.v[7]);
  }
  return size;
}

// Size, type and trace id must be those given to Alloc, since nothing is remembered per resource
// and a different value would shift bytes between counters.
void GpuMemoryLedger::Free(int32_t size, GPUResourceType type, int32_t trace_id) {
  if (size < 1) return;
  RenderSystemParameter& p = parameter_;
  // fetch_sub returns the value before the change, so the subtraction is repeated here, in
  // unsigned arithmetic because signed overflow is undefined. Freeing 160 bytes with 100 booked
  // gives -60.
  int32_t used =
      static_cast<int32_t>(static_cast<uint32_t>(p.m_usedBytes.fetch_sub(size)) - static_cast<uint32_t>(size));
  LedgerBook(p, size, type, trace_id, true);
  // A negative total means that more bytes were freed than were ever booked.
  if (used < 0 && !g_ledger_free_warned.exchange(true)) {
    LedgerGroupSnapshot s = LedgerGroupCurrent(p);
    unsigned long frame = static_cast<unsigned long>(p.m_frameNumber);
    VITREL_REPORT(kLogTagGraphics,
                  "RenderSystem Free frame:%lu type:%d,size:%d "
                  "[used:%d,vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                  frame, static_cast<int>(type), size, used, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5], s.v[6],
                  s.v[7]);
    errors_.Set(kRenderErrorInvalidOperation,
                "RenderSystem Free frame:%lu type:%d,size:%d "
                "[used:%d,vbo:%d,ibo:%d,tex:%d,fbo:%d,ubo:%d,ssbo:%d,tb:%d,it:%d]",
                frame, static_cast<int>(type), size, used, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5], s.v[6],
                s.v[7]);
    LedgerReportTraces(p, frame, "Free");
  }
}

// The first name given to an id stays. Repeating it succeeds, while a different name is logged and
// refused, which also protects the names of the built-in entries. Slot 0 cannot be named because
// it collects the out-of-range ids.
bool GpuMemoryLedger::SetTraceName(uint16_t trace_id, const std::string& name) {
  if (trace_id == 0 || trace_id >= kGraphTraceCount) {
    VITREL_LOGI(kLogTagGraphics, "GraphTraceInfo Overflow TraceId:%d, NEW:%s", static_cast<int>(trace_id),
                name.c_str());
    return false;
  }
  // The table takes the entry only when this thread installs it first; the
  // table's slots are freed when the render system goes.
  auto fresh = std::make_unique<GraphTraceInfo>(name);
  GraphTraceInfo* expected = nullptr;
  std::atomic<GraphTraceInfo*>& slot = parameter_.m_traceTable[trace_id];
  // Several threads may name the same id at once and just one exchange succeeds. On failure
  // `expected` receives the installed entry, and `fresh` deletes the unused one on return.
  if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
    // The table owns the entry now, so the unique_ptr must let go of it without deleting.
    static_cast<void>(fresh.release());
    return true;
  }
  if (expected->name == name) return true;
  VITREL_LOGI(kLogTagGraphics, "GraphTraceInfo Conflict TraceId:%d OLD:%s, NEW:%s", static_cast<int>(trace_id),
              expected->name.c_str(), name.c_str());
  return false;
}

// Out-of-range ids give null here rather than falling back to slot 0 as they do in booking; an
// unnamed slot gives null as well. The ledger keeps ownership of the entry.
const GraphTraceInfo* GpuMemoryLedger::GetTraceInfo(int32_t trace_id) const {
  if (trace_id < 0 || trace_id >= kGraphTraceCount) return nullptr;
  return parameter_.m_traceTable[trace_id].load(std::memory_order_acquire);
}

namespace {

// Row names of the accounted kinds, in GPUStatisticsKind order.
const char* const kLedgerKindNames[kStatGroupCount] = {
    "gpu vertex buffers",  "gpu index buffers", "gpu uniform buffers", "gpu storage buffers",
    "gpu texture buffers", "gpu textures",      "gpu render targets",  "gpu image textures",
};

// Negative counters read as 0, since converting -1 directly to uint64_t would show as an enormous
// size.
uint64_t LedgerBytes(const std::atomic<int32_t>& counter) {
  const int32_t value = counter.load(std::memory_order_relaxed);
  return value > 0 ? static_cast<uint64_t>(value) : 0u;
}

}  // namespace

void GpuMemoryLedger::AddRows(MemoryTable* table) const {
  if (table == nullptr) return;
  const RenderSystemParameter& p = parameter_;
  for (int32_t kind = 0; kind < kStatGroupCount; ++kind) {
    // Each group gets its row even at 0 bytes, unlike the trace details below. The kind indexes
    // both the names and the counters, so the name list must follow the enum.
    table->Add(kLedgerKindNames[kind], LedgerBytes(p.m_groups[kind].current));
  }
  // Shader counters: 0 vertex and 1 pixel parameter tables, 2 vertex and 3
  // pixel shader sources, 4 compute tables.
  table->Add("gpu shader sources", LedgerBytes(p.m_shaderBytes[2]) + LedgerBytes(p.m_shaderBytes[3]));
  table->Add("gpu shader parameter tables",
             LedgerBytes(p.m_shaderBytes[0]) + LedgerBytes(p.m_shaderBytes[1]) + LedgerBytes(p.m_shaderBytes[4]));
  for (int32_t id = 0; id < kGraphTraceCount; ++id) {
    const GraphTraceInfo* entry = p.m_traceTable[id].load(std::memory_order_acquire);
    if (entry == nullptr) continue;
    for (int32_t kind = 0; kind < kStatGroupCount; ++kind) {
      // These bytes are already contained in the group rows above, so they go in as details and
      // must not be summed with them.
      const uint64_t bytes = LedgerBytes(entry->current[kind]);
      if (bytes > 0) table->AddDetail(std::string(kLedgerKindNames[kind]) + " of " + entry->name, bytes);
    }
  }
}

// Estimates from the description alone, without asking the driver: format and extents give the
// base level, and the mipmap flag scales it up.
int32_t GpuMemoryLedger::CalcTextureMemorySize(const TextureDesc& desc) {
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
      // Six faces, each of the full width and height.
      bytes = CalcImageSize2D(desc.format, width, height, 0) * 6;
      break;
    case TextureDesc::kTypeTextureArray:
      // For an array, `depth` is the number of layers.
      bytes = CalcImageSize2D(desc.format, width, height, 0) * depth;
      break;
    default:
      bytes = CalcImageSize2D(desc.format, width, height, 0);
      break;
  }
  // Each mip level has a quarter of the texels of the one before, and 1 + 1/4 + 1/16 + ...
  // approaches 4/3. A base level of 262144 bytes is estimated at 349437.
  if ((desc.usage & TextureDesc::kUsageMipmaps) != 0) {
    // Single precision, as the estimate always was.
    bytes = static_cast<uint64_t>(static_cast<float>(bytes) * 1.333f);
  }
  // Extents are 16-bit, but a volume or an array can still pass 2 GiB: the
  // accounting counters are 32-bit, so the estimate saturates.
  return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

void GpuMemoryLedger::BeginFrame() {
  RenderSystemParameter& p = parameter_;
  ++p.m_frameNumber;
  p.m_drawCount.store(0);
  p.m_vertexCount.store(0);
  // Holds the start time until EndFrame replaces it with the duration, so a reader in the middle
  // of a frame sees a clock value.
  p.m_frameTime = qtk::WallClockMillis();
  // Only these four groups are per frame; in the other four the allocated, freed and largest-size
  // figures keep accumulating. `current` is not reset for any group, because it tracks what is
  // still allocated.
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

// Call it once after each BeginFrame: a second call would subtract the duration, not the start
// time, from the clock.
void GpuMemoryLedger::EndFrame() {
  parameter_.m_frameTime = qtk::WallClockMillis() - parameter_.m_frameTime;
  // Leaves the total of used bytes as a breadcrumb value at the end of the frame.
  Breadcrumb::SetValue(Breadcrumb::kKindGpuUsedBytes, parameter_.m_usedBytes.load());
}

}  // namespace vitrel
