// The places of card elements named by a "render://<kind>?<query>" URI: a
// Lottie animation ("lottie") or a skeletal model ("skeleton") laid over
// the element. The factory reads the URI; the scheme must be exactly
// "render" and the host one of the kinds, else there is no place. Lottie
// parameters split at their first "=", skeleton parameters only when a
// pair has exactly one.
//
// Cards that name the same model with the same configuration share one
// skeleton component through the view's skeleton component cache.
//
// Every frame a prepared place lays its component over the element's
// rectangle: a Lottie place centres its animation on the element, scaled
// to the element's width (the first frame with an animation only primes
// its play state) and keeps the view drawing while it plays; a skeleton
// place stands its model on the middle of the element's top edge, turned
// by the posture and the card's rotation, tilted by the camera pitch and
// fitted to the element. The bundles come from the view's resource cache
// that the factory was given; a "local" resource is read whole through the
// view's file provider (inside the app's resource directory only) and
// unpacked by the component.
//
// A Lottie place with "replace_image" and a non-negative "image_order"
// asks the view's texture cache for that image and, once its texture is
// ready, puts it into the animation at that image index; the place is
// ready only with it.
//
// A shared Lottie place ("shareLottie") plays the app's one "local"
// archive "lottie.zip" on every card that names it; its "resource" is a
// JSON object whose "imageInfo" lists the images put into the animation.
//
// Logic thread (the card's layout pass).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "lottie/lottie_state.h"
#include "lottie/map_lottie_wrapper.h"
#include "map_modules/components/card_content/map_placeholder_marker.h"
#include "map_modules/components/map_skeleton_config.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace zrc {
class CZvMapTexture;
class IMapResourceCache;
class IMapTextureCache;
class LocalFileProvider;
}  // namespace zrc

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace veld {

class CMapLottieComponent;
class CMapSkeletonComponent;
class ILottieBundleCache;
class MapSkeletonComponentCache;

inline constexpr int32_t kLottiePlaceStopLastFrame = -2;
inline constexpr float kSkeletonPlaceMaxTilt = 90.0f;

// Where a place finds the view's reader of "local" files (it may answer
// null: a view without one).
using LocalFileSource = std::function<const zrc::LocalFileProvider*()>;
// Where a place finds the view's texture cache (it may answer null).
using TextureCacheSource = std::function<zrc::IMapTextureCache*()>;

// The request of a Lottie place's replacement image: a texture, trace id
// 2039, sampler preset 8, keyed by the image name's hash.
inline constexpr int32_t kLottiePlaceImageTraceId = 2039;
inline constexpr int32_t kLottiePlaceImageSamplerPreset = 8;

class MapLottieCardPlace : public MapCardPlaceBase {
 public:
  // `bundles` (may be null: the bundle never becomes ready) finds the
  // resource's animation; `localFiles` reads a "local" one.
  explicit MapLottieCardPlace(const zrc::Uri& uri, ILottieBundleCache* bundles = nullptr,
                              LocalFileSource localFiles = LocalFileSource(),
                              TextureCacheSource textures = TextureCacheSource());
  ~MapLottieCardPlace() override;

  // Needs a non-empty "resource": the component then loads it from the
  // effect-bundle cache with the place's context id; a "local" resource is
  // read through the file provider and unpacked now (a failed read or
  // unpack leaves the place unprepared and the next frame tries again; a
  // URI the provider refuses is never tried again).
  void init(vitrel::Framework* framework, const void* frameData) override;
  // Parameters first when they changed; then the bundle's readiness (and,
  // with a replacement image, its texture's).
  bool isResourceReady(vitrel::Framework* framework, const Params* params) override;
  // "loop_times", "stop_frames", "replace_image", "image_order" (decimal,
  // a non-number reads 0); false without a component.
  bool applyParams() override;
  // `rect` is the element's left, top, width and height in card layout
  // units, placed by the draw state's model.
  void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx,
            const float* rect) override;
  // A Lottie element plays its own appearance; the card's state
  // animations do not apply to it.
  bool acceptsAnimation(int32_t /*property*/) const override { return false; }

  CMapLottieComponent* component() const { return m_component.get(); }
  int32_t loopTimes() const { return m_loopTimes; }
  int32_t stopFrame() const { return m_stopFrame; }
  const std::string& replaceImage() const { return m_replaceImage; }
  int32_t imageOrder() const { return m_imageOrder; }
  bool isStarted() const { return m_started; }
  // The replacement image's texture as last asked for (null: none asked).
  zrc::CZvMapTexture* replaceTexture() const { return m_replaceTexture.Get(); }
  // The replacement image's texture last handed to the component (null:
  // none yet).
  const vitrel::Texture* givenReplaceTexture() const { return m_givenReplaceTexture; }

  // The play state of one placed frame: centred (anchor 0.5, 0.5) on
  // `screen` (pixels, y down), scaled to the element's width on the screen
  // over the animation's (an animation of width 0 or less counts as 1),
  // with the card's alpha.
  static void PlaceState(const float screen[2], float elementScreenWidth, int32_t animationWidth, float alpha,
                         orvo::lottie::LottieState* state);

 protected:
  // Reads the "local" archive `resource` through the file provider and
  // unpacks it into a new component: the place is ready when that worked.
  // A URI outside the resource directory, or a view without a provider, is
  // not tried again; a failed read or unpack is (at the next init).
  void loadLocal(vitrel::Framework* framework, const std::string& resource);

 private:
  // Asks the texture cache for the replacement image (when the parameters
  // name one); true when its texture is ready. False without a request,
  // a cache or a ready texture.
  bool requestReplaceTexture();

  ILottieBundleCache* m_bundles;
  LocalFileSource m_localFiles;
  TextureCacheSource m_textures;
  vitrel::SmartPtr<zrc::CZvMapTexture> m_replaceTexture;
  // The texture last handed to the component (identity only).
  const vitrel::Texture* m_givenReplaceTexture = nullptr;
  bool m_started = false;
  bool m_localRefused = false;
  // The "in" marker is the one played (the owner shows the card).
  bool m_inState = true;

 protected:
  std::unique_ptr<CMapLottieComponent> m_component;
  bool m_isLocal = true;
  int32_t m_loopTimes = 1;

 private:
  int32_t m_stopFrame = kLottiePlaceStopLastFrame;
  std::string m_replaceImage;
  int32_t m_imageOrder = -1;
};

// The archive every shared Lottie place plays.
inline constexpr char kShareLottieResource[] = "local://localpath/lottie.zip";

// The shared Lottie kind: the animation of kShareLottieResource, with the
// images of its "resource" list and the card's parameters as replacement
// texture URIs; its markers repeat once ("loop_times" is not read).
class MapShareLottieCardPlace : public MapLottieCardPlace {
 public:
  using MapLottieCardPlace::MapLottieCardPlace;

  // Loads kShareLottieResource (whatever "resource" says).
  void init(vitrel::Framework* framework, const void* frameData) override;
  // False without a component or while not loaded; applies the parameters
  // (with the card's) when they changed, false when that fails.
  bool isResourceReady(vitrel::Framework* framework, const Params* params) override;
  // The parameters without the card's.
  bool applyParams() override { return applyShared(nullptr); }

 private:
  // The "resource" list becomes the component's replacement images (a
  // list that does not parse: false, nothing applied); the card's
  // parameters, unless one of them is a "local" URI, its replacement
  // texture URIs (key, URI); the single marker "in" is played.
  bool applyShared(const Params* cardParams);

  // The last image list refused (its line is written once).
  std::string m_refusedList;
};

// The shared place's image list: a JSON object whose "imageInfo" array
// holds one object per image ("pri": the image index as text, "name": the
// card parameter holding its URI, "x", "y", "w", "h", "ox", "oy", "fc",
// "bm"). An image whose card parameter names a URI that is not "local" is
// put in by name (its texture comes from that URI). Any other image is a
// cell of the style's icon atlases, and the view offers no icon texture
// source to cut it from: such an element fails, and with it the list.
// True (and an empty list) without "imageInfo"; false for a text that is
// no JSON object, an "imageInfo" that is no array, or a failing element.
bool ParseShareLottieImages(const std::string& json, const MapCardPlaceBase::Params* cardParams,
                            zrc::LottieReplaceImageList* out);

class MapSkeletonCardPlace : public MapCardPlaceBase {
 public:
  // `cache` (may be null) is the view's store of shared components.
  // `resources` (may be null) is the view's resource cache, which
  // downloads the model's bundle.
  MapSkeletonCardPlace(const zrc::Uri& uri, MapSkeletonComponentCache* cache,
                       zrc::IMapResourceCache* resources = nullptr);
  ~MapSkeletonCardPlace() override;

  // Needs a non-empty "resource"; takes the shared component of resource
  // and "config" from the cache, or makes (and stores) a new one.
  void init(vitrel::Framework* framework, const void* frameData) override;
  bool isResourceReady(vitrel::Framework* framework, const Params* params) override;
  bool isLoaded(vitrel::Framework* framework) override;
  // The "config" JSON over the component's configuration (a bad text
  // changes nothing) and its posture; the render mode of the posture.
  bool applyParams() override;
  // Pauses the current action's track (with a component whose skeleton
  // exists and that has a current action).
  void pause() override;
  // `rect` as for the Lottie place; see the header comment.
  void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx,
            const float* rect) override;

  const std::shared_ptr<CMapSkeletonComponent>& component() const { return m_component; }
  const SkeletonPosture& posture() const { return m_posture; }
  bool keepsAction() const { return m_keepAction; }

  // The tilt at camera pitch `pitch` (degrees) from the posture's
  // interpolation, clamped to 0..90; 0 when the interpolation is invalid.
  static float TiltAtPitch(const SkeletonPosture& posture, float pitch);
  // The side a model is fitted by: its larger side and depth when its box
  // is valid (minimum below maximum in x and y, a flat model's depth may be
  // 0), else the element's
  // width and height with the smaller of them as depth; returns
  // min(w, h) / max(depth, larger side), 0 for an empty element.
  static double FitFactor(const float boxMin[3], const float boxMax[3], float width, float height);
  // The model matrix of a place (column-major): uniform `scale`, then the
  // posture's rotation (pitch about x, roll about y, 360 - (card rotation
  // + yaw) about z, degrees) and the tilt by `tiltDegrees` about
  // `tiltAxis`, then the translation `position`.
  static vitrel::Matrix4x4f ModelMatrix(const SkeletonPosture& posture, float cardRotationDegrees, float tiltDegrees,
                                        const vitrel::Vector3f& tiltAxis, double scale, const double position[3]);

 private:
  zrc::IMapResourceCache* m_resources = nullptr;
  MapSkeletonComponentCache* m_cache;
  // The view's cache when the place was given none (found at init).
  vitrel::SmartPtr<MapSkeletonComponentCache> m_sharedCache;
  std::shared_ptr<CMapSkeletonComponent> m_component;
  SkeletonPosture m_posture;
  bool m_keepAction = true;
};

// A view's factory: its skeleton component cache and where its resource
// cache is found (either may be null; neither owned, both must outlive the
// places). The resource cache is asked for at every look-up, since a view
// makes its caches again when it rebuilds them.
class MapCardPlaceFactory : public IMapCardPlaceFactory {
 public:
  using ResourceSource = std::function<zrc::IMapResourceCache*()>;

  explicit MapCardPlaceFactory(MapSkeletonComponentCache* skeletonCache = nullptr,
                               zrc::IMapResourceCache* resources = nullptr);
  MapCardPlaceFactory(MapSkeletonComponentCache* skeletonCache, ResourceSource resources);
  ~MapCardPlaceFactory() override;
  std::unique_ptr<MapCardPlaceBase> createPlace(const zrc::Uri& uri) override;
  zrc::IMapResourceCache* resources() const { return m_resources ? m_resources() : nullptr; }
  // Where the Lottie places made from now on read "local" resources and
  // request their replacement images.
  void setLocalFileSource(LocalFileSource source) { m_localFiles = std::move(source); }
  void setTextureCacheSource(TextureCacheSource source) { m_textures = std::move(source); }

 private:
  MapSkeletonComponentCache* m_skeletonCache;
  ResourceSource m_resources;
  LocalFileSource m_localFiles;
  TextureCacheSource m_textures;
  // The Lottie places' bundles, through the resource cache of the moment.
  std::unique_ptr<ILottieBundleCache> m_lottieBundles;
};

}  // namespace veld
