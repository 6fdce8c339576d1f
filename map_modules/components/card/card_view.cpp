/*
 * Builds and queries a card's tree of views, each of which pairs its style state with a layout
 * node. Setters pass sizes on to the node and keep beside it what later steps need, such as the
 * fixed-size flags and the font. Frames and hit tests read absolute positions, so layout and then
 * updateAbsolutePosition, run from the root down, must come before them. Groups own their children
 * in a map keyed by serial number and run searches and layout passes over it. Nine-patch
 * backgrounds add an inner container group, made when the bitmap or its URL calls for one.
 */
#include "map_modules/components/card/card_view.h"

#include <math.h>
#include <stdint.h>

#include <atomic>

#include "map_modules/components/card/card_context.h"
#include "map_modules/components/card/style_keywords.h"

namespace veld {
namespace card {

namespace {

// Atomic because cards on different threads draw from the same counter. Serials start at 1 and
// rise, so a group's child map, keyed by them, runs in creation order.
std::atomic<int32_t> g_nextSerial{0};

// Tolerances this small count as none.
constexpr float kNoTolerance = 1e-8f;
// Font sizes closer than this are the same size.
constexpr float kFontSizeEpsilon = 1e-8f;
constexpr float kOpacityScale = 255.0f;

// Only the first letter counts, so "yes", "Y" and "yellow" all pass. The empty test guards the
// index.
bool StartsWithYes(const std::string& text) { return !text.empty() && (text[0] == 'Y' || text[0] == 'y'); }

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

// The parent is a plain pointer used for inherited text style. Creating a view does not enter it
// in the parent; addView does that.
View::View(Context* context, ViewGroup* parent)
    : m_context(context),
      m_parent(parent),
      m_serial(g_nextSerial.fetch_add(1) + 1),
      m_node(std::make_unique<LayoutNode>(context)) {}

View::~View() {
  // The content view's node goes before this view's node.
  m_contentView.reset();
}

float View::scaleLength(bool scale, float value) const {
  if (!scale || m_context == nullptr) return value;
  return value * m_context->getDensity();
}

// The flag makes setContentSize derive the content width from this style width instead of the
// measured one.
void View::setWidth(float value, int32_t unit, bool scale) {
  m_node->setWidth(value, unit, scale);
  m_widthFixed = true;
}

void View::setHeight(float value, int32_t unit, bool scale) {
  m_node->setHeight(value, unit, scale);
  m_heightFixed = true;
}

void View::setPadding(int32_t edge, float value, int32_t unit, bool scale) {
  m_node->setPadding(edge, value, unit, scale);
}

// One border width is kept for the whole view, so the last edge set decides what getBorderWidth
// answers. The node receives the value already scaled.
void View::setBorderWidth(int32_t edge, float value, bool scale) {
  m_borderWidth = scaleLength(scale, value);
  m_node->setBorder(edge, m_borderWidth);
}

void View::setDisplay(int32_t code) {
  m_display = code;
  m_node->setDisplay(code);
}

// Only points are scaled: at density 2 an offset of 10 points becomes 20, while a percentage
// passes unchanged.
void View::setPosition(int32_t edge, float value, int32_t unit, bool scale) {
  m_node->setPosition(edge, unit == kUnitPoint ? scaleLength(scale, value) : value, unit);
}

void View::updateAbsolutePosition(const View* parent) {
  m_node->updateAbsolutePosition(parent != nullptr ? parent->getLayoutNode() : nullptr);
  if (m_contentView) m_contentView->getLayoutNode()->updateAbsolutePosition(m_node.get());
}

View* View::findViewById(const std::string& id) { return m_id == id ? this : nullptr; }

float View::getFrame(FrameRect& rect) const {
  rect.left = getAbsoluteLeft();
  rect.right = rect.left + getLayoutWidth();
  rect.top = getAbsoluteTop();
  rect.bottom = rect.top + getLayoutHeight();
  return rect.bottom;
}

// Without a tolerance the right and bottom edges are outside, so of two views meeting at x = 100
// only the right one takes that point. With a tolerance the overlap must be more than a touch: for
// a view from 0 to 100 and a tolerance of 10, x = 105 hits (95 < 100) but x = 110 does not (100 <
// 100). A negative tolerance beyond the threshold hits nothing.
bool View::hitsSelf(float x, float y, float tolerance) const {
  if (!m_hitTestable) return false;
  const float left = getAbsoluteLeft();
  const float top = getAbsoluteTop();
  const float right = left + getLayoutWidth();
  const float bottom = top + getLayoutHeight();
  if (fabsf(tolerance) <= kNoTolerance) return left <= x && x < right && top <= y && y < bottom;
  return fmaxf(left, x - tolerance) < fminf(right, x + tolerance) &&
         fmaxf(top, y - tolerance) < fminf(bottom, y + tolerance);
}

View* View::hitTest(bool inOrder, float x, float y, float tolerance, int32_t depth) {
  (void)inOrder;
  (void)depth;
  return hitsSelf(x, y, tolerance) ? this : nullptr;
}

// The attribute is read once; a later change to it shows only after setSubCache(-1). A flag set
// from outside wins over the attribute.
bool View::isSub() {
  if (m_subCache == 0 || m_subCache == 1) return m_subCache == 1;
  m_subCache = StartsWithYes(m_records.getAttribute("is_sub")) ? 1 : 0;
  return m_subCache == 1;
}

// The content view has no parent and is not in a group's child map, so it inherits no font and id
// searches and hit tests do not reach it. Only its node joins the layout.
View* View::ensureContentView() {
  if (!m_contentView) {
    m_contentView = std::make_unique<View>(m_context, nullptr);
    m_node->insertChild(m_contentView->getLayoutNode());
  }
  return m_contentView.get();
}

void View::invalidateContent() {
  View* content = ensureContentView();
  content->m_widthFixed = false;
  // Goes to the node directly, because View::setWidth would mark the content view as fixed.
  content->getLayoutNode()->setWidth(0.0f, kUnitPoint, false);
  content->getLayoutNode()->setHeight(0.0f, kUnitPoint, false);
}

// Each axis is settled on its own. A fixed axis takes this view's style size less the content
// node's padding: 200 points with 10 at each side gives 180. A free axis takes the measured size,
// which is not scaled again.
void View::setContentSize(bool scale, float width, float height) {
  View* content = ensureContentView();
  LayoutNode* node = content->getLayoutNode();
  auto paddingOf = [node](int32_t edge) {
    // Unset padding counts as 0, since a NaN would spread through the subtraction into the size.
    const LayoutValue padding = node->getPadding(edge);
    return padding.unit == kUnitUndefined || isnan(padding.value) ? 0.0f : padding.value;
  };
  if (m_widthFixed) {
    const LayoutValue style = getStyleWidth();
    node->setWidth(style.value - paddingOf(kEdgeStart) - paddingOf(kEdgeEnd), style.unit, scale);
  } else {
    node->setWidth(width, kUnitPoint, false);
  }
  if (m_heightFixed) {
    const LayoutValue style = getStyleHeight();
    node->setHeight(style.value - paddingOf(kEdgeTop) - paddingOf(kEdgeBottom), style.unit, scale);
  } else {
    node->setHeight(height, kUnitPoint, false);
  }
}

void ViewColors::setColorText(const std::string& text, uint32_t& color, std::string& stored) {
  // Parsing into a local keeps the old colour and its text together when the text is no colour.
  uint32_t parsed = 0;
  if (!parseColor(text, getColorFormat(), &parsed)) return;
  stored = text;
  color = parsed;
}

void View::setBackgroundImage(const std::string& url, int32_t flag) {
  (void)flag;
  m_look.setBackgroundImageUrl(url);
  ImageSource* source = m_context != nullptr ? m_context->getImageSource() : nullptr;
  // The previous bitmap is dropped even when the new one is not there yet, so an old image never
  // stays under a new URL. SetBackgroundBitmap supplies a late one.
  m_backgroundBitmap = source != nullptr && !url.empty() ? source->getImage(url) : BitmapHandle();
}

// Written out because the extras pointer cannot be copied by default. The copy constructor runs
// through here too, so a new field must be added to this list or copies will lose it.
ViewLook& ViewLook::operator=(const ViewLook& other) {
  if (&other == this) return *this;
  m_borderStyle = other.m_borderStyle;
  m_backgroundImageUrl = other.m_backgroundImageUrl;
  m_visible = other.m_visible;
  m_serviceResize = other.m_serviceResize;
  m_opacity = other.m_opacity;
  for (int32_t corner = 0; corner < kCornerCount; ++corner) m_radii[corner] = other.m_radii[corner];
  m_hiddenFlag = other.m_hiddenFlag;
  m_imageCompression = other.m_imageCompression;
  m_blur = other.m_blur;
  m_blendMode = other.m_blendMode;
  m_objectFit = other.m_objectFit;
  m_layoutMode = other.m_layoutMode;
  // Copies the extras by value, so two views never share them. A source without extras drops ours.
  if (other.m_extras) {
    own() = *other.m_extras;
  } else {
    m_extras.reset();
  }
  return *this;
}

ViewLook::Extras& ViewLook::own() {
  if (!m_extras) m_extras = std::make_unique<Extras>();
  return *m_extras;
}

// Reading never allocates. A reference taken before the first write points at the shared defaults
// and does not follow later writes.
const ViewLook::Extras& ViewLook::read() const {
  static const Extras kNone;
  return m_extras ? *m_extras : kNone;
}

void ViewLook::setOpacity(float opacity) {
  // Written as a negated range test so that NaN is refused too. An opacity of 0.5 is stored as
  // 127, from 127.5.
  if (!(opacity >= 0.0f && opacity <= 1.0f)) return;
  m_opacity = static_cast<uint8_t>(opacity * kOpacityScale);
}

void ViewLook::setBorderRadius(float radius) {
  for (float& corner : m_radii) corner = radius;
}

void ViewLook::setCornerRadius(int32_t corner, float radius) {
  if (corner >= 0 && corner < kCornerCount) m_radii[corner] = radius;
}

float View::getFontSize() const {
  for (const View* view = this; view != nullptr; view = view->m_parent) {
    // A negative size means unset, so a size of 0 counts as set and ends the search.
    if (view->m_fontSize >= 0.0f) return view->m_fontSize;
  }
  return kDefaultFontSize;
}

void View::setFontSize(bool scale, float size) {
  const float value = scaleLength(scale, size);
  // Compares with this view's own size, not the inherited one: a view that has none still stores
  // 18 when 18 is set. An equal size returns early and keeps the measured content.
  if (fabsf(value - m_fontSize) <= kFontSizeEpsilon) return;
  m_fontSize = value;
  invalidateContent();
}

// An empty family means unset. The reference may point into an ancestor, so it must not be kept
// past a change to that view.
const std::string& View::getFontFamily() const {
  for (const View* view = this; view != nullptr; view = view->m_parent) {
    if (!view->m_fontFamily.empty()) return view->m_fontFamily;
  }
  return EmptyText();
}

void View::setFontFamily(const std::string& family) {
  if (family == m_fontFamily) return;
  m_fontFamily = family;
  invalidateContent();
}

void ViewLook::setBlur(float value, int32_t unit) {
  // A negative value, a NaN or a unit other than points leaves the earlier blur in place. A value
  // of 2.75 is stored as 5.
  if (unit != kUnitPoint || !(value >= 0.0f) || value > static_cast<float>(kMaxStyleInteger)) return;
  m_blur = static_cast<uint32_t>(value * 2.0f);
}

ViewRecords& ViewRecords::operator=(const ViewRecords& other) {
  if (&other == this) return *this;
  if (other.m_tables) {
    own() = *other.m_tables;
  } else {
    m_tables.reset();
  }
  return *this;
}

ViewRecords::Tables& ViewRecords::own() {
  if (!m_tables) m_tables = std::make_unique<Tables>();
  return *m_tables;
}

const ViewRecords::Tables& ViewRecords::read() const {
  static const Tables kNone;
  return m_tables ? *m_tables : kNone;
}

// A missing key and a stored empty value look the same to the caller.
const std::string& ViewRecords::getAttribute(const std::string& key) const {
  if (!m_tables) return EmptyText();
  auto found = m_tables->attributes.find(key);
  return found != m_tables->attributes.end() ? found->second : EmptyText();
}

void ViewRecords::setAnimations(const char* text) {
  if (text == nullptr) return;
  std::map<std::string, std::string> declarations;
  std::vector<TextSlice> pieces;
  TextSlice(text).split(';', pieces);
  for (const TextSlice& piece : pieces) {
    std::vector<TextSlice> parts;
    piece.split(':', parts);
    // Only pieces with exactly one key and one value count; "a:b:c" is skipped.
    if (parts.size() != 2) continue;
    const std::string key = parts[0].trim().toString();
    if (key.empty()) continue;
    std::string& value = declarations[key];
    // The first value that is not empty wins: "show: ;show:a;show:b" gives "a".
    if (value.empty()) value = parts[1].trim().toString();
  }
  for (const auto& entry : declarations) {
    if (entry.second.empty()) continue;  // an empty list keeps the previous one
    if (entry.first == "show") {
      own().showAnimations.clear();
      splitToStrings(entry.second, ',', own().showAnimations);
    } else if (entry.first == "click") {
      own().clickAnimations.clear();
      splitToStrings(entry.second, ',', own().clickAnimations);
    }
  }
  // Keys other than show and click are recorded here as well, and definitions from earlier calls
  // stay unless the same key comes again.
  for (const auto& entry : declarations) own().animationMap[entry.first] = entry.second;
}

// Serial, context and parent stay this view's own; the serial is its key in the parent's child
// map.
void View::copyFrom(const View& other, int32_t depth) {
  m_id = other.m_id;
  m_hitTestable = other.m_hitTestable;
  m_borderWidth = other.m_borderWidth;
  m_fontSize = other.m_fontSize;
  m_fontFamily = other.m_fontFamily;
  m_display = other.m_display;
  m_widthFixed = other.m_widthFixed;
  m_heightFixed = other.m_heightFixed;
  m_subCache = other.m_subCache;
  m_colors = other.m_colors;
  m_look = other.m_look;
  m_records = other.m_records;
  m_node->copyStyle(*other.m_node);
  // Dropping the old content view first makes ensureContentView build a new one, with its node
  // under this view's node.
  m_contentView.reset();
  if (other.m_contentView) ensureContentView()->copyFrom(*other.m_contentView, depth);
}

// --- ViewGroup

ViewGroup::~ViewGroup() {
  // Container and children must go while this group's node still exists, and it is destroyed only
  // after this body. With the owned container gone, clearChildren sets m_container to null.
  m_ownedContainer.reset();
  clearChildren();
}

void ViewGroup::clearChildren() {
  // The container may be one of the children about to be deleted, so the pointer falls back to the
  // owned container or null first.
  m_container = m_ownedContainer.get();
  // In child-map order; each child's node leaves this group's node.
  while (!m_children.empty()) m_children.erase(m_children.begin());
}

// Call only while m_container is null, as both callers check. A container added as a child takes
// part in searches and hit tests through the child map; an owned one has only its node attached.
ViewGroup* ViewGroup::makeContainer(bool addAsChild) {
  auto container = std::make_unique<ViewGroup>(getContext(), this);
  m_container = container.get();
  if (addAsChild) {
    addView(std::move(container));
  } else {
    getLayoutNode()->insertChild(container->getLayoutNode());
    m_ownedContainer = std::move(container);
  }
  return m_container;
}

void ViewGroup::setPadding(int32_t edge, float value, int32_t unit, bool scale) {
  if (m_container != nullptr) {
    m_container->setPadding(edge, value, unit, scale);
  } else {
    View::setPadding(edge, value, unit, scale);
  }
}

void ViewGroup::setBackgroundImage(const std::string& url, int32_t flag) {
  View::setBackgroundImage(url, flag);
  const BitmapHandle& bitmap = getBackgroundBitmap();
  if (bitmap) {
    if (bitmap->isNinePatch() || !look().getBackgroundStretch().values.empty()) {
      // A nonzero flag asks for a container owned apart from the children.
      applyNinePatch(flag != 0);
    } else {
      // The bitmap's size is used unscaled, and both axes become fixed.
      setHeight(static_cast<float>(bitmap->getHeight()), kUnitPoint, false);
      setWidth(static_cast<float>(bitmap->getWidth()), kUnitPoint, false);
    }
    return;
  }
  if (url.find("#ninepatch") != std::string::npos && m_container == nullptr) makeContainer(true);
}

void SetBackgroundBitmap(View& view, const BitmapHandle& bitmap) {
  view.m_backgroundBitmap = bitmap;
  if (view.getType() != kViewGroup || !bitmap) return;
  // The cast relies on the type code: a class that answers kViewGroup must derive from ViewGroup.
  auto& group = static_cast<ViewGroup&>(view);
  if (bitmap->isNinePatch() || !group.look().getBackgroundStretch().values.empty()) group.applyNinePatch(false);
}

namespace {

constexpr double kPercentToFraction = 0.01;
constexpr float kNoDensity = 1e-8f;
constexpr size_t kStretchGroup = 4;

// Stretch cuts of one inset group (top, right, bottom, left) for a bitmap
// of w x h.
void CutsOf(const int32_t* insets, int32_t unit, float density, int32_t w, int32_t h, std::vector<int32_t>& across,
            std::vector<int32_t>& down) {
  const double top = insets[0];
  const double right = insets[1];
  const double bottom = insets[2];
  const double left = insets[3];
  // Clamps before the cast, because converting a double outside the int32_t range is undefined.
  // The fraction is cut off.
  auto cut = [](double value) {
    const double bound = static_cast<double>(INT32_MAX);
    return static_cast<int32_t>(value > bound ? bound : (value < -bound ? -bound : value));
  };
  // Right and bottom insets are measured from the far edge. With w = 200 and 25 percent left and
  // right, the cuts fall at 50 and 150.
  if (unit == kUnitPercent) {
    across.push_back(cut(w * left * kPercentToFraction));
    across.push_back(cut(w - w * right * kPercentToFraction));
    down.push_back(cut(h * top * kPercentToFraction));
    down.push_back(cut(h - h * bottom * kPercentToFraction));
  } else {
    // Dividing by the density turns an inset of 20 at density 2 into a cut at 10. The caller must
    // rule out a density near zero.
    across.push_back(cut(left / density));
    across.push_back(cut(w - right / density));
    down.push_back(cut(top / density));
    down.push_back(cut(h - bottom / density));
  }
}

float PaddingOr0(const LayoutNode* node, int32_t edge) {
  const LayoutValue padding = node->getPadding(edge);
  return padding.unit == kUnitUndefined || isnan(padding.value) ? 0.0f : padding.value;
}

}  // namespace

// Works in two steps: stretch insets, if given, are written into the bitmap as nine-patch cuts,
// then the bitmap's padding insets this group and sets a minimum size on the container.
void ViewGroup::applyNinePatch(bool ownContainer) {
  const BitmapHandle& bitmap = getBackgroundBitmap();
  const InsetList& stretch = look().getBackgroundStretch();
  if (!bitmap || (!bitmap->isNinePatch() && stretch.values.empty())) return;
  const int32_t w = bitmap->getWidth();
  const int32_t h = bitmap->getHeight();
  const size_t count = stretch.values.size();
  const float density = getContext() != nullptr ? getContext()->getDensity() : 1.0f;
  // Takes one or two groups of four insets; two give four cuts on each axis. Any other count
  // leaves the bitmap's own nine-patch data in use. Percentages need no density.
  if ((count == kStretchGroup || count == 2 * kStretchGroup) &&
      (stretch.unit == kUnitPercent || fabsf(density) > kNoDensity)) {
    std::vector<int32_t> across;
    std::vector<int32_t> down;
    for (size_t group = 0; group < count; group += kStretchGroup) {
      CutsOf(&stretch.values[group], stretch.unit, density, w, h, across, down);
    }
    const int32_t noPadding[4] = {0, 0, 0, 0};
    NinePatchInfo info;
    info.set(across, down, noPadding);
    bitmap->setNinePatchInfo(info);
    bitmap->setNinePatch(true);
  }
  const NinePatchInfo& info = bitmap->getNinePatchInfo();
  // Insets follow the bitmap's scale only when it says so, and are cut to whole numbers: 5 at
  // scale 1.5 gives 7.
  const float s = bitmap->scalesInsets() ? bitmap->getScale() : 1.0f;
  float left = truncf(s * static_cast<float>(info.paddingLeft));
  float top = truncf(s * static_cast<float>(info.paddingTop));
  float right = truncf(s * static_cast<float>(info.paddingRight));
  float bottom = truncf(s * static_cast<float>(info.paddingBottom));
  // Without padding there is nothing to inset, so no container is made and the group's padding
  // stays.
  if (left == 0.0f && top == 0.0f && right == 0.0f && bottom == 0.0f) return;
  if (m_container == nullptr) {
    makeContainer(!ownContainer);
    if (ownContainer) {
      // The calls below replace the group's padding, so what was set earlier is added in: 8 points
      // plus an inset of 7 gives 15.
      left += PaddingOr0(getLayoutNode(), kEdgeStart);
      top += PaddingOr0(getLayoutNode(), kEdgeTop);
      right += PaddingOr0(getLayoutNode(), kEdgeEnd);
      bottom += PaddingOr0(getLayoutNode(), kEdgeBottom);
    }
  }
  // The base call is needed here: the group's own setPadding would send the inset to the
  // container.
  View::setPadding(kEdgeStart, left, kUnitPoint, false);
  View::setPadding(kEdgeTop, top, kUnitPoint, false);
  View::setPadding(kEdgeEnd, right, kUnitPoint, false);
  View::setPadding(kEdgeBottom, bottom, kUnitPoint, false);
  // Keeps the group at least as large as the scaled image: a height of 60 at scale 1.5 with insets
  // of 7 leaves a minimum of 90 - 14 = 76.
  m_container->getLayoutNode()->setMinHeight(static_cast<float>(h) * s - top - bottom, kUnitPoint, false);
  m_container->getLayoutNode()->setMinWidth(static_cast<float>(w) * s - left - right, kUnitPoint, false);
}

void ViewGroup::addView(std::unique_ptr<View> child) {
  if (!child || m_children.count(child->getSerial()) != 0) return;
  // Taken before the move, which leaves the child pointer null. The node goes last in layout
  // order, while the map orders by serial, so the two differ when views are added out of creation
  // order.
  LayoutNode* node = child->getLayoutNode();
  m_children.emplace(child->getSerial(), std::move(child));
  getLayoutNode()->insertChild(node);
}

// This group's position must be current first, as the children's are worked out against it.
void ViewGroup::updateAbsolutePosition(const View* parent) {
  View::updateAbsolutePosition(parent);
  for (auto& entry : m_children) entry.second->updateAbsolutePosition(this);
}

void ViewGroup::applyAspectRatio() {
  for (auto& entry : m_children) {
    const int32_t type = entry.second->getType();
    // Only these types get the pass, so a new view type that overrides it must be listed here. The
    // same holds for layoutContent.
    if (type == kViewGroup || type == kViewImage || type == kViewExternal) entry.second->applyAspectRatio();
  }
}

void ViewGroup::layoutContent() {
  for (auto& entry : m_children) {
    const int32_t type = entry.second->getType();
    if (type == kViewGroup || type == kViewLabel || type == kViewRichText) entry.second->layoutContent();
  }
}

// Descendants come before the group itself, so with a duplicate id the child with the lower serial
// wins, and the group comes last.
View* ViewGroup::findViewById(const std::string& id) {
  for (auto& entry : m_children) {
    View* found = entry.second->findViewById(id);
    if (found != nullptr) return found;
  }
  return View::findViewById(id);
}

float ViewGroup::getFrame(FrameRect& rect) const {
  View::getFrame(rect);
  for (const auto& entry : m_children) {
    // A child that is not displayed is left out with its whole subtree. Others can widen the
    // frame: a child ending at 120 in a group ending at 100 gives 120.
    if (entry.second->getDisplay() == kDisplayNone) continue;
    FrameRect child;
    entry.second->getFrame(child);
    rect.left = fminf(rect.left, child.left);
    rect.right = fmaxf(rect.right, child.right);
    rect.top = fminf(rect.top, child.top);
    rect.bottom = fmaxf(rect.bottom, child.bottom);
  }
  return rect.bottom;
}

View* ViewGroup::hitTest(bool inOrder, float x, float y, float tolerance, int32_t depth) {
  // At the depth limit the group tests only itself. Above it, children are asked even when the
  // point lies outside the group or the group is not hit-testable, so an overflowing child can
  // still be hit.
  if (depth < kMaxViewDepth) {
    if (inOrder) {
      for (auto& entry : m_children) {
        View* hit = entry.second->hitTest(true, x, y, tolerance, depth + 1);
        if (hit != nullptr) return hit;
      }
    } else {
      for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        View* hit = it->second->hitTest(false, x, y, tolerance, depth + 1);
        if (hit != nullptr) return hit;
      }
    }
  }
  return hitsSelf(x, y, tolerance) ? this : nullptr;
}

bool ViewGroup::isSub() {
  const bool sub = View::isSub();
  for (auto& entry : m_children) {
    // Set before the child is asked, so it replaces any answer the child has cached and passes
    // down the subtree. When this group is not a sub-card view, each child goes by its own flag or
    // attribute.
    if (sub) entry.second->setSubCache(1);
    entry.second->isSub();
  }
  return sub;
}

}  // namespace card
}  // namespace veld
