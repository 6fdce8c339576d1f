/*
 * Builds line label items from a text, a style or both, and writes level styles and text scales
 * into existing items. Creation answers a null pointer when the text is empty or the font size is
 * not above 0, so callers test the result. A style is applied in view pixels and ends by composing
 * the identity text from the item's current text. That makes the order matter: whoever sets a new
 * text applies the level style again afterwards.
 */
#include "labels/line/line_label_factory.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qtk/strings.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// Font style values that make a label bold, by the rule of the
// bold-by-number parameter.
constexpr int32_t kBoldStyleAbove = 5;
constexpr int32_t kBoldStyleEqual = 1;

// The text converted to UTF-16, at most `limit` units; empty for null.
std::u16string ToUtf16(const char* utf8, size_t limit) {
  // Null input and a conversion that yields no units both end as an empty string, which the
  // creators answer with a null item.
  if (utf8 == nullptr) return std::u16string();
  std::vector<char16_t> buffer(limit + 1, 0);
  const int n = qtk::Utf8ToUtf16(utf8, buffer.data(), static_cast<int>(buffer.size()), u'\uFFFD');
  if (n <= 0) return std::u16string();
  return std::u16string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

// The 0 given without a view also makes the border width 0, because ApplyLineLabelLevelStyle
// multiplies by it.
float LineLabelEngineFloat(vitrel::Framework* framework, int32_t id) {
  if (framework == nullptr || framework->GetStateMachine() == nullptr) return 0.0f;
  return vitrel::ParameterTable(framework->GetStateMachine()).GetFloat(id);
}

bool LineLabelEngineBool(vitrel::Framework* framework, int32_t id) {
  if (framework == nullptr || framework->GetStateMachine() == nullptr) return false;
  return framework->GetStateMachine()->GetBool(id);
}

bool LineLabelNeedsGlyphMetrics(const uint16_t* text) {
  if (text == nullptr) return false;
  // The first unit that is not CJK decides for the whole text, so one Latin letter among
  // ideographs gives true. An empty text has no such unit and gives false.
  for (const uint16_t* u = text; *u != 0; ++u) {
    if (!glyph::GlyphCharacter(u, 1).isCjk()) return true;
  }
  return false;
}

vitrel::SmartPtr<LineLabelItem> CreateLineLabelFromText(const char* utf8, int32_t type) {
  const std::u16string text = ToUtf16(utf8, kLineLabelMaxTextUnits);
  if (text.empty()) return vitrel::SmartPtr<LineLabelItem>();
  vitrel::SmartPtr<LineLabelItem> item = vitrel::MakeSmart<LineLabelItem>();
  item->SetText(reinterpret_cast<const uint16_t*>(text.c_str()), nullptr);
  item->SetLabelType(static_cast<uint32_t>(type));
  return item;
}

vitrel::SmartPtr<LineLabelItem> CreateLineLabelFromStyle(vitrel::Framework* framework, const LineLabelLevelStyle& style,
                                                         bool flag, int32_t level, int32_t type, float value) {
  // Written as a negated comparison so that a NaN font size is refused together with 0 and
  // negative sizes.
  if (!(style.fontSize > 0.0f)) return vitrel::SmartPtr<LineLabelItem>();
  vitrel::SmartPtr<LineLabelItem> item = vitrel::MakeSmart<LineLabelItem>();
  item->Style().styleLevel = level;
  item->SetLabelType(static_cast<uint32_t>(type));
  // The style goes first because the text scale computes its scaled size from the text's font
  // size.
  ApplyLineLabelLevelStyle(*item, framework, style, style.fontSize, style.spacingPercent);
  ApplyLineLabelTextScale(*item, flag, value);
  return item;
}

vitrel::SmartPtr<LineLabelItem> CreateLineLabelFromTextAndStyle(vitrel::Framework* framework, const char* utf8,
                                                                const LineLabelLevelStyle& style, bool flag,
                                                                int32_t level, int32_t type, float value) {
  const std::u16string text = ToUtf16(utf8, kLineLabelMaxTextUnits);
  // Both inputs are checked before an item is made, so a bad text or a bad size costs no
  // allocation.
  if (text.empty() || !(style.fontSize > 0.0f)) return vitrel::SmartPtr<LineLabelItem>();
  vitrel::SmartPtr<LineLabelItem> item = CreateLineLabelFromStyle(framework, style, flag, level, type, value);
  if (!item) return item;
  item->SetText(reinterpret_cast<const uint16_t*>(text.c_str()), nullptr);
  // SetText cleared the identity text; it follows the text again.
  ApplyLineLabelLevelStyle(*item, framework, style, style.fontSize, style.spacingPercent);
  return item;
}

float LineLabelPixelRatio(vitrel::Framework* framework) {
  if (framework == nullptr || framework->GetStateMachine() == nullptr) return 1.0f;
  // Zero, negative, NaN and anything above kLineLabelMaxPixelRatio fall back to 1.
  const float ratio = framework->GetStateMachine()->GetFloat(vitrel::kFloatStateDensity);
  // A view that has not set its density yet draws at one pixel per unit.
  return ratio > 0.0f && ratio <= kLineLabelMaxPixelRatio ? ratio : 1.0f;
}

void ApplyLineLabelLevelStyle(LineLabelItem& item, vitrel::Framework* framework, const LineLabelLevelStyle& style,
                              float fontSize, float spacingPercent) {
  // The style's sizes are density-independent pixels: the glyphs, their
  // spacing along the line and their halo are laid out in the view's pixels.
  const float ratio = LineLabelPixelRatio(framework);
  // The size is held in a byte, so it is clamped before the cast and then truncated: 10 units at
  // ratio 2.625 are 26.25 and become 26, while 200 units at ratio 2 stop at 255.
  const float clamped = std::min(std::max(fontSize * ratio, 0.0f), 255.0f);
  const uint8_t size = static_cast<uint8_t>(clamped);
  LineLabelStyleState& state = item.Style();
  LabelText* text = item.GetLabelText();
  item.SetFontSize(size);
  text->SetBaseFontSize(size);
  state.fillColor = style.fillColor;
  state.borderColor = style.borderColor;
  text->words[0] = style.fillColor;
  text->words[1] = style.borderColor;
  text->percentage = static_cast<uint8_t>(std::min(std::max(spacingPercent, 0.0f), 255.0f));
  // Two factors apply, the engine parameter and the pixel ratio: a width of 2 with parameter 1.5
  // at ratio 2 gives 6.
  state.borderWidth = LineLabelEngineFloat(framework, kLineLabelDensityParam) * style.borderWidth * ratio;
  const bool byNumber = LineLabelEngineBool(framework, kLineLabelBoldByNumberParam);
  // The two rules disagree on purpose-built values: style 6 is bold only by number, style 1 only
  // without it.
  const bool bold = byNumber ? style.fontStyle > kBoldStyleAbove : style.fontStyle == kBoldStyleEqual;
  text->fontClass = bold ? kLineFontWeightBold : kLineFontWeightNormal;
  // The identity text: the text followed by ",<colour>,<size>".
  std::u16string& identity = state.identityText;
  identity.clear();
  if (const uint16_t* units = item.GetText()) {
    // The limit covers text and suffix together, so a text that reaches it leaves no room for the
    // colour and size.
    for (const uint16_t* u = units; *u != 0 && identity.size() < kLineLabelMaxIdentityUnits; ++u) {
      identity.push_back(static_cast<char16_t>(*u));
    }
    char suffix[32];
    // The colour is printed as a signed number and the size in pixels after the ratio: "Main" with
    // fill 0xFF000000 at size 26 gives "Main,-16777216,26".
    snprintf(suffix, sizeof(suffix), ",%d,%d", static_cast<int32_t>(style.fillColor), static_cast<int32_t>(size));
    for (const char* c = suffix; *c != 0 && identity.size() < kLineLabelMaxIdentityUnits; ++c) {
      identity.push_back(static_cast<char16_t>(*c));
    }
  }
}

void ApplyLineLabelTextScale(LineLabelItem& item, bool flag, float scale) {
  (void)flag;
  LabelText* text = item.GetLabelText();
  text->scale = scale;
  // Font size 26 at scale 1.5 gives 19.5, stored as 19. Results of 0 or less and NaN fail both
  // tests below and leave 0.
  const float product = static_cast<float>(text->fontSize) * scale * 0.5f;
  uint16_t scaled = 0;
  if (product >= 255.0f) {
    scaled = 255;
  } else if (product > 0.0f) {
    scaled = static_cast<uint16_t>(product);
  }
  // The comparison needs the old scaled size, so it comes before the assignment; an unchanged size
  // leaves the dirty mark as it was.
  if (scaled != text->scaledSize) text->dirty = 1;
  text->scaledSize = scaled;
}

}  // namespace veld
