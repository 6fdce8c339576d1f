// What the labels binder and the view set on a line label and its layout
// and style code read: flags of its kind and drawing, and the glyph
// information the map core stored with its text. The item holds it
// (LineLabelItem::Options).
//
// Threads: as the item's.
#pragma once

#include <stdint.h>

#include <vector>

namespace veld {

struct LineLabelOptions {
  // Mountain labels are hit-tested only with this flag.
  bool mountainHitTest = false;
  // The label is in focus (its style mode 1).
  bool focus = false;
  // The two suppression bytes of the 3D-road mode.
  bool firstSuppression = false;
  bool secondSuppression = false;
  // The label is drawn as a card: its show class 1, its first candidate
  // taken, its glyphs drawn with the layout parameter.
  bool firstCandidate = false;
  // The glyphs have their own metrics (international text).
  bool perGlyphMetrics = false;
  // The layout places the label but draws nothing.
  bool skipDrawing = false;
  // The text is laid out along the line (its name came with position
  // data, or the view prefers the extra names).
  bool textAlongLine = false;
  // The glyph information the map core stored with the label's text (its
  // own bytes, kept as given); empty: the glyphs are shaped from the text.
  std::vector<uint8_t> textGlyphInfo;
};

}  // namespace veld
