// The flexbox layout node of a card view: a box with a flexbox style and a
// computed frame, laid out by the card's own single-line flexbox engine.
//
// The engine follows the usual defaults of mobile flexbox layout: column
// direction, items stretched, flex-shrink 0, no wrapping, left to right,
// positions and sizes rounded to whole pixels (text nodes round their size
// up). It covers sizes in points, percent and auto with their minimum and
// maximum, aspect ratio, padding, border and margin (auto margins too) per
// edge, four directions, justify-content 0..5, align 0..5 (baseline in
// rows), flex-grow, display none and absolute positioning with offsets.
// No node measures content: a view with content gives its content node a
// fixed size.
//
// Codes are the card style codes (style_keywords.h): units, edges, flex
// directions 1..4, justify 0..5, align 0..5, display, position type; codes
// outside their range are ignored (any unknown edge means all edges).
//
// One thread at a time per tree (the card's).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace veld {
namespace card {

class Context;
class LayoutNode;

// A style length as set: value and card unit (kUnit*).
struct LayoutValue {
  float value;
  int32_t unit;
};

class LayoutNode {
 public:
  // The context scales point values when a setter asks; null means
  // density 1.
  explicit LayoutNode(const Context* context);
  // Detaches the node from its owner and its children (which live on).
  virtual ~LayoutNode();
  LayoutNode(const LayoutNode&) = delete;
  LayoutNode& operator=(const LayoutNode&) = delete;

  // Text nodes round their computed size up to whole pixels.
  virtual void setNodeType(bool text);
  // Appends `child` (null ignored; a child that has an owner, and this
  // node or one of its owners, are left where they are).
  virtual void insertChild(LayoutNode* child);
  // Lays out the subtree rooted here with an undefined available size.
  virtual void calculateLayout();
  // Back to the default style and an empty frame; the children stay.
  virtual void reset();

  virtual void setWidth(float value, int32_t unit, bool scale);
  virtual void setHeight(float value, int32_t unit, bool scale);
  virtual float getLayoutWidth() const { return m_frame.width; }
  virtual float getLayoutHeight() const { return m_frame.height; }
  virtual void setAspectRatio(float ratio);
  virtual void setMinWidth(float value, int32_t unit, bool scale);
  virtual void setMinHeight(float value, int32_t unit, bool scale);
  virtual void setMaxWidth(float value, int32_t unit, bool scale);
  virtual void setMaxHeight(float value, int32_t unit, bool scale);
  virtual void setPadding(int32_t edge, float value, int32_t unit, bool scale);
  virtual void setBorder(int32_t edge, float value);
  virtual void setMargin(int32_t edge, float value, int32_t unit, bool scale);
  virtual void setAlignContent(int32_t code);
  virtual void setAlignItems(int32_t code);
  virtual void setAlignSelf(int32_t code);
  virtual void setFlexDirection(int32_t code);
  virtual void setDisplay(int32_t code);
  virtual void setJustifyContent(int32_t code);
  virtual float getLayoutLeft() const { return m_frame.left; }
  virtual float getLayoutTop() const { return m_frame.top; }
  virtual float getAbsoluteLeft() const { return m_absoluteLeft; }
  virtual float getAbsoluteTop() const { return m_absoluteTop; }
  virtual void setFlexGrow(float grow);
  virtual void setPositionType(int32_t code);
  // Offsets are never scaled here: the views scale them.
  virtual void setPosition(int32_t edge, float value, int32_t unit);
  // Absolute position = computed position + the parent's absolute
  // position (none for the root).
  virtual void updateAbsolutePosition(const LayoutNode* parent);
  virtual LayoutValue getStyleMaxWidth() const { return m_style.maxWidth; }
  virtual LayoutValue getStyleWidth() const { return m_style.width; }
  virtual LayoutValue getStyleMaxHeight() const { return m_style.maxHeight; }
  virtual LayoutValue getStyleHeight() const { return m_style.height; }
  virtual LayoutValue getPadding(int32_t edge) const;
  virtual bool isDirty() const { return m_dirty; }
  // Takes the other node's style and absolute position.
  virtual void copyStyle(const LayoutNode& other);

  const std::vector<LayoutNode*>& children() const { return m_children; }
  LayoutNode* owner() const { return m_owner; }

 private:
  friend class FlexLayout;

  // Edge slots of a style: the six physical and logical edges and all.
  enum Slot { kSlotLeft, kSlotTop, kSlotRight, kSlotBottom, kSlotStart, kSlotEnd, kSlotAll, kSlotCount };
  struct Style {
    int32_t direction;  // the flex direction code
    int32_t justify;
    int32_t alignItems;
    int32_t alignSelf;
    int32_t alignContent;
    int32_t positionType;
    int32_t display;
    float grow;
    float aspectRatio;  // NaN: none
    LayoutValue width, height, minWidth, minHeight, maxWidth, maxHeight;
    LayoutValue margin[kSlotCount];
    LayoutValue padding[kSlotCount];
    LayoutValue border[kSlotCount];
    LayoutValue position[kSlotCount];
    bool operator==(const Style& other) const;
  };
  struct Frame {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
  };
  // One measured size of the node under given constraints.
  struct Measure {
    float availableWidth, availableHeight, ownerWidth, ownerHeight;
    int widthMode, heightMode;
    float width, height;
  };

  static Style DefaultStyle();
  static Style MakeDefaultStyle();
  static Slot SlotOf(int32_t edge);
  float scaled(float value, bool scale) const;
  void setLength(LayoutValue& slot, const LayoutValue& value);
  void markDirty();
  void clearRun();
  void finishRun();

  const Context* m_context;
  LayoutNode* m_owner = nullptr;
  std::vector<LayoutNode*> m_children;
  Style m_style;
  bool m_text = false;
  bool m_dirty = false;
  // Whether any edge of the margin, padding or border is set (taken at the
  // start of each run, so that unset edges cost nothing).
  bool m_hasMargin = false;
  bool m_hasPadding = false;
  bool m_hasBorder = false;
  // Whether any length of the style is in percent (of the owner's size):
  // a node without one measures the same under any owner size.
  bool m_hasPercent = false;
  // The current layout run: measured size, position and measure cache.
  float m_measuredWidth = 0.0f;
  float m_measuredHeight = 0.0f;
  float m_left = 0.0f;
  float m_top = 0.0f;
  float m_basis = 0.0f;
  float m_flexMain = 0.0f;  // the main size the line gave the node
  std::vector<LayoutNode*> m_lineItems;
  static constexpr size_t kMeasureSlots = 8;
  Measure m_measures[kMeasureSlots];
  size_t m_measureCount = 0;
  size_t m_measureNext = 0;
  Frame m_frame;
  float m_absoluteLeft = 0.0f;
  float m_absoluteTop = 0.0f;
};

}  // namespace card
}  // namespace veld
