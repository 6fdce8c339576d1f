// The factory of the animation kinds, the item presets and the path move.
#include <math.h>

#include <memory>

#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/animation/overlay_line_draw_animation.h"
#include "overlay/animation/overlay_path_animation.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "render/system/technique.h"

namespace veld {

namespace {

// Takes over the reference. A wrap whose animation is null stands for no animation, and AddToItem
// refuses it.
MapAnimationWrap Wrap(vitrel::SmartPtr<AnimationBase> animation) {
  MapAnimationWrap wrap;
  wrap.animation = std::move(animation);
  return wrap;
}

// Carries the end value only; the start value goes to the animation's constructor separately.
AnimationParam Block(int32_t duration, const InterpolatorDesc& curve, double to) {
  AnimationParam param;
  AnimationParam::Init(param, duration, curve, to);
  return param;
}

// Hands a view animation record of the presets to the item's view; its id
// goes to `ids`. False without a view.
// The view record's timing and the kind its completion events carry.
struct ViewRecordTiming {
  int32_t duration;
  int32_t delay;
  int32_t trace;
};

// Reaches the view through the item's owner and returns the new record's id. The result is 0 when
// the item has no owner, the owner has no view or the view has no animations operator, so callers
// must treat 0 as failure.
uint32_t AddViewRecord(MapBaseOverlayItem* item, const ViewRecordTiming& timing, int32_t fromKey, double from,
                       int32_t toKey, double to) {
  MapBaseOverlay* owner = item->getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  if (view == nullptr) return 0;
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = GetMapAnimationsOperator(view);
  if (!animations) return 0;
  MapAnimationData data;
  data.token = kPresetViewRecordKind;
  data.duration = timing.duration;
  // The start and end values are two entries of one record, so the two keys must differ or the
  // second value would replace the first.
  data.params[fromKey] = from;
  data.params[toKey] = to;
  data.delay = timing.delay;
  data.userData = 0;
  data.trace = timing.trace;
  return animations->addAnimationData(data);
}

// A preset's record with the preset's own timing (no delay, flag 1).
bool AddViewRecord(MapBaseOverlayItem* item, int32_t duration, int32_t fromKey, double from, int32_t toKey, double to,
                   std::vector<int32_t>* ids) {
  const uint32_t id =
      AddViewRecord(item, ViewRecordTiming{duration, 0, kPresetViewRecordFlag}, fromKey, from, toKey, to);
  if (id == 0) return false;
  // Callers that do not need the id may pass null; the record is added all the same.
  if (ids != nullptr) ids->push_back(static_cast<int32_t>(id));
  return true;
}

// The item's add-animation operation on the head of a chain.
bool AddToItem(MapBaseOverlayItem* item, const MapAnimationWrap& wrap) {
  // The cast gives null both for an empty wrap and for an animation that is not an overlay
  // animation. Either way the item is left alone and the result is false.
  OverlayAnimationWrap animation(dynamic_cast<OverlayAnimation*>(wrap.animation.Get()));
  return animation && item->setAnimation(animation);
}

// Tells the view's animation observers, once, how a typed animation of an
// item ended: finished, cancelled, or (when the item dropped it before its
// end, e.g. for a newer animation) removed. Owned by the animation, so it
// lives exactly as long as the animation does; both live on the logic
// thread.
class TypedAnimationEndReport : public IAnimationListener {
 public:
  // The operator must not be null, since report calls it without a check.
  TypedAnimationEndReport(vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations, uint32_t id, int32_t trace)
      : m_animations(std::move(animations)), m_id(id), m_trace(trace) {}
  // Covers an animation destroyed without an end event. After a finished or cancelled report this
  // call does nothing.
  ~TypedAnimationEndReport() override { report(kMapAnimEventRemovedById); }
  // A copy would have its own m_reported flag and send a second end report from its destructor.
  TypedAnimationEndReport(const TypedAnimationEndReport&) = delete;
  TypedAnimationEndReport& operator=(const TypedAnimationEndReport&) = delete;

  // Events other than the three end codes pass without a report, so the destructor can still send
  // one later. An invalid animation is reported in the same way as a cancelled one.
  void onAnimationEvent(const AnimationEvent* event) override {
    if (event == nullptr) return;
    if (event->code == kAnimationEventEnded) report(kMapAnimEventFinished);
    if (event->code == kAnimationEventCancelled || event->code == kAnimationEventInvalid) {
      report(kMapAnimEventForceEnded);
    }
  }

 private:
  void report(int32_t eventType) {
    if (m_reported) return;
    // Set before the call, so that if the report leads back here or destroys the animation, no
    // second report goes out.
    m_reported = true;
    m_animations->reportAnimationEnd(m_id, m_trace, eventType);
  }

  // The held reference keeps the operator alive until the last possible report, the one from the
  // destructor.
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> m_animations;
  uint32_t m_id;
  int32_t m_trace;
  bool m_reported = false;
};

}  // namespace

// Gives code outside this source access to the listener class, which is local to it. The caller
// owns the result; dropping it without an end event sends the removed report.
std::unique_ptr<IAnimationListener> MakeAnimationEndReport(vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations,
                                                           uint32_t id, int32_t trace) {
  return std::make_unique<TypedAnimationEndReport>(std::move(animations), id, trace);
}

// Fills in the shared default factors whatever the type is; createZoomScale then replaces the
// first one with its own.
InterpolatorDesc AnimationFactory::Curve(int32_t type) {
  InterpolatorDesc desc;
  desc.type = type;
  desc.factor = kAnimationCurveFactor1;
  desc.tension = kAnimationCurveFactor2;
  desc.cycles = kAnimationCurveFactor3;
  return desc;
}

MapAnimationWrap AnimationFactory::createDropIn(double screenX, double screenY) {
  // One block serves both axes, so they share the duration, the curve and the end value 0.
  const AnimationParam axis = Block(kDropInDurationMs, Curve(kAnimationCurveDefault), 0.0);
  return Wrap(vitrel::MakeSmart<AnimationOverlayDropIn>(axis, axis, screenX, screenY));
}

MapAnimationWrap AnimationFactory::createWaterWave(int32_t duration, int32_t delay, int32_t period) {
  return Wrap(
      vitrel::MakeSmart<AnimationOverlayWaterWave>(Block(duration, Curve(kAnimationCurveLinear), 1.0), delay, period));
}

MapAnimationWrap AnimationFactory::createAlpha(int32_t duration, int32_t interpolatorType, double from, double to) {
  return Wrap(vitrel::MakeSmart<AnimationOverlayAlpha>(Block(duration, Curve(interpolatorType), to), from));
}

MapAnimationWrap AnimationFactory::createAlpha(int32_t duration, const AnimationRepeatSetting* repeat,
                                               int32_t interpolatorType, double from, double to) {
  MapAnimationWrap wrap = createAlpha(duration, interpolatorType, from, to);
  // A null repeat leaves the animation's own repeat setting untouched.
  if (repeat != nullptr) wrap.animation->setRepeat(*repeat);
  return wrap;
}

MapAnimationWrap AnimationFactory::createZoomScale(int32_t duration, const AnimationRepeatSetting* repeat,
                                                   int32_t interpolatorType, int32_t scaleType, double from, double to,
                                                   float factor1) {
  // This picks the overload without a repeat by its argument list, so adding a parameter to either
  // one can change which is called.
  MapAnimationWrap wrap = createZoomScale(duration, interpolatorType, scaleType, from, to, factor1);
  if (repeat != nullptr) wrap.animation->setRepeat(*repeat);
  return wrap;
}

MapAnimationWrap AnimationFactory::createZoomScale(int32_t duration, int32_t interpolatorType, int32_t scaleType,
                                                   double from, double to, float factor1) {
  InterpolatorDesc curve = Curve(interpolatorType);
  // The caller's factor takes the place of the default before the curve goes into the block;
  // tension and cycles keep their defaults.
  curve.factor = factor1;
  return Wrap(vitrel::MakeSmart<AnimationOverlayZoomScale>(Block(duration, curve, to), scaleType, from));
}

MapAnimationWrap AnimationFactory::createPathMove(int32_t duration, const Coord3D<double>& from,
                                                  const Coord3D<double>& to) {
  const Coord3D<double> points[2] = {from, to};
  // The two-point move does not follow the heading and keeps the mode.
  return createPathMove(points, 2, false, duration, true);
}

MapAnimationWrap AnimationFactory::createPathMove(const Coord3D<double>* points, int32_t count, bool followHeading,
                                                  int32_t duration, bool keepMode) {
  AnimationPath path;
  // The last argument says whether the points are already world coordinates, and here they are
  // not. A failed build gives an empty wrap, so callers must check before using the animation.
  if (!path.build(points, count, false)) return MapAnimationWrap();
  path.duration = duration;
  path.followHeading = followHeading;
  path.keepMode = keepMode;
  // The path is moved into the animation, so its settings have to be complete by this point.
  return Wrap(vitrel::MakeSmart<AnimationOverlayPathMove>(Curve(kAnimationCurveLinear), std::move(path)));
}

MapAnimationWrap AnimationFactory::createAttributeChange(int32_t duration, bool angleMode, int32_t attribute,
                                                         float from, float to) {
  return Wrap(vitrel::MakeSmart<AnimationOverlayAttibuteChange>(Block(duration, Curve(kAnimationCurveLinear), to), from,
                                                                angleMode, attribute));
}

MapAnimationWrap AnimationFactory::createSizeGrow(int32_t duration) {
  return Wrap(vitrel::MakeSmart<AnimationOverlaySizeGrow>(Block(duration, Curve(kAnimationCurveLinear), 1.0)));
}

MapAnimationWrap AnimationFactory::createSectorGrow(int32_t growType, int32_t duration, int32_t interpolatorType,
                                                    float from, float to) {
  return Wrap(vitrel::MakeSmart<AnimationSectorGrown>(Block(duration, Curve(interpolatorType), to), from, growType));
}

// Returns an empty wrap, which AddToItem turns into a plain false.
MapAnimationWrap AnimationFactory::createNone1() { return MapAnimationWrap(); }

MapAnimationWrap AnimationFactory::createNone2() { return MapAnimationWrap(); }

// Takes ownership and deletes the factory on return; null is allowed. The pointer must come from
// new and must not be used afterwards.
void AnimationFactory::Release(AnimationFactory* factory) { std::unique_ptr<AnimationFactory> owned(factory); }

// Depending on the preset, this either adds a record to the view or puts an animation on the item.
// Only the record presets (fade-in, scale-up and scale-down) write to ids, and only jump, effect
// play and pop use the listener. The meaning of arg also depends on the preset: it goes to the
// effect for effect play and is a delay for pop.
bool AnimationFactory::startPresetAnimation(MapOverlayItemProxy* proxy, int32_t presetType, int32_t arg,
                                            IAnimationListener* listener, std::vector<int32_t>* ids) {
  MapBaseOverlayItem* item = proxy != nullptr ? proxy->getImpl() : nullptr;
  if (item == nullptr || presetType < kPresetFirst || presetType > kPresetLast) return false;
  switch (presetType) {
    case kPresetDropIn:
      // The drop-in takes no listener.
      return AddToItem(item, createDropIn(kAnimationScreenAuto, 0.0));
    case kPresetFadeIn: {
      const bool added = AddViewRecord(item, kPresetFadeInMs, kPresetAttrAlphaFrom, 0.0, kPresetAttrAlphaTo, 1.0, ids);
      item->setAlpha(0.0);
      return added;
    }
    case kPresetJump: {
      // The rise moves the offset from 0 to kJumpOffsetTop and the fall takes it back to 0, so the
      // fall must start where the rise ends. A third block with the bounce curve follows them.
      AnimationOverlayJump::Phase rise;
      rise.param = Block(kJumpPhaseMs, Curve(kAnimationCurveDefault), kJumpScaleTarget);
      rise.offsetFrom = 0;
      rise.offsetTo = kJumpOffsetTop;
      AnimationOverlayJump::Phase fall;
      fall.param = Block(kJumpPhaseMs, Curve(kAnimationCurveDefault), kJumpScaleTarget);
      fall.offsetFrom = kJumpOffsetTop;
      fall.offsetTo = 0;
      auto jump = vitrel::MakeSmart<AnimationOverlayJump>(
          rise, fall, Block(kJumpPhaseMs, Curve(kAnimationCurveBounce), kJumpScaleTarget));
      // Attached before the item receives the animation, so that no event after the handover is
      // missed.
      jump->setListener(listener);
      return AddToItem(item, Wrap(jump));
    }
    case kPresetScaleUp:
      return AddViewRecord(item, kPresetScaleMs, kPresetAttrScaleFrom, kPresetScaleUpFrom, kPresetAttrScaleTo, 1.0,
                           ids);
    case kPresetScaleDown:
      return AddViewRecord(item, kPresetScaleMs, kPresetAttrScaleFrom, 1.0, kPresetAttrScaleTo, 0.0, ids);
    case kPresetEffectPlay: {
      auto effect = vitrel::MakeSmart<AnimationOverlayEffectPlay>(arg);
      effect->setListener(listener);
      return AddToItem(item, Wrap(effect));
    }
    case kPresetPop: {
      MapAnimationWrap up = createZoomScale(kPopDurationMs, kAnimationCurveLinear, 0, 0.0, 1.0, kAnimationCurveFactor1);
      MapAnimationWrap down =
          createZoomScale(kPopDurationMs, kAnimationCurveLinear, 0, 1.0, 0.0, kAnimationCurveFactor1);
      // The delay sits on the second half, so arg is the time spent at full size: with 2000 the
      // item grows from 0 to 1, waits 2000 ms and then shrinks to 0.
      down.animation->setDelay(arg);
      // Chained behind the first half, so only the head goes to the item. The listener is set on
      // the head alone.
      up.animation->append(down);
      up.animation->setListener(listener);
      return AddToItem(item, up);
    }
    default:
      return false;
  }
}

namespace {

// The animations facet of the item's view (null without one).
vitrel::SmartPtr<CMapAnimationsOperatorImpl> ViewAnimationsOf(MapBaseOverlayItem* item) {
  MapBaseOverlay* owner = item->getOwnerUnlocked();
  // An item that is not on an overlay, or whose overlay has no view, gives a null result, and the
  // typed and path starts then return false.
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  return view != nullptr ? GetMapAnimationsOperator(view) : vitrel::SmartPtr<CMapAnimationsOperatorImpl>();
}

// Gives `wrap` a new id whose end the view's observers hear and puts it on
// the item; the id to `ids`.
bool AddReported(MapBaseOverlayItem* item, const vitrel::SmartPtr<CMapAnimationsOperatorImpl>& animations,
                 const MapAnimationWrap& wrap, int32_t sourceKind, std::vector<uint32_t>* ids) {
  // The callers have checked that ids is not null and that the animations operator exists; only
  // the wrap is checked here.
  if (!wrap.animation) return false;
  const uint32_t id = vitrel::NextUniqueId();
  // The animation owns the listener, so destroying the animation also triggers the final report.
  // It is attached before the item takes the animation, so an end that comes straight away is
  // still reported.
  wrap.animation->setOwnedListener(std::make_unique<TypedAnimationEndReport>(animations, id, sourceKind));
  if (!AddToItem(item, wrap)) return false;
  // The id is handed out only once the item has accepted the animation.
  ids->push_back(id);
  return true;
}

}  // namespace

// Supports only fade-in, scale-up and scale-down; other types return false before an id is taken.
// Unlike in startPresetAnimation, ids must not be null, since the id is what links the caller to
// the later end report.
bool AnimationFactory::startTypedAnimation(MapOverlayItemProxy* proxy, int32_t type, int32_t durationMs,
                                           int32_t delayMs, int32_t sourceKind, std::vector<uint32_t>* ids) {
  MapBaseOverlayItem* item = proxy != nullptr ? proxy->getImpl() : nullptr;
  if (item == nullptr || ids == nullptr) return false;
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = ViewAnimationsOf(item);
  if (!animations) return false;
  // The item's own animation (a view record would name no item to act on),
  // under an id of the view's animation sequence; its end reaches the
  // view's animation observers under that id with `sourceKind` as trace.
  MapAnimationWrap wrap;
  switch (type) {
    case kPresetFadeIn:
      // A duration of zero or less selects the preset's own: 500 is used as given, while 0 and -1
      // both give kPresetFadeInMs.
      wrap = createAlpha(durationMs > 0 ? durationMs : kPresetFadeInMs, kAnimationCurveLinear, 0.0, 1.0);
      break;
    case kPresetScaleUp:
      wrap = createZoomScale(durationMs > 0 ? durationMs : kPresetScaleMs, kAnimationCurveLinear, 0, kPresetScaleUpFrom,
                             1.0, kAnimationCurveFactor1);
      break;
    case kPresetScaleDown:
      wrap = createZoomScale(durationMs > 0 ? durationMs : kPresetScaleMs, kAnimationCurveLinear, 0, 1.0, 0.0,
                             kAnimationCurveFactor1);
      break;
    default:
      return false;
  }
  if (!wrap.animation) return false;
  // Negative delays count as none.
  wrap.animation->setDelay(delayMs > 0 ? delayMs : 0);
  if (!AddReported(item, animations, wrap, sourceKind, ids)) return false;
  // Hides the item so that it does not show at its old alpha while a delay runs. This comes after
  // the add, so an item that refused the animation keeps its alpha.
  if (type == kPresetFadeIn) item->setAlpha(0.0);
  return true;
}

// Moves the item along world-coordinate points and reports the end to the view's observers under
// the id added to ids. At least two points are needed.
bool AnimationFactory::startReportedPathAnimation(MapOverlayItemProxy* proxy, const Coord3D<double>* points,
                                                  int32_t count, bool followHeading, int32_t durationMs,
                                                  int32_t sourceKind, std::vector<uint32_t>* ids) {
  MapBaseOverlayItem* item = proxy != nullptr ? proxy->getImpl() : nullptr;
  if (item == nullptr || ids == nullptr || points == nullptr || count < 2) return false;
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = ViewAnimationsOf(item);
  if (!animations) return false;
  AnimationPath path;
  if (!path.build(points, count, true)) return false;
  // The duration is used as given; unlike in startTypedAnimation, no default replaces zero or a
  // negative value.
  path.duration = durationMs;
  path.followHeading = followHeading;
  path.keepMode = true;
  return AddReported(item, animations,
                     Wrap(vitrel::MakeSmart<AnimationOverlayPathMove>(Curve(kAnimationCurveLinear), std::move(path))),
                     sourceKind, ids);
}

bool AnimationFactory::startPresetAnimationEx(MapOverlayItemProxy* item, int32_t presetType,
                                              const std::vector<double>& params) {
  // Only the first parameter is read, and its fraction is cut off, so 2.9 becomes 2. It must fit a
  // 32-bit integer, as the conversion is undefined beyond that range.
  const int32_t arg = params.empty() ? 0 : static_cast<int32_t>(params[0]);
  // With no listener and no id list, the caller learns only whether the start succeeded.
  return startPresetAnimation(item, presetType, arg, nullptr, nullptr);
}

// The end is told through the caller's listener, not through the view's observers as in
// startReportedPathAnimation, and no id is produced.
bool AnimationFactory::startPathAnimation(MapOverlayItemProxy* proxy, const Coord3D<double>* points, int32_t count,
                                          bool followHeading, bool keepRotateMode, bool worldCoordinates,
                                          IAnimationListener* listener, float startAngle, double duration) {
  MapBaseOverlayItem* item = proxy != nullptr ? proxy->getImpl() : nullptr;
  if (item == nullptr || points == nullptr || count < 2) return false;
  AnimationPath path;
  // The caller says which coordinate kind the points use, whereas createPathMove and
  // startReportedPathAnimation each fix it.
  if (!path.build(points, count, worldCoordinates)) return false;
  // Fractions of the duration are dropped, so 999.9 becomes 999.
  path.duration = static_cast<int32_t>(duration);
  path.followHeading = followHeading;
  path.keepMode = keepRotateMode;
  auto move = vitrel::MakeSmart<AnimationOverlayPathMove>(Curve(kAnimationCurveLinear), std::move(path));
  move->setListener(listener);
  const bool added = AddToItem(item, Wrap(move));
  // The start angle applies only when the item does not turn with the path; with followHeading it
  // is ignored.
  if (!followHeading) item->setRotateAngle(startAngle);
  return added;
}

}  // namespace veld
