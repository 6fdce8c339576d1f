// The two 2D canvas views of a map view: a default one (unnamed) and one
// named "mapcard" for its map cards. Both draw straight into the frame's
// framebuffer (no offscreen target of their own) and never clear it; the
// card view's frames keep the colour and clear depth and stencil.
//
// Drawing (logic thread): a frame of the default canvas is recorded between
// beginDefault and endDefault into its context; drawFrames hands what both
// contexts recorded to the render thread in the view's viewport and
// density. The views make their render side with the first frame they
// draw; shutdown (render thread) tears it down and deletes both views.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

namespace canvas_2d {
class CanvasView;
class ICanvasContext;
}  // namespace canvas_2d

namespace glyph {
class FontLoader;
}  // namespace glyph

namespace vitrel {
class RenderObjectCommiter;
}  // namespace vitrel

namespace veld {

// The font loader the engine's canvas views measure and draw text with:
// that of the process's normal glyph engine, which lives as long as the
// process; null when there is none.
glyph::FontLoader* CanvasGlyphSource();

class MapViewCanvasPair {
 public:
  static constexpr int32_t kCapacity = 128;

  explicit MapViewCanvasPair(int32_t engineId);
  ~MapViewCanvasPair();
  MapViewCanvasPair(const MapViewCanvasPair&) = delete;
  MapViewCanvasPair& operator=(const MapViewCanvasPair&) = delete;

  // Null once shut down.
  canvas_2d::CanvasView* getDefaultView() const { return m_default.get(); }
  canvas_2d::CanvasView* getCardView() const { return m_card.get(); }
  // Context 0 of each view (made on first use); null once shut down.
  canvas_2d::ICanvasContext* getDefaultContext();
  canvas_2d::ICanvasContext* getCardContext();
  const std::string& getDefaultName() const { return m_defaultName; }
  const std::string& getCardName() const { return m_cardName; }

  // The default canvas's frame bracket: its drawing state is saved at the
  // beginning and restored at the end, and what was drawn in between is
  // flushed into the frame's pages. An end without a begin does nothing.
  void beginDefault();
  void endDefault();
  int32_t getBeginCount() const { return m_begins; }
  int32_t getEndCount() const { return m_ends; }

  // Both views take the viewport (x, y, width, height in canvas units) and
  // density, and commit what they recorded since their last frame; the
  // number of views that committed a frame (a view with nothing drawn
  // commits nothing). Nothing once shut down or without a committer.
  int32_t drawFrames(vitrel::RenderObjectCommiter* commiter, int32_t x, int32_t y, int32_t width, int32_t height,
                     float density);

  // Render thread: releases both views' render side and deletes them.
  void shutdown();
  bool isShutDown() const { return m_shutDown; }

 private:
  std::string m_defaultName;
  std::string m_cardName = "mapcard";
  std::unique_ptr<canvas_2d::CanvasView> m_default;
  std::unique_ptr<canvas_2d::CanvasView> m_card;
  bool m_shutDown = false;
  bool m_inFrame = false;
  int32_t m_begins = 0;
  int32_t m_ends = 0;
};

}  // namespace veld
