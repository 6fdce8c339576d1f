// Card places made from their "render://" URIs: which URIs make a place,
// the Lottie parameters, the skeleton components shared by resource and
// configuration, the tilt of a skeleton by camera pitch and the fit of a
// model to its element.
#include "map_modules/components/card_places/map_card_places.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "glyph/resource/uri.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_skeleton_component_cache.h"

namespace veld {
namespace {

std::unique_ptr<MapCardPlaceBase> Make(MapCardPlaceFactory& factory, const std::string& text) {
  return factory.createPlace(zrc::Uri(text));
}

TEST(MapCardPlacesTest, OnlyRenderUrisOfAKnownKindMakeAPlace) {
  struct UriCase {
    const char* uri;
    const char* kind;  // null: no place
  };
  const UriCase cases[] = {
      {"render://lottie?resource=https://h/a.zip", "lottie"},
      {"render://skeleton?resource=https://h/m.zip", "skeleton"},
      {"Render://lottie?resource=https://h/a.zip", nullptr},
      {"renders://lottie?resource=a", nullptr},
      {"http://lottie?resource=a", nullptr},
      {"render://model?resource=a", nullptr},
      {"render://Lottie?resource=a", nullptr},
  };
  MapCardPlaceFactory factory;
  for (const UriCase& c : cases) {
    auto place = Make(factory, c.uri);
    if (c.kind == nullptr) {
      EXPECT_EQ(nullptr, place) << c.uri;
    } else if (std::string(c.kind) == "lottie") {
      EXPECT_NE(nullptr, dynamic_cast<MapLottieCardPlace*>(place.get())) << c.uri;
    } else {
      EXPECT_NE(nullptr, dynamic_cast<MapSkeletonCardPlace*>(place.get())) << c.uri;
    }
  }
}

TEST(MapCardPlacesTest, ACardPlaceholderNodeDrivesThePlaceOfItsUri) {
  MapSkeletonComponentCache cache(false);
  MapCardPlaceFactory factory(&cache);
  MapPlaceholderMarker node;
  node.setData("render://lottie?resource=https://h/a.zip&loop_times=3", 42, 5, &factory);
  auto* lottie = dynamic_cast<MapLottieCardPlace*>(node.place());
  ASSERT_NE(nullptr, lottie);
  EXPECT_FALSE(node.prepare(nullptr, nullptr)) << "the bundle is not cached yet";
  ASSERT_NE(nullptr, lottie->component());
  EXPECT_EQ(3, lottie->loopTimes());
  EXPECT_FALSE(node.acceptsAnimation(0));
  node.setPlaceParam("loop_times", "5");
  node.prepare(nullptr, nullptr);
  EXPECT_EQ(5, lottie->loopTimes());
  node.setData("Render://lottie?resource=a", 1, 1, &factory);
  EXPECT_EQ(lottie, node.place()) << "no place keeps the old one";
  node.setData("render://skeleton?resource=https://h/m.zip", 1, 1, &factory);
  ASSERT_NE(nullptr, dynamic_cast<MapSkeletonCardPlace*>(node.place()));
  EXPECT_EQ(0u, cache.size());
  node.prepare(nullptr, nullptr);
  EXPECT_TRUE(node.place()->isReady());
  EXPECT_EQ(1u, cache.size());
}

TEST(MapCardPlacesTest, LottieParametersAreReadOnceTheComponentExists) {
  MapCardPlaceFactory factory;
  auto missing = Make(factory, "render://lottie?loop_times=2");
  missing->init(nullptr, nullptr);
  EXPECT_FALSE(missing->isReady()) << "no resource";
  EXPECT_FALSE(missing->isResourceReady(nullptr, nullptr));

  auto place = Make(factory, "render://lottie?resource=https://h/a.zip&loop_times=abc&stop_frames=12&image_order=x=1");
  auto* lottie = static_cast<MapLottieCardPlace*>(place.get());
  EXPECT_FALSE(lottie->applyParams()) << "no component yet";
  place->setValue(77);
  place->init(nullptr, nullptr);
  ASSERT_TRUE(place->isReady());
  EXPECT_EQ("https://h/a.zip", lottie->component()->getResourceUri());
  EXPECT_FALSE(place->isResourceReady(nullptr, nullptr)) << "the bundle is not cached";
  EXPECT_TRUE(place->isChanged());
  EXPECT_EQ(0, lottie->loopTimes()) << "a non-number reads 0";
  EXPECT_EQ(12, lottie->stopFrame());
  EXPECT_EQ(0, lottie->imageOrder()) << "split at the first '=': \"x=1\"";
  EXPECT_FALSE(place->acceptsAnimation(0));
  // A key the URI did not name changes nothing; a known one is read again.
  place->setParam("speed", "3");
  EXPECT_TRUE(place->isChanged());
  place->setParam("loop_times", "4");
  EXPECT_FALSE(place->isChanged());
  place->isResourceReady(nullptr, nullptr);
  EXPECT_EQ(4, lottie->loopTimes());
  // Without an animation the first frame primes nothing.
  place->draw(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(lottie->isStarted());
}

TEST(MapCardPlacesTest, SkeletonPlacesShareOneComponentPerResourceAndConfiguration) {
  MapSkeletonComponentCache cache(false);
  MapCardPlaceFactory factory(&cache);
  auto a = Make(factory, "render://skeleton?resource=https://h/m.zip&config=c1");
  auto b = Make(factory, "render://skeleton?resource=https://h/m.zip&config=c1");
  auto c = Make(factory, "render://skeleton?resource=https://h/m.zip&config=c2");
  auto bare = Make(factory, "render://skeleton?config=c1");
  for (auto* p : {a.get(), b.get(), c.get(), bare.get()}) p->init(nullptr, nullptr);
  auto* sa = static_cast<MapSkeletonCardPlace*>(a.get());
  auto* sb = static_cast<MapSkeletonCardPlace*>(b.get());
  auto* sc = static_cast<MapSkeletonCardPlace*>(c.get());
  ASSERT_TRUE(sa->component());
  EXPECT_EQ(sa->component(), sb->component());
  EXPECT_NE(sa->component(), sc->component());
  EXPECT_FALSE(bare->isReady());
  EXPECT_EQ(2u, cache.size());
  // Without a cache each place has its own.
  MapCardPlaceFactory alone;
  auto d = Make(alone, "render://skeleton?resource=https://h/m.zip&config=c1");
  d->init(nullptr, nullptr);
  EXPECT_NE(sa->component(), static_cast<MapSkeletonCardPlace*>(d.get())->component());
  // Pairs with more than one '=' are dropped.
  auto e = Make(factory, "render://skeleton?resource=https://h/m.zip&config=a=b");
  EXPECT_EQ(0u, e->params().count("config"));
}

TEST(MapCardPlacesTest, TheTiltFollowsTheCameraPitchWithinNinetyDegrees) {
  SkeletonPosture p;
  p.startPitch = 20.0f;
  p.endPitch = 60.0f;
  p.startValue = 10.0f;
  p.endValue = 130.0f;
  struct TiltCase {
    float pitch;
    float tilt;
  };
  const TiltCase cases[] = {{0.0f, 10.0f},  {20.0f, 10.0f}, {30.0f, 40.0f},
                            {40.0f, 70.0f}, {50.0f, 90.0f}, {80.0f, 90.0f}};
  for (const TiltCase& c : cases) EXPECT_FLOAT_EQ(c.tilt, MapSkeletonCardPlace::TiltAtPitch(p, c.pitch)) << c.pitch;
  SkeletonPosture invalid = p;
  invalid.endPitch = 20.0f;
  EXPECT_EQ(0.0f, MapSkeletonCardPlace::TiltAtPitch(invalid, 30.0f));
  invalid = p;
  invalid.startValue = std::nanf("");
  EXPECT_EQ(0.0f, MapSkeletonCardPlace::TiltAtPitch(invalid, 30.0f));
}

TEST(MapCardPlacesTest, AModelWithoutABoxFitsItsElement) {
  const float none[3] = {0.0f, 0.0f, 0.0f};
  EXPECT_DOUBLE_EQ(0.5, MapSkeletonCardPlace::FitFactor(none, none, 40.0f, 20.0f));
  const float lo[3] = {-1.0f, 0.0f, -1.0f};
  const float hi[3] = {1.0f, 5.0f, 1.0f};
  EXPECT_DOUBLE_EQ(20.0 / 5.0, MapSkeletonCardPlace::FitFactor(lo, hi, 40.0f, 20.0f));
  EXPECT_EQ(0.0, MapSkeletonCardPlace::FitFactor(none, none, 0.0f, 20.0f)) << "an empty element";
}

}  // namespace
}  // namespace veld
