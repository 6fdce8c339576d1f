// Card places made from their "render://" URIs: which URIs make a place,
// the Lottie parameters, the skeleton components shared by resource and
// configuration, the tilt of a skeleton by camera pitch and the fit of a
// model to its element.
#include "map_modules/components/card_places/map_card_places.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glyph/resource/local_file_provider.h"
#include "glyph/resource/uri.h"
#include "glyph/text/string_hash_key.h"
#include "lottie/map_lottie_wrapper.h"
#include "map_base/common/common_constants.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "map_modules/components/card_content/map_card_control.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/tests/recording_texture_cache.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/resources/texture_resource.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

// The place can keep raw pointers to the caches its factory owns or was given, so the factory has
// to outlive the returned place. The tests declare the factory first for that reason.
std::unique_ptr<MapCardPlaceBase> Make(MapCardPlaceFactory& factory, const std::string& text) {
  return factory.createPlace(zrc::Uri(text));
}

// A bundle cache holding one ready animation for every URI.
class ReadyBundles : public ILottieBundleCache {
 public:
  // Each look-up hands out this same animation object, so a test can compare pointers to see that
  // the component took it from here.
  explicit ReadyBundles(vitrel::SmartPtr<zrc::CMapLottieWrapper> animation) : m_animation(std::move(animation)) {}
  uint8_t findLottieBundle(const std::string& uri, int64_t contextId,
                           vitrel::SmartPtr<zrc::CMapLottieWrapper>* out) override {
    (void)uri;
    (void)contextId;
    // A caller may pass null to ask about readiness alone; the answer is ready either way.
    if (out != nullptr) *out = m_animation;
    return kLottieBundleReady;
  }

 private:
  vitrel::SmartPtr<zrc::CMapLottieWrapper> m_animation;
};

// A draw record whose placement maps card units to the pixels (y down) of
// a 400 x 300 screen.
MapCardControl PixelControl() {
  MapCardControl control;
  control.screenSize[0] = 400;
  control.screenSize[1] = 300;
  // The matrix is column-major with the translation in its last row of four here: x' = 2x/400 - 1
  // and y' = 1 - 2y/300. Card point (0, 0) lands on the top left corner (-1, 1), and (140, 70) on
  // (-0.3, 0.533), which is pixel (140, 70) again. Rectangles in the tests can therefore be read
  // directly as pixels.
  const float model[16] = {2.0f / 400, 0, 0, 0, 0, -2.0f / 300, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  memcpy(control.model, model, sizeof model);
  return control;
}

// Scheme and host are compared with their case: "Render" and "Lottie" give no place although they
// differ from accepted words by one letter's case. A longer scheme such as "renders" must not pass
// as a prefix match either.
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
      {"render://shareLottie?resource=a", "shareLottie"},
  };
  MapCardPlaceFactory factory;
  for (const UriCase& c : cases) {
    auto place = Make(factory, c.uri);
    if (c.kind == nullptr) {
      EXPECT_EQ(nullptr, place) << c.uri;
    } else if (std::string(c.kind) == "lottie") {
      // The shared kind derives from the plain Lottie kind, so this cast alone would also accept a
      // shared place. The next check rules that out.
      EXPECT_NE(nullptr, dynamic_cast<MapLottieCardPlace*>(place.get())) << c.uri;
      EXPECT_EQ(nullptr, dynamic_cast<MapShareLottieCardPlace*>(place.get())) << c.uri;
    } else if (std::string(c.kind) == "shareLottie") {
      EXPECT_NE(nullptr, dynamic_cast<MapShareLottieCardPlace*>(place.get())) << c.uri;
    } else {
      EXPECT_NE(nullptr, dynamic_cast<MapSkeletonCardPlace*>(place.get())) << c.uri;
    }
  }
}

// Drives a place through the node that owns it: setData picks the place, the first prepare makes
// its component and reads the parameters, and later parameter changes take effect at the next
// prepare.
TEST(MapCardPlacesTest, ACardPlaceholderNodeDrivesThePlaceOfItsUri) {
  MapSkeletonComponentCache cache(false);
  // The cache is declared before the factory and the node, so it is destroyed after them; the
  // places hold it by raw pointer.
  MapCardPlaceFactory factory(&cache);
  MapPlaceholderMarker node;
  node.setData("render://lottie?resource=https://h/a.zip&loop_times=3", 42, 5, &factory);
  auto* lottie = dynamic_cast<MapLottieCardPlace*>(node.place());
  ASSERT_NE(nullptr, lottie);
  // This factory was given no resource cache, so the bundle cannot arrive and the place stays
  // unready. The component and the parameters do not wait for it, as the next checks show.
  EXPECT_FALSE(node.prepare(nullptr, nullptr)) << "the bundle is not cached yet";
  ASSERT_NE(nullptr, lottie->component());
  EXPECT_EQ(3, lottie->loopTimes());
  EXPECT_FALSE(node.acceptsAnimation(0));
  node.setPlaceParam("loop_times", "5");
  // The result is not looked at, since the bundle is still absent. The call matters because it
  // reads the changed parameter.
  node.prepare(nullptr, nullptr);
  EXPECT_EQ(5, lottie->loopTimes());
  node.setData("Render://lottie?resource=a", 1, 1, &factory);
  // A URI that makes no place leaves the node's current one standing, so a bad update does not
  // blank the element.
  EXPECT_EQ(lottie, node.place()) << "no place keeps the old one";
  // A URI of another kind does replace the place, so the earlier Lottie pointer is not used from
  // here on.
  node.setData("render://skeleton?resource=https://h/m.zip", 1, 1, &factory);
  ASSERT_NE(nullptr, dynamic_cast<MapSkeletonCardPlace*>(node.place()));
  // Creating a skeleton place stores nothing. Its component is made, and put into the shared
  // cache, when prepare first initialises the place.
  EXPECT_EQ(0u, cache.size());
  node.prepare(nullptr, nullptr);
  EXPECT_TRUE(node.place()->isReady());
  EXPECT_EQ(1u, cache.size());
}

// Follows the parameters from the URI into the fields: nothing is read before init has made a
// component, and then isResourceReady reads them even while the bundle is missing.
TEST(MapCardPlacesTest, LottieParametersAreReadOnceTheComponentExists) {
  MapCardPlaceFactory factory;
  auto missing = Make(factory, "render://lottie?loop_times=2");
  // Without a "resource" there is nothing to load, so init makes no component, and the readiness
  // check must cope with that and answer false.
  missing->init(nullptr, nullptr);
  EXPECT_FALSE(missing->isReady()) << "no resource";
  EXPECT_FALSE(missing->isResourceReady(nullptr, nullptr));

  // Each value tests one reading rule: "abc" is no number and becomes 0, "12" is taken as it is,
  // and "image_order=x=1" splits at its first "=" into the value "x=1", which again reads 0.
  auto place = Make(factory, "render://lottie?resource=https://h/a.zip&loop_times=abc&stop_frames=12&image_order=x=1");
  auto* lottie = static_cast<MapLottieCardPlace*>(place.get());
  EXPECT_FALSE(lottie->applyParams()) << "no component yet";
  place->setValue(77);
  place->init(nullptr, nullptr);
  ASSERT_TRUE(place->isReady());
  EXPECT_EQ("https://h/a.zip", lottie->component()->getResourceUri());
  // False here is about the bundle alone. The parameters were applied before the bundle was looked
  // up, which the field checks below rely on.
  EXPECT_FALSE(place->isResourceReady(nullptr, nullptr)) << "the bundle is not cached";
  // isChanged() answers true once the parameters have been read and false while a new value waits
  // to be read. The checks after setParam below depend on this sense.
  EXPECT_TRUE(place->isChanged());
  EXPECT_EQ(0, lottie->loopTimes()) << "a non-number reads 0";
  EXPECT_EQ(12, lottie->stopFrame());
  EXPECT_EQ(0, lottie->imageOrder()) << "split at the first '=': \"x=1\"";
  EXPECT_FALSE(place->acceptsAnimation(0));
  // A key the URI did not name changes nothing; a known one is read again.
  place->setParam("speed", "3");
  // "speed" was not among the URI's keys, so setParam ignores it and no new reading becomes due.
  EXPECT_TRUE(place->isChanged());
  place->setParam("loop_times", "4");
  EXPECT_FALSE(place->isChanged());
  // Called for its effect: it applies the waiting "loop_times" and still reports the bundle as
  // missing.
  place->isResourceReady(nullptr, nullptr);
  EXPECT_EQ(4, lottie->loopTimes());
  // Without an animation the first frame primes nothing.
  place->draw(nullptr, nullptr, nullptr, nullptr);
  // The draw above was given null for all its arguments, so this also shows that it returns before
  // using them when there is no animation.
  EXPECT_FALSE(lottie->isStarted());
}

// Follows one place from its priming frame to its first queued quad, then through the markers it
// plays as the card hides and shows.
TEST(MapCardPlacesTest, ALottiePlaceCentresItsAnimationOnTheElementFromItsSecondFrame) {
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
  ASSERT_TRUE(animation->LoadFromJson(R"({"ip":0,"op":60,"fr":30,"w":160,"h":100})"));
  ReadyBundles bundles(animation);
  // The place keeps a raw pointer to the bundles, which are therefore declared before it and
  // destroyed after it.
  MapLottieCardPlace place(zrc::Uri("render://lottie?resource=https://h/a.zip&loop_times=2&stop_frames=7"), &bundles);
  place.init(nullptr, nullptr);
  ASSERT_TRUE(place.isResourceReady(nullptr, nullptr));
  CMapLottieComponent* component = place.component();
  ASSERT_EQ(animation.Get(), component->getAnimation());
  MapCardControl control = PixelControl();
  control.alpha = 0.75f;
  MapMarkerRenderCtx ctx;
  const float rect[4] = {100.0f, 50.0f, 80.0f, 40.0f};
  place.draw(nullptr, &control, &ctx, rect);
  EXPECT_TRUE(place.isStarted());
  // The first draw sets up the play state, loop count and stop frame included, but queues no quad.
  // A test or caller expecting output needs a second draw.
  EXPECT_EQ(0, component->getLayoutCount()) << "the first frame only primes";
  const orvo::lottie::LottieState& primed = component->getPlayContext()->GetState();
  EXPECT_EQ(2, primed.repeatCount);
  EXPECT_EQ(7, primed.stopedFrame);

  place.draw(nullptr, &control, &ctx, rect);
  ASSERT_EQ(1, component->getLayoutCount());
  // Centred on (140, 70), 80 pixels wide: half the animation's 160.
  const LottieQuad& quad = component->getQueuedQuad();
  EXPECT_NEAR(100.0f, quad.left, 1e-3f);
  EXPECT_NEAR(180.0f, quad.right, 1e-3f);
  // The height follows the animation's own proportions and not the element's: 100 * 0.5 = 50
  // pixels about the centre y = 50 + 40 / 2 = 70 gives 45 to 95. The element spans 50 to 90, so
  // the animation reaches 5 pixels past it above and below.
  EXPECT_NEAR(45.0f, quad.top, 1e-3f);
  EXPECT_NEAR(95.0f, quad.bottom, 1e-3f);
  EXPECT_FLOAT_EQ(0.75f, quad.alpha);

  // The card's hiding plays the "out" marker, its showing "in" again.
  struct PhaseCase {
    int32_t mode;
    const char* marker;
  };
  // Mode 2 comes twice to show that staying hidden keeps the "out" marker and does not add a
  // second one. Mode 1 then has to bring "in" back.
  const PhaseCase phases[] = {{2, "out"}, {2, "out"}, {1, "in"}};
  for (const PhaseCase& phase : phases) {
    ctx.animationMode = phase.mode;
    place.draw(nullptr, &control, &ctx, rect);
    const orvo::lottie::LottieState& state = component->getPlayContext()->GetState();
    // One marker means that a change of phase replaces the old marker instead of queueing behind
    // it. Its repeat count is still the URI's "loop_times".
    ASSERT_EQ(1u, state.markers.size()) << phase.mode;
    EXPECT_EQ(phase.marker, state.markers[0].name) << phase.mode;
    EXPECT_EQ(2, state.markers[0].repeatCount);
  }
}

// A texture cache whose textures are ready once `ready` is set.
class SwitchedTextureCache : public RecordingTextureCache {
 public:
  // The base class records the request before readiness is considered, so the recorded URIs count
  // the unready answers too.
  vitrel::SmartPtr<zrc::CZvMapTexture> GenerateTextureAsync(const std::string& uri, zrc::CZvTexParamsEx& params,
                                                            ResType type) override {
    vitrel::SmartPtr<zrc::CZvMapTexture> texture = RecordingTextureCache::GenerateTextureAsync(uri, params, type);
    if (!ready) return texture;
    auto gpu = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
    gpu->Create(vitrel::TextureDesc(8, 8, vitrel::kFormatCodeRGBA8), nullptr);
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    // Readiness is a chain: the map texture holds a texture resource, which holds the GPU texture.
    // The replacement image test follows the same chain when it compares the texture given to the
    // component.
    resource->SetTexture(gpu.Get(), 0);
    texture->SetTexture(resource.Get());
    return texture;
  }
  // Read at the moment of a request. Setting it does not change textures handed out earlier, so a
  // waiting place has to ask again to get a ready one.
  bool ready = false;
};

// "replace_image" with an "image_order" asks the view's texture cache for
// the image; the place is ready only with its texture, which then goes
// into the animation at that index, once. Without an order, or without a
// cache, nothing is asked.
TEST(MapCardPlacesTest, ALottiePlaceWaitsForItsReplacementImageAndPutsItIn) {
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
  ASSERT_TRUE(animation->LoadFromJson(R"({"ip":0,"op":60,"fr":30,"w":160,"h":100})"));
  ReadyBundles bundles(animation);
  SwitchedTextureCache textures;
  // The lambda captures the cache by reference, so the cache has to outlive the places that hold a
  // copy of this source.
  const TextureCacheSource source = [&textures]() -> zrc::IMapTextureCache* { return &textures; };

  MapLottieCardPlace unordered(zrc::Uri("render://lottie?resource=https://h/a.zip&replace_image=photo"), &bundles,
                               LocalFileSource(), source);
  unordered.init(nullptr, nullptr);
  // The order stays at its default of -1, and a replacement needs a non-negative one. The place
  // therefore treats the image as not wanted and is ready with the bundle alone.
  EXPECT_TRUE(unordered.isResourceReady(nullptr, nullptr)) << "no image order: no image";
  MapLottieCardPlace cacheless(zrc::Uri("render://lottie?resource=https://h/a.zip&replace_image=photo&image_order=1"),
                               &bundles);
  cacheless.init(nullptr, nullptr);
  // Here the image is wanted but there is no cache to ask, so the place stays unready instead of
  // showing the animation without its image.
  EXPECT_FALSE(cacheless.isResourceReady(nullptr, nullptr)) << "the image cannot come";
  EXPECT_TRUE(textures.uris.empty());

  MapLottieCardPlace place(zrc::Uri("render://lottie?resource=https://h/a.zip&replace_image=photo&image_order=1"),
                           &bundles, LocalFileSource(), source);
  place.init(nullptr, nullptr);
  // The bundle is ready, so the missing texture is the one thing holding the place back. The
  // request itself has already been sent.
  EXPECT_FALSE(place.isResourceReady(nullptr, nullptr)) << "the texture is not ready";
  ASSERT_EQ(1u, textures.uris.size());
  EXPECT_EQ("photo", textures.uris[0]);
  const zrc::CZvTexParamsEx& request = textures.requests[0];
  EXPECT_EQ(1, request.makeTexture);
  // Adding the four switches tests them in one line: the sum is 0 when all of them are off.
  EXPECT_EQ(0, request.hasNinePatch + request.hostImageKind + request.mipmaps + request.keepStraightAlpha);
  EXPECT_EQ(kLottiePlaceImageTraceId, request.traceId);
  EXPECT_EQ(0, request.resourceValue);
  EXPECT_EQ(kLottiePlaceImageSamplerPreset, request.samplerPreset);
  EXPECT_EQ(StringToHashKey("photo"), request.textureId);
  EXPECT_EQ(0, request.requestValue);

  textures.ready = true;
  // The texture from the first request is still empty, so the place has to ask the cache again to
  // become ready.
  EXPECT_TRUE(place.isResourceReady(nullptr, nullptr));
  // Counted after the place became ready, since asking again while it waits is allowed. From here
  // on the number must stand still.
  const size_t asked = textures.uris.size();
  EXPECT_TRUE(place.isResourceReady(nullptr, nullptr));
  EXPECT_EQ(asked, textures.uris.size()) << "a ready texture is not asked for again";

  MapCardControl control = PixelControl();
  MapMarkerRenderCtx ctx;
  const float rect[4] = {100.0f, 50.0f, 80.0f, 40.0f};
  place.draw(nullptr, &control, &ctx, rect);  // primes
  place.draw(nullptr, &control, &ctx, rect);
  ASSERT_NE(nullptr, place.givenReplaceTexture());
  // Compares identity, not content: the component has to hold the very GPU texture that sits
  // inside the requested map texture.
  EXPECT_EQ(place.replaceTexture()->GetTexture()->GetTexture().Get(), place.givenReplaceTexture());
}

// The view's frame requests.
class RecordingRenderRequests : public vitrel::RegistryObject, public maco::RenderRequestComponent {
 public:
  void RequireRender(int32_t reason) override { (void)reason; }
  void RequireFrameRate(int32_t key, int32_t rate) override { rates.emplace_back(key, rate); }
  bool Query(int32_t which) override {
    (void)which;
    // The view reports no pending request, so the place cannot lean on one and has to ask for its
    // own frame rate.
    return false;
  }
  // Key and rate of the frame rate requests, in the order they came in.
  std::vector<std::pair<int32_t, int32_t>> rates;
};

// A playing animation has to ask the view for further frames. The request goes through services of
// a framework, so this test sets up a framework with a recorder in place of the view.
TEST(MapCardPlacesTest, APlayingLottiePlaceKeepsTheViewDrawingAtItsFrameRate) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  auto requests = vitrel::MakeSmart<RecordingRenderRequests>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(maco::kRenderRequestComponentKey, requests.Get()));
  auto user = vitrel::MakeSmart<CoreUserParameter>(&framework);
  // The slot takes a plain pointer, so the test keeps the object alive through its own smart
  // pointer and clears the slot again before tearing down.
  framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = user.Get();
  {
    vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
    // The rate of 24 differs from the 30 used in the other animations, so the value checked below
    // can be traced to this animation.
    ASSERT_TRUE(animation->LoadFromJson(R"({"ip":0,"op":60,"fr":24,"w":160,"h":100})"));
    ReadyBundles bundles(animation);
    MapLottieCardPlace place(zrc::Uri("render://lottie?resource=https://h/a.zip"), &bundles);
    place.init(&framework, nullptr);
    ASSERT_TRUE(place.isResourceReady(&framework, nullptr));
    MapCardControl control = PixelControl();
    MapMarkerRenderCtx ctx;
    const float rect[4] = {100.0f, 50.0f, 80.0f, 40.0f};
    vitrel::LayoutParameter layout(&framework);
    layout.BeginFrame();
    place.draw(&layout, &control, &ctx, rect);
    // Only frames that queue a quad ask for a redraw rate here, and the first draw queues none.
    EXPECT_TRUE(requests->rates.empty()) << "the priming frame draws nothing";
    place.draw(&layout, &control, &ctx, rect);
    ASSERT_EQ(1, place.component()->getLayoutCount());
    ASSERT_EQ(1u, requests->rates.size());
    // The key names who is asking and the second value is the rate wanted, taken from the
    // animation's "fr".
    EXPECT_EQ(kLottieRedrawRequest, requests->rates[0].first);
    EXPECT_EQ(24, requests->rates[0].second);
  }
  // The inner block has ended, so the place and the layout are already gone. The slot is emptied
  // first, then the parameter object lets go of the framework, and the framework is shut down
  // last.
  framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
  user->DetachFramework();
  framework.Uninit();
}

TEST(MapCardPlacesTest, TheLottieScaleFitsTheElementWidth) {
  struct ScaleCase {
    float screenWidth;
    int32_t animationWidth;
    float scale;
  };
  // The scale is element width over animation width: 80 / 160 = 0.5 and 64 / 32 = 2. A width of 0
  // or -4 counts as 1, giving 50 / 1 = 50, which avoids a division by zero and a mirrored,
  // negative scale.
  const ScaleCase cases[] = {{80.0f, 160, 0.5f}, {64.0f, 32, 2.0f}, {50.0f, 0, 50.0f}, {50.0f, -4, 50.0f}};
  for (const ScaleCase& c : cases) {
    orvo::lottie::LottieState state;
    const float screen[2] = {12.0f, 34.0f};
    MapLottieCardPlace::PlaceState(screen, c.screenWidth, c.animationWidth, 0.5f, &state);
    EXPECT_FLOAT_EQ(c.scale, state.scale) << c.animationWidth;
    // With both anchors at 0.5, left and top hold the animation's centre and not its corner, so
    // the screen point passes through unchanged.
    EXPECT_FLOAT_EQ(12.0f, state.left);
    EXPECT_FLOAT_EQ(34.0f, state.top);
    EXPECT_FLOAT_EQ(0.5f, state.anchorX);
    EXPECT_FLOAT_EQ(0.5f, state.anchorY);
    EXPECT_FLOAT_EQ(0.5f, state.alpha);
  }
}

// Each case maps one point, so a wrong order or sign in the chain of scale, posture, tilt and
// translation shows in the result.
TEST(MapCardPlacesTest, TheSkeletonModelMatrixScalesTurnsTiltsAndMoves) {
  struct MatrixCase {
    const char* what;
    float yaw;
    float pitch;
    float cardRotation;
    float tilt;
    vitrel::Vector3f axis;
    vitrel::Vector3f in;
    vitrel::Vector3f out;  // for scale 2 and no translation
  };
  // Yaw 90 gives a turn of 360 - 90 = 270 degrees, taking (1, 0, 0) to (0, -1, 0) and, doubled, to
  // (0, -2, 0). In "tilt after the posture" the 90 degree tilt about x then moves that to (0, 0,
  // -2). Tilting first would leave the point where it was, as it lies on the axis, and end at (0,
  // -2, 0).
  const MatrixCase cases[] = {
      {"upright", 0, 0, 0, 0, {1, 0, 0}, {1, 2, 3}, {2, 4, 6}},
      {"yaw 90 turns by 270 about z", 90, 0, 0, 0, {1, 0, 0}, {1, 0, 0}, {0, -2, 0}},
      {"the card's rotation adds to the yaw", 45, 0, 45, 0, {1, 0, 0}, {1, 0, 0}, {0, -2, 0}},
      {"pitch 90 about x", 0, 90, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}},
      {"tilt about the given axis", 0, 0, 0, 90, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}},
      {"tilt after the posture", 90, 0, 0, 90, {1, 0, 0}, {1, 0, 0}, {0, 0, -2}},
      {"an axis of no length tilts nothing", 0, 0, 0, 90, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
  };
  const double none[3] = {0.0, 0.0, 0.0};
  for (const MatrixCase& c : cases) {
    SkeletonPosture posture;
    posture.yaw = c.yaw;
    posture.pitch = c.pitch;
    const vitrel::Matrix4x4f m = MapSkeletonCardPlace::ModelMatrix(posture, c.cardRotation, c.tilt, c.axis, 2.0, none);
    const vitrel::Vector3f out = vitrel::Matrix4x4f::ProjectPoint(m, c.in);
    // Sines and cosines of quarter turns are not exact in floating point, so the coordinates are
    // compared with a small tolerance.
    EXPECT_NEAR(c.out.x, out.x, 1e-5f) << c.what;
    EXPECT_NEAR(c.out.y, out.y, 1e-5f) << c.what;
    EXPECT_NEAR(c.out.z, out.z, 1e-5f) << c.what;
  }
  const double at[3] = {10.0, -20.0, 5.0};
  const vitrel::Matrix4x4f moved =
      MapSkeletonCardPlace::ModelMatrix(SkeletonPosture(), 0.0f, 0.0f, vitrel::Vector3f{1, 0, 0}, 1.0, at);
  // Scale and rotation leave the origin in place, so its image is the translation alone.
  const vitrel::Vector3f origin = vitrel::Matrix4x4f::ProjectPoint(moved, vitrel::Vector3f{0, 0, 0});
  EXPECT_NEAR(10.0f, origin.x, 1e-5f);
  EXPECT_NEAR(-20.0f, origin.y, 1e-5f);
  EXPECT_NEAR(5.0f, origin.z, 1e-5f);
}

// The sharing key is the pair of resource and configuration text. Places a and b agree in both and
// must get one component, while c differs in its configuration and must not.
TEST(MapCardPlacesTest, SkeletonPlacesShareOneComponentPerResourceAndConfiguration) {
  MapSkeletonComponentCache cache(false);
  MapCardPlaceFactory factory(&cache);
  auto a = Make(factory, "render://skeleton?resource=https://h/m.zip&config=c1");
  auto b = Make(factory, "render://skeleton?resource=https://h/m.zip&config=c1");
  auto c = Make(factory, "render://skeleton?resource=https://h/m.zip&config=c2");
  auto bare = Make(factory, "render://skeleton?config=c1");
  // Components are looked up or made in init, so the comparisons below have no meaning before this
  // loop.
  for (auto* p : {a.get(), b.get(), c.get(), bare.get()}) p->init(nullptr, nullptr);
  auto* sa = static_cast<MapSkeletonCardPlace*>(a.get());
  auto* sb = static_cast<MapSkeletonCardPlace*>(b.get());
  auto* sc = static_cast<MapSkeletonCardPlace*>(c.get());
  ASSERT_TRUE(sa->component());
  EXPECT_EQ(sa->component(), sb->component());
  EXPECT_NE(sa->component(), sc->component());
  EXPECT_FALSE(bare->isReady());
  // One entry for "c1" and one for "c2". The place without a resource stored nothing.
  EXPECT_EQ(2u, cache.size());
  // Without a cache each place has its own.
  MapCardPlaceFactory alone;
  auto d = Make(alone, "render://skeleton?resource=https://h/m.zip&config=c1");
  // With no cache given, init may look for the view's own one. The null framework offers none, so
  // the place ends with a private component.
  d->init(nullptr, nullptr);
  EXPECT_NE(sa->component(), static_cast<MapSkeletonCardPlace*>(d.get())->component());
  // A JSON configuration cannot stand in a URI: there is no place; the
  // configuration comes with the card's parameters (setParam) instead.
  EXPECT_EQ(nullptr, Make(factory, R"(render://skeleton?resource=http://h/m.zip&config={"renderMode":1})"));
  // Pairs with more than one '=' are dropped.
  auto e = Make(factory, "render://skeleton?resource=https://h/m.zip&config=a=b");
  // "config=a=b" holds two "=" signs and is dropped whole. A Lottie place would have kept "a=b" as
  // the value, so the two kinds must not share one splitting rule.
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
  // The slope is (130 - 10) / (60 - 20) = 3 degrees of tilt per degree of pitch. Pitch 30 gives 10
  // + 10 * 3 = 40 and pitch 40 gives 70, while pitch 50 would give 100 and is cut to 90. Below 20
  // the start value 10 holds, and above 60 the end value 130 is cut to 90 as well.
  const TiltCase cases[] = {{0.0f, 10.0f},  {20.0f, 10.0f}, {30.0f, 40.0f},
                            {40.0f, 70.0f}, {50.0f, 90.0f}, {80.0f, 90.0f}};
  for (const TiltCase& c : cases) EXPECT_FLOAT_EQ(c.tilt, MapSkeletonCardPlace::TiltAtPitch(p, c.pitch)) << c.pitch;
  SkeletonPosture invalid = p;
  // Start and end pitch are now equal, which leaves no range to interpolate over. The answer is 0
  // and not the start value.
  invalid.endPitch = 20.0f;
  EXPECT_EQ(0.0f, MapSkeletonCardPlace::TiltAtPitch(invalid, 30.0f));
  invalid = p;
  // A value that is not a number makes the interpolation invalid too, so it cannot spread into the
  // model matrix.
  invalid.startValue = std::nanf("");
  EXPECT_EQ(0.0f, MapSkeletonCardPlace::TiltAtPitch(invalid, 30.0f));
}

TEST(MapCardPlacesTest, AModelWithoutABoxFitsItsElement) {
  const float none[3] = {0.0f, 0.0f, 0.0f};
  // Equal corners are no valid box, so the element stands in: larger side 40, depth min(40, 20) =
  // 20, and the factor is 20 / max(20, 40) = 0.5.
  EXPECT_DOUBLE_EQ(0.5, MapSkeletonCardPlace::FitFactor(none, none, 40.0f, 20.0f));
  const float lo[3] = {-1.0f, 0.0f, -1.0f};
  const float hi[3] = {1.0f, 5.0f, 1.0f};
  // The box is 2 wide, 5 high and 2 deep, so its height decides: min(40, 20) / 5 = 4.
  EXPECT_DOUBLE_EQ(20.0 / 5.0, MapSkeletonCardPlace::FitFactor(lo, hi, 40.0f, 20.0f));
  EXPECT_EQ(0.0, MapSkeletonCardPlace::FitFactor(none, none, 0.0f, 20.0f)) << "an empty element";
  // A flat model keeps its own size.
  const float flatLo[3] = {-0.5f, 0.0f, 0.0f};
  const float flatHi[3] = {0.5f, 3.0f, 0.0f};
  // The box is 1 by 3 with depth 0. Width and height need a minimum below the maximum but depth
  // may be 0, so the box counts and the factor is 64 / 3, not the 1 that the element's own size
  // would give.
  EXPECT_DOUBLE_EQ(64.0 / 3.0, MapSkeletonCardPlace::FitFactor(flatLo, flatHi, 64.0f, 64.0f));
  const float inverted[3] = {1.0f, 5.0f, -1.0f};
  EXPECT_DOUBLE_EQ(0.5, MapSkeletonCardPlace::FitFactor(inverted, lo, 40.0f, 20.0f)) << "an inverted box is none";
}

// A "local" Lottie resource is read through the view's file provider and
// unpacked at once; a URI that leaves the resource directory is refused for
// good, a view without a provider gives no place content, a damaged archive
// leaves the place unprepared (it tries again).
TEST(MapCardPlacesTest, ALocalLottieResourceIsReadInsideTheResourceDirectoryOnly) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/card_places_local_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  const std::vector<uint8_t> zip =
      codec_test::BuildZip({{"a/data.json", R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":40,"h":20,"layers":[]})"}});
  // The lambda returns nothing because the ASSERT macros leave their function with a plain return,
  // which needs a void one.
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
    fclose(f);
  };
  write("good.zip", zip);
  // A zip keeps its central directory at the end, so the first half alone cannot be opened as an
  // archive.
  write("bad.zip", std::vector<uint8_t>(zip.begin(), zip.begin() + static_cast<long>(zip.size() / 2)));
  const zrc::LocalFileProvider provider(dir);
  int asked = 0;
  // Counts how often a place asks for the provider, which tells a place that tries again from one
  // that has given up.
  LocalFileSource source = [&]() {
    ++asked;
    return &provider;
  };
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  struct Case {
    const char* uri;
    bool withProvider;
    bool ready;
    int askedAfterTwo;
  };
  // The good archive is ready after one init, so it asks once. The damaged one asks at both inits.
  // The path with ".." is refused before the provider is asked for, hence 0. In the last case the
  // counting source is not passed at all, so 0 follows from that.
  const Case cases[] = {{"render://lottie?resource=local://localpath/good.zip", true, true, 1},
                        {"render://lottie?resource=local://localpath/bad.zip", true, false, 2},
                        {"render://lottie?resource=local://localpath/../good.zip", true, false, 0},
                        {"render://lottie?resource=local://localpath/good.zip", false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    asked = 0;
    // The bundle cache is null on purpose: a "local" resource becomes ready without it.
    MapLottieCardPlace place(zrc::Uri(c.uri), nullptr, c.withProvider ? source : LocalFileSource());
    place.init(&framework, nullptr);
    // The second init stands for the next frame's attempt and is skipped once the place is ready.
    if (!place.isReady()) place.init(&framework, nullptr);
    EXPECT_EQ(c.ready, place.isReady());
    EXPECT_EQ(c.askedAfterTwo, asked);
    if (c.ready) {
      ASSERT_NE(nullptr, place.component());
      EXPECT_NE(nullptr, place.component()->getAnimation());
      EXPECT_TRUE(place.isResourceReady(&framework, nullptr));
    }
  }
  framework.Uninit();
  // rmdir removes only an empty directory, so both archives have to go first.
  unlink((dir + "/good.zip").c_str());
  unlink((dir + "/bad.zip").c_str());
  rmdir(dir.c_str());
}

// The shared place's image list: images named by a card parameter with a
// URI go in by name; an icon cell (no URI, or a "local" one) has no texture
// source and fails the list, as do texts that are no list.
TEST(MapCardPlacesTest, TheSharedImageListTakesImagesNamedByTheCardsUris) {
  // The card names one image by a remote URI and one by a "local" URI. The second kind counts as
  // an icon cell, which cannot be put in by name.
  const MapCardPlaceBase::Params card = {{"photo", "https://img.example/p.png"},
                                         {"badge", "local://localpath/badge.png?iconName=b&x=0&y=0&w=8&h=8"}};
  struct Case {
    const char* json;
    bool parses;
    size_t images;
  };
  // A null "imageInfo" counts as absent and gives an empty list. The index must be text, so "2"
  // parses and the number 2 fails. In the fourth case the photo alone would be accepted, but the
  // badge beside it fails the whole list and leaves no images behind.
  const Case cases[] = {
      {"{}", true, 0},
      {R"({"imageInfo":null})", true, 0},
      {R"({"imageInfo":[{"pri":"2","name":"photo","x":1,"w":2.5,"fc":"ff0000","bm":1}]})", true, 1},
      {R"({"imageInfo":[{"pri":"2","name":"photo"},{"pri":"3","name":"badge"}]})", false, 0},
      {R"({"imageInfo":[{"pri":"2","name":"unnamed"}]})", false, 0},
      {R"({"imageInfo":[{"pri":2,"name":"photo"}]})", false, 0},
      {R"({"imageInfo":{}})", false, 0},
      {R"([{"pri":"2","name":"photo"}])", false, 0},
      {"not json", false, 0},
  };
  for (const Case& c : cases) {
    // The list starts with one leftover entry, so a count of 0 shows that parsing cleared it, also
    // where parsing fails.
    zrc::LottieReplaceImageList images(1);
    EXPECT_EQ(c.parses, ParseShareLottieImages(c.json, &card, &images)) << c.json;
    EXPECT_EQ(c.images, images.size()) << c.json;
  }
  zrc::LottieReplaceImageList images;
  ASSERT_TRUE(ParseShareLottieImages(R"({"imageInfo":[{"pri":"2","name":"photo"}]})", &card, &images));
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ(zrc::kLottieReplaceNamedOnly, images[0].kind);
  EXPECT_EQ(2, images[0].index);
  EXPECT_EQ("photo", images[0].name);
  EXPECT_FALSE(ParseShareLottieImages(R"({"imageInfo":[{"pri":"2","name":"photo"}]})", nullptr, &images))
      << "without the card's parameters no image has a URI";
}

// A shared place plays the app's "lottie.zip" whatever its resource says;
// it is ready once its image list applies, and the card's parameters become
// its replacement texture URIs unless one is "local". Without the archive
// it stays unprepared.
TEST(MapCardPlacesTest, ASharedLottiePlacePlaysTheLocalArchiveWithTheCardsImages) {
  char pattern[] = "/tmp/card_places_shared_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  // A directory without "lottie.zip" serves as the provider's root for the case in which the
  // archive cannot be read.
  const std::string empty = dir + "/empty";
  ASSERT_EQ(0, mkdir(empty.c_str(), 0700));
  const std::vector<uint8_t> zip =
      codec_test::BuildZip({{"a/data.json", R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":40,"h":20,"layers":[]})"}});
  // The name has to match the end of kShareLottieResource, since the place reads that archive and
  // not its own "resource".
  FILE* f = fopen((dir + "/lottie.zip").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(zip.size(), fwrite(zip.data(), 1, zip.size(), f));
  fclose(f);
  const zrc::LocalFileProvider withArchive(dir);
  const zrc::LocalFileProvider withoutArchive(empty);
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  const MapCardPlaceBase::Params remote = {{"photo", "https://img.example/p.png"}};
  const MapCardPlaceBase::Params local = {{"photo", "local://localpath/p.png"}};
  struct Case {
    const char* what;
    const zrc::LocalFileProvider* files;
    const char* resource;
    const MapCardPlaceBase::Params* card;
    bool loaded;
    bool ready;
    size_t uris;
  };
  const char* photoList = R"({"imageInfo":[{"pri":"2","name":"photo"}]})";
  // Loading and readiness are separate: a list that fails leaves the archive loaded but the place
  // unready, and no texture URIs are applied. Only a missing archive keeps init itself from
  // succeeding.
  const Case cases[] = {
      {"an empty list", &withArchive, "{}", nullptr, true, true, 0},
      {"remote photo", &withArchive, photoList, &remote, true, true, 1},
      {"local photo: an icon cell", &withArchive, photoList, &local, true, false, 0},
      {"a list that does not parse", &withArchive, "[]", &remote, true, false, 0},
      {"no archive", &withoutArchive, "{}", nullptr, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapCardPlaceFactory factory;
    const zrc::LocalFileProvider* files = c.files;
    // Has to come before the place is made, because a place takes the source its factory holds at
    // that moment.
    factory.setLocalFileSource([files]() { return files; });
    auto place = Make(factory, "render://shareLottie?resource=x");
    auto* shared = dynamic_cast<MapShareLottieCardPlace*>(place.get());
    ASSERT_NE(nullptr, shared);
    // The JSON list cannot stand inside a URI, and setParam ignores keys the URI did not name. The
    // URI therefore carries "resource=x" to make the key known, and the list is put in here.
    shared->setParam("resource", c.resource);
    shared->init(&framework, nullptr);
    EXPECT_EQ(c.loaded, shared->isReady());
    EXPECT_EQ(c.ready, shared->isResourceReady(&framework, c.card));
    // A place that did not load has no archive contents to look at, so the component checks are
    // left out for it.
    if (!c.loaded) continue;
    ASSERT_NE(nullptr, shared->component());
    EXPECT_NE(nullptr, shared->component()->getAnimation());
    EXPECT_EQ(c.uris, shared->component()->replacementImages().uris().size());
  }
  framework.Uninit();
  unlink((dir + "/lottie.zip").c_str());
  // The inner directory has to be removed before the one that holds it.
  rmdir(empty.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace veld
