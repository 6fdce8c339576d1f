// The body of the indoor view links (zv_indoor_view_links.h): it reads the
// per-view framework that holds it.
#include <algorithm>
#include <utility>
#include <vector>

#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/map_cloud_config_records.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_view_links.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "style/framework/zv_style_framework.h"

namespace {

// The camera's view rectangle of the ground viewport (no border, no sky
// factor), the one the culls read.
constexpr int32_t kIndoorLinksViewBound = 0;

// Both steps may come up empty: a view without user parameters or without a control set gives
// null, and so may current(). The camera is looked up again on each call and not kept, so the
// callers below test the result every time.
CZvMapCameraControl* IndoorLinksCamera(CZvMapUserParameter* user) {
  CZvCameraControlSet* set = user != nullptr ? user->getCameraControlSet() : nullptr;
  return set != nullptr ? set->current() : nullptr;
}

}  // namespace

// The list is moved into a local before the scenes are told. If a DetachView call did reach
// RemoveScene, it would edit the emptied member and not the vector being walked.
CZvIndoorViewLinks::~CZvIndoorViewLinks() {
  // A scene lets go of its links in DetachView and no longer reports back.
  const std::vector<maco::SeniorIndoorScene*> scenes = std::move(m_scenes);
  // A moved-from vector holds an unspecified value by the standard's general rule, so the clear
  // makes the member surely empty.
  m_scenes.clear();
  for (maco::SeniorIndoorScene* scene : scenes) scene->DetachView();
}

// Keeps the list free of nulls and duplicates. The destructor calls DetachView through every entry
// without a test, so a scene entered twice would be detached twice.
void CZvIndoorViewLinks::AddScene(maco::SeniorIndoorScene* scene) {
  if (scene != nullptr && std::find(m_scenes.begin(), m_scenes.end(), scene) == m_scenes.end()) {
    m_scenes.push_back(scene);
  }
}

// The erase-remove pair keeps the order of the remaining scenes. A scene that is not in the list
// changes nothing, so a second removal does no harm. No DetachView is called here; that is left to
// the destructor.
void CZvIndoorViewLinks::RemoveScene(maco::SeniorIndoorScene* scene) {
  m_scenes.erase(std::remove(m_scenes.begin(), m_scenes.end(), scene), m_scenes.end());
}

// The entry point for the camera, the cloud records and the frame requests below. It gives null
// without a framework, and each caller turns that into its own neutral answer.
CZvMapUserParameter* CZvIndoorViewLinks::User() {
  return m_framework != nullptr ? m_framework->GetUserParameter() : nullptr;
}

vitrel::StateMachine* CZvIndoorViewLinks::States() {
  vitrel::Framework* render = m_framework != nullptr ? m_framework->GetRenderFramework() : nullptr;
  return render != nullptr ? render->GetStateMachine() : nullptr;
}

// Without a camera the answer is 0, which a caller cannot tell from a camera at zoom 0. ViewRect
// or CameraTarget report a missing camera through their return value.
float CZvIndoorViewLinks::CameraZoom() {
  CZvMapCameraControl* camera = IndoorLinksCamera(User());
  return camera != nullptr ? camera->param().zoomLevel : 0.0f;
}

// Fills the rectangle as min x, min y, max x, max y, whichever way the camera's bound runs. With
// top 80 and bottom 20, rect[1] becomes 20 and rect[3] becomes 80. On false the caller's array is
// left as it was.
bool CZvIndoorViewLinks::ViewRect(double rect[4]) {
  CZvMapCameraControl* camera = IndoorLinksCamera(User());
  if (camera == nullptr) return false;
  const CamWorldRect& bound = camera->viewBounds().getViewBound(kIndoorLinksViewBound);
  rect[0] = std::min(bound.left, bound.right);
  rect[1] = std::min(bound.top, bound.bottom);
  rect[2] = std::max(bound.left, bound.right);
  rect[3] = std::max(bound.top, bound.bottom);
  return true;
}

// The outputs are written only on success, and both pointers must be valid then. The height of the
// target is dropped.
bool CZvIndoorViewLinks::CameraTarget(double* x, double* y) {
  CZvMapCameraControl* camera = IndoorLinksCamera(User());
  if (camera == nullptr) return false;
  const vitrel::Vector3d target = camera->getTarget();
  *x = target.x;
  *y = target.y;
  return true;
}

// Goes through the screen instead of asking the camera for its target, so it can fail with a
// camera present, when screenToWorld finds no point.
bool CZvIndoorViewLinks::ViewportCentre(double* x, double* y) {
  CZvMapCameraControl* camera = IndoorLinksCamera(User());
  if (camera == nullptr) return false;
  const CamViewport& viewport = camera->param().viewport;
  // The viewport's own offset counts: left 100 and width 400 give 300. Multiplying by 0.5f after
  // the cast keeps the half pixel, so width 401 gives 300.5.
  const float sx = static_cast<float>(viewport.left) + static_cast<float>(viewport.width) * 0.5f;
  const float sy = static_cast<float>(viewport.top) + static_cast<float>(viewport.height) * 0.5f;
  vitrel::Vector3d world;
  if (!camera->screenToWorld(sx, sy, world)) return false;
  *x = world.x;
  *y = world.y;
  return true;
}

// The position is narrowed to float for the camera, while the world point stays in double. A
// screen point that screenToWorld refuses gives false and leaves both outputs untouched.
bool CZvIndoorViewLinks::ScreenToWorld(double sx, double sy, double* wx, double* wy) {
  CZvMapCameraControl* camera = IndoorLinksCamera(User());
  if (camera == nullptr) return false;
  vitrel::Vector3d world;
  if (!camera->screenToWorld(static_cast<float>(sx), static_cast<float>(sy), world)) return false;
  *wx = world.x;
  *wy = world.y;
  return true;
}

bool CZvIndoorViewLinks::RenderTest(int32_t flag) {
  CZvMapUserParameter* user = User();
  // The flag passes through as an unsigned value, so a negative one would arrive as a very large
  // number. Without user parameters nothing counts as visible.
  return user != nullptr && user->IsIndoorVisible(static_cast<uint32_t>(flag));
}

maco::StyleManager* CZvIndoorViewLinks::Styles() {
  // The result stays null when there is no framework, when the style framework has been released
  // and the callback is not run, or when it has no current style.
  maco::StyleManager* styles = nullptr;
  if (m_framework != nullptr) {
    m_framework->GetViewControlers()->UseStyleFramework([&styles](CZvStyleFramework* framework) {
      if (framework != nullptr) styles = framework->GetCurrentStyle();
    });
  }
  return styles;
}

void CZvIndoorViewLinks::RequireRenderFrames(int32_t count) {
  if (CZvMapUserParameter* user = User()) user->RequireRenderFrames(count);
}

// Null means that no data can be requested for this view, because the framework, its load services
// or their access manager is absent.
DataAccessMgr* CZvIndoorViewLinks::Requester() {
  CZvLoadServices* services = m_framework != nullptr ? m_framework->GetLoadServices() : nullptr;
  return services != nullptr ? services->GetDataAccessMgr() : nullptr;
}

maco::IndoorObserver* CZvIndoorViewLinks::Observer() {
  // The view's observer binder itself serves as the indoor observer; nothing is created here, so
  // the caller does not own the result.
  return m_framework != nullptr ? m_framework->GetBinders()->GetObserverBinder() : nullptr;
}

maco::IndoorCollisionService* CZvIndoorViewLinks::CollisionService() {
  return m_framework != nullptr ? m_framework->GetViewControlers()->GetRenderControler() : nullptr;
}

// Tells whether a cloud switch holds for the map mode and map state of the moment. The state
// machine is read on each call, so the answer can change without a new configuration.
bool CZvIndoorViewLinks::DisplaySwitchOn(int32_t which) {
  CZvMapUserParameter* user = User();
  const veld::CloudViewSections* sections = user != nullptr ? user->GetCloudRecords().GetCloudSections() : nullptr;
  vitrel::StateMachine* states = States();
  // Until the cloud sections and the state machine are both there the switch counts as on, so a
  // missing configuration hides nothing.
  if (sections == nullptr || states == nullptr) return true;
  // Only kIndoorDisplaySwitchA picks the boutique section; any other value of which falls to
  // generalize.
  const veld::SeniorIndoorConfig::Config& config =
      which == maco::kIndoorDisplaySwitchA ? sections->seniorIndoor.boutique : sections->seniorIndoor.generalize;
  // Mode and state must both be listed. An empty list matches nothing and so turns the switch off,
  // it does not stand for "all".
  return config.enable && config.building && config.models.count(states->GetInt(vitrel::kIntStateMapMode)) != 0 &&
         config.states.count(states->GetInt(vitrel::kIntStateMapState)) != 0;
}

// Looks the mode up in a local copy of the cloud table. The returned pointer leads into that copy,
// so use it at once and do not keep it: the next call may rebuild the table and destroy the entry.
const maco::IndoorParkingConfigEntry* CZvIndoorViewLinks::ParkingConfig(int32_t mode_key) {
  CZvMapUserParameter* user = User();
  const veld::CloudViewSections* sections = user != nullptr ? user->GetCloudRecords().GetCloudSections() : nullptr;
  // Non-null sections also prove that user is non-null, which is why it is used below without a
  // test.
  if (sections == nullptr) return nullptr;
  // The cloud table is read again when the configuration changes.
  if (!m_parkingConfigRead || m_parkingConfigRevision != user->GetCloudRecords().GetCloudSectionsRevision()) {
    // Clearing first drops the modes that have left the cloud table; copying over the old rows
    // would keep them alive.
    m_parkingConfig.clear();
    for (const auto& cloud : sections->indoorParking) {
      maco::IndoorParkingConfigEntry& entry = m_parkingConfig[cloud.first];
      entry.enable = cloud.second.enable;
      entry.show_default = cloud.second.showDefault;
      entry.cull_mode = cloud.second.cullMode;
      entry.show_level = cloud.second.showLevel;
      entry.show_list = cloud.second.showList;
    }
    // The revision is stored together with the read flag. The flag forces the first copy even if
    // the starting value of the stored revision happens to equal the cloud's.
    m_parkingConfigRevision = user->GetCloudRecords().GetCloudSectionsRevision();
    m_parkingConfigRead = true;
  }
  // find is used and not the index operator, so asking for an unknown mode gives null and adds no
  // empty entry.
  const auto found = m_parkingConfig.find(mode_key);
  return found != m_parkingConfig.end() ? &found->second : nullptr;
}
