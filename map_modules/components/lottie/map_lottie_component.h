// The map component (kind Lottie) that plays one Lottie animation on the
// map or inside a card: it holds the animation wrapper (loaded from a zip
// archive, handed over by its owner or found in the view's bundle cache),
// its own play context that the owner edits, the properties read from JSON
// with the world position of its scene data item, the bundle status and a
// pending segment command. Owners that drive it themselves (the overlay
// items) fill the play context and call `layout`; owners over a scene data
// item call `update`, which places, scales and rotates the animation with
// the map, clips it to its screen bounds through a scissor node around the
// layout and asks for redraws. Each layout applies the segment command,
// binds the wrapper to the view, brings the frame state up to date and
// queues the animation's renderer, which draws from the play context the
// layout published. Replacement images (an asset file name to a URI, or
// an asset named by a key to an overlay texture id of the owner's view) are
// resolved through the view's texture caches at each layout; the textures
// that are ready go with the published play context to the renderer,
// which hands them to the animation's image layers for its draw.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lottie/lottie_play_context.h"
#include "lottie/map_lottie_wrapper.h"
#include "lottie/render/lottie_render_holder.h"
#include "lottie/render/map_lottie_renderer.h"
#include "map_modules/components/lottie/lottie_component_props.h"
#include "map_modules/components/lottie/lottie_replacement_images.h"
#include "map_modules/components/lottie/lottie_scissor_node.h"
#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

// Render key of the component's quad.
inline constexpr int32_t kLottieRenderKey = 216005;
// Command tokens of the scissor node queued before and after the layout.
inline constexpr int32_t kLottieScissorBeginToken = 129009;
inline constexpr int32_t kLottieScissorEndToken = 129010;
// The redraw request of a playing animation (with its frame rate).
inline constexpr int32_t kLottieRedrawRequest = 21;

// Bundle status of a component.
enum LottieBundleStatus : uint8_t {
  kLottieBundleNone = 0,
  kLottieBundleLoading = 1,
  kLottieBundleReady = 2,
  kLottieBundleFailed = 3,
};

// The bundle cache of a view as the component sees it; the view's resource
// cache answers through an adapter of the overlay model.
class ILottieBundleCache {
 public:
  virtual ~ILottieBundleCache() {}
  // The status of the (uri, context id) bundle (LottieBundleStatus); with
  // kLottieBundleReady `out` receives its animation.
  virtual uint8_t findLottieBundle(const std::string& uri, int64_t contextId,
                                   vitrel::SmartPtr<zrc::CMapLottieWrapper>* out) = 0;
  // The cache's current answer (its version of the bundle) for the URI;
  // empty when it keeps none.
  virtual std::string bundleAnswer(const std::string& uri, int64_t contextId) {
    (void)uri;
    (void)contextId;
    return std::string();
  }
  // The play state saved with the ready bundle of the URI, which a new
  // user of its animation starts from; false without one.
  virtual bool savedLottieState(const std::string& uri, int64_t contextId, orvo::lottie::LottieState* out) {
    (void)uri;
    (void)contextId;
    (void)out;
    return false;
  }
};

// The map's count of how often its features were shown (the smart map's
// display-frequency cache), as the component sees it: by the string hash of
// a feature's data key text.
class ILottieDisplayCounter {
 public:
  virtual ~ILottieDisplayCounter() {}
  // Whether the feature is tracked.
  virtual bool contains(uint64_t feature) const = 0;
  // Counts one display of a tracked feature.
  virtual bool recordDisplay(uint64_t feature) = 0;
};

// A segment to play: frames from..to (or from the current frame when
// single) `repeatCount` times, applied at the next layout while pending.
struct LottieSegmentCommand {
  float from = 0.0f;
  float to = 0.0f;
  bool pending = false;
  bool single = false;
  int32_t repeatCount = 0;
};

// The quad one layout queued: the screen bound (left, top, right, bottom
// in pixels) with the state's alpha and rotation.
struct LottieQuad {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float alpha = 1.0f;
  float rotation = 0.0f;
  int32_t renderKey = kLottieRenderKey;
};

// What the 3D point item's component draws with in a frame.
struct LottieRenderContext {
  orvo::lottie::LottiePlayContext play;
  float screenX = 0.0f;
  float screenY = 0.0f;
  float scale = 1.0f;
};

class CMapLottieComponent : public MapComponent {
 public:
  // One replacement image of the animation.
  using textureURI = LottieTextureUri;

  CMapLottieComponent();
  // Over a scene data item: its configuration text, its URL (context id 0)
  // and its world position.
  explicit CMapLottieComponent(const vitrel::SmartPtr<LottieData>& item);
  ~CMapLottieComponent() override;
  CMapLottieComponent(const CMapLottieComponent&) = delete;
  CMapLottieComponent& operator=(const CMapLottieComponent&) = delete;

  // --- configuration
  // Reads the keys of a property text into the properties
  // (LottieComponentProps::applyJson); false for text that is not a JSON
  // object.
  bool setConfigJson(const std::string& json);
  const LottieComponentProps& getConfig() const { return m_data->props; }
  LottieComponentData* data() const { return m_data.get(); }

  // --- the map component
  // Applies a pending segment command, binds the wrapper to the view when
  // unbound, updates the frame state, keeps the quad over the screen bound
  // and queues the renderer.
  void layout(vitrel::LayoutParameter* layout) override;
  // Resets the properties, releases the renderer and forgets the URL.
  void clearData() override;
  // The frame of an owner over a scene data item: places the animation by
  // the item's position with the map's scale, rotation and pitch, clips it
  // to its screen bounds and lays it out (see the header comment).
  void update(vitrel::LayoutParameter* layout) override;
  // Inside the item's zoom range with its screen point inside the screen
  // less the paddings (by the view of the last update).
  bool isInView(float zoom) const override;
  // The item's pick when it is shown and clickable, in view, and (x, y)
  // lies in the animation's screen bounds.
  vitrel::SmartPtr<MapComponentPick> hitTest(vitrel::Framework* framework, int32_t value, float x, float y) override;
  // Drops the animation when the bundle cache's answer for the URL changed.
  void checkResourceUpdate() override;
  // Properties, world position and configuration again from the item.
  void resetData() override;
  void applyAnimationAttributes() override;
  void createAnimationAttributes() override;
  // The screen rectangle of the animation under `state` (position, scales,
  // rotation, flip and anchor).
  LottieScreenRect getTransformedBounds(const orvo::lottie::LottieState& state) const;
  // The logic-side context the last layout published.
  orvo::lottie::LottiePlayContext* currentPlayContext() const { return &m_holder->logicContext(); }
  bool isInitialised() const { return m_initialised; }
  // The scissor nodes of the last update (opening, closing); null before
  // one clipped.
  LottieScissorNode* getScissorNode(bool opening) const { return (opening ? m_scissorBegin : m_scissorEnd).Get(); }

  // --- the animation
  // Loads the first animation of a zip archive; false (no animation) for
  // null or empty data or an archive without a usable animation.
  bool setZipData(vitrel::Framework* framework, const uint8_t* data, uint32_t size);
  void setLottieAnimation(const vitrel::SmartPtr<zrc::CMapLottieWrapper>& animation);
  // Releases the animation and its renderer; the bundle status drops to
  // none.
  void resetAnimation();
  // Drops the data and the resource URI and releases the animation.
  void clearDataAndReleaseAnimation();
  // The loaded animation, null without one.
  zrc::CMapLottieWrapper* getAnimation() const { return m_animation.Get(); }
  // The animation's width and height; 1 by 1 without an animation.
  void getAnimationSize(int32_t& width, int32_t& height) const;
  int32_t getDataRevision() const { return m_revision; }
  void incrementDataRevision() { ++m_revision; }
  // Binds the animation to a view's framework with its two engine settings
  // (now, or at the next layout when there is no animation yet).
  void bindToView(vitrel::Framework* framework, int64_t setting1, int64_t setting2);

  // The map's display counter (not owned; null: displays are not counted).
  // The first frame an animation shows over the item counts one display of
  // the item when the counter tracks it.
  void setDisplayCounter(ILottieDisplayCounter* counter) { m_displayCounter = counter; }
  // The view whose screen and camera place the item until an update gives
  // the frame's (the owner's view, asked by `isInView` before the first
  // update).
  void setItemView(vitrel::Framework* framework) { m_lastFramework = framework; }

  // --- bundles
  void setResourceCache(ILottieBundleCache* cache) { m_bundleCache = cache; }
  ILottieBundleCache* getResourceCache() const { return m_bundleCache; }
  // The view's texture cache, which resolves replacement images (not
  // owned; null: no replacement is resolved).
  void setImageProvider(zrc::IMapTextureCache* provider) { m_replacements.setProvider(provider); }
  // False for an empty URI; otherwise drops the animation, keeps URI and
  // context id for the bundle cache and answers true.
  bool setZipDataHttpQuery(const std::string& uri, int64_t contextId);
  const std::string& getResourceUri() const { return m_uri; }
  // Looks the bundle of the URI up and sets the bundle status; a ready
  // bundle's animation becomes the component's. True only for ready.
  bool checkEffectBundleCacheStatus();
  // The bundle status (LottieBundleStatus); owners treat failed as a load
  // that did not work.
  uint8_t cacheStatus() const { return m_bundleStatus; }
  // The state saved with the bundle of the current animation; null without.
  const orvo::lottie::LottieState* savedState() const { return m_savedState.get(); }
  // The replacement images from now on (each key's hash computed here);
  // each layout resolves them and hands the ready textures to the renderer.
  void setReplaceTextureUris(const std::vector<textureURI>& uris) { m_replacements.setUris(uris); }
  // The images that replace the animation's foreground or background layer
  // image (with their tint colours); handed to the animation now and to
  // every animation the component takes later, at its next layout.
  void setReplaceImages(const zrc::LottieReplaceImageList& images);
  LottieReplacementImages& replacementImages() { return m_replacements; }

  // --- playing
  orvo::lottie::LottiePlayContext* getPlayContext() { return &m_play; }
  const orvo::lottie::LottiePlayContext* getPlayContext() const { return &m_play; }
  // The animation starts over at the next layout.
  void requestRestart() { ++m_play.resetSerial; }
  void playSegment(int32_t repeatCount, float from, float to);
  void playToFrame(int32_t repeatCount, float to);
  const LottieSegmentCommand& getSegmentCommand() const { return m_segment; }
  // Takes the play state into the animation (a new marker list starts
  // over; the state's range applies without markers), steps a running animation to
  // `frameMs` (the view's frame time; -1 the player's own clock; a wrapper
  // not yet bound to a view does not step), then writes the animation's
  // current frame and the playing flag (not paused, and endless or passes
  // left) into the play context.
  void updateFrame(int64_t frameMs = -1);
  int32_t getLayoutCount() const { return m_layouts; }
  const LottieQuad& getQueuedQuad() const { return m_quad; }
  // The renderer the layouts queue (made by the first layout with an
  // animation, dropped when the animation changes) and its holder.
  orvo::lottie::CMapLottieRenderer* getRenderer() const { return m_renderer.Get(); }
  orvo::lottie::LottieRenderHolder* getRenderHolder() const { return m_holder.Get(); }

  // --- the 3D point item's drawing
  bool hasRenderContext() const { return m_hasContext; }
  LottieRenderContext& renderContext() {
    m_hasContext = true;
    return m_context;
  }
  const LottieRenderContext& getRenderContext() const { return m_context; }
  // Left, top, right, bottom in pixels around the context's screen point,
  // by the animation's size, scale and anchor; false without animation.
  bool getContentRect(float out[4]) const;
  // Replacement images by texture id (kLottieReplaceUserPhoto and
  // kLottieReplaceBubble to an overlay texture id of the owner's view),
  // resolved through the overlay textures at each layout like the URIs:
  // an entry whose texture is not ready yet leaves the package's image,
  // and the texture shows from the first frame it is ready.
  // The owner gives its view's overlay textures through
  // replacementImages().setOverlayTextures.
  void replaceTextures(const std::map<int64_t, int64_t>& textures) { m_replacements.setTextureIds(textures); }
  // Asks the view for frames at the animation's frame rate while it plays
  // (kLottieRedrawRequest); nothing while paused with its renderer still,
  // or without an animation or the view's parameters.
  void requestRedraw(vitrel::Framework* framework);

 private:
  // What the first update with an animation binds; false without one.
  bool initialise();
  void applySegment();
  // Publishes the play context and queues the renderer (made on first use).
  void queueRenderer(vitrel::LayoutParameter* layout);
  // Hands the play state's marker list to the player when it is marked
  // changed or differs from the player's (names and repeat counts).
  void takeMarkers(zrc::CMapLottieWrapper& animation);

  vitrel::SmartPtr<zrc::CMapLottieWrapper> m_animation;
  int32_t m_revision = 0;
  std::unique_ptr<LottieComponentData> m_data;
  bool m_initialised = false;
  bool m_rendererPlaying = false;
  // The rotation an animation driver set (transform record, degrees).
  float m_transformRotation = 0.0f;
  std::string m_bundleAnswer;
  // The state saved with the bundle the animation came from, applied by
  // the first update.
  std::unique_ptr<orvo::lottie::LottieState> m_savedState;
  vitrel::Framework* m_lastFramework = nullptr;
  vitrel::SmartPtr<LottieScissorNode> m_scissorBegin;
  vitrel::SmartPtr<LottieScissorNode> m_scissorEnd;
  orvo::lottie::LottiePlayContext m_play;
  int64_t m_appliedRestarts = 0;
  // The last frame update held the frame (paused).
  bool m_heldFrame = false;
  // The stopped frame last taken in, and the animation it was taken into.
  int32_t m_takenStop = INT32_MIN;
  const zrc::CMapLottieWrapper* m_stopTakenBy = nullptr;
  // The animation whose open frame range was logged.
  const zrc::CMapLottieWrapper* m_rangeErrorTold = nullptr;
  LottieSegmentCommand m_segment;
  ILottieBundleCache* m_bundleCache = nullptr;
  ILottieDisplayCounter* m_displayCounter = nullptr;
  std::string m_uri;
  int64_t m_contextId = 0;
  uint8_t m_bundleStatus = kLottieBundleNone;
  LottieReplacementImages m_replacements{this};
  vitrel::Framework* m_viewFramework = nullptr;
  int64_t m_viewSettings[2] = {0, 0};
  int32_t m_layouts = 0;
  LottieQuad m_quad;
  bool m_hasContext = false;
  LottieRenderContext m_context;
  zrc::LottieReplaceImageList m_replaceImages;
  // The animation the replacement images were last handed to.
  const zrc::CMapLottieWrapper* m_replaceImagesGivenTo = nullptr;
  vitrel::SmartPtr<orvo::lottie::LottieRenderHolder> m_holder;
  vitrel::SmartPtr<orvo::lottie::CMapLottieRenderer> m_renderer;
};

}  // namespace veld
