// What the engine's diagnostic dumps read of a map view: its status text,
// statistics records, render request figures, device rates, the effects
// of its pipeline, its label count and the cache counts of its tile layers.
#include "map_modules/framework/view/frame/map_view_diagnostics.h"

#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/config/view_component_context.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_material_table.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/poi/poi_plugin.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_plugin.h"
#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "map_modules/framework/view/frame/frame_measurement.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/frame/map_view_state_dumper.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace veld {

namespace {

// The status record is constructed with this marker.
constexpr int32_t kDiagRecordCreated = 3647851;

// The component of a tile layer service in the view's component table.
template <typename Interface>
Interface* DiagLayerInterface(vitrel::ComponentTable* table, int32_t componentId) {
  // A view without a component table has none of the tile layers: each lookup answers null here
  // and the callers skip that layer, so they need no table check of their own.
  if (table == nullptr) return nullptr;
  // The table keeps the host, and so the interface, for the framework's life.
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(componentId);
  return vitrel::QueryComponentAs<Interface>(host.Get(), Interface::kKey).Get();
}

// The style the view shows now, through its map-core user parameters.
maco::StyleManager* DiagCurrentStyle(vitrel::Framework* framework) {
  // Each link of this chain can be missing, and the first missing one ends it in null. Callers
  // have to test the result before they ask it for a material table.
  CoreUserParameter* user = maco::GetCoreUserParameter(framework);
  maco::StyleProvider* provider = user != nullptr ? user->GetZoomColorStore().GetStyleProvider() : nullptr;
  return provider != nullptr ? provider->GetCurrentStyle() : nullptr;
}

// The view's component table (null when it has none); false when the
// framework has no state machine to name it.
bool DiagComponentTable(vitrel::Framework* framework, vitrel::SmartPtr<maco::ViewComponentContext>* table) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // False and a null table are different answers. Callers stop on false, but with true and a null
  // table they go on: every layer lookup then gives null, while fillLayerStatus still reaches the
  // group version, which comes from the style and not from the table.
  if (states == nullptr) return false;
  *table = maco::FindViewComponentContext(states->GetInt(vitrel::kIntStateComponentTable));
  return true;
}

// The two counts share a type, so swapping them compiles without a warning: cached entries come
// first, tiles second. Fields not set here keep the defaults of MapViewCacheFigures.
MapViewCacheFigures DiagCacheFigures(const char* name, int32_t level1, int32_t tiles) {
  MapViewCacheFigures figures;
  figures.name = name;
  figures.level1Count = level1;
  figures.tileCount = tiles;
  return figures;
}

}  // namespace

// Only a reference is kept, and nearly every getter goes through it, so the view has to outlive
// this object.
MapViewDiagnostics::MapViewDiagnostics(IMapViewOwner& view) : m_view(view) {}

// Defined here and not in the header, because the header only forward-declares MapViewStateDumper
// and std::unique_ptr needs the complete type to delete it.
MapViewDiagnostics::~MapViewDiagnostics() = default;

// The dumper gets a pointer to the view itself, not to this object. A second call replaces the
// earlier dumper, so pointers taken from getStateDumper before it no longer hold.
void MapViewDiagnostics::createStateDumper() { m_stateDumper = std::make_unique<MapViewStateDumper>(&m_view); }

// From here on collectViewState takes its branch without a dumper, and getStateDumper answers
// null.
void MapViewDiagnostics::releaseStateDumper() { m_stateDumper.reset(); }

bool MapViewDiagnostics::getEffectFigures(MapViewEffectFigures* out) {
  vitrel::Framework* framework = m_view.GetMapEnv();
  // The cast doubles as a check: a framework whose queue set is not a RenderPipeline has no
  // effects to report and ends in false below.
  auto* pipeline =
      framework != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(framework->GetRenderQueueSet()) : nullptr;
  vitrel::PipelineContext* context = pipeline != nullptr ? pipeline->GetContext() : nullptr;
  // A context that is not null implies a pipeline that is not null, which is why the lines below
  // use pipeline unchecked. On false nothing has been written to out.
  if (out == nullptr || context == nullptr) return false;
  vitrel::PipelineSettings& settings = pipeline->GetSettings();
  // The first word comes from the pipeline's settings and the next from its context. They are kept
  // in separate fields because the two sources need not agree.
  out->effect = settings.frame_flags;
  out->effectRunning = *context->GetFeatureWord();
  out->hdr = settings.post_effects.GetHighDynamicRange();
  out->clusterLighting = context->IsClusterLighting();
  out->clusterLightCount = context->GetGridLightCount();
  return true;
}

// False covers two cases, a rule that does not match and a view without user parameters; the
// caller can't tell them apart.
bool MapViewDiagnostics::matchesPrezRule() {
  CZvMapUserParameter* parameters = m_view.getFrameworkEnv();
  return parameters != nullptr && parameters->MatchesModeRule();
}

bool MapViewDiagnostics::getLabelCount(int32_t* out) {
  LabelsManager* labels = FindViewLabelsManager(m_view.GetMapEnv());
  // On false the target keeps its old value, so a view without a labels manager is not reported as
  // one with zero labels.
  if (out == nullptr || labels == nullptr) return false;
  *out = labels->GetLaidOutCount();
  return true;
}

void MapViewDiagnostics::getCacheFigures(std::vector<MapViewCacheFigures>* out) {
  if (out == nullptr) return;
  // Cleared before the first early return, so a view without a state machine yields an empty list
  // and not the figures of an earlier call.
  out->clear();
  vitrel::Framework* framework = m_view.GetMapEnv();
  vitrel::SmartPtr<maco::ViewComponentContext> table;
  if (!DiagComponentTable(framework, &table)) return;
  if (auto* road = DiagLayerInterface<maco::RoadSceneInterface>(table.Get(), maco::RoadSceneComponent::ComponentId())) {
    // The road interface reports through unsigned out parameters, hence the zero start values here
    // and the casts to the signed figures below.
    uint32_t tiles = 0, level1 = 0, traffic = 0;
    road->GetGridCount(&tiles);
    road->GetCacheCount(&level1, nullptr, maco::kRoadDataType);
    road->GetCacheCount(&traffic, nullptr, maco::kRoadTrafficDataType);
    // One road layer gives two entries that share its tile count. With 12 tiles, 30 cached road
    // entries and 8 cached traffic entries the list gets Road 30/12 and Road-Tmc 8/12.
    out->push_back(DiagCacheFigures("Road", static_cast<int32_t>(level1), static_cast<int32_t>(tiles)));
    out->push_back(DiagCacheFigures("Road-Tmc", static_cast<int32_t>(traffic), static_cast<int32_t>(tiles)));
  }
  if (auto* subway =
          DiagLayerInterface<maco::SubwaySceneInterface>(table.Get(), maco::SubwayPlugin::ComponentTypeId())) {
    uint32_t tiles = 0, level1 = 0;
    subway->GetGridCount(&tiles);
    subway->GetCacheCount(&level1, nullptr, maco::kSubwayDataType);
    MapViewCacheFigures figures = DiagCacheFigures("Subway", static_cast<int32_t>(level1), static_cast<int32_t>(tiles));
    // Subway is the one entry here that sets its own key for the level 1 count; the other four
    // keep the default of the struct.
    figures.level1Key = "level1_count";
    out->push_back(figures);
  }
  if (auto* standard =
          DiagLayerInterface<maco::StandardSceneInterface>(table.Get(), maco::StandardPlugin::ComponentTypeId())) {
    // The standard and POI interfaces count in int32_t and return the grid count directly, so no
    // casts are needed here.
    int32_t level1 = 0;
    standard->GetCacheCount(&level1, nullptr);
    out->push_back(DiagCacheFigures("Standard", level1, standard->GetGridCount()));
  }
  if (auto* poi = DiagLayerInterface<maco::PoiSceneInterface>(table.Get(), maco::PoiPlugin::ComponentTypeId())) {
    int32_t level1 = 0;
    poi->GetCacheCount(&level1, nullptr);
    out->push_back(DiagCacheFigures("Poi", level1, poi->GetGridCount()));
  }
}

void MapViewDiagnostics::fillLayerStatus(MapViewStatusRecord* record) {
  if (record == nullptr) return;
  vitrel::Framework* framework = m_view.GetMapEnv();
  vitrel::SmartPtr<maco::ViewComponentContext> table;
  // Without a state machine the whole record stays as it was, the group version included, although
  // that value does not depend on the table.
  if (!DiagComponentTable(framework, &table)) return;
  if (auto* road = DiagLayerInterface<maco::RoadSceneInterface>(table.Get(), maco::RoadSceneComponent::ComponentId())) {
    uint32_t tiles = 0;
    road->GetGridCount(&tiles);
    record->roadTileTotal = static_cast<int32_t>(tiles);
    // This flag and the tile total are separate calls on the layer, so they describe one frame
    // only as long as the layer does not change in between.
    record->roadLayout = road->AreAllGridsReady();
    record->roadVersion = static_cast<int32_t>(road->GetDataVersion(maco::kRoadDataType));
  }
  if (auto* standard =
          DiagLayerInterface<maco::StandardSceneInterface>(table.Get(), maco::StandardPlugin::ComponentTypeId())) {
    record->standardTileTotal = standard->GetGridCount();
    record->regionLayout = standard->AreAllGridsReady();
  }
  if (auto* poi = DiagLayerInterface<maco::PoiSceneInterface>(table.Get(), maco::PoiPlugin::ComponentTypeId())) {
    record->poiTileTotal = poi->GetGridCount();
  }
  // Placed outside the layer blocks: the group version belongs to the current style and is filled
  // even when the view has none of the tile layers.
  if (maco::StyleManager* style = DiagCurrentStyle(framework)) {
    if (CZvStyleMaterialTable* material = style->GetMaterialTable()) {
      record->groupVersion = static_cast<int32_t>(material->GetGroupVersion());
    }
  }
}

void MapViewDiagnostics::collectViewState(MapViewDebugInfo& record) {
  if (m_stateDumper) {
    m_stateDumper->fillDebugInfo(record);
  } else {
    // Without a dumper only the marker changes and the data fields stay as the caller left them.
    // The release store makes earlier writes to the record visible to a reader that loads this
    // marker with acquire.
    record.m_marker.store(kDebugInfoFilling, std::memory_order_release);
  }
}

std::string MapViewDiagnostics::dumpViewStatus() {
  MapViewDebugInfo record;
  // Set before the collecting step, which then overwrites it: without a dumper the text is made
  // from a record marked kDebugInfoFilling. The formatting function is static, so that case still
  // yields a text.
  record.m_marker.store(kDiagRecordCreated, std::memory_order_release);
  collectViewState(record);
  return MapViewStateDumper::dumpDebugInfo(record);
}

bool MapViewDiagnostics::getFluencyRecords(std::vector<std::string>* out) {
  FluencyStatistics* statistics = m_view.getFluencyStatistics();
  // Success needs at least one record in the list, so statistics that hold nothing yet count as a
  // failure.
  return statistics != nullptr && statistics->GetRecords(out) && out != nullptr && !out->empty();
}

std::string MapViewDiagnostics::getShowMapText() {
  std::string text;
  // Without statistics the text stays empty; there is no separate error result.
  if (FluencyStatistics* statistics = m_view.getFluencyStatistics()) statistics->getShowMap().GetShowMapStr(&text);
  return text;
}

int32_t MapViewDiagnostics::getRefreshFrom() {
  MapViewFPSController* fps = m_view.getFPSController();
  // Zero also stands for a view without a controller, here and in getRefreshReason.
  return fps != nullptr ? fps->getLastReason() : 0;
}

int32_t MapViewDiagnostics::getRefreshReason() {
  MapViewFPSController* fps = m_view.getFPSController();
  return fps != nullptr ? fps->getUpFpsReason() : 0;
}

int32_t MapViewDiagnostics::getViewRenderFps() { return m_view.getRenderFps(); }

float MapViewDiagnostics::getRealFps() {
  IRenderOperator* renderOperator = m_view.getRenderOperator();
  // The operator is asked by device id, here and in getDeviceFps. Without an operator both answer
  // zero and not a negative marker.
  return renderOperator != nullptr ? renderOperator->getRealRenderFps(m_view.getDeviceId()) : 0.0f;
}

int32_t MapViewDiagnostics::getDeviceFps() {
  IRenderOperator* renderOperator = m_view.getRenderOperator();
  return renderOperator != nullptr ? renderOperator->getSetFps(m_view.getDeviceId()) : 0;
}

float MapViewDiagnostics::getFrameLossRate() {
  // A cross cast from the device link to its measuring interface. A missing link and a link that
  // does not measure both give a loss rate of zero, which therefore does not prove smooth frames.
  auto* device = dynamic_cast<IFrameMeasurementSource*>(m_view.getDeviceLink());
  return device != nullptr ? device->getDeviceFrameLossRate() : 0.0f;
}

}  // namespace veld
