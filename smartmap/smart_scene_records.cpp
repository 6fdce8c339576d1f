#include "smartmap/smart_scene_records.h"

#include <memory>

#include "qtk/dyobj_json.h"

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
                                                                                 const std::string& name, int32_t value,
                                                                                 bool flag) {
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

std::string BuildTimelinePostureJson(const CZvSmartMapTimelineData& timeline) {
  qtk::dyobj::DyobjJsonBuffer buffer;
  qtk::dyobj::DyobjJsonWriter writer(buffer);
  const CZvSmartMapPostureStep empty;
  const CZvSmartMapPostureStep& step = timeline.m_pStep ? *timeline.m_pStep : empty;
  writer.StartObject();
  writer.Key("name");
  writer.String(timeline.m_strName.data(), static_cast<rapidjson::SizeType>(timeline.m_strName.size()));
  writer.Key("posture");
  writer.StartObject();
  writer.Key("delay");
  writer.Int(step.m_nDelay);
  writer.Key("duration");
  writer.Int(step.m_nDuration);
  writer.Key("pitch");
  writer.Int(step.m_nPitch);
  writer.Key("heading");
  // A heading that is not a finite number is written as 0.
  writer.Double(step.m_fHeading == step.m_fHeading && step.m_fHeading - step.m_fHeading == 0.0 ? step.m_fHeading : 0.0);
  writer.Key("zoomto");
  writer.Int(step.m_nZoomTo);
  writer.Key("moveto");
  writer.String(timeline.m_strMoveTo.data(), static_cast<rapidjson::SizeType>(timeline.m_strMoveTo.size()));
  writer.Key("extendinfo");
  writer.String(timeline.m_strExtendInfo.data(), static_cast<rapidjson::SizeType>(timeline.m_strExtendInfo.size()));
  writer.EndObject();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace smartmap
