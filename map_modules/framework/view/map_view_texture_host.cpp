/*
 * Answers the texture binder's requests by passing them to the map view and converting the replies
 * into the binder's types. Texture bytes come through the proxy of the view's posting part, style
 * facts from its styling part or the style records, and deferred work goes to its logical
 * executor. The only state is the borrowed view pointer; each method checks it and gives false, 0
 * or a default value when it is null.
 */
#include "map_modules/framework/view/map_view_texture_host.h"

#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_posting.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "render/base/state_machine.h"

namespace veld {

// Output is reset before the proxy is looked up, so a missing proxy or an unknown `restype` leaves
// `bytes` empty and the version 0. A reply counts as success only when the proxy reports true and
// also delivered bytes.
bool MapViewTextureHost::RequestResource(TextureResourceRequest* request, std::vector<uint8_t>* bytes) {
  if (request == nullptr || bytes == nullptr) return false;
  bytes->clear();
  request->version = 0;
  MapViewProxyImpl* proxy = m_view != nullptr ? m_view->parts().posting.proxyImpl() : nullptr;
  if (proxy == nullptr) return false;
  MapResourceRequest out;
  switch (request->restype) {
    case maco::kResTypeHost:
      out.kind = kMapResourceHost;
      break;
    case maco::kResTypeStyle:
      out.kind = kMapResourceModel3d;
      break;
    case maco::kResTypeIconPack:
      out.kind = kMapResourceIcon;
      break;
    default:
      return false;
  }
  out.resourceId = request->type;
  if (request->name != nullptr) out.name = request->name;
  out.option = request->variant;
  int32_t status = 0;
  return proxy->requireMapResource(out, bytes, &status) && !bytes->empty();
}

std::string MapViewTextureHost::GetTrafficTextureName() {
  CMapStyle* style = m_view != nullptr ? m_view->parts().styling.getMapStyle() : nullptr;
  const std::string name = style != nullptr ? style->getTmcResourceName() : std::string();
  return !name.empty() ? name : std::string(maco::kDefaultTrafficTextureName);
}

bool MapViewTextureHost::PostToLogicThread(std::function<void()> work, int32_t delayMillis) {
  if (m_view == nullptr || !work || m_view->parts().posting.messageProxy() == nullptr) return false;
  // A delay of zero or less posts with 0; casting -1 to unsigned long would turn it into an
  // enormous delay.
  m_view->postTask(kExecutorLogical, work, static_cast<unsigned long>(delayMillis > 0 ? delayMillis : 0), nullptr);
  return true;
}

int32_t MapViewTextureHost::GetResourceSetHash() {
  CMapStyle* style = m_view != nullptr ? m_view->parts().styling.getMapStyle() : nullptr;
  return style != nullptr ? style->getResourceSetHash() : 0;
}

bool MapViewTextureHost::GetTmcLineStyle(int32_t styleId, TmcLineStyle* out) {
  if (m_view == nullptr || out == nullptr) return false;
  // `record` must stay in scope until the last read, because `table` and `line` are plain pointers
  // into what it refers to. `out` is written only after both casts succeed, so a false return
  // leaves it untouched.
  vitrel::SmartPtr<maco::StyleRecord> record =
      maco::GetStyleRecordRef(m_view->GetMapEnv(), static_cast<int32_t>(kTmcStyleCategory), styleId, 0, false, 0);
  auto* table = dynamic_cast<maco::StyleRecordTable*>(record.Get());
  if (table == nullptr) return false;
  // The record's first level item carries the line's colours and width.
  auto* line = dynamic_cast<maco::StyleLevelItem*>(table->GetRecordList(0));
  if (line == nullptr) return false;
  out->kind = table->GetType();
  out->fillColor = line->fillColor;
  out->borderColor = line->strokeColor;
  out->width = line->width;
  return true;
}

MapModeState MapViewTextureHost::GetMapModeState() {
  return m_view != nullptr ? m_view->getMapModeTimeState(false) : MapModeState();
}

bool MapViewTextureHost::IsAltTmcPaletteOn() {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  return states != nullptr && states->GetBool(maco::kBoolStateTmcAltPalette);
}

}  // namespace veld
