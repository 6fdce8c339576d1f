// The card view tree: the base view of every card element and the view
// group that holds children. Views carry their element's id, style fields,
// raw attributes and animation names, forward their flexbox style to their
// layout node, and answer frames, hit tests and id searches after the
// card's layout. Type codes, the factory and the content views are in
// card_views.h.
//
// One thread at a time per card (the card's).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card/card_bitmap.h"
#include "map_modules/components/card/layout_node.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card/style_values.h"

namespace veld {
namespace card {

class Context;
class ViewGroup;

// View type codes.
enum ViewType : int32_t {
  kViewPlain = 1,
  kViewGroup = 2,
  kViewLabel = 3,
  kViewImage = 4,
  kViewSvg = 5,
  kViewRichText = 6,
  kViewProcess = 7,
  kViewLine = 8,
  kViewExternal = 9,
};

// Views are nested at most this deep under a card's root: deeper elements
// are not inflated, copied or hit-tested.
inline constexpr int32_t kMaxViewDepth = 64;
// The font size of a view tree that sets none.
inline constexpr float kDefaultFontSize = 18.0f;
inline constexpr int32_t kBorderStyleSolid = 1;
inline constexpr uint8_t kOpaque = 255;

struct FrameRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// A list of insets with its unit ("backgroundstretch", "backgroundpadding").
struct InsetList {
  std::vector<int32_t> values;
  int32_t unit = kUnitPoint;
};

// The colours of a view, each kept as its value and the text it was parsed
// from. Text setters parse with the view's colour format and change
// nothing when the text is no colour.
class ViewColors {
 public:
  void setBackgroundColor(uint32_t argb) { m_background = argb; }
  void setBackgroundColorText(const std::string& text) { setColorText(text, m_background, m_backgroundText); }
  uint32_t getBackgroundColor() const { return m_background; }
  const std::string& getBackgroundColorText() const { return m_backgroundText; }
  void setBorderColor(uint32_t argb) { m_border = argb; }
  void setBorderColorText(const std::string& text) { setColorText(text, m_border, m_borderText); }
  uint32_t getBorderColor() const { return m_border; }
  const std::string& getBorderColorText() const { return m_borderText; }
  void setFillColor(uint32_t argb) { m_fill = argb; }
  void setFillColorText(const std::string& text) { setColorText(text, m_fill, m_fillText); }
  uint32_t getFillColor() const { return m_fill; }
  const std::string& getFillColorText() const { return m_fillText; }
  void setGradientStartColor(uint32_t argb) { m_gradientStart = argb; }
  void setGradientStartColorText(const std::string& text) { setColorText(text, m_gradientStart, m_gradientStartText); }
  uint32_t getGradientStartColor() const { return m_gradientStart; }
  void setGradientEndColor(uint32_t argb) { m_gradientEnd = argb; }
  void setGradientEndColorText(const std::string& text) { setColorText(text, m_gradientEnd, m_gradientEndText); }
  uint32_t getGradientEndColor() const { return m_gradientEnd; }
  void setGradientDirection(int32_t code) { m_gradientDirection = code; }
  int32_t getGradientDirection() const { return m_gradientDirection; }
  // kColorFormatRgba makes eight-digit hex colours read as RRGGBBAA.
  int32_t getColorFormat() const { return m_formatRgba ? kColorFormatRgba : kColorFormatArgb; }
  void setColorFormat(int32_t format) { m_formatRgba = format == kColorFormatRgba; }

 private:
  void setColorText(const std::string& text, uint32_t& color, std::string& stored);

  uint32_t m_background = 0;
  std::string m_backgroundText;
  uint32_t m_border = 0;
  std::string m_borderText;
  uint32_t m_fill = 0;
  std::string m_fillText;
  int32_t m_gradientDirection = 0;
  uint32_t m_gradientStart = 0;
  std::string m_gradientStartText;
  uint32_t m_gradientEnd = 0;
  std::string m_gradientEndText;
  bool m_formatRgba = false;
};

// Corners of a view's border radii.
enum Corner : int32_t { kCornerTopLeft, kCornerTopRight, kCornerBottomRight, kCornerBottomLeft, kCornerCount };

// How a view looks beyond its colours: border style and radii, background
// images and their nine-patch insets, opacity, visibility, transforms and
// the render switches of its style.
class ViewLook {
 public:
  ViewLook() = default;
  ViewLook(const ViewLook& other) { *this = other; }
  ViewLook& operator=(const ViewLook& other);

  void setBorderStyle(int32_t style) { m_borderStyle = style; }
  int32_t getBorderStyle() const { return m_borderStyle; }
  void setBackgroundImageUrl(const std::string& url) { m_backgroundImageUrl = url; }
  const std::string& getBackgroundImageUrl() const { return m_backgroundImageUrl; }
  // The background image to load and draw: none while the URL still holds
  // a binding key that no value has filled ("url(${frame}#ninepatch)"
  // before "${frame}" is bound), which names no image.
  const std::string& getDrawnBackgroundImageUrl() const {
    static const std::string kNoImage;
    return m_backgroundImageUrl.find("${") == std::string::npos ? m_backgroundImageUrl : kNoImage;
  }
  void setBackupImageUrl(const std::string& url) { own().backupImageUrl = url; }
  const std::string& getBackupImageUrl() const { return read().backupImageUrl; }
  void setVisibility(bool visible) { m_visible = visible; }
  bool isVisible() const { return m_visible; }
  void setServiceResize(bool on) { m_serviceResize = on; }
  bool isServiceResize() const { return m_serviceResize; }
  // 0..1 as a byte (truncated); values outside 0..1 are ignored.
  void setOpacity(float opacity);
  uint8_t getOpacity() const { return m_opacity; }
  void setBorderRadius(float radius);
  void setCornerRadius(int32_t corner, float radius);
  // Top-left, top-right, bottom-right, bottom-left.
  const float* getBorderRadii() const { return m_radii; }
  void setHiddenFlag(int32_t value) { m_hiddenFlag = value; }
  int32_t getHiddenFlag() const { return m_hiddenFlag; }
  void setBackgroundStretch(const InsetList& list) { own().backgroundStretch = list; }
  const InsetList& getBackgroundStretch() const { return read().backgroundStretch; }
  void setBackgroundPadding(const InsetList& list) { own().backgroundPadding = list; }
  const InsetList& getBackgroundPadding() const { return read().backgroundPadding; }
  void setBackgroundTransform(const TransformTable& table) { own().backgroundTransform = table; }
  const TransformTable& getBackgroundTransform() const { return read().backgroundTransform; }
  void setTransform(const TransformTable& table) { own().transform = table; }
  const TransformTable& getTransform() const { return read().transform; }
  void setImageCompression(int32_t value) { m_imageCompression = value; }
  int32_t getImageCompression() const { return m_imageCompression; }
  // Only points: twice the radius, truncated.
  void setBlur(float value, int32_t unit);
  uint32_t getBlur() const { return m_blur; }
  void setBlendMode(int32_t mode) { m_blendMode = mode; }
  int32_t getBlendMode() const { return m_blendMode; }
  void setObjectFit(int32_t fit) { m_objectFit = fit; }
  int32_t getObjectFit() const { return m_objectFit; }
  // The layout-flip mode ("mirror-layout-mode") and the id of the group
  // that gave it (empty: none).
  void setLayoutMode(uint8_t mode) { m_layoutMode = mode; }
  uint8_t getLayoutMode() const { return m_layoutMode; }
  void setLayoutGroupId(const std::string& id) { own().layoutGroupId = id; }
  const std::string& getLayoutGroupId() const { return read().layoutGroupId; }

 private:
  // What few views set: made on the first write, read as defaults before.
  struct Extras {
    std::string backupImageUrl;
    InsetList backgroundStretch;
    InsetList backgroundPadding;
    TransformTable backgroundTransform;
    TransformTable transform;
    std::string layoutGroupId;
  };
  Extras& own();
  const Extras& read() const;

  int32_t m_borderStyle = kBorderStyleSolid;
  std::string m_backgroundImageUrl;
  bool m_visible = true;
  bool m_serviceResize = false;
  uint8_t m_opacity = kOpaque;
  float m_radii[kCornerCount] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t m_hiddenFlag = 0;
  int32_t m_imageCompression = 0;
  uint32_t m_blur = 0;
  int32_t m_blendMode = 0;
  int32_t m_objectFit = 0;
  uint8_t m_layoutMode = 0;
  std::unique_ptr<Extras> m_extras;
};

// What a view records of its element for later: raw attributes, the 3-D
// style, the binding key and table of its style, its animations. Most
// views record nothing, so the tables are made on the first write (an
// empty record is one pointer; reads of it answer empty tables).
class ViewRecords {
 public:
  ViewRecords() = default;
  ViewRecords(const ViewRecords& other) { *this = other; }
  ViewRecords& operator=(const ViewRecords& other);

  void setAttribute(const std::string& key, const std::string& value) { own().attributes[key] = value; }
  // The stored value; empty when absent.
  const std::string& getAttribute(const std::string& key) const;
  const std::map<std::string, std::string>& getAttributes() const { return read().attributes; }
  void setStyle3d(const std::string& key, const std::string& value) { own().style3d[key] = value; }
  const std::map<std::string, std::string>& getStyle3d() const { return read().style3d; }
  void setBindingKey(const std::string& key) { own().bindingKey = key; }
  const std::string& getBindingKey() const { return read().bindingKey; }
  void setBinding(const std::string& key, const std::string& attribute) { own().bindings[key] = attribute; }
  const std::map<std::string, std::string>& getBindings() const { return read().bindings; }
  // Declarations whose value holds binding keys among other text
  // ("background-image" of "url(${frame}#ninepatch)"): the value as
  // written, by declaration name, and the last value given for each key.
  void setValueTemplate(const std::string& name, const std::string& text) { own().valueTemplates[name] = text; }
  const std::map<std::string, std::string>& getValueTemplates() const { return read().valueTemplates; }
  void setBoundValue(const std::string& key, const std::string& value) { own().boundValues[key] = value; }
  const std::map<std::string, std::string>& getBoundValues() const { return read().boundValues; }
  // "show:a,b;click:c": the show and click animation lists.
  void setAnimations(const char* text);
  const std::vector<std::string>& getShowAnimations() const { return read().showAnimations; }
  const std::vector<std::string>& getClickAnimations() const { return read().clickAnimations; }
  void setAnimationDefinition(const std::string& name, const std::string& value) { own().animationMap[name] = value; }
  const std::map<std::string, std::string>& getAnimationDefinitions() const { return read().animationMap; }

 private:
  struct Tables {
    std::map<std::string, std::string> attributes;
    std::map<std::string, std::string> style3d;
    std::string bindingKey;
    std::map<std::string, std::string> bindings;
    std::map<std::string, std::string> valueTemplates;
    std::map<std::string, std::string> boundValues;
    std::vector<std::string> showAnimations;
    std::vector<std::string> clickAnimations;
    std::map<std::string, std::string> animationMap;
  };
  // The tables, made empty on the first call.
  Tables& own();
  // The tables, or shared empty ones when nothing was recorded.
  const Tables& read() const;

  std::unique_ptr<Tables> m_tables;
};

class View {
 public:
  View(Context* context, ViewGroup* parent);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  virtual int32_t getType() const { return kViewPlain; }

  // --- layout, forwarded to the node (scale: multiply points by the
  // density); the other flexbox settings go to getLayoutNode().
  virtual void setWidth(float value, int32_t unit, bool scale);
  virtual void setHeight(float value, int32_t unit, bool scale);
  virtual void setPadding(int32_t edge, float value, int32_t unit, bool scale);
  // Stores the (scaled) width as the view's border width.
  void setBorderWidth(int32_t edge, float value, bool scale);
  void setMargin(int32_t edge, float value, int32_t unit, bool scale) { m_node->setMargin(edge, value, unit, scale); }
  virtual void setAlignContent(int32_t code) { m_node->setAlignContent(code); }
  virtual void setAlignItems(int32_t code) { m_node->setAlignItems(code); }
  virtual void setFlexDirection(int32_t code) { m_node->setFlexDirection(code); }
  virtual void setDisplay(int32_t code);
  void setPositionType(int32_t code) { m_node->setPositionType(code); }
  // Offsets are scaled here (the node never scales them).
  void setPosition(int32_t edge, float value, int32_t unit, bool scale);
  float getLayoutWidth() const { return m_node->getLayoutWidth(); }
  float getLayoutHeight() const { return m_node->getLayoutHeight(); }
  float getLayoutLeft() const { return m_node->getLayoutLeft(); }
  float getLayoutTop() const { return m_node->getLayoutTop(); }
  float getAbsoluteLeft() const { return m_node->getAbsoluteLeft(); }
  float getAbsoluteTop() const { return m_node->getAbsoluteTop(); }
  LayoutValue getStyleWidth() const { return m_node->getStyleWidth(); }
  LayoutValue getStyleHeight() const { return m_node->getStyleHeight(); }
  void calculateLayout() { m_node->calculateLayout(); }
  // Absolute position against the parent (none for the root), then the
  // content view's against this view.
  virtual void updateAbsolutePosition(const View* parent);
  // The passes of the card's layout; nothing in the base.
  virtual void applyAspectRatio() {}
  virtual void layoutContent() {}

  // --- tree
  virtual View* findViewById(const std::string& id);
  // The absolute rectangle; answers its bottom.
  virtual float getFrame(FrameRect& rect) const;
  // The view under (x, y): children first (in ascending serial order when
  // `inOrder`, else last created first), then the view itself when it is
  // hit-testable. With a tolerance the square of that half-size around the
  // point needs only overlap the view. `depth` is the caller's nesting.
  virtual View* hitTest(bool inOrder, float x, float y, float tolerance, int32_t depth = 0);
  // Whether the view is a sub-card view ("is_sub" starting with Y or y);
  // cached.
  virtual bool isSub();
  // Sets the cached sub-card flag (-1 unknown, 0, 1).
  void setSubCache(int8_t value) { m_subCache = value; }
  // Takes the other view's style, attributes and content view; groups
  // clone their subtree (up to kMaxViewDepth below `depth`).
  virtual void copyFrom(const View& other, int32_t depth = 0);

  // --- content view: a hidden child whose node carries the content size
  View* getContentView() const { return m_contentView.get(); }
  void invalidateContent();
  void setContentSize(bool scale, float width, float height);

  // --- identity and ownership
  const std::string& getId() const { return m_id; }
  void setId(const std::string& id) { m_id = id; }
  int32_t getSerial() const { return m_serial; }
  LayoutNode* getLayoutNode() const { return m_node.get(); }
  Context* getContext() const { return m_context; }
  ViewGroup* getParent() const { return m_parent; }
  bool isHitTestable() const { return m_hitTestable; }
  void setHitTestable(bool on) { m_hitTestable = on; }

  // --- text style, inherited: the first font size (family) set up the
  // parent chain; 18 (empty) when none is.
  float getFontSize() const;
  void setFontSize(bool scale, float size);
  const std::string& getFontFamily() const;
  void setFontFamily(const std::string& family);
  int32_t getDisplay() const { return m_display; }
  bool isWidthFixed() const { return m_widthFixed; }
  bool isHeightFixed() const { return m_heightFixed; }
  float getBorderWidth() const { return m_borderWidth; }
  // Stores the URL and takes its bitmap from the card's image source (none
  // when it is not available yet).
  virtual void setBackgroundImage(const std::string& url, int32_t flag);
  const BitmapHandle& getBackgroundBitmap() const { return m_backgroundBitmap; }
  friend void SetBackgroundBitmap(View& view, const BitmapHandle& bitmap);
  // The value multiplied by the density when `scale` is set.
  float scaleLength(bool scale, float value) const;

  // --- the style fields and records of the view
  ViewColors& colors() { return m_colors; }
  const ViewColors& colors() const { return m_colors; }
  ViewLook& look() { return m_look; }
  const ViewLook& look() const { return m_look; }
  ViewRecords& records() { return m_records; }
  const ViewRecords& records() const { return m_records; }

 protected:
  View* ensureContentView();
  // Whether the point hits this view's own rectangle.
  bool hitsSelf(float x, float y, float tolerance) const;

 private:
  Context* m_context;
  ViewGroup* m_parent;
  std::string m_id;
  int32_t m_serial;
  std::unique_ptr<LayoutNode> m_node;
  bool m_hitTestable = true;
  std::unique_ptr<View> m_contentView;
  BitmapHandle m_backgroundBitmap;
  float m_borderWidth = 0.0f;
  float m_fontSize = -1.0f;
  std::string m_fontFamily;
  int32_t m_display = 1;
  bool m_widthFixed = false;
  bool m_heightFixed = false;
  int8_t m_subCache = -1;
  ViewColors m_colors;
  ViewLook m_look;
  ViewRecords m_records;
};

// The background image that arrived for the URL the view was given (the
// URL stays); a group lays out a nine-patch's stretch and padding as at
// setBackgroundImage.
void SetBackgroundBitmap(View& view, const BitmapHandle& bitmap);

class ViewGroup : public View {
 public:
  ViewGroup(Context* context, ViewGroup* parent) : View(context, parent) {}
  ~ViewGroup() override;

  int32_t getType() const override { return kViewGroup; }
  // Enters the child under its serial number and appends its node; a null
  // child or one already held is ignored.
  void addView(std::unique_ptr<View> child);
  // The inner group of a nine-patch background that holds the children;
  // null when there is none.
  ViewGroup* getContentContainer() const { return m_container; }
  // Padding goes to the content container when there is one.
  void setPadding(int32_t edge, float value, int32_t unit, bool scale) override;
  // A plain background bitmap sizes the group; a nine-patch (or a bitmap
  // with stretch insets) gets a content container inset by its padding; a
  // "#ninepatch" URL whose bitmap is not there yet gets the container at
  // once.
  void setBackgroundImage(const std::string& url, int32_t flag) override;
  void applyNinePatch(bool ownContainer);
  const std::map<int32_t, std::unique_ptr<View>>& getChildren() const { return m_children; }
  // Deletes every child.
  void clearChildren();

  void updateAbsolutePosition(const View* parent) override;
  void applyAspectRatio() override;
  void layoutContent() override;
  View* findViewById(const std::string& id) override;
  float getFrame(FrameRect& rect) const override;
  View* hitTest(bool inOrder, float x, float y, float tolerance, int32_t depth = 0) override;
  bool isSub() override;
  void copyFrom(const View& other, int32_t depth = 0) override;

 private:
  ViewGroup* makeContainer(bool addAsChild);

  std::map<int32_t, std::unique_ptr<View>> m_children;
  ViewGroup* m_container = nullptr;
  // The container when it is not one of the children.
  std::unique_ptr<ViewGroup> m_ownedContainer;
};

}  // namespace card
}  // namespace veld
