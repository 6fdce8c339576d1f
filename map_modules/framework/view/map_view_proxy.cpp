/*
 * Routes the map core's requests either to the host proxy or to the view's style service, and
 * drops them quietly when the target is gone. styleService() is the common gate for the style
 * side: it yields null without a view or once shutdown() has run. shutdown() also clears the host
 * pointer, which closes the other route. Buffers from the style service end in TakeBuffer, which
 * copies them if wanted and frees them.
 */
#include "map_modules/framework/view/map_view_proxy.h"

#include <stdlib.h>

#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "style/service/orvo_srv_style_base.h"
#include "style/service/style_service_constants.h"

namespace veld {

namespace {

constexpr char kProxyLogTag[] = "maps";
// The style service's loader of three-dimensional model resources.
constexpr int32_t kModelResourceType = 1;

// Moves a malloc'ed buffer of the style service into `out`.
bool TakeBuffer(uint8_t* data, int32_t size, std::vector<uint8_t>* out) {
  // The buffer is freed on success and failure alike, so callers must not use it afterwards. A
  // null `out` turns the call into a check that content exists. Null data or a size of 0 fails and
  // leaves `out` as it was.
  const bool ok = data != nullptr && size > 0;
  if (ok && out != nullptr) out->assign(data, data + size);
  free(data);
  return ok;
}

}  // namespace

// Does not look at the shutdown flag, so the id stays available for as long as the view pointer is
// set.
int32_t MapViewProxyImpl::engineId() const { return m_view != nullptr ? m_view->getEngineId() : 0; }

COrvoSrvStyleBase* MapViewProxyImpl::styleService() const {
  return m_view != nullptr && !m_shutdown ? m_view->getStyleService() : nullptr;
}

void MapViewProxyImpl::hostNotify(int32_t engineId, int32_t first, int32_t second) {
  if (m_proxy != nullptr) m_proxy->onProxyNotify(engineId, first, second);
}

void MapViewProxyImpl::hostRequest(int32_t engineId, int64_t a, int64_t b, int64_t c, int64_t d) {
  if (m_proxy != nullptr) m_proxy->onProxyRequest(engineId, a, b, c, d);
}

bool MapViewProxyImpl::requireMapResource(const MapResourceRequest& request, std::vector<uint8_t>* out,
                                          int32_t* status) {
  // The status is reset to 0 and not written again here; failure is reported through the return
  // value alone.
  if (status != nullptr) *status = 0;
  if (out == nullptr) return false;
  switch (request.kind) {
    case kMapResourceHost:
      return m_proxy != nullptr && m_proxy->requireMapResource(engineId(), request.name.c_str(), out);
    case kMapResourceModel3d: {
      COrvoSrvStyleBase* style = styleService();
      if (style == nullptr) return false;
      uint8_t* data = nullptr;
      // `data` starts as null, so a loader that leaves it untouched makes TakeBuffer report
      // failure.
      const int32_t size =
          style->LoadModelResource(kModelResourceType, request.name, request.resourceId, &data, request.option);
      return TakeBuffer(data, size, out);
    }
    case kMapResourceIcon: {
      COrvoSrvStyleBase* style = styleService();
      if (style == nullptr) return false;
      style_service::IconRequest icon;
      // For icons the resource id selects the icon kind, and the request's option is not used.
      icon.kind = request.resourceId;
      icon.name = request.name;
      int32_t size = 0;
      uint8_t* data = style->LoadIconsByKind(icon, &size);
      return TakeBuffer(data, size, out);
    }
    default:
      return false;
  }
}

bool MapViewProxyImpl::requireStyle(int32_t source, const char* name) {
  COrvoSrvStyleBase* style = styleService();
  if (style == nullptr) return false;
  if (source == kStyleRequestByName) {
    std::string file;
    if (name != nullptr) {
      file = name;
    } else {
      // Safe to dereference: a non-null style service implies that the view is set.
      MapModeState state = m_view->getMapModeTimeState(false);
      file = style->GetStyleName(state, 0, false);
    }
    if (file.empty()) return false;
    uint8_t* data = nullptr;
    const int32_t size = style->LoadResByName(file, style_service::kAssetStyleFile, &data, nullptr);
    // The loaded bytes are discarded; the caller learns only whether the style file had content.
    return TakeBuffer(data, size, nullptr);
  }
  if (source == kStyleRequestIcon && name != nullptr) {
    style_service::IconRequest icon;
    icon.name = name;
    int32_t size = 0;
    return TakeBuffer(style->LoadIconsByKind(icon, &size), size, nullptr);
  }
  return false;
}

void MapViewProxyImpl::requireStyleData(const maco::RequireStyleParam& param) {
  if (COrvoSrvStyleBase* style = styleService()) style->GetCustomStyles().RequireStyleDataInner(&param, false);
}

void MapViewProxyImpl::requireMapRender(int32_t reason) {
  if (m_view != nullptr && !m_shutdown) m_view->RequireMapRender(reason);
}

void MapViewProxyImpl::onSendBehaviorLog(int32_t engineId, int32_t channel) {
  VELD_LOGI(kProxyLogTag, "[this=%p][engineid=%d]onSendBehaviroLog, channel:%d", this, engineId, channel);
}

void MapViewProxyImpl::addFpsRequest(int32_t reason, int32_t rate) {
  if (m_shutdown || m_view == nullptr || m_view->getFramework() == nullptr) return;
  // A request counts as accepted once the view has a framework, even if it has no FPS controller
  // to take it. A rejected one changes neither the count nor the last rate.
  ++m_fpsRequests;
  m_lastFpsRate = rate;
  if (MapViewFPSController* fps = m_view->getFPSController()) fps->addFpsRequest(reason, rate);
}

}  // namespace veld
