// The card offscreen managers and renderer of the label scene: label cards
// drawn through their frame buffers (render mode 3) and shown from the
// finished textures.
//
// A manager holds the cards handed to it, each in frame-buffer mode with
// its draw count (the texture is final after draw count + 1 complete
// draws). Each frame, Update starts the cards' frame buffers anew when the
// view asks for a refresh (boolean state 334), and Draw draws every card
// shown whose texture is not final yet into its frame buffer (the card's
// layout pass) and queues every finished texture where the card drawn
// directly would stand. A card taken back (Remove) draws directly again:
// its frame buffer is released (kept until a draw into it ends).
//
// Threads: the view's logic thread (the frame start and the layout pass
// that call Update and Draw).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class CMapCardComponent;

inline constexpr int32_t kCardOffscreenDrawKind = 202699;

class CardOffscreenManager {
 public:
  // Draws `card` through its frame buffer from now on (it takes the
  // frame-buffer feature when it has none); a card held already takes the
  // new draw count (its texture and complete draws stay). False for null.
  bool Add(const vitrel::SmartPtr<CMapCardComponent>& card, int32_t drawCount);
  // Gives `card` back in render mode `mode` (its frame buffer released);
  // false when it is not held.
  bool Remove(CMapCardComponent* card, int32_t mode);
  size_t Count() const { return m_cards.size(); }
  // `textRenderer` (the view's card text renderer, a glyph::RenderRS, when
  // not null) becomes the cards' glyph renderer; with `refresh` every
  // card's frame buffer draws again from its first draw. False without
  // cards.
  bool Update(void* textRenderer, bool refresh);
  // Draws the cards shown into their frame buffers until their textures
  // are final, and queues the finished textures; true when a card drew or
  // was shown.
  bool Draw(vitrel::LayoutParameter* param);

 private:
  struct Held {
    vitrel::SmartPtr<CMapCardComponent> card;
    int32_t drawCount = 0;
  };
  std::vector<Held> m_cards;
};

class CardOffscreenRenderer {
 public:
  explicit CardOffscreenRenderer(int32_t mode) : m_mode(mode) {}
  // The managers draw their cards themselves; nothing is left for the
  // renderer: answers false.
  bool Draw(vitrel::Framework* framework, vitrel::LayoutParameter* param, int32_t kind);
  int32_t GetMode() const { return m_mode; }

 private:
  int32_t m_mode;
};

}  // namespace veld
