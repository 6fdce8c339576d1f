/*
 * Turns style records into the tables of one lane scene. Both entry points end in Apply, which
 * looks the scene up by its id on each call, so no scene pointer is kept between styles.
 * SetStyleManager first picks the lane render records out of the manager's main set, while
 * SetSpecialRecords hands its list on as it came.
 */
#include "map_modules/framework/view_framework/controllers/zv_lane_style_consumer.h"

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_registry.h"
#include "map_lane/render/scene/lane_builtin_styles.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

void CZvLaneStyleConsumer::SetSpecialRecords(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records) {
  Apply(records);
}

void CZvLaneStyleConsumer::SetStyleManager(maco::StyleManager* manager) {
  std::vector<vitrel::SmartPtr<maco::StyleRecord>> records;
  // A null manager or a missing record set counts as zero rows, so Apply still runs, with an empty
  // list.
  maco::StyleRecordRegistry* set = manager != nullptr ? manager->GetRecordSet() : nullptr;
  const int32_t rows = set != nullptr ? set->GetRowCount() : 0;
  for (int32_t row = 0; row < rows; ++row) {
    vitrel::SmartPtr<maco::StyleRecord> record = set->GetRefAt(row, maco::kStyleRecordSetMain);
    if (record && record->GetType() == maco::kStyleKindLaneRender) records.push_back(std::move(record));
  }
  Apply(records);
}

void CZvLaneStyleConsumer::Apply(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records) {
  vitrel::Framework* framework = m_view != nullptr ? m_view->GetRenderFramework() : nullptr;
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return;
  vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(m_sceneId);
  // The cast yields null for an empty result or a scene of another type, and ApplyLaneStyleRecords
  // then receives that null.
  lane::ApplyLaneStyleRecords(dynamic_cast<lane::CZvLaneRenderScene*>(found.Get()), records);
}
