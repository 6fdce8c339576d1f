// The native peer of the SDK's option-based overlay layer
// (OrvoNativeGlOverlayLayer): it keeps the layer's overlays by id with their
// options and bounds, answers hit tests and draws them each frame.
//
// Placeholder: the SDK overlay engine that turns options into drawn overlays
// is not part of this build. The layer keeps each overlay's id, a global
// reference to its options and its type, reports a particle overlay only
// once one of type 20 was created, answers no hit ("" for findContaining),
// a zero bound and property value, and draws nothing.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jni/java_ref_holders.h"

namespace orvo_jni {

// The SDK overlay type codes the layer tells apart.
inline constexpr int32_t kSdkOverlayTypeParticle = 20;

struct OverlayBound {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

class NativeGlOverlayLayer {
 public:
  // `engine` is the id of the map the layer draws into.
  explicit NativeGlOverlayLayer(int64_t engine);
  virtual ~NativeGlOverlayLayer();
  NativeGlOverlayLayer(const NativeGlOverlayLayer&) = delete;
  NativeGlOverlayLayer& operator=(const NativeGlOverlayLayer&) = delete;

  int64_t engine() const { return engine_; }

  // The cell holding the Java layer object; the layer takes it over (null
  // releases the one it had).
  void setJavaLayer(std::unique_ptr<GlobalRefHolder> cell);
  GlobalRefHolder* javaLayer() const;

  // `type` is the SDK overlay type of the options (kSdkOverlayTypeParticle
  // for particles); a second creation under one id replaces the first.
  void createOverlay(const std::string& id, jobject options, int32_t type);
  // Keeps the new options of an existing overlay; nothing for an unknown id.
  void updateOptions(const std::string& id, jobject options);
  void removeOverlay(const std::string& id);
  // Removes every overlay whose id is not in `keep` (empty: all).
  void clearExcept(const std::vector<std::string>& keep);
  std::string findContaining(double latitude, double longitude, int32_t typeCode) const;
  bool hasNoParticleOverlay() const;
  void render(int32_t pass, int32_t a, int32_t b, bool c, bool d);
  int64_t getNativeOverlayProperties(const std::string& id, int32_t key, int32_t flag) const;
  OverlayBound getOverlayBound(const std::string& id) const;
  // Keeps the screen bound of an existing overlay.
  void setOverlayBound(const std::string& id, const OverlayBound& bound);

  size_t overlayCount() const;
  bool hasOverlay(const std::string& id) const;

 private:
  struct Overlay {
    GlobalRefHolder options;
    int32_t type = 0;
    OverlayBound bound;
  };

  const int64_t engine_;
  mutable std::mutex mutex_;
  std::unique_ptr<GlobalRefHolder> javaLayer_;
  std::map<std::string, Overlay> overlays_;
};

// The peer of a layer id (null when there is none), and how many layers
// have one.
std::shared_ptr<NativeGlOverlayLayer> findOverlayLayer(int64_t id);
size_t overlayLayerCount();

// The SDK overlay type of an options object: its class's simple name
// decides ("ParticleOverlayOptions" is particles); 0 for anything else.
int32_t sdkOverlayTypeOf(JNIEnv* env, jobject options);

}  // namespace orvo_jni
