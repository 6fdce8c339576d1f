// A Lottie animation placed on the map by an overlay item: it holds the
// animation wrapper (loaded from a zip archive, handed over by its item or
// found in the view's bundle cache), its own play context that the item
// copies in each frame, the configuration read from JSON, the bundle
// status and a pending segment command; each layout applies the command,
// binds the wrapper to the view, brings the frame state up to date and
// queues the animation's renderer, which draws the frame the update recorded
// from the play context the layout published; the quad over the screen
// bound is kept as the frame's record (getQueuedQuad, getLayoutCount).
//
// Placeholder: replacement textures are kept and not yet applied to the
// animation's images.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "lottie/lottie_play_context.h"
#include "lottie/map_lottie_wrapper.h"
#include "lottie/render/lottie_render_holder.h"
#include "lottie/render/map_lottie_renderer.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

// Render key of the component's quad.
inline constexpr int32_t kLottieRenderKey = 216005;

// Bundle status of a component.
enum LottieBundleStatus : uint8_t {
  kLottieBundleNone = 0,
  kLottieBundleLoading = 1,
  kLottieBundleReady = 2,
  kLottieBundleFailed = 3,
};

// End frame of a configuration that names none.
inline constexpr int32_t kLottieNoEndFrame = -3;
// Stopped frames with a meaning of their own: seek the last frame, and keep
// playing while paused.
inline constexpr int32_t kLottieStopAtLastFrame = -2;
inline constexpr int32_t kLottieStopKeepPlaying = -3;
// The longest configuration text the reader takes.
inline constexpr size_t kLottieMaxConfigBytes = 64 * 1024;

// The bundle cache of a view as the component sees it; the view's resource
// cache answers through an adapter of the overlay model.
class ILottieBundleCache {
 public:
  virtual ~ILottieBundleCache() {}
  // The status of the (uri, context id) bundle (LottieBundleStatus); with
  // kLottieBundleReady `out` receives its animation.
  virtual uint8_t findLottieBundle(const std::string& uri, int64_t contextId,
                                   vitrel::SmartPtr<zrc::CMapLottieWrapper>* out) = 0;
};

// What the configuration JSON of a component holds; keys absent from a
// text keep their values.
struct LottieComponentConfig {
  float left = 0.0f;
  float top = 0.0f;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  float speed = 1.0f;
  int32_t repeatCount = 0;
  float scale = 1.0f;
  float rotation = 0.0f;
  int32_t flipType = 0;  // kept only when 0 to 3
  int32_t minFrame = orvo::lottie::kLottieOpenMinFrame;
  int32_t maxFrame = orvo::lottie::kLottieOpenMaxFrame;
  int32_t stopedFrame = -1;
  int32_t endFrame = kLottieNoEndFrame;
  bool screenPos = false;
  bool scaleWithMap = true;
  bool rotateWithMap = true;
  bool pitchWithMap = true;
  bool overlap = true;
  bool mapOverlap = false;
  std::string configStr;
  // "extInfo" paddings: top, right, bottom, left.
  float padding[4] = {0.0f, 0.0f, 0.0f, 0.0f};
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

class CMapLottieComponent {
 public:
  // One replacement image of the animation.
  struct textureURI {
    std::string key;
    std::string uri;
    int64_t contextId = 0;
  };

  CMapLottieComponent();
  ~CMapLottieComponent();
  CMapLottieComponent(const CMapLottieComponent&) = delete;
  CMapLottieComponent& operator=(const CMapLottieComponent&) = delete;

  // --- configuration
  // Reads the keys of a configuration text into the configuration; false
  // (nothing changed) for text over kLottieMaxConfigBytes or that is not a
  // JSON object. Numbers out of their type's range are skipped.
  bool readConfig(const std::string& json);
  const LottieComponentConfig& getConfig() const { return m_config; }

  // --- the animation
  // Loads the first animation of a zip archive; false (no animation) for
  // null or empty data or an archive without a usable animation.
  bool setZipData(vitrel::Framework* framework, const uint8_t* data, uint32_t size);
  void setLottieAnimation(const vitrel::SmartPtr<zrc::CMapLottieWrapper>& animation);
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

  // --- bundles
  void setResourceCache(ILottieBundleCache* cache) { m_bundleCache = cache; }
  ILottieBundleCache* getResourceCache() const { return m_bundleCache; }
  // The view's resource loader for replacement textures (not owned).
  void setResourceLoader(void* loader) { m_resourceLoader = loader; }
  void* getResourceLoader() const { return m_resourceLoader; }
  // False for an empty URI; otherwise drops the animation, keeps URI and
  // context id for the bundle cache and answers true.
  bool setZipDataHttpQuery(const std::string& uri, int64_t contextId);
  const std::string& getResourceUri() const { return m_uri; }
  int64_t getResourceContextId() const { return m_contextId; }
  // Looks the bundle of the URI up and sets the bundle status; a ready
  // bundle's animation becomes the component's. True only for ready.
  bool checkEffectBundleCacheStatus();
  uint8_t getBundleStatus() const { return m_bundleStatus; }
  void setReplaceTextureUris(const std::vector<textureURI>& uris) { m_textureUris = uris; }
  const std::vector<textureURI>& getReplaceTextureUris() const { return m_textureUris; }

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
  // Applies a pending segment command, binds the wrapper to the view when
  // unbound, updates the frame state and queues the quad over the screen
  // bound.
  void layout(vitrel::LayoutParameter* layout);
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
  void replaceTextures(const std::map<int64_t, int64_t>& textures) { m_replaceTextures = textures; }
  const std::map<int64_t, int64_t>& getReplaceTextures() const { return m_replaceTextures; }

 private:
  void applySegment();
  // Publishes the play context and queues the renderer (made on first use).
  void queueRenderer(vitrel::LayoutParameter* layout);
  // Hands the play state's marker list to the player when it is marked
  // changed or differs from the player's (names and repeat counts).
  void takeMarkers(zrc::CMapLottieWrapper& animation);

  vitrel::SmartPtr<zrc::CMapLottieWrapper> m_animation;
  int32_t m_revision = 0;
  LottieComponentConfig m_config;
  orvo::lottie::LottiePlayContext m_play;
  int64_t m_appliedRestarts = 0;
  // The last frame update held the frame (paused).
  bool m_heldFrame = false;
  LottieSegmentCommand m_segment;
  ILottieBundleCache* m_bundleCache = nullptr;
  void* m_resourceLoader = nullptr;
  std::string m_uri;
  int64_t m_contextId = 0;
  uint8_t m_bundleStatus = kLottieBundleNone;
  std::vector<textureURI> m_textureUris;
  vitrel::Framework* m_viewFramework = nullptr;
  int64_t m_viewSettings[2] = {0, 0};
  int32_t m_layouts = 0;
  LottieQuad m_quad;
  bool m_hasContext = false;
  LottieRenderContext m_context;
  std::map<int64_t, int64_t> m_replaceTextures;
  vitrel::SmartPtr<orvo::lottie::LottieRenderHolder> m_holder;
  vitrel::SmartPtr<orvo::lottie::CMapLottieRenderer> m_renderer;
};

}  // namespace veld
