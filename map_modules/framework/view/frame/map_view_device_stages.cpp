#include "map_modules/framework/view/frame/map_view_device_stages.h"

#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "render/pipeline/base_view.h"

namespace veld {

namespace {

constexpr char kDeviceLinkTagMaps[] = "maps";

}  // namespace

MapViewDeviceStages::MapViewDeviceStages(CMapView& view, vitrel::BaseView* baseView)
    : MapViewDeviceSide(baseView), m_view(view) {}

MapViewDeviceStages::~MapViewDeviceStages() {}

bool MapViewDeviceStages::CanRender() {
  vitrel::BaseView* baseView = getBaseView();
  if (baseView == nullptr) return true;
  if (MapBaseViewImpl* container = dynamic_cast<MapBaseViewImpl*>(baseView)) return container->logicStep();
  return m_view.parts().frameStep.CanRender(true);
}

bool MapViewDeviceStages::isReadyToDraw() { return getBaseView() == nullptr || m_view.parts().resources.isReady(); }

void MapViewDeviceStages::setSurfaceBuffers(int32_t depthBits, int32_t stencilBits, int32_t samples,
                                            bool aloneOnSurface) {
  m_view.parts().frameStep.setSurfaceBuffers(depthBits, stencilBits, samples, aloneOnSurface);
}

void MapViewDeviceStages::bindRenderTarget() { m_view.parts().frameStep.bindRenderTarget(); }

void MapViewDeviceStages::unbindRenderTarget() { m_view.parts().frameStep.unbindRenderTarget(); }

bool MapViewDeviceStages::Render(int32_t frameArg) { return m_view.parts().frameStep.Render(frameArg); }

int32_t MapViewDeviceStages::Blend() { return m_view.parts().frameStep.Blend(); }

void MapViewDeviceStages::onPausedFrame(int32_t /*arg*/) { m_view.parts().frameStep.applyHostCommands(); }

bool MapViewDeviceStages::onDeviceMessage(const std::shared_ptr<MapViewMessage>& message) {
  return m_view.parts().deviceHooks.onDeviceMessage(message);
}

void MapViewDeviceStages::changeContextScale(float scale) { m_view.parts().deviceHooks.changeContextScale(scale); }

void MapViewDeviceStages::setRenderResumeFlg(bool flag, const RenderPauseDebugInfo& /*info*/) {
  VELD_LOGI(kDeviceLinkTagMaps, "[this=%p][engineid=%d]render %s not applied", static_cast<void*>(&m_view),
            m_view.getEngineId(), flag ? "resume" : "pause");
}

void MapViewDeviceStages::onMessage(int32_t type, int32_t engineId, int32_t /*value*/) {
  m_view.parts().deviceHooks.onMessage(type, engineId);
}

bool MapViewDeviceStages::getFirstFrameFlag() { return m_view.parts().deviceHooks.getFirstFrameFlag(); }

}  // namespace veld
