// A point label's card on the screen: the occlusion state of tilted views,
// the card's screen anchor and rectangle, drawing it into a layout pass,
// its hit tests and text extent, and the projection of world points to
// the screen its card uses.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "labels/point/point_label_frame.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace maco {
class SceneComponent;
}

namespace veld {
class PointLabelItem;

// The view's card text renderer (null while the view offers none) and, in
// `engineId`, the glyph engine it draws with: what cards drawn outside the
// labels (card markers of overlay items) lay their text out with.
glyph::RenderRS* ViewCardTextRenderer(const vitrel::Framework* framework, int32_t* engineId);

// The view's occlusion tester: the one its label services found for the
// frame being laid out, else looked up in the view's component table; null
// without one.
maco::SceneComponent* FrameOcclusionTester(vitrel::Framework* framework);

// The user id under which point cards keep the view's occlusion tester
// capturing.
inline constexpr int32_t kPointCardOcclusionUser = 0x50434f;

class PointCardScreen {
 public:
  // `item` owns the part and outlives it.
  explicit PointCardScreen(PointLabelItem& item) : item_(item) {}
  PointCardScreen(const PointCardScreen&) = delete;
  PointCardScreen& operator=(const PointCardScreen&) = delete;

  OcclusionDebounce& occlusion() { return occlusion_; }
  // The occlusion test of tilted views; leaves the state alone when it
  // cannot decide.
  void TestOcclusion(vitrel::LayoutParameter* param);

  // Draws the current card into the layout parameter's queues with the
  // view's card text renderer (the card forgets a renderer the view no
  // longer offers); false when there is no card or nothing was drawn. A
  // card in frame-buffer mode is only placed: the label scene's card
  // offscreen manager draws it.
  bool RenderCard(vitrel::Framework* framework, vitrel::LayoutParameter* renderList);
  // The laid-out card's rectangle (left, top, right, bottom pixels); false
  // while the card has no layout or its anchor is not projected.
  bool GetCardScreenRect(vitrel::Framework* framework, int32_t rect[4]);
  // The card's screen rectangle as a hit rectangle (none while the card has
  // no layout, or without a framework to project with).
  void GetHitRectangles(vitrel::Framework* framework, std::vector<LabelHitRect>* out);
  // Hit test of the card, occluded cards answering as such.
  bool IsOccludedHitTest(vitrel::Framework* framework, int32_t* out, float x, float y, float radius);
  // The text's estimated extent, or the card's size.
  void GetTextExtent(vitrel::Framework* framework, int32_t* width, int32_t* height);
  // The point of the screen where a world point is drawn.
  std::function<vitrel::Vector3f(const vitrel::Vector3d&)> GetScreenProjector(vitrel::Framework* framework) const;
  // The card's last layout scale times the label's card scale.
  float GetCardScale() const;

 private:
  vitrel::Vector3f ScreenAnchor(vitrel::Framework* framework, bool* ok) const;

  PointLabelItem& item_;
  OcclusionDebounce occlusion_;
};

}  // namespace veld
