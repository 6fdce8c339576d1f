// The offscreen frame buffer of a card drawn in frame-buffer mode: the
// card's control (`MapCardExtFbo`) that counts complete draws and brackets
// a pass's element draws with a bind and an unbind object, the context that
// the logic and render threads share (size, clear colour, render target),
// the texture handle that consumers take the finished texture from, and the
// two render objects that redirect drawing into the target and back.
//
// The control runs on the logic thread; the two render objects on the
// render thread. Only the context is shared, by shared ownership; its
// size, colour and trace id are written before the first bind object is
// queued, the render target only on the render thread.
#pragma once

#include <stdint.h>

#include <memory>

#include "glyph/render/text_renderers.h"
#include "map_modules/components/card_content/map_marker_render_ext.h"
#include "render/base/ref_counted.h"
#include "render/scene/renderer.h"
#include "render/system/render_target.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace veld {

struct MapCardControl;
struct MapMarkerRenderCtx;

class MapCardFboContext {
 public:
  MapCardFboContext(uint32_t width, uint32_t height);
  ~MapCardFboContext();
  MapCardFboContext(const MapCardFboContext&) = delete;
  MapCardFboContext& operator=(const MapCardFboContext&) = delete;

  // Colour attachment 0 of a valid target, else null (logged).
  vitrel::Texture* getTexture() const;

  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  const float* clearColor() const { return m_clearColor; }
  int32_t graphTraceId() const { return m_graphTraceId; }
  // Render thread.
  vitrel::RenderTarget* renderTarget() const { return m_renderTarget.Get(); }
  void setRenderTarget(vitrel::RenderTarget* target) { m_renderTarget = target; }

 private:
  uint32_t m_width;
  uint32_t m_height;
  float m_clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  vitrel::SmartPtr<vitrel::RenderTarget> m_renderTarget;
  int32_t m_graphTraceId;
};

// What consumers hold right after the card's pass to take its texture.
class MapCardFboTexture {
 public:
  vitrel::Texture* getFboTexture() const;
  void setContext(MapCardFboContext* context) { m_context = context; }

 private:
  MapCardFboContext* m_context = nullptr;  // not owned
};

struct MapCardFboExternal {
  std::shared_ptr<MapCardFboContext> context;
  int32_t drawTarget = 0;
  int32_t drawnCount = 0;
  std::unique_ptr<MapCardFboTexture> texture;
};

class MapCardExtFbo : public MapMarkerRenderExt {
 public:
  MapCardExtFbo() = default;
  ~MapCardExtFbo() override;
  MapCardExtFbo(const MapCardExtFbo&) = delete;
  MapCardExtFbo& operator=(const MapCardExtFbo&) = delete;

  // Frame-buffer mode: the texture is final after drawCnt + 1 complete
  // draws. An existing record keeps its context and count.
  void setDrawCount(int32_t drawCnt);
  // Any other mode: drops the record (pending render objects keep the
  // context until they are done). A record released while a card draws
  // into it (between beginFbo and endFbo) is kept until that draw ends:
  // endFbo still unbinds it, and from then on nothing draws into it or
  // shows it.
  void release();
  bool hasFbo() const { return m_fboExternal != nullptr; }
  void setDrawnCount(int32_t n);
  void addDrawnCount();
  bool isDrawComplete() const;
  bool isTextureReady() const;
  // Makes the context on the first pass (or adopts the render context's
  // shared one) and queues the bind object unless the context is shared.
  void beginFbo(vitrel::Framework* framework, vitrel::LayoutParameter* layout, MapCardControl* control,
                MapMarkerRenderCtx* ctx, uint32_t width, uint32_t height);
  // Queues the unbind object unless the context is shared.
  void endFbo(vitrel::Framework* framework, vitrel::LayoutParameter* layout, MapCardControl* control,
              MapMarkerRenderCtx* ctx);
  MapCardFboTexture* getFboTexture() const;

  const MapCardFboExternal* external() const { return m_fboExternal.get(); }
  // Whether a draw into the frame buffer began and has not ended.
  bool isDrawing() const { return m_drawing != nullptr; }

 private:
  std::shared_ptr<MapCardFboExternal> m_fboExternal;
  // The record a draw began with, held until it ends.
  std::shared_ptr<MapCardFboExternal> m_drawing;
};

// Pushes the context's target (made on the first bind), sets viewport and
// scissor to its size and clears its colour.
class MapCardBindFbo : public vitrel::Renderer {
 public:
  explicit MapCardBindFbo(std::shared_ptr<MapCardFboContext> context) : m_context(std::move(context)) {}
  void Render(vitrel::RenderDrawParameter* parameter) override;
  const std::shared_ptr<MapCardFboContext>& context() const { return m_context; }

 private:
  std::shared_ptr<MapCardFboContext> m_context;
};

// Pops the context's target and restores scissor and viewport.
class MapCardUnBindFbo : public vitrel::Renderer {
 public:
  explicit MapCardUnBindFbo(std::shared_ptr<MapCardFboContext> context) : m_context(std::move(context)) {}
  void Render(vitrel::RenderDrawParameter* parameter) override;
  const std::shared_ptr<MapCardFboContext>& context() const { return m_context; }

 private:
  std::shared_ptr<MapCardFboContext> m_context;
};

// Shows a card's finished frame-buffer texture as one screen quad. The
// texture is taken from the shared context on the render thread, where
// its target is made; while the target has no texture nothing draws.
class MapCardFboQuad : public zrc::ColorGlyphRenderer {
 public:
  explicit MapCardFboQuad(std::shared_ptr<MapCardFboContext> context) : m_context(std::move(context)) {}
  bool IsReady(vitrel::RenderDrawParameter* parameter) override;

 private:
  std::shared_ptr<MapCardFboContext> m_context;
};

// Queues the frame-buffer texture of `context` over the screen rectangle
// `rect` (left, top, right, bottom in pixels of a `screenWidth` ×
// `screenHeight` viewport, y down) at depth `z` and opacity `alpha`. False
// without a context, a layout, a render system or a rectangle.
bool QueueCardFboQuad(vitrel::LayoutParameter* layout, const std::shared_ptr<MapCardFboContext>& context,
                      const float rect[4], float z, float screenWidth, float screenHeight, float alpha);
// Queues the frame-buffer texture of `context` over the rectangle `rect`
// (x0, y0, x1, y1 with x0 < x1 and y0 < y1) of the plane z = 0 that
// `matrix` (column-major) takes to clip space, the card's top along y0 (y
// runs down the card, as in pixel spaces), at opacity `alpha`. False without a context, a layout, a render system or a
// rectangle.
bool QueueCardFboQuadIn(vitrel::LayoutParameter* layout, const std::shared_ptr<MapCardFboContext>& context,
                        const float rect[4], const float matrix[16], float alpha);

}  // namespace veld
