// The map controller's side of the performance schedule: the configuration a
// view takes when it is created, the configurations the logic frame routes to
// the views of a device (each to the view it names, one that names none to the
// main map), and the view's application of one. Declared below the controller
// (MapControllerPerf, map_controller_perf.h), the bodies built on it.
#include <stdio.h>

#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_perf.h"
#include "map_modules/framework/controller/map_monitor_manager.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "map_modules/framework/view_framework/controllers/zv_performance_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "techniques/cloud_shader_registry.h"

namespace veld {

namespace {

constexpr char kCtrlPerfTagMaps[] = "maps";
constexpr char kCtrlPerfTagPerformance[] = "performance";
constexpr size_t kCtrlPerfLineSize = 256;

// The id of a schedule that names no view: the main map takes it.
constexpr int32_t kCtrlPerfDefaultViewId = 0;

// The views that apply a schedule: the main map, and a car display view
// (render mode 2) whose boolean 288 is on.
bool CtrlPerfAppliesSchedules(CMapView* view) {
  return view->deviceSide().isMainView() || view->parts().switches.getCarDisplayLightState();
}

PerformanceControler* CtrlPerfControlerOf(CMapView* view) {
  CZvOrvoFramework* framework = view->getFramework();
  if (framework == nullptr) return nullptr;
  return framework->GetControlerRegistry()->FindAs<PerformanceControler>(kControlerPerformance);
}

}  // namespace

MapControllerPerf::MapControllerPerf(CZvOrvoController& controller) : m_controller(controller) {}

MapControllerPerf::~MapControllerPerf() = default;

void MapControllerPerf::setPerfScheduleCenter(orvo_app::IPerfSchedule* center) {
  VELD_LOGI(kCtrlPerfTagPerformance, "[this=%p]%p", static_cast<void*>(&m_controller), static_cast<void*>(center));
  m_perfSchedule.setScheduleCenter(center);
}

MapPerfScheduleWrapper* MapControllerPerf::getPerfScheduleWrapper() {
  VELD_LOGI(kCtrlPerfTagPerformance, "[this=%p]%p", static_cast<void*>(&m_controller),
            static_cast<void*>(&m_perfSchedule));
  return &m_perfSchedule;
}

bool ApplyDevicePerfConfig(CMapView* view, const DevicePerfConfig& config) {
  if (view == nullptr) return false;
  PerformanceControler* controler = CtrlPerfControlerOf(view);
  if (controler == nullptr) return false;
  const bool applied = controler->SetDevicePerfConfig(config);
  view->parts().setup.setupMapProfile(config);
  // The light settings may now ask for the cloud shader package.
  view->parts().config.triggerCloudShaderResDownload();
  return applied;
}

void MapControllerPerf::applyInitialPerfSchedule(CMapView* view) {
  std::shared_ptr<DevicePerfConfig> config = m_perfSchedule.GetPerfSchedule(true, view->getEngineId());
  vitrel::StateMachine* states = view->getStateMachine();
  CZvOrvoFramework* framework = view->getFramework();
  if (config == nullptr || states == nullptr || framework == nullptr) return;
  states->SetInt(vitrel::kIntStatePerfGrade, config->grade);
  framework->GetUserParameter()->GetViewTexts().SetDeviceGrade(config->name);
  // The views that apply schedules learn whether the render engine takes
  // light shaders from the cloud package (its registry is enabled) and
  // whether that package is ready; the light settings read both.
  if (CtrlPerfAppliesSchedules(view)) {
    states->SetBool(vitrel::kBoolStateLightShaderSwitch, vitrel::CloudShaderResourceRegistry::Instance().IsEnabled());
    MapViewThemes* themes = view->parts().styling.getThemes();
    states->SetBool(vitrel::kBoolStateCloudShaderReady, themes != nullptr && themes->isCloudShaderResReady());
  }
  const bool lightEnable = states->GetBool(vitrel::kBoolStateLight);
  if (!lightEnable) {
    if (PerformanceControler* controler = CtrlPerfControlerOf(view)) controler->ClearLightConfig();
  }
  char line[kCtrlPerfLineSize];
  snprintf(line, sizeof line,
           "perf schedule module=map, type=init, group=%s, id=%d, name=%s, grade=%d, gradeName=%s, "
           "lightShaderEnable=%d, cloudShaderReady=%d, lightEnable=%d",
           config->actionGroup.c_str(), config->actionId, config->actionName.c_str(), config->grade,
           config->name.c_str(), states->GetBool(vitrel::kBoolStateLightShaderSwitch) ? 1 : 0,
           states->GetBool(vitrel::kBoolStateCloudShaderReady) ? 1 : 0, lightEnable ? 1 : 0);
  VELD_LOGI(kCtrlPerfTagMaps, "[this=%p]%s", static_cast<void*>(&m_controller), line);
  if (ApplyDevicePerfConfig(view, *config)) m_perfSchedule.NotifyPerfScheduleDone(config->actionId);
}

void MapControllerPerf::ProcessPerfSchedule(CGLRenderDevice* device) {
  if (device == nullptr) return;
  // The views of the device, by the engines the devices facet bound to it.
  int32_t engines[kMaxEnginesPerDevice];
  const int32_t count = m_controller.getDevicesOperator()->getBoundEngines(device->identity().getDeviceId(), engines,
                                                                           kMaxEnginesPerDevice);
  vitrel::SmartPtr<CMapView> views[kMaxEnginesPerDevice];
  bool mainMap = false;
  for (int32_t i = 0; i < count; ++i) {
    views[i] = device->views().findMapView(engines[i]);
    if (views[i] != nullptr && views[i]->deviceSide().isMainView()) mainMap = true;
  }
  // Only a device that holds the main map.
  if (!mainMap) return;
  for (int32_t i = 0; i < count; ++i) {
    CMapView* view = views[i].Get();
    // A view that has not finished its set-up (on the GL thread) waits: its
    // schedule stays pending.
    if (view == nullptr || !view->isAlive() || !view->parts().resources.isReady() || view->getFramework() == nullptr)
      continue;
    std::shared_ptr<DevicePerfConfig> config = m_perfSchedule.GetPerfSchedule(false, view->getEngineId());
    // No engine id is 0: a schedule that names no view goes to the main map.
    if (config == nullptr && view->deviceSide().isMainView())
      config = m_perfSchedule.GetPerfSchedule(false, kCtrlPerfDefaultViewId);
    if (config == nullptr) continue;
    if (vitrel::StateMachine* states = view->getStateMachine()) {
      states->SetInt(vitrel::kIntStatePerfLevel, config->level);
    }
    if (!CtrlPerfAppliesSchedules(view)) continue;
    char line[kCtrlPerfLineSize];
    snprintf(line, sizeof line, "perf schedule module=map, type=dynamic, group=%s, id=%d, name=%s",
             config->actionGroup.c_str(), config->actionId, config->actionName.c_str());
    VELD_LOGI(kCtrlPerfTagMaps, "[this=%p]%s", static_cast<void*>(&m_controller), line);
    if (ApplyDevicePerfConfig(view, *config)) m_perfSchedule.NotifyPerfScheduleDone(config->actionId);
  }
}

void MapControllerPerf::startMonitor(const MapCloudConfigParam* config) {
  if (config == nullptr || !config->anrMonitorEnable || MonitorManger::GetCurrent() != nullptr) return;
  m_monitor = std::make_unique<MonitorManger>();
  m_monitor->Start();
}

void MapControllerPerf::stopMonitor() {
  if (m_monitor == nullptr) return;
  m_monitor->Stop();
  m_monitor.reset();
}

}  // namespace veld
