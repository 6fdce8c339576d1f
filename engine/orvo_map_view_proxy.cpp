#include "engine/orvo_map_view_proxy.h"

#include <stdio.h>

#include "engine/orvo_engine_callback.h"

namespace {

void ProxyAppendString(std::string* out, const std::string& text) {
  out->push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out->append(escaped);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}

void ProxyAppendNumber(std::string* out, double value) {
  char text[32];
  snprintf(text, sizeof text, "%.17g", value);
  out->append(text);
}

void ProxyAppendKey(std::string* out, const char* key) {
  if (out->back() != '{') out->push_back(',');
  ProxyAppendString(out, key);
  out->push_back(':');
}

void ProxyAppendInts(std::string* out, const std::vector<int32_t>& values) {
  out->push_back('[');
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out->push_back(',');
    out->append(std::to_string(values[i]));
  }
  out->push_back(']');
}

void ProxyAppendStrings(std::string* out, const std::vector<std::string>& values) {
  out->push_back('[');
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out->push_back(',');
    ProxyAppendString(out, values[i]);
  }
  out->push_back(']');
}

}  // namespace

std::string OrvoIndoorBuildingText(const veld::MapIndoorBuilding& building) {
  std::string out = "{";
  ProxyAppendKey(&out, "name");
  ProxyAppendString(&out, building.name);
  ProxyAppendKey(&out, "id");
  ProxyAppendString(&out, building.id);
  ProxyAppendKey(&out, "floorName");
  ProxyAppendString(&out, building.floorName);
  ProxyAppendKey(&out, "value1");
  ProxyAppendNumber(&out, building.value1);
  ProxyAppendKey(&out, "text4");
  ProxyAppendString(&out, building.text4);
  ProxyAppendKey(&out, "text5");
  ProxyAppendString(&out, building.text5);
  ProxyAppendKey(&out, "floors");
  ProxyAppendInts(&out, building.floors);
  ProxyAppendKey(&out, "floorNames");
  ProxyAppendStrings(&out, building.floorNames);
  ProxyAppendKey(&out, "floorAliases");
  ProxyAppendStrings(&out, building.floorAliases);
  ProxyAppendKey(&out, "floorIds");
  ProxyAppendInts(&out, building.floorIds);
  ProxyAppendKey(&out, "value2");
  ProxyAppendNumber(&out, building.value2);
  out.push_back('}');
  return out;
}

std::string OrvoPoiListText(const std::vector<veld::MapClickPoi>& pois) {
  std::string out = "[";
  for (size_t i = 0; i < pois.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('{');
    ProxyAppendKey(&out, "id");
    ProxyAppendString(&out, pois[i].id);
    ProxyAppendKey(&out, "name");
    ProxyAppendString(&out, pois[i].name);
    ProxyAppendKey(&out, "x");
    ProxyAppendNumber(&out, pois[i].x);
    ProxyAppendKey(&out, "y");
    ProxyAppendNumber(&out, pois[i].y);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

OrvoMapViewProxy::OrvoMapViewProxy(IOrvoEngineCallback* callback) : m_callback(callback) {}

OrvoMapViewProxy::~OrvoMapViewProxy() {}

veld::IMapObserverTarget* OrvoMapViewProxy::observerTarget() const {
  qtk::AutoLock lock(m_mutex);
  return m_target;
}

bool OrvoMapViewProxy::requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                                         std::vector<uint8_t>* out) {
  if (m_callback == nullptr) return false;
  return m_callback->requireCharBitmap(engineId, chars, count, fontSize, out);
}

bool OrvoMapViewProxy::requireCharsWidths(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                                          std::vector<uint8_t>* out) {
  if (m_callback == nullptr) return false;
  return m_callback->requireCharsWidths(engineId, chars, count, fontSize, out);
}

bool OrvoMapViewProxy::requireMapResource(int32_t engineId, const char* name, std::vector<uint8_t>* out) {
  if (m_callback == nullptr) return false;
  const std::string copy = name != nullptr ? name : "";
  return m_callback->requireMapResource(engineId, copy.c_str(), out);
}

void OrvoMapViewProxy::cancelRequireMapData(int32_t engineId, const char* key) {
  if (m_callback != nullptr) m_callback->cancelRequireMapData(engineId, key);
}

void OrvoMapViewProxy::onMapClick(int32_t engineId, const veld::MapClickResult& result) {
  if (m_callback == nullptr) return;
  if (result.kind == veld::kMapClickBlank) {
    m_callback->onMapBlandClick(engineId, result.x, result.y);
  } else if (result.kind == veld::kMapClickPois) {
    m_callback->onMapPOIClick(engineId, OrvoPoiListText(result.pois));
  }
}

void OrvoMapViewProxy::onMapRender(int32_t engineId, int32_t stage) {
  if (m_callback != nullptr) m_callback->onMapRender(engineId, stage);
}

void OrvoMapViewProxy::onIndoorActivity(int32_t engineId, const veld::MapIndoorEvent& event) {
  if (m_callback == nullptr || event.type != veld::kMapIndoorBuildingActivity) return;
  const std::string text = event.building != nullptr ? OrvoIndoorBuildingText(*event.building) : std::string();
  m_callback->OnIndoorBuildingActivity(engineId, veld::kMapIndoorBuildingActivity, text);
}

void OrvoMapViewProxy::setObserverTarget(veld::IMapObserverTarget* target) {
  qtk::AutoLock lock(m_mutex);
  if (m_target != nullptr) m_target->onObserverDetached(this);
  m_target = target;
}
