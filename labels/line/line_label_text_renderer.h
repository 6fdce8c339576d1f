// The view's drawing of line labels: each glyph of a placed road name is a
// signed-distance quad at its glyph box, turned with the line, drawn
// through the view's card glyph raster renderer (the renderer of the label
// glyph engine). The view creates one and offers it to its labels with
// SetLineLabelGlyphSink; a renderer made again (a new render system, a new
// atlas) is taken up at the next draw.
//
// Threads: the view's logic thread (the label layout pass).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "glyph/engine/text_layout_glyph.h"
#include "glyph/render/card_text_render.h"
#include "labels/line/line_label_item.h"

namespace glyph {
class RenderRS;
}

namespace veld {

class LineLabelTextRenderer : public veld::LineLabelGlyphSink {
 public:
  // Where the raster renderer of glyph engine `engineId` comes from (not
  // owned). It is asked at every draw, so a view whose renderer is made
  // later, or made again for a new render system, can bind the sink once;
  // null draws nothing.
  using RendererSource = std::function<glyph::RenderRS*()>;
  LineLabelTextRenderer(int32_t engineId, RendererSource source);
  // A fixed renderer (not owned; null draws nothing).
  LineLabelTextRenderer(int32_t engineId, glyph::RenderRS* renderer);
  ~LineLabelTextRenderer() override;
  LineLabelTextRenderer(const LineLabelTextRenderer&) = delete;
  LineLabelTextRenderer& operator=(const LineLabelTextRenderer&) = delete;

  // Queues one quad per laid-out glyph run, centred in its glyph box and
  // turned with it, at twice the text parameters' font size and border
  // width (they carry halves); false when nothing was queued (no renderer, no
  // viewport, no laid-out run).
  bool DrawLineGlyphs(vitrel::LayoutParameter* lp, const veld::LineLabelGlyphDraw& draw) override;

  // The quad corners (x, y, z; top left, bottom left, bottom right, top
  // right) of the rectangle `local` (left, top, right, bottom in pixels
  // from the box centre, along the box's axes) in `box`, taken back by
  // `across` pixels along the box's height axis (the box was moved that far
  // across the line).
  static void GlyphQuad(const veld::LineGlyphBox& box, const float local[4], float across, float out[12]);
  // The rectangle of a laid-out glyph around its cell's centre at `scale`.
  static void GlyphRect(const glyph::TextLayoutGlyph& glyph, float scale, float out[4]);

 private:
  // The text of one label as its last draw built it, with what that build
  // was made from: a label whose glyphs, quads, style, alpha and viewport
  // did not change queues the same renderers again instead of building
  // them anew.
  struct KeptText {
    zrc::CardGlyphTextRender text;
    std::vector<uint64_t> glyphKeys;
    std::vector<float> corners;
    // Sizes, border width, alpha and viewport; fill and border colours.
    float inputs[6] = {};
    uint32_t colors[2] = {};
    // The logic frame the label was last drawn in.
    int64_t frame = 0;
    bool built = false;
  };

  // The kept text of `draw` (made on its first draw); drops those of labels
  // not drawn in the frame before this one.
  KeptText& KeptFor(vitrel::LayoutParameter* lp, const veld::LineLabelGlyphDraw& draw);

  int32_t engineId_;
  RendererSource source_;
  glyph::RenderRS* renderer_ = nullptr;
  // By the label's draw record, which a label keeps for its life.
  std::unordered_map<const veld::LineLabelGlyphDraw*, std::unique_ptr<KeptText>> kept_;
  int64_t frame_ = 0;
  std::vector<glyph::TextLayoutGlyph> glyphs_;
  std::vector<uint64_t> glyphKeys_;
  std::vector<float> corners_;
};

}  // namespace veld
