// The card renderer of map cards: one laid-out card drawn at a label's
// position, asked by its owner (the label's card component) for its size,
// collision rectangles and hits, laid out every frame and drawn into a
// render list.
//
// Every card is laid out by the card layout engine: a card given a layout
// text (setLayoutXML, setLayoutXMLs, the multi-card build) is inflated
// through its wrappers (CardLayoutSet), laid out at the layout scale its
// density and scale choose, sized by its bounds and drawn from its render
// nodes. A card given only a name and an icon (setContent) is the built-in
// name-and-icon layout (CardNameIconLayout): the icon square and the name
// beside it in a row, the name alone for a point without an icon. The icon
// view shows the image its source names, else the texture of the card's
// lowest image slot (another overlay item's, handed by a card marker or
// the label).
//
// Logic thread only (the owner's thread); a card build snapshots what it
// needs before it goes to the pool (CardBuildRequest).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/card_build_record.h"
#include "map_modules/components/card_component/card_layout_set.h"
#include "map_modules/components/card_component/card_state_animator.h"
#include "map_modules/components/card_component/map_marker_render_base.h"
#include "map_modules/components/card_content/map_card_control.h"
#include "map_modules/components/card_content/map_card_param_buffers.h"
#include "map_modules/components/card_display_state.h"
#include "map_modules/components/card_links.h"
#include "map_modules/components/card_pose.h"
#include "map_modules/components/card_records.h"
#include "map_modules/components/card_views.h"
#include "render/base/cached_object.h"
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
class MapCardVertexBatch;
class MapImageBatchSet;
class MapTextBatchCollector;

// Receives the events a card sends while it is laid out or clicked.
class ICardEventListener {
 public:
  virtual ~ICardEventListener() = default;
  virtual bool dispatchCardEvent(void* context, const std::string& event, const std::vector<std::string>& targets,
                                 const std::map<std::string, std::string>& values, void* extra) = 0;
};

// The built-in name-and-icon card: its views and the parameters that fill
// them.
inline constexpr char kCardNameView[] = "name";
inline constexpr char kCardIconView[] = "icon";
inline constexpr char kCardNameParam[] = "${name}";
inline constexpr char kCardIconParam[] = "${icon}";
// Image slot of the card's icon.
inline constexpr int32_t kCardIconSlot = 0;
// The layout document of the built-in name-and-icon card: a row of the
// icon square (only `withIcon`) and the name (only `withName`), filled by
// the parameters kCardIconParam and kCardNameParam. The name grows the
// card up to its width limit and wraps onto at most two lines.
std::string CardNameIconLayout(bool withName, bool withIcon);
// Creation flag that installs the second extension object.
inline constexpr uint32_t kCardCreateSecondExtension = 2;
// Creation flag added once a float property was applied.
inline constexpr uint32_t kCardCreateFloatProperties = 4;
// Transition flags.
inline constexpr uint32_t kCardTransitionVariant = 1;
inline constexpr uint32_t kCardTransitionBillboardA = 2;
inline constexpr uint32_t kCardTransitionBillboardB = 4;
inline constexpr uint32_t kCardTransitionAlternative = 8;

// The kind of collectAnimationNames that gives the click lists.
inline constexpr int32_t kCardClickAnimationNames = 1;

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

// The card's owner as the source of its fades: each channel asked for
// starts or advances the owner's fade of that name (StartFade) with the
// frame to fill; false without an owner or when it plays nothing.
class CardOwnerFadeSource : public CardAnimationSource {
 public:
  explicit CardOwnerFadeSource(const CardLinks& links) : links_(links) {}
  bool evaluate(vitrel::Framework* framework, const std::string& name, const std::vector<std::string>& show,
                const std::vector<std::string>& click, CardAnimFrame& out) override;

 private:
  const CardLinks& links_;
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
  // The screen point the card stands at (its anchor placed), when known:
  // the rectangle lies round it as the card's anchor puts it, not
  // necessarily centred.
  bool anchored = false;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
};

// Field by field: the rectangle has padding after `anchored`, so its bytes
// do not compare.
inline bool operator==(const CardCollisionRect& a, const CardCollisionRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.scale == b.scale &&
         a.viewId == b.viewId && a.layoutId == b.layoutId && a.anchored == b.anchored && a.anchorX == b.anchorX &&
         a.anchorY == b.anchorY;
}
inline bool operator!=(const CardCollisionRect& a, const CardCollisionRect& b) { return !(a == b); }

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

  // The card's parts: what it is linked to (creation flags, owner, render
  // context, listeners), where and how it is drawn, its display state, what
  // it keeps for its views, and what it kept of its builds and layouts.
  CardLinks& links() { return links_; }
  const CardLinks& links() const { return links_; }
  CardPose& pose() { return pose_; }
  const CardPose& pose() const { return pose_; }
  CardDisplayState& display() { return display_; }
  const CardDisplayState& display() const { return display_; }
  CardViews& views() { return views_; }
  const CardViews& views() const { return views_; }
  const CardBuildRecord& record() const { return record_; }

  // Angle and values of the card's fourth virtual operation.
  virtual void setAngle(float angle, float value);
  // setLayoutXML with no parameters, no template cache and no output map.
  void setLayoutXML(const std::string& xml, float scale, float anchorX, float anchorY);

  // ---- Scales and placement --------------------------------------------------
  // The scale the card is drawn with: the frame-buffer factor times the
  // scale and the auto-scale factor (EffectiveCardScale).
  float effectiveScale() const;
  // The render mode (CardRenderMode) and frame-buffer draw count; the same
  // mode again changes nothing.
  void setRenderMode(int32_t mode, int32_t drawCount);
  int32_t getRenderMode() const { return control_.cardMode; }
  MapCardControl& control() { return control_; }
  const MapCardControl& control() const { return control_; }
  // The cards given by layout texts, their bounds and render nodes.
  CardLayoutSet& layouts() { return layouts_; }
  const CardLayoutSet& layouts() const { return layouts_; }
  // The render features (frame buffer, parameter extension, rotations).
  MapMarkerRenderBase& renderBase() { return renderBase_; }
  const MapMarkerRenderBase& renderBase() const { return renderBase_; }
  // The images the card's views waited for have arrived.
  void resourcesArrived();
  // A card of a name and an icon URI: the built-in name-and-icon layout
  // (CardNameIconLayout) with the views a point's data has (no icon view
  // without an icon URI, no name view without a name; neither: no layout),
  // laid out with the card's glyph engine (setGlyphRenderer) at its
  // density and anchor. The same content again changes nothing; a new icon
  // URI drops the icon slot's texture.
  void setContent(const std::string& name, const std::string& iconUri);
  // A stored card layout: its template (with whether it forbids state
  // transitions) and its data. The stored template of a label is that of
  // the name-and-icon card: its views are the built-in layout's, laid out
  // from the content setContent gives (a template alone gives the card its
  // layout slot, index 0, without views).
  void setLayoutTemplate(vitrel::SmartPtr<vitrel::RefCounted> layoutTemplate, bool noTransition);
  void setLayoutData(vitrel::SmartPtr<vitrel::RefCounted> data) { layoutData_ = data; }
  vitrel::RefCounted* layoutTemplate() const { return layoutTemplate_.Get(); }
  vitrel::RefCounted* layoutData() const { return layoutData_.Get(); }
  void markLayoutDirty() { layoutDirty_ = true; }
  void markContentDirty() { contentDirty_ = true; }
  // The card shown of the card's layouts (a card without views has one,
  // index 0).
  bool selectLayout(int32_t index);
  int32_t getLayoutIndex() const { return layoutIndex_; }
  bool hasLayout() const { return hasLayout_; }
  bool getCurrentLayout(CardLayoutRecord& out, int32_t anchorKind, bool flag, int32_t index) const;

  // Transitions: kept as flags (display()).
  void beginStateTransition(const CardLayoutRecord& from, int32_t anchorKind, bool flag, int32_t alpha, bool forward,
                            bool hidden, int32_t kind);
  // The owner's collision result for the marker group of hash
  // `groupHash` (a card given by a layout text): with `select` the group
  // shows its item `itemId` (a plain card also shows its card `itemId`
  // unless it has no current item), else it is hidden. A reselection of
  // the item shown, or a cascading card's alternative shown, fades the
  // card's sub elements through a transition. True when what the card
  // shows changed; a card without views only records the values (true
  // when they differ from the last).
  bool updateDisplayState(int32_t groupHash, int32_t itemId, bool select, bool noCurrentItem, bool pickItem);
  void setLayoutChanged() { layoutChanged_ = true; }
  // True when the content key changed.
  bool updateContentKey(const std::string& key, bool flag);
  void startContentTransition(int32_t a, int32_t b, int32_t c, int32_t d);

  // The card's size on screen: its laid-out size (bounds / F) at the
  // effective scale; 1 × 1 while it waits for its images, 0 without views.
  float getWidth() const;
  float getHeight() const;
  // Appends the card's collision rectangles around its screen position:
  // the boxes its groups show, placed as the card is (a plain card, as one
  // rectangle); false without laid-out views.
  bool getCollisionRects(vitrel::Framework* framework, std::vector<CardCollisionRect>& list, int32_t index, bool flag,
                         int32_t a, int32_t b, int32_t c) const;
  // The card's rectangle at the screen point (x, y) for a card scale of
  // `scale`, placed by its anchor; false without laid-out views.
  bool getCollisionRectsAt(std::vector<CardCollisionRect>& list, int32_t group, float x, float y, float scale) const;
  // Whether (x, y) lies within `radius` of the card placed at the anchor.
  bool hitTest(bool flag, int32_t* outView, float x, float y, float anchorX, float anchorY, float radius) const;
  // True and `eventText` set when (x, y) in card pixels lies on the card.
  bool click(std::string& eventText, float x, float y, int32_t eventType, float scale);
  // The frame's layout: asks the owner for the main channel's fade, then
  // marks the card shown (a card whose layout was left to a card build is
  // laid out here first). False without a layout.
  bool layout(vitrel::LayoutParameter* param, MarkerRenderContext& context);
  // Draws the card's render nodes into the layout's render list, the card
  // placed by its anchor at `anchor` (pixels of the pass camera's viewport,
  // y down), its images into `imageBatch` when given (an owner's batch of
  // several cards, CardBatch). False without nodes or a viewport, and
  // while hidden or occluded.
  bool draw(vitrel::LayoutParameter* param, const vitrel::Vector3f& anchor, bool occluded, float scale,
            MapImageBatchSet* imageBatch = nullptr);
  // Draws the render nodes (the layout pass of a card given by a layout
  // text, RunCardLayoutPass, ends here): on screen with the card's anchor at `anchor`
  // (pixels of the pass camera's viewport, y down), enlarged by `scale`,
  // or, with a frame buffer, into it at the card's bounds. False without
  // nodes or a viewport.
  bool drawNodeTree(vitrel::LayoutParameter* param, const vitrel::Vector3f& anchor, float scale,
                    MapMarkerRenderCtx& ctx);
  // Whether the last layout showed the icon (its image had arrived).
  bool iconDrawn() const { return iconDrawn_; }
  bool contentDrawn() const { return contentDrawn_; }
  // The glyph engine the card's text is laid out with (the views are
  // measured again when it changes) and the glyph raster renderer text
  // that neither a batch nor a collector takes draws with; it must
  // outlive its use here (hand null before it goes).
  void setGlyphRenderer(int32_t engineId, glyph::RenderRS* renderer);
  // The text runs of the card shown: each label and rich text with its
  // text, its box relative to the card's anchor on screen.
  void collectTextRuns(std::vector<CardTextRun>& out) const;

  // The card's state transition (CardTransitions), drawn by the layout
  // pass while it runs.
  CardTransitions& transitions() { return transitions_; }
  bool hasPendingAnimations() const { return transitions_.pending(); }
  // With kind kCardClickAnimationNames, appends the click lists of the
  // card's views (those of its render nodes, depth first); other kinds add
  // nothing.
  void collectAnimationNames(int32_t kind, std::vector<std::string>& out) const;

  // ---- Card marker operations ----------------------------------------------
  // The layout set inflates and builds the cards; the calls are counted as
  // well (record()), so a card marker's decisions (rebuild, update,
  // transition) can be told apart.
  void setLayoutXML(const std::string& xml, const std::map<std::string, std::string>& params, ICardTemplateCache* cache,
                    float scale, float anchorX, float anchorY, std::map<std::string, uint8_t>* parameterKinds);
  // With `edit`, every card (wrapper and its index) is edited after its
  // inflation, before it is measured: content bound to the views of new
  // cards.
  using CardEdit = CardLayoutSet::CardEdit;
  void setLayoutXMLs(const CardMarkerLayout& layout, ICardTemplateCache* cache, const CardEdit& edit = nullptr);
  // Ends the multi-card build that layouts().builds().beginCards opened
  // (cards added by its addCardXml or addCardCopy with layoutEnv()): builds
  // the cards, with
  // anchors placed by side, and gives the card its layout.
  void endCards(bool remeasure, bool withAnchors);
  // Shows the label card item of anchor id `anchorId` of a multi-card
  // marker and marks the switch for the layout pass (which keeps the nodes
  // when both ids draw one item); false for an unknown id or the one
  // shown.
  bool selectItem(int32_t anchorId);
  void updateLayoutParams(const std::vector<MapCardUpdateParam>& params);
  // The layout is stale: it is laid out once more in the next frame's
  // layout (markDirty: the frame buffer draws again).
  void invalidateLayout();
  // Counts the changes of the card's layout and content: a card build
  // made at one count is adopted only while the card still has it.
  uint64_t layoutGeneration() const { return layoutGeneration_; }
  // Takes the laid-out cards of a card build (made at `generation`);
  // false, taking nothing, when the card changed since or the result does
  // not fit its densities, kind and glyph engine.
  bool adoptLayoutResult(const std::shared_ptr<const MapCardLayoutResult>& result, uint64_t generation);
  void updateContent(const std::string& viewId, const std::string& key, const std::string& value);
  void setFrameLayer(bool enabled, uint32_t argb) {
    frameLayer_ = enabled;
    frameLayerColor_ = enabled ? argb : 0;
  }

  // What the layout operations read of the card (density, screen density,
  // kind, glyph engine).
  CardLayoutEnv layoutEnv() const;

  const std::string& name() const { return name_; }
  const std::string& iconUri() const { return iconUri_; }

 private:
  CardLinks links_;
  CardPose pose_;
  CardDisplayState display_;
  CardViews views_;
  CardBuildRecord record_;
  float angle_ = 0.0f;
  float angleValue_ = 0.0f;
  vitrel::SmartPtr<vitrel::RefCounted> layoutTemplate_;
  vitrel::SmartPtr<vitrel::RefCounted> layoutData_;
  std::string name_;
  std::string iconUri_;
  std::string contentKey_;
  bool hasLayout_ = false;
  bool layoutDirty_ = false;
  bool contentDirty_ = false;
  bool layoutChanged_ = false;
  // The card shows the built-in name-and-icon layout of name_ and iconUri_.
  bool contentCard_ = false;
  bool layoutInvalid_ = false;
  uint64_t layoutGeneration_ = 0;
  int32_t layoutIndex_ = -1;
  bool frameLayer_ = false;
  uint32_t frameLayerColor_ = 0;
  bool contentDrawn_ = false;
  bool iconDrawn_ = false;
  int32_t engineId_ = 0;
  glyph::RenderRS* glyphRenderer_ = nullptr;

  CardLayoutSet layouts_;
  MapCardControl control_;
  MapMarkerRenderBase renderBase_;
  // The text of the card's nodes when the owner hands no collector.
  std::unique_ptr<MapTextBatchCollector> textCollector_;
  // The card's shapes and images when the owner hands neither a vertex
  // batch nor an image batch: a few draws for the whole card.
  std::unique_ptr<MapCardVertexBatch> vertexBatch_;
  // The holder of the card's image textures in a vertex batch: its last
  // use is the last frame they were drawn in.
  vitrel::SmartPtr<vitrel::CachedObject> textureHolder_;
  // Shape parameters written while drawing, published once the nodes drew.
  std::vector<vitrel::SmartPtr<MapCardParamBuffers>> nodeUpdates_;
  CardTransitions transitions_;
  // The owner's fades, the card's animation source unless another is set.
  CardOwnerFadeSource ownerFades_{links_};
  // The fade the last layout asked the owner for (1 in, 2 out, 0 none):
  // the card draws with it.
  int32_t fadeMode_ = 0;
};

}  // namespace veld
