/*
 * Turns animated shapes into render objects. Constructors create the animations, tie them to the
 * layer and listen to them; setContents then tells each content which others stand before it, and
 * this is where path contents find their trims. On a request for paths, a path content reads its
 * current values, makes an object with begin, draws the outline into it and passes it to finish
 * for trimming and preparation. Groups walk their contents from last to first, handing matrix and
 * alpha down when drawing and merging the children's paths into one object when asked for paths.
 */
#include "lottie/layers/lottie_contents.h"

#include <math.h>

#include <algorithm>

#include "lottie/layers/lottie_path_measure.h"
#include "lottie/lottie_log.h"
#include "qtk/number_cast.h"

namespace orvo {
namespace lottie {

namespace {

// Distance of a cubic's control point from its end, as a share of the radius, for a quarter of an
// ellipse: a radius of 50 gives about 27.6.
constexpr float kEllipseControl = 0.55228f;
constexpr float kRoundEpsilon = 1e-6f;
constexpr float kPartialEpsilon = 1e-8f;
constexpr float kStarRoundness = 0.47829f;
constexpr float kPolygonRoundness = 0.25f;
constexpr double kHalfPi = 1.5707963267949;
constexpr float kTwoPi = 6.2831853071796f;
// Minus 90 degrees, the same angle a rotation value of 0 gives, so the first corner lies at (0,
// -radius).
constexpr float kNoRotationStar = -1.5707964f;
constexpr double kNoRotationPolygon = -1.5707963705062866;
constexpr float kDegreesToRadiansStar = 0.017453292519943f;
constexpr double kDegreesToRadiansPolygon = 0.017453292519943;

PointAnimationRef AnimatePosition(const AnimatableKeyframeValue* holder, BaseLayer* layer,
                                  AnimationListener* listener) {
  PointAnimationRef animation = MakePointAnimation(holder);
  // Without a holder there is nothing to listen to; the caller keeps an empty reference and later
  // falls back to (0, 0).
  if (!animation) return animation;
  animation->addUpdateListener(listener);
  AddLayerAnimation(layer, animation.Get());
  return animation;
}

}  // namespace

Content::Content() : m_path(std::make_unique<vitrel::CanvasPath>()) { m_path->setFirstFlag(0); }
Content::~Content() = default;

PointAnimationRef MakePointAnimation(const AnimatableKeyframeValue* value) {
  if (value == nullptr) return PointAnimationRef();
  // The flag decides which class the holder is cast to, and the static casts do no check of their
  // own.
  if (value->isSplitDimension()) {
    return static_cast<const AnimatableSplitDimensionPathValue*>(value)->createPointAnimation();
  }
  return static_cast<const AnimatablePathValue*>(value)->createPointAnimation();
}

float ContentAlpha(int32_t parentAlpha, int32_t opacity) {
  // parentAlpha runs to 255 and opacity to 100: 128 with 50 gives about 0.25. Values beyond those
  // ranges are clamped to 0..1.
  const float a = static_cast<float>(parentAlpha) / 255.0f * static_cast<float>(opacity) / 100.0f;
  return std::min(1.0f, std::max(0.0f, a));
}

// --- groups

ContentGroup::~ContentGroup() = default;

void ContentGroup::setContents(const std::vector<Content*>& contentsBefore, const std::vector<Content*>& after) {
  (void)after;
  std::vector<Content*> before;
  before.reserve(contentsBefore.size() + m_contents.size());
  before = contentsBefore;
  // Each child is told of the incoming contents plus its later siblings as `before`, and of its
  // earlier siblings as `after`. With [A, B, C] and incoming [X], C gets [X] and [A, B], B gets
  // [X, C] and [A], and A gets [X, C, B] and nothing. A trim therefore reaches the shapes listed
  // ahead of it. The pointers are not owning and hold only while the group keeps its contents.
  for (size_t i = m_contents.size(); i-- > 0;) {
    std::vector<Content*> preceding;
    preceding.reserve(i);
    for (size_t k = 0; k < i; ++k) preceding.push_back(m_contents[k].get());
    m_contents[i]->setContents(before, preceding);
    before.push_back(m_contents[i].get());
  }
}

void ContentGroup::draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) {
  m_matrix = parent;
  if (m_transform) {
    m_matrix.preConcat(m_transform->getMatrix());
    if (IntegerKeyframeAnimation* opacity = m_transform->opacity()) {
      // Opacity is a percentage, so an alpha of 200 under an opacity of 50 goes down to the
      // children as about 100. Without an opacity animation the alpha passes unchanged.
      const float product = static_cast<float>(opacity->getValue()) * 0.01f * static_cast<float>(alpha);
      alpha = qtk::SaturatingCast<int32_t>(static_cast<double>(product) / 255.0 * 255.0);
    }
  }
  // Going backwards emits the first content last, which puts it over its later siblings when they
  // are drawn directly.
  for (size_t i = m_contents.size(); i-- > 0;) {
    if ((m_contents[i]->getTypeFlags() & kContentDrawing) != 0) m_contents[i]->draw(params, m_matrix, alpha, out, mode);
  }
}

void ContentGroup::getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) {
  // Only the group's own transform is taken here; the caller's matrix goes to the children as it
  // came.
  m_matrix = m_transform ? m_transform->getMatrix() : Matrix();
  DrawList collected;
  for (size_t i = m_contents.size(); i-- > 0;) {
    if ((m_contents[i]->getTypeFlags() & kContentPath) == 0) continue;
    collected.clear();
    m_contents[i]->getPaths(params, style, matrix, &collected);
    for (vitrel::SmartPtr<RenderObj>& obj : collected) {
      obj->mutableMatrix().preConcat(m_matrix);
      // The first object found becomes the carrier and later ones are merged into it. Three
      // children with one path each, starting from an empty `out`, leave one object holding two
      // merged paths. If `out` already has an object, everything is merged into that one.
      if (out->empty()) {
        out->push_back(obj);
      } else {
        out->front()->addMergedPath(obj);
      }
    }
  }
}

// --- trims

void TrimRenderObj(RenderObj* obj, TrimPathContent* trim) {
  if (trim == nullptr) return;
  // Start and end come in percent and the offset in degrees; the trim works in fractions of the
  // whole. Values of 25, 75 and 90 become 0.25, 0.75 and 0.25.
  TrimRenderObj(obj, trim->startValue() / 100.0f, trim->endValue() / 100.0f, trim->offsetValue() / 360.0f);
}

TrimPathContent::TrimPathContent(BaseLayer* layer, const std::string& name, int32_t type,
                                 const AnimatableFloatValue* start, const AnimatableFloatValue* end,
                                 const AnimatableFloatValue* offset)
    : m_type(type) {
  m_name = name;
  m_start = AnimateHolder<FloatKeyframeAnimation>(start, layer, this);
  m_end = AnimateHolder<FloatKeyframeAnimation>(end, layer, this);
  m_offset = AnimateHolder<FloatKeyframeAnimation>(offset, layer, this);
}

void TrimPathContent::onValueChanged() {
  // Passes a change of start, end or offset on to the paths that CompoundTrims registered, which
  // do not listen to these animations themselves.
  for (AnimationListener* listener : m_listeners) listener->onValueChanged();
}

// The three fallbacks, 0, 100 and 0, together describe the whole path, so a trim without
// animations cuts nothing away.
float TrimPathContent::startValue() { return m_start ? m_start->getValue() : 0.0f; }
float TrimPathContent::endValue() { return m_end ? m_end->getValue() : 100.0f; }
float TrimPathContent::offsetValue() { return m_offset ? m_offset->getValue() : 0.0f; }

std::vector<TrimPathContent*> CompoundTrims(const std::vector<Content*>& before, AnimationListener* listener) {
  std::vector<TrimPathContent*> trims;
  for (Content* content : before) {
    if (content == nullptr || (content->getTypeFlags() & kContentTrim) == 0) continue;
    // The type flag tested just above is what makes this cast valid.
    TrimPathContent* trim = static_cast<TrimPathContent*>(content);
    if (trim->type() != kTrimSimultaneously) continue;
    trims.push_back(trim);
    trim->addListener(listener);
  }
  return trims;
}

void ApplyCompoundTrims(const std::vector<TrimPathContent*>& trims, RenderObj* obj) {
  // The trim found last is applied first, and the outline is rebuilt ahead of each one.
  for (size_t i = trims.size(); i-- > 0;) {
    obj->rebuildOutline();
    TrimRenderObj(obj, trims[i]);
  }
}

// --- path contents

void PathContentBase::setContents(const std::vector<Content*>& before, const std::vector<Content*>& after) {
  (void)after;
  m_trims = CompoundTrims(before, this);
}

vitrel::SmartPtr<RenderObj> PathContentBase::begin(const LottieRenderParam& params, const Matrix& parent) {
  vitrel::SmartPtr<RenderObj> obj = vitrel::MakeSmart<RenderObj>(m_path.get());
  // When collecting, the object is drawn later and has to carry its matrix along. In the direct
  // mode EmitDrawList gives the matrix to draw instead.
  if (params.renderMode == kLottieRenderCollect) obj->setMatrix(parent);
  return obj;
}

RectangleContent::RectangleContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                                   const AnimatableKeyframeValue* position, const AnimatablePointValue* size,
                                   const AnimatableFloatValue* roundness)
    : PathContentBase(owner) {
  m_name = name;
  m_position = AnimatePosition(position, layer, this);
  m_size = AnimateHolder<PointKeyframeAnimation>(size, layer, this);
  m_roundness = AnimateHolder<FloatKeyframeAnimation>(roundness, layer, this);
}

void RectangleContent::getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix,
                                DrawList* out) {
  const Vector2_f size = m_size ? m_size->getValue() : Vector2_f();
  const float r = m_roundness ? m_roundness->getValue() : 0.0f;
  const Vector2_f p = m_position ? m_position->getValue() : Vector2_f();
  vitrel::SmartPtr<RenderObj> obj = begin(params, matrix);
  const float hw = size.x / 2.0f, hh = size.y / 2.0f;
  // The radius is held between 0 and half the shorter side, so opposite arcs cannot overlap: a 100
  // x 40 rectangle with roundness 30 gets 20.
  const float rr = std::max(0.0f, std::min(std::min(hw, hh), r));
  obj->resetPath();
  // The outline starts on the +x side, just past the corner at -hh, and runs toward +hh. A trim
  // measures along the path, so moving the start or turning the direction would change which part
  // it keeps.
  obj->moveTo(p.x + hw, p.y - hh + rr);
  obj->lineTo(p.x + hw, p.y + hh - rr);
  if (rr > 0.0f) obj->arcTo(p.x + hw, p.y + hh, p.x + hw - rr, p.y + hh, rr);
  obj->lineTo(p.x - hw + rr, p.y + hh);
  if (rr > 0.0f) obj->arcTo(p.x - hw, p.y + hh, p.x - hw, p.y + hh - rr, rr);
  obj->lineTo(p.x - hw, p.y - hh + rr);
  // The last corner is either an arc that ends at the starting point or, for a radius of 0, a
  // plain line to the corner, which is then the starting point itself.
  if (rr > 0.0f) {
    obj->arcTo(p.x - hw, p.y - hh, p.x - hw + rr, p.y - hh, rr);
    obj->lineTo(p.x + hw - rr, p.y - hh);
    obj->arcTo(p.x + hw, p.y - hh, p.x + hw, p.y - hh + rr, rr);
  } else {
    obj->lineTo(p.x + hw, p.y - hh);
  }
  obj->closePath();
  finish(params, style, std::move(obj), out);
}

ShapeContent::ShapeContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                           const AnimatableShapeValue* shape)
    : PathContentBase(owner) {
  m_name = name;
  m_shape = AnimateHolder<ShapeKeyframeAnimation>(shape, layer, this);
}

void ShapeContent::getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) {
  const ShapeData* shape = m_shape ? m_shape->getValue() : nullptr;
  // Without a shape nothing is added to `out`, so callers cannot count on one object per path
  // content.
  if (shape == nullptr) return;
  vitrel::SmartPtr<RenderObj> obj = begin(params, matrix);
  BuildShapePath(*shape, obj.Get());
  finish(params, style, std::move(obj), out);
}

EllipseContent::EllipseContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                               const AnimatableKeyframeValue* position, const AnimatablePointValue* size, bool reversed)
    : PathContentBase(owner), m_reversed(reversed) {
  m_name = name;
  m_size = AnimateHolder<PointKeyframeAnimation>(size, layer, this);
  m_position = AnimatePosition(position, layer, this);
}

void EllipseContent::getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) {
  vitrel::SmartPtr<RenderObj> obj = begin(params, matrix);
  const Vector2_f p = m_position ? m_position->getValue() : Vector2_f();
  // The curve is built around (0, 0) and the position goes into the matrix, so the gradient is
  // told of the same offset separately.
  obj->mutableMatrix().preTranslate(p.x, p.y);
  obj->setGradientOrigin(p.x, p.y);
  const Vector2_f size = m_size ? m_size->getValue() : Vector2_f();
  const float a = size.x / 2.0f, b = size.y / 2.0f;
  const float ca = a * kEllipseControl, cb = b * kEllipseControl;
  obj->resetPath();
  obj->moveTo(0.0f, -b);
  // Both branches start at (0, -b) and trace the same ellipse in opposite directions, which
  // matters to a trim. For a size of 100 x 60 the first forward curve runs from (0, -30) to (50,
  // 0) with controls near (27.6, -30) and (50, -16.6).
  if (!m_reversed) {
    obj->cubicTo(ca, -b, a, -cb, a, 0.0f);
    obj->cubicTo(a, cb, ca, b, 0.0f, b);
    obj->cubicTo(-ca, b, -a, cb, -a, 0.0f);
    obj->cubicTo(-a, -cb, -ca, -b, 0.0f, -b);
  } else {
    obj->cubicTo(-ca, -b, -a, -cb, -a, 0.0f);
    obj->cubicTo(-a, cb, -ca, b, 0.0f, b);
    obj->cubicTo(ca, b, a, cb, a, 0.0f);
    obj->cubicTo(a, -cb, ca, -b, 0.0f, -b);
  }
  obj->closePath();
  finish(params, style, std::move(obj), out);
}

PolystarContent::PolystarContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                                 const PolystarValues& v)
    : PathContentBase(owner), m_type(v.type) {
  m_name = name;
  m_points = AnimateHolder<FloatKeyframeAnimation>(v.points, layer, this);
  m_position = AnimatePosition(v.position, layer, this);
  m_rotation = AnimateHolder<FloatKeyframeAnimation>(v.rotation, layer, this);
  m_outerRadius = AnimateHolder<FloatKeyframeAnimation>(v.outerRadius, layer, this);
  m_outerRoundness = AnimateHolder<FloatKeyframeAnimation>(v.outerRoundness, layer, this);
  // Inner values exist for stars only; for a polygon these references stay empty.
  if (m_type == kPolystarStar) {
    m_innerRadius = AnimateHolder<FloatKeyframeAnimation>(v.innerRadius, layer, this);
    m_innerRoundness = AnimateHolder<FloatKeyframeAnimation>(v.innerRoundness, layer, this);
  }
}

float PolystarContent::value(FloatKeyframeAnimation* animation, float fallback) {
  return animation != nullptr ? animation->getValue() : fallback;
}

void PolystarContent::getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) {
  if (m_type != kPolystarStar && m_type != kPolystarPolygon) return;
  vitrel::SmartPtr<RenderObj> obj = begin(params, matrix);
  const Vector2_f p = m_position ? m_position->getValue() : Vector2_f();
  obj->mutableMatrix().preTranslate(p.x, p.y);
  obj->setGradientOrigin(p.x, p.y);
  obj->resetPath();
  if (m_type == kPolystarStar) {
    buildStar(obj.Get());
  } else {
    buildPolygon(obj.Get());
  }
  finish(params, style, std::move(obj), out);
}

void PolystarContent::buildStar(RenderObj* obj) {
  // Points clamp to 0..1000: the loop runs for the document's count.
  const float points = std::min(static_cast<float>(kPolystarMaxPoints), std::max(0.0f, value(m_points.Get(), 0.0f)));
  const float ro = value(m_outerRadius.Get(), 0.0f), ri = value(m_innerRadius.Get(), 0.0f);
  const float is = value(m_innerRoundness.Get(), 0.0f) / 100.0f, os = value(m_outerRoundness.Get(), 0.0f) / 100.0f;
  float angle = m_rotation ? (m_rotation->getValue() - 90.0f) * kDegreesToRadiansStar : kNoRotationStar;
  // No points would mean a division by zero below, so the path becomes a single closed point at
  // the outer radius.
  if (!(points > 0.0f)) {
    obj->moveTo(ro * cosf(angle), ro * sinf(angle));
    obj->closePath();
    return;
  }
  const float anglePerPoint = kTwoPi / points;
  const float half = anglePerPoint / 2.0f;
  const int32_t n = static_cast<int32_t>(points);
  const float partial = points - static_cast<float>(n);
  float partialRadius = 0.0f;
  Vector2_f previous;
  // A fractional count starts at a corner of reduced height: with 5.5 points and radii of 20 and
  // 50 the start lies at 20 + 0.5 x 30 = 35. The two additions to the angle sum to `half`, so the
  // first corner of the loop is half a point from the unshifted angle, just as for a whole count.
  if (fabsf(partial) > kPartialEpsilon) {
    angle += half * (1.0f - partial);
    partialRadius = ri + partial * (ro - ri);
    previous = Vector2_f{partialRadius * cosf(angle), partialRadius * sinf(angle)};
    angle += partial * anglePerPoint / 2.0f;
  } else {
    previous = Vector2_f{ro * cosf(angle), ro * sinf(angle)};
    angle += half;
  }
  obj->moveTo(previous.x, previous.y);
  const bool rounded = fabsf(is) > kRoundEpsilon || fabsf(os) > kRoundEpsilon;
  const bool hasPartialRadius = fabsf(partialRadius) > kPartialEpsilon;
  // Even steps go to an inner corner and odd ones to an outer corner, since the path starts on an
  // outer one. Five points make 10 steps of 36 degrees, and the last lands on the start again.
  for (int32_t i = 0; i < 2 * n; ++i) {
    const bool even = (i % 2) == 0;
    const float radius = even ? ri : ro;
    const float r = hasPartialRadius && i == 2 * n - 1 ? partialRadius : radius;
    // The step is added after the corner is placed, so a choice made at 2n - 2 moves corner 2n -
    // 1.
    const float step = hasPartialRadius && i == 2 * n - 2 ? partial * anglePerPoint / 2.0f : half;
    const Vector2_f point{r * cosf(angle), r * sinf(angle)};
    if (!rounded) {
      obj->lineTo(point.x, point.y);
    } else {
      // The angle from the centre less 90 degrees is the direction across the radius, along which
      // the handles lie. At (0, -50) with an outer roundness of 0.5, m1 is 50 x 0.5 x 0.47829,
      // about 12, and the first control falls at (12, -50), ahead in the direction of travel.
      const float t1 = static_cast<float>(atan2(previous.y, previous.x) - kHalfPi);
      const float t2 = static_cast<float>(atan2(point.y, point.x) - kHalfPi);
      // m1 belongs to the corner being left and m2 to the one being reached, so on an even step m1
      // uses the outer values and m2 the inner. A roundness of 0 on one side gives handles of no
      // length there, and those corners stay sharp.
      const float m1 = (even ? ro * os : ri * is) * kStarRoundness;
      const float m2 = radius * (even ? is : os) * kStarRoundness;
      Vector2_f d1{cosf(t1) * m1, sinf(t1) * m1};
      Vector2_f d2{cosf(t2) * m2, sinf(t2) * m2};
      // With a fractional count, the handles at the start and at the last corner shrink by the
      // same fraction.
      if (fabsf(partial) > kPartialEpsilon) {
        if (i == 0) d1 = Vector2_f{d1.x * partial, d1.y * partial};
        if (i == 2 * n - 1) d2 = Vector2_f{d2.x * partial, d2.y * partial};
      }
      obj->cubicTo(previous.x - d1.x, previous.y - d1.y, point.x + d2.x, point.y + d2.y, point.x, point.y);
    }
    previous = point;
    angle += step;
  }
  obj->closePath();
}

void PolystarContent::buildPolygon(RenderObj* obj) {
  const float points = std::min(static_cast<float>(kPolystarMaxPoints), std::max(0.0f, value(m_points.Get(), 0.0f)));
  // A polygon has whole sides only, so 5.7 points give 5. With n at 0 the loop does not run and
  // the path is one closed point.
  const int32_t n = static_cast<int32_t>(floorf(points));
  const float radius = value(m_outerRadius.Get(), 0.0f);
  const float round = value(m_outerRoundness.Get(), 0.0f) / 100.0f;
  double angle =
      m_rotation ? (static_cast<double>(m_rotation->getValue()) - 90.0) * kDegreesToRadiansPolygon : kNoRotationPolygon;
  const double anglePerPoint = n > 0 ? 6.2831853071796 / n : 0.0;
  Vector2_f previous{static_cast<float>(radius * cos(angle)), static_cast<float>(radius * sin(angle))};
  obj->moveTo(previous.x, previous.y);
  // Handle length, the same at each corner because there is only one radius: roundness 50 and
  // radius 40 give 0.5 x 40 x 0.25 = 5.
  const float scale = round * radius * kPolygonRoundness;
  for (int32_t i = 0; i < n; ++i) {
    // The angle advances before the corner is computed, because the starting corner was already
    // set by moveTo; the nth corner comes back to it.
    angle += anglePerPoint;
    const Vector2_f point{static_cast<float>(radius * cos(angle)), static_cast<float>(radius * sin(angle))};
    if (fabsf(round) > kPartialEpsilon) {
      const double t1 = atan2(previous.y, previous.x) - kHalfPi;
      const double t2 = atan2(point.y, point.x) - kHalfPi;
      // Subtracting at the corner being left and adding at the one being reached puts both
      // controls between the two corners, which bends the side outwards for a positive roundness.
      obj->cubicTo(previous.x - scale * static_cast<float>(cos(t1)), previous.y - scale * static_cast<float>(sin(t1)),
                   point.x + scale * static_cast<float>(cos(t2)), point.y + scale * static_cast<float>(sin(t2)),
                   point.x, point.y);
    } else {
      obj->lineTo(point.x, point.y);
    }
    previous = point;
  }
  obj->closePath();
}

}  // namespace lottie
}  // namespace orvo
