/*
 * Turns a card style and a label's data into layouts, applies them to a card component and shares
 * the result by card id. buildPoiCard is the entry: a cached result is applied at once, otherwise
 * compose builds the template text, its hash, the bindings and the layouts per side, and apply
 * hands them to the card. Sub-cards are woven into the main template with prefixed ids, and their
 * bindings use the same prefix to reach their views. CardCache holds finished results, the claims
 * on ids being built, and the templates kept by content hash.
 */
#include "map_modules/components/card_poi/poi_card_markup.h"

#include <stdio.h>
#include <string.h>
#include <tinyxml2.h>

#include "glyph/text/string_hash_key.h"
#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/map_card_component.h"
#include "style/card/card_style_table.h"

namespace veld {

namespace {

constexpr const char kIdOpening[] = "id=\"";
constexpr const char kPlaceholderOpening[] = "=\"${";
// The element a replacement is parsed inside; a name no template uses.
constexpr const char kFragmentElement[] = "poi-fragment";
constexpr const char kNameBackground[] = "name_bg";
constexpr const char kFillColour[] = "fillcolor";
constexpr const char kBackgroundColour[] = "background-color";
// The multi-card build lays its layouts out at half the card's density.
constexpr float kPoiLayoutScale = 2.0f;

// Leaves at most kPoiStyleTextBytes - 1 bytes, the same length that PoiColourStyle can fit into
// its buffer beside the terminator.
std::string Cut(std::string text) {
  if (text.size() >= kPoiStyleTextBytes) text.resize(kPoiStyleTextBytes - 1);
  return text;
}

void Hash(HashState& state, const std::string& text) {
  HashString64(text.data(), static_cast<int32_t>(text.size()), &state);
}

// `prefix` after every occurrence of `marker` in `text`.
void InsertAfterEach(std::string& text, const std::string& marker, const std::string& prefix) {
  size_t at = text.find(marker);
  while (at != std::string::npos) {
    text.insert(at + marker.size(), prefix);
    // Resumes behind the inserted prefix, so a prefix that contained the marker would not be
    // matched again.
    at = text.find(marker, at + marker.size() + prefix.size());
  }
}

// The sub-cards that take part: (key, prefix, style) for each key with a
// safe key and name and a style.
struct SubCard {
  std::string key;
  // Key and name joined with dots: key "left" and name "tag" give "left.tag.", and the sub-card's
  // view "icon" becomes "left.tag.icon".
  std::string prefix;
  // Points into the context's subCards, so the list must not outlive the context's hold on the
  // styles.
  const PoiCardStyle* style;
};

std::vector<SubCard> UsableSubCards(const PoiCardBuildContext& c) {
  std::vector<SubCard> out;
  for (const auto& entry : c.subCards) {
    if (!entry.second) continue;
    const auto name = c.subCardNames.find(entry.first);
    if (name == c.subCardNames.end()) continue;
    // Both parts end up inside id attributes of the template text, where a quote or bracket would
    // break the markup.
    if (!IsSafePoiIdPart(entry.first) || !IsSafePoiIdPart(name->second)) continue;
    out.push_back({entry.first, entry.first + "." + name->second + ".", entry.second.get()});
  }
  return out;
}

// The style text with each placeholder replaced by its first value.
std::string ResolvePlaceholders(const PoiCardBuildContext& c, std::string text) {
  for (size_t i = 0; i < c.placeholderKeys.size() && i < c.placeholderValues.size(); ++i) {
    const std::string& key = c.placeholderKeys[i];
    // An empty key would match at every position and the loop below would not end.
    if (key.empty() || c.placeholderValues[i].empty()) continue;
    const std::string& value = c.placeholderValues[i].front();
    size_t at = text.find(key);
    while (at != std::string::npos) {
      text.replace(at, key.size(), value);
      // Continues after the inserted value, so a value that contains its own key is not expanded
      // again. Keys later in the list can still match inside it.
      at = text.find(key, at + value.size());
    }
  }
  return text;
}

// The style texts of a style's items into the hash and the pairs.
void CollectStyles(const PoiCardBuildContext& c, const PoiCardStyle& style, const std::string& prefix, HashState& hash,
                   std::vector<PoiCardBinding>& pairs) {
  for (const auto& item : style.items) {
    if (!item) continue;
    const auto it = item->attributes.find("style");
    if (it == item->attributes.end()) continue;
    Hash(hash, item->name);
    std::string value = ResolvePlaceholders(c, it->second);
    Hash(hash, value);
    pairs.push_back({card::kDispatchStyle, prefix + item->name, std::move(value)});
  }
}

void BindContent(const PoiCardBuildContext& c, const PoiCardStyle& style, const std::string& prefix,
                 std::vector<PoiCardBinding>& out) {
  static const std::pair<const char*, int32_t> kKinds[] = {
      {"text", card::kDispatchText},     {"animation", card::kDispatchAnimation}, {"style3d", card::kDispatchStyle3d},
      {"data", card::kDispatchExternal}, {"value", card::kDispatchProgress},
  };
  for (const auto& item : style.items) {
    if (!item) continue;
    const std::string viewId = prefix + item->name;
    for (const auto& attribute : item->attributes) {
      if (attribute.first == "src") {
        // Overrides are looked up by the full view id, so an "icon" override reaches the main
        // card's icon and not a sub-card's "left.tag.icon".
        const auto o = c.sourceOverrides.find(viewId);
        out.push_back({card::kDispatchSource, viewId, o != c.sourceOverrides.end() ? o->second : attribute.second});
        continue;
      }
      for (const auto& kind : kKinds) {
        if (attribute.first == kind.first) out.push_back({kind.second, viewId, attribute.second});
      }
    }
  }
}

// Everything a layout binds after its inflation (steps of one layout).
void BindLayout(const PoiCardBuildContext& c, const std::vector<SubCard>& subs, const std::string& fillText,
                const std::string& backgroundText, std::vector<PoiCardBinding>& out) {
  for (const SubCard& sub : subs) BindContent(c, *sub.style, sub.prefix, out);
  BindContent(c, *c.style, std::string(), out);
  if (c.colourMode != kPoiColourModeNone) {
    if (!fillText.empty()) out.push_back({card::kDispatchStyle, kNameBackground, fillText});
    if (!backgroundText.empty()) out.push_back({card::kDispatchStyle, kNameBackground, backgroundText});
    if (!c.widgetColours.empty() && !c.subCardNames.empty()) {
      for (const auto& widget : c.widgetColours) {
        const auto name = c.subCardNames.find(widget.first);
        if (name == c.subCardNames.end()) continue;
        if (!IsSafePoiIdPart(widget.first) || !IsSafePoiIdPart(name->second)) continue;
        // Builds the same key.name. prefix as UsableSubCards, so the colour lands on the
        // background view of that sub-card.
        out.push_back({card::kDispatchStyle, widget.first + "." + name->second + "." + kNameBackground,
                       PoiColourStyle(kBackgroundColour, widget.second)});
      }
    }
  }
  for (const auto& update : c.styleUpdates) out.push_back({card::kDispatchStyle, update.first, update.second});
  for (const auto& update : c.valueUpdates) out.push_back({card::kDispatchProgress, update.first, update.second});
}

}  // namespace

// Colours without alpha bits count as opaque: 0x336699 with name "fillcolor" gives
// "fillcolor:#FF336699;", while 0x80336699 keeps its alpha and gives "#80336699". A fully
// transparent colour can therefore not be expressed.
std::string PoiColourStyle(const char* name, uint32_t argb) {
  const uint32_t alpha = argb < 0x1000000u ? 0xFFu : argb >> 24;
  char buffer[kPoiStyleTextBytes];
  snprintf(buffer, sizeof(buffer), "%s:#%.2X%.2X%.2X%.2X;", name, alpha, (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu,
           argb & 0xFFu);
  return buffer;
}

// A closing parenthesis would end url( early and a semicolon would end the declaration, so both
// are percent-encoded: "a;b)" gives "background-image:url(a%3Bb%29)".
std::string PoiBackgroundImageStyle(const std::string& url) {
  std::string text = "background-image:url(";
  for (char ch : url) {
    if (ch == ')') {
      text += "%29";
    } else if (ch == ';') {
      text += "%3B";
    } else {
      text += ch;
    }
  }
  text += ")";
  return Cut(std::move(text));
}

// Rejects the characters that could close an attribute value or start a tag or entity. Empty text
// passes.
bool IsSafePoiIdPart(const std::string& text) { return text.find_first_of("\"<>&") == std::string::npos; }

// Style id 0 means the table itself; any other id is looked up in its child table alone, with no
// fallback to the parent. Null when the table, the child or the entry is missing.
const std::string* FindPoiTemplate(const CZvCardStyleTable* table, const std::string& name, uint16_t styleId) {
  if (table == nullptr) return nullptr;
  if (styleId == 0) return table->findEntry(name);
  const auto child = table->childTable(styleId, false);
  return child ? child->findEntry(name) : nullptr;
}

// No code and an unknown code differ: the first gives kPoiSideNone, the second counts as centre.
int32_t PoiCardMarkup::requestedSide(int32_t sideCode) {
  switch (sideCode) {
    case kPoiSideCodeNone:
      return kPoiSideNone;
    case kPoiSideCodeTop:
      return kPoiSideTop;
    case kPoiSideCodeRight:
      return kPoiSideRight;
    case kPoiSideCodeBottom:
      return kPoiSideBottom;
    case kPoiSideCodeLeft:
      return kPoiSideLeft;
    default:
      return kPoiSideCentre;
  }
}

int32_t PoiCardMarkup::sideSuffix(int32_t defaultSide, std::string& suffix, bool flipped) {
  // Both tables are indexed by the side constants, so their order must stay bottom, right, top,
  // left, matching the constants' values from 0.
  static const char* const kSuffixes[] = {"_bottom", "_right", "_top", "_left"};
  static const int32_t kOpposite[] = {kPoiSideTop, kPoiSideLeft, kPoiSideBottom, kPoiSideRight};
  // A side outside the four has no opposite, so `flipped` has no effect and the centre is
  // returned.
  if (defaultSide < kPoiSideBottom || defaultSide > kPoiSideLeft) {
    suffix = "_center";
    return kPoiSideCentre;
  }
  const int32_t side = flipped ? kOpposite[defaultSide] : defaultSide;
  suffix = kSuffixes[side];
  return side;
}

// Works in three steps: prefix the sub-card templates, read from the main style which element
// hosts which sub-card, then fill those elements. `out` is written only if at least one host was
// filled; on false the caller goes on with the plain template.
bool PoiCardMarkup::insertPendants(const std::string& text, const PoiCardBuildContext& c, std::string& out) {
  if (c.subCardNames.empty() || !c.style || c.subCards.empty()) return false;
  std::vector<std::pair<std::string, std::string>> subTexts;
  for (const SubCard& sub : UsableSubCards(c)) {
    const std::string* subTemplate = FindPoiTemplate(c.styleTable, sub.style->name, sub.style->styleId);
    if (subTemplate == nullptr) continue;
    std::string t = *subTemplate;
    // Ids and placeholders get the same prefix, which keeps equal names in two sub-cards apart.
    // With "left.tag." the text id="icon" becomes id="left.tag.icon", and text="${title}" becomes
    // text="${left.tag.title}".
    InsertAfterEach(t, kIdOpening, sub.prefix);
    InsertAfterEach(t, kPlaceholderOpening, sub.prefix);
    subTexts.emplace_back(sub.key, std::move(t));
  }
  if (subTexts.empty()) return false;
  std::map<std::string, std::string> pendants;
  for (const auto& item : c.style->items) {
    if (!item) continue;
    const auto it = item->attributes.find("pendant");
    if (it == item->attributes.end()) continue;
    const std::string& value = it->second;
    const size_t colon = value.find(':');
    // A pendant value must have exactly one colon, sub-card key before it and host element id
    // after it: "left:slot" puts sub-card "left" into the element "slot". Other forms are ignored,
    // and a repeated key keeps its last host.
    if (colon == std::string::npos || value.find(':', colon + 1) != std::string::npos) continue;
    pendants[value.substr(0, colon)] = value.substr(colon + 1);
  }
  std::string result = text;
  bool replaced = false;
  for (const auto& sub : subTexts) {
    const auto pendant = pendants.find(sub.first);
    if (pendant == pendants.end()) continue;
    const std::string element = std::string(kIdOpening) + pendant->second + "\"";
    // The match is literal: the host must be self-closing, with the id as its last attribute and
    // one space before the slash. It is reopened and closed with a div end tag, so it has to be a
    // div.
    const std::string empty = element + " />";
    const size_t at = result.find(empty);
    if (at == std::string::npos) continue;
    result.replace(at, empty.size(), element + " >" + sub.second + "</div>");
    replaced = true;
  }
  if (replaced) out = std::move(result);
  return replaced;
}

// Swaps the first empty div with the marker id for the given markup. The div must be written
// exactly as built here, with no other attribute or space. On false `out` is untouched; empty
// markup is accepted and simply removes the marker.
bool PoiCardMarkup::replaceMarkerDiv(const PoiDivReplacement& r, const std::string& text, std::string& out) {
  if (r.markerId.empty()) return false;
  const std::string marker = "<div id=\"" + r.markerId + "\"></div>";
  const size_t at = text.find(marker);
  if (at == std::string::npos) return false;
  // The replacement must stand as elements of its own: markup that does
  // not parse inside one element would reach into the template.
  const std::string fragment = std::string("<") + kFragmentElement + ">" + r.markup + "</" + kFragmentElement + ">";
  tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(fragment.data(), fragment.size()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* root = document.RootElement();
  // Markup that closes the wrapper and opens another one parses without error but leaves two
  // top-level elements, which the sibling checks turn down.
  if (root == nullptr || strcmp(root->Name(), kFragmentElement) != 0 || root->NextSibling() != nullptr ||
      root->PreviousSibling() != nullptr) {
    return false;
  }
  out = text;
  out.replace(at, marker.size(), r.markup);
  return true;
}

// Null only without a style. When the main template is not found, the result has its flags and
// placeholders but no layouts and no bindings. Otherwise it holds one layout if the requested side
// is the default one or the style is one-sided, else two.
std::shared_ptr<PoiCardResult> PoiCardMarkup::compose(const PoiCardBuildContext& c) {
  if (!c.style) return nullptr;
  const PoiCardStyle& style = *c.style;
  auto result = std::make_shared<PoiCardResult>();
  result->twoSided = c.twoSidedAllowed && style.twoSided;
  result->openCascade = c.openCascade;
  result->hideUnresolved = c.cardMode == kPoiCardModeHideUnresolved;
  std::string fillText;
  std::string backgroundText;
  if (c.colourMode != kPoiColourModeNone) {
    if (c.fillColour != 0) fillText = PoiColourStyle(kFillColour, c.fillColour);
    if (c.backgroundColour != 0) backgroundText = PoiColourStyle(kBackgroundColour, c.backgroundColour);
  }
  for (size_t i = 0; i < c.placeholderKeys.size() && i < c.placeholderValues.size(); ++i) {
    if (c.placeholderValues[i].empty()) continue;
    const std::string binding = i < c.placeholderBindings.size() ? c.placeholderBindings[i] : std::string();
    result->placeholders.push_back({c.placeholderKeys[i], c.placeholderValues[i], binding});
  }
  const std::string* base = FindPoiTemplate(c.styleTable, style.name, style.styleId);
  if (base == nullptr) return result;

  // The composed text and its hash (shared by every layout).
  std::string text;
  if (!insertPendants(*base, c, text)) text = *base;
  std::string marked;
  // Runs after the pendants, so a marker div that came in with a sub-card's template can be
  // replaced too.
  if (replaceMarkerDiv(c.divReplacement, text, marked)) text = std::move(marked);
  const std::vector<SubCard> subs = UsableSubCards(c);
  HashState hash;
  Hash(hash, text);
  std::vector<PoiCardBinding> styles;
  for (const SubCard& sub : subs) CollectStyles(c, *sub.style, sub.prefix, hash, styles);
  CollectStyles(c, style, std::string(), hash, styles);
  // Density enters the hash in whole thousandths: 1.5 is hashed as "1500", and differences below a
  // thousandth may share a template.
  Hash(hash, std::to_string(static_cast<int64_t>(c.density * 1000.0f)));

  result->bindings = styles;
  // Appended behind the style texts, so the label's own style updates are dispatched after the
  // styles of the template.
  BindLayout(c, subs, fillText, backgroundText, result->bindings);

  PoiCardLayout layout;
  layout.text = text;
  layout.anchor[0] = static_cast<float>(style.anchor[0]);
  layout.anchor[1] = static_cast<float>(style.anchor[1]);
  const int32_t requested = requestedSide(c.sideCode);
  // The default side is wanted, so a single layout is enough, even for a two-sided style. Its hash
  // does not take in the side suffix.
  if (requested == style.defaultSide) {
    sideSuffix(style.defaultSide, layout.id, false);
    layout.hash = MakeLabelKey(hash);
    layout.measured = true;
    layout.standalone = true;
    result->layouts.push_back(layout);
    return result;
  }
  // Only top over a bottom default and left over a right default count as a flip. A top default
  // with bottom requested still gets both layouts, but no preset.
  const bool flip = style.twoSided && ((requested == kPoiSideTop && style.defaultSide == kPoiSideBottom) ||
                                       (requested == kPoiSideLeft && style.defaultSide == kPoiSideRight));
  const int32_t count = style.twoSided ? 2 : 1;
  int32_t flippedIndex = -1;
  for (int32_t i = 0; i < count; ++i) {
    PoiCardLayout side = layout;
    const int32_t code = sideSuffix(style.defaultSide, side.id, i == 1);
    // The hash state runs on from side to side, so the second key covers both suffixes and differs
    // from the first.
    Hash(hash, side.id);
    side.hash = MakeLabelKey(hash);
    const bool topOrLeft = code == kPoiSideTop || code == kPoiSideLeft;
    if (!result->twoSided) {
      side.measured = true;
    } else if (topOrLeft) {
      // Names the layout before this one. With a bottom default the top side has i = 1 and
      // attaches to layout 0; with a top default it comes first and gets -1.
      side.attachIndex = i - 1;
    } else {
      side.measured = true;
      side.standalone = true;
      // The card is to start on the opposite side, so the default side gives up its placement
      // flag.
      if (flip && (code == kPoiSideBottom || code == kPoiSideRight)) side.placement = false;
    }
    // For a bottom default with top requested this ends as 1, which becomes the preset index
    // below.
    if (topOrLeft) flippedIndex = i;
    result->layouts.push_back(side);
  }
  // Only a card that keeps both sides together starts on the flipped one.
  if (flip && result->twoSided) result->presetIndex = flippedIndex;
  return result;
}

void PoiCardMarkup::apply(const PoiCardResult& result, CMapCardComponent& card, ICardTemplateCache* cache) {
  CardMarkerLayout layout;
  layout.density = kPoiLayoutScale;
  // The two sides of a two-sided card share one label card item.
  layout.withAnchors = result.twoSided;
  // The card stays on the side it starts on.
  if (result.twoSided) layout.defaultItem = result.presetIndex;
  for (const PoiCardLayout& l : result.layouts) {
    layout.xmls.push_back(l.text);
    layout.anchors.emplace_back(l.anchor[0], l.anchor[1]);
    // Templates are kept by the content hash (the text with its styles
    // and density).
    layout.templateKeys.push_back(l.hash);
  }
  // Empty on the first build, since buildPoiCard fills it after this call; a cached result brings
  // the layout of the card that was built first.
  layout.result = result.layout;
  card.setLayoutXMLs(layout, cache, [&result](card::MapCardWrapper& wrapper, size_t index) {
    if (index >= result.layouts.size()) return;
    const PoiCardLayout& l = result.layouts[index];
    wrapper.setId(l.id);
    wrapper.setStandalone(l.standalone);
    wrapper.setPlacementFlag(l.placement);
    // -2 stands for no attachment and leaves the wrapper as it is, whereas -1 is a value that is
    // passed on.
    if (l.attachIndex != -2) wrapper.setAttachIndex(l.attachIndex);
    for (const PoiCardBinding& b : result.bindings) wrapper.dispatch(b.viewId, b.value, b.kind, nullptr, nullptr);
    for (const PoiCardPlaceholder& p : result.placeholders) {
      wrapper.applyParam(p.key, p.values.data(), p.values.size(), card::kParamAllKinds, nullptr);
    }
    // Comes last, once the bindings and placeholders have had their chance to resolve the views.
    if (result.hideUnresolved) wrapper.hideUnresolvedViews();
  });
  if (result.presetIndex >= 0) card.selectLayout(result.presetIndex);
}

// Returns the cached result if there is one, even for a full request. Without one, a light request
// or a missing style gives null and stores nothing. The card is optional: with none, the result is
// composed and cached but not applied.
PoiCardResultRef PoiCardMarkup::buildPoiCard(PoiCardBuildContext& c, bool useCardCache) {
  if (useCardCache && c.cache != nullptr && c.cache->has(c.cardId)) {
    PoiCardResultRef cached = c.cache->get(c.cardId);
    if (cached && c.card != nullptr) apply(*cached, *c.card, c.cache);
    return cached;
  }
  if (c.light || !c.style) return nullptr;
  std::shared_ptr<PoiCardResult> result = compose(c);
  if (c.card != nullptr) {
    apply(*result, *c.card, c.cache);
    // Later cards of the id take over this card's layout.
    result->layout = MapCardLayoutResult::take(c.card->layouts(), c.card->layoutEnv());
  }
  // Stored after the layout has been taken, so whoever finds the id in the cache also gets the
  // finished layout.
  if (c.cache != nullptr) c.cache->put(c.cardId, result);
  return result;
}

bool CardCache::has(uint64_t cardId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cards_.count(cardId) != 0;
}

PoiCardResultRef CardCache::get(uint64_t cardId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = cards_.find(cardId);
  return it != cards_.end() ? it->second : nullptr;
}

// Replaces an earlier result of the id. The claim is not touched and stays until release.
void CardCache::put(uint64_t cardId, PoiCardResultRef result) {
  std::lock_guard<std::mutex> lock(mutex_);
  cards_[cardId] = std::move(result);
}

// Test and insert happen under one lock, so of two callers with the same id just one gets true.
// The winner has to call release, or the id stays pending.
bool CardCache::claim(uint64_t cardId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cards_.count(cardId) != 0 || pending_.count(cardId) != 0) return false;
  pending_.insert(cardId);
  return true;
}

// Releasing an id that is not pending does nothing. If no result was put in the meantime, the id
// can be claimed again.
void CardCache::release(uint64_t cardId) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.erase(cardId);
}

bool CardCache::isPending(uint64_t cardId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.count(cardId) != 0;
}

// Null when no template is kept under the key.
vitrel::SmartPtr<card::MapCardWrapper> CardCache::lookupTemplate(uint64_t key) {
  const auto it = templates_.find(key);
  return it != templates_.end() ? it->second : nullptr;
}

void CardCache::storeTemplate(uint64_t key, vitrel::SmartPtr<card::MapCardWrapper> wrapper) {
  templates_[key] = std::move(wrapper);
}

}  // namespace veld
