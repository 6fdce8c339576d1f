// The line label styler's layout check: the glyph arrays, the glyph records
// of the current style and text scale, and the glyph offsets the placement
// computes from them.
#include <math.h>

#include <algorithm>

#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "labels/line/line_label_placement.h"
#include "labels/line/line_label_style.h"
#include "labels/text/label_text.h"
#include "map_base/core/camera/map_core_camera.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

// The glyph engine's measurements of the label's glyphs (per-glyph metrics
// path); false when the label has no font to measure with.
bool MeasureGlyphs(LineLabelItem& item, LineTextMetrics& out) {
  LabelClusters* clusters = item.GetClusters();
  if (clusters == nullptr) return false;
  glyph::Font font = clusters->GetFont();
  out.fontOwnSize = font.getSize();
  out.fontAscent = font.getFontMetrics().at;
  const size_t n = item.Glyphs().glyphRecords.size();
  out.advances.assign(n, 0.0f);
  out.heights.assign(n, 0.0f);
  out.descents.assign(n, 0.0f);
  out.textWidth = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    glyph::GlyphMetrics m;
    if (!clusters->Measure(item.Glyphs().glyphRecords[i].character, &m)) continue;
    out.advances[i] = m.ad;
    out.heights[i] = m.h;
    // Below the baseline: the bitmap's bottom measured from the ascent line,
    // minus the ascent.
    out.descents[i] = m.t + m.h - out.fontAscent;
    out.textWidth += m.ad;
  }
  return true;
}

}  // namespace

bool LineLabelStyler::CheckLayout(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem& item) {
  // A collision pass's copy was checked as it was taken, on the logic
  // thread, with the camera the pass's own camera is cloned from.
  if (item.Options().pass.taken) return item.Glyphs().Allocated();
  bool allocated = false;
  if (!item.Glyphs().Allocated()) {
    const uint16_t* text = item.GetText();
    int32_t n = 0;
    while (text != nullptr && text[n] != 0) ++n;
    // The glyphs of the text laid out whole, where the label glyph engine
    // is up (stored glyphs keep the tile's one glyph per unit).
    const size_t visual =
        item.label_type != veld::kLineLabelTypeStoredGlyphs ? item.Glyphs().LayOutVisualGlyphs(item.GetText()) : 0;
    if (visual > 0) n = static_cast<int32_t>(visual);
    if (!item.AllocateGlyphArrays(n)) return false;
    allocated = true;
  }
  const LineLabelLayoutInputs inputs = ReadLineLabelLayoutInputs(framework, camera);
  if (!NeedsRecompute(item, inputs, allocated)) return true;
  const uint16_t* text = item.GetText();
  const int32_t size = LabelCalculatorNew::LabelFontSize(item, false) + item.fontSizeDelta;
  const int32_t n = item.Glyphs().Count();
  const bool visual = item.Glyphs().VisualGlyphCount() == static_cast<size_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    veld::LineGlyphRecord& record = item.Glyphs().glyphRecords[static_cast<size_t>(i)];
    record.fontSize = static_cast<uint8_t>(std::min(std::max(size, 0), kLineLabelMaxFontSize));
    record.styleFontSize = item.GetFontSize();
    record.textScale = inputs.textScaleProduct;
    record.fillColor = item.Style().fillColor;
    record.borderColor = item.Style().borderColor;
    record.borderWidth = item.Style().borderWidth;
    record.perGlyphMetrics = item.Options().perGlyphMetrics;
    if (visual) {
      record.character = item.Glyphs().VisualCharacter(static_cast<size_t>(i));
    } else if (text != nullptr && text[i] != 0) {
      record.character = glyph::GlyphCharacter(&text[i], 1);
    }
    // Without a font the glyph's cell is its font size.
    record.advance = static_cast<float>(record.fontSize);
    record.height = static_cast<float>(record.fontSize);
    glyph::GlyphMetrics m;
    LabelClusters* clusters = item.GetClusters();
    if (clusters != nullptr && clusters->Measure(record.character, &m)) {
      const float own = clusters->GetFont().getSize();
      const float scale = own > 0.0f ? static_cast<float>(record.fontSize) / own : 0.0f;
      // A shaped cluster's advance stands even at 0 (a ligature's later
      // letters take no room).
      if ((m.ad > 0.0f || record.character.isShaped()) && scale > 0.0f) {
        record.advance = m.ad * scale;
        record.height = m.h * scale;
      }
    }
  }
  item.SetTextScale(inputs.textScaleProduct);
  const float pixelToWorld = ReadLineLabelCameraValues(camera).pixelToWorld;
  bool ok = false;
  if (item.Options().perGlyphMetrics) {
    LineTextMetrics metrics;
    ok = MeasureGlyphs(item, metrics) &&
         LabelCalculatorNew::ComputeGlyphOffsets(framework, item, pixelToWorld, &metrics);
  } else {
    ok = LabelCalculatorNew::ComputeGlyphOffsets(framework, item, pixelToWorld);
  }
  // Offsets that could not be computed leave the check due again.
  if (!ok) item.lastLevel = -1;
  return ok;
}

}  // namespace veld
