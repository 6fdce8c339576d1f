// The body of the indoor POI labels (zv_indoor_poi_labels.h): it reads the
// per-view framework that holds it.
#include "labels/point/point_label_factory.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/style/style_record.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_poi_labels.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"

namespace {

// The low word of a style list's id is its sub key, bits 32 to 47 its main
// key.
constexpr uint32_t kZvIndoorKeyShift = 32;
// For example, id 0x0000000500000012 splits into main key 5 and sub key 0x12 (18). Bits 16 to 31
// and 48 to 63 are dropped.
constexpr uint64_t kZvIndoorKeyMask = 0xFFFF;

}  // namespace

CZvIndoorPoiLabel::~CZvIndoorPoiLabel() = default;

// A null label or one of another type gives 0, because the cast then yields null.
uint64_t ZvIndoorPoiLabelBuilding(veld::BaseLabelItem* label) {
  auto* indoor = dynamic_cast<CZvIndoorPoiLabel*>(label);
  return indoor != nullptr ? indoor->GetBuildingId() : 0;
}

CZvIndoorPoiLabels::~CZvIndoorPoiLabels() = default;

// Builds the label in two stages: the style keys taken from the style list's id initialise it,
// then the request's text, position and ids are filled in. The result is null without a framework,
// point labels, a style provider or a style list, and also when the initialisation fails, so
// callers must check it.
vitrel::SmartPtr<veld::BaseLabelItem> CZvIndoorPoiLabels::CreateIndoorPoiLabel(
    const maco::IndoorPoiLabelRequest& request) {
  veld::ViewPointLabels* points = m_framework != nullptr ? m_framework->GetPointLabels() : nullptr;
  maco::LabelStyleProvider* provider = points != nullptr ? points->GetProvider() : nullptr;
  if (provider == nullptr || request.style_list == nullptr) return vitrel::SmartPtr<veld::BaseLabelItem>();
  const uint64_t key = request.style_list->GetId();
  const uint32_t keyA = static_cast<uint32_t>((key >> kZvIndoorKeyShift) & kZvIndoorKeyMask);
  const uint32_t keyB = static_cast<uint32_t>(key & kZvIndoorKeyMask);
  auto label = vitrel::MakeSmart<CZvIndoorPoiLabel>();
  label->SetLabelType(maco::kIndoorPoiLabelType);
  if (!veld::PointLabelFactory::Init(label.Get(), provider, keyA, keyB, 0, veld::kMapCoreLabelBaseState, 0,
                                     request.style_level, -1, -1)) {
    // The half-made label is released here with its last reference.
    return vitrel::SmartPtr<veld::BaseLabelItem>();
  }
  label->SetUtf8Text(request.name.c_str(), nullptr, false, nullptr);
  label->name = request.name;
  label->SetWorldPosition(static_cast<double>(request.world_x), static_cast<double>(request.world_y),
                          request.base_height);
  label->m_buildingId = request.building_hash;
  label->m_poiId = request.poi_id;
  label->m_styles = request.style_manager;
  // The returned pointer takes its own reference before the local one lets go, so the label
  // outlives this call.
  return vitrel::SmartPtr<veld::BaseLabelItem>(label.Get());
}

// Labels of other types are ignored, and a null code keeps the earlier one; an empty string is
// what clears it.
void CZvIndoorPoiLabels::SetMetricCode(veld::BaseLabelItem* label, const char* code) {
  auto* indoor = dynamic_cast<CZvIndoorPoiLabel*>(label);
  if (indoor == nullptr || code == nullptr) return;
  indoor->metricCode = code;
}
