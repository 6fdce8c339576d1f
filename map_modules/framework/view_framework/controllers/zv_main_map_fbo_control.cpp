#include "map_modules/framework/view_framework/controllers/zv_main_map_fbo_control.h"

#include <math.h>

#include <atomic>

#include "map_base/core/node/render2d_layout_nodes.h"
#include "map_base/core/node/render_commands.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/node/render_target_base.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/layout_pass.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace {

// Layout node id of the map frame in the layout tree.
constexpr int32_t kFboFrameNodeId = 20;
// Render-system kinds whose views draw into the surface's own target: no
// capture there.
constexpr int32_t kFboRenderKindSurfaceA = 7;
constexpr int32_t kFboRenderKindSurfaceB = 8;

bool FboDiffers(double a, double b) { return fabs(a - b) > kFboCameraTolerance; }

}  // namespace

// Whether a copy into the capture target succeeded: written by the render
// thread after each copy, read by the logic thread's decision. A frame
// buffer that cannot be copied from (a multisampled one) leaves it false,
// and the map is then never replaced by an empty texture.
class CZvMainMapFBOControl::CaptureStatus : public vitrel::RefCounted {
 public:
  std::atomic<bool> captured{false};
};

namespace {

// The copy of the frame drawn so far into the capture target, on the render
// thread. The rectangle copied is the render system's viewport at that
// point of the frame, the one the map frame was drawn into (the view's
// rectangle on the surface, or the whole of the view's own frame buffer),
// so the captured frame drawn back over the same viewport lands on the same
// pixels. The object carries the size the logic thread saw when it queued
// it, used when the render system has no viewport; it never reads the
// control's fields. A new size drops the old texture.
class FboCaptureCopyObj : public maco::TargetRenderObj {
 public:
  FboCaptureCopyObj(const maco::ViewportRect& viewport, CZvMainMapFBOControl::CaptureStatus* status)
      : m_viewport(viewport), m_status(status) {}
  void Render(vitrel::RenderDrawParameter* parameter) override {
    auto* capture = dynamic_cast<maco::CaptureTarget*>(target_.Get());
    vitrel::RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
    if (capture == nullptr || rs == nullptr) return;
    maco::ViewportRect rect = m_viewport;
    const vitrel::Viewport current = rs->GetViewport();
    if (current.width > 0 && current.height > 0) {
      rect.x = current.x;
      rect.y = current.y;
      rect.width = current.width;
      rect.height = current.height;
    }
    capture->Resize(rect, capture->GetFormatWord());
    capture->End(rs);
    vitrel::Texture* texture = capture->GetTexture();
    m_status->captured.store(texture != nullptr && texture->IsValid(), std::memory_order_release);
  }

 private:
  const maco::ViewportRect m_viewport;
  const vitrel::SmartPtr<CZvMainMapFBOControl::CaptureStatus> m_status;
};

}  // namespace

CZvMainMapFBOControl::CZvMainMapFBOControl(vitrel::Framework* framework, CZvMapUserParameter* userParam)
    : m_framework(framework), m_userParam(userParam) {
  if (userParam != nullptr) m_engineId = userParam->GetEngineId();
}

CZvMainMapFBOControl::~CZvMainMapFBOControl() { Release(); }

bool CZvMainMapFBOControl::BindFrameNode() {
  vitrel::LayoutTree* tree = m_framework != nullptr ? m_framework->GetLayoutTree() : nullptr;
  if (tree == nullptr) return false;
  vitrel::SmartPtr<vitrel::LayoutNode> node = tree->FindNode(kFboFrameNodeId);
  auto* group = dynamic_cast<maco::Render2DLayoutNode*>(node.Get());
  if (group == nullptr) return false;
  // The node tells this control itself (Attach).
  group->SetDelegate(this);
  return true;
}

void CZvMainMapFBOControl::Release() {
  if (m_released) return;
  m_released = true;
  if (m_frameNode.Get() != nullptr && m_frameNode->GetDelegate() == this) m_frameNode->SetDelegate(nullptr);
  m_frameNode = vitrel::SmartPtr<maco::Render2DLayoutNode>();
  m_topNode = vitrel::SmartPtr<vitrel::LayoutNode>();
  ReleaseTargets();
  LogFrameworkPartRelease(this, "CZvMainMapFBOControl");
}

void CZvMainMapFBOControl::ReleaseTargets() {
  m_capture = nullptr;
  m_captureStatus = nullptr;
}

bool CZvMainMapFBOControl::HasCapturedFrame() const {
  return !m_targetsInvalid && m_capture != nullptr && m_captureStatus != nullptr &&
         m_captureStatus->captured.load(std::memory_order_acquire);
}

void CZvMainMapFBOControl::CommitFade() {
  if (HasCapturedFrame()) {
    m_fading = true;
    if (vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr) {
      states->SetBool(kFboBoolStateFading, true);
    }
  }
  LowerStillCount(kFboStillRestart);
}

bool CZvMainMapFBOControl::InCaptureMode() {
  if (m_fading) return true;
  return m_userParam != nullptr && m_userParam->IsFeatureEnabledForState(kFboCaptureSwitchFlags);
}

void CZvMainMapFBOControl::UpdateStillCount() {
  CZvCameraControlSet* cameras = m_userParam != nullptr ? m_userParam->getCameraControlSet() : nullptr;
  CZvMapCameraControl* camera = cameras != nullptr ? cameras->current() : nullptr;
  if (camera == nullptr) {
    ++m_stillCount;
    return;
  }
  const CameraControlParam& p = camera->param();
  CameraSnapshot now;
  now.viewX = p.nx;
  now.viewY = p.ny;
  now.centerX = p.center.x;
  now.centerY = p.center.y;
  now.zoom = p.zoomLevel;
  now.pitch = p.pitch;
  now.roll = p.rollAngle;
  const bool changed = FboDiffers(now.centerX, m_snapshot.centerX) || FboDiffers(now.centerY, m_snapshot.centerY) ||
                       FboDiffers(now.zoom, m_snapshot.zoom) || FboDiffers(now.pitch, m_snapshot.pitch) ||
                       FboDiffers(now.roll, m_snapshot.roll) || FboDiffers(now.viewX, m_snapshot.viewX) ||
                       FboDiffers(now.viewY, m_snapshot.viewY);
  if (changed) {
    m_snapshot = now;
    m_stillCount = 1;
  } else {
    ++m_stillCount;
  }
}

int32_t CZvMainMapFBOControl::Decide() {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  const auto boolState = [states](int32_t id) { return states != nullptr && states->GetBool(id); };
  if (m_fading) {
    LowerStillCount(kFboStillRestart);
    return kFboStateFadeOut;
  }
  if (boolState(kFboBoolStateNoCapture)) return kFboStateNone;
  if (boolState(kFboBoolStateGradingRequest)) {
    LowerStillCount(kFboStillHold);
    return kFboStateNone;
  }
  const int32_t kind = GetEngineProperty(kEnginePropertyRenderSystemKind);
  if (kind == kFboRenderKindSurfaceA || kind == kFboRenderKindSurfaceB) return kFboStateNone;

  // New map content since the last frame (a tile resource committed, or a
  // GPU resource made for one): a frame captured now would keep showing the
  // map as it was, so the count starts again.
  if (m_framework != nullptr) {
    vitrel::FrameRecord& record = m_framework->GetFrameRecord();
    const int64_t commit = record.last_commit_ms.load(std::memory_order_acquire);
    const int64_t creation = record.last_creation_ms.load(std::memory_order_acquire);
    const int64_t stamp = commit > creation ? commit : creation;
    if (stamp != m_contentStamp) {
      m_contentStamp = stamp;
      if (states != nullptr) states->SetInt(kFboIntStateCapture, 0);
      LowerStillCount(kFboStillRestart);
      return kFboStateNone;
    }
  }

  CZvCameraControlSet* cameras = m_userParam != nullptr ? m_userParam->getCameraControlSet() : nullptr;
  CZvMapCameraControl* camera = cameras != nullptr ? cameras->current() : nullptr;
  if (camera != nullptr) {
    const CameraControlParam& p = camera->param();
    const CamViewport& viewport = p.viewport;
    const uint16_t width = static_cast<uint16_t>(viewport.width);
    const uint16_t height = static_cast<uint16_t>(viewport.height);
    if (width != m_viewport[2] || height != m_viewport[3]) {
      m_viewport[0] = static_cast<uint16_t>(viewport.left);
      m_viewport[1] = static_cast<uint16_t>(p.windowHeight - (viewport.top + viewport.height));
      m_viewport[2] = width;
      m_viewport[3] = height;
      LowerStillCount(kFboStillAfterResize);
      ReleaseTargets();
    }
    if (FboDiffers(p.nx, m_snapshot.viewX) || FboDiffers(p.ny, m_snapshot.viewY)) {
      m_snapshot.viewX = p.nx;
      m_snapshot.viewY = p.ny;
      LowerStillCount(kFboStillRestart);
    }
  }
  const bool watched = boolState(vitrel::kBoolStateTmc);
  bool hold = watched != m_lastWatchedSwitch;
  m_lastWatchedSwitch = watched;
  hold =
      hold || boolState(kFboBoolStateRedrawA) || boolState(kFboBoolStateRedrawB) || boolState(kFboBoolStateTransition);
  if (hold) LowerStillCount(kFboStillHold);

  int32_t state = kFboStateNone;
  int32_t published = 0;
  if (m_stillCount == m_threshold) {
    published = 1;
    state = kFboStateEnterMain;
  } else if (m_stillCount > m_threshold) {
    published = 2;
    state = HasCapturedFrame() ? kFboStateDrawMain : kFboStateEnterMain;
  }
  if (states != nullptr) states->SetInt(kFboIntStateCapture, published);
  return state;
}

void CZvMainMapFBOControl::LayoutNormally(vitrel::LayoutParameter* lp) {
  if (m_frameNode.Get() != nullptr) {
    m_frameNode->LayoutMain(lp);
    m_frameNode->LayoutTop(lp);
  }
  if (m_topNode.Get() != nullptr) m_topNode->Layout(lp);
}

int32_t CZvMainMapFBOControl::LayoutMapFrame(vitrel::LayoutParameter* lp) {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  m_frameNodeHandled = false;
  if (states != nullptr) states->SetBool(kFboBoolStateDrawingCapture, false);

  if (!InCaptureMode()) {
    if (!m_targetsInvalid) {
      m_targetsInvalid = true;
      ReleaseTargets();
    }
    if (states != nullptr) states->SetInt(kFboIntStateCapture, 0);
    LayoutNormally(lp);
    m_lastState = kFboStateNone;
    return m_lastState;
  }

  UpdateStillCount();
  const int32_t state = Decide();
  m_lastState = state;
  switch (state) {
    case kFboStateEnterMain:
      VELD_LOGI(kFrameworkLogTag, "[this=%p][engineid=%d]FBO_ENTERMAIN", static_cast<void*>(this), m_engineId);
      m_targetsInvalid = false;
      if (m_frameNode.Get() != nullptr) {
        m_frameNode->LayoutMain(lp);
        m_frameNode->LayoutCapture(lp);
        m_frameNode->LayoutTop(lp);
      }
      m_frameNodeHandled = true;
      break;
    case kFboStateDrawMain:
      VELD_LOGI(kFrameworkLogTag, "[this=%p][engineid=%d]FBO_DRAWMAIN", static_cast<void*>(this), m_engineId);
      if (m_frameNode.Get() != nullptr) {
        m_frameNode->LayoutRender(lp);
        if (states != nullptr) states->SetBool(kFboBoolStateDrawingCapture, true);
        m_frameNode->LayoutTop(lp);
      }
      m_frameNodeHandled = true;
      break;
    case kFboStateFadeOut:
      VELD_LOGI(kFrameworkLogTag, "[this=%p][engineid=%d]FBO_FADEOUT", static_cast<void*>(this), m_engineId);
      // No fade animation of the captured frame exists here: the fade ends
      // at once (alpha and stage 0) and the map frame is laid out again.
      m_fadeAlpha = 0.0f;
      m_fadeStage = 0;
      m_fading = false;
      if (states != nullptr) {
        states->SetBool(kFboBoolStateFading, m_fading);
        states->SetBool(kFboBoolStateFadeNotice, m_fading);
      }
      if (m_fadeStage != 0) {
        LayoutNormally(lp);
      } else if (m_topNode.Get() != nullptr) {
        m_topNode->Layout(lp);
      }
      break;
    default:
      VELD_LOGI(kFrameworkLogTag, "[this=%p][engineid=%d]FAS_NONE", static_cast<void*>(this), m_engineId);
      LayoutNormally(lp);
      m_fadeStage = 2;
      break;
  }
  return state;
}

void CZvMainMapFBOControl::UpdateFrame(vitrel::LayoutParameter* lp) {
  m_frameNodeHandled = false;
  UpdateStillCount();
  if (InCaptureMode() && Decide() == kFboStateDrawMain) m_frameNodeHandled = true;
  LayoutNormally(lp);
}

void CZvMainMapFBOControl::DrawCapturedFrame(vitrel::LayoutParameter* lp, bool useFadeAlpha, bool blend) {
  if (m_capture == nullptr || lp == nullptr) return;
  auto draw = vitrel::MakeSmart<maco::TargetDrawRenderObj>();
  draw->SetTarget(m_capture.Get());
  draw->opacity = useFadeAlpha ? m_fadeAlpha : 1.0f;
  draw->flag = blend ? 1 : 0;
  vitrel::RenderObjectCommiter commiter(lp);
  draw->Commit(&commiter);
}

void CZvMainMapFBOControl::CaptureFrame(vitrel::LayoutParameter* lp) {
  if (lp == nullptr) return;
  if (m_capture == nullptr) {
    m_capture =
        vitrel::MakeSmart<maco::CaptureTarget>(0, 0, 1, 1, 1, 1, kFboCaptureFormat, kFboCaptureFlag, kFboCaptureOrder);
    m_captureStatus = vitrel::MakeSmart<CaptureStatus>();
  }
  maco::ViewportRect viewport;
  viewport.x = static_cast<int16_t>(m_viewport[0]);
  viewport.y = static_cast<int16_t>(m_viewport[1]);
  viewport.width = static_cast<int16_t>(m_viewport[2]);
  viewport.height = static_cast<int16_t>(m_viewport[3]);
  auto copy = vitrel::MakeSmart<FboCaptureCopyObj>(viewport, m_captureStatus.Get());
  copy->SetTarget(m_capture.Get());
  vitrel::RenderObjectCommiter commiter(lp);
  copy->Commit(&commiter);
}
