// The layout nodes that frame the base map's 2D drawing: "render2d_begin"
// sets the frame's clear colour from the zoom-dependent background colour,
// "render2d" groups the 2D map and lets the main map's frame-buffer
// controller take over its layout, "render2d_end" closes the 2D frame, and
// "fbo_capture" / "fbo_render" are where the controller captures the map
// into its frame buffer and draws it back.
#pragma once

#include <stdint.h>

#include "map_base/core/node/render2d_services.h"
#include "render/framework/layout/layout_node.h"

namespace vitrel {
class Framework;
}

struct ZoomColorEntry;

namespace maco {

class ZoomFadeScaler;

// Child ids of the group node.
inline constexpr int32_t kRender2DMainChild = 40;
inline constexpr int32_t kRender2DCaptureChild = 50;
inline constexpr int32_t kRender2DRenderChild = 51;
inline constexpr int32_t kRender2DTopChild = 60;
// Zoom levels the clear colour is taken from.
inline constexpr int32_t kClearColorLowestLevel = 3;
inline constexpr int32_t kClearColorLowLevel = 4;
inline constexpr int32_t kClearColorHighestLevel = 20;
// Zoom fade mode in which the clear colour fades between two levels.
inline constexpr int32_t kClearColorFadeMode = 1;

// An entry of the background colour table evaluated with blend value `x`
// into `out`: zero when both colours are empty, the one non-empty colour
// with its alpha scaled (by x for the current, 1 - x for the previous), else
// previous + (current - previous) * x.
void EvaluateBackgroundEntry(const ZoomColorEntry& entry, float x, float out[4]);

// The clear colour of the begin node for `zoom` (see Render2DBeginNode).
// `fade` is null when the zoom fade does not apply, else its ratio.
void BackgroundClearColor(const ZoomColorEntry* table, int32_t table_size, float zoom, float x, const float* fade,
                          float out[4]);

// The frame-event observer of `framework` (the indoor observer binder when
// it implements the interface), or null.
FrameEventObserver* GetFrameEventObserver(vitrel::Framework* framework);

class Render2DBeginNode : public vitrel::LayoutNode {
 public:
  Render2DBeginNode() = default;
  ~Render2DBeginNode() override {}
  // Sets the default render-queue set's clear colour from the background
  // colour table of the view's core user parameters (event 0 before, event
  // 1 with the colour after, to the frame-event observer).
  void DoLayout(vitrel::LayoutParameter* lp) override;
};

class Render2DLayoutNode : public vitrel::LayoutNode {
 public:
  Render2DLayoutNode() = default;
  ~Render2DLayoutNode() override {}

  // Without a delegate (or with bool 42 set): LayoutMain, then LayoutTop;
  // otherwise the delegate lays the group out.
  void DoLayout(vitrel::LayoutParameter* lp) override;

  // Stores the controller (not owned), tells it this node, and hands it to
  // the capture and render children when they exist.
  void SetDelegate(MainMapFboDelegate* delegate);
  MainMapFboDelegate* GetDelegate() const { return delegate_; }
  uint8_t GetFlag() const { return flag_; }

  // The part layouts the controller calls. A missing child is skipped.
  // Clears bools 47 and 48, lays out child 40.
  void LayoutMain(vitrel::LayoutParameter* lp);
  // Lays out child 60.
  void LayoutTop(vitrel::LayoutParameter* lp);
  // Enable child 50 (51), lay it out, disable it again.
  void LayoutCapture(vitrel::LayoutParameter* lp);
  void LayoutRender(vitrel::LayoutParameter* lp);

 private:
  vitrel::LayoutNode* Child(int32_t id) const;
  void LayoutChild(int32_t id, vitrel::LayoutParameter* lp, bool enable_for_layout);

  MainMapFboDelegate* delegate_ = nullptr;
  uint8_t flag_ = 1;
};

class Render2DEndNode : public vitrel::LayoutNode {
 public:
  Render2DEndNode() = default;
  ~Render2DEndNode() override {}
  // Event 6 to the observer (when bool 57 is off or int 53 is 2), then the
  // state-machine controller's end-of-2D callback.
  void DoLayout(vitrel::LayoutParameter* lp) override;
};

class FboCaptureNode : public vitrel::LayoutNode {
 public:
  // Constructed disabled: the group enables it for its own layout.
  FboCaptureNode();
  ~FboCaptureNode() override {}
  void DoLayout(vitrel::LayoutParameter* lp) override;
  void SetDelegate(MainMapFboDelegate* delegate) { delegate_ = delegate; }
  MainMapFboDelegate* GetDelegate() const { return delegate_; }

 private:
  MainMapFboDelegate* delegate_ = nullptr;
};

class FboRenderNode : public vitrel::LayoutNode {
 public:
  FboRenderNode() = default;
  ~FboRenderNode() override {}
  void DoLayout(vitrel::LayoutParameter* lp) override;
  void SetDelegate(MainMapFboDelegate* delegate) { delegate_ = delegate; }
  MainMapFboDelegate* GetDelegate() const { return delegate_; }
  void SetArguments(uint8_t first, uint8_t second) {
    first_ = first;
    second_ = second;
  }
  void SetRenderEnabled(bool on) { render_enabled_ = on ? 1 : 0; }

 private:
  MainMapFboDelegate* delegate_ = nullptr;
  uint8_t first_ = 0;
  uint8_t second_ = 1;
  uint8_t render_enabled_ = 1;
};

}  // namespace maco
