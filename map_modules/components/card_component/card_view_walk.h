// The walk both card builders make over a laid-out view tree: the render
// node builder and the draw item builder visit the same views in the same
// order and differ only in what they make of each part.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_component/card_node_builder.h"

namespace veld {

// Walks `view` and its subtree into `out` of builder `B`: no deeper than
// the view depth limit; a view that shows with animations has its output
// between an opening and a closing animation group (one after the other
// when it is not displayed); each view's sub-element and scale-fade flags
// hold for its subtree. A displayed view makes its background (which may
// open a clip over its content) and border, then its own content by its
// type: several image sources are its frames, one output each; a group's
// children and its content container (when that is not one of them) go
// one level deeper into what the builder's groupOutput gives.
//
// `B` keeps the flags subElement_ and scaleFade_ and makes, into its `Out`:
//   animationGroup(view, opens, animations, out)
//   background(view, alpha, out) -> whether a clip opened; border(view, alpha, out)
//   text(view, out), richText(view, out), external(view, out)
//   svg(view, alpha, out), line(view, alpha, out)
//   imageFrame(view, source, out, frameIndex, frameCount)
//   groupOutput(view, out) -> Out&, closeClip(out)
template <typename B, typename Out>
class CardViewWalk {
 public:
  static void visit(B& b, const card::View& view, float alpha, int32_t depth, Out& out) {
    if (depth > card::kMaxViewDepth) return;
    const std::shared_ptr<const CardViewAnimations> animations = CardViewAnimationsOf(view);
    const bool outer = b.subElement_;
    const bool outerFade = b.scaleFade_;
    b.subElement_ = CardViewIsSub(view, outer);
    // A view on its owner's scale fade takes its whole subtree onto it.
    b.scaleFade_ = outerFade || CardViewTakesScaleFade(view.records().getAnimationDefinitions());
    if (animations) b.animationGroup(view, true, animations, out);
    if (view.getDisplay() != card::kDisplayNone) visitShown(b, view, alpha, depth, out);
    if (animations) b.animationGroup(view, false, nullptr, out);
    b.subElement_ = outer;
    b.scaleFade_ = outerFade;
  }

 private:
  static constexpr float kOpacityMax = 255.0f;

  static void visitShown(B& b, const card::View& view, float alpha, int32_t depth, Out& out) {
    const float a = alpha * static_cast<float>(view.look().getOpacity()) / kOpacityMax;
    const bool clips = CardViewHasBackground(view) && b.background(view, a, out);
    b.border(view, a, out);
    switch (view.getType()) {
      case card::kViewLabel:
        b.text(view, out);
        break;
      case card::kViewSvg:
        b.svg(view, a, out);
        break;
      case card::kViewRichText:
        b.richText(view, out);
        break;
      case card::kViewLine:
        b.line(view, a, out);
        break;
      case card::kViewExternal:
        b.external(view, out);
        break;
      case card::kViewImage:
      case card::kViewProcess:
        images(b, static_cast<const card::Image&>(view), out);
        break;
      case card::kViewGroup:
        children(b, static_cast<const card::ViewGroup&>(view), a, depth, b.groupOutput(view, out));
        break;
      default:
        break;
    }
    if (clips) b.closeClip(out);
  }

  static void images(B& b, const card::Image& img, Out& out) {
    const std::vector<std::string>& frames = img.getFrameSources();
    if (frames.size() < 2) {
      if (!img.getSource().empty()) b.imageFrame(img, img.getSource(), out, 0, 1);
      return;
    }
    const int32_t count = static_cast<int32_t>(frames.size());
    for (int32_t i = 0; i < count; ++i) b.imageFrame(img, frames[static_cast<size_t>(i)], out, i, count);
  }

  static void children(B& b, const card::ViewGroup& group, float alpha, int32_t depth, Out& into) {
    for (const auto& entry : group.getChildren()) visit(b, *entry.second, alpha, depth + 1, into);
    if (const card::ViewGroup* container = group.getContentContainer()) {
      bool child = false;
      for (const auto& entry : group.getChildren()) child = child || entry.second.get() == container;
      if (!child) visit(b, *container, alpha, depth + 1, into);
    }
  }
};

}  // namespace veld
