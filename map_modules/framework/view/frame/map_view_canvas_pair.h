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
//
// Card hosts (the view's card drawers) draw into the card view's 2D context
// on their own threads through the card drawing target, under its card
// lock; the frame that takes what they recorded holds the same lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "map_modules/components/drawing_context_adapter.h"
#include "render/base/ref_counted.h"

namespace canvas_2d {
class Canvas2dContextImpl;
class CanvasView;
class ICanvasContext;
}  // namespace canvas_2d

namespace qtk {
class Mutex;
}  // namespace qtk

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

class CanvasCardDrawingContext;

// The drawing context a map view hands its card hosts: the "mapcard" view's
// 2D context as the card toolkit draws into it, held by counted reference
// so that a host may outlive the view. Every call holds the card lock (the
// mutex the hosts' drawing context adapters share for this object, taken
// by the frame that commits what was recorded); once the view is shut down
// the calls do nothing, answer null and refuse uploads.
class MapCardDrawingTarget : public vitrel::RefCounted, public ICardDrawingContext {
 public:
  // `context` belongs to the card view; detach() comes before it goes.
  explicit MapCardDrawingTarget(canvas_2d::Canvas2dContextImpl* context);
  ~MapCardDrawingTarget() override;
  MapCardDrawingTarget(const MapCardDrawingTarget&) = delete;
  MapCardDrawingTarget& operator=(const MapCardDrawingTarget&) = delete;

  void* invoke(int32_t op, const CardDrawCall& call) override;
  bool uploadImage(int64_t id, int32_t width, int32_t height, int32_t level, const uint8_t* data, size_t size,
                   int32_t format, bool premultiplied) override;
  void deleteImage(int64_t id) override;

  // The card lock: DrawingContextAdapter::MutexFor of this drawing context.
  qtk::Mutex* cardLock() const { return m_lock; }
  // Under the card lock (waiting for a drawing in progress): later calls do
  // nothing.
  void detach();
  bool isAttached() const;

 private:
  qtk::Mutex* m_lock;
  std::unique_ptr<CanvasCardDrawingContext> m_drawing;  // null once detached
};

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
  // The card view's drawing context for card hosts (detached once shut
  // down; any thread). Recording into getCardContext while hosts draw holds
  // its card lock.
  vitrel::SmartPtr<MapCardDrawingTarget> getCardDrawingTarget() const { return m_cardTarget; }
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

  // Render thread: detaches the card drawing target, releases both views'
  // render side and deletes them.
  void shutdown();
  bool isShutDown() const { return m_shutDown; }

 private:
  std::string m_defaultName;
  std::string m_cardName = "mapcard";
  std::unique_ptr<canvas_2d::CanvasView> m_default;
  std::unique_ptr<canvas_2d::CanvasView> m_card;
  vitrel::SmartPtr<MapCardDrawingTarget> m_cardTarget;
  bool m_shutDown = false;
  bool m_inFrame = false;
  int32_t m_begins = 0;
  int32_t m_ends = 0;
};

}  // namespace veld
