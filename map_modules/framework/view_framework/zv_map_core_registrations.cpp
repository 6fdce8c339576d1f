#include "map_modules/framework/view_framework/zv_map_core_registrations.h"

#include "canvas/overlay_mesh_effect_factories.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_point_lights.h"
#include "map_base/plugins/map_core_creators.h"
#include "map_base/roads/effect/line_build_adapter.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "render/base/engine_tables.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/render_pipeline.h"

void CZvMapCoreRegistrations::TakeComponentTable(vitrel::Framework* framework, vitrel::ComponentTable* table,
                                                 CorePointLights* lights, int32_t engineId) {
  // The map core finds the view's components through its user parameters,
  // which enter the table in the engine object table; the creators of
  // effects, parsers, parameter buffers and render styles by data type go
  // into it.
  if (lights->GetComponentTable() == nullptr) lights->SetComponentTable(engineId, table);
  if (lights->GetComponentTable() != table) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]the view's user parameters hold another component table", m_logOwner);
  }
  m_tableEngine = engineId;
  m_tableSlot = lights->GetComponentTableSlot();
  // The line effects' builder of road and line batches.
  if (table->Find(maco::LineEffectFactoryId()) == nullptr) {
    table->Add(maco::LineEffectFactoryId(), maco::MakeWideLineEffectFactory().Get());
  }
  // The render-effect creators of the overlay mesh builders.
  if (canvas_2d::LookupOverlayMeshCreator(table, canvas_2d::kOverlayMeshRenderers) == nullptr) {
    canvas_2d::RegisterOverlayMeshEffectCreators(table);
  }
  // The layout-rule factory of the view: the road, traffic and subway line
  // batches take their layout rules from it as they expand.
  if (!m_layoutRules) {
    auto rules = vitrel::MakeSmart<maco::LayoutRuleFactoryControler>(framework, table);
    if (rules->Start()) {
      m_layoutRules = rules;
    } else {
      VELD_LOGW(kFrameworkLogTag, "[this=%p]no layout-rule factory", m_logOwner);
    }
  }
  if (!maco::RegisterMapCoreCreators(framework, table)) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]map-core creators not registered", m_logOwner);
  }
}

void CZvMapCoreRegistrations::RegisterBaseMapStyles(vitrel::Framework* framework, const ZvStyleAccess& access) {
  vitrel::ServiceTable services(framework);
  if (!services.IsOpen() || m_standardStyles || m_roadStyles) return;
  // Line widths follow the screen density the view's controller set from
  // the device's attributes, as the frame saw it: the look-ups run as tiles
  // expand on the map worker.
  auto cache = vitrel::MakeSmart<CZvBaseMapStyleCache>(access, [framework]() { return maco::FrameDensity(framework); });
  // A look-up registered before the view's (a test's) keeps its place.
  auto standard = vitrel::MakeSmart<CZvStandardStyles>(cache);
  if (services.Add(maco::kStandardStyleLookupService, standard.Get())) m_standardStyles = standard;
  auto roads = vitrel::MakeSmart<CZvRoadLineStyles>(cache);
  if (services.Add(maco::kRoadLineStyleLookupService, roads.Get())) m_roadStyles = roads;
}

void CZvMapCoreRegistrations::InitRenderPipeline(vitrel::Framework* framework) const {
  vitrel::RenderView* view = framework != nullptr ? framework->GetRenderView() : nullptr;
  if (view == nullptr || view->GetRenderQueueSet() != nullptr) return;
  // A static link keeps the pipeline library's own registration out.
  if (vitrel::GetRenderPipelineFactory() == nullptr) vitrel::RenderPipeline::RegisterFactory();
  vitrel::RenderPipelineBase* pipeline = view->CreatePipeline();
  if (pipeline == nullptr) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]no render pipeline", m_logOwner);
    return;
  }
  view->SetMainPipeline(pipeline);
  // The camera the control set handed to the render view; later camera
  // switches go to this pipeline (the render view's default one).
  view->SetCamera(view->GetCamera(), pipeline);
}

void CZvMapCoreRegistrations::Release(vitrel::Framework* framework, CorePointLights* lights) {
  m_sceneOperations = maco::SceneOperationRegistry();
  vitrel::ServiceTable services(framework);
  if (m_standardStyles) services.Remove(maco::kStandardStyleLookupService);
  if (m_roadStyles) services.Remove(maco::kRoadLineStyleLookupService);
  m_standardStyles = nullptr;
  m_roadStyles = nullptr;
  maco::UnregisterMapCoreCreators(framework);
  m_layoutRules = nullptr;
  // The lights' entry leaves the engine object table with its table.
  if (m_tableEngine != kNoEngine && lights->GetComponentTableId() == m_tableEngine) {
    lights->SetComponentTable(CorePointLights::kNoComponentTable, nullptr);
  }
  m_tableEngine = kNoEngine;
}

vitrel::ComponentTable* CZvMapCoreRegistrations::GetComponentTable() const {
  if (m_tableEngine == kNoEngine) return nullptr;
  vitrel::SmartPtr<vitrel::RefCounted> found = vitrel::EngineObjectTable::Find(m_tableEngine, m_tableSlot);
  // The entry keeps the table alive after this reference goes.
  return dynamic_cast<vitrel::ComponentTable*>(found.Get());
}
