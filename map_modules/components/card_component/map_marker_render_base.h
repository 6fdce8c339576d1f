// The render features of a card marker and the hooks the layout pass and
// the node drawing call around a card's drawing: the frame-buffer pass
// (begin, end, draw counting, whether the texture is final), the parameter
// extension's projection values and the element rotations applied per
// node. Feature bits: 1 frame buffer, 2 parameter extension, 4 rotations.
//
// Logic thread only (the card's).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "map_modules/components/card_content/map_card_control.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "map_modules/components/card_content/map_marker_render_ext.h"

namespace veld {

inline constexpr uint32_t kMarkerFeatureFbo = 1;
inline constexpr uint32_t kMarkerFeatureParams = 2;
inline constexpr uint32_t kMarkerFeatureRotation = 4;
// Extension kinds of attachExtension; kinds above this are refused.
inline constexpr int32_t kMarkerExtFbo = 1;
inline constexpr int32_t kMarkerExtParams = 2;
inline constexpr int32_t kMarkerExtMaxKind = 2;
// The extension slot getExtension serves.
inline constexpr int32_t kMarkerRotationSlot = 2;
inline constexpr int32_t kMarkerExtSlots = 3;
// The parameter extension's defaults: its first value is the control's
// globe scale.
inline constexpr float kMarkerParamA = 7378137.0f;
inline constexpr float kMarkerParamB = kCardGlobeScale;
// Density the parameter extension's first value is given for.
inline constexpr double kMarkerParamDensity = 3.0;

// Projection values handed to every node of a card.
class MapMarkerParamExt : public MapMarkerRenderExt {
 public:
  void onFrame(vitrel::Framework* framework) override { (void)framework; }
  float paramA = kMarkerParamA;
  float paramB = kMarkerParamB;
  uint64_t paramValue = 0;
};

// Rotations (radians) of named elements, added to a node's Z rotation.
class MapMarkerRotateExt : public MapMarkerRenderExt {
 public:
  MapMarkerRotateExt() { angles.max_load_factor(1.0f); }
  void applyToNode(const std::string& element, MapCardControl* control, MapMarkerRenderCtx* ctx) override;
  std::unordered_map<std::string, float> angles;
};

class MapMarkerRenderBase {
 public:
  explicit MapMarkerRenderBase(uint32_t features);
  ~MapMarkerRenderBase();
  MapMarkerRenderBase(const MapMarkerRenderBase&) = delete;
  MapMarkerRenderBase& operator=(const MapMarkerRenderBase&) = delete;

  uint32_t features() const { return features_; }
  // Feature 1 makes the frame-buffer extension, feature 4 the rotations.
  void setFeatures(uint32_t features);
  // Kind 1 or 2 into its empty slot (kind 2 is the parameter extension);
  // false, leaving the base unchanged, for other kinds or a full slot.
  bool attachExtension(int32_t kind, std::unique_ptr<MapMarkerRenderExt> extension);
  // Only the rotation slot is served (made on first use); null otherwise.
  MapMarkerRenderExt* getExtension(int32_t index);
  MapMarkerParamExt* paramExtension() const;
  void setElementRotation(const std::string& element, float degrees);

  void setParamA(float value);
  void setParamB(float value);
  // Frame-buffer mode 3 draws count + 1 times; any other mode releases the
  // frame buffer. Without feature 1 nothing happens.
  void setFboDrawCount(int32_t mode, int32_t count);
  void invalidateFbo();
  bool isFboComplete() const;
  bool hasFbo() const;
  MapCardFboTexture* getFboTexture() const;
  MapCardExtFbo* fbo() const;
  // False only once the frame buffer holds its final texture.
  bool needsDraw() const;

  // Around one card render; `bounds` left, top, right, bottom. With a frame
  // buffer the render context marks the pass in between (`fboPass`).
  void beginRender(vitrel::Framework* framework, vitrel::LayoutParameter* layout, MapCardControl* control,
                   MapMarkerRenderCtx* ctx, const float bounds[4]);
  void countFboDraw();
  void endRender(vitrel::Framework* framework, vitrel::LayoutParameter* layout, MapCardControl* control,
                 MapMarkerRenderCtx* ctx);
  // Once per drawn node of a card of `density`.
  void applyNodeExtensions(const std::string& element, MapCardControl* control, MapMarkerRenderCtx* ctx, float density);
  // The frame buffer draws again from 0; element rotations are cleared.
  void resetExtensions();
  // How many renders began and ended (the hooks stay balanced).
  int32_t beginCount() const { return begins_; }
  int32_t endCount() const { return ends_; }

 private:
  uint32_t features_ = 0;
  std::unique_ptr<MapMarkerRenderExt> ext_[kMarkerExtSlots];
  int32_t begins_ = 0;
  int32_t ends_ = 0;
  // The context's pass mark before the begin, given back at the end.
  bool outerFboPass_ = false;
  bool markedFboPass_ = false;
};

}  // namespace veld
