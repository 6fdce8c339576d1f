// The view's map-core label component: the point features the map core
// expands (POIs, subway stations and line names) become point labels.
//
// CreateLabelItem makes a PointLabelItem from the request's label style
// (its key pair in the view's label style provider), label level and kind;
// the expander then hands the item back for its icons, sub-texts, names,
// position, rotation or scale and metric code, and finally for the record
// of its names and position. Items made elsewhere are left alone.
//
// The label style table of the view answers the map core's style look-ups
// from the same provider: a feature's (id1, id2) pair is the key pair of
// its label style.
//
// Threads: the expand task's workers call both at once; the provider is
// read only, and each item is filled by the one worker that made it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_base/poi/point_label_services.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class RenderSystem;
}  // namespace vitrel

namespace glyph {
class RenderRS;
}

namespace maco {
class LabelStyleProvider;
}

namespace zrc {
class CZvMapTexture;
class IMapTextureCache;
}  // namespace zrc

namespace veld {
class MultiNameProvider;
class PointLabelItem;
class StandardCardLabelMaker;
class IStandardCardLabels;
class PoiCardBuilds;
class ViewPoiCardPass;
}  // namespace veld

namespace veld {

// The base state of a label made from a map-core feature.
inline constexpr int32_t kMapCoreLabelBaseState = 0;

class ViewLabelComponent : public maco::MapCoreLabelComponent {
 public:
  // `framework` and `provider` outlive the component.
  ViewLabelComponent(vitrel::Framework* framework, maco::LabelStyleProvider* provider);
  ~ViewLabelComponent() override;

  // Null without a label style, without a style of its key pair in the
  // provider, or when the label level has no style record.
  vitrel::SmartPtr<BaseLabelItem> CreateLabelItem(const maco::PointLabelRequest& request) override;
  // The first icon is the card's icon, the second its icon background.
  void SetIcons(BaseLabelItem* item, const std::vector<uint16_t>& icons) override;
  // Every sub-text becomes a description line of the card.
  void AddSubText(BaseLabelItem* item, const std::vector<maco::LabelName>& names) override;
  // The first name is the label's text and the card's name; the others
  // (the foreign name beside it) are description lines of the card.
  void SetNames(BaseLabelItem* item, const std::vector<maco::LabelName>& names, int16_t level, bool foreign) override;
  void SetPosition(BaseLabelItem* item, double x, double y) override;
  void SetRotationOrScale(BaseLabelItem* item, float value) override;
  void SetMetricCode(BaseLabelItem* item, const char* code) override;
  void Complete(BaseLabelItem* item, maco::LabelRecord* record) override;
  // A traffic stretch's depth label: a point label of the request's style
  // key pair and kind whose text is the request's texts in order, shown at
  // the request's integer level only (UpdateDepthLabel moves it along with
  // the view's level), the depth info's id as its feature id and the
  // request's label value as its priority. Null without texts, without a
  // style of the key pair or when the level has no style record.
  vitrel::SmartPtr<BaseLabelItem> CreateDepthLabel(const maco::DepthLabelRequest& request) override;
  void UpdateDepthLabel(BaseLabelItem* item, int32_t level) override;
  // A label source of the request's first text (view_path_labels.h); laid
  // out along a path it is one road-name line label with the path's
  // anchors, its item's label object in the layout. False when the path is
  // too short for a label at any level or the source is not this
  // component's.
  vitrel::SmartPtr<vitrel::RefCounted> CreatePathLabelSource(const maco::PathLabelSourceRequest& request) override;
  bool LayoutPathLabel(vitrel::RefCounted* source, const std::vector<maco::PathLabelPoint>& path, int32_t dataLevel,
                       maco::PathLabelLayout& layout) override;

  // Labels made so far (the label statistics' counter).
  uint64_t MadeCount() const { return made_.load(std::memory_order_relaxed); }

  // The maker of the view's standard card labels (not owned; null: none).
  void SetCardLabels(StandardCardLabelMaker* maker) { cardLabels_ = maker; }
  StandardCardLabelMaker* GetCardLabels() const { return cardLabels_; }
  // Where the labels made from now on build their POI cards (not owned;
  // null: each on the spot).
  void SetPoiCardBuilds(PoiCardBuilds* builds) { poiCardBuilds_ = builds; }

  // Where card names find their alternative names (the view
  // configuration's multi-name table; not owned, null: none) and whether
  // single-line Chinese names break at their word boundaries. Logic
  // thread; the names are read while cards are named.
  void SetNameSources(const MultiNameProvider* multiNames, bool chineseBreaks) {
    multiNames_.store(multiNames, std::memory_order_release);
    chineseBreaks_.store(chineseBreaks, std::memory_order_release);
  }
  const MultiNameProvider* GetMultiNames() const { return multiNames_.load(std::memory_order_acquire); }
  bool GetChineseBreaks() const { return chineseBreaks_.load(std::memory_order_acquire); }

 private:
  static PointLabelItem* Own(BaseLabelItem* item);

  vitrel::Framework* framework_;
  maco::LabelStyleProvider* provider_;
  StandardCardLabelMaker* cardLabels_ = nullptr;
  PoiCardBuilds* poiCardBuilds_ = nullptr;
  std::atomic<const MultiNameProvider*> multiNames_{nullptr};
  std::atomic<bool> chineseBreaks_{false};
  std::atomic<uint64_t> made_{0};
};

// The name sources of the view's label component installed in
// `framework` (ViewLabelComponent::SetNameSources): none and false without
// one.
const MultiNameProvider* ViewMultiNamesOf(const vitrel::Framework* framework);
bool ViewChineseBreaksOf(const vitrel::Framework* framework);

// The maker of standard card labels of the view whose label services are
// installed in `framework`; null when none are.
IStandardCardLabels* StandardCardLabelsOf(const vitrel::Framework* framework);

// Style variants of a label style: highlighted labels (the feature-spot
// icons of the view) and labels of a low-device view have their own; a
// style without the variant answers its plain one.
inline constexpr uint16_t kLabelStyleVariantPlain = 0;
inline constexpr uint16_t kLabelStyleVariantHighlighted = 1;
inline constexpr uint16_t kLabelStyleVariantLowDevice = 2;

// The label style the view's table answers: the provider's key pair and
// the variant its labels are made with.
class ViewPointLabelStyle : public maco::PointLabelStyle {
 public:
  uint16_t variant = kLabelStyleVariantPlain;
};

// The label style table of the view over its label style provider.
// Map-worker threads (tile expansion); the provider serialises its own
// look-ups.
class ViewLabelStyleTable : public maco::LabelStyleTable {
 public:
  // `provider` outlives the table.
  explicit ViewLabelStyleTable(maco::LabelStyleProvider* provider) : provider_(provider) {}

  // Placeholder: a chapter's text style is not prepared (answers
  // kNoStyleIndex): the labels take their text style from their own key
  // pair's style, and nothing reads a prepared entry.
  int32_t PrepareTextStyle(int32_t style_index, uint32_t word_a, uint32_t word_b) override;
  // The style of the key pair (id_a, id_b) for the variant `highlighted`
  // and `low_device` select (a highlighted label takes its highlighted
  // variant in any view); null when the provider has no style of the pair.
  // A style whose holder for that variant is disabled (status word not 0)
  // is answered suppressed.
  vitrel::SmartPtr<maco::PointLabelStyle> GetLabelStyle(uint16_t id_a, uint16_t id_b, bool highlighted, int32_t level,
                                                        bool low_device) override;
  // The variant `highlighted` and `low_device` select.
  static uint16_t VariantOf(bool highlighted, bool low_device);

 private:
  maco::LabelStyleProvider* provider_;
};

// Card icons from the view's map texture cache: an icon URI is asked of
// the cache (which loads it through its host loader) and answers once its
// GPU texture exists. An icon whose load failed is not asked for again:
// cards ask every frame, and the cache forgets failed loads.
// Logic thread.
class ViewCardIcons : public maco::CardIconSource {
 public:
  // `cache` outlives the source.
  explicit ViewCardIcons(zrc::IMapTextureCache* cache);
  ~ViewCardIcons() override;
  vitrel::SmartPtr<vitrel::Texture> CardIcon(const std::string& uri) override;

 private:
  zrc::IMapTextureCache* cache_;
  // Loads asked for and not finished yet, and the URIs that failed.
  std::unordered_map<std::string, vitrel::SmartPtr<zrc::CZvMapTexture>> loading_;
  std::unordered_set<std::string> failed_;
};

// The point label services of one view: its label style provider, the
// style table and the label component over it, the card text renderer
// and the card icons, in the framework's label services slot while
// installed. Uninstall once no expand task runs any more; keep the object
// until the labels it made are gone (they refer to its provider).
//
// The card text renderer is made on the framework's render system and
// resource queue once both it and the card glyph engine
// (maco::kCardTextGlyphEngine) exist: at Install, or after the culling of
// the first frame that has them (before its layout pass draws cards). Its
// glyph atlas is uploaded once a frame after the layout pass (the frame's
// resource queue then carries it to the render thread), after the POI
// cards the labels queued during the pass were built.
class ViewPointLabels {
 public:
  explicit ViewPointLabels(int64_t style_id = 0);
  ~ViewPointLabels();
  ViewPointLabels(const ViewPointLabels&) = delete;
  ViewPointLabels& operator=(const ViewPointLabels&) = delete;

  // False when the framework has no user slots (nothing installed) or the
  // services are installed already.
  bool Install(vitrel::Framework* framework);
  // Clears the slot when it still holds these services and stops the
  // atlas uploads; cards get no card text renderer any more.
  void Uninstall();
  // Card icons come from `cache` (not owned; null: no icons). Logic thread.
  void SetIconCache(zrc::IMapTextureCache* cache);
  // Card names' alternative names and Chinese breaks (see
  // ViewLabelComponent::SetNameSources); kept across installs. Logic thread.
  void SetNameSources(const MultiNameProvider* multiNames, bool chineseBreaks);

  maco::LabelStyleProvider* GetProvider() const { return provider_.get(); }
  ViewLabelComponent* GetComponent() const { return component_.get(); }
  const maco::PointLabelServices& GetServices() const { return services_; }
  // Null until made (see above).
  glyph::RenderRS* GetCardText() const { return cardText_.get(); }
  // The maker of the view's standard card labels, over the provider.
  StandardCardLabelMaker* GetCardLabels() const { return cardLabels_.get(); }
  // The POI card pass of the view's labels (worked off after each frame's
  // layout).
  ViewPoiCardPass* GetPoiCards() const { return poiCards_.get(); }

 private:
  // The after-cull step of a frame: makes the card text renderer when it
  // can and offers it.
  void EnsureCardText();
  // The after-layout step of a frame: builds the POI cards the frame's
  // labels queued and uploads the card text atlas.
  void OnFrameLaidOut();

  const MultiNameProvider* multiNames_ = nullptr;
  bool chineseBreaks_ = false;

  std::unique_ptr<maco::LabelStyleProvider> provider_;
  std::unique_ptr<ViewLabelStyleTable> styles_;
  std::unique_ptr<ViewLabelComponent> component_;
  std::unique_ptr<StandardCardLabelMaker> cardLabels_;
  std::unique_ptr<ViewPoiCardPass> poiCards_;
  // Kept until destruction, as are those of earlier render systems: cards
  // drawn before may still hold them.
  std::unique_ptr<glyph::RenderRS> cardText_;
  vitrel::RenderSystem* cardTextSystem_ = nullptr;
  std::vector<std::unique_ptr<glyph::RenderRS>> retiredCardText_;
  std::unique_ptr<ViewCardIcons> icons_;
  maco::PointLabelServices services_;
  vitrel::Framework* framework_ = nullptr;
};

}  // namespace veld
