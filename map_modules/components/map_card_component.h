// The card renderer of map cards: one laid-out card drawn at a label's
// position, asked by its owner (the label's card component) for its size,
// collision rectangles and hits, laid out every frame and drawn into a
// render list.
//
// Placeholder: the card layout engine (view trees from templates and XML,
// their attributes, animations and state transitions) is not built yet.
// This card is of one fixed size: an icon square on the left and the name
// in one line beside it, with one collision rectangle around both. It
// draws the name with the card glyph text renderer; the icon is named by
// its URI and drawn only from the texture of its lowest image slot (the
// texture of another overlay item that a card marker hands it), when the
// owner gives the card its screen place for the frame. Transitions, display
// states, views and animation names are kept as flags and answer that
// there is nothing to run.
//
// Logic thread only (the owner's thread); a card build snapshots what it
// needs before it goes to the pool.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/layout/text_layout_span.h"
#include "glyph/render/card_text_render.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/system/texture.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace glyph {
struct Context;
class RenderRS;
}  // namespace glyph

namespace veld {

class CMapCardComponentToken;

// The view's store of inflated card templates, looked up and filled when a
// card is built from XML.
class ICardTemplateCache {
 public:
  virtual ~ICardTemplateCache() = default;
  // Placeholder: the card layout engine does not inflate templates yet, so
  // a cache is handed through but never asked.
  virtual bool hasTemplate(uint64_t key) const = 0;
};

// One parameter change of a built card: type 0 content (key holds the old
// value, value the new one), 1 a layout parameter (key and value).
struct MapCardUpdateParam {
  uint8_t type = 1;
  std::string key;
  std::string value;
};

// Several XML layouts of one card with the placeholders and their values
// (two parallel lists), the density and the parameter JSON they came from.
struct CardMarkerLayout {
  int32_t markerState = 0;
  int32_t subState = 0;
  std::vector<std::string> xmls;
  std::string paramsJson;
  std::vector<std::string> keys;
  std::vector<std::string> values;
  float density = 1.0f;
};

// Receives the events a card sends while it is laid out or clicked.
class ICardEventListener {
 public:
  virtual ~ICardEventListener() = default;
  virtual bool dispatchCardEvent(void* context, const std::string& event, const std::vector<std::string>& targets,
                                 const std::map<std::string, std::string>& values, void* extra) = 0;
};

// Card display states kept by the marker.
inline constexpr int32_t kCardDisplayShown = 2;
inline constexpr int32_t kCardDisplayHidden = 3;

// Size of the fixed card in pixels at density 1: the icon square, the
// gap after it and the name box.
inline constexpr float kFixedCardIconSize = 32.0f;
inline constexpr float kFixedCardGap = 4.0f;
inline constexpr float kFixedCardNameWidth = 92.0f;
inline constexpr float kFixedCardHeight = 32.0f;
inline constexpr float kFixedCardWidth = kFixedCardIconSize + kFixedCardGap + kFixedCardNameWidth;
// A card grows with its name up to this width of the name (card units), and
// a longer name wraps onto at most kCardNameMaxLines lines of that width.
inline constexpr float kCardNameMaxWidth = 2.0f * kFixedCardNameWidth;
inline constexpr int32_t kCardNameMaxLines = 2;
// What a name's second layout in its own box may exceed that box by, so that
// rounding never wraps a line that fitted.
inline constexpr float kCardNameFitSlack = 1e-3f;
// Image slot of the card's icon.
inline constexpr int32_t kCardIconSlot = 0;
// Font size of the name at density 1.
inline constexpr float kFixedCardNameSize = 14.0f;
// Creation flag that installs the second extension object.
inline constexpr uint32_t kCardCreateSecondExtension = 2;
// Creation flag added once a float property was applied.
inline constexpr uint32_t kCardCreateFloatProperties = 4;
// Transition flags.
inline constexpr uint32_t kCardTransitionVariant = 1;
inline constexpr uint32_t kCardTransitionBillboardA = 2;
inline constexpr uint32_t kCardTransitionBillboardB = 4;
inline constexpr uint32_t kCardTransitionAlternative = 8;

// What the card hands its owner when it asks for a fade: the camera zoom,
// whether a default fade was chosen, and options by integer key.
struct CardAnimationRecord {
  float zoom = 0.0f;
  uint8_t defaultFade = 0;
  std::map<int32_t, int32_t> options;
};

// Unused parameters of a fade request, by name.
using CardFadeParams = std::unordered_map<std::string, std::string>;

// The owner of a card: the card asks it, during its layout, to start the
// fades of its main channel (empty name) and scale channel ("fadeScale").
class CMapCardOwner {
 public:
  virtual bool StartFade(vitrel::Framework* framework, const std::string& channel,
                         const std::vector<std::string>* phase2Animations,
                         const std::vector<std::string>* phase5Animations, const CardFadeParams* params,
                         CardAnimationRecord& out) = 0;
  virtual ~CMapCardOwner() = default;
};

// The per-frame layout input of a card.
struct MarkerRenderContext {
  float scale = 1.0f;
  float colorFactors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool hasAnchorOffset = false;
  vitrel::Vector2f anchorOffset{0.0f, 0.0f};
  vitrel::Vector2f anchor{0.5f, 0.5f};
  uint8_t styleAnchor = 0;
  // 0 none, 1 fade-in, 2 fade-out.
  int32_t fadeRequest = 0;
  uint8_t firstFlag = 0;
  uint8_t thirdFlag = 0;
  float depth = 0.0f;
  uint8_t billboard = 0;
  uint8_t isBrand = 0;
  uint8_t animationsDisabled = 0;
  vitrel::Framework* framework = nullptr;
  // The card's screen place for the frame: its anchor point in pixels and
  // the screen size; without it the card queues nothing.
  bool hasScreenAnchor = false;
  vitrel::Vector3f screenAnchor{0.0f, 0.0f, 0.0f};
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
};

// A collision rectangle of a card in screen pixels (left, top, right,
// bottom) with its scale and ids.
struct CardCollisionRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float scale = 1.0f;
  int32_t viewId = -1;
  int32_t layoutId = -1;
};

// The layout a card shows, as a transition takes it.
struct CardLayoutRecord {
  int32_t index = -1;
  float width = 0.0f;
  float height = 0.0f;
};

// One text run of a card: the text and its box relative to the anchor.
struct CardTextRun {
  std::string text;
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

class CMapCardComponent : public vitrel::RefCounted {
 public:
  CMapCardComponent(uint32_t creationFlags, vitrel::SmartPtr<vitrel::RefCounted> extension);
  ~CMapCardComponent() override;
  CMapCardComponent(const CMapCardComponent&) = delete;
  CMapCardComponent& operator=(const CMapCardComponent&) = delete;

  // Setup.
  void installSecondExtension(vitrel::SmartPtr<vitrel::RefCounted> extension) { secondExtension_ = extension; }
  void setDensity(float density) { density_ = density > 0.0f ? density : 1.0f; }
  void setCardMode(uint32_t mode) { cardMode_ = mode; }
  void setOwner(CMapCardOwner* owner) { owner_ = owner; }
  void setAutoScale(bool on) { autoScale_ = on; }
  void setRenderContextRef(vitrel::RefCounted* object) { renderContextRef_ = object; }
  void setRenderContextObject(void* object) { renderContextObject_ = object; }
  void setStyleId(int64_t id) { styleId_ = id; }
  void setStyleVariant(uint16_t variant) { styleVariant_ = variant; }
  void setRenderHook(void* hook) { renderHook_ = hook; }
  void setCullCheckEnabled(bool on) { cullCheck_ = on; }
  // NaN is ignored.
  void setScale(float scale);
  void setPosition(double x, double y, double z);
  void setScreenPosition(float x, float y, float z);
  vitrel::Vector3f getScreenPosition() const { return screenPosition_; }
  void setRenderMode(int32_t mode, int32_t drawCount) {
    renderMode_ = mode;
    drawCount_ = drawCount;
  }
  void setTilt(float pitchRadians) { tilt_ = pitchRadians; }
  void setRotation(float a, float b, float c);
  // Angle and values of the card's fourth virtual operation.
  virtual void setAngle(float angle, float value);
  void setEarthBarrage(bool on) { earthBarrage_ = on; }
  // The fixed card from an XML text: the text is kept, the card gets its
  // layout; scale -1 keeps the card's scale; anchor in card units.
  void setLayoutXML(const std::string& xml, float scale, float anchorX, float anchorY);
  // The fixed card's content: the name and the icon URI. Gives the card its
  // layout; a new icon URI drops the icon slot's texture. The name is laid out in one line of the name box with the
  // engine of `context` (cut at the end when too long); without a context
  // it has no glyphs and is not drawn.
  void setContent(const std::string& name, const std::string& iconUri, const glyph::Context* context);
  const glyph::TextLayoutSpan& nameSpan() const { return nameSpan_; }
  // A stored card layout: its template (with whether it forbids state
  // transitions) and its data.
  // Placeholder: the template's views are not laid out; the card keeps
  // both parts and shows the fixed layout with the content it is given.
  void setLayoutTemplate(vitrel::SmartPtr<vitrel::RefCounted> layoutTemplate, bool noTransition);
  void setLayoutData(vitrel::SmartPtr<vitrel::RefCounted> data) { layoutData_ = data; }
  vitrel::RefCounted* layoutTemplate() const { return layoutTemplate_.Get(); }
  vitrel::RefCounted* layoutData() const { return layoutData_.Get(); }
  void markLayoutDirty() { layoutDirty_ = true; }
  void markContentDirty() { contentDirty_ = true; }
  bool layoutDirty() const { return layoutDirty_; }
  bool contentDirty() const { return contentDirty_; }
  // The fixed card has one layout, index 0.
  bool selectLayout(int32_t index);
  int32_t getLayoutIndex() const { return layoutIndex_; }
  bool hasLayout() const { return hasLayout_; }
  bool getCurrentLayout(CardLayoutRecord& out, int32_t anchorKind, bool flag, int32_t index) const;

  // Transitions: kept as flags.
  void beginStateTransition(const CardLayoutRecord& from, int32_t anchorKind, bool flag, int32_t alpha, bool forward,
                            bool hidden, int32_t kind);
  void addTransitionFlags(uint32_t flags) { transitionFlags_ |= flags; }
  uint32_t transitionFlags() const { return transitionFlags_; }
  void endTransition();
  bool hasTransition() const { return transition_; }
  bool noTransitionFlag() const { return noTransition_; }
  void setNoTransitionFlag(bool on) { noTransition_ = on; }
  // True when the card's display state changed.
  bool updateDisplayState(int32_t a, int32_t b, bool flag, bool hasNoLayout, bool laidOut);
  // The two values of the last display state update.
  int32_t displayStateView() const { return displayA_; }
  int32_t displayStateValue() const { return displayB_; }
  void setLayoutChanged() { layoutChanged_ = true; }
  // True when the content key changed.
  bool updateContentKey(const std::string& key, bool flag);

  float getWidth() const;
  // The card's width in card units, before its density and scale.
  float cardWidth() const;
  float getHeight() const;
  // Appends the card's collision rectangles around its screen position
  // (the fixed card has one); false without a layout.
  bool getCollisionRects(vitrel::Framework* framework, std::vector<CardCollisionRect>& list, int32_t index, bool flag,
                         int32_t a, int32_t b, int32_t c) const;
  // Whether (x, y) lies within `radius` of the card placed at the anchor.
  bool hitTest(bool flag, int32_t* outView, float x, float y, float anchorX, float anchorY, float radius) const;
  // The frame's layout: asks the owner for the main channel's fade, then
  // marks the card shown; a shown card with its screen place in the
  // context and an image slot texture queues its icon square into the
  // layout. False without a layout.
  bool layout(vitrel::LayoutParameter* param, MarkerRenderContext& context);
  // The context of the last layout.
  const MarkerRenderContext& lastContext() const { return lastContext_; }
  // Draws the name through the card glyph text renderer into the layout's
  // render list, the card placed by its anchor at `anchor` (pixels of the
  // pass camera's viewport, y down). False without a layout, a name, a
  // glyph renderer or a viewport, and while hidden or occluded.
  bool draw(vitrel::LayoutParameter* param, const vitrel::Vector3f& anchor, bool occluded, float scale);
  // Whether the last layout queued the icon square.
  bool iconDrawn() const { return iconDrawn_; }
  // The glyph raster renderer (of glyph engine `engineId`) the name is
  // drawn with; it must outlive its use here (hand null before it goes).
  // Handing the current one again changes nothing.
  void setGlyphRenderer(int32_t engineId, glyph::RenderRS* renderer);
  void collectTextRuns(std::vector<CardTextRun>& out) const;

  bool hasPendingAnimations() const { return false; }
  void collectAnimationNames(int32_t kind, std::vector<std::string>& out) const;
  void setFloatProperty(const std::string& name, float value) { floatProperties_[name] = value; }
  bool floatProperty(const std::string& name, float& out) const;
  void updateExternalParam(const std::string& key, const std::string& value) { externalParams_[key] = value; }
  const std::unordered_map<std::string, std::string>& externalParams() const { return externalParams_; }
  void copyViewList(std::vector<std::string>& out) const { out = viewList_; }
  void setViewList(const std::vector<std::string>& list) { viewList_ = list; }

  // ---- Card marker operations ----------------------------------------------
  // Placeholder: without the card layout engine these keep what they are
  // given and count the calls, so a card marker's decisions (rebuild,
  // update, transition) can be told apart; XML is not inflated, the card
  // keeps its fixed size.
  void setLayoutXML(const std::string& xml, const std::map<std::string, std::string>& params, ICardTemplateCache* cache,
                    float scale, float anchorX, float anchorY, std::map<std::string, uint8_t>* parameterKinds);
  void setLayoutXMLs(const CardMarkerLayout& layout, ICardTemplateCache* cache);
  void updateLayoutParams(const std::vector<MapCardUpdateParam>& params);
  void updateContent(const std::string& viewId, const std::string& key, const std::string& value);
  void setFrameLayer(bool enabled, uint32_t argb) {
    frameLayer_ = enabled;
    frameLayerColor_ = enabled ? argb : 0;
  }
  void setCardFlag(uint8_t flag) { cardFlag_ = flag; }
  void setContextOption(uint8_t option) { contextOption_ = option; }
  void setContextSource(void* source) { contextSource_ = source; }
  void setTokenHandler(CMapCardComponentToken* handler) {
    if (handler != tokenHandler_) tokenHandler_ = handler;
  }
  CMapCardComponentToken* tokenHandler() const { return tokenHandler_; }
  void setCardKind(int32_t kind) { cardKind_ = kind; }
  int32_t cardKind() const { return cardKind_; }
  void setEventListener(ICardEventListener* listener) { eventListener_ = listener; }
  ICardEventListener* eventListener() const { return eventListener_; }
  // (360 - a) degrees in radians for a nonzero a, else 0.
  void setRotationDegrees(float degrees);
  float getRotationValue() const { return rotationValue_; }
  void setAnchor(float x, float y) { anchor_ = vitrel::Vector2f{x, y}; }
  float getAnchorX() const { return anchor_.x; }
  float getAnchorY() const { return anchor_.y; }
  bool getAutoScale() const { return autoScale_; }
  void markDirty() { redraw_ = true; }
  bool isDirty() const { return redraw_; }
  void clearDirty() { redraw_ = false; }
  void startContentTransition(int32_t a, int32_t b, int32_t c, int32_t d);
  void clearContentTransition() { contentTransition_ = false; }
  bool hasContentTransition() const { return contentTransition_; }
  int32_t getDisplayState() const { return displayState_; }
  void setDisplayState(int32_t state) { displayState_ = state; }
  int32_t getCardState() const { return cardState_; }
  void setCardState(int32_t state) { cardState_ = state; }
  void setCardOption(int32_t option) { cardOption_ = option; }
  int32_t getCardOption() const { return cardOption_; }
  // The card's collision rectangles at the screen point (x, y) for a card
  // scale of `scale` (the fixed card has one, placed by its anchor); false
  // without a layout.
  bool getCollisionRectsAt(std::vector<CardCollisionRect>& list, int32_t group, float x, float y, float scale) const;
  // A view event (view name, value), forced or not.
  // Placeholder: the fixed card has no views to run an event on; the event
  // is recorded and the answer is false (nothing handled).
  bool dispatchViewEvent(const std::string& name, const std::string& value, bool forced);
  struct ViewEvent {
    std::string name;
    std::string value;
    bool forced = false;
  };
  const std::vector<ViewEvent>& viewEvents() const { return viewEvents_; }
  // The state of the view `name`.
  // Placeholder: the fixed card has no views; answers false and leaves
  // `result` unchanged.
  bool queryView(const std::string& name, std::string& result) const;
  // True and `eventText` set when (x, y) in card pixels lies on the card.
  bool click(std::string& eventText, float x, float y, int32_t eventType, float scale);
  void setClickEventText(const std::string& text) { clickEventText_ = text; }
  void setImageTexture(int32_t slot, vitrel::SmartPtr<vitrel::Texture> texture, int32_t width, int32_t height,
                       int32_t kind);
  // The image slots of the layout in ascending order, as the test or the
  // layout engine declared them.
  void setImageSlots(const std::vector<int32_t>& slots) { imageSlots_ = slots; }
  const std::vector<int32_t>& imageSlots() const { return imageSlots_; }
  const std::map<int32_t, vitrel::SmartPtr<vitrel::Texture>>& slotTextures() const { return slotTextures_; }
  bool hasImageTexture(int32_t slot) const {
    auto found = slotTextures_.find(slot);
    return found != slotTextures_.end() && found->second;
  }
  // The screen position in render mode 4 (not reprojected).
  void setScreenPositionRaw(float x, float y, float z) { screenPosition_ = vitrel::Vector3f{x, y, z}; }
  bool contentDrawn() const { return contentDrawn_; }
  // Counters of the marker operations.
  int32_t xmlBuildCount() const { return xmlBuildCount_; }
  int32_t xmlsBuildCount() const { return xmlsBuildCount_; }
  const std::string& lastXml() const { return xml_; }
  const std::map<std::string, std::string>& lastParams() const { return lastParams_; }
  const std::vector<std::vector<MapCardUpdateParam>>& paramUpdates() const { return paramUpdates_; }
  const CardMarkerLayout& lastLayouts() const { return lastLayouts_; }

  bool isShown() const { return shown_; }
  bool isDisplayDone() const { return displayDone_; }
  float getAlpha() const { return alpha_; }

  uint32_t creationFlags() const { return creationFlags_; }
  float density() const { return density_; }
  float scale() const { return scale_; }
  uint32_t cardMode() const { return cardMode_; }
  CMapCardOwner* owner() const { return owner_; }
  bool cullCheckEnabled() const { return cullCheck_; }
  float tilt() const { return tilt_; }
  const float* rotation() const { return rotation_; }
  int64_t styleId() const { return styleId_; }
  uint16_t styleVariant() const { return styleVariant_; }
  const std::string& name() const { return name_; }
  const std::string& iconUri() const { return iconUri_; }
  const vitrel::Vector3d& position() const { return position_; }
  int32_t renderMode() const { return renderMode_; }
  const CardAnimationRecord& lastFade() const { return lastFade_; }
  bool lastFadeTaken() const { return lastFadeTaken_; }

 private:
  uint32_t creationFlags_;
  vitrel::SmartPtr<vitrel::RefCounted> extension_;
  vitrel::SmartPtr<vitrel::RefCounted> secondExtension_;
  vitrel::SmartPtr<vitrel::RefCounted> renderContextRef_;
  void* renderContextObject_ = nullptr;
  void* renderHook_ = nullptr;
  CMapCardOwner* owner_ = nullptr;
  float density_ = 1.0f;
  float scale_ = 1.0f;
  uint32_t cardMode_ = 1;
  bool autoScale_ = true;
  bool cullCheck_ = false;
  bool earthBarrage_ = false;
  int64_t styleId_ = 0;
  uint16_t styleVariant_ = 0;
  vitrel::Vector3d position_{0.0, 0.0, 0.0};
  vitrel::Vector3f screenPosition_{0.0f, 0.0f, 0.0f};
  int32_t renderMode_ = 1;
  int32_t drawCount_ = 1;
  float tilt_ = 0.0f;
  float rotation_[3] = {0.0f, 0.0f, 0.0f};
  float angle_ = 0.0f;
  float angleValue_ = 0.0f;
  std::string xml_;
  vitrel::SmartPtr<vitrel::RefCounted> layoutTemplate_;
  vitrel::SmartPtr<vitrel::RefCounted> layoutData_;
  vitrel::Vector2f anchor_{0.5f, 0.5f};
  std::string name_;
  glyph::TextLayoutSpan nameSpan_;
  // The name's box and the card's height (card units): the fixed box at
  // least, as wide and as high as the laid-out name up to its limit.
  float nameWidth_ = kFixedCardNameWidth;
  float cardHeight_ = kFixedCardHeight;
  std::string iconUri_;
  std::string contentKey_;
  bool hasLayout_ = false;
  bool layoutDirty_ = false;
  bool contentDirty_ = false;
  bool layoutChanged_ = false;
  int32_t layoutIndex_ = -1;
  bool transition_ = false;
  bool noTransition_ = false;
  uint32_t transitionFlags_ = 0;
  int32_t displayA_ = 0;
  int32_t displayB_ = 0;
  bool shown_ = false;
  bool displayDone_ = true;
  float alpha_ = 1.0f;
  std::unordered_map<std::string, float> floatProperties_;
  std::unordered_map<std::string, std::string> externalParams_;
  std::vector<std::string> viewList_;
  CardAnimationRecord lastFade_;
  MarkerRenderContext lastContext_;
  bool lastFadeTaken_ = false;
  bool frameLayer_ = false;
  uint32_t frameLayerColor_ = 0;
  uint8_t cardFlag_ = 1;
  uint8_t contextOption_ = 0;
  void* contextSource_ = nullptr;
  CMapCardComponentToken* tokenHandler_ = nullptr;
  int32_t cardKind_ = 0;
  ICardEventListener* eventListener_ = nullptr;
  float rotationValue_ = 0.0f;
  bool redraw_ = false;
  bool contentTransition_ = false;
  int32_t displayState_ = kCardDisplayShown;
  int32_t cardState_ = 0;
  int32_t cardOption_ = 0;
  std::string clickEventText_;
  std::vector<ViewEvent> viewEvents_;
  std::vector<int32_t> imageSlots_;
  std::map<int32_t, vitrel::SmartPtr<vitrel::Texture>> slotTextures_;
  bool contentDrawn_ = false;
  bool iconDrawn_ = false;
  int32_t xmlBuildCount_ = 0;
  int32_t xmlsBuildCount_ = 0;
  std::map<std::string, std::string> lastParams_;
  std::vector<std::vector<MapCardUpdateParam>> paramUpdates_;
  CardMarkerLayout lastLayouts_;
  int32_t engineId_ = 0;
  glyph::RenderRS* glyphRenderer_ = nullptr;
  std::unique_ptr<zrc::CardGlyphTextRender> textRender_;
  zrc::CardTextStyle textStyle_;

  bool drawIcon(vitrel::LayoutParameter* param, const MarkerRenderContext& context);
};

}  // namespace veld
