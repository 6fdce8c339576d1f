/*
 * Maps a vendor to a render back end and drives the render engine's system of that kind through
 * its life. The constructor only creates the system; init() brings it up and installs the shader
 * techniques, and uninit() shuts it down. m_initialized gates the frame calls: until init()
 * succeeds they do nothing, and beginFrame() and endFrame() return false.
 */
#include "map_modules/framework/device/map_render_system.h"

#include <GLES2/gl2.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/gles/gl_texture.h"
#include "render/gles/render_system_factory.h"
#include "render/shading/generated_technique.h"
#include "techniques/renderer_technique_library.h"

namespace veld {

// Several vendors share a log name but differ in kind, so branch on the kind and not on the name:
// vendors 2, 4 and 6 all log "OpenGLES2" with kinds 7, 2 and 8.
RenderBackend RenderBackendOfVendor(int32_t vendor) {
  switch (vendor) {
    case 1:
      return {"OpenGLES3", 3};
    case 2:
      return {"OpenGLES2", 7};
    case 3:
      return {"Metal", 4};
    case 4:
      return {"OpenGLES2", 2};
    case 5:
      return {"Vulkan", 6};
    case 6:
      return {"OpenGLES2", 8};
    default:
      return {"OpenGLES2", 2};
  }
}

CMapRenderSystem::CMapRenderSystem(int32_t vendor, int32_t version) {
  const RenderBackend backend = RenderBackendOfVendor(vendor);
  m_logName = backend.logName;
  m_kind = backend.kind;
  (void)version;  // the render engine's factory serves every device alike
  // Adopts the creator's reference (null for kinds the engine lacks).
  m_renderSystem = vitrel::SmartPtr<vitrel::RenderSystem>::Adopt(
      vitrel::CreateRenderSystem(static_cast<vitrel::RenderSystemVersion>(m_kind)));
  m_initialized = false;
  MapLogPrint(kMapLogInfo, "maps", __func__, __LINE__, "[this=%p]渲染方式:%s", this, m_logName);
}

// Drops this object's reference; Destroy() is called in uninit(), not here.
CMapRenderSystem::~CMapRenderSystem() { m_renderSystem = nullptr; }

void CMapRenderSystem::setSurfaceSize(int32_t width, int32_t height) {
  // The viewport keeps 16-bit sizes: out-of-range values are clamped.
  auto clamp16 = [](int32_t v) -> int16_t { return static_cast<int16_t>(v < 0 ? 0 : (v > 32767 ? 32767 : v)); };
  // A bare cast would wrap: 40000 would become -25536, while the clamp gives 32767.
  m_surfaceWidth = clamp16(width);
  m_surfaceHeight = clamp16(height);
}

bool CMapRenderSystem::beginFrame() {
  // No null check is needed: init() sets the flag only after it has found a render system.
  if (m_initialized) m_renderSystem->BeginFrame();
  return m_initialized;
}

bool CMapRenderSystem::endFrame() {
  if (m_initialized) m_renderSystem->EndFrame();
  return m_initialized;
}

void CMapRenderSystem::reclaimResources(int32_t budgetMs) {
  if (m_initialized) m_renderSystem->ReclaimResources(budgetMs);
}

bool CMapRenderSystem::init() {
  // False here means "already running", not a failure; isInitialized() tells the two apart.
  if (m_initialized) return false;
  if (m_renderSystem == nullptr) {
    MapLogReport("maps", __func__, __LINE__, "[this=%p]no render system for %s (kind %d)", this, m_logName, m_kind);
    return false;
  }
  if (m_kind == 1 || m_kind == 3) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    MapLogPrint(kMapLogInfo, "maps", __func__, __LINE__, "gl_version = %s", version != nullptr ? version : "");
    // Only a parsed major of 1 or 2 is refused. With any other result the decision is left to
    // Initialize() below.
    const int32_t major = vitrel::ParseGLVersion(version);
    if (major == 1 || major == 2) {
      // An OpenGL ES 3 render system cannot run on this context.
      MapLogReport("maps", __func__, __LINE__, "[this=%p]opengl context version not surpport 3.0!", this);
      return false;
    }
  }
  m_initialized = m_renderSystem->Initialize(nullptr, 0);
  if (!m_initialized) {
    MapLogReport("maps", __func__, __LINE__, "[this=%p]rendersys init failed, errorcode = %d", this,
                 m_renderSystem->GetLastErrorCode());
    return false;
  }
  // The shaders of the map's render items (areas, lines, traffic, arrows,
  // buildings) come from the renderer technique library.
  if (!vitrel::InstallTechniqueLibrary(m_renderSystem->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary())) {
    MapLogReport("maps", __func__, __LINE__, "[this=%p]renderer techniques not installed", this);
  }
  return m_initialized;
}

bool CMapRenderSystem::uninit() {
  if (m_initialized) {
    // The reference is kept after Destroy(), so a later init() gets past its null check and calls
    // Initialize() again.
    m_renderSystem->Destroy();
    m_initialized = false;
  }
  return true;
}

}  // namespace veld
