// The render system's life: its construction with the render command pool,
// the render manager it makes at initialisation with the clear techniques,
// its shutdown, and the render commands it hands out. These are the
// render system's operations that reach the parts above its header (the
// manager, the technique libraries, the commands); the rest is in
// render_system.cpp.
#include "qtk/engine_assert.h"
#include "render/system/clear_technique_library.h"
#include "render/system/render_context.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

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

RenderCommand* RenderSystem::CreateRenderObject() {
  // The pool lives from the constructor to the destructor.
  ENGINE_ASSERT(render_command_pool_ != nullptr);
  if (RecycleObject* pooled = render_command_pool_->Acquire()) return static_cast<RenderCommand*>(pooled);
  SmartPtr<RenderCommand> command = MakeSmart<RenderCommand>();
  command->SetPool(render_command_pool_.Get());
  return command.Detach();  // the caller's reference
}

}  // namespace vitrel
