// The body of the view controllers (zv_view_controlers.h): it reads the
// per-view framework that holds it.
#include <algorithm>

#include "glyph/label_base/base_label_item.h"
#include "glyph/label_base/label_log.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_host.h"
#include "map_modules/business/exposure_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/business/zv_style_element_labels.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_style_framework_host_impl.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "style/framework/style_framework_constants.h"
#include "style/framework/zv_style_framework.h"

namespace {
constexpr char kTagMaps[] = "maps";
}  // namespace

// --- the label controller ---------------------------------------------------------------------

CZvLabelControler::CZvLabelControler()
    : m_customStyle(std::make_unique<veld::CustomStyleLabelFilter>()),
      m_poiFilters(std::make_unique<veld::PoiFilterSet>()) {}

// Release may already have been called by hand; its flag makes this second call return at once.
CZvLabelControler::~CZvLabelControler() { Release(); }

// Connects the controller to its view: first the label scene and its filters, then the exposure
// records, last the frame-end callback. The callbacks set here hold plain pointers to the
// framework or to this object, so Release must take them back before either goes.
void CZvLabelControler::Bind(CZvOrvoFramework* framework) {
  if (framework == nullptr) return;
  m_owner = framework;
  Init(framework->GetRenderFramework(), framework->GetUserParameter());
  if (m_userParam == nullptr) return;
  // The view's exposure records: the behaviour records read the version of
  // the style the style framework holds, and every label frame feeds the
  // notes.
  CZvMapExposure& exposure = m_userParam->GetExposure();
  exposure.SetStyleVersionReader([framework]() {
    uint64_t version = 0;
    // If the style framework is already released the callback does not run, version stays 0 and
    // the reader gives an empty text.
    framework->GetViewControlers()->UseStyleFramework([&version](CZvStyleFramework* styles) {
      version = styles->GetStyleVersion(style_framework::kStyleTypeStaticBase);
    });
    return version != 0 ? std::to_string(version) : std::string();
  });
  // The recommendation figures the exposure records carry, counted per
  // commit period.
  CZvMapExposure::RecommendationSource recommendations;
  // Runs through a plain this pointer and reads the figures at the moment of the call, so it
  // reports the period that is still open.
  recommendations.read = [this](veld::ExposureRecommendation* out) {
    const LabelRecommendFigures figures = GetRecommendFigures();
    out->count = figures.count;
    out->same = figures.same;
    out->show = figures.show;
    out->level = figures.level;
    return true;
  };
  recommendations.endPeriod = [this]() { EndRecommendPeriod(); };
  exposure.SetRecommendationSource(std::move(recommendations));
  // Attached only after the reader and the source are in place, so the records can use both from
  // the start.
  exposure.Attach(framework->GetView());
  // The framework is remembered only if the registration succeeded, so Release removes just what
  // was really added.
  if (m_framework != nullptr &&
      m_framework->AddNodeList(vitrel::kNodeListAfterLayout,
                               vitrel::StateObserver::Bind(this, &CZvLabelControler::OnLabelFrameEnd))) {
    m_frameEndFramework = m_framework;
  }
}

// Runs after each layout. It gathers the point labels that survived collision, counts the
// recommendations among them and hands the frame to the exposure records.
void CZvLabelControler::OnLabelFrameEnd() {
  if (m_userParam == nullptr || m_framework == nullptr) return;
  CZvMapExposure& exposure = m_userParam->GetExposure();
  // While nothing is collected the frame costs only this test, and the recommendation figures
  // stand still as well.
  if (!exposure.IsCollecting()) return;
  // The label scene may come after the bind.
  veld::LabelsManager* labels = m_labels != nullptr ? m_labels : veld::FindViewLabelsManager(m_framework);
  // The list belongs to the exposure records and is filled in place. It holds plain label
  // pointers, so it is emptied first and must not keep entries from an earlier frame.
  std::vector<veld::BaseLabelItem*>& shown = exposure.FrameLabels();
  shown.clear();
  if (labels != nullptr) {
    for (int32_t showClass : {0, 1}) {
      for (const auto& entry : labels->GetShowKeys(showClass)) {
        veld::BaseLabelItem* label = entry.second.Get();
        if (label != nullptr && label->kind == veld::kLabelKindPoint && label->collision_visible != 0)
          shown.push_back(label);
      }
    }
  }
  // Counting comes before CollectFrame, so figures read from there on already include this frame.
  CountRecommendations(shown);
  exposure.CollectFrame();
}

// The label scene may not exist yet; then both label pointers stay null and no filter is added
// here. OnLabelFrameEnd and SetStyleElements look again later.
void CZvLabelControler::Init(vitrel::Framework* framework, CZvMapUserParameter* userParam) {
  m_framework = framework;
  m_labelScene = veld::FindViewLabelScene(framework);
  m_labels = m_labelScene != nullptr ? m_labelScene->GetLabelsManager() : nullptr;
  if (m_labels != nullptr) {
    m_poiFilters->Bind(m_labelScene->GetHost());
    m_labels->Filters().AddFilter(m_poiFilters.get());
  }
  m_userParam = userParam;
}

// Undoes Bind from the outside in: callbacks first, then the label source and the filters, and the
// plain pointers last, because the steps before still use them. The flag at the top makes further
// calls harmless.
void CZvLabelControler::Release() {
  if (m_released) return;
  m_released = true;
  // RemoveNodeList gets an observer built from the same object and method as in Bind, which is how
  // the registration is matched.
  if (m_frameEndFramework != nullptr) {
    m_frameEndFramework->RemoveNodeList(vitrel::kNodeListAfterLayout,
                                        vitrel::StateObserver::Bind(this, &CZvLabelControler::OnLabelFrameEnd));
    m_frameEndFramework = nullptr;
  }
  // Pending exposure notes are committed while the view still stands.
  if (m_userParam != nullptr) {
    // Detach must come before the two resets below: the notes it commits may still need the style
    // version and the recommendation figures.
    m_userParam->GetExposure().Detach();
    m_userParam->GetExposure().SetStyleVersionReader(nullptr);
    m_userParam->GetExposure().SetRecommendationSource(CZvMapExposure::RecommendationSource());
  }
  // The stored scene pointer is used only if a fresh lookup finds the same scene. Otherwise the
  // scene may be gone, and calling it would touch freed memory.
  if (m_labelScene != nullptr && m_styleElementsSource != nullptr &&
      m_labelScene == veld::FindViewLabelScene(m_framework)) {
    m_labelScene->SetBusinessSource(nullptr);
  }
  m_styleElementsSource = nullptr;
  // The labels manager keeps plain pointers to the two filters: they leave
  // its list before they go. The manager is looked up again, as the label
  // scene may have gone before the view framework.
  if (m_framework != nullptr && m_labels != nullptr) {
    if (veld::LabelsManager* labels = veld::FindViewLabelsManager(m_framework)) {
      // Works through m_labels, m_framework and m_userParam, so it has to run before they are set
      // to null below.
      ResetLabels();
      labels->Filters().RemoveFilter(m_customStyle.get());
      labels->Filters().RemoveFilter(m_poiFilters.get());
    }
  }
  // The filter set was given the label scene's host in Init and drops it here, so it keeps no
  // pointer to a scene that may go first.
  m_poiFilters->Bind(nullptr);
  // The selected labels go with the labels.
  m_selection.clear();
  m_clickState.reset(true);
  m_owner = nullptr;
  m_framework = nullptr;
  m_labelScene = nullptr;
  m_labels = nullptr;
  m_userParam = nullptr;
  LogFrameworkPartRelease(this, "CZvLabelControler");
}

// The common way to ask the label scene for a refresh. Without a scene the request is dropped, not
// kept for later.
void CZvLabelControler::RaiseRefresh(uint64_t bits) {
  if (m_labelScene != nullptr) m_labelScene->RaiseRefreshReason(bits);
}

// Passes a reason to the scene manager, which knows the receiving scenes by number. Without a
// framework or a scene manager nothing is sent.
void CZvLabelControler::Notify(int32_t scene, int32_t reason, void* argument) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes != nullptr) scenes->Notify(scene, reason, argument);
}

// Starts the labels afresh. The selection goes first, since it refers to labels that ClearAll
// removes; then the road scene is told, a refresh is requested and the ordinary POI filters are
// emptied.
void CZvLabelControler::ResetLabels() {
  m_selection.clear();
  if (m_labels != nullptr) {
    m_labels->ClearAll();
    // The manager's fade-out clear has nothing to clear.
  }
  Notify(veld::kLabelCtlSceneRoad, veld::kLabelCtlReasonLanguage, nullptr);
  RequestLabelRefresh();
  m_poiFilters->Clear(veld::kPoiFilterListOrdinary, 0);
}

void CZvLabelControler::RequestLabelRefresh() {
  RaiseRefresh(veld::kLabelRefreshGeneral);
  // The refresh reason alone draws nothing on a resting map; the requested frames give the new
  // labels a chance to appear.
  if (m_userParam != nullptr) m_userParam->RequireRenderFrames(veld::kLabelCtlRenderFrames);
}

namespace {

// The base-map scene whose grids carry the labels of a data type; -1 for a
// type whose labels no scene grid of the label scene carries.
int32_t GridTextSceneOf(int32_t dataType) {
  // The scene number cannot be taken from the data type directly: types 2 and 5 share scene 2,
  // types 3, 13, 14, 15 and 56 share scene 3, and type 38 goes to scene 30.
  switch (dataType) {
    case 1:
      return 1;
    case 2:
    case 5:
      return 2;
    case 3:
    case 13:
    case 14:
    case 15:
    case 56:
      return 3;
    case 38:
      return 30;
    default:
      return -1;
  }
}

}  // namespace

// The labels of the visible grids of the data type's scene take the view's
// text scale again (their layout tasks); false without the scene or labels.
// Data type 12 (the auxiliary grids of the user parameters) has no scene
// here and re-scales nothing.
bool CZvLabelControler::RefreshGridTexts(int32_t dataType) {
  const int32_t sceneType = GridTextSceneOf(dataType);
  if (sceneType < 0 || m_labelScene == nullptr || m_labelScene->GetHost() == nullptr) return false;
  // The shared pointer keeps the grids alive while their layout tasks are updated, even if the
  // host lets go of them meanwhile.
  std::shared_ptr<veld::LabelSceneGrids> grids = m_labelScene->GetHost()->FindSceneGrids(sceneType);
  return grids != nullptr && veld::UpdateGridLayoutTasks(*grids, m_labelScene->GetFramework());
}

// Brings all label text to a new scale: grid labels and third-party labels first, then the scenes
// that hold their own text, then an immediate refresh. Without user parameters nothing at all is
// done, as the refresh controller lives there.
void CZvLabelControler::ChangeTextMode() {
  if (m_userParam == nullptr) return;
  for (int32_t dataType : veld::kLabelCtlTextDataTypes) RefreshGridTexts(dataType);
  if (m_labelScene != nullptr && m_labelScene->GetLabel3rdSet() != nullptr) {
    m_labelScene->GetLabel3rdSet()->ApplyTextScale();
  }
  // The highlighted route names keep no groups yet: nothing to re-scale.
  Notify(veld::kLabelCtlSceneA, veld::kLabelCtlReasonTextScale, nullptr);
  Notify(veld::kLabelCtlSceneB, veld::kLabelCtlReasonTextScale, nullptr);
  RefreshGridTexts(veld::kLabelCtlRoadTextDataType);
  Notify(veld::kLabelCtlSceneLabels, veld::kLabelCtlReasonLabels, nullptr);
  LABEL_LOGI(kTagMaps, "[this=%p]call refreshLabelImmediately", static_cast<void*>(this));
  // Comes after the re-scaling above, so that the refresh works on the new text sizes.
  m_userParam->GetLabelState().GetRefreshController()->refreshLabelImmediately(
      RefreshLabelController::kSourceLabelContent);
  Notify(veld::kLabelCtlSceneAll, veld::kLabelCtlReasonAll, nullptr);
  // The generation is raised last, when all sources have been told of the new scale.
  if (m_labels != nullptr) m_labels->BumpGeneration();
}

// The filter joins the manager's list only if at least one parameter was accepted. With none
// accepted the call leaves the list alone and asks for no refresh.
void CZvLabelControler::AddCustomStyle(const std::vector<veld::CustomStyleParam>& params, int32_t count, bool invert,
                                       bool coarse) {
  if (m_labelScene == nullptr) return;
  const int32_t added = m_customStyle->AddParams(params, count, invert, coarse, m_labelScene->GetHost());
  LABEL_LOGI(veld::kLabelLogTagLabel, "AddCustomStyle %d", added);
  if (added > 0) {
    if (m_labels != nullptr) m_labels->Filters().AddFilter(m_customStyle.get());
    RaiseRefresh(veld::kLabelRefreshCustomStyle);
  }
}

void CZvLabelControler::ClearCustomStyle() {
  if (m_labelScene == nullptr) return;
  const int32_t cleared = m_customStyle->ClearParams();
  LABEL_LOGI(veld::kLabelLogTagLabel, "ClearCustomStyle %d", cleared);
  // The filter leaves the list even when it held no parameters; a refresh follows only if some
  // were really removed, since otherwise no label changes.
  if (m_labels != nullptr) m_labels->Filters().RemoveFilter(m_customStyle.get());
  if (cleared > 0) RaiseRefresh(veld::kLabelRefreshCustomStyle);
}

// Passes the record to the filter set. Unlike the custom style calls, this method raises no
// refresh itself.
bool CZvLabelControler::AddPoiFilter(const veld::PoiFilterRecord& record) { return m_poiFilters->Add(&record); }

bool CZvLabelControler::RemovePoiFilter(const std::string& name, int32_t list) {
  return m_poiFilters->Remove(name, list);
}

bool CZvLabelControler::ClearPoiFilter(int32_t list, int32_t group) { return m_poiFilters->Clear(list, group); }

// Adds to the subways already selected and does not replace them. A null list or a count below 1
// is ignored, so this call cannot be used to clear the selection.
void CZvLabelControler::SetSelectedSubways(const int64_t* ids, int32_t count) {
  if (ids == nullptr || count < 1) return;
  RaiseRefresh(veld::kLabelRefreshGeneral);
  if (m_userParam == nullptr) return;
  for (int32_t i = 0; i < count; ++i) m_userParam->AddSelectedSubwayId(ids[i]);
  m_userParam->RequireRenderFrames(veld::kLabelCtlRenderFrames);
  // Set after the ids are in, so whoever sees the selected flag finds the list filled.
  m_userParam->SetSubwaySelected(true);
}

// The result tells only whether a smart map label set was there to take the request, not whether a
// label bears the name.
bool CZvLabelControler::SetHighlightName(const LabelHighlightRequest& request) {
  veld::SmartMapLabelSet* set = m_labelScene != nullptr ? m_labelScene->GetSmartMapLabelSet() : nullptr;
  if (set == nullptr) return false;
  if (request.enable != 0) {
    set->highlightByName(request.name, request.value);
  } else {
    set->clearHighlight(request.name);
  }
  return true;
}

int32_t CZvLabelControler::AddLabel3rd(const veld::Label3rdData* records, int32_t count) {
  veld::TypeLabel3rdSet* set = m_labelScene != nullptr ? m_labelScene->GetLabel3rdSet() : nullptr;
  // A missing set counts as 0 labels added, the same answer as a set that took none. A refresh is
  // raised only for a positive result; any other value goes back to the caller unchanged.
  const int32_t result = set != nullptr ? set->AddLabels(records, count) : 0;
  if (result > 0) RaiseRefresh(veld::kLabelRefreshExternal);
  return result;
}

int32_t CZvLabelControler::ClearLabel3rd(int32_t businessId, int32_t nightFlag) {
  veld::TypeLabel3rdSet* set = m_labelScene != nullptr ? m_labelScene->GetLabel3rdSet() : nullptr;
  const int32_t result = set != nullptr ? set->ClearLabels(businessId, nightFlag) : 0;
  if (result > 0) RaiseRefresh(veld::kLabelRefreshExternal);
  return result;
}

int32_t CZvLabelControler::RemoveLabel3rdPoiData(const veld::Label3rdPoiKey* entries, int32_t count) {
  veld::TypeLabel3rdSet* set = m_labelScene != nullptr ? m_labelScene->GetLabel3rdSet() : nullptr;
  const int32_t result = set != nullptr ? set->RemovePoiData(entries, count) : 0;
  if (result > 0) RaiseRefresh(veld::kLabelRefreshExternal);
  return result;
}

// Follows the same pattern as the add and remove calls, but the set answers with a bool: false
// means that it changed nothing or that there is no set, and then no refresh is raised.
bool CZvLabelControler::UpdateLabel3rdPoiData(const veld::Label3rdPoiVisibility* entries, int32_t count) {
  veld::TypeLabel3rdSet* set = m_labelScene != nullptr ? m_labelScene->GetLabel3rdSet() : nullptr;
  const bool result = set != nullptr && set->UpdatePoiData(entries, count);
  if (result) RaiseRefresh(veld::kLabelRefreshExternal);
  return result;
}

// Gives the label scene a source for style element labels, or takes it away. False means only that
// there is no label scene; taking the source away also returns true.
bool CZvLabelControler::SetStyleElements(const std::weak_ptr<veld::MapStyleElementsManager>& elements) {
  // The label scene may come after the bind.
  if (m_labelScene == nullptr && m_framework != nullptr) m_labelScene = veld::FindViewLabelScene(m_framework);
  if (m_labelScene == nullptr) return false;
  // An expired manager is the way to remove the source: the null pointer is handed to the scene
  // below and replaces the old one.
  if (elements.expired()) {
    m_styleElementsSource = nullptr;
  } else {
    CZvMapUserParameter* params = m_userParam;
    // The rectangle is read at each call, so the source follows the map as it moves. The lambda
    // keeps a plain pointer to the user parameters, so the source has to be dropped before they
    // go, as Release does.
    m_styleElementsSource = std::make_shared<veld::StyleElementsLabelSource>(elements, [params]() {
      return params != nullptr ? params->GetLabelState().GetRefreshController()->GetCollectRect() : vitrel::Rectd{};
    });
  }
  m_labelScene->SetBusinessSource(m_styleElementsSource);
  RaiseRefresh(veld::kLabelRefreshExternal);
  return true;
}

// Keeps two counts: the labels of this frame, and the distinct keys of the whole period. If a
// frame shows keys 7, 3 and 7, the frame count is 3 and the period gains 3 and 7.
void CZvLabelControler::CountRecommendations(const std::vector<veld::BaseLabelItem*>& shown) {
  int32_t frame = 0;
  for (veld::BaseLabelItem* label : shown) {
    if (label->source_kind != veld::kStyleElementsSourceKind) continue;
    auto* element = dynamic_cast<veld::StyleElementLabelItem*>(label);
    if (element == nullptr || element->moduleValue != veld::kStyleElementsRecommendModuleValue) continue;
    ++frame;
    // Inserting at the lower bound keeps the keys sorted and unique, and the binary search in
    // GetRecommendFigures depends on that order.
    auto at = std::lower_bound(m_recommendShown.begin(), m_recommendShown.end(), element->elementKey);
    if (at == m_recommendShown.end() || *at != element->elementKey) m_recommendShown.insert(at, element->elementKey);
  }
  m_recommendLastFrame = frame;
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  // The cast cuts the fraction, so zoom 17.8 is recorded as level 17. Without a state machine the
  // last level stays.
  if (states != nullptr) m_recommendLevel = static_cast<int32_t>(states->GetFloat(vitrel::kFloatStateZoom));
}

// Compares the open period with the one before. With previous keys 3, 7, 9 and current keys 3, 9,
// 12, count is 3 and same is 2. The shown figure is that of the last counted frame, not a sum.
LabelRecommendFigures CZvLabelControler::GetRecommendFigures() const {
  LabelRecommendFigures figures;
  figures.count = static_cast<int32_t>(m_recommendShown.size());
  for (uint64_t key : m_recommendShown) {
    if (std::binary_search(m_recommendPrevious.begin(), m_recommendPrevious.end(), key)) ++figures.same;
  }
  figures.show = m_recommendLastFrame;
  figures.level = m_recommendLevel;
  return figures;
}

// Makes the ended period the one to compare with. The swap hands over the sorted keys without
// copying, and the clear then drops the keys of the period before it.
void CZvLabelControler::EndRecommendPeriod() {
  // The kept capacity serves the next period.
  m_recommendPrevious.swap(m_recommendShown);
  m_recommendShown.clear();
}

void CZvLabelControler::NotifyBigIconStatus() {
  RaiseRefresh(veld::kLabelRefreshBigIcon);
  // The notifications get the address of this local, so a receiver must copy the value and not
  // keep the pointer after the call.
  int32_t argument = veld::kLabelCtlBigIconArgument;
  Notify(veld::kLabelCtlScenePoi, veld::kLabelCtlReasonLabels, &argument);
  Notify(veld::kLabelCtlScenePoi, veld::kLabelCtlReasonAll, &argument);
}

// --- the controllers ----------------------------------------------------------------------------

CZvViewControlers::CZvViewControlers() = default;

CZvViewControlers::~CZvViewControlers() = default;

// Builds the controllers in the order of their dependencies: the links come first, because the
// render and state machine controllers take a plain pointer to them. owner and framework may be
// null, but userParam is used without a test and must be valid.
void CZvViewControlers::Create(CZvOrvoFramework* owner, vitrel::Framework* framework, CZvMapUserParameter* userParam) {
  m_controlerLinks = std::make_unique<CZvViewControlerLinks>(owner, framework, userParam);
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  m_messageConsumer = std::make_unique<CZvMessageConsumer>(owner, framework, userParam);
  m_dbControler = std::make_unique<CZvDbControler>(owner, userParam);
  m_cacheControler = std::make_unique<CZvCacheControler>(framework, userParam);
  m_renderControler = std::make_unique<CZvRenderControler>();
  m_renderControler->SetFramework(framework);
  if (owner != nullptr) m_renderControler->SetEngineId(owner->GetEngineId());
  m_renderControler->Bind(states, m_controlerLinks.get());
  // The host has to exist before the style framework, which receives a plain pointer to it.
  m_styleHost = std::make_unique<CZvStyleFrameworkHost>(owner);
  m_styleFramework = std::make_unique<CZvStyleFramework>(framework, m_styleHost.get());
  // The zoom colours read the style the style framework installs.
  userParam->GetZoomColorStore().SetStyleProvider(m_styleFramework.get());
  m_labelControler = std::make_unique<CZvLabelControler>();
  m_stateMachineController = std::make_unique<veld::CStateMachineController>(states, m_controlerLinks.get());
  userParam->SetStateRegistry(m_stateMachineController.get());
}

// Takes the controllers down so that each goes before what it still uses. Pointers that others
// hold to them are emptied first, and the links, which several of them were given, go last.
void CZvViewControlers::Release(CZvMapUserParameter* userParam) {
  m_dbControler.reset();
  if (m_cacheControler) m_cacheControler->Release();
  m_cacheControler.reset();
  // Goes before the style framework: its Release commits the exposure notes, and their style
  // version is read through UseStyleFramework.
  m_labelControler.reset();
  // Unbinding first takes the state machine and the links away from the render controller before
  // it is destroyed.
  if (m_renderControler) m_renderControler->Bind(nullptr, nullptr);
  m_renderControler.reset();
  // Does nothing if the style framework was already released by a separate call; the object itself
  // is destroyed only by the reset that follows.
  ReleaseStyleFramework(userParam);
  m_styleFramework.reset();
  m_messageConsumer.reset();
  // The user parameters hold a plain pointer to the state machine controller, so it is withdrawn
  // before the object goes.
  userParam->SetStateRegistry(nullptr);
  m_stateMachineController.reset();
  m_controlerLinks.reset();
}

// Runs the callback under the lock, so ReleaseStyleFramework on another thread waits until it is
// done. The mutex is recursive, so the callback may come back here on its own thread. False means
// that the callback was not run.
bool CZvViewControlers::UseStyleFramework(const std::function<void(CZvStyleFramework*)>& use) {
  std::lock_guard<std::recursive_mutex> lock(m_styleFrameworkMutex);
  if (!m_styleFramework || m_styleFrameworkReleased) return false;
  use(m_styleFramework.get());
  return true;
}

// Shares the lock with UseStyleFramework, so the release cannot cut into a running callback from
// another thread. A second call finds the flag and returns.
void CZvViewControlers::ReleaseStyleFramework(CZvMapUserParameter* userParam) {
  std::lock_guard<std::recursive_mutex> lock(m_styleFrameworkMutex);
  if (!m_styleFramework || m_styleFrameworkReleased) return;
  // Set before Destroy: a UseStyleFramework call made on this thread during the teardown gets
  // false and not a half-destroyed framework.
  m_styleFrameworkReleased = true;
  // The zoom colours lose their provider before Destroy, so they cannot ask a style framework that
  // is being taken down.
  userParam->GetZoomColorStore().SetStyleProvider(nullptr);
  m_styleFramework->Destroy();
  LogFrameworkPartRelease(m_styleFramework.get(), "CZvStyleFramework");
}
