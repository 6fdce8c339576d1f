/*
 * Computes flexbox frames for a tree of nodes and holds the setters that feed it. Setters store a
 * style value and, when it really changed, mark the node and its owners dirty. A run goes
 * clearRun, FlexLayout::Run, finishRun: the first empties the measure caches and derives per-node
 * flags from the style, the second sizes and places nodes recursively in floats and then rounds
 * them into m_frame, the last drops the dirty marks. Scratch results such as m_basis, m_flexMain,
 * m_lineItems and the measured sizes live in the nodes themselves, so one tree can take only one
 * run at a time. Styles must not change between clearRun and the end of the run, because the flags
 * and cached sizes would no longer match them.
 */
#include "map_modules/components/card/layout_node.h"

#include <math.h>

#include <algorithm>

#include "map_modules/components/card/card_context.h"
#include "map_modules/components/card/style_keywords.h"

namespace veld {
namespace card {

namespace {

// Not-a-number stands for "no value" throughout. Arithmetic carries it along, so a sum with an
// undefined part stays undefined, and comparisons with it are false, so it must be tested with
// Defined and not with ==.
constexpr float kUndefined = NAN;
constexpr float kPercent = 100.0f;
// Differences below this count as equal when rounding to pixels.
constexpr double kRoundingEpsilon = 0.0001;
// Child slots a node makes room for with its first child.
constexpr size_t kFirstChildSlots = 4;

// How an available size is to be read: exactly means the node takes that size, at most means it is
// a cap on content sizing, undefined means there is no constraint and the size value is normally
// not a number.
enum Mode { kModeUndefined = 0, kModeExactly = 1, kModeAtMost = 2 };
enum Axis { kAxisRow = 0, kAxisColumn = 1 };

bool Defined(float value) { return !isnan(value); }

// Two undefined floats count as equal here. With a plain == an unset value would differ from
// itself, and setters and style comparison would report a change every time.
bool SameFloat(float a, float b) { return (isnan(a) && isnan(b)) || a == b; }

bool SameValue(const LayoutValue& a, const LayoutValue& b) { return a.unit == b.unit && SameFloat(a.value, b.value); }

// Turns a style length into pixels, e.g. 50 percent of an owner of 240 gives 120. A percentage of
// an undefined owner size comes out undefined through the arithmetic, and auto and unset lengths
// are undefined as well, so callers treat all three alike.
float Resolve(const LayoutValue& value, float ownerSize) {
  if (value.unit == kUnitPoint) return value.value;
  if (value.unit == kUnitPercent) return value.value * ownerSize / kPercent;
  return kUndefined;
}

// The larger of two values where an undefined one gives way to the other; the result is undefined
// only when both are.
float MaxDefined(float a, float b) {
  if (Defined(a) && Defined(b)) return std::max(a, b);
  return Defined(a) ? a : b;
}

// Rounds to a whole pixel with halves going up: 2.5 gives 3 and -2.5 gives -2. An undefined value
// stays undefined.
double RoundToPixel(double value, bool forceCeil, bool forceFloor) {
  // The remainder of a division by 1 (fmod's, sign of zero included).
  double fraction = copysign(value - trunc(value), value);
  // Moves a negative remainder into the range from 0 to 1, so that value - fraction is the floor
  // for negative values too: -1.3 has remainder -0.3, which becomes 0.7, the floor is -2 and the
  // result -1.
  if (fraction < 0) fraction += 1.0;
  // Values within the epsilon of a whole number are settled before the forced directions are
  // looked at. Otherwise float noise such as 3.00005 would be pushed up to 4 by forceCeil.
  if (fabs(fraction) < kRoundingEpsilon) return value - fraction;
  if (fabs(fraction - 1.0) < kRoundingEpsilon) return value - fraction + 1.0;
  if (forceCeil) return value - fraction + 1.0;
  if (forceFloor) return value - fraction;
  return value - fraction + (fraction > 0.5 || fabs(fraction - 0.5) < kRoundingEpsilon ? 1.0 : 0.0);
}

bool IsRow(int32_t direction) { return direction == kFlexDirectionRow || direction == kFlexDirectionRowReverse; }

bool IsReverse(int32_t direction) {
  return direction == kFlexDirectionRowReverse || direction == kFlexDirectionColumnReverse;
}

}  // namespace

// The flexbox engine over a tree of layout nodes.
class FlexLayout {
 public:
  using Node = LayoutNode;

  // Edges of an axis: leading and trailing physical slots.
  static LayoutNode::Slot Leading(Axis axis) { return axis == kAxisRow ? Node::kSlotLeft : Node::kSlotTop; }
  static LayoutNode::Slot Trailing(Axis axis) { return axis == kAxisRow ? Node::kSlotRight : Node::kSlotBottom; }

  // The style value of a physical edge, left to right: start and end win
  // over left and right, which win over all.
  static const LayoutValue& EdgeValue(const LayoutValue* edges, LayoutNode::Slot physical) {
    // Start is tied to left and end to right whatever the direction, so there is no right-to-left
    // mirroring. An edge set to auto counts as set and hides the values behind it.
    if (physical == Node::kSlotLeft && edges[Node::kSlotStart].unit != kUnitUndefined) return edges[Node::kSlotStart];
    if (physical == Node::kSlotRight && edges[Node::kSlotEnd].unit != kUnitUndefined) return edges[Node::kSlotEnd];
    if (edges[physical].unit != kUnitUndefined) return edges[physical];
    return edges[Node::kSlotAll];
  }

  // Percent margins resolve against the owner's width on all four edges, vertical ones included.
  // Auto and unset margins count as 0 here, and negative margins are kept. The m_hasMargin
  // shortcut relies on clearRun having looked at the current style.
  static float Margin(const Node* n, LayoutNode::Slot edge, float ownerWidth) {
    if (!n->m_hasMargin) return 0.0f;
    const float value = Resolve(EdgeValue(n->m_style.margin, edge), ownerWidth);
    return Defined(value) ? value : 0.0f;
  }
  // Auto margins add nothing to sizes; they are recognised here so that LayoutImpl can hand them
  // the free space once the item sizes are known.
  static bool MarginAuto(const Node* n, LayoutNode::Slot edge) {
    if (!n->m_hasMargin) return false;
    return EdgeValue(n->m_style.margin, edge).unit == kUnitAuto;
  }
  static float MarginAxis(const Node* n, Axis axis, float ownerWidth) {
    return Margin(n, Leading(axis), ownerWidth) + Margin(n, Trailing(axis), ownerWidth);
  }
  // Unlike margins, negative padding is dropped to 0, so the inner size never grows beyond the
  // outer one through padding.
  static float Padding(const Node* n, LayoutNode::Slot edge, float ownerWidth) {
    if (!n->m_hasPadding) return 0.0f;
    const float value = Resolve(EdgeValue(n->m_style.padding, edge), ownerWidth);
    return Defined(value) && value > 0.0f ? value : 0.0f;
  }
  // Borders resolve against an undefined owner, so only point values have any width; a percentage
  // would count as 0.
  static float Border(const Node* n, LayoutNode::Slot edge) {
    if (!n->m_hasBorder) return 0.0f;
    const float value = Resolve(EdgeValue(n->m_style.border, edge), kUndefined);
    return Defined(value) && value > 0.0f ? value : 0.0f;
  }
  static float PaddingBorder(const Node* n, LayoutNode::Slot edge, float ownerWidth) {
    return Padding(n, edge, ownerWidth) + Border(n, edge);
  }
  static float PaddingBorderAxis(const Node* n, Axis axis, float ownerWidth) {
    return PaddingBorder(n, Leading(axis), ownerWidth) + PaddingBorder(n, Trailing(axis), ownerWidth);
  }

  static const LayoutValue& Dimension(const Node* n, Axis axis) {
    return axis == kAxisRow ? n->m_style.width : n->m_style.height;
  }
  // A negative size counts as unset, just like auto, so the node is then sized from its content or
  // by stretching.
  static float ResolvedDimension(const Node* n, Axis axis, float ownerSize) {
    const float value = Resolve(Dimension(n, axis), ownerSize);
    return Defined(value) && value >= 0.0f ? value : kUndefined;
  }
  static float Measured(const Node* n, Axis axis) {
    return axis == kAxisRow ? n->m_measuredWidth : n->m_measuredHeight;
  }
  static void SetMeasured(Node* n, Axis axis, float value) {
    (axis == kAxisRow ? n->m_measuredWidth : n->m_measuredHeight) = value;
  }
  static float& Position(Node* n, Axis axis) { return axis == kAxisRow ? n->m_left : n->m_top; }

  // The size clamped to the minimum and maximum, never below padding and
  // border.
  static float BoundAxis(const Node* n, Axis axis, float value, float axisOwnerSize, float ownerWidth) {
    // The maximum is applied first and the minimum second, so the minimum wins a conflict: 50 with
    // a maximum of 30 and a minimum of 40 becomes 30 and then 40. Padding and border come last and
    // can exceed even the maximum. An undefined value passes both comparisons and ends as padding
    // plus border.
    const LayoutValue& minValue = axis == kAxisRow ? n->m_style.minWidth : n->m_style.minHeight;
    const LayoutValue& maxValue = axis == kAxisRow ? n->m_style.maxWidth : n->m_style.maxHeight;
    const float minSize = Resolve(minValue, axisOwnerSize);
    const float maxSize = Resolve(maxValue, axisOwnerSize);
    float bounded = value;
    if (Defined(maxSize) && maxSize >= 0.0f && bounded > maxSize) bounded = maxSize;
    if (Defined(minSize) && minSize >= 0.0f && bounded < minSize) bounded = minSize;
    return MaxDefined(bounded, PaddingBorderAxis(n, axis, ownerWidth));
  }

  static void ConstrainMax(const Node* n, Axis axis, float axisOwnerSize, float ownerWidth, int* mode, float* size) {
    // Available sizes include margins while a style maximum does not, hence the added margins. A
    // missing maximum makes the sum undefined and leaves mode and size alone. An unconstrained
    // axis becomes at most the maximum; a constrained one keeps its mode and only shrinks.
    const LayoutValue& maxValue = axis == kAxisRow ? n->m_style.maxWidth : n->m_style.maxHeight;
    const float maxSize = Resolve(maxValue, axisOwnerSize) + MarginAxis(n, axis, ownerWidth);
    if (!Defined(maxSize)) return;
    if (*mode == kModeExactly || *mode == kModeAtMost) {
      *size = Defined(*size) ? std::min(maxSize, *size) : maxSize;
    } else {
      *mode = kModeAtMost;
      *size = maxSize;
    }
  }

  // The child's own alignment wins unless it is auto, then the parent's alignItems applies.
  // Baselines are compared only between items side by side, so in a column baseline falls back to
  // flex start.
  static int32_t AlignOf(const Node* parent, const Node* child) {
    int32_t align = child->m_style.alignSelf == kAlignAuto ? parent->m_style.alignItems : child->m_style.alignSelf;
    if (align == kAlignBaseline && !IsRow(parent->m_style.direction)) align = kAlignFlexStart;
    return align;
  }

  static bool Displayed(const Node* n) { return n->m_style.display != kDisplayNone; }
  static bool Absolute(const Node* n) { return n->m_style.positionType == kPositionAbsolute; }

  // Clears a hidden subtree down to its leaves. Round visits hidden nodes as well and would
  // otherwise turn sizes left from an earlier run into frames.
  static void ZeroOut(Node* n) {
    n->m_measuredWidth = 0.0f;
    n->m_measuredHeight = 0.0f;
    n->m_left = 0.0f;
    n->m_top = 0.0f;
    for (Node* child : n->m_children) ZeroOut(child);
  }

  // The relative offset of a relatively positioned node along an axis.
  static float RelativeOffset(const Node* n, Axis axis, float axisSize) {
    // The leading inset wins when both are set: left 5 with right 10 moves by 5, while right 10
    // alone moves by -10. The offset is in physical directions and does not depend on a reversed
    // flex direction.
    const float leading = Resolve(EdgeValue(n->m_style.position, Leading(axis)), axisSize);
    if (Defined(leading)) return leading;
    const float trailing = Resolve(EdgeValue(n->m_style.position, Trailing(axis)), axisSize);
    return Defined(trailing) ? -trailing : 0.0f;
  }

  // Lays `n` out in an available size that includes its margins. With
  // `perform` the children are positioned too; otherwise only the size is
  // measured (and cached for the run).
  static void Layout(Node* n, float availableWidth, float availableHeight, int widthMode, int heightMode,
                     float ownerWidth, float ownerHeight, bool perform) {
    // Only measuring may be answered from the cache. A hit restores this node's size and nothing
    // below it, so a performing pass has to run in full to position the children.
    if (!perform && n->m_measureCount > 0) {
      const float marginRow = MarginAxis(n, kAxisRow, ownerWidth);
      const float marginColumn = MarginAxis(n, kAxisColumn, ownerWidth);
      // A size asked for exactly is the size measured before under other
      // constraints: the node measures the same.
      auto axisFits = [](int mode, float available, int cachedMode, float cachedAvailable, float measured,
                         float margin) {
        if (mode == cachedMode && SameFloat(available, cachedAvailable)) return true;
        // Lets an earlier content measure answer a later exact request. A node that measured 60
        // wide with margins of 8 fits a request for exactly 68, since 68 - 8 - 60 is 0. Width and
        // height are tested separately and both must fit the same entry.
        return mode == kModeExactly && fabsf(available - margin - measured) < kRoundingEpsilon;
      };
      // Owner sizes only count for a node that resolves percentages
      // against them.
      for (size_t i = 0; i < n->m_measureCount; ++i) {
        const LayoutNode::Measure& m = n->m_measures[i];
        if ((!n->m_hasPercent || (SameFloat(m.ownerWidth, ownerWidth) && SameFloat(m.ownerHeight, ownerHeight))) &&
            axisFits(widthMode, availableWidth, m.widthMode, m.availableWidth, m.width, marginRow) &&
            axisFits(heightMode, availableHeight, m.heightMode, m.availableHeight, m.height, marginColumn)) {
          n->m_measuredWidth = m.width;
          n->m_measuredHeight = m.height;
          return;
        }
      }
    }
    LayoutImpl(n, availableWidth, availableHeight, widthMode, heightMode, ownerWidth, ownerHeight, perform);
    if (!perform) {
      // The entries form a ring: once all slots are taken the oldest is overwritten, while
      // m_measureCount stays at the slot count so that the lookup covers every filled slot.
      n->m_measures[n->m_measureNext] = {availableWidth, availableHeight, ownerWidth,         ownerHeight,
                                         widthMode,      heightMode,      n->m_measuredWidth, n->m_measuredHeight};
      n->m_measureNext = (n->m_measureNext + 1) % LayoutNode::kMeasureSlots;
      if (n->m_measureCount < LayoutNode::kMeasureSlots) ++n->m_measureCount;
    }
  }

  static bool HasLayoutChildren(const Node* n) {
    for (const Node* child : n->m_children) {
      if (Displayed(child)) return true;
    }
    return !n->m_children.empty();
  }

  // Distance from the node's top to its baseline. The first in-flow child aligned to the baseline
  // decides, or else the first in-flow child, followed down recursively; a node without such a
  // child uses its bottom edge. A child at top 10 that is itself a leaf 20 high gives 30.
  static float Baseline(const Node* n) {
    const Node* baselineChild = nullptr;
    for (const Node* child : n->m_children) {
      if (!Displayed(child) || Absolute(child)) continue;
      if (AlignOf(n, child) == kAlignBaseline) {
        baselineChild = child;
        break;
      }
      if (baselineChild == nullptr) baselineChild = child;
    }
    if (baselineChild == nullptr) return n->m_measuredHeight;
    return Baseline(baselineChild) + baselineChild->m_top;
  }

  static void LayoutImpl(Node* n, float availableWidth, float availableHeight, int widthMode, int heightMode,
                         float ownerWidth, float ownerHeight, bool perform);
  static void LayoutAbsoluteChild(Node* n, Node* child, float width, int widthMode, float height);

  // Rounds the computed frames of the tree to whole pixels: positions
  // alone, sizes as the difference of the rounded absolute edges (text
  // nodes round their size up).
  static void Round(Node* n, double absoluteLeft, double absoluteTop) {
    const double left = n->m_left;
    const double top = n->m_top;
    const double width = n->m_measuredWidth;
    const double height = n->m_measuredHeight;
    // Absolute positions are passed down unrounded. Rounding them on the way would add up errors
    // with each level of the tree.
    const double nodeLeft = absoluteLeft + left;
    const double nodeTop = absoluteTop + top;
    const bool text = n->m_text;
    auto fractional = [](double size) {
      const double fraction = fmod(size, 1.0);
      return !(fabs(fraction) < kRoundingEpsilon) && !(fabs(fraction - 1.0) < kRoundingEpsilon);
    };
    const bool fractionalWidth = fractional(width);
    const bool fractionalHeight = fractional(height);
    // A text node's position is forced down to the floor, the other nodes round to the nearest
    // pixel. The position is relative to the parent and is rounded on its own, apart from the
    // absolute edges used for the size.
    n->m_frame.left = static_cast<float>(RoundToPixel(left, false, text));
    n->m_frame.top = static_cast<float>(RoundToPixel(top, false, text));
    // Rounding both edges keeps neighbours touching: left 10.4 and width 20.4 give edges 10 and
    // 31, so width 21, and a sibling starting at 30.8 also rounds to 31. For text a fractional
    // width rounds the far edge up: 10.6 plus 20.5 is 31.1, which gives 32 - 10 = 22. A whole text
    // width of 20 floors 30.6 to 30 and stays 20.
    n->m_frame.width =
        static_cast<float>(RoundToPixel(nodeLeft + width, text && fractionalWidth, text && !fractionalWidth) -
                           RoundToPixel(nodeLeft, false, text));
    n->m_frame.height =
        static_cast<float>(RoundToPixel(nodeTop + height, text && fractionalHeight, text && !fractionalHeight) -
                           RoundToPixel(nodeTop, false, text));
    for (Node* child : n->m_children) Round(child, nodeLeft, nodeTop);
  }

  static void Run(Node* root) {
    // The root has no owner, so percentages resolve to undefined. A root with a percent width is
    // therefore sized by its content, or capped by a maximum given in points.
    const float width = ResolvedDimension(root, kAxisRow, kUndefined);
    const float height = ResolvedDimension(root, kAxisColumn, kUndefined);
    const float marginRow = MarginAxis(root, kAxisRow, kUndefined);
    const float marginColumn = MarginAxis(root, kAxisColumn, kUndefined);
    float w = kUndefined;
    float h = kUndefined;
    int wm = kModeUndefined;
    int hm = kModeUndefined;
    if (Defined(width)) {
      w = width + marginRow;
      wm = kModeExactly;
    } else if (Defined(Resolve(root->m_style.maxWidth, kUndefined))) {
      w = Resolve(root->m_style.maxWidth, kUndefined);
      wm = kModeAtMost;
    }
    if (Defined(height)) {
      h = height + marginColumn;
      hm = kModeExactly;
    } else if (Defined(Resolve(root->m_style.maxHeight, kUndefined))) {
      h = Resolve(root->m_style.maxHeight, kUndefined);
      hm = kModeAtMost;
    }
    Layout(root, w, h, wm, hm, kUndefined, kUndefined, true);
    // No parent positions the root, so its margin and relative offset are applied here. This must
    // come before Round, which reads m_left and m_top.
    root->m_left = Margin(root, LayoutNode::kSlotLeft, kUndefined) + RelativeOffset(root, kAxisRow, kUndefined);
    root->m_top = Margin(root, LayoutNode::kSlotTop, kUndefined) + RelativeOffset(root, kAxisColumn, kUndefined);
    if (!Defined(root->m_left)) root->m_left = 0.0f;
    if (!Defined(root->m_top)) root->m_top = 0.0f;
    Round(root, 0.0, 0.0);
  }
};

void FlexLayout::LayoutImpl(Node* n, float availableWidth, float availableHeight, int widthMode, int heightMode,
                            float ownerWidth, float ownerHeight, bool perform) {
  const float marginRow = MarginAxis(n, kAxisRow, ownerWidth);
  const float marginColumn = MarginAxis(n, kAxisColumn, ownerWidth);
  const float pbRow = PaddingBorderAxis(n, kAxisRow, ownerWidth);
  const float pbColumn = PaddingBorderAxis(n, kAxisColumn, ownerWidth);

  // A node without children has no content to measure, text nodes included. On an axis that is not
  // exact it gets its padding plus border, raised by a style minimum if there is one.
  if (n->m_children.empty()) {
    const float width = widthMode == kModeExactly ? availableWidth - marginRow : pbRow;
    const float height = heightMode == kModeExactly ? availableHeight - marginColumn : pbColumn;
    n->m_measuredWidth = BoundAxis(n, kAxisRow, width, ownerWidth, ownerWidth);
    n->m_measuredHeight = BoundAxis(n, kAxisColumn, height, ownerHeight, ownerWidth);
    return;
  }
  // When only the size is asked for and both axes are exact, the children cannot change the
  // answer, so the subtree is not visited. A performing pass must go on, because the children
  // still need positions.
  if (!perform && widthMode == kModeExactly && heightMode == kModeExactly) {
    n->m_measuredWidth = BoundAxis(n, kAxisRow, availableWidth - marginRow, ownerWidth, ownerWidth);
    n->m_measuredHeight = BoundAxis(n, kAxisColumn, availableHeight - marginColumn, ownerHeight, ownerWidth);
    return;
  }

  const int32_t direction = n->m_style.direction;
  const bool mainIsRow = IsRow(direction);
  const Axis mainAxis = mainIsRow ? kAxisRow : kAxisColumn;
  const Axis crossAxis = mainIsRow ? kAxisColumn : kAxisRow;
  const bool reverse = IsReverse(direction);
  const int mainMode = mainIsRow ? widthMode : heightMode;
  const int crossMode = mainIsRow ? heightMode : widthMode;
  const float mainOwnerSize = mainIsRow ? ownerWidth : ownerHeight;
  const float crossOwnerSize = mainIsRow ? ownerHeight : ownerWidth;
  const float pbMain = mainIsRow ? pbRow : pbColumn;
  const float pbCross = mainIsRow ? pbColumn : pbRow;

  // The inner available size, within the node's own minimum and maximum.
  auto innerAvailable = [&](Axis axis, float available, float margin, float pb, float axisOwnerSize) {
    // The style limits cover padding and border, so these are taken off the limits too before
    // comparing. With 200 available, margins of 10 and padding of 20 the inner size is 170; a
    // maximum of 150 leaves an inner maximum of 130, so the result is 130. Undefined sizes stay
    // undefined.
    float inner = available - margin - pb;
    const LayoutValue& minValue = axis == kAxisRow ? n->m_style.minWidth : n->m_style.minHeight;
    const LayoutValue& maxValue = axis == kAxisRow ? n->m_style.maxWidth : n->m_style.maxHeight;
    const float minInner = Resolve(minValue, axisOwnerSize) - pb;
    const float maxInner = Resolve(maxValue, axisOwnerSize) - pb;
    if (Defined(inner)) {
      if (Defined(maxInner) && inner > maxInner) inner = maxInner;
      if (Defined(minInner) && inner < minInner) inner = minInner;
    }
    return inner;
  };
  const float innerWidth = innerAvailable(kAxisRow, availableWidth, marginRow, pbRow, ownerWidth);
  const float innerHeight = innerAvailable(kAxisColumn, availableHeight, marginColumn, pbColumn, ownerHeight);
  float innerMain = mainIsRow ? innerWidth : innerHeight;
  const float innerCross = mainIsRow ? innerHeight : innerWidth;

  // Flex bases.
  // The line's items (the node's own list, so that its storage is reused).
  std::vector<Node*>& items = n->m_lineItems;
  // The list is rebuilt in each call and holds only displayed, relatively positioned children in
  // tree order. Hidden and absolute children take no part in the line.
  items.clear();
  for (Node* child : n->m_children) {
    if (!Displayed(child)) {
      ZeroOut(child);
      continue;
    }
    if (Absolute(child)) continue;
    items.push_back(child);
    const float childMarginRow = MarginAxis(child, kAxisRow, innerWidth);
    const float childMarginColumn = MarginAxis(child, kAxisColumn, innerWidth);
    const float definiteMain = ResolvedDimension(child, mainAxis, mainIsRow ? innerWidth : innerHeight);
    if (Defined(definiteMain)) {
      // A definite main size is the basis as it stands, without measuring the child. The child's
      // minimum and maximum are not applied yet; that happens when the flexible lengths are
      // resolved.
      child->m_basis = MaxDefined(definiteMain, PaddingBorderAxis(child, mainAxis, innerWidth));
      continue;
    }
    float childWidth = ResolvedDimension(child, kAxisRow, innerWidth);
    float childHeight = ResolvedDimension(child, kAxisColumn, innerHeight);
    int childWidthMode = kModeUndefined;
    int childHeightMode = kModeUndefined;
    if (Defined(childWidth)) {
      childWidth += childMarginRow;
      childWidthMode = kModeExactly;
    }
    if (Defined(childHeight)) {
      childHeight += childMarginColumn;
      childHeightMode = kModeExactly;
    }
    // A child without a size of its own is measured with the inner size as a cap, not as a demand,
    // so it can report a smaller content size.
    if (!Defined(childWidth) && Defined(innerWidth)) {
      childWidth = innerWidth;
      childWidthMode = kModeAtMost;
    }
    if (!Defined(childHeight) && Defined(innerHeight)) {
      childHeight = innerHeight;
      childHeightMode = kModeAtMost;
    }
    const float ratio = child->m_style.aspectRatio;
    // The ratio is width divided by height and applies to the content size without margins. In a
    // column, a child 210 wide including margins of 10 with ratio 2 gets (210 - 10) / 2 = 100 of
    // height plus its vertical margins.
    if (Defined(ratio)) {
      if (!mainIsRow && childWidthMode == kModeExactly) {
        childHeight = (childWidth - childMarginRow) / ratio + childMarginColumn;
        childHeightMode = kModeExactly;
      } else if (mainIsRow && childHeightMode == kModeExactly) {
        childWidth = (childHeight - childMarginColumn) * ratio + childMarginRow;
        childWidthMode = kModeExactly;
      }
    }
    const bool stretch = AlignOf(n, child) == kAlignStretch;
    // A stretched child of an exactly wide column will end up at the full inner width, so it is
    // measured at that width. Measured at its own narrower width, its height, which becomes the
    // basis, could be wrong. The next block does the same for the height in a row.
    if (!mainIsRow && !Defined(ResolvedDimension(child, kAxisRow, innerWidth)) && Defined(innerWidth) &&
        widthMode == kModeExactly && stretch && childWidthMode != kModeExactly) {
      childWidth = innerWidth;
      childWidthMode = kModeExactly;
      if (Defined(ratio)) {
        childHeight = (childWidth - childMarginRow) / ratio + childMarginColumn;
        childHeightMode = kModeExactly;
      }
    }
    if (mainIsRow && !Defined(ResolvedDimension(child, kAxisColumn, innerHeight)) && Defined(innerHeight) &&
        heightMode == kModeExactly && stretch && childHeightMode != kModeExactly) {
      childHeight = innerHeight;
      childHeightMode = kModeExactly;
      if (Defined(ratio)) {
        childWidth = (childHeight - childMarginColumn) * ratio + childMarginRow;
        childWidthMode = kModeExactly;
      }
    }
    // The style maximum comes last so that it also holds sizes derived from stretching or from the
    // ratio.
    ConstrainMax(child, kAxisRow, innerWidth, innerWidth, &childWidthMode, &childWidth);
    ConstrainMax(child, kAxisColumn, innerHeight, innerWidth, &childHeightMode, &childHeight);
    Layout(child, childWidth, childHeight, childWidthMode, childHeightMode, innerWidth, innerHeight, false);
    child->m_basis = MaxDefined(Measured(child, mainAxis), PaddingBorderAxis(child, mainAxis, innerWidth));
  }

  // The line: consumed size and flexible lengths.
  float consumed = 0.0f;
  float totalGrow = 0.0f;
  // Adds up the space the items need before any growing. The bases leave margins out, so these are
  // added here.
  for (Node* child : items) {
    consumed += child->m_basis + MarginAxis(child, mainAxis, innerWidth);
    if (child->m_style.grow > 0.0f) totalGrow += child->m_style.grow;
  }
  const LayoutValue& nodeMin = mainIsRow ? n->m_style.minWidth : n->m_style.minHeight;
  const LayoutValue& nodeMax = mainIsRow ? n->m_style.maxWidth : n->m_style.maxHeight;
  const float minInnerMain = Resolve(nodeMin, mainOwnerSize) - pbMain;
  const float maxInnerMain = Resolve(nodeMax, mainOwnerSize) - pbMain;
  // A main size that is not exact follows the content. With items taking 120 and no limits the
  // inner size becomes 120 and nothing is left over; with a minimum of 150 it becomes 150 and
  // leaves 30. Only if both the node and some item can grow does the available size stay in force.
  if (mainMode != kModeExactly) {
    if (Defined(minInnerMain) && consumed < minInnerMain) {
      innerMain = minInnerMain;
    } else if (Defined(maxInnerMain) && consumed > maxInnerMain) {
      innerMain = maxInnerMain;
    } else if (totalGrow == 0.0f || !(n->m_style.grow > 0.0f)) {
      innerMain = consumed;
    }
  }
  // Without a defined inner size there is normally nothing to hand out. Negative margins can make
  // the consumed size negative, and that amount then counts as free space.
  float remaining = Defined(innerMain) ? innerMain - consumed : (consumed < 0.0f ? -consumed : 0.0f);

  for (Node* child : items) child->m_flexMain = child->m_basis;
  if (remaining > 0.0f && totalGrow > 0.0f) {
    // First pass: items that their limits hold are frozen at the limit.
    float frozenDelta = 0.0f;
    float growLeft = totalGrow;
    for (Node* child : items) {
      const float grow = child->m_style.grow;
      if (!(grow > 0.0f)) continue;
      // Gives each item its share as if no limits existed, to find those whose limits change it.
      // Take 100 left over and two items with basis 0 and grow 1, the first with a maximum of 20.
      // Its share of 50 is cut to 20, so frozenDelta is 20 and growLeft falls from 2 to 1.
      const float base = child->m_basis + remaining / totalGrow * grow;
      const float bound = BoundAxis(child, mainAxis, base, innerMain, innerWidth);
      if (base != bound) {
        frozenDelta += bound - child->m_basis;
        growLeft -= grow;
      }
    }
    const float shared = remaining - frozenDelta;
    for (size_t i = 0; i < items.size(); ++i) {
      Node* child = items[i];
      const float grow = child->m_style.grow;
      float size = child->m_basis;
      // Second pass over what the frozen items left. In the example above 80 is shared over a grow
      // of 1, so the unlimited item gets 80, and the limited one is cut back to its 20 by
      // BoundAxis.
      if (shared > 0.0f && grow > 0.0f && growLeft > 0.0f) size += shared / growLeft * grow;
      items[i]->m_flexMain = BoundAxis(child, mainAxis, size, innerMain, innerWidth);
    }
  } else {
    // There is no shrinking: when the items need more than the inner size they keep their bases
    // within their limits and the line overflows.
    for (size_t i = 0; i < items.size(); ++i) {
      items[i]->m_flexMain = BoundAxis(items[i], mainAxis, items[i]->m_basis, innerMain, innerWidth);
    }
  }
  float used = 0.0f;
  // Summed again from the final sizes, since limits can leave space unused or take more than was
  // planned.
  for (size_t i = 0; i < items.size(); ++i) used += items[i]->m_flexMain + MarginAxis(items[i], mainAxis, innerWidth);
  remaining = Defined(innerMain) ? innerMain - used : 0.0f;
  // An at-most container closes around its content, so spare space must not reach justification or
  // auto margins. Only the part needed to fill the minimum counts: with an inner minimum of 150
  // and 120 used, 30 remains; without a minimum, nothing.
  if (mainMode == kModeAtMost && remaining > 0.0f) {
    remaining = Defined(minInnerMain) ? std::max(0.0f, minInnerMain - (innerMain - remaining)) : 0.0f;
  }

  // Each item at its main size, with its cross size.
  for (size_t i = 0; i < items.size(); ++i) {
    Node* child = items[i];
    const float childMarginMain = MarginAxis(child, mainAxis, innerWidth);
    const float childMarginCross = MarginAxis(child, crossAxis, innerWidth);
    float childMain = items[i]->m_flexMain + childMarginMain;
    int childMainMode = kModeExactly;
    float childCross = kUndefined;
    int childCrossMode = kModeUndefined;
    const float ratio = child->m_style.aspectRatio;
    const bool crossAuto = MarginAuto(child, Leading(crossAxis)) || MarginAuto(child, Trailing(crossAxis));
    const float definiteCross = ResolvedDimension(child, crossAxis, innerCross);
    const bool stretch = AlignOf(n, child) == kAlignStretch;
    // The ratio decides the cross size even when the child has a definite one. A main size of 200
    // with ratio 2 gives a height of 100 in a row, and a main size of 100 gives a width of 200 in
    // a column.
    if (Defined(ratio)) {
      childCross = (mainIsRow ? items[i]->m_flexMain / ratio : items[i]->m_flexMain * ratio) + childMarginCross;
      childCrossMode = kModeExactly;
    } else if (Defined(innerCross) && !Defined(definiteCross) && crossMode == kModeExactly && stretch && !crossAuto) {
      childCross = innerCross;
      childCrossMode = kModeExactly;
    } else if (!Defined(definiteCross)) {
      childCross = innerCross;
      childCrossMode = Defined(innerCross) ? kModeAtMost : kModeUndefined;
    } else {
      childCross = definiteCross + childMarginCross;
      // A percentage of a container whose own cross size is still open can only be a cap; it
      // becomes exact once the container's size is.
      const bool loosePercent = Dimension(child, crossAxis).unit == kUnitPercent && crossMode != kModeExactly;
      childCrossMode = loosePercent ? kModeAtMost : kModeExactly;
    }
    ConstrainMax(child, mainAxis, innerMain, innerWidth, &childMainMode, &childMain);
    ConstrainMax(child, crossAxis, innerCross, innerWidth, &childCrossMode, &childCross);
    const bool needsStretch = !Defined(definiteCross) && stretch && !crossAuto && !Defined(ratio);
    const float w = mainIsRow ? childMain : childCross;
    const float h = mainIsRow ? childCross : childMain;
    const int wm = mainIsRow ? childMainMode : childCrossMode;
    const int hm = mainIsRow ? childCrossMode : childMainMode;
    // Items still to be stretched are only measured here, because the line's cross size is not
    // known yet. The cross-axis loop below lays them out with perform set under the same
    // conditions, so needsStretch and the tests there must be changed together; otherwise an item
    // would miss its children's layout.
    Layout(child, w, h, wm, hm, innerWidth, innerHeight, perform && !needsStretch);
  }

  // Main axis: justification and auto margins.
  int autoMargins = 0;
  for (Node* child : items) {
    if (MarginAuto(child, Leading(mainAxis))) ++autoMargins;
    if (MarginAuto(child, Trailing(mainAxis))) ++autoMargins;
  }
  float leading = 0.0f;
  float between = 0.0f;
  const float count = static_cast<float>(items.size());
  // Auto margins on the main axis take all the free space, so justification is skipped when there
  // are any. The item check also keeps the divisions by the count away from zero.
  if (autoMargins == 0 && !items.empty()) {
    switch (n->m_style.justify) {
      case kJustifyCenter:
        leading = remaining / 2.0f;
        break;
      case kJustifyFlexEnd:
        leading = remaining;
        break;
      case kJustifySpaceBetween:
        // A single item has no gap, and the division would be by zero. With 60 left and 4 items,
        // space between gives gaps of 20, space evenly gives 12 before and between, and space
        // around gives 7.5 before and 15 between.
        if (items.size() > 1) between = std::max(remaining, 0.0f) / (count - 1.0f);
        break;
      case kJustifySpaceEvenly:
        leading = remaining / (count + 1.0f);
        between = leading;
        break;
      case kJustifySpaceAround:
        leading = 0.5f * remaining / count;
        between = leading * 2.0f;
        break;
      default:
        break;
    }
  }
  // Positions along the main axis are measured from the main start edge
  // (the trailing physical edge of a reversed direction).
  const LayoutNode::Slot mainStart = reverse ? Trailing(mainAxis) : Leading(mainAxis);
  const LayoutNode::Slot mainEnd = reverse ? Leading(mainAxis) : Trailing(mainAxis);
  // mainDim is the running distance from the main start edge. It begins with padding, border and
  // the justification offset, and after the loop and the end padding it is the node's
  // content-based outer main size, which is used further down.
  float mainDim = PaddingBorder(n, mainStart, ownerWidth) + leading;
  float crossDim = 0.0f;
  for (size_t i = 0; i < items.size(); ++i) {
    Node* child = items[i];
    // The free space is split evenly over the auto margins: one item with both sides auto gets
    // half on each side and is centred.
    if (MarginAuto(child, mainStart)) mainDim += remaining / static_cast<float>(autoMargins);
    const float startMargin = Margin(child, mainStart, innerWidth);
    const float endMargin = Margin(child, mainEnd, innerWidth);
    Position(child, mainAxis) = mainDim + startMargin;
    mainDim += startMargin + Measured(child, mainAxis) + endMargin;
    if (MarginAuto(child, mainEnd)) mainDim += remaining / static_cast<float>(autoMargins);
    if (i + 1 < items.size()) mainDim += between;
    crossDim = std::max(crossDim, Measured(child, crossAxis) + MarginAxis(child, crossAxis, innerWidth));
  }
  mainDim += PaddingBorder(n, mainEnd, ownerWidth);

  // Baselines of a row.
  float maxAscent = 0.0f;
  float maxDescent = 0.0f;
  bool baselineLayout = false;
  if (mainIsRow) {
    for (Node* child : items) {
      if (AlignOf(n, child) != kAlignBaseline) continue;
      baselineLayout = true;
      // Ascent is the part of an item above the shared baseline with its top margin, descent the
      // rest with the bottom margin. Items of 30 over 5 and 20 over 25 need 30 + 25 = 55, more
      // than the taller item's 45, which is why the two maxima are added.
      const float ascent = Baseline(child) + Margin(child, LayoutNode::kSlotTop, innerWidth);
      const float descent = Measured(child, kAxisColumn) + MarginAxis(child, kAxisColumn, innerWidth) - ascent;
      maxAscent = std::max(maxAscent, ascent);
      maxDescent = std::max(maxDescent, descent);
    }
    if (baselineLayout) crossDim = std::max(crossDim, maxAscent + maxDescent);
  }

  // The line's cross size: the container's when exact, within its limits.
  float lineCross = crossMode == kModeExactly && Defined(innerCross) ? innerCross : crossDim;
  // BoundAxis works on sizes that include padding and border, so these are added before and taken
  // off after. Content of 50 with padding of 20 and a minimum of 100 goes 70, 100, 80.
  lineCross = BoundAxis(n, crossAxis, lineCross + pbCross, crossOwnerSize, ownerWidth) - pbCross;

  // The node's own size.
  n->m_measuredWidth = BoundAxis(n, kAxisRow, availableWidth - marginRow, ownerWidth, ownerWidth);
  n->m_measuredHeight = BoundAxis(n, kAxisColumn, availableHeight - marginColumn, ownerHeight, ownerWidth);
  // The sizes just set from the available space are right only for exact axes. On the others the
  // content extent replaces them, again held to the node's limits.
  if (mainMode == kModeUndefined || mainMode == kModeAtMost) {
    SetMeasured(n, mainAxis, BoundAxis(n, mainAxis, mainDim, mainOwnerSize, ownerWidth));
  }
  if (crossMode == kModeUndefined || crossMode == kModeAtMost) {
    SetMeasured(n, crossAxis, BoundAxis(n, crossAxis, crossDim + pbCross, crossOwnerSize, ownerWidth));
  }
  // A measuring pass ends here, as only the size was asked for. Cross positions, mirrored main
  // positions, relative offsets and absolute children exist only after a performing pass.
  if (!perform) return;

  // Cross axis: alignment, stretching, and reversed main positions.
  const float leadingCrossPb = PaddingBorder(n, Leading(crossAxis), ownerWidth);
  const float containerCross = Measured(n, crossAxis) - pbCross;
  for (size_t i = 0; i < items.size(); ++i) {
    Node* child = items[i];
    const int32_t align = AlignOf(n, child);
    const bool leadAuto = MarginAuto(child, Leading(crossAxis));
    const bool trailAuto = MarginAuto(child, Trailing(crossAxis));
    float offset = 0.0f;
    if (align == kAlignStretch && !leadAuto && !trailAuto) {
      // Items with a definite cross size or a ratio got their performing layout earlier and just
      // sit at the cross start. The rest are laid out now at the line's cross size, which stands
      // for their outer size including margins.
      if (!Defined(ResolvedDimension(child, crossAxis, innerCross)) && !Defined(child->m_style.aspectRatio)) {
        float childMain = Measured(child, mainAxis) + MarginAxis(child, mainAxis, innerWidth);
        float childCross = lineCross;
        int mainModeC = kModeExactly;
        int crossModeC = kModeExactly;
        ConstrainMax(child, mainAxis, innerMain, innerWidth, &mainModeC, &childMain);
        ConstrainMax(child, crossAxis, innerCross, innerWidth, &crossModeC, &childCross);
        const float w = mainIsRow ? childMain : childCross;
        const float h = mainIsRow ? childCross : childMain;
        Layout(child, w, h, Defined(w) ? kModeExactly : kModeUndefined, Defined(h) ? kModeExactly : kModeUndefined,
               innerWidth, innerHeight, true);
      }
    } else {
      // Free space may be negative when the item is larger than the container. Centring then
      // overflows equally on both sides, while auto margins never push the item before the start
      // edge.
      const float free = containerCross - Measured(child, crossAxis) - MarginAxis(child, crossAxis, innerWidth);
      if (leadAuto && trailAuto) {
        offset = std::max(0.0f, free / 2.0f);
      } else if (trailAuto) {
        offset = 0.0f;
      } else if (leadAuto) {
        offset = std::max(0.0f, free);
      } else if (align == kAlignCenter) {
        offset = free / 2.0f;
      } else if (align == kAlignFlexEnd) {
        offset = free;
      } else if (align == kAlignBaseline && mainIsRow) {
        // Moves the item down until its baseline meets the deepest one: with ascents of 30 and 20
        // the second item is shifted by 10. The top margin is part of the ascent and is added back
        // in the position below.
        offset = maxAscent - Baseline(child) - Margin(child, LayoutNode::kSlotTop, innerWidth);
      }
    }
    Position(child, crossAxis) = leadingCrossPb + offset + Margin(child, Leading(crossAxis), innerWidth);
    // Main positions were counted from the far edge, so they are mirrored here: in a container of
    // 300, an item of 50 at distance 20 ends up at 300 - 50 - 20 = 230. This waits for the final
    // sizes of both, and must precede the relative offsets, which are physical and must not be
    // mirrored.
    if (reverse) {
      Position(child, mainAxis) = Measured(n, mainAxis) - Measured(child, mainAxis) - Position(child, mainAxis);
    }
    Position(child, mainAxis) += RelativeOffset(child, mainAxis, innerMain);
    Position(child, crossAxis) += RelativeOffset(child, crossAxis, innerCross);
  }

  // Absolute children come last because they are placed against the node's final size. They do not
  // influence that size or the other items.
  for (Node* child : n->m_children) {
    if (Displayed(child) && Absolute(child)) {
      LayoutAbsoluteChild(n, child, n->m_measuredWidth, mainIsRow ? mainMode : crossMode, n->m_measuredHeight);
    }
  }
}

void FlexLayout::LayoutAbsoluteChild(Node* n, Node* child, float width, int widthMode, float height) {
  // Insets and percentages of an absolute child refer to the area inside the borders, with the
  // padding still included.
  const float blockWidth = width - Border(n, LayoutNode::kSlotLeft) - Border(n, LayoutNode::kSlotRight);
  const float blockHeight = height - Border(n, LayoutNode::kSlotTop) - Border(n, LayoutNode::kSlotBottom);
  const float marginRow = MarginAxis(child, kAxisRow, blockWidth);
  const float marginColumn = MarginAxis(child, kAxisColumn, blockWidth);
  auto inset = [&](LayoutNode::Slot slot, float size) {
    return Resolve(EdgeValue(child->m_style.position, slot), size);
  };
  const float left = inset(LayoutNode::kSlotLeft, blockWidth);
  const float right = inset(LayoutNode::kSlotRight, blockWidth);
  const float top = inset(LayoutNode::kSlotTop, blockHeight);
  const float bottom = inset(LayoutNode::kSlotBottom, blockHeight);

  float childWidth = ResolvedDimension(child, kAxisRow, blockWidth);
  float childHeight = ResolvedDimension(child, kAxisColumn, blockHeight);
  if (Defined(childWidth)) {
    childWidth = BoundAxis(child, kAxisRow, childWidth, blockWidth, blockWidth);
  } else if (Defined(left) && Defined(right)) {
    childWidth = BoundAxis(child, kAxisRow, blockWidth - left - right - marginRow, blockWidth, blockWidth);
  }
  if (Defined(childHeight)) {
    childHeight = BoundAxis(child, kAxisColumn, childHeight, blockHeight, blockWidth);
  } else if (Defined(top) && Defined(bottom)) {
    childHeight = BoundAxis(child, kAxisColumn, blockHeight - top - bottom - marginColumn, blockHeight, blockWidth);
  }
  const float ratio = child->m_style.aspectRatio;
  // The ratio fills in a missing axis only if exactly one is known. With both known it is ignored,
  // and with neither the content decides.
  if (Defined(ratio) && Defined(childWidth) != Defined(childHeight)) {
    if (Defined(childWidth)) {
      childHeight = BoundAxis(child, kAxisColumn, childWidth / ratio, blockHeight, blockWidth);
    } else {
      childWidth = BoundAxis(child, kAxisRow, childHeight * ratio, blockWidth, blockWidth);
    }
  }
  // An axis still open is measured from the content first. The width is capped by the block unless
  // the container's own width was unconstrained; the height has no cap. The performing layout
  // afterwards can then use exact sizes on both axes.
  if (!Defined(childWidth) || !Defined(childHeight)) {
    float w = Defined(childWidth) ? childWidth + marginRow : kUndefined;
    float h = Defined(childHeight) ? childHeight + marginColumn : kUndefined;
    int wm = Defined(w) ? kModeExactly : kModeUndefined;
    const int hm = Defined(h) ? kModeExactly : kModeUndefined;
    if (!Defined(w) && widthMode != kModeUndefined && Defined(blockWidth) && blockWidth > 0.0f) {
      w = blockWidth;
      wm = kModeAtMost;
    }
    Layout(child, w, h, wm, hm, blockWidth, blockHeight, false);
    childWidth = child->m_measuredWidth;
    childHeight = child->m_measuredHeight;
  }
  Layout(child, childWidth + marginRow, childHeight + marginColumn, kModeExactly, kModeExactly, blockWidth, blockHeight,
         true);

  const Axis mainAxis = IsRow(n->m_style.direction) ? kAxisRow : kAxisColumn;
  auto place = [&](Axis axis, float lead, float trail, float containerSize) {
    const float size = Measured(child, axis);
    const float leadBorder = Border(n, Leading(axis));
    const float trailBorder = Border(n, Trailing(axis));
    const float leadMargin = Margin(child, Leading(axis), blockWidth);
    const float trailMargin = Margin(child, Trailing(axis), blockWidth);
    // The leading inset wins over the trailing one. An inset is measured from the border and
    // ignores the padding, whereas a child without insets is placed inside the padding.
    if (Defined(lead)) return leadBorder + lead + leadMargin;
    if (Defined(trail)) return containerSize - trailBorder - trail - trailMargin - size;
    const float pbLead = PaddingBorder(n, Leading(axis), blockWidth);
    const float pbTrail = PaddingBorder(n, Trailing(axis), blockWidth);
    const float free = containerSize - pbLead - pbTrail - size - leadMargin - trailMargin;
    int32_t align = kAlignFlexStart;
    // Without insets the child follows the container's alignment as if it were alone. On the main
    // axis only centre and flex end matter; the spacing modes put it at the start.
    if (axis == mainAxis) {
      if (n->m_style.justify == kJustifyCenter) align = kAlignCenter;
      if (n->m_style.justify == kJustifyFlexEnd) align = kAlignFlexEnd;
    } else {
      align = AlignOf(n, child);
    }
    if (align == kAlignCenter) return pbLead + leadMargin + free / 2.0f;
    if (align == kAlignFlexEnd) return pbLead + leadMargin + free;
    return pbLead + leadMargin;
  };
  child->m_left = place(kAxisRow, left, right, width);
  child->m_top = place(kAxisColumn, top, bottom, height);
}

// The default is built once on the first call and then copied for each new or reset node.
LayoutNode::Style LayoutNode::DefaultStyle() {
  static const Style kDefault = MakeDefaultStyle();
  return kDefault;
}

LayoutNode::Style LayoutNode::MakeDefaultStyle() {
  Style style;
  style.direction = kFlexDirectionColumn;
  style.justify = kJustifyFlexStart;
  style.alignItems = kAlignStretch;
  style.alignSelf = kAlignAuto;
  style.alignContent = kAlignFlexStart;
  style.positionType = kPositionRelative;
  style.display = kDisplayFlex;
  style.grow = 0.0f;
  style.aspectRatio = kUndefined;
  const LayoutValue undefined{kUndefined, kUnitUndefined};
  // Width and height start as auto, the limits and edges as unset. These are different units, so
  // SameValue keeps them apart although both carry an undefined number.
  style.width = style.height = LayoutValue{kUndefined, kUnitAuto};
  style.minWidth = style.minHeight = style.maxWidth = style.maxHeight = undefined;
  for (int i = 0; i < kSlotCount; ++i) {
    style.margin[i] = style.padding[i] = style.border[i] = style.position[i] = undefined;
  }
  return style;
}

// Compares by SameFloat and SameValue because most default values are undefined; with plain float
// comparison two default styles would never be equal. A new style field has to be added here as
// well, or copyStyle will miss its changes.
bool LayoutNode::Style::operator==(const Style& other) const {
  if (direction != other.direction || justify != other.justify || alignItems != other.alignItems ||
      alignSelf != other.alignSelf || alignContent != other.alignContent || positionType != other.positionType ||
      display != other.display || !SameFloat(grow, other.grow) || !SameFloat(aspectRatio, other.aspectRatio)) {
    return false;
  }
  if (!SameValue(width, other.width) || !SameValue(height, other.height) || !SameValue(minWidth, other.minWidth) ||
      !SameValue(minHeight, other.minHeight) || !SameValue(maxWidth, other.maxWidth) ||
      !SameValue(maxHeight, other.maxHeight)) {
    return false;
  }
  for (int i = 0; i < kSlotCount; ++i) {
    if (!SameValue(margin[i], other.margin[i]) || !SameValue(padding[i], other.padding[i]) ||
        !SameValue(border[i], other.border[i]) || !SameValue(position[i], other.position[i])) {
      return false;
    }
  }
  return true;
}

LayoutNode::Slot LayoutNode::SlotOf(int32_t edge) {
  switch (edge) {
    case kEdgeStart:
      return kSlotStart;
    case kEdgeEnd:
      return kSlotEnd;
    case kEdgeTop:
      return kSlotTop;
    case kEdgeBottom:
      return kSlotBottom;
    case kEdgeLeft:
      return kSlotLeft;
    case kEdgeRight:
      return kSlotRight;
    default:
      return kSlotAll;
  }
}

LayoutNode::LayoutNode(const Context* context) : m_context(context), m_style(DefaultStyle()) {}

// Nodes do not own each other. The destroyed node leaves its owner's list and marks the owner
// dirty, and its children are only detached, so no node keeps a pointer to it through the tree.
LayoutNode::~LayoutNode() {
  if (m_owner != nullptr) {
    std::vector<LayoutNode*>& siblings = m_owner->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_owner->markDirty();
  }
  for (LayoutNode* child : m_children) child->m_owner = nullptr;
}

// Converts to device pixels by the context's density. A node without a context keeps the value as
// given.
float LayoutNode::scaled(float value, bool scale) const {
  if (!scale || m_context == nullptr) return value;
  return value * m_context->getDensity();
}

// Climbs to the root but stops at the first node already dirty, relying on the rule that all
// owners of a dirty node are dirty too. Clearing the mark on an owner alone would break that and
// stop later changes from reaching the root.
void LayoutNode::markDirty() {
  for (LayoutNode* node = this; node != nullptr && !node->m_dirty; node = node->m_owner) node->m_dirty = true;
}

void LayoutNode::setLength(LayoutValue& slot, const LayoutValue& value) {
  // A points value that is not a number is no value.
  const LayoutValue stored =
      isnan(value.value) && value.unit != kUnitAuto ? LayoutValue{kUndefined, kUnitUndefined} : value;
  // Writing an equal value does not mark the tree dirty, so the same style can be applied
  // repeatedly without asking for a new layout.
  if (SameValue(slot, stored)) return;
  slot = stored;
  markDirty();
}

void LayoutNode::setNodeType(bool text) { m_text = text; }

void LayoutNode::insertChild(LayoutNode* child) {
  // A null child or one that already has an owner is ignored without notice. Together with the
  // walk up the owners this keeps the structure a tree; a cycle would make the recursive passes
  // run forever.
  if (child == nullptr || child->m_owner != nullptr) return;
  // A node never becomes its own descendant.
  for (const LayoutNode* node = this; node != nullptr; node = node->m_owner) {
    if (node == child) return;
  }
  child->m_owner = this;
  // Room for a row of a few items at once instead of growing one by one.
  if (m_children.empty()) m_children.reserve(kFirstChildSlots);
  m_children.push_back(child);
  markDirty();
}

// Prepares the subtree for a run. Sizes cached under an older style are dropped, and the edge
// flags let the helpers skip resolving edges that are not set at all.
void LayoutNode::clearRun() {
  m_measureCount = 0;
  m_measureNext = 0;
  auto anySet = [](const LayoutValue* edges) {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      if (edges[slot].unit != kUnitUndefined) return true;
    }
    return false;
  };
  m_hasMargin = anySet(m_style.margin);
  m_hasPadding = anySet(m_style.padding);
  m_hasBorder = anySet(m_style.border);
  auto anyPercent = [](const LayoutValue* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (values[i].unit == kUnitPercent) return true;
    }
    return false;
  };
  const LayoutValue sizes[] = {m_style.width,     m_style.height,   m_style.minWidth,
                               m_style.minHeight, m_style.maxWidth, m_style.maxHeight};
  // Tells whether the node itself uses percentages anywhere. If not, its cached measures can be
  // reused even when the owner sizes differ.
  m_hasPercent = anyPercent(sizes, sizeof(sizes) / sizeof(sizes[0])) || anyPercent(m_style.margin, kSlotCount) ||
                 anyPercent(m_style.padding, kSlotCount) || anyPercent(m_style.border, kSlotCount) ||
                 anyPercent(m_style.position, kSlotCount);
  for (LayoutNode* child : m_children) child->clearRun();
}

// Drops the dirty marks of the whole subtree and empties the caches, so that no measure outlives
// the run it was taken in.
void LayoutNode::finishRun() {
  m_dirty = false;
  m_measureCount = 0;
  m_measureNext = 0;
  for (LayoutNode* child : m_children) child->finishRun();
}

// Lays out this node as a root, whether or not it is dirty. The resulting frames are relative to
// each parent; absolute positions need updateAbsolutePosition afterwards.
void LayoutNode::calculateLayout() {
  clearRun();
  FlexLayout::Run(this);
  finishRun();
}

// Returns the node to default style and an empty frame but leaves its owner, children and context
// as they are.
void LayoutNode::reset() {
  m_style = DefaultStyle();
  m_text = false;
  m_frame = Frame();
  m_absoluteLeft = 0.0f;
  m_absoluteTop = 0.0f;
  markDirty();
}

// Only points are scaled by the density, since a percentage has no pixel unit. Any unit other than
// points and percent means auto.
void LayoutNode::setWidth(float value, int32_t unit, bool scale) {
  if (unit == kUnitPoint) {
    setLength(m_style.width, {scaled(value, scale), kUnitPoint});
  } else if (unit == kUnitPercent) {
    setLength(m_style.width, {value, kUnitPercent});
  } else {
    setLength(m_style.width, {kUndefined, kUnitAuto});
  }
}

void LayoutNode::setHeight(float value, int32_t unit, bool scale) {
  if (unit == kUnitPoint) {
    setLength(m_style.height, {scaled(value, scale), kUnitPoint});
  } else if (unit == kUnitPercent) {
    setLength(m_style.height, {value, kUnitPercent});
  } else {
    setLength(m_style.height, {kUndefined, kUnitAuto});
  }
}

// The ratio is used as a divisor and a factor, so zero, negative, infinite and undefined inputs
// are all stored as "no ratio".
void LayoutNode::setAspectRatio(float ratio) {
  // Ratios that are not positive and finite mean none.
  const float stored = ratio > 0.0f && isfinite(ratio) ? ratio : kUndefined;
  if (SameFloat(m_style.aspectRatio, stored)) return;
  m_style.aspectRatio = stored;
  markDirty();
}

namespace {

// The minimum and maximum setters take percent and points only.
bool LimitValue(float value, int32_t unit, float scaledValue, LayoutValue* out) {
  // For other units, auto included, the result is false and the output is left unset; callers must
  // then not use it, and the previous style value stays in place.
  if (unit == kUnitPercent) {
    *out = {value, kUnitPercent};
    return true;
  }
  if (unit == kUnitPoint) {
    *out = {scaledValue, kUnitPoint};
    return true;
  }
  return false;
}

}  // namespace

void LayoutNode::setMinWidth(float value, int32_t unit, bool scale) {
  LayoutValue v;
  if (LimitValue(value, unit, scaled(value, scale), &v)) setLength(m_style.minWidth, v);
}

void LayoutNode::setMinHeight(float value, int32_t unit, bool scale) {
  LayoutValue v;
  if (LimitValue(value, unit, scaled(value, scale), &v)) setLength(m_style.minHeight, v);
}

void LayoutNode::setMaxWidth(float value, int32_t unit, bool scale) {
  LayoutValue v;
  if (LimitValue(value, unit, scaled(value, scale), &v)) setLength(m_style.maxWidth, v);
}

void LayoutNode::setMaxHeight(float value, int32_t unit, bool scale) {
  LayoutValue v;
  if (LimitValue(value, unit, scaled(value, scale), &v)) setLength(m_style.maxHeight, v);
}

void LayoutNode::setPadding(int32_t edge, float value, int32_t unit, bool scale) {
  LayoutValue v;
  if (LimitValue(value, unit, scaled(value, scale), &v)) setLength(m_style.padding[SlotOf(edge)], v);
}

// Borders are taken in points as given, with no density scaling, unlike padding and margins.
void LayoutNode::setBorder(int32_t edge, float value) { setLength(m_style.border[SlotOf(edge)], {value, kUnitPoint}); }

void LayoutNode::setMargin(int32_t edge, float value, int32_t unit, bool scale) {
  // Margins alone among the edges keep auto as a unit of its own, because LayoutImpl gives such
  // margins a share of the free space.
  if (unit == kUnitAuto) {
    setLength(m_style.margin[SlotOf(edge)], {kUndefined, kUnitAuto});
    return;
  }
  LayoutValue v;
  if (LimitValue(value, unit, scaled(value, scale), &v)) setLength(m_style.margin[SlotOf(edge)], v);
}

namespace {

// Translates a numeric alignment code through the keyword table, whose key here is the code as a
// one-digit text: 4 is looked up as "4". That is why codes outside 0 to 9 are refused. On failure
// the setters keep the old alignment.
bool AlignCode(int32_t code, int32_t* out) {
  if (code < 0 || code > 9) return false;
  const char text[2] = {static_cast<char>('0' + code), '\0'};
  return StyleKeywords::instance().lookup(KeywordTable::kAlignTranslation, TextSlice(text), out);
}

}  // namespace

void LayoutNode::setAlignContent(int32_t code) {
  int32_t align = 0;
  if (!AlignCode(code, &align) || m_style.alignContent == align) return;
  m_style.alignContent = align;
  markDirty();
}

void LayoutNode::setAlignItems(int32_t code) {
  int32_t align = 0;
  if (!AlignCode(code, &align) || m_style.alignItems == align) return;
  m_style.alignItems = align;
  markDirty();
}

void LayoutNode::setAlignSelf(int32_t code) {
  int32_t align = 0;
  if (!AlignCode(code, &align) || m_style.alignSelf == align) return;
  m_style.alignSelf = align;
  markDirty();
}

void LayoutNode::setFlexDirection(int32_t code) {
  // Codes outside the range are ignored and the old direction stays. The test relies on column
  // being the lowest and row reverse the highest direction code.
  if (code < kFlexDirectionColumn || code > kFlexDirectionRowReverse || m_style.direction == code) return;
  m_style.direction = code;
  markDirty();
}

void LayoutNode::setDisplay(int32_t code) {
  if ((code != kDisplayFlex && code != kDisplayNone) || m_style.display == code) return;
  m_style.display = code;
  markDirty();
}

void LayoutNode::setJustifyContent(int32_t code) {
  if (code < kJustifyFlexStart || code > kJustifySpaceEvenly || m_style.justify == code) return;
  m_style.justify = code;
  markDirty();
}

void LayoutNode::setFlexGrow(float grow) {
  // Negative, infinite and undefined factors become 0, which means the item does not grow. One
  // infinite factor would otherwise spoil the shares of the whole line.
  const float stored = isfinite(grow) && grow > 0.0f ? grow : 0.0f;
  if (m_style.grow == stored) return;
  m_style.grow = stored;
  markDirty();
}

void LayoutNode::setPositionType(int32_t code) {
  if ((code != kPositionRelative && code != kPositionAbsolute) || m_style.positionType == code) return;
  m_style.positionType = code;
  markDirty();
}

void LayoutNode::setPosition(int32_t edge, float value, int32_t unit) {
  // An inset has no auto state: auto is stored as points, and with an undefined value setLength
  // turns that into an unset edge. Values are not scaled by the density here.
  if (unit == kUnitAuto || unit == kUnitPoint) {
    setLength(m_style.position[SlotOf(edge)], {value, kUnitPoint});
  } else if (unit == kUnitPercent) {
    setLength(m_style.position[SlotOf(edge)], {value, kUnitPercent});
  }
}

// Adds the parent's absolute position to the node's own frame, so parents must be updated before
// their children, and only after a layout. A frame at 5 in a parent at absolute 20 gives 25;
// without a parent the frame position is used alone.
void LayoutNode::updateAbsolutePosition(const LayoutNode* parent) {
  m_absoluteLeft = m_frame.left;
  m_absoluteTop = m_frame.top;
  if (parent == nullptr) return;
  m_absoluteLeft += parent->getAbsoluteLeft();
  m_absoluteTop += parent->getAbsoluteTop();
}

LayoutValue LayoutNode::getPadding(int32_t edge) const { return m_style.padding[SlotOf(edge)]; }

void LayoutNode::copyStyle(const LayoutNode& other) {
  // The absolute position is taken over even if the styles are equal, which is why it comes before
  // the early return. Children, frame and text flag are not copied.
  m_absoluteLeft = other.m_absoluteLeft;
  m_absoluteTop = other.m_absoluteTop;
  if (m_style == other.m_style) return;
  m_style = other.m_style;
  markDirty();
}

}  // namespace card
}  // namespace veld
