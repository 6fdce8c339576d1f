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

// What a collision pass's copy of a line label reads of its view: taken
// from the view on the logic thread with the copy, which has no view of
// its own, so that the collision thread never reads the view's state.
struct LineLabelPassView {
  // The item is a pass's copy (TakeCollisionCopy).
  bool taken = false;
  // The drawn glyph box's margin and the globe mode of the view.
  float glyphMargin = 0.0f;
  bool globe = false;
};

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
  // Set on a collision pass's copy alone.
  LineLabelPassView pass;
};

}  // namespace veld
