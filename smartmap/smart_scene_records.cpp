#include "smartmap/smart_scene_records.h"

#include <memory>

namespace smartmap {

namespace {

template <typename T>
vitrel::Value PostureValue(T value, uint32_t kind) {
  vitrel::Value made;
  made.SetBytes(&value, sizeof value, kind);
  return made;
}

}  // namespace

qtk::shared_ptr<vitrel::Variants> CZvSmartMapPostureData::buildPostureMsgContent(uint32_t engineId,
                                                                                 const std::string& name,
                                                                                 int32_t value, bool flag) {
  std::unique_ptr<vitrel::Variants> list = std::make_unique<vitrel::Variants>();
  list->Add(PostureValue(engineId, kPostureValueUint32));
  vitrel::Value text;
  text.SetBytes(name.data(), static_cast<uint32_t>(name.size()), kPostureValueString);
  list->Add(text);
  list->Add(PostureValue(value, kPostureValueInt32));
  for (double centre : m_mapCenter) list->Add(PostureValue(centre, kPostureValueDouble));
  for (float projection : m_projectionCenter) list->Add(PostureValue(projection, kPostureValueFloat));
  for (float zoom : {m_fZoomLevel, m_fRegionMaxZoom, m_fRegionMinZoom}) {
    list->Add(PostureValue(zoom, kPostureValueFloat));
  }
  for (double edge : m_regionBox) list->Add(PostureValue(edge, kPostureValueDouble));
  for (float angle : {m_fRollAngle, m_fThirdAngle, m_fPitchAngle}) list->Add(PostureValue(angle, kPostureValueFloat));
  for (double edge : m_overviewArea) list->Add(PostureValue(edge, kPostureValueDouble));
  list->Add(PostureValue(static_cast<uint8_t>(flag ? 1 : 0), kPostureValueBool));
  return vitrel::Variants::MakeShared(list.release());
}

}  // namespace smartmap
