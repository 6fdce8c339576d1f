// The text element of a card's label and rich-text views: the laid-out
// glyph spans with the card's anchor and text box, flipped with the card,
// drawn through the frame's text collector, and the rolling-number
// animation of numeric texts.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "glyph/layout/text_layout_span.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_marker_base.h"

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace zrc {
class CardGlyphTextRender;
struct CardTextStyle;
}  // namespace zrc

namespace veld {

// Rolling numbers: texts of 1 to 9 decimal digits roll; others show as
// they are.
inline constexpr size_t kCardRollingMaxDigits = 9;
// Weight offset of a text's fill edge (0.5: on the glyph outline).
inline constexpr float kCardTextFillEdgeWeight = 0.5f;
inline constexpr int64_t kCardRollingNotComputed = -1;
inline constexpr int64_t kCardRollingNotANumber = -2;

// The value of `digits` (1 to 9 characters '0'..'9'), or
// kCardRollingNotANumber.
int64_t CardRollingNumber(const std::u16string& digits);
// The decimal text shown at progress `p`: number × p truncated toward zero.
std::string CardRollingText(int64_t number, float p);

struct CardTextStyleRecord {
  float sizeA = 48.0f;
  float fontSize = 48.0f;
  uint32_t textColor = 0;
  uint32_t outlineColor = 0;
  float outlineWidth = 0.0f;
  float trailing[2] = {0.5f, 0.5f};
};

class MapTextMarker : public MapMarkerBase {
 public:
  MapTextMarker();
  ~MapTextMarker() override;

  void setRect(float x, float y, float width, float height);
  void setAnchor(float ax, float ay);
  // Left, top, right, bottom; an empty box anchors by the reference sizes.
  void setTextBox(float left, float top, float right, float bottom);
  void setLayout(const glyph::TextLayoutSpan& spans);
  const glyph::TextLayoutSpan& layoutSpans() const { return m_spans; }
  void setFontSize(float size);
  void setTextColor(uint32_t argb);
  uint32_t getTextColor() const { return m_style.textColor; }
  void setOutlineColor(uint32_t argb);
  uint32_t getOutlineColor() const { return m_style.outlineColor; }
  void setOutlineWidth(float width);
  void setCreatorFlag(bool on) { m_creatorFlag = on; }
  void setAnimatedTextColor(const int32_t rgba[4]);
  void setAnimatedOutlineColor(const int32_t rgba[4]);
  const int32_t* animatedTextColor() const { return m_animatedText; }
  const int32_t* animatedOutlineColor() const { return m_animatedOutline; }
  // Rolls a numeric text toward its value at progress p (0..1).
  void animateNumber(float p);
  // The text factor of the card's animation: a numeric text shows its
  // value rolled to `factor` (CardRollingText); at 1 it shows its own text
  // again, as laid out. Rolls only when the factor changes.
  void setTextFactor(float factor);
  float textFactor() const { return m_textFactor; }
  // The text the last roll laid out (empty before any).
  const std::string& rolledText() const { return m_rolledText; }
  bool isTextDirty() const { return m_textDirty; }
  // Glyph builds of the element's own renderer so far (text that neither
  // the card's batch nor a collector takes).
  int32_t ownBuildCount() const { return m_ownBuilds; }
  int32_t layoutVersion() const { return m_layoutVersion; }

  void attachText(const void* handle, uint32_t engineId) override;
  float getWidth() const override { return m_rect[2]; }
  float getHeight() const override { return m_rect[3]; }
  float getX() const override { return m_rect[0]; }
  float getY() const override { return m_rect[1]; }
  float getFlippedX() const override;
  float getFlippedY() const override;
  bool getBounds(const float* refWidth, const float* refHeight, float out[4], bool flipY) const override;
  void setFlipMode(int32_t mode) override;
  void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) override;

 private:
  float m_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_anchor[2] = {0.0f, 0.0f};
  float m_box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  CardTextStyleRecord m_style;
  glyph::TextLayoutSpan m_spans;
  int32_t m_layoutVersion = -1;
  uint32_t m_engineId = 1;
  const void* m_textHandle = nullptr;
  bool m_creatorFlag = false;
  bool m_textDirty = true;
  int64_t m_cachedNumber = kCardRollingNotComputed;
  std::string m_rolledText;
  float m_textFactor = 1.0f;
  // The text as laid out, kept while a factor below 1 rolls it.
  glyph::TextLayoutSpan m_unrolled;
  bool m_rolled = false;
  int32_t m_animatedText[4] = {0, 0, 0, 0};
  int32_t m_animatedOutline[4] = {0, 0, 0, 0};

  // The own renderer: glyph quads in the element's space, built again only
  // when what they come from changed (text, style, colours, alpha, the
  // atlas), queued each frame with the placement of the frame.
  void textChanged();
  bool drawOwn(vitrel::LayoutParameter* layout, MapMarkerDrawState& state, MapMarkerRenderCtx& ctx, float alpha,
               bool alphaReplaced, const zrc::CardTextStyle& style);
  // The records of the text in the card's batch, kept while what they
  // are made from stays (the span by its serial, counted up by every
  // change of it).
  struct BatchInputs {
    float model[16];
    float alpha;
    float sizeA;
    float fontSize;
    uint32_t textColor;
    uint32_t outlineColor;
    float outlineWidth;
    int32_t animatedText[4];
    int32_t animatedOutline[4];
    uint32_t spanSerial;
  };
  uint32_t m_spanSerial = 0;
  CardRecordStamp<BatchInputs> m_batchStamp;
  CardTextRecords m_batchRecords;
  std::unique_ptr<zrc::CardGlyphTextRender> m_own;
  glyph::RenderRS* m_ownAtlas = nullptr;
  bool m_ownStale = true;
  float m_ownAlpha = 0.0f;
  int32_t m_ownAtlasVersion = 0;
  int32_t m_ownBuilds = 0;
};

}  // namespace veld
