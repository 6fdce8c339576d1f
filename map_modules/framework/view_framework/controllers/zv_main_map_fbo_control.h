// Frame-buffer control of the main map: while the camera stands still the
// view stops laying out and drawing the whole base map. After `threshold`
// still frames the map frame is captured once into an off-screen texture
// (state 1, "enter main"); from then on that texture is drawn instead of
// the base-map content (state 2, "draw main") until something changes. The
// top content of the map frame (labels, masks) is laid out every frame.
//
// The map core's "render2d" group node (layout node 20) hands its layout to
// this control (maco::MainMapFboDelegate); the core user parameters' frame
// requests reach it as maco::MainMapFrameControl.
//
// Threads: everything here runs on the view's logic thread during layout;
// only the render objects it queues run on the render thread, and each of
// them carries its own copy of what it needs (see the capture command).
// Ownership: the framework's user services own the control; it holds the
// render framework and the user parameters without owning them.
#pragma once

#include <stdint.h>

#include "map_base/core/node/render2d_layout_nodes.h"
#include "map_base/core/node/render2d_services.h"
#include "map_base/core/param/view_services.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutNode;
class LayoutParameter;
}  // namespace vitrel

namespace maco {
class CaptureTarget;
class Render2DLayoutNode;
}  // namespace maco

namespace veld {
class IMapView;
}

class CZvMapUserParameter;

// States of LayoutMapFrame (also integer state kFboIntStateCapture).
inline constexpr int32_t kFboStateNone = 0;
inline constexpr int32_t kFboStateEnterMain = 1;
inline constexpr int32_t kFboStateDrawMain = 2;
inline constexpr int32_t kFboStateFadeOut = 3;

// Engine parameters the control reads and writes.
// Integer: the state published to others (0, 1, 2).
inline constexpr int32_t kFboIntStateCapture = 30;
// Integer: frames since the map state changed (0: labels are collected
// again).
inline constexpr int32_t kFboIntStateFramesSinceChange = 8;
// Boolean: the capture stays off whatever the camera does.
inline constexpr int32_t kFboBoolStateNoCapture = 55;
// Boolean: a colour-grading request keeps the map live.
inline constexpr int32_t kFboBoolStateGradingRequest = 238;
// Booleans: redraw requests that start the count again.
inline constexpr int32_t kFboBoolStateRedrawA = 212;
inline constexpr int32_t kFboBoolStateRedrawB = 211;
inline constexpr int32_t kFboBoolStateTransition = 10;
// Boolean: the captured frame is drawn this frame.
inline constexpr int32_t kFboBoolStateDrawingCapture = 334;
// Booleans of the fade-out: still fading, and the further notice.
inline constexpr int32_t kFboBoolStateFading = 332;
inline constexpr int32_t kFboBoolStateFadeNotice = 305;

// Feature flags of the capture switch (CZvModeRules::IsFeatureEnabledForState):
// the switch state and the map mode state 0 with mode 0 or 3.
inline constexpr uint32_t kFboCaptureSwitchFlags = 0x22u;

// Values of the still count that LowerStillCount is asked for.
inline constexpr int32_t kFboStillRestart = 1;
inline constexpr int32_t kFboStillAfterResize = -2;
inline constexpr int32_t kFboStillHold = -10;
// A compared camera value counts as changed above this difference.
inline constexpr double kFboCameraTolerance = 1e-8;

// The capture target's description: rectangle (0, 0, 1, 1), texture 1 x 1,
// RGB8, flag 1, trace order 27 (resized to the viewport before each
// capture).
inline constexpr uint32_t kFboCaptureFormat = 2099219;
inline constexpr uint8_t kFboCaptureFlag = 1;
inline constexpr int32_t kFboCaptureOrder = 27;

class CZvMainMapFBOControl : public maco::MainMapFrameControl, public maco::MainMapFboDelegate {
 public:
  static constexpr int32_t kDefaultThreshold = 3;

  // The engine id comes from the user parameters.
  CZvMainMapFBOControl(vitrel::Framework* framework, CZvMapUserParameter* userParam);
  ~CZvMainMapFBOControl() override;
  CZvMainMapFBOControl(const CZvMainMapFBOControl&) = delete;
  CZvMainMapFBOControl& operator=(const CZvMainMapFBOControl&) = delete;

  // maco::MainMapFrameControl: the core user parameters' frame requests.
  void LowerFrameCount(int32_t value) override { LowerStillCount(value); }
  void SetFrameThreshold(int32_t value) override { SetStillThreshold(value); }

  // maco::MainMapFboDelegate: the group node's calls.
  void Attach(maco::Render2DLayoutNode* group) override { SetFrameNode(group); }
  void Layout2D(vitrel::LayoutParameter* lp) override { LayoutMapFrame(lp); }
  void RenderFbo(vitrel::LayoutParameter* lp, uint8_t first, uint8_t second) override {
    DrawCapturedFrame(lp, first != 0, second != 0);
  }
  void CaptureFbo(vitrel::LayoutParameter* lp) override { CaptureFrame(lp); }

  // Hands this control to the map-frame node (layout node 20) of the
  // framework's layout tree; false when the tree has no such node.
  bool BindFrameNode();

  void SetFrameNode(maco::Render2DLayoutNode* node) { m_frameNode = vitrel::SmartPtr<maco::Render2DLayoutNode>(node); }
  // An optional second node laid out after the map frame.
  void SetTopNode(vitrel::LayoutNode* node) { m_topNode = vitrel::SmartPtr<vitrel::LayoutNode>(node); }
  // A forced map mode change commits a fade before and after the change:
  // with a captured frame the next layout fades it out over the live map;
  // either way the still count starts again, so the new mode is drawn live.
  void CommitFade();
  bool IsFading() const { return m_fading; }
  // count := n, only when n is below the count.
  void LowerStillCount(int32_t n) {
    if (n < m_stillCount) m_stillCount = n;
  }
  void SetStillThreshold(int32_t n) { m_threshold = n; }

  // The frame decision and layout of one frame (states above); answers the
  // state it took.
  int32_t LayoutMapFrame(vitrel::LayoutParameter* lp);
  // A frame laid out outside the decision: counts, marks whether the
  // decision would draw the captured frame, lays the frame out normally.
  void UpdateFrame(vitrel::LayoutParameter* lp);
  // Queues the full-screen draw of the captured frame (nothing without one).
  void DrawCapturedFrame(vitrel::LayoutParameter* lp, bool useFadeAlpha, bool blend);
  // Queues the copy of the frame drawn so far into the capture target.
  void CaptureFrame(vitrel::LayoutParameter* lp);
  // Lets the captured frame go (the next capture makes a new one).
  void ReleaseTargets();
  // Whether the last layout took the capture path.
  bool IsCaptureActive() const { return m_frameNodeHandled; }

  void SetView(veld::IMapView* view) { m_view = view; }
  veld::IMapView* GetView() const { return m_view; }
  int32_t GetEngineId() const { return m_engineId; }
  int32_t GetStillCount() const { return m_stillCount; }
  int32_t GetStillThreshold() const { return m_threshold; }
  int32_t GetLastState() const { return m_lastState; }
  // Whether a captured frame exists that can be drawn (its copy succeeded on
  // the render thread).
  bool HasCapturedFrame() const;
  // The frame buffer's viewport as stored: x, y from the bottom edge,
  // width, height.
  const uint16_t* GetViewport() const { return m_viewport; }

  // At the framework's destroy: out of the frame node, targets released,
  // the release line logged (once).
  void Release();

  class CaptureStatus;

 private:
  // The camera values compared frame to frame.
  struct CameraSnapshot {
    float viewX = 0.0f;
    float viewY = 0.0f;
    double centerX = 0.0;
    double centerY = 0.0;
    float zoom = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
  };

  bool InCaptureMode();
  void UpdateStillCount();
  int32_t Decide();
  void LayoutNormally(vitrel::LayoutParameter* lp);

  vitrel::Framework* m_framework;    // not owned
  CZvMapUserParameter* m_userParam;  // not owned
  int32_t m_engineId = 0;
  // Held until the control is released: the view's framework may drop its
  // layout tree first.
  vitrel::SmartPtr<maco::Render2DLayoutNode> m_frameNode;
  vitrel::SmartPtr<vitrel::LayoutNode> m_topNode;
  veld::IMapView* m_view = nullptr;  // not owned
  int32_t m_stillCount = 0;
  CameraSnapshot m_snapshot;
  vitrel::SmartPtr<maco::CaptureTarget> m_capture;
  vitrel::SmartPtr<CaptureStatus> m_captureStatus;
  uint16_t m_viewport[4] = {0, 0, 1, 1};
  bool m_lastWatchedSwitch = false;
  bool m_targetsInvalid = false;
  bool m_fading = false;
  bool m_frameNodeHandled = false;
  int32_t m_threshold = kDefaultThreshold;
  float m_fadeAlpha = 1.0f;
  int32_t m_fadeStage = 2;
  int32_t m_lastState = kFboStateNone;
  // The frame record's newest content time seen (tile commit or GPU
  // resource creation).
  int64_t m_contentStamp = 0;
  bool m_released = false;
};
