/*
 * Turns a map view's live state into text or JSON for diagnosis. One path strings plain-text
 * blocks together, and a finished text can then be stored as an allocated C string. The other
 * builds a single cJSON tree, prints it unformatted and, when started by a business-data message,
 * hands the result to an observer. Both paths read through the pointers the view gives out
 * (framework, render system, state machine, diagnostics service), and a null one leaves its block
 * out or yields zeros and empty arrays. Atomic counters are loaded one by one, so the figures of
 * one dump need not belong to the same moment.
 */
#include "map_modules/business/map_engine_dumps.h"

#include <cJSON.h>
#include <stdio.h>
#include <string.h>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/messages/map_message.h"
#include "render/base/memory.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

// The diagnostics of a view that has them in its framework's service table
// (null for other views).
vitrel::SmartPtr<IMapViewDiagnostics> DiagnosticsOf(IMapView* view) {
  // Tested first because the service lookup goes through the view's framework; callers can
  // therefore pass a null view and only test the result.
  if (view == nullptr) return vitrel::SmartPtr<IMapViewDiagnostics>();
  return vitrel::ServiceTable(view->GetMapEnv()).Find(kMapViewDiagnosticsService);
}

// These limits count the terminating zero as snprintf does: 128 keeps at most 127 characters, and
// a longer line loses its tail, newline included.
constexpr size_t kDumpScalarChars = 128;
// Also the size of DumpFormat's stack buffer, so it caps the other limits.
constexpr size_t kDumpHeaderChars = 1024;
constexpr size_t kDumpTraceChars = 256;
// Integer engine parameter of the lane performance level.
constexpr int32_t kDumpIntLanePerformance = 40;
// Bits of the effect word (the features asked for) the dump names.
constexpr uint32_t kDumpEffectPointLightBit = 6;
// The bit constants are positions counted from 0, not masks: 7 stands for the mask 0x80.
constexpr uint32_t kDumpEffectSpotLightBit = 7;
// Bits of the running-effects word (what the frame runs) the dump names.
constexpr uint32_t kDumpRunningPrezBit = 1;
constexpr uint32_t kDumpRunningBloomBit = 9;
constexpr uint32_t kDumpRunningReflectionBit = 10;
constexpr uint32_t kDumpRunningShadowBit = 11;
constexpr uint32_t kDumpRunningFogBit = 12;
constexpr uint32_t kDumpRunningFxaaBit = 13;
constexpr uint32_t kDumpRunningRainBit = 14;
constexpr uint32_t kDumpRunningSsaoBit = 15;
constexpr uint32_t kDumpRunningFsrBit = 16;

// Value kinds of the dump.
enum DumpKind : uint32_t {
  // These numbers are compared with what vitrel::Value::GetKind() returns, so their order must
  // stay in step with the value class; an entry inserted in the middle would shift all later kinds
  // and decode their bytes as the wrong type.
  kDumpBool = 0,
  kDumpInt8,
  kDumpUint8,
  kDumpInt16,
  kDumpUint16,
  kDumpInt32,
  kDumpUint32,
  kDumpInt64,
  kDumpUint64,
  kDumpFloat,
  kDumpDouble,
  kDumpPointer,
  kDumpStruct,
  kDumpBinary,
  kDumpString,
  kDumpVec2i,
  kDumpVec2f,
  kDumpVec2d,
  kDumpVec3i,
  kDumpVec3f,
  kDumpVec3d,
  kDumpVec4i,
  kDumpVec4f,
  kDumpVec4d,
  kDumpRecti,
  kDumpRectf,
  kDumpRectd,
  // Comes to 27 and has no case in DumpValueLine, so it takes the default branch like any other
  // unknown kind.
  kDumpKindCount,
};

// Formats into a fixed buffer and returns a copy of it. The arguments end up in snprintf's
// variable argument list, where nothing converts them to fit the format; callers therefore cast to
// the exact type a specifier expects and pass strings as c_str().
template <typename... Args>
std::string DumpFormat(size_t chars, const char* format, Args... args) {
  // Zero-filled, so a format call that writes nothing still gives an empty string.
  char line[kDumpHeaderChars] = {0};
  // The smaller of the limit and the buffer size is used: asking for 128 gives 128, asking for
  // 4096 gives 1024.
  snprintf(line, chars < sizeof line ? chars : sizeof line, format, args...);
  return line;
}

// Element `i` of type T of the value's bytes; 0 past its size.
template <typename T>
T DumpAt(const vitrel::Value& value, size_t i) {
  // Value-initialised, so a null data pointer or a value that is too short reads as 0.
  T out{};
  const void* data = value.Data();
  const size_t offset = i * sizeof(T);
  // The offset is compared with the size before it is subtracted, since the unsigned difference
  // would otherwise wrap to a huge number. With 12 bytes of floats, element 2 has offset 8 and 4
  // bytes left, so it is read; element 3 has offset 12 and 0 bytes left, so it stays 0.
  if (data != nullptr && offset <= value.GetSize() && sizeof(T) <= value.GetSize() - offset) {
    // Copied instead of read through a cast pointer, because the bytes need not be aligned for T.
    memcpy(&out, static_cast<const uint8_t*>(data) + offset, sizeof(T));
  }
  return out;
}

// The value is narrowed to int for %d, so this suits figures within the int range. DumpU64 and
// DumpI64 go through long instead, whose width depends on the platform.
void DumpInt(std::string* out, const char* name, int64_t value) {
  *out += DumpFormat(kDumpScalarChars, " [%s:%d] \n", name, static_cast<int>(value));
}
void DumpU64(std::string* out, const char* name, uint64_t value) {
  *out += DumpFormat(kDumpScalarChars, " [%s:%lu] \n", name, static_cast<unsigned long>(value));
}
void DumpI64(std::string* out, const char* name, int64_t value) {
  *out += DumpFormat(kDumpScalarChars, " [%s:%ld] \n", name, static_cast<long>(value));
}
void DumpFloat(std::string* out, const char* name, double value) {
  *out += DumpFormat(kDumpScalarChars, " [%s:%f] \n", name, value);
}

// Takes a double because cJSON keeps numbers as doubles: integers are exact up to 2^53, and a
// fraction passed in is written as a fraction, not rounded.
void JsonAddInt(cJSON* object, const char* name, double value) { cJSON_AddNumberToObject(object, name, value); }

}  // namespace

// Formats one value-table entry as a line that starts with its id. The kind picks both the element
// type and the format, and the elements are read through DumpAt, so a value shorter than its kind
// calls for shows 0 for the missing elements instead of reading past its end.
std::string DumpValueLine(int32_t id, const vitrel::Value& value) {
  const uint32_t kind = value.GetKind();
  const size_t chars = kDumpHeaderChars;
  switch (kind) {
    // Read as a byte and reduced to 0 or 1, so a stored 5 also prints as 1.
    case kDumpBool:
      return DumpFormat(chars, " [%d-bool{%d}] \n", id, DumpAt<uint8_t>(value, 0) != 0 ? 1 : 0);
    case kDumpInt8:
      return DumpFormat(chars, " [%d-int8{%d}] \n", id, static_cast<int>(DumpAt<int8_t>(value, 0)));
    case kDumpUint8:
      return DumpFormat(chars, " [%d-uint8{%u}] \n", id, static_cast<unsigned>(DumpAt<uint8_t>(value, 0)));
    case kDumpInt16:
      return DumpFormat(chars, " [%d-int16{%d}] \n", id, static_cast<int>(DumpAt<int16_t>(value, 0)));
    case kDumpUint16:
      return DumpFormat(chars, " [%d-uint16{%u}] \n", id, static_cast<unsigned>(DumpAt<uint16_t>(value, 0)));
    case kDumpInt32:
      return DumpFormat(chars, " [%d-int32{%d}] \n", id, DumpAt<int32_t>(value, 0));
    case kDumpUint32:
      return DumpFormat(chars, " [%d-uint32{%u}] \n", id, DumpAt<uint32_t>(value, 0));
    case kDumpInt64:
      return DumpFormat(chars, " [%d-int64{%ld}] \n", id, static_cast<long>(DumpAt<int64_t>(value, 0)));
    case kDumpUint64:
      return DumpFormat(chars, " [%d-uint64{%lu}] \n", id, static_cast<unsigned long>(DumpAt<uint64_t>(value, 0)));
    case kDumpFloat:
      return DumpFormat(chars, " [%d-float{%f}] \n", id, static_cast<double>(DumpAt<float>(value, 0)));
    case kDumpDouble:
      return DumpFormat(chars, " [%d-double{%f}] \n", id, DumpAt<double>(value, 0));
    // The stored bits are shown as an address and are not dereferenced, so a stale pointer does no
    // harm here. The text %p produces depends on the C library.
    case kDumpPointer:
      return DumpFormat(chars, " [%d-ptr{%p}] \n", id, reinterpret_cast<void*>(DumpAt<uintptr_t>(value, 0)));
    // The kind alone says nothing about the layout, so only the id is printed.
    case kDumpStruct:
      return DumpFormat(chars, " [%d-struct] \n", id);
    // Prints the byte count, not the content.
    case kDumpBinary:
      return DumpFormat(chars, " [%d-binary-size{%d}] \n", id, static_cast<int>(value.GetSize()));
    // The string made here lives until the whole call has finished, which keeps c_str() valid
    // while it is formatted. Prefix and text share the 1023 characters, so a long string is cut.
    case kDumpString:
      return DumpFormat(chars, " [%d-%s]\n", id, value.ToString().c_str());
    case kDumpVec2i:
      return DumpFormat(chars, " [%d-vec2i{%d,%d}] \n", id, DumpAt<int32_t>(value, 0), DumpAt<int32_t>(value, 1));
    case kDumpVec2f:
      return DumpFormat(chars, " [%d-vec2f{%f,%f}] \n", id, static_cast<double>(DumpAt<float>(value, 0)),
                        static_cast<double>(DumpAt<float>(value, 1)));
    case kDumpVec2d:
      return DumpFormat(chars, " [%d-vec2d{%f,%f}] \n", id, DumpAt<double>(value, 0), DumpAt<double>(value, 1));
    case kDumpVec3i:
      return DumpFormat(chars, " [%d-vec3i{%d,%d,%d}] \n", id, DumpAt<int32_t>(value, 0), DumpAt<int32_t>(value, 1),
                        DumpAt<int32_t>(value, 2));
    case kDumpVec3f:
      return DumpFormat(chars, " [%d-vec3f{%f,%f,%f}] \n", id, static_cast<double>(DumpAt<float>(value, 0)),
                        static_cast<double>(DumpAt<float>(value, 1)), static_cast<double>(DumpAt<float>(value, 2)));
    case kDumpVec3d:
      return DumpFormat(chars, " [%d-vec3d{%f,%f,%f}] \n", id, DumpAt<double>(value, 0), DumpAt<double>(value, 1),
                        DumpAt<double>(value, 2));
    // Both kinds are four int32 elements in a row and differ only in the label. The float and
    // double pairs below work the same way. Each pair of formats must keep the same specifiers, as
    // one argument list serves both.
    case kDumpVec4i:
    case kDumpRecti: {
      const char* format = kind == kDumpVec4i ? " [%d-vec4i{%d,%d,%d,%d}] \n" : " [%d-recti{%d,%d,%d,%d}] \n";
      return DumpFormat(chars, format, id, DumpAt<int32_t>(value, 0), DumpAt<int32_t>(value, 1),
                        DumpAt<int32_t>(value, 2), DumpAt<int32_t>(value, 3));
    }
    case kDumpVec4f:
    case kDumpRectf: {
      const char* format = kind == kDumpVec4f ? " [%d-vec4f{%f,%f,%f,%f}] \n" : " [%d-rectf{%f,%f,%f,%f}] \n";
      return DumpFormat(chars, format, id, static_cast<double>(DumpAt<float>(value, 0)),
                        static_cast<double>(DumpAt<float>(value, 1)), static_cast<double>(DumpAt<float>(value, 2)),
                        static_cast<double>(DumpAt<float>(value, 3)));
    }
    case kDumpVec4d:
    case kDumpRectd: {
      const char* format = kind == kDumpVec4d ? " [%d-vec4d{%f,%f,%f,%f}] \n" : " [%d-rectd{%f,%f,%f,%f}] \n";
      return DumpFormat(chars, format, id, DumpAt<double>(value, 0), DumpAt<double>(value, 1), DumpAt<double>(value, 2),
                        DumpAt<double>(value, 3));
    }
    // An unknown kind gives an empty string, so its entry disappears from the dump and the ids
    // printed around it show a gap.
    default:
      return std::string();
  }
}

// Appends the four state tables in the order bool, int, float, value, without clearing what the
// string already holds.
void AppendStateMachine(std::string* out, const vitrel::StateMachine& states) {
  *out += kDumpOpenLine;
  *out += "m_stateMachine: bool \n";
  // Every table counts its ids from 0, so the same id can appear in several sections; the heading
  // above a line tells which table it belongs to.
  for (int32_t id = 0; id < states.GetEntryCount(vitrel::kStateTableBool); ++id) {
    *out += DumpFormat(kDumpScalarChars, " [%d:%d] \n", id, states.GetBool(id) ? 1 : 0);
  }
  *out += kDumpSeparator;
  *out += "m_stateMachine: int \n";
  for (int32_t id = 0; id < states.GetEntryCount(vitrel::kStateTableInt); ++id) {
    *out += DumpFormat(kDumpScalarChars, " [%d:%d] \n", id, states.GetInt(id));
  }
  *out += kDumpSeparator;
  *out += "m_stateMachine: float \n";
  for (int32_t id = 0; id < states.GetEntryCount(vitrel::kStateTableFloat); ++id) {
    *out += DumpFormat(kDumpScalarChars, " [%d:%f] \n", id, static_cast<double>(states.GetFloat(id)));
  }
  *out += kDumpSeparator;
  *out += "m_stateMachine: value \n";
  for (int32_t id = 0; id < states.GetEntryCount(vitrel::kStateTableValue); ++id) {
    *out += DumpValueLine(id, states.GetValue(id));
  }
  *out += kDumpCloseLine;
}

// Appends the render system's limits and counters, then one entry per occupied trace slot.
void AppendGraphicsParameter(std::string* out, const vitrel::RenderSystem& system) {
  // A reference to the live record, not a snapshot: rendering may change the counters while the
  // lines are being written.
  const vitrel::RenderSystemParameter& p = system.GetParameter();
  *out += kDumpOpenLine;
  *out += "GraphicsParameter \n";
  *out += kDumpSeparator;
  // The printed keys are plain text and independent of the field names: m_totalVideoMemory shows
  // m_memoryBudget, for example. Renaming a field leaves the dump unchanged, while editing a key
  // changes what its readers find.
  DumpInt(out, "m_version", p.m_version);
  DumpInt(out, "m_totalVideoMemory", p.m_memoryBudget);
  DumpInt(out, "m_maxTextureUnits", p.m_maxTextureUnits);
  DumpInt(out, "m_maxTextureSize", p.m_maxTextureSize);
  DumpInt(out, "m_maxAttribute", p.m_maxVertexAttributes);
  DumpU64(out, "m_threadID", p.m_threadID);
  DumpInt(out, "m_usedVideoMemory", p.m_usedBytes.load(std::memory_order_relaxed));
  DumpU64(out, "m_frame", p.m_frameNumber);
  *out += DumpFormat(kDumpScalarChars, " [m_clearColor:{%f,%f,%f,%f}] \n", static_cast<double>(p.m_clearColor.x),
                     static_cast<double>(p.m_clearColor.y), static_cast<double>(p.m_clearColor.z),
                     static_cast<double>(p.m_clearColor.w));
  *out += DumpFormat(kDumpScalarChars, " [m_clearDepth:%f] \n", static_cast<double>(p.m_clearDepth));
  DumpInt(out, "m_clearStencil", p.m_clearStencil);
  // The m_numBatch key carries the draw counter, and m_numPrimitive the vertex counter.
  DumpInt(out, "m_numBatch", p.m_drawCount.load(std::memory_order_relaxed));
  DumpInt(out, "m_numPrimitive", p.m_vertexCount.load(std::memory_order_relaxed));
  DumpI64(out, "m_frameTime", p.m_frameTime);
  // Two spellings of each buffer kind, because the keys built below use both.
  struct Kind {
    const char* upper;
    const char* lower;
    int32_t group;
  };
  // Each row ties its key spellings to an index into m_groups, so the order of the rows only sets
  // the order of the output.
  const Kind kinds[] = {{"VBO", "Vbo", vitrel::kStatVertexBuffer},
                        {"IBO", "Ibo", vitrel::kStatIndexBuffer},
                        {"TBO", "Tbo", vitrel::kStatTexture},
                        {"FBO", "Fbo", vitrel::kStatRenderTarget}};
  // Six lines per row, 24 in all. The VBO row gives m_createVBO, m_destroyVBO, m_maxCreateVBOSize,
  // m_maxDestroyVBOSize, m_usedVboMemory and m_VboSwitchCount.
  for (const Kind& k : kinds) {
    const vitrel::GPUStatisticsGroup& g = p.m_groups[k.group];
    const std::string u = k.upper;
    const std::string l = k.lower;
    // The joined key is a temporary that lasts until the call returns; keeping its c_str() in a
    // variable for a later statement would leave it dangling.
    DumpInt(out, ("m_create" + u).c_str(), g.allocated.load(std::memory_order_relaxed));
    DumpInt(out, ("m_destroy" + u).c_str(), g.freed.load(std::memory_order_relaxed));
    DumpInt(out, ("m_maxCreate" + u + "Size").c_str(), g.max_allocation.load(std::memory_order_relaxed));
    DumpInt(out, ("m_maxDestroy" + u + "Size").c_str(), g.max_free.load(std::memory_order_relaxed));
    DumpInt(out, ("m_used" + l + "Memory").c_str(), g.current.load(std::memory_order_relaxed));
    // The two substrings join to the whole word again, so Vbo gives m_VboSwitchCount.
    DumpInt(out, ("m_" + l.substr(0, 1) + l.substr(1) + "SwitchCount").c_str(),
            g.binds.load(std::memory_order_relaxed));
  }
  *out += kDumpSeparator;
  for (int32_t i = 0; i < vitrel::kGraphTraceCount; ++i) {
    // Loaded once into a local, so the null test and the reads below use the same entry even if
    // the slot is changed meanwhile. The acquire order keeps those reads from moving ahead of the
    // load.
    const vitrel::GraphTraceInfo* entry = p.m_traceTable[i].load(std::memory_order_acquire);
    // Empty slots are skipped but not renumbered: with slots 0 and 3 filled, the lines read
    // GPUTrace-0 and GPUTrace-3. The name is appended outside DumpFormat, so its length is not
    // limited.
    if (entry == nullptr) continue;
    *out += DumpFormat(kDumpScalarChars, " GPUTrace-%d:", i);
    *out += entry->name;
    *out += "\n";
    *out += DumpFormat(kDumpTraceChars, "  [m_usedVBO:%d m_usedIBO:%d m_usedTBO:%d m_usedFBO:%d]\n",
                       entry->current[vitrel::kStatVertexBuffer].load(std::memory_order_relaxed),
                       entry->current[vitrel::kStatIndexBuffer].load(std::memory_order_relaxed),
                       entry->current[vitrel::kStatTexture].load(std::memory_order_relaxed),
                       entry->current[vitrel::kStatRenderTarget].load(std::memory_order_relaxed));
  }
  *out += kDumpCloseLine;
}

// Appends the framework's settings, memory limits and the timing of its logic and render frames.
void AppendFrameParameter(std::string* out, const vitrel::Framework& framework) {
  // The record is fetched through a non-const framework, hence the cast; it is bound to a const
  // reference and only read here.
  const vitrel::FrameRecord& f = const_cast<vitrel::Framework&>(framework).GetFrameRecord();
  *out += kDumpOpenLine;
  *out += "FrameParameter \n";
  // The position of a name is its index in f.settings: 0 is m_loadThreadCount and 7 is
  // m_maxReclaimCount. Reordering the names would put them on the wrong numbers without any error.
  const char* settings[] = {"m_loadThreadCount", "m_maxCreateVedioSize",   "m_minCreateCount",
                            "m_maxCreateCount",  "m_maxReclaimMemorySize", "m_maxReclaimVedioSize",
                            "m_minReclaimCount", "m_maxReclaimCount"};
  // The bound equals the number of names above and has to change along with that list.
  for (int i = 0; i < 8; ++i) DumpInt(out, settings[i], f.settings[i]);
  DumpInt(out, "m_totalMemorySize", f.cpu_memory.limit);
  DumpInt(out, "m_usedMemorySize", f.cpu_memory.count.load(std::memory_order_relaxed));
  DumpFloat(out, "m_videoMemorySafeRate", static_cast<double>(f.gpu_memory.pressure_threshold));
  // Any non-zero stop value prints as 1.
  DumpInt(out, "m_bOutVideoMemory", f.gpu_memory.stop.load(std::memory_order_relaxed) != 0 ? 1 : 0);
  // The logic frame's figures appear under the cull keys, the render frame's under the render
  // keys.
  DumpU64(out, "m_cullBeginTime", static_cast<uint64_t>(f.logic_begin_ms.load(std::memory_order_relaxed)));
  DumpU64(out, "m_cullEndTime", static_cast<uint64_t>(f.logic_end_ms));
  DumpU64(out, "m_cullTime", static_cast<uint64_t>(f.logic_duration_ms));
  DumpU64(out, "m_cullFrame", static_cast<uint64_t>(f.logic_frame_count));
  DumpU64(out, "m_renderBeginTime", static_cast<uint64_t>(f.render_begin_ms));
  DumpU64(out, "m_renderEndTime", static_cast<uint64_t>(f.render_end_ms));
  DumpU64(out, "m_renderTime", static_cast<uint64_t>(f.render_duration_ms));
  DumpU64(out, "m_renderFrame", static_cast<uint64_t>(f.render_frame_count));
  DumpInt(out, "m_runningMode", f.threading_mode);
  *out += kDumpCloseLine;
}

// Joins the diagnostics status, state machine, graphics and frame blocks in that order. A block
// whose source is null is left out without a marker, and a null view gives an empty string.
std::string BuildEngineParamDump(IMapView* view) {
  std::string out;
  if (view == nullptr) return out;
  // The smart pointer declared in the condition holds the service until the status text has been
  // appended.
  if (vitrel::SmartPtr<IMapViewDiagnostics> diagnostics = DiagnosticsOf(view)) out += diagnostics->dumpViewStatus();
  if (vitrel::StateMachine* states = view->getStateMachine()) AppendStateMachine(&out, *states);
  vitrel::Framework* framework = view->GetMapEnv();
  // A framework may have no render system; the graphics block is then missing while the frame
  // block still follows.
  if (framework != nullptr && framework->GetRenderSystem() != nullptr) {
    AppendGraphicsParameter(&out, *framework->GetRenderSystem());
  }
  if (framework != nullptr) AppendFrameParameter(&out, *framework);
  return out;
}

// Copies the text into a block from the engine's allocator and leaves it to the holder of `out`,
// who must release it through that same allocator. On failure `out` is untouched; on success an
// earlier pointer in it is overwritten, not freed.
bool StoreEngineParamDump(const std::string& text, EngineParamDumpOut* out) {
  if (out == nullptr) return false;
  // One byte more for the terminator: "abc" takes 4 bytes and reports a length of 3. An empty text
  // still gets a block of 1 byte, so the stored pointer is not null after success.
  char* block = static_cast<char*>(vitrel::MemAlloc(text.size() + 1));
  if (block == nullptr) return false;
  memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  // The length leaves out the terminator and is held in 32 bits.
  out->length = static_cast<int32_t>(text.size());
  out->text = block;
  return true;
}

// Builds the statistics as one JSON object. Adding an item passes its ownership to the parent, so
// the root ends up owning the whole tree. Only a null result returns false; a null view still
// gives all the top-level keys, with empty arrays or zeros where the figures would be.
bool DumpRenderStatistics(IMapView* view, RenderStatisticsResult* result) {
  if (result == nullptr) return false;
  cJSON* root = cJSON_CreateObject();
  // The render engine of this build keeps no batch or timing lists: their
  // arrays stay empty, and the single-batch array holds only its totals.
  const char* always[] = {"batchInfo", "singleBatchInfo", "LayoutTime", "CullTime", "KeyFunc", "AsynTask"};
  // cJSON keeps the order of insertion, so these six keys open the printed text.
  for (const char* name : always) cJSON_AddItemToObject(root, name, cJSON_CreateArray());
  cJSON* totals = cJSON_CreateObject();
  JsonAddInt(totals, "name", -1);
  JsonAddInt(totals, "batchNum", 0);
  JsonAddInt(totals, "PrimNum", 0);
  // Finds the array the loop above attached to the root, so it must run after that loop.
  cJSON_AddItemToArray(cJSON_GetObjectItemCaseSensitive(root, "singleBatchInfo"), totals);

  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  vitrel::RenderSystem* system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  cJSON* video = cJSON_CreateArray();
  // Without a render system "video_mem" is still written, as an empty array.
  if (system != nullptr) {
    const vitrel::RenderSystemParameter& p = system->GetParameter();
    // The first element holds the overall figures and the ones after it describe single traces; a
    // reader can tell them apart by the "total" and "name" keys.
    cJSON* total = cJSON_CreateObject();
    const int32_t vbo = p.m_groups[vitrel::kStatVertexBuffer].current.load(std::memory_order_relaxed);
    const int32_t ibo = p.m_groups[vitrel::kStatIndexBuffer].current.load(std::memory_order_relaxed);
    const int32_t tbo = p.m_groups[vitrel::kStatTexture].current.load(std::memory_order_relaxed);
    const int32_t fbo = p.m_groups[vitrel::kStatRenderTarget].current.load(std::memory_order_relaxed);
    // Comes from its own counter and is not the sum of the four figures after it, so the numbers
    // may differ.
    JsonAddInt(total, "total", p.m_usedBytes.load(std::memory_order_relaxed));
    JsonAddInt(total, "total_vbo", vbo);
    JsonAddInt(total, "total_ibo", ibo);
    JsonAddInt(total, "total_tbo", tbo);
    JsonAddInt(total, "total_fbo", fbo);
    cJSON_AddItemToArray(video, total);
    for (int32_t i = 0; i < vitrel::kGraphTraceCount; ++i) {
      const vitrel::GraphTraceInfo* entry = p.m_traceTable[i].load(std::memory_order_acquire);
      if (entry == nullptr) continue;
      cJSON* item = cJSON_CreateObject();
      // cJSON copies the string, so the tree does not depend on the trace entry afterwards.
      cJSON_AddStringToObject(item, "name", entry->name.c_str());
      JsonAddInt(item, "vbo", entry->current[vitrel::kStatVertexBuffer].load(std::memory_order_relaxed));
      JsonAddInt(item, "ibo", entry->current[vitrel::kStatIndexBuffer].load(std::memory_order_relaxed));
      JsonAddInt(item, "tbo", entry->current[vitrel::kStatTexture].load(std::memory_order_relaxed));
      JsonAddInt(item, "fbo", entry->current[vitrel::kStatRenderTarget].load(std::memory_order_relaxed));
      cJSON_AddItemToArray(video, item);
    }
  }
  cJSON_AddItemToObject(root, "video_mem", video);
  // Held until the function returns, as nearly all sections below ask it for figures.
  vitrel::SmartPtr<IMapViewDiagnostics> diagnostics = DiagnosticsOf(view);
  cJSON* caches = cJSON_CreateArray();
  if (diagnostics != nullptr) {
    std::vector<MapViewCacheFigures> figures;
    diagnostics->getCacheFigures(&figures);
    for (const MapViewCacheFigures& figure : figures) {
      cJSON* item = cJSON_CreateObject();
      cJSON_AddStringToObject(item, "name", figure.name);
      // The key itself comes from the figure, so the objects in this array can have different key
      // names.
      JsonAddInt(item, figure.level1Key, figure.level1Count);
      JsonAddInt(item, "tile-count", figure.tileCount);
      cJSON_AddItemToArray(caches, item);
    }
  }
  cJSON_AddItemToObject(root, "CacheInfo", caches);

  cJSON* frameInfo = cJSON_CreateArray();
  cJSON* frame = cJSON_CreateObject();
  // Taken as a pointer so that a missing framework can be told apart; both frame counts are then
  // 0.
  const vitrel::FrameRecord* record = framework != nullptr ? &framework->GetFrameRecord() : nullptr;
  JsonAddInt(frame, "cull_frame", record != nullptr ? static_cast<double>(record->logic_frame_count) : 0);
  JsonAddInt(frame, "render_frame", record != nullptr ? static_cast<double>(record->render_frame_count) : 0);
  JsonAddInt(frame, "refresh_from", diagnostics != nullptr ? diagnostics->getRefreshFrom() : 0);
  JsonAddInt(frame, "refresh_reason", diagnostics != nullptr ? diagnostics->getRefreshReason() : 0);
  // The cast drops any fraction: 59.9 is written as 59.
  JsonAddInt(frame, "real_fps", diagnostics != nullptr ? static_cast<int32_t>(diagnostics->getRealFps()) : 0);
  JsonAddInt(frame, "render_fps", diagnostics != nullptr ? diagnostics->getViewRenderFps() : 0);
  JsonAddInt(frame, "device_fps", diagnostics != nullptr ? diagnostics->getDeviceFps() : 0);
  JsonAddInt(frame, "one_percent_low_fps", 0);
  JsonAddInt(frame, "frame_loss_rate", diagnostics != nullptr ? diagnostics->getFrameLossRate() : 0.0);
  cJSON_AddItemToArray(frameInfo, frame);
  cJSON_AddItemToObject(root, "FrameInfo", frameInfo);
  // Without a label service the label count is not known: no entry.
  cJSON* labels = cJSON_CreateArray();
  int32_t labelCount = 0;
  // The return value separates an unknown count from a count of zero: a known 0 gives one object
  // with label_count 0, an unknown count gives an empty array.
  if (diagnostics != nullptr && diagnostics->getLabelCount(&labelCount)) {
    cJSON* item = cJSON_CreateObject();
    JsonAddInt(item, "label_count", labelCount);
    cJSON_AddItemToArray(labels, item);
  }
  cJSON_AddItemToObject(root, "LableInfo", labels);
  // Without a pipeline nothing runs: no effects, no clustered lighting.
  MapViewEffectFigures effects;
  // Reset on failure, so values that a failed call may have left in the struct do not reach the
  // output.
  if (diagnostics == nullptr || !diagnostics->getEffectFigures(&effects)) effects = MapViewEffectFigures();
  cJSON* lights = cJSON_CreateArray();
  cJSON* light = cJSON_CreateObject();
  JsonAddInt(light, "enable", effects.clusterLighting ? 1 : 0);
  JsonAddInt(light, "light_count", effects.clusterLightCount);
  cJSON_AddItemToArray(lights, light);
  cJSON_AddItemToObject(root, "ClusterLight", lights);
  cJSON* engine = cJSON_CreateArray();
  // The whole object depends on the state machine: without one "EngineState" is an empty array,
  // even if the effect figures were obtained.
  if (vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr) {
    // Shifts the wanted bit down to position 0 and masks the rest. A running word of 2560 (512 +
    // 2048) has bits 9 and 11 set, so bloom and shadow give 1 and fog, bit 12, gives 0.
    auto bit = [](uint32_t word, uint32_t index) { return static_cast<double>((word >> index) & 1u); };
    const uint32_t effect = effects.effect;
    const uint32_t running = effects.effectRunning;
    cJSON* state = cJSON_CreateObject();
    cJSON_AddNumberToObject(state, "effect", effect);
    cJSON_AddNumberToObject(state, "effect_running", running);
    // The two light flags are read from the word of requested features, while the other bit flags
    // come from the running word. A light can thus show 1 without the frame running it.
    cJSON_AddNumberToObject(state, "point_light", bit(effect, kDumpEffectPointLightBit));
    cJSON_AddNumberToObject(state, "spot_light", bit(effect, kDumpEffectSpotLightBit));
    cJSON_AddNumberToObject(state, "reflection", bit(running, kDumpRunningReflectionBit));
    cJSON_AddNumberToObject(state, "shadow", bit(running, kDumpRunningShadowBit));
    cJSON_AddNumberToObject(state, "fog", bit(running, kDumpRunningFogBit));
    cJSON_AddNumberToObject(state, "landmark", 1);
    // The answer of the diagnostics' rule check, separate from "prezpass" below, which is the
    // running bit; the two can differ.
    cJSON_AddNumberToObject(state, "prez", diagnostics != nullptr && diagnostics->matchesPrezRule() ? 1 : 0);
    cJSON_AddNumberToObject(state, "resolution", static_cast<double>(states->GetFloat(vitrel::kFloatStateDensity)));
    cJSON_AddNumberToObject(state, "prezpass", bit(running, kDumpRunningPrezBit));
    cJSON_AddNumberToObject(state, "bloom", bit(running, kDumpRunningBloomBit));
    cJSON_AddNumberToObject(state, "fxaa", bit(running, kDumpRunningFxaaBit));
    cJSON_AddNumberToObject(state, "ssao", bit(running, kDumpRunningSsaoBit));
    cJSON_AddNumberToObject(state, "fsr", bit(running, kDumpRunningFsrBit));
    cJSON_AddNumberToObject(state, "rain", bit(running, kDumpRunningRainBit));
    cJSON_AddNumberToObject(state, "hdr", effects.hdr ? 1 : 0);
    cJSON_AddNumberToObject(state, "msaa", states->GetBool(vitrel::kBoolStateMsaa) ? 1 : 0);
    cJSON_AddNumberToObject(state, "grade", states->GetInt(vitrel::kIntStatePerfGrade));
    cJSON_AddNumberToObject(state, "lane_Preformance_Level", states->GetInt(kDumpIntLanePerformance));
    cJSON_AddNumberToObject(state, "flight_mode", static_cast<double>(states->GetFloat(vitrel::kFloatStateCenterRate)));
    cJSON_AddItemToArray(engine, state);
  }
  cJSON_AddItemToObject(root, "EngineState", engine);
  cJSON* fluency = cJSON_CreateArray();
  std::vector<std::string> lines;
  // Without diagnostics, or when the call returns false, the array stays empty and any lines left
  // in the vector are ignored.
  if (diagnostics != nullptr && diagnostics->getFluencyRecords(&lines)) {
    for (const std::string& line : lines) {
      cJSON* item = cJSON_CreateObject();
      cJSON_AddStringToObject(item, "fluency_statistics", line.c_str());
      cJSON_AddItemToArray(fluency, item);
    }
  }
  cJSON_AddItemToObject(root, "FluencyStatistics", fluency);
  cJSON* showMap = cJSON_CreateArray();
  // Unlike the fluency array, this one always holds an object; its text is empty without
  // diagnostics.
  cJSON* showItem = cJSON_CreateObject();
  cJSON_AddStringToObject(showItem, "showMap_statistics",
                          diagnostics != nullptr ? diagnostics->getShowMapText().c_str() : "");
  cJSON_AddItemToArray(showMap, showItem);
  cJSON_AddItemToObject(root, "ShowMapStatistics", showMap);
  // The map-data trace text is empty in this build: no "MapDataTraceInfo".
  char* printed = cJSON_PrintUnformatted(root);
  result->engineId = view != nullptr ? view->getEngineId() : 0;
  // Printing returns null when cJSON cannot allocate; the text is then empty and the function
  // still returns true.
  result->text = printed != nullptr ? printed : "";
  // The printed text is an allocation apart from the tree, so it is released separately, and only
  // after the assignment above has read it. Deleting the root then frees all the items attached to
  // it.
  cJSON_free(printed);
  cJSON_Delete(root);
  return true;
}

// Message entry point: `data` is the business-data record and `context` the address of an observer
// pointer. False means that the record or its view is missing; having no observer still counts as
// success.
bool RenderStatisticsInfo_Msg_Functor(void* data, void* context) {
  auto* record = static_cast<MapBusinessDataPayload*>(data);
  if (record == nullptr || record->view == nullptr) return false;
  RenderStatisticsResult result;
  DumpRenderStatistics(record->view, &result);
  // Two levels of indirection, and either may be null: the context itself or the observer pointer
  // it leads to.
  IMapBusinessDataObserver* observer = context != nullptr ? *static_cast<IMapBusinessDataObserver**>(context) : nullptr;
  // The result is a local of this function, so the observer may use the pointer only during the
  // call and has to copy what it wants to keep.
  if (observer != nullptr) observer->onBusinessDataResult(record->type, nullptr, &result);
  return true;
}

}  // namespace veld
