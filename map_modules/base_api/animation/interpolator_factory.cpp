/*
 * Turns a description record into a curve object and takes that object back at the end of its use.
 * CreateInterpolator switches on the type code and reads only the parameters that type needs, so
 * the record's other fields have no effect. The object leaves as a raw pointer carrying one
 * reference, and DestroyInterpolator drops that reference after asking the object for its type.
 */
#include "map_modules/base_api/animation/interpolator_factory.h"

#include <memory>

namespace veld {

using namespace ::Animation;  // NOLINT(build/namespaces)

Interpolator* CreateInterpolator(const InterpolatorDesc& d) {
  std::unique_ptr<Interpolator> made;
  switch (d.type) {
    case kInterpolatorLinear:
      made = std::make_unique<LinearInterpolator>();
      break;
    case kInterpolatorTableBezier:
      made = std::make_unique<TableBezierInterpolator>();
      break;
    case kInterpolatorAccelerate:
      made = std::make_unique<AccelerateInterpolator>(d.factor);
      break;
    case kInterpolatorAccelerateDecelerate:
      made = std::make_unique<AccelerateDecelerateInterpolator>();
      break;
    case kInterpolatorAnticipate:
      made = std::make_unique<AnticipateInterpolator>(d.tension);
      break;
    case kInterpolatorOvershoot:
      made = std::make_unique<OvershootInterpolator>(d.tension);
      break;
    case kInterpolatorAnticipateOvershoot:
      // The default tension of 2.0 becomes 3.0 here, while anticipate and overshoot take the same
      // field unscaled.
      made = std::make_unique<AnticipateOvershootInterpolator>(d.tension * 1.5f);
      break;
    case kInterpolatorBounce:
      made = std::make_unique<BounceInterpolator>();
      break;
    case kInterpolatorCubicBezier:
      made = std::make_unique<CubicBezierInterpolator>(d.x1, d.y1, d.x2, d.y2);
      break;
    case kInterpolatorCycle:
      made = std::make_unique<CycleInterpolator>(d.cycles);
      break;
    case kInterpolatorDip:
      made = std::make_unique<DipInterpolator>();
      break;
    case kInterpolatorUnitBezier:
      made = std::make_unique<UnitBezierInterpolator>(d.x1, d.y1, d.x2, d.y2);
      break;
    case kInterpolatorSine:
      made = std::make_unique<SineInterpolator>(d.a, d.b, d.c, d.d);
      break;
    default:
      return nullptr;
  }
  // The reference the object starts with becomes the caller's.
  return made.release();
}

void DestroyInterpolator(Interpolator* interpolator) {
  if (interpolator == nullptr) return;
  const int32_t type = interpolator->getType();
  // The range test relies on the codes from linear to sine being consecutive. A code outside that
  // range has to be named separately, as linear-bounce is, or its objects are not released.
  if ((type >= kInterpolatorLinear && type <= kInterpolatorSine) || type == kInterpolatorLinearBounce) {
    interpolator->Release();
  }
}

}  // namespace veld
