/*
 * Passes initialisation, shutdown and both render system lookups on to a holder created in the
 * constructor, so the holder exists for the context's whole life.
 */
#include "map_modules/framework/device/map_render_context.h"

#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/render_system_holder.h"

namespace veld {

CMapRenderContext::CMapRenderContext(CGLRenderDevice* device, int32_t vendor, int32_t deviceId)
    : m_device(device), m_holder(std::make_unique<RenderSystemHolder>(vendor, deviceId)) {}

// Defined here because unique_ptr needs the complete RenderSystemHolder type to delete it, and the
// header only declares it.
CMapRenderContext::~CMapRenderContext() = default;

CMapRenderSystem* CMapRenderContext::getMapRenderSystem() const { return m_holder->getRenderSystem(); }

vitrel::RenderSystem* CMapRenderContext::getRenderSystem() const { return m_holder->getRenderBackend(); }

bool CMapRenderContext::init() { return m_holder->initRenderSystem(); }

bool CMapRenderContext::uninit() { return m_holder->shutdownRenderSystem(); }

}  // namespace veld
