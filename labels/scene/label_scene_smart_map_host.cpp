/*
 * Connects the smart-map label set to the view. Each call goes from the scene to its user
 * parameters, which Unbind sets to null, so every getter tests them again and keeps no pointer
 * from an earlier call. Two free functions serve taps: PickSmartMapLabel asks the set for the
 * label under a point, and SmartMapTapItem turns the record and label found into a map data item.
 */
#include "labels/scene/label_scene_smart_map_host.h"

#include <string.h>

#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "labels/scene/label_scene.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

// Engine parameters the set reads: integer 44 (the map's smart state),
// tagged 39 (the click's feature code, text) and 38 (its three
// coordinates, doubles).
constexpr int32_t kSmartMapStateParameter = 44;
constexpr int32_t kClickFeatureCodeValue = 39;
constexpr int32_t kClickPositionValue = 38;
// The level of the labels' world positions.
constexpr int kTapWorldLevel = 20;

// Overwrites both click fields each time, so nothing of an earlier click remains in the settings
// when the engine holds none.
void ReadClickValues(const vitrel::StateMachine& states, veld::SmartMapLabelSettings* s) {
  s->clickFeatureCode = states.GetValue(kClickFeatureCodeValue).ToString();
  const vitrel::Value& position = states.GetValue(kClickPositionValue);
  const void* data = position.Data();
  // The bytes are copied raw, so the kind, the exact size and a non-null pointer are all checked
  // first. A vector of another size would otherwise be read past its end or fill only part of the
  // array.
  if (position.GetKind() == vitrel::kValueVec3d && position.GetSize() == sizeof s->clickPosition && data != nullptr) {
    memcpy(s->clickPosition, data, sizeof s->clickPosition);
  } else {
    s->clickPosition[0] = s->clickPosition[1] = s->clickPosition[2] = 0.0;
  }
}

}  // namespace

// Refreshes m_settings in place and returns a reference to it, so a caller that keeps the
// reference sees the values change at the next call. Once the scene has no user parameters, the
// last values are returned unchanged.
const veld::SmartMapLabelSettings& LabelSceneSmartMapHost::settings() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  if (params != nullptr) {
    // Copied only when the smart map's service changed them.
    params->GetServiceLinks().GetSmartLabelFields().snapshot(&m_settings, &m_fieldsVersion);
    // These have no version check and are read at every call. They are written after the snapshot,
    // so they win over whatever it put in the same fields.
    const veld::MapModeState& state = params->getMapModeState();
    m_settings.mapMode = state.mapMode;
    m_settings.mapTime = state.mapTime;
    m_settings.mapState = state.mapState;
    if (const vitrel::StateMachine* states = params->GetStateMachine()) {
      m_settings.parameter44 = states->GetInt(kSmartMapStateParameter);
      ReadClickValues(*states, &m_settings);
    }
  }
  return m_settings;
}

// The mark goes to the shared fields in the user parameters; m_settings is not changed here.
void LabelSceneSmartMapHost::markCardRequestSent() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  if (params != nullptr) params->GetServiceLinks().GetSmartLabelFields().markCardRequestSent();
}

veld::SmartMapCardService* LabelSceneSmartMapHost::cardService() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr ? params->GetServiceLinks().GetSmartLabelFields().cardService() : nullptr;
}

veld::SmartMapEventService* LabelSceneSmartMapHost::eventService() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr ? params->GetServiceLinks().GetSmartLabelFields().eventService() : nullptr;
}

veld::SmartMapRecordService* LabelSceneSmartMapHost::recordService() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr ? params->GetServiceLinks().GetSmartLabelFields().recordService() : nullptr;
}

// Names label content as the source of the refresh, where a style change in the scene uses
// kSourceStyle.
void LabelSceneSmartMapHost::refreshLabelsImmediately() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  if (params == nullptr) return;
  params->GetLabelState().GetRefreshController()->refreshLabelImmediately(RefreshLabelController::kSourceLabelContent);
}

veld::BaseLabelItemRef LabelSceneSmartMapHost::copyLabel(veld::BaseLabelItem* label) {
  // The cast gives null both for a null label and for a label of another kind, so both end in an
  // empty reference.
  auto* point = dynamic_cast<PointLabelItem*>(label);
  if (point == nullptr) return veld::BaseLabelItemRef();
  vitrel::SmartPtr<PointLabelItem> copy = PointLabelFactory::CloneFrom(point);
  return copy ? veld::BaseLabelItemRef(copy.Get()) : veld::BaseLabelItemRef();
}

bool LabelSceneSmartMapHost::screenPosition(veld::BaseLabelItem* label, int32_t* x, int32_t* y) {
  auto* point = dynamic_cast<PointLabelItem*>(label);
  if (point == nullptr || m_scene == nullptr) return false;
  int32_t rect[4] = {0, 0, 0, 0};
  // On failure x and y are left as they were. On success each is the middle of two rectangle
  // elements, halved before they are added so that the sum cannot overflow. Each half drops its
  // fraction: edges 11 and 21 give 5 + 10 = 15.
  if (!point->screen().GetCardScreenRect(m_scene->GetFramework(), rect)) return false;
  *x = rect[0] / 2 + rect[2] / 2;
  *y = rect[1] / 2 + rect[3] / 2;
  return true;
}

veld::MapDataPtr SmartMapTapItem(const veld::SmartMapPoiRecord& record, const veld::BaseLabelItem& label) {
  auto item = vitrel::MakeSmart<veld::PointData>();
  item->placemarkId = !record.identifier.empty() ? record.identifier : record.name;
  item->setName(record.name);
  item->priority = record.priority;
  item->styleState = record.state;
  // The point stands where the label stands: the label's world position as
  // longitude, latitude and height (the record's position field holds the
  // label's place on the screen, no place on the map).
  double x = 0.0, y = 0.0;
  label.GetPosition(&x, &y);
  PixelToLonLat(kTapWorldLevel, x, y, item->position.x, item->position.y);
  const auto* point = dynamic_cast<const PointLabelItem*>(&label);
  // Only point labels have a height of their own; another kind gives its anchor height.
  item->position.z = point != nullptr ? point->height : label.anchor_height;
  // Assigning by key means that a later entry with the same key replaces the earlier one.
  for (const auto& entry : record.properties.entries()) item->properties[entry.first] = entry.second;
  return item;
}

veld::MapDataPtr PickSmartMapLabel(LabelScene* scene, float x, float y, float radius, veld::BaseLabelItemRef* picked) {
  SmartMapLabelSet* set = scene != nullptr ? scene->GetSmartMapLabelSet() : nullptr;
  if (set == nullptr) return veld::MapDataPtr();
  veld::BaseLabelItemRef hit;
  veld::SmartMapPoiRecordRef record = set->pickLabel(scene->GetFramework(), std::string(), x, y, radius, &hit);
  // The item needs both the record and the label, so either one missing counts as no hit. `picked`
  // is then left untouched, and a caller should test the returned item rather than `picked`.
  if (!record || !hit) return veld::MapDataPtr();
  if (picked != nullptr) *picked = hit;
  return SmartMapTapItem(*record, *hit);
}

}  // namespace veld
