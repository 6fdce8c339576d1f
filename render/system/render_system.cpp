#include "render/system/render_system.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/engine_assert.h"
#include "render/base/log.h"
#include "render/system/clear_technique_library.h"
#include "render/system/render_context.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"

namespace vitrel {

namespace {

constexpr int kRsysCommandPoolCapacity = 2048;

}  // namespace

RenderSystem::RenderSystem(RenderSystemVersion version) : ledger_(m_parameter, error_record_) {
  m_parameter.m_version = version;
  render_command_pool_ = MakeSmart<RecycleObjectPool>(0, kRsysCommandPoolCapacity);
}

RenderSystem::~RenderSystem() {
  ENGINE_ASSERT(render_command_pool_ != nullptr);
  render_command_pool_->Clear();
  render_command_pool_.Reset();
  ReleaseRetainedPrograms();
  render_context_.Reset();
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

bool RenderSystem::ExportPipelineCache(std::vector<uint8_t>* out) {
  if (out != nullptr) out->clear();
  return false;
}

bool RenderSystem::ImportPipelineCache(const uint8_t* /*data*/, size_t /*size*/) { return false; }

RenderCommand* RenderSystem::CreateRenderObject() {
  // The pool lives from the constructor to the destructor.
  ENGINE_ASSERT(render_command_pool_ != nullptr);
  if (RecycleObject* pooled = render_command_pool_->Acquire()) return static_cast<RenderCommand*>(pooled);
  SmartPtr<RenderCommand> command = MakeSmart<RenderCommand>();
  command->SetPool(render_command_pool_.Get());
  return command.Detach();  // the caller's reference
}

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
  auto entry = retained_programs_.try_emplace(program);
  if (entry.second) entry.first->second = program;
}

void RenderSystem::ReleaseRetainedPrograms() {
  if (retained_programs_.empty()) return;
  retained_programs_.clear();
}

void RenderSystem::BeginFrameStatistics() { ledger_.BeginFrame(); }

void RenderSystem::EndFrameStatistics() { ledger_.EndFrame(); }

void RenderSystem::RecordError(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  error_record_.SetV(code, format, args);
  va_end(args);
}

}  // namespace vitrel
