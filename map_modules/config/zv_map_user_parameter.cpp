#include "map_modules/config/zv_map_user_parameter.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/exposure_manager.h"
#include "map_modules/business/map_business_object.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr char kUserParamTag[] = "userparam";

// Subway change notices: target 30, reasons 28 and 15.
constexpr int32_t kUpNotifySubwayTarget = 30;
constexpr int32_t kUpNotifyChanged = 28;
constexpr int32_t kUpNotifyStyle = 15;

CZvMapUserParameter* ExposureUserParameterOf(veld::IMapView* view) {
  return view != nullptr ? dynamic_cast<CZvMapUserParameter*>(view->getUserParameter()) : nullptr;
}

// The style version and skin style of a view's behaviour records: the
// version through the view's exposure part, the skin style of the user
// parameters, else the theme the view shows (the skin the user chose).
void ExposureViewTexts(veld::IMapView* view, std::string* styleVersion, std::string* skinStyle) {
  CZvMapUserParameter* user = ExposureUserParameterOf(view);
  if (user == nullptr) return;
  if (styleVersion != nullptr) *styleVersion = user->GetExposure().ReadStyleVersion();
  if (skinStyle != nullptr) {
    *skinStyle = user->GetSkinStyle();
    if (skinStyle->empty()) view->getCurrentTheme(skinStyle, nullptr);
  }
}

// The recommendation figures of the view's label controller, through the
// view's exposure part; false for a view without them.
bool ExposureRecommendationFigures(veld::IMapView* view, veld::ExposureRecommendation* out) {
  CZvMapUserParameter* user = ExposureUserParameterOf(view);
  return user != nullptr && user->GetExposure().ReadRecommendation(out);
}

// The behaviour records' view texts and the recommendation figures come
// from the views' user parameters: installed once, when the first view's
// parameters are made.
void InstallExposureSources() {
  static std::once_flag once;
  std::call_once(once, [] {
    veld::EventTrackManager::SetViewTextSource(&ExposureViewTexts);
    veld::ExposureManager::SetRecommendationSource(&ExposureRecommendationFigures);
  });
}

}  // namespace

CZvMapUserParameter::CZvMapUserParameter() : m_configWriter(this), m_stateCompare(this), m_services(this) {
  InstallExposureSources();
  // The setup record's frame work: a changed map mode state key (integer
  // state 46) hands the camera the bound factors of the new key; the key of
  // the first frame is the one the set-up applied them for.
  m_setup.SetFrameWork([this, seen = false, applied = int32_t{0}]() mutable {
    const vitrel::StateMachine* states = GetStateMachine();
    if (states == nullptr || !states->IsValidId(vitrel::kStateTableInt, vitrel::kIntStateMapModeState)) return;
    const int32_t key = states->GetInt(vitrel::kIntStateMapModeState);
    if (seen && key == applied) return;
    const bool first = !seen;
    seen = true;
    applied = key;
    if (!first) UpdateBoundFactors();
  });
}

CZvMapUserParameter::~CZvMapUserParameter() {
  m_services.MarkGone();
  m_labels.GetRefreshController()->UnregisterObservers();
  m_stateCompare.ReleaseCameras();
}

void CZvMapUserParameter::BindFramework(vitrel::Framework* framework) {
  if (framework == nullptr || framework == m_framework) return;
  AttachFramework(framework);
  m_labels.GetRefreshController()->RegisterObservers(GetStateMachine());
  m_cameraRegistry.createDefaultControls(framework);
  m_curSet.bind(framework, m_cameraRegistry);
  m_stateCompare.BindCameras(m_curSet);
}

void CZvMapUserParameter::Set3DFilter(const veld::MsgData3DFilter& filter) {
  if (!m_3dFilter) m_3dFilter = std::make_unique<veld::MsgData3DFilter>();
  *m_3dFilter = filter;
  // The tables belong to the caller; only the settings are kept.
  m_3dFilter->bufferDayLUT = nullptr;
  m_3dFilter->bufferDayLUTLen = 0;
  m_3dFilter->bufferNightLUT = nullptr;
  m_3dFilter->bufferNightLUTLen = 0;
}

int32_t CZvMapUserParameter::GetSkyHeight() {
  CZvMapCameraControl* control = m_curSet.current();
  return control != nullptr ? static_cast<int32_t>(control->param().computedSkyHeight) : 0;
}

// --- subways -------------------------------------------------------------------

void CZvMapUserParameter::AddSelectedSubwayId(int64_t id) {
  VELD_LOGI(kUserParamTag, "[this=%p]subwayId %ld", this, static_cast<long>(id));
  m_selectedSubwayIds.push_back(id);
  if (m_framework != nullptr) m_framework->NotifyChange(kUpNotifySubwayTarget, kUpNotifyChanged, nullptr);
}

void CZvMapUserParameter::DeleteSelectedSubwayId(int32_t keep) {
  if (keep == 0) m_subwaySelected = 0;
  const int32_t count = static_cast<int32_t>(m_selectedSubwayIds.size());
  VELD_LOGI(kUserParamTag, "[this=%p]selectedSubWayCount: %d, isSelected:%d", this, count, keep);
  if (keep >= count) return;
  // The last `keep` ids remain (none for a negative count).
  const size_t remove = static_cast<size_t>(count - std::max(keep, 0));
  m_selectedSubwayIds.erase(m_selectedSubwayIds.begin(), m_selectedSubwayIds.begin() + static_cast<long>(remove));
  if (m_framework != nullptr) m_framework->NotifyChange(kUpNotifySubwayTarget, kUpNotifyChanged, nullptr);
}

void CZvMapUserParameter::SetHighlightSubway(bool on) {
  VELD_LOGI(kUserParamTag, "[this=%p]SetHighlightSubway %d", this, on ? 1 : 0);
  m_rules.GetBusinessRecords().highlightSubway = on;
  if (!on) m_selectedSubwayIds.clear();
  if (m_framework != nullptr) {
    m_framework->NotifyChange(kUpNotifySubwayTarget, kUpNotifyChanged, nullptr);
    m_framework->NotifyChange(kUpNotifySubwayTarget, kUpNotifyStyle, nullptr);
  }
}
