/*
 * Turns one frame's changes into at most one label collection. The earlier steps compare the frame
 * with values kept from previous visits and raise bits in the scene's refresh reason word. That
 * word then becomes a request to the refresh controller, and the last step collects only if the
 * controller's flag is set. Order matters: the stored zooms must be compared before they are
 * overwritten, and reasons must be raised before the word is read.
 */
#include "labels/scene/label_cull_visitor.h"

#include <math.h>

#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/filters/label_filters.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_host.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

using namespace label_scene;

namespace {

constexpr char kTagLabel[] = "label";

int32_t IntPart(float value) { return static_cast<int32_t>(value); }

}  // namespace

bool CZvLabelCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  LabelScene* scene = m_scene;
  LabelSceneHost* host = scene != nullptr ? scene->GetHost() : nullptr;
  if (host == nullptr) return false;
  return VisitFrame(host->Frame(param));
}

// Returns false only when the scene or one of the three objects fetched through it is missing. A
// frame that needs no refresh still returns true, so the labels already laid out keep being drawn.
bool CZvLabelCullVisitor::VisitFrame(const maco::FrameContext& frame) {
  LabelScene* scene = m_scene;
  CZvMapUserParameter* params = scene != nullptr ? scene->GetUserParameters() : nullptr;
  vitrel::StateMachine* states = scene != nullptr ? scene->GetStates() : nullptr;
  LabelsManager* labels = scene != nullptr ? scene->GetLabelsManager() : nullptr;
  if (params == nullptr || states == nullptr || labels == nullptr) return false;
  // The scene is known to be non-null from here on, because params, states and labels were all
  // reached through it.
  RefreshLabelController* refresh = params->GetLabelState().GetRefreshController();

  // 1. Naked-eye mode 2 draws without any label work.
  if (states->GetBool(kBoolNakedEye) && states->GetInt(kIntNakedEyeMode) == 2) return true;

  // 2. The viewport and zoom of the frame's camera pose.
  const maco::FrameCameraPose& pose = frame.pose;
  const int32_t* viewport = pose.viewport;
  const float zoom = pose.zoom;

  // 3. The label-filter provider components of the user parameters.
  bool providerBecameActive = false;
  int32_t stateCode = 0;
  bool stateTaken = false;
  if (CZvLabelFilterProvider* first = params->GetLabelState().GetLabelFilterProvider(0)) {
    if (first->TakeChanged()) {
      scene->RaiseRefreshReason(kReasonProviders);
      // Forgetting the old state makes a changed provider that is still active count as newly
      // active below, which restarts the occlusion filter's handling in step 8.
      m_providerActive = 0;
    }
    stateCode = first->GetStateCode();
    stateTaken = true;
    const bool active = first->IsActive();
    providerBecameActive = active && m_providerActive == 0;
    m_providerActive = active ? 1 : 0;
  }
  // The second provider is asked only while the provider bit is clear. Its state code counts only
  // when there is no first provider; with neither, the code stays 0.
  if ((scene->GetRefreshReason() & kReasonProviders) == 0) {
    if (CZvLabelFilterProvider* second = params->GetLabelState().GetLabelFilterProvider(1)) {
      if (second->TakeChanged()) scene->RaiseRefreshReason(kReasonProviders);
      if (!stateTaken) stateCode = second->GetStateCode();
    }
  }

  // 4. Navigation label styles follow a new zoom level.
  if (states->GetBool(kBoolNaviStyleReset) || IntPart(labels->Viewport().GetCurrentZoom()) != IntPart(zoom)) {
    // The manager's current zoom is still the previous frame's here, since step 7 stores the new
    // one. Going from 15.9 to 16.1 therefore resets the styles, and 16.1 to 16.9 does not.
    if (CZvHighLightLabelMgr* highlight = m_scene->GetHighLightLabelMgr()) {
      highlight->ResetNaviLabelItemStyle(states->GetBool(kBoolNaviStyleReset));
    }
    states->SetBool(kBoolNaviStyleReset, false);
  }

  // 5. Restyling by level.
  labels->UpdateLevelStyle(IntPart(zoom));

  // 6. Orientation changes.
  if (states->GetBool(kBoolOrientationCheck) && pose.known) {
    const float first = pose.rollDegrees;
    const float second = pose.pitchDegrees;
    if (states->GetBool(kBoolOrientationReference)) {
      SetReferenceOrientation(first, second);
      refresh->refreshLabelImmediately(RefreshLabelController::kSourceLabelContent);
    } else if (fabs(first - m_referenceOrientation[0]) > kOrientationFirstLimit ||
               fabs(second - m_referenceOrientation[1]) > kOrientationSecondLimit) {
      // The reference is not moved here, so a refresh is requested on each checked frame for as
      // long as the pose stays beyond a limit.
      refresh->refreshLabelImmediately(RefreshLabelController::kSourceLabelContent);
    }
  }

  // 7. The current zoom.
  labels->Viewport().SetCurrentZoom(zoom);

  // 8. The occlusion filter's frame counter.
  LabelOcclusionFilter* occlusion = labels->Filters().GetOcclusionFilter();
  const bool hasOcclusion = labels->Filters().FindFilter(veld::kLabelFilterTypeOcclusion) != nullptr;
  if (scene->GetHost() != nullptr && scene->GetHost()->IsSpecialMode() && hasOcclusion && occlusion != nullptr &&
      occlusion->IsEnabled()) {
    if (providerBecameActive) refresh->SetCountdown(RefreshLabelController::kOcclusionCountdown);
    // This has to run before step 9, which reads the reason word once into a local copy.
    if (occlusion->StepFrame(stateCode, providerBecameActive)) scene->RaiseRefreshReason(kReasonProviders);
  }

  // 9. Refresh reasons.
  const uint64_t word = scene->GetRefreshReason();
  const bool firstFrame = states->GetBool(kBoolFirstFrame);
  if (word != 0 || firstFrame) {
    refresh->refreshLabelImmediately(RefreshLabelController::kSourceCullVisitor);
    VELD_LOGI(kTagLabel, "[this=%p]Refresh (%d,%d,%d,%d,%d)", this, (word & kReasonBit1) != 0 ? 1 : 0,
              (word & kReasonBit2) != 0 ? 1 : 0, (word & kReasonFullRecollect) != 0 ? 1 : 0,
              (word & kReasonBit8) != 0 ? 1 : 0, (word & kReasonProviders) != 0 ? 1 : 0);
    // On a level change or first frame the word is left set, so that step 10 can still read it.
    // Otherwise it is consumed here, and the full recollect bit is saved first because zeroing the
    // word would lose it.
    if (IntPart(labels->Viewport().GetLastRefreshZoom()) != IntPart(zoom) || firstFrame) {
      labels->Viewport().SetLastRefreshZoom(zoom);
    } else {
      m_fullRecollect = (word & kReasonFullRecollect) != 0 ? 1 : 0;
      scene->SetRefreshReason(0);
    }
  }

  // 10. The refresh itself.
  if (refresh->needRefreshLabel == 0) return true;
  char status[RefreshLabelController::kStatusTextMax + 1];
  VELD_LOGI(kTagLabel, "[this=%p]Refresh %s, %d,%d,", this, refresh->statusText(status),
            states->GetInt(kIntLabelFrames), refresh->isRefreshed() ? 1 : 0);
  refresh->refreshLabelNextPeriod();
  labels->Viewport().SetScreenRect(viewport, states->GetInt(kIntMarginX), states->GetInt(kIntMarginY));
  labels->SnapshotCamera();
  const float last = labels->Viewport().GetLastRefreshZoom();
  if (IntPart(last) != IntPart(zoom) || states->GetBool(kBoolFirstFrame)) {
    labels->Viewport().SetLastRefreshZoom(zoom);
  } else {
    // Within one level the stored zoom moves only after a drift of kRefreshZoomStep. Smaller
    // drifts leave it in place, so they add up against the same old value.
    if (fabsf(zoom - last) >= kRefreshZoomStep) labels->Viewport().SetLastRefreshZoom(zoom);
    // The bit is still present here when step 9 took its level change branch. The flag is only
    // ever set at this point, so a value saved by step 9 survives.
    if ((scene->GetRefreshReason() & kReasonFullRecollect) != 0) m_fullRecollect = 1;
    if (states->GetBool(kBoolLabelRecollect)) states->SetBool(kBoolLabelRecollect, false);
    scene->SetRefreshReason(0);
  }
  // Above the high flight limit nothing is collected, and m_fullRecollect is not reset by this
  // visit. The change notice below is sent in both cases.
  if (states->GetFloat(kFloatHighFlight) <= kHighFlightNoCollect) {
    labels->ProcessAllGirdsLabels(m_fullRecollect != 0, false);
    m_fullRecollect = 0;
    refresh->onLabelsCollected(labels->IsAllReady());
  }
  if (vitrel::Framework* framework = scene->GetFramework()) {
    framework->NotifyChange(kSceneTypeRoad, kChangeLabelsRefreshed, nullptr);
  }
  return true;
}

}  // namespace veld
