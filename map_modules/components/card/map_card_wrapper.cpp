/*
 * Finds views in an inflated card tree and changes, measures or describes them for the map. The
 * tree walks are free functions that start from the card's root, take children in their stored
 * order and stop descending past kMaxViewDepth; the wrapper's methods first check that there is a
 * root. Settings kept in the wrapper are handed to the card when getCard() makes it, so they
 * outlive a card dropped by a failed inflate(). Inflation has to come first, and measure() after
 * content changes and hiding, because the content rectangle is computed only there.
 */
#include "map_modules/components/card/map_card_wrapper.h"

#include <algorithm>

#include "glyph/resource/uri.h"
#include "map_modules/components/card/card_text_format.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/layout_inflator.h"
#include "qtk/dyobj.h"

namespace veld {
namespace card {

namespace {

constexpr char kPlaceholderOpen[] = "${";
constexpr char kTextFormatAttribute[] = "text_format";
constexpr char kNumExpressionAttribute[] = "num_expression";
constexpr char kAnimationShow[] = "show";
constexpr char kAnimationClick[] = "click";
constexpr char kTapIdMember[] = "div";
constexpr char kTapIdsMember[] = "divs";
// Hit tests of taps try the last created (topmost) views first.
constexpr bool kTapHitOrder = false;

using qtk::dyobj::Dyobj;

// Looks for the opening mark alone, so a placeholder without its closing brace counts too.
bool HasPlaceholder(const std::string& text) { return text.find(kPlaceholderOpen) != std::string::npos; }

// Equal and not empty, or both remote images with the URL beginning with
// the key.
bool UrlMatches(const std::string& url, const std::string& key) {
  if (!key.empty() && url == key) return true;
  // The prefix test works one way: a 20-character key matches a 26-character URL that begins with
  // it, but a URL shorter than its key compares unequal.
  return zrc::UriIsHttpOrGlobalImage(url) && zrc::UriIsHttpOrGlobalImage(key) && url.compare(0, key.size(), key) == 0;
}

// Callers cast to Label on the strength of this test, so a type added here must derive from Label.
bool TakesTextParam(const View* view) { return view->getType() == kViewLabel || view->getType() == kViewRichText; }

// The spans are rebuilt from the markup: the old ones go before the parse, and the change is
// marked only when the new ones are in place.
void SetRichText(RichText* view, const std::string& text) {
  view->setText(text);
  view->clearSpans();
  LayoutInflator(view->getContext()).parseRichTextMarkup(text, view);
  view->markSpansChanged();
}

// Borrows the arguments of one applyParam() call and must not outlive it; `changes` collects the
// bit of the kind that took the value.
struct ParamMatch {
  const std::string& key;
  const std::string* values;
  size_t count;
  uint32_t mask;
  uint32_t changes = 0;
};

// The parameter on `view` itself; true when it took it.
bool ApplyParamToView(View* view, ParamMatch& match) {
  // Relies on applyParam() having refused a null or empty value list.
  const std::string& value = match.values[0];
  // The kinds are tried in a fixed order and the first match returns, so one call changes one
  // property even if the key also fits another. A background match, for example, leaves a label's
  // equal text alone.
  if ((match.mask & kParamBackground) != 0 && UrlMatches(view->look().getBackgroundImageUrl(), match.key)) {
    view->setBackgroundImage(value, 0);
    match.changes |= kParamBackground;
    return true;
  }
  const int32_t type = view->getType();
  if ((match.mask & kParamText) != 0 && TakesTextParam(view) && static_cast<Label*>(view)->getText() == match.key) {
    if (type == kViewRichText) {
      SetRichText(static_cast<RichText*>(view), value);
    } else {
      static_cast<Label*>(view)->setText(value);
    }
    match.changes |= kParamText;
    return true;
  }
  if ((match.mask & kParamImage) != 0) {
    bool took = false;
    if (type == kViewImage) {
      Image* image = static_cast<Image*>(view);
      if (UrlMatches(image->getSource(), match.key)) {
        // One value replaces the source; three values become three frame sources. The other
        // branches use the first value and ignore the rest.
        if (match.count == 1) {
          image->setSource(value);
        } else {
          image->setFrameSources(std::vector<std::string>(match.values, match.values + match.count));
        }
        // The backup source is compared only when the main source does not match, so a key equal
        // to both changes the main one.
        took = true;
      } else if (UrlMatches(image->getBackupSource(), match.key)) {
        image->setBackupSource(value);
        took = true;
      }
    } else if (type == kViewSvg && UrlMatches(static_cast<Svg*>(view)->getSource(), match.key)) {
      static_cast<Svg*>(view)->setSource(value);
      took = true;
    }
    if (took) {
      match.changes |= kParamImage;
      return true;
    }
  }
  if ((match.mask & kParamProgress) != 0 && type == kViewProcess &&
      static_cast<Process*>(view)->getValueText() == match.key) {
    static_cast<Process*>(view)->setValueText(value);
    match.changes |= kParamProgress;
    return true;
  }
  if ((match.mask & kParamExternal) != 0 && type == kViewExternal &&
      static_cast<External*>(view)->getSource() == match.key) {
    static_cast<External*>(view)->setSource(value);
    match.changes |= kParamExternal;
    return true;
  }
  return false;
}

// Tests a child before its descendants and stops at the first view that takes the value. The group
// passed in is not tested itself, so a parameter never lands on the root.
bool ApplyParamUnder(ViewGroup* group, ParamMatch& match, int32_t depth) {
  if (depth > kMaxViewDepth) return false;
  for (const auto& entry : group->getChildren()) {
    View* child = entry.second.get();
    if (ApplyParamToView(child, match)) return true;
    if (child->getType() == kViewGroup && ApplyParamUnder(static_cast<ViewGroup*>(child), match, depth + 1)) {
      return true;
    }
  }
  return false;
}

// Same order as ApplyParamUnder(): a group that has the binding wins over views inside it, and the
// starting group is not looked at.
View* FindBinding(ViewGroup* group, const std::string& key, int32_t depth) {
  if (depth > kMaxViewDepth) return nullptr;
  for (const auto& entry : group->getChildren()) {
    View* child = entry.second.get();
    if (child->records().getBindings().count(key) != 0) return child;
    if (child->getType() == kViewGroup) {
      if (View* found = FindBinding(static_cast<ViewGroup*>(child), key, depth + 1)) return found;
    }
  }
  return nullptr;
}

void UniteFrames(const View* view, bool& any, FrameRect& out, int32_t depth) {
  if (depth > kMaxViewDepth) return;
  const float width = view->getLayoutWidth();
  const float height = view->getLayoutHeight();
  if (width > 0.0f && height > 0.0f) {
    const float left = view->getAbsoluteLeft();
    const float top = view->getAbsoluteTop();
    // The first non-empty frame sets the rectangle instead of being united with its initial value,
    // which would otherwise pull in a corner no view has. Frames (0, 0, 100, 40) and (-10, 20, 40,
    // 50) unite to (-10, 0, 100, 50).
    if (!any) {
      out = {left, top, left + width, top + height};
      any = true;
    } else {
      out.left = std::min(out.left, left);
      out.top = std::min(out.top, top);
      out.right = std::max(out.right, left + width);
      out.bottom = std::max(out.bottom, top + height);
    }
  }
  if (view->getType() != kViewGroup) return;
  for (const auto& entry : static_cast<const ViewGroup*>(view)->getChildren()) {
    // Only groups are followed, so an image or label reaching outside its group does not widen the
    // rectangle. A group with an empty frame adds nothing, but the groups inside it still count.
    if (entry.second->getType() == kViewGroup) UniteFrames(entry.second.get(), any, out, depth + 1);
  }
}

// Overwrites the mode and group id of the view and everything below it, including modes nested
// groups had of their own. It is reached only with modes of 1 or more, so the cast to uint8_t does
// not wrap kLayoutFlipNone.
void SetLayoutFlip(View* view, int32_t mode, const std::string& groupId, int32_t depth) {
  if (depth > kMaxViewDepth) return;
  view->look().setLayoutMode(static_cast<uint8_t>(mode));
  view->look().setLayoutGroupId(groupId);
  if (view->getType() != kViewGroup) return;
  for (const auto& entry : static_cast<ViewGroup*>(view)->getChildren()) {
    SetLayoutFlip(entry.second.get(), mode, groupId, depth + 1);
  }
}

// Walks down until a group with a flip mode of its own is found, then stamps that group's children
// and goes no deeper there, so the outermost such group decides for its subtree. The group keeps
// its own mode, which lets a repeated measure() reach the same result.
void PropagateLayoutFlip(View* view, int32_t mode, const std::string& groupId, int32_t depth) {
  if (depth > kMaxViewDepth) return;
  if (mode >= kLayoutFlipSubtree) {
    SetLayoutFlip(view, mode, groupId, depth);
    return;
  }
  if (view->getType() != kViewGroup) return;
  const int32_t own = view->look().getLayoutMode();
  for (const auto& entry : static_cast<ViewGroup*>(view)->getChildren()) {
    View* child = entry.second.get();
    if (own == kLayoutFlipGroup) {
      // Members carry the id of the group that has mode 2: its children and all their descendants
      // get mode 3 with that id.
      SetLayoutFlip(child, kLayoutFlipGroupMember, view->getId(), depth + 1);
    } else if (own == kLayoutFlipSubtree) {
      SetLayoutFlip(child, kLayoutFlipSubtree, groupId, depth + 1);
    } else if (child->getType() == kViewGroup) {
      PropagateLayoutFlip(child, mode, groupId, depth + 1);
    }
  }
}

// Whether the view still shows a placeholder (groups: by their children).
bool IsUnresolved(View* view, int32_t depth) {
  if (view->getType() == kViewGroup) {
    ViewGroup* group = static_cast<ViewGroup*>(view);
    // A group with children is judged by them alone and its background is not checked; an empty
    // group, or one past the depth limit, falls through to the background test below.
    if (!group->getChildren().empty() && depth <= kMaxViewDepth) {
      bool any = false;
      bool all = true;
      for (const auto& entry : group->getChildren()) {
        View* child = entry.second.get();
        const bool unresolved = IsUnresolved(child, depth + 1);
        // Hiding happens during the walk and whatever the group's rule says, so the loop must
        // visit every child and not stop once the answer is known.
        if (unresolved) child->setDisplay(kDisplayNone);
        any = any || unresolved;
        all = all && unresolved;
      }
      const int32_t rule = group->look().getHiddenFlag();
      if (rule == kHiddenWhenAnyChild) return any;
      if (rule == kHiddenNever) return false;
      // With one of three children unresolved, that child is hidden and the group stays; under
      // kHiddenWhenAnyChild the group counts as unresolved too, and its caller hides it.
      return all;
    }
  }
  if (HasPlaceholder(view->look().getBackgroundImageUrl())) return true;
  switch (view->getType()) {
    case kViewLabel:
    case kViewRichText:
      return HasPlaceholder(static_cast<Label*>(view)->getText());
    case kViewImage: {
      const Image* image = static_cast<Image*>(view);
      return HasPlaceholder(image->getSource()) || HasPlaceholder(image->getBackupSource());
    }
    case kViewSvg:
      return HasPlaceholder(static_cast<Svg*>(view)->getSource());
    case kViewProcess:
      return HasPlaceholder(static_cast<Process*>(view)->getValueText());
    default:
      return false;
  }
}

// One string member per raw attribute with a name and a value.
void AddAttributes(const View* view, Dyobj& object) {
  for (const auto& attribute : view->records().getAttributes()) {
    if (!attribute.first.empty() && !attribute.second.empty()) {
      object.SetMember(attribute.first.c_str(), attribute.second);
    }
  }
}

// Reports whether the text really changed, so setting an equal text leaves the label untouched and
// dispatch() returns false.
bool SetLabelText(Label* label, const std::string& text) {
  if (label->getText() == text) return false;
  label->setText(text);
  return true;
}

}  // namespace

// Builds the card from the stored settings, also after inflate() has dropped an earlier one.
MapCardCardImp* MapCardWrapper::getCard() {
  if (!m_card) {
    m_card = std::make_unique<MapCardCardImp>();
    m_card->setDensity(m_scale);
    m_card->setImageSource(m_imageSource);
    // The flag and the render context are read only here; changing either later does not reach a
    // card that already exists.
    if (m_imageFlag) m_card->setImageProvider(std::make_shared<MapCardImageProvider>(m_renderContext));
    m_card->setGlyphEngineId(m_glyphEngineId);
  }
  return m_card.get();
}

// Stored as well as forwarded, since getCard() needs the value for a card made later. The glyph
// engine id and the image source work the same way.
void MapCardWrapper::setScale(float scale) {
  m_scale = scale;
  if (m_card) m_card->setDensity(scale);
}

void MapCardWrapper::setGlyphEngineId(int32_t id) {
  m_glyphEngineId = id;
  if (m_card) m_card->setGlyphEngineId(id);
}

void MapCardWrapper::setImageSource(ImageSource* source) {
  m_imageSource = source;
  if (m_card) m_card->setImageSource(source);
}

void MapCardWrapper::setMargins(float m0, float m1, float m2, float m3) {
  m_margins[0] = m0;
  m_margins[1] = m1;
  m_margins[2] = m2;
  m_margins[3] = m3;
}

// Reports the result of the last measure(). A rectangle from -10 to 100 gives a width of 110 and
// an origin of -10, so the origin may be negative.
float MapCardWrapper::getContentWidth(float* origin) const {
  if (origin != nullptr) *origin = m_contentRect.left;
  return m_contentRect.right - m_contentRect.left;
}

float MapCardWrapper::getContentHeight(float* origin) const {
  if (origin != nullptr) *origin = m_contentRect.top;
  return m_contentRect.bottom - m_contentRect.top;
}

bool MapCardWrapper::inflate(const std::string& layout, const std::vector<std::string>& bindingKeys,
                             const StyleResolver* resolver, void* contextObject) {
  if (getCard()->setLayout(layout, bindingKeys, resolver, contextObject)) return true;
  // A pointer obtained from getCard() earlier is dangling from here on.
  m_card.reset();
  return false;
}

void MapCardWrapper::copyFrom(MapCardWrapper& other) {
  // Another wrapper without a card leaves this one as it is; it does not clear it.
  if (&other == this || !other.m_card) return;
  getCard()->copyFrom(*other.m_card);
}

bool MapCardWrapper::applyParam(const std::string& key, const std::string* values, size_t count, uint32_t mask,
                                uint32_t* changes) {
  ViewGroup* root = getRootView();
  if (count == 0 || values == nullptr || root == nullptr) return false;
  ParamMatch match{key, values, count, mask};
  const bool applied = ApplyParamUnder(root, match, 0);
  // Without a match the collected bits are 0, so a caller can pass the same variable through
  // several calls and read the sum.
  if (changes != nullptr) *changes |= match.changes;
  return applied;
}

bool MapCardWrapper::replaceStyle(const std::string& key, const std::string& value, const StyleResolver* resolver,
                                  void* contextObject) {
  ViewGroup* root = getRootView();
  if (root == nullptr) return false;
  View* view = FindBinding(root, key, 0);
  if (view == nullptr) return false;
  // A root exists only while m_card does, so the check above covers this pointer as well.
  m_card->applyBoundValue(view, key, value, resolver, contextObject);
  return true;
}

// The result depends on the kind: an equal text gives false, while a source, external or progress
// value is set and answered with true even when it is the same as before. A kind that does not fit
// the view's type changes nothing.
bool MapCardWrapper::dispatch(const std::string& id, const std::string& value, int32_t kind,
                              const StyleResolver* resolver, void* contextObject) {
  ViewGroup* root = getRootView();
  if (root == nullptr) return false;
  View* view = root->findViewById(id);
  if (view == nullptr) return false;
  const int32_t type = view->getType();
  switch (kind) {
    case kDispatchStyle:
      return m_card->applyStyle(view, value, resolver, contextObject, ImageChangeCallback());
    case kDispatchText: {
      if (type == kViewRichText) {
        if (static_cast<RichText*>(view)->getText() == value) return false;
        SetRichText(static_cast<RichText*>(view), value);
        return true;
      }
      if (type != kViewLabel) return false;
      Label* label = static_cast<Label*>(view);
      const std::string& format = label->records().getAttribute(kTextFormatAttribute);
      if (format.empty()) return SetLabelText(label, value);
      std::string text;
      // A value that cannot be formatted leaves the old text standing. The comparison comes after
      // formatting, so two raw values that format alike count as no change.
      if (!formatCardText(format, label->records().getAttribute(kNumExpressionAttribute), value, text)) {
        return false;
      }
      return SetLabelText(label, text);
    }
    case kDispatchSource:
      if (type == kViewImage) {
        static_cast<Image*>(view)->setSource(value);
        return true;
      }
      if (type == kViewSvg) {
        static_cast<Svg*>(view)->setSource(value);
        return true;
      }
      return false;
    case kDispatchAnimation:
      // A plain substring test: either word anywhere in the value is enough, and other values
      // leave the stored animations alone.
      if (value.find(kAnimationShow) == std::string::npos && value.find(kAnimationClick) == std::string::npos) {
        return false;
      }
      view->records().setAnimations(value.c_str());
      return true;
    case kDispatchStyle3d:
      return m_card->applyStyle3d(view, value, resolver, contextObject);
    case kDispatchExternal:
      if (type != kViewExternal) return false;
      static_cast<External*>(view)->setSource(value);
      return true;
    case kDispatchProgress:
      if (type != kViewProcess) return false;
      static_cast<Process*>(view)->setValueText(value);
      return true;
    default:
      return false;
  }
}

std::string MapCardWrapper::getAttribute(const std::string& name) const {
  const ViewGroup* root = getRootView();
  if (root == nullptr) return std::string();
  const std::string& own = root->records().getAttribute(name);
  // Only the first child is consulted, whereas hasAttributeValue() checks every direct child. An
  // attribute found just on the second child therefore gives true there and an empty string here.
  if (!own.empty() || root->getChildren().empty()) return own;
  return root->getChildren().begin()->second->records().getAttribute(name);
}

bool MapCardWrapper::hasAttributeValue(const std::string& name) const {
  const ViewGroup* root = getRootView();
  if (root == nullptr) return false;
  if (!root->records().getAttribute(name).empty()) return true;
  for (const auto& entry : root->getChildren()) {
    if (!entry.second->records().getAttribute(name).empty()) return true;
  }
  return false;
}

bool MapCardWrapper::getText(const std::string& id, std::string& out) const {
  ViewGroup* root = getRootView();
  View* view = root ? root->findViewById(id) : nullptr;
  // Rich text is refused although dispatch() can set it; `out` is written only on success.
  if (view == nullptr || view->getType() != kViewLabel) return false;
  out = static_cast<Label*>(view)->getText();
  return true;
}

ViewGroup* MapCardWrapper::getNestedGroup() const {
  const ViewGroup* root = getRootView();
  // The size test also guarantees that begin() below points to a child.
  if (root == nullptr || root->getChildren().size() != 1) return nullptr;
  View* child = root->getChildren().begin()->second.get();
  return child->getType() == kViewGroup ? static_cast<ViewGroup*>(child) : nullptr;
}

void MapCardWrapper::measure() {
  // Cleared first, so a card without a tree or without non-empty frames does not keep the
  // rectangle of an earlier run.
  m_contentRect = FrameRect();
  ViewGroup* root = getRootView();
  if (root == nullptr) return;
  // Must precede UniteFrames(), which reads the frames computed by this layout.
  m_card->layout();
  bool any = false;
  UniteFrames(root, any, m_contentRect, 0);
  PropagateLayoutFlip(root, kLayoutFlipNone, std::string(), 0);
}

void MapCardWrapper::hideUnresolvedViews() {
  ViewGroup* root = getRootView();
  // IsUnresolved() hides the children it visits but not the view it is asked about, so the root is
  // hidden here.
  if (root != nullptr && IsUnresolved(root, 0)) root->setDisplay(kDisplayNone);
}

bool MapCardWrapper::tap(std::string& out, bool withAttributes, bool walkUp, bool collectAncestors, float x, float y,
                         float tolerance) {
  ViewGroup* root = getRootView();
  if (root == nullptr) return false;
  // This test without tolerance alone decides whether the tap counts; a near miss returns false
  // before the tolerant test is tried.
  View* hit = m_card->hitTest(kTapHitOrder, x, y, 0.0f);
  if (hit == nullptr || hit == root) return false;

  Dyobj object(new qtk::dyobj::details::DyobjAllocator());
  object.SetKind(qtk::dyobj::kDyobjObject);
  if (walkUp) {
    Dyobj ids(object.Allocator());
    ids.SetKind(qtk::dyobj::kDyobjArray);
    bool first = true;
    // Starts at the view hit and climbs past views without an id. If the hit has none, its parent
    // is "row" and the next one "list", then `out` is "row" and the collected ids are "row" and
    // "list".
    for (View* view = hit; view != nullptr; view = view->getParent()) {
      const std::string& id = view->getId();
      if (id.empty()) continue;
      if (first) {
        out = id;
        if (withAttributes) {
          AddAttributes(view, object);
          object.SetMember(kTapIdMember, id);
        }
        first = false;
      }
      // Climbing on after the first id serves only the list of ancestors, which is part of the
      // JSON answer.
      if (!collectAncestors || !withAttributes) break;
      ids.Append(id);
    }
    if (collectAncestors && withAttributes) object.SetMember(kTapIdsMember, ids);
  } else {
    // The tolerance may select another view than the first test did. If it finds none or the root,
    // the tap still returns true but no id is taken.
    View* near = m_card->hitTest(kTapHitOrder, x, y, tolerance);
    if (near != nullptr && near != root) {
      out = near->getId();
      if (withAttributes && !near->getId().empty()) object.SetMember(kTapIdMember, near->getId());
    }
  }
  if (withAttributes) {
    std::string json;
    // The JSON text replaces the id stored in `out` above; if writing it fails, the plain id
    // remains.
    if (object.ToJson(json, false)) out = json;
  }
  return true;
}

}  // namespace card
}  // namespace veld
