/*
 * Forwards memory accounting and frame statistics to the ledger and formatted errors to the error
 * record, and gives back ends without a pipeline cache a default that refuses both directions.
 * Retained programs gather in a map until one call drops them all.
 */
#include "render/system/render_system.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/log.h"

namespace vitrel {

bool RenderSystem::ExportPipelineCache(std::vector<uint8_t>* out) {
  if (out != nullptr) out->clear();
  return false;
}

bool RenderSystem::ImportPipelineCache(const uint8_t* /*data*/, size_t /*size*/) { return false; }

int32_t RenderSystem::AllocGraphicsMemory(int32_t size, int32_t flag, GPUResourceType type, int32_t trace_id) {
  return ledger_.Alloc(size, flag, type, trace_id);
}

void RenderSystem::FreeGraphicsMemory(int32_t size, GPUResourceType type, int32_t trace_id) {
  ledger_.Free(size, type, trace_id);
}

bool RenderSystem::SetGraphTraceInfo(uint16_t trace_id, const std::string& name) {
  return ledger_.SetTraceName(trace_id, name);
}

const GraphTraceInfo* RenderSystem::GetGraphTraceInfo(int32_t trace_id) const { return ledger_.GetTraceInfo(trace_id); }

int32_t RenderSystem::CalcTextureMemorySize(const TextureDesc& desc) {
  return GpuMemoryLedger::CalcTextureMemorySize(desc);
}

void RenderSystem::RetainProgram(RefCounted* program) {
  if (program == nullptr) return;
  // Inserts an empty pointer first, so the reference is taken only for a new key: a program
  // retained three times in a frame has one entry and one reference.
  auto entry = retained_programs_.try_emplace(program);
  if (entry.second) entry.first->second = program;
}

void RenderSystem::ReleaseRetainedPrograms() {
  if (retained_programs_.empty()) return;
  // A program whose last reference was held here is destroyed by this call.
  retained_programs_.clear();
}

void RenderSystem::BeginFrameStatistics() { ledger_.BeginFrame(); }

void RenderSystem::EndFrameStatistics() { ledger_.EndFrame(); }

void RenderSystem::RecordError(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // SetV may consume args, so the list cannot be read again afterwards.
  error_record_.SetV(code, format, args);
  va_end(args);
}

}  // namespace vitrel
