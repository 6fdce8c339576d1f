/*
 * Packs camera settings for the host in two forms, a variants message for a document's posture and
 * JSON text for a timeline step. The message path copies the record's fields into one
 * SmartPostureFigures and leaves the packing to BuildPostureContent. The JSON path writes straight
 * into a buffer, and neither path changes its record.
 */
#include "smartmap/smart_scene_records.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "qtk/dyobj_json.h"
#include "smartmap/smart_posture.h"

namespace smartmap {

qtk::shared_ptr<vitrel::Variants> CZvSmartMapPostureData::buildPostureMsgContent(uint32_t engineId,
                                                                                 const std::string& name, int32_t value,
                                                                                 bool flag) {
  SmartPostureFigures figures;
  std::copy(std::begin(m_mapCenter), std::end(m_mapCenter), figures.mapCenter);
  std::copy(std::begin(m_projectionCenter), std::end(m_projectionCenter), figures.projectionCenter);
  // The slots are told apart by position only: current zoom, then maximum before minimum, so an
  // untouched record gives 0, 20, 3.
  const float zooms[] = {m_fZoomLevel, m_fRegionMaxZoom, m_fRegionMinZoom};
  std::copy(std::begin(zooms), std::end(zooms), figures.zoomLevels);
  std::copy(std::begin(m_regionBox), std::end(m_regionBox), figures.movableArea);
  const float angles[] = {m_fRollAngle, m_fThirdAngle, m_fPitchAngle};
  std::copy(std::begin(angles), std::end(angles), figures.angles);
  std::copy(std::begin(m_overviewArea), std::end(m_overviewArea), figures.overviewArea);
  return BuildPostureContent(engineId, name, value, figures, flag);
}

std::string BuildTimelinePostureJson(const CZvSmartMapTimelineData& timeline) {
  qtk::dyobj::DyobjJsonBuffer buffer;
  qtk::dyobj::DyobjJsonWriter writer(buffer);
  // m_pStep can be reset by its owner; the defaults then stand in, so each key is still written,
  // with 0 as its number.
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
  // NaN fails the comparison with itself, and infinity minus infinity is NaN, so both end up as 0;
  // JSON has no form for either.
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
