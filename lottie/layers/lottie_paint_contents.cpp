// The drawing contents: solid and gradient fills, solid and gradient
// strokes with the trim of stroked paths.
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "lottie/layers/lottie_contents.h"
#include "lottie/layers/lottie_layers.h"
#include "lottie/layers/lottie_path_measure.h"
#include "lottie/lottie_animation_impl.h"

namespace orvo {
namespace lottie {

namespace {

// Widths up to this count as no stroke at all; BaseStrokeContent::draw() then emits nothing.
constexpr float kWidthEpsilon = 1e-6f;
// Lower bounds for the dash pattern, so that no entry reaches zero or goes negative: an animated
// pair of 0 and 0 becomes 1 and 0.1.
constexpr float kMinDash = 1.0f;
constexpr float kMinGap = 0.1f;

// Tests the path bit rather than the whole value, so content that carries other flags too is still
// taken. The pointers are borrowed and appended in list order, and null entries are passed over.
void CollectPaths(const std::vector<Content*>& after, std::vector<Content*>* paths) {
  for (Content* content : after) {
    if (content != nullptr && (content->getTypeFlags() & kContentPath) != 0) paths->push_back(content);
  }
}

}  // namespace

// Fills only the gradient part of the style. On false the style still holds the previous frame's
// gradient, because the check comes before the first write, so callers must not draw with it.
// Positions and colours have to pair up one to one; two empty lists pass.
bool TakeGradient(GradientColorKeyframeAnimation* colors, PointKeyframeAnimation* start, PointKeyframeAnimation* end,
                  DrawStyle* style) {
  const Vector2_f s = start->getValue();
  const Vector2_f e = end->getValue();
  const LottieRef<GradientColors> gradient = colors->getValue();
  if (!gradient || gradient->positions.size() != gradient->colors.size()) return false;
  style->gradient.startX = s.x;
  style->gradient.startY = s.y;
  style->gradient.endX = e.x;
  style->gradient.endY = e.y;
  style->gradient.positions = gradient->positions;
  style->gradient.colors = gradient->colors;
  return true;
}

// --- fills

FillContentBase::FillContentBase(LottieAnimationImpl* owner) : m_owner(owner) { m_style.style = kStyleFill; }

// Adds to m_paths without emptying it, so a second call with the same list would draw each path
// twice.
void FillContentBase::setContents(const std::vector<Content*>& before, const std::vector<Content*>& after) {
  (void)before;
  CollectPaths(after, &m_paths);
}

void FillContentBase::drawPaths(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out,
                                int32_t mode) {
  // The style must be complete before the loop, since every getPaths() call receives it.
  // Subclasses therefore write their colour or gradient into m_style before they call drawPaths().
  // The objects of all paths gather in m_frame, which then goes to EmitDrawList() as one list.
  m_style.alpha = ContentAlpha(alpha, m_opacity->getValue());
  for (Content* path : m_paths) path->getPaths(params, m_style, parent, &m_frame);
  EmitDrawList(params, m_owner, parent, mode, &m_frame, out);
}

FillContent::FillContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                         const AnimatableColorValue* color, const AnimatableIntegerValue* opacity)
    : FillContentBase(owner) {
  m_name = name;
  m_opacity = AnimateHolder<IntegerKeyframeAnimation>(opacity, layer, this);
  m_color = AnimateHolder<ColorKeyframeAnimation>(color, layer, this);
}

void FillContent::draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) {
  m_style.color = m_color->getValue();
  drawPaths(params, parent, alpha, out, mode);
}

GradientFillContent::GradientFillContent(LottieAnimationImpl* owner, BaseLayer* layer, bool radial,
                                         const AnimatableGradientColorValue* colors,
                                         const AnimatableIntegerValue* opacity, const AnimatablePointValue* start,
                                         const AnimatablePointValue* end)
    : FillContentBase(owner) {
  // The shader kind is fixed for the life of the content; only the gradient's points, positions
  // and colours are read afresh on each draw.
  m_style.shaderKind = radial ? kShaderRadialGradient : kShaderLinearGradient;
  m_colors = AnimateHolder<GradientColorKeyframeAnimation>(colors, layer, this);
  m_opacity = AnimateHolder<IntegerKeyframeAnimation>(opacity, layer, this);
  m_start = AnimateHolder<PointKeyframeAnimation>(start, layer, this);
  m_end = AnimateHolder<PointKeyframeAnimation>(end, layer, this);
}

void GradientFillContent::draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out,
                               int32_t mode) {
  // Without a usable gradient the fill leaves the frame's draw list untouched.
  if (!TakeGradient(m_colors.Get(), m_start.Get(), m_end.Get(), &m_style)) return;
  drawPaths(params, parent, alpha, out, mode);
}

// --- strokes

BaseStrokeContent::BaseStrokeContent(LottieAnimationImpl* owner, BaseLayer* layer, const StrokeValues& values)
    : m_owner(owner) {
  m_style.style = kStyleStroke;
  m_style.lineCap = values.lineCap;
  m_style.lineJoin = values.lineJoin;
  m_style.miterLimit = values.miterLimit;
  m_opacity = AnimateHolder<IntegerKeyframeAnimation>(values.opacity, layer, this);
  m_width = AnimateHolder<FloatKeyframeAnimation>(values.width, layer, this);
  for (const AnimatableFloatValue* dash : values.dashes) {
    m_dashes.push_back(AnimateHolder<FloatKeyframeAnimation>(dash, layer, this));
  }
  // Sized once here, so that draw() can write each value by index; the two lists must keep the
  // same length.
  m_dashValues.assign(m_dashes.size(), 0.0f);
  m_dashOffset = AnimateHolder<FloatKeyframeAnimation>(values.dashOffset, layer, this);
}

// Sorts the paths into groups that are trimmed as one line. Walking `after` backwards, an
// individual trim closes the open group and starts its own, so it governs the paths listed before
// it. With [p1, T, p2], p2 goes into a group with the inherited trim (or none) and p1 into the
// group of T.
void BaseStrokeContent::setContents(const std::vector<Content*>& before, const std::vector<Content*>& after) {
  TrimPathContent* inherited = nullptr;
  for (Content* content : before) {
    // The flags must equal the trim type exactly, because the cast below relies on it.
    if (content == nullptr || content->getTypeFlags() != kContentTrim) continue;
    TrimPathContent* trim = static_cast<TrimPathContent*>(content);
    if (trim->type() != kTrimIndividually) continue;
    inherited = trim;
    trim->addListener(this);
    // Only the first individual trim in `before` is inherited.
    break;
  }
  bool open = false;
  PathGroup current;
  for (size_t i = after.size(); i-- > 0;) {
    Content* content = after[i];
    if (content == nullptr) continue;
    if (content->getTypeFlags() == kContentTrim &&
        static_cast<TrimPathContent*>(content)->type() == kTrimIndividually) {
      if (open) m_groups.push_back(current);
      current = PathGroup();
      current.trim = static_cast<TrimPathContent*>(content);
      current.trim->addListener(this);
      open = true;
    } else if ((content->getTypeFlags() & kContentPath) != 0) {
      if (!open) {
        current = PathGroup();
        current.trim = inherited;
        open = true;
      }
      // Paths enter a group last to first; draw() and trimGroup() also walk the group backwards,
      // which restores the list order.
      current.paths.push_back(content);
    }
  }
  // The last group has no later trim to close it. With neither a path nor an individual trim
  // nothing is open and no group is added.
  if (open) m_groups.push_back(current);
}

void BaseStrokeContent::draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out,
                             int32_t mode) {
  m_style.alpha = ContentAlpha(alpha, m_opacity->getValue());
  const float width = m_width->getValue();
  m_style.width = width;
  for (size_t i = 0; i < m_dashes.size(); ++i) {
    const float v = m_dashes[i]->getValue();
    // Even entries are dashes and odd ones gaps, each with its own lower bound, so the order of
    // the values matters.
    m_dashValues[i] = (i % 2) == 0 ? std::max(kMinDash, v) : std::max(kMinGap, v);
  }
  // Leaves before any path is asked for its objects, so a zero or negative width adds nothing to
  // m_frame or `out`.
  if (width < 0.0f || fabsf(width) <= kWidthEpsilon) return;
  for (const PathGroup& group : m_groups) {
    if (group.trim != nullptr) {
      trimGroup(params, group, parent);
      continue;
    }
    for (size_t i = group.paths.size(); i-- > 0;) group.paths[i]->getPaths(params, m_style, parent, &m_frame);
  }
  EmitDrawList(params, m_owner, parent, mode, &m_frame, out);
}

// Treats the group's paths as one continuous line. The first pass measures them, because the
// trim's percentages refer to the summed length; the second finds where each path lies on that
// line and drops it, keeps it whole or cuts it.
void BaseStrokeContent::trimGroup(LottieRenderParam& params, const PathGroup& group, const Matrix& parent) {
  DrawList kept;
  float total = 0.0f;
  for (size_t i = group.paths.size(); i-- > 0;) {
    m_scratch.clear();
    group.paths[i]->getPaths(params, m_style, parent, &m_scratch);
    // Each path has to yield exactly one object. Others are left out of both the drawing and the
    // total, so the percentages then cover only the remaining paths.
    if (m_scratch.size() != 1) {
      printf("path is empty or more than one path, not support trim.\n");
      continue;
    }
    m_scratch.front()->rebuildOutline();
    total += static_cast<float>(OutlineMeasure(*m_scratch.front()).getTotal());
    kept.push_back(m_scratch.front());
  }
  m_scratch.clear();
  // The offset is in degrees, 360 being one full length, and start and end are percentages. For
  // two paths of 100 each, an offset of 90, a start of 25 and an end of 75 give offset 50, start
  // 100 and end 200.
  const float offset = total * group.trim->offsetValue() / 360.0f;
  const float start = offset + total * group.trim->startValue() / 100.0f;
  const float end = offset + total * group.trim->endValue() / 100.0f;
  float running = 0.0f;
  for (vitrel::SmartPtr<RenderObj>& obj : kept) {
    obj->rebuildOutline();
    const float length = static_cast<float>(OutlineMeasure(*obj).getTotal());
    bool trimmed = true;
    float s = 0.0f, e = 1.0f;
    // The range runs past the end of the line and its wrapped end falls inside this path. With two
    // paths of 100, start 150 and end 250, the wrapped end is 50, so the first path keeps 0 to
    // 0.5. This must be tested first, as the next case would drop that path (100 < 150). The
    // second path reaches the last case and keeps 0.5 to 1.
    if (end > total && running < end - total && end - total < running + length) {
      // When the start has passed the total as well, both ends wrap: start 210 and end 260 on a
      // total of 200 give 0.1 to 0.6 of a first path of 100.
      s = start > total ? (start - total) / length : 0.0f;
      e = std::min((end - total) / length, 1.0f);
    } else if (running + length < start || running > end) {
      // A dropped path still takes up its length, otherwise every later path would be measured
      // from the wrong place.
      running += length;
      continue;
    } else if (running + length <= end && start < running) {
      // The path lies wholly inside the range and is drawn uncut. One that begins exactly at the
      // start goes to the last case instead.
      trimmed = false;
    } else {
      // Turns positions on the whole line into fractions of this path: for a path from 100 to 200,
      // start 125 and end 175 give 0.25 and 0.75.
      s = start < running ? 0.0f : (start - running) / length;
      e = end > running + length ? 1.0f : (end - running) / length;
    }
    if (trimmed) {
      TrimRenderObj(obj.Get(), s, e, 0.0f);
      // Set before prepare(), which receives these params; without an owner there is no texture
      // manager. Only cut objects are prepared here, after the cut, so that prepare() sees the
      // shortened path.
      params.textureManager = m_owner != nullptr ? &m_owner->drawContext().textures : nullptr;
      obj->prepare(params, m_style);
    }
    m_frame.push_back(obj);
    running += length;
  }
}

StrokeContent::StrokeContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                             const StrokeValues& values, const AnimatableColorValue* color)
    : BaseStrokeContent(owner, layer, values) {
  m_name = name;
  m_color = AnimateHolder<ColorKeyframeAnimation>(color, layer, this);
}

void StrokeContent::draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) {
  // Written first because the base draw hands m_style to every path.
  m_style.color = m_color->getValue();
  BaseStrokeContent::draw(params, parent, alpha, out, mode);
}

GradientStrokeContent::GradientStrokeContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                                             const StrokeValues& values, bool radial,
                                             const AnimatableGradientColorValue* colors,
                                             const AnimatablePointValue* start, const AnimatablePointValue* end)
    : BaseStrokeContent(owner, layer, values) {
  m_name = name;
  m_style.shaderKind = radial ? kShaderRadialGradient : kShaderLinearGradient;
  m_colors = AnimateHolder<GradientColorKeyframeAnimation>(colors, layer, this);
  m_start = AnimateHolder<PointKeyframeAnimation>(start, layer, this);
  m_end = AnimateHolder<PointKeyframeAnimation>(end, layer, this);
}

void GradientStrokeContent::draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out,
                                 int32_t mode) {
  // A missing or mismatched gradient skips the whole stroke for this frame, before its width and
  // dashes are read.
  if (!TakeGradient(m_colors.Get(), m_start.Get(), m_end.Get(), &m_style)) return;
  BaseStrokeContent::draw(params, parent, alpha, out, mode);
}

}  // namespace lottie
}  // namespace orvo
