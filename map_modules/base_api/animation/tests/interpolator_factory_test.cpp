/*
 * Checks the interpolator factory from both ends: a curve made from a type code must match one
 * built directly, sampled at six points, and destroying a curve must release a reference only for
 * the types the factory accepts. Reference counts are the evidence of ownership, since a curve
 * with a single holder shows kRefCountBias.
 */
#include "map_modules/base_api/animation/interpolator_factory.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

using namespace ::Animation;  // NOLINT(build/namespaces)

TEST(InterpolatorFactoryTest, EachTypeCodeMakesItsCurveWithTheRecordsParameters) {
  InterpolatorDesc desc;
  desc.factor = 1.5f;
  desc.tension = 2.0f;
  desc.x1 = 0.25f;
  desc.y1 = 0.1f;
  desc.x2 = 0.25f;
  desc.y2 = 1.0f;
  desc.cycles = 2.0f;
  desc.a = 0.5f;
  desc.b = 2.0f;
  desc.c = 0.25f;
  desc.d = 0.5f;
  // The same curves made directly, with the parameters the factory must pass.
  vitrel::SmartPtr<Interpolator> expected[] = {
      vitrel::MakeSmart<LinearInterpolator>(),
      vitrel::MakeSmart<TableBezierInterpolator>(),
      vitrel::MakeSmart<AccelerateInterpolator>(1.5f),
      vitrel::MakeSmart<AccelerateDecelerateInterpolator>(),
      vitrel::MakeSmart<AnticipateInterpolator>(2.0f),
      vitrel::MakeSmart<OvershootInterpolator>(2.0f),
      vitrel::MakeSmart<AnticipateOvershootInterpolator>(3.0f),
      vitrel::MakeSmart<BounceInterpolator>(),
      vitrel::MakeSmart<CubicBezierInterpolator>(0.25f, 0.1f, 0.25f, 1.0f),
      vitrel::MakeSmart<CycleInterpolator>(2.0f),
      vitrel::MakeSmart<DipInterpolator>(),
      vitrel::MakeSmart<UnitBezierInterpolator>(0.25f, 0.1f, 0.25f, 1.0f),
      vitrel::MakeSmart<SineInterpolator>(0.5f, 2.0f, 0.25f, 0.5f),
  };
  // The type code is also the index into expected, so that array must stay in type code order.
  for (int32_t type = 0; type <= 12; ++type) {
    desc.type = type;
    Interpolator* made = CreateInterpolator(desc);
    ASSERT_NE(nullptr, made) << "type " << type;
    EXPECT_EQ(type, made->getType());
    // The raw pointer carries one reference, which the caller gives back through
    // DestroyInterpolator.
    EXPECT_EQ(vitrel::kRefCountBias, made->GetRefCount());
    for (float x : {0.0f, 0.2f, 0.37f, 0.5f, 0.81f, 1.0f}) {
      EXPECT_FLOAT_EQ(expected[type]->getInterpolation(x), made->getInterpolation(x)) << "type " << type << " x " << x;
    }
    DestroyInterpolator(made);
  }
  // 13 and 14 are types of real curves, used in the next test, but the factory refuses to make
  // them just as it refuses -1.
  for (int32_t type : {13, 14, -1}) {
    desc.type = type;
    EXPECT_EQ(nullptr, CreateInterpolator(desc)) << "type " << type;
  }
}

TEST(InterpolatorFactoryTest, DestroyLeavesNullAndForeignTypesAlone) {
  DestroyInterpolator(nullptr);
  // A fly-to curve (13) is not the factory's to delete: its reference stays.
  auto flyTo = vitrel::MakeSmart<FlyToInterpolator>(nullptr);
  DestroyInterpolator(flyTo.Get());
  EXPECT_EQ(vitrel::kRefCountBias, flyTo->GetRefCount());
  // A linear-bounce curve (14) is.
  auto bounce = vitrel::MakeSmart<LinearBounceInterpolator>();
  // Adds a reference for DestroyInterpolator to release. Without it the one held by bounce would
  // be dropped, and the next check would read a deleted curve.
  bounce->AddRef();
  DestroyInterpolator(bounce.Get());
  EXPECT_EQ(vitrel::kRefCountBias, bounce->GetRefCount());
}

}  // namespace
}  // namespace veld
