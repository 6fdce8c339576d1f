/*
 * Lays out the base map's 2D pass: the begin node works out the frame's clear colour, the group
 * draws the map's parts, and the end node reports the finish. The group either lays out its main
 * and top children itself or hands over to the frame-buffer controller, which can call the group's
 * part layouts; the capture and render children call the controller in turn. The three stages
 * share no fields and meet through the framework's state tables and frame-event observer.
 */
#include "map_base/core/node/render2d_layout_nodes.h"

#include <math.h>

#include "map_base/core/camera/zoom_fade_scaler.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/node/node_state_ids.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "map_base/core/util/framework_component_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/pipeline/render_pipeline.h"

namespace maco {

namespace {

// Compared with a squared length, so a colour counts as empty up to a length of 1e-4; opaque
// black, with alpha 1, is not empty.
constexpr float kEmptyColorLimit = 1e-8f;

float SquaredLength(const float c[4]) { return c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]; }

vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

// Without a state machine these reads give false, 0 and 0.0, so the begin node falls back to level
// 3 without a fade.
bool Bool(vitrel::StateMachine* states, int32_t id) { return states != nullptr && states->GetBool(id); }
int32_t Int(vitrel::StateMachine* states, int32_t id) { return states != nullptr ? states->GetInt(id) : 0; }
float Float(vitrel::StateMachine* states, int32_t id) { return states != nullptr ? states->GetFloat(id) : 0.0f; }

// The cast drops the fraction before the limits apply: 3.9 gives 3, 12.6 gives 12, 19.9 gives 19,
// and 21 gives 20.
int32_t ClearColorLevel(float zoom) {
  int32_t level = static_cast<int32_t>(zoom);
  if (level < kClearColorLowLevel) level = kClearColorLowestLevel;
  if (level > kClearColorHighestLevel - 1) level = kClearColorHighestLevel;
  return level;
}

}  // namespace

// An empty side is left out of the mix, since its zeros would darken the other colour as well as
// fade it. With x = 0.25 and only the previous colour set, at alpha 0.8, the RGB stays and alpha
// becomes 0.8 * 0.75 = 0.6.
void EvaluateBackgroundEntry(const ZoomColorEntry& entry, float x, float out[4]) {
  const float* a = entry.current;
  const float* b = entry.previous;
  const bool a_empty = SquaredLength(a) <= kEmptyColorLimit;
  const bool b_empty = SquaredLength(b) <= kEmptyColorLimit;
  if (a_empty && b_empty) {
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  } else if (a_empty) {
    for (int i = 0; i < 3; ++i) out[i] = b[i];
    out[3] = b[3] * (1.0f - x);
  } else if (b_empty) {
    for (int i = 0; i < 3; ++i) out[i] = a[i];
    out[3] = a[3] * x;
  } else {
    for (int i = 0; i < 4; ++i) out[i] = b[i] + (a[i] - b[i]) * x;
  }
}

void BackgroundClearColor(const ZoomColorEntry* table, int32_t table_size, float zoom, float x, const float* fade,
                          float out[4]) {
  const int32_t level = ClearColorLevel(zoom);
  float here[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (level >= 0 && level < table_size) EvaluateBackgroundEntry(table[level], x, here);
  if (fade == nullptr) {
    for (int i = 0; i < 4; ++i) out[i] = here[i];
    return;
  }
  float next[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Past the last entry the next colour stays zero, so the result fades towards transparent black.
  // At zoom 12.6 with a ratio of 0.25 the output is 0.75 of entry 12 plus 0.25 of entry 13; the
  // ratio is the caller's, not zoom's fraction.
  if (level + 1 < table_size) EvaluateBackgroundEntry(table[level + 1], x, next);
  const float f = *fade;
  for (int i = 0; i < 4; ++i) out[i] = here[i] * (1.0f - f) + next[i] * f;
}

FrameEventObserver* GetFrameEventObserver(vitrel::Framework* framework) {
  return dynamic_cast<FrameEventObserver*>(GetIndoorObserverComponent(framework));
}

// --- begin ---------------------------------------------------------------------

void Render2DBeginNode::DoLayout(vitrel::LayoutParameter* lp) {
  vitrel::Framework* framework = lp != nullptr ? lp->GetFramework() : nullptr;
  if (framework == nullptr) return;
  FrameEventObserver* observer = GetFrameEventObserver(framework);
  if (observer != nullptr) observer->OnFrameEvent(kFrameEventBegin2D, nullptr);

  vitrel::StateMachine* states = StatesOf(framework);
  const float zoom = Float(states, kFloatStateNodeZoom);
  const float x = Float(states, kFloatStateBackgroundBlend);
  auto* params = dynamic_cast<CoreUserParameter*>(GetCullServices(framework));
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (params != nullptr) {
    ZoomFadeScaler* scaler = params->GetCameraMotion().GetZoomFadeScaler();
    // The effect word must equal 1 as a whole, so 0x11 does not select the fade. Bool 77 matters
    // only while 149 is set.
    const bool fade_applies = Int(states, kIntStateBackgroundEffect) == kBackgroundZoomFadeValue &&
                              (!Bool(states, kBoolStateZoomFadeGate) || Bool(states, kBoolStateZoomFadeAllowed)) &&
                              scaler != nullptr && scaler->IsOn() && scaler->GetFadeMode() == kClearColorFadeMode;
    const float ratio = fade_applies ? scaler->GetZoomLevelScale() : 0.0f;
    // The ratio goes by address because null means no fade.
    BackgroundClearColor(params->GetZoomColorStore().GetZoomColors().first, ZoomColorTables::kEntries, zoom, x,
                         fade_applies ? &ratio : nullptr, color);
  }
  // Without user parameters the colour is still zero here and replaces the previous clear colour
  // all the same.
  if (auto* pipeline = dynamic_cast<vitrel::RenderPipeline*>(framework->GetRenderQueueSet())) {
    float* clear = pipeline->GetSettings().clear_color;
    for (int i = 0; i < 4; ++i) clear[i] = color[i];
  }
  if (observer != nullptr) observer->OnFrameEvent(kFrameEventClearColor, color);
}

// --- group -----------------------------------------------------------------------

vitrel::LayoutNode* Render2DLayoutNode::Child(int32_t id) const {
  // Null when the id is missing or the child is no layout node. The local reference ends on
  // return, so the tree has to keep the child alive.
  vitrel::SmartPtr<vitrel::SceneNode> child = FindChildById(id, false);
  return dynamic_cast<vitrel::LayoutNode*>(child.Get());
}

// The children are looked up now, so they must already be in the group. Null reaches them too and
// stops their calls to the former controller, which itself gets no notice.
void Render2DLayoutNode::SetDelegate(MainMapFboDelegate* delegate) {
  delegate_ = delegate;
  if (delegate != nullptr) delegate->Attach(this);
  if (auto* capture = dynamic_cast<FboCaptureNode*>(Child(kRender2DCaptureChild))) capture->SetDelegate(delegate);
  if (auto* render = dynamic_cast<FboRenderNode*>(Child(kRender2DRenderChild))) render->SetDelegate(delegate);
}

// With enable_for_layout the child ends up disabled, whatever its state was before the call.
void Render2DLayoutNode::LayoutChild(int32_t id, vitrel::LayoutParameter* lp, bool enable_for_layout) {
  vitrel::LayoutNode* child = Child(id);
  if (child == nullptr) return;
  if (enable_for_layout) child->SetEnabled(true);
  child->Layout(lp);
  if (enable_for_layout) child->SetEnabled(false);
}

void Render2DLayoutNode::LayoutMain(vitrel::LayoutParameter* lp) {
  vitrel::StateMachine* states = StatesOf(lp != nullptr ? lp->GetFramework() : nullptr);
  if (states != nullptr) {
    states->SetBool(kBoolStateMainLayoutFirst, false);
    states->SetBool(kBoolStateMainLayoutSecond, false);
  }
  LayoutChild(kRender2DMainChild, lp, false);
}

void Render2DLayoutNode::LayoutTop(vitrel::LayoutParameter* lp) { LayoutChild(kRender2DTopChild, lp, false); }

void Render2DLayoutNode::LayoutCapture(vitrel::LayoutParameter* lp) { LayoutChild(kRender2DCaptureChild, lp, true); }

void Render2DLayoutNode::LayoutRender(vitrel::LayoutParameter* lp) { LayoutChild(kRender2DRenderChild, lp, true); }

void Render2DLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  vitrel::StateMachine* states = StatesOf(lp != nullptr ? lp->GetFramework() : nullptr);
  // Layout2D has to use the part layouts; laying out this node again from there would come
  // straight back to the controller.
  if (delegate_ == nullptr || Bool(states, kBoolStateDirect2D)) {
    LayoutMain(lp);
    LayoutTop(lp);
    return;
  }
  delegate_->Layout2D(lp);
}

// --- end ---------------------------------------------------------------------------

void Render2DEndNode::DoLayout(vitrel::LayoutParameter* lp) {
  vitrel::Framework* framework = lp != nullptr ? lp->GetFramework() : nullptr;
  if (framework == nullptr) return;
  vitrel::StateMachine* states = StatesOf(framework);
  FrameEventObserver* observer = GetFrameEventObserver(framework);
  if (observer != nullptr &&
      (!Bool(states, kBoolStateFrameEndQuiet) || Int(states, kIntStateFrameEndMode) == kFrameEndModeNotify)) {
    observer->OnFrameEvent(kFrameEventEnd2D, nullptr);
  }
  vitrel::SmartPtr<vitrel::RegistryObject> controler = vitrel::ServiceTable(framework).Find(kStateControlerService);
  if (auto* callback = dynamic_cast<Render2DEndCallback*>(controler.Get())) callback->OnRender2DEnd();
  // A pending frame-end completion that the view's user parameters report
  // done ends here, with one notice to the observer.
  if (!Bool(states, kBoolStateFrameEndPending)) return;
  auto* core = dynamic_cast<CoreUserParameter*>(GetCullServices(framework));
  if (core == nullptr || !core->GetFrameRequests().TakeFrameEndComplete()) return;
  // The pending read above was true, so states is not null here. The bool goes off before the
  // notice, so an observer that sets it again is not overridden.
  states->SetBool(kBoolStateFrameEndPending, false);
  if (observer != nullptr) observer->OnFrameEvent(kFrameEventFrameEndDone, nullptr);
}

// --- frame-buffer capture and render -------------------------------------------------

FboCaptureNode::FboCaptureNode() { SetEnabled(false); }

void FboCaptureNode::DoLayout(vitrel::LayoutParameter* lp) {
  if (delegate_ != nullptr) delegate_->CaptureFbo(lp);
}

void FboRenderNode::DoLayout(vitrel::LayoutParameter* lp) {
  if (delegate_ != nullptr && render_enabled_ != 0) delegate_->RenderFbo(lp, first_, second_);
}

}  // namespace maco
