/*
 * Turns tile and traffic label requests into point labels for one view and keeps what those labels
 * draw with in step with the frame. GetLabelStyle resolves a key pair to a style with a variant,
 * CreateLabelItem builds the label from that style, the setters fill it in, and Complete copies
 * the result into the caller's record. ViewPointLabels owns these parts and publishes them to the
 * framework through the one services_ struct, whose fields change while it is installed. Between
 * Install and Uninstall two frame callbacks run: after cull the card text renderer and occlusion
 * tester are refreshed, after layout the queued cards are built and the glyph atlas is uploaded.
 */
#include "labels/point/view_label_component.h"

#include "glyph/atlas/render_rs.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "glyph/resource/map_texture_cache.h"
#include "glyph/text/string_hash_key.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "labels/point/standard_card_labels.h"
#include "labels/point/view_poi_card_pass.h"
#include "map_base/common/common_plugin.h"
#include "render/base/observer_list.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace veld {

namespace {
// Bits of the style code's low word the label keeps as its subclass.
constexpr uint32_t kStyleSubclassMask = 0xFFFFF;
}  // namespace

ViewLabelComponent::ViewLabelComponent(vitrel::Framework* framework, maco::LabelStyleProvider* provider)
    : framework_(framework), provider_(provider) {}

ViewLabelComponent::~ViewLabelComponent() = default;

// The test is by class, not by a list of made items. Null or an item of another class gives null,
// which makes the setters below, UpdateDepthLabel and Complete do nothing for such an item.
PointLabelItem* ViewLabelComponent::Own(BaseLabelItem* item) { return dynamic_cast<PointLabelItem*>(item); }

// Returns null without a provider or style, and when the factory finds no style for the key pair
// or refuses the level. It does not read the style's suppressed flag; that is left to the caller.
vitrel::SmartPtr<BaseLabelItem> ViewLabelComponent::CreateLabelItem(const maco::PointLabelRequest& request) {
  if (provider_ == nullptr || request.style == nullptr) return vitrel::SmartPtr<BaseLabelItem>();
  const uint32_t key_a = static_cast<uint32_t>(request.style->key_a);
  const uint32_t key_b = static_cast<uint32_t>(request.style->key_b);
  // The variant the style table chose (plain for styles of other tables).
  const auto* own_style = dynamic_cast<const ViewPointLabelStyle*>(request.style.Get());
  const uint16_t variant = own_style != nullptr ? own_style->variant : kLabelStyleVariantPlain;
  vitrel::SmartPtr<PointLabelItem> item =
      PointLabelFactory::Create(framework_, provider_, key_a, key_b, 0, static_cast<uint32_t>(request.kind),
                                kMapCoreLabelBaseState, nullptr, variant, request.level, -1, -1);
  if (!item) return vitrel::SmartPtr<BaseLabelItem>();
  // The style code: its category byte and its low word (the subclass the
  // indoor test reads).
  item->poi().classCode = static_cast<uint32_t>(request.code_words[1]);
  // Keeps the low 20 bits: 0x12345678 becomes 0x45678.
  item->poi().subclassCode = static_cast<uint32_t>(request.code_words[2]) & kStyleSubclassMask;
  item->visible = request.visibility;
  // The feature's priority in its tile orders the label in the collision
  // pass (greater wins).
  item->priority = request.parameters.priority;
  // Gives the label the shared build pass, so that its card can be queued there and built after
  // layout.
  item->component()->poiCardBuilds = poiCardBuilds_;
  // Counts successful creations only. Relaxed order is enough because no other data is published
  // through this counter.
  made_.fetch_add(1, std::memory_order_relaxed);
  return vitrel::SmartPtr<BaseLabelItem>(item.Get());
}

// Joins the texts in request order with no separator, so any punctuation must already be in them.
// Null is returned when the joined text is empty, even if the list has entries, or when the key
// pair has no style.
vitrel::SmartPtr<BaseLabelItem> ViewLabelComponent::CreateDepthLabel(const maco::DepthLabelRequest& request) {
  if (provider_ == nullptr || request.texts.empty()) return vitrel::SmartPtr<BaseLabelItem>();
  std::string text;
  for (const maco::DepthLabelText& item : request.texts) text += item.text;
  if (text.empty()) return vitrel::SmartPtr<BaseLabelItem>();
  // The high 32 bits are the first key and the low 32 bits the second: 0x00009C4200000001 splits
  // into 40002 and 1.
  const uint32_t key_a = static_cast<uint32_t>(request.styleKey >> 32);
  const uint32_t key_b = static_cast<uint32_t>(request.styleKey);
  vitrel::SmartPtr<PointLabelItem> item =
      PointLabelFactory::Create(framework_, provider_, key_a, key_b, 0, static_cast<uint32_t>(request.kind),
                                kMapCoreLabelBaseState, nullptr, kLabelStyleVariantPlain, request.integerLevel, -1, -1);
  if (!item) return vitrel::SmartPtr<BaseLabelItem>();
  item->SetUtf8Text(text.c_str(), nullptr, false, nullptr);
  item->name = text;
  item->SetFeatureId(static_cast<int64_t>(request.depthInfoId));
  // Negative values are raised to 0 first. Converted directly, -1 would become the largest
  // unsigned number and beat every other label, since greater priorities win.
  item->priority = static_cast<uint64_t>(request.labelValue < 0 ? 0 : request.labelValue);
  UpdateDepthLabel(item.Get(), request.integerLevel);
  item->component()->poiCardBuilds = poiCardBuilds_;
  made_.fetch_add(1, std::memory_order_relaxed);
  return vitrel::SmartPtr<BaseLabelItem>(item.Get());
}

// Sets both zoom bounds to the same level, so moving a label from 16 to 17 replaces its range
// instead of widening it.
void ViewLabelComponent::UpdateDepthLabel(BaseLabelItem* item, int32_t level) {
  PointLabelItem* own = Own(item);
  if (own == nullptr) return;
  own->SetMinZoom(static_cast<float>(level));
  own->SetMaxZoom(static_cast<float>(level));
}

// The first key is the icon and the second its background; further keys are ignored. An empty list
// leaves the current icon as it is.
void ViewLabelComponent::SetIcons(BaseLabelItem* item, const std::vector<uint16_t>& icons) {
  PointLabelItem* own = Own(item);
  if (own == nullptr || icons.empty()) return;
  own->component()->entries().setIconKey(icons[0], false);
  if (icons.size() > 1) own->component()->entries().setIconBackgroundKey(icons[1], false);
}

// Lines are appended, not replaced, so they follow the order of the calls, including lines added
// by SetNames, and a repeated call repeats them.
void ViewLabelComponent::AddSubText(BaseLabelItem* item, const std::vector<maco::LabelName>& names) {
  PointLabelItem* own = Own(item);
  if (own == nullptr) return;
  for (const maco::LabelName& name : names) {
    if (!name.text.empty()) own->component()->entries().binder.appendDescription(name.text);
  }
}

// The first entry becomes both the drawn text and the item's name, even when it is empty; later
// entries become description lines unless empty. For example, "Museum", "", "Gallery" gives the
// text "Museum" and one description, "Gallery".
void ViewLabelComponent::SetNames(BaseLabelItem* item, const std::vector<maco::LabelName>& names, int16_t /*level*/,
                                  bool /*foreign*/) {
  PointLabelItem* own = Own(item);
  if (own == nullptr || names.empty()) return;
  own->SetUtf8Text(names[0].text.c_str(), nullptr, false, nullptr);
  own->name = names[0].text;
  for (size_t i = 1; i < names.size(); ++i) {
    if (!names[i].text.empty()) own->component()->entries().binder.appendDescription(names[i].text);
  }
}

void ViewLabelComponent::SetPosition(BaseLabelItem* item, double x, double y) {
  if (PointLabelItem* own = Own(item)) own->SetWorldPosition(x, y, 0.0f);
}

void ViewLabelComponent::SetRotationOrScale(BaseLabelItem* item, float value) {
  if (PointLabelItem* own = Own(item)) own->rotationOrScale = value;
}

void ViewLabelComponent::SetMetricCode(BaseLabelItem* item, const char* code) {
  if (PointLabelItem* own = Own(item)) own->metricCode = code != nullptr ? code : "";
}

// Copies the label's state at the time of the call, so names and position have to be set before
// it. Old record names are dropped even if the label has no card name, but a foreign item leaves
// the record untouched.
void ViewLabelComponent::Complete(BaseLabelItem* item, maco::LabelRecord* record) {
  PointLabelItem* own = Own(item);
  if (own == nullptr || record == nullptr) return;
  std::string card_name;
  record->names.clear();
  if (own->names().GetCardName(&card_name)) record->names.push_back(maco::LabelName{std::string(), card_name});
  record->x = own->world_x;
  record->y = own->world_y;
}

// No text style is prepared ahead here; styles are found by key pair in GetLabelStyle.
int32_t ViewLabelStyleTable::PrepareTextStyle(int32_t /*style_index*/, uint32_t /*word_a*/, uint32_t /*word_b*/) {
  return kNoStyleIndex;
}

// Highlighting wins over low device: a highlighted label in a low-device view takes the
// highlighted variant.
uint16_t ViewLabelStyleTable::VariantOf(bool highlighted, bool low_device) {
  if (highlighted) return kLabelStyleVariantHighlighted;
  return low_device ? kLabelStyleVariantLowDevice : kLabelStyleVariantPlain;
}

// Makes a new style object per call, or returns null if the provider does not know the key pair.
// The level plays no part here; it is checked when the label is made.
vitrel::SmartPtr<maco::PointLabelStyle> ViewLabelStyleTable::GetLabelStyle(uint16_t id_a, uint16_t id_b,
                                                                           bool highlighted, int32_t /*level*/,
                                                                           bool low_device) {
  if (provider_ == nullptr) return vitrel::SmartPtr<maco::PointLabelStyle>();
  const int32_t index = provider_->GetStyleIndex(maco::StyleKeyOf(id_a, id_b));
  if (index == kNoStyleIndex) return vitrel::SmartPtr<maco::PointLabelStyle>();
  auto style = vitrel::MakeSmart<ViewPointLabelStyle>();
  style->key_a = id_a;
  style->key_b = id_b;
  // This is the variant asked for, kept even if the style has none of its own; the plain style is
  // then used when the label is made.
  style->variant = VariantOf(highlighted, low_device);
  const vitrel::SmartPtr<maco::LabelStyleHolder> holder = provider_->GetStyleRecordForVariant(index, style->variant);
  // Only a holder that exists and has a nonzero status suppresses the label; a missing holder does
  // not.
  style->suppressed = holder && holder->status != 0;
  return vitrel::SmartPtr<maco::PointLabelStyle>(style.Get());
}

ViewCardIcons::ViewCardIcons(zrc::IMapTextureCache* cache) : cache_(cache) {}

ViewCardIcons::~ViewCardIcons() = default;

// Meant to be called again each frame until it returns a texture. A URI is either in loading_
// while its load runs, in failed_ once it has failed, or in neither. Null means no icon yet or
// none at all, and callers can't tell which.
vitrel::SmartPtr<vitrel::Texture> ViewCardIcons::CardIcon(const std::string& uri) {
  if (cache_ == nullptr || uri.empty() || failed_.count(uri) != 0) return vitrel::SmartPtr<vitrel::Texture>();
  vitrel::SmartPtr<zrc::CZvMapTexture> texture;
  auto loading = loading_.find(uri);
  if (loading != loading_.end()) {
    texture = loading->second;
  } else {
    zrc::CZvTexParamsEx params;
    params.textureId = StringToHashKey(uri);
    texture = cache_->GenerateTextureAsync(uri, params, zrc::IMapTextureCache::kResTypeImage);
  }
  // A failure is remembered for the life of this object, so later frames return early and do not
  // start the load again.
  if (!texture || texture->IsFailed()) {
    loading_.erase(uri);
    failed_.insert(uri);
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  vitrel::SmartPtr<vitrel::TextureResource> resource = texture->GetTexture();
  vitrel::SmartPtr<vitrel::Texture> made = resource ? resource->GetTexture() : vitrel::SmartPtr<vitrel::Texture>();
  // The load may still be running, or its resource may have no texture yet. Holding the handle in
  // loading_ lets the next call poll it without a new request to the cache.
  if (!made) {
    loading_[uri] = texture;
    return made;
  }
  // A finished icon is not kept here, so the next call for it goes to the cache again.
  loading_.erase(uri);
  return made;
}

// Gives null when the framework has no label services or its label component is of another class.
IStandardCardLabels* StandardCardLabelsOf(const vitrel::Framework* framework) {
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  auto* component = services != nullptr ? dynamic_cast<ViewLabelComponent*>(services->labels) : nullptr;
  return component != nullptr ? component->GetCardLabels() : nullptr;
}

// The other members are built from provider_.get(), so provider_ must be declared before them in
// the class: members are initialised in declaration order. The labels service stays unset until
// Install, which needs the framework.
ViewPointLabels::ViewPointLabels(int64_t style_id)
    : provider_(std::make_unique<maco::LabelStyleProvider>(style_id)),
      styles_(std::make_unique<ViewLabelStyleTable>(provider_.get())),
      // Standard cards find their keys and records in the label text
      // styles of the style the view shows, as the labels do.
      cardLabels_(std::make_unique<StandardCardLabelMaker>(provider_.get(), ViewCardStyleKeys(provider_.get()),
                                                           ViewCardStyleRecords(provider_.get()))),
      poiCards_(std::make_unique<ViewPoiCardPass>()) {
  services_.styles = styles_.get();
}

// Takes the callbacks bound to this object off the framework before the members go. The framework
// must therefore still exist here unless Uninstall has already run.
ViewPointLabels::~ViewPointLabels() { Uninstall(); }

// Refuses null and a second installation; Uninstall has to come first, even for the same
// framework.
bool ViewPointLabels::Install(vitrel::Framework* framework) {
  if (framework == nullptr || framework_ != nullptr) return false;
  component_ = std::make_unique<ViewLabelComponent>(framework, provider_.get());
  component_->SetCardLabels(cardLabels_.get());
  component_->SetPoiCardBuilds(poiCards_.get());
  component_->SetNameSources(multiNames_, chineseBreaks_);
  services_.labels = component_.get();
  // On failure framework_ is still null, so Uninstall has nothing to undo and Install can be tried
  // again.
  if (!maco::SetPointLabelServices(framework, &services_)) {
    services_.labels = nullptr;
    component_.reset();
    return false;
  }
  // Must be set before EnsureCardText, which returns at once while it is null.
  framework_ = framework;
  // The card text renderer is made before the first layout pass that can
  // draw with it (the view's render system may come after Install), and
  // its atlas goes up after every layout pass.
  EnsureCardText();
  framework->AddNodeList(vitrel::kNodeListAfterCull,
                         vitrel::StateObserver::Bind(this, &ViewPointLabels::EnsureCardText));
  framework->AddNodeList(vitrel::kNodeListAfterLayout,
                         vitrel::StateObserver::Bind(this, &ViewPointLabels::OnFrameLaidOut));
  return true;
}

// Runs at installation and after every cull, so a render system or glyph engine that appears late
// is picked up by a later frame.
void ViewPointLabels::EnsureCardText() {
  if (framework_ == nullptr) return;
  // The frame's occlusion tester, looked up once for all its cards.
  services_.occlusion = maco::FindOcclusionTester(framework_);
  vitrel::RenderSystem* rs = framework_->GetRenderSystem();
  // Also true when the render system has gone away. Moving the renderer out leaves cardText_ null,
  // which lets the next step make one for the new system.
  if (cardText_ != nullptr && cardTextSystem_ != rs) {
    // A renderer of another render system is not offered any more; cards
    // drawn with it may still hold it, so it is kept.
    retiredCardText_.push_back(std::move(cardText_));
    cardTextSystem_ = nullptr;
  }
  if (cardText_ == nullptr && rs != nullptr && glyph::GlyphEngine::getContext(maco::kCardTextGlyphEngine) != nullptr) {
    // Its pages are traced as the map's glyph atlas textures.
    cardText_ = zrc::CreateGlyphRenderer(maco::kCardTextGlyphEngine, rs, framework_->GetResourceQueue(),
                                         zrc::GlyphPixelBufferCreator::kTextureTraceId);
    cardTextSystem_ = cardText_ != nullptr ? rs : nullptr;
  }
  services_.cardText = cardText_.get();
}

// Does nothing if not installed, so repeated calls are harmless. The component stays alive until
// the next Install replaces it or this object is destroyed.
void ViewPointLabels::Uninstall() {
  if (framework_ == nullptr) return;
  framework_->RemoveNodeList(vitrel::kNodeListAfterCull,
                             vitrel::StateObserver::Bind(this, &ViewPointLabels::EnsureCardText));
  framework_->RemoveNodeList(vitrel::kNodeListAfterLayout,
                             vitrel::StateObserver::Bind(this, &ViewPointLabels::OnFrameLaidOut));
  services_.cardText = nullptr;
  services_.occlusion = nullptr;
  // Clears the slot only if it still points to this object's services, so that another set
  // installed since then stays in place.
  if (maco::GetPointLabelServices(framework_) == &services_) maco::SetPointLabelServices(framework_, nullptr);
  framework_ = nullptr;
}

// The values are stored as well as forwarded, because Install makes a new component and passes
// them on to it.
void ViewPointLabels::SetNameSources(const MultiNameProvider* multiNames, bool chineseBreaks) {
  multiNames_ = multiNames;
  chineseBreaks_ = chineseBreaks;
  if (component_) component_->SetNameSources(multiNames, chineseBreaks);
}

namespace {

const ViewLabelComponent* InstalledComponent(const vitrel::Framework* framework) {
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  return services != nullptr ? dynamic_cast<const ViewLabelComponent*>(services->labels) : nullptr;
}

}  // namespace

const MultiNameProvider* ViewMultiNamesOf(const vitrel::Framework* framework) {
  const ViewLabelComponent* component = InstalledComponent(framework);
  return component != nullptr ? component->GetMultiNames() : nullptr;
}

// False is also the answer when no component of this class is installed.
bool ViewChineseBreaksOf(const vitrel::Framework* framework) {
  const ViewLabelComponent* component = InstalledComponent(framework);
  return component != nullptr && component->GetChineseBreaks();
}

// A new cache starts with fresh loading and failure records, so icons that failed before are tried
// again. Null turns card icons off.
void ViewPointLabels::SetIconCache(zrc::IMapTextureCache* cache) {
  icons_ = cache != nullptr ? std::make_unique<ViewCardIcons>(cache) : nullptr;
  services_.icons = icons_.get();
}

void ViewPointLabels::OnFrameLaidOut() {
  // The cards the frame's labels queued get their layouts for the next
  // frame.
  poiCards_->process();
  if (services_.cardText != nullptr) services_.cardText->uploadTextures();
  // The tester belongs to this frame only; EnsureCardText looks it up again after the next cull.
  services_.occlusion = nullptr;
}

}  // namespace veld
