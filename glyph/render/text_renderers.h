// The renderers that draw text render batches, the pools they are bound
// to, and the builders that turn batches into queued renderers.
//
//   TextRasterRenderer, flag 1   TECH_SDF_CHAR       5 streams (kind 2)
//   TextRasterRenderer, flag 0   TECH_NEWLABELBATCH  3 streams (kind 1)
//   IconTextRenderer             TECH_SDF_CHAR_WITH_ICON  7 streams (kind 4)
//   ColorGlyphRenderer           TECH_CARD_IMAGE     2 streams (kind 3)
//
// The techniques are the card and label library's (its ids, not the
// renderer library's techniques of the same names). Every element of a
// batch's vertex kind is bound to a stream of its own, with the batch's
// stride and the element's offset, over one client-copy vertex buffer; the
// batch's indices become one index buffer and one draw part of triangles.
//
// Threads: renderers are built on the logic thread during layout and drawn
// on the render thread; a pool is a shared registry object whose counts are
// atomic.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <unordered_map>

#include "glyph/render/text_render_batch.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/handoff/command_system.h"
#include "render/math/math.h"
#include "render/scene/renderer.h"

namespace zrc {

// The render-state word of blended text renderers.
inline constexpr int32_t kTextRenderStateWord = 16;

// Capacity of the renderer pools.
inline constexpr int32_t kTextRendererPoolCapacity = 256;

// Command tokens of text renderers, as four words: the key's low and high
// word, the order and the flags. Ordinary glyphs, colour glyphs, and the
// draw order of atlas texts.
struct TextTokenWords {
  uint32_t keyLow;
  uint32_t keyHigh;
  int64_t order;
  int64_t flags;
};
inline constexpr TextTokenWords kTextCommandToken = {2000001, 0, 33768434, 1000002};
inline constexpr TextTokenWords kColorGlyphCommandToken = {2000001, 0, 67322867, 1000002};
inline constexpr int64_t kAtlasTextDrawOrder = 214004;
vitrel::CommandToken MakeTextToken(const TextTokenWords& words);

// A view's pool of text renderers, kept in the framework's object registry.
// It records that renderers were made from it and how many are bound now.
class TextRendererPool : public vitrel::RegistryObject {
 public:
  explicit TextRendererPool(int32_t capacity) : capacity_(capacity) {}
  ~TextRendererPool() override = default;

  int32_t capacity() const { return capacity_; }
  bool used() const { return used_.load(std::memory_order_acquire); }
  int32_t boundCount() const { return bound_.load(std::memory_order_acquire); }

 private:
  friend class TextRendererBase;

  int32_t capacity_;
  std::atomic<bool> used_{false};
  std::atomic<int32_t> bound_{0};
};

// The keys of the text and icon text renderer pools in the framework's
// service table.
inline constexpr vitrel::ServiceKey<TextRendererPool> kTextRendererPoolService{vitrel::ServiceSlot::kTextRendererPool};
inline constexpr vitrel::ServiceKey<TextRendererPool> kIconTextRendererPoolService{
    vitrel::ServiceSlot::kIconTextRendererPool};

// The pool of `key` in the framework's service table, made with capacity 256
// and added when missing; null without a framework or once the registry is
// closed.
vitrel::SmartPtr<TextRendererPool> FindOrCreateTextRendererPool(vitrel::Framework* framework,
                                                                vitrel::ServiceKey<TextRendererPool> key);

// What every text renderer shares: its pool (one reference), a flag byte,
// whether the technique step ran, the matrix it draws with (the state
// record's model-view-projection matrix) and the batch geometry binding.
class TextRendererBase : public vitrel::Renderer {
 public:
  // Pool state of a renderer whose last reference is gone.
  static constexpr int32_t kPoolStateReleased = 4;

  TextRendererBase(uint64_t techniqueId, uint8_t streamCount, uint8_t flag);
  ~TextRendererBase() override;

  // A pooled renderer first marks its pool state released and leaves the
  // pool's bound count.
  void Release() override;
  // The technique step, once: a render command, `streamCount` vertex
  // streams and the technique id (a changed id marks the technique dirty).
  bool Initialize(vitrel::RenderSystem* renderSystem) override;
  // With a dynamic parameter its current matrix becomes the renderer's.
  bool IsReady(vitrel::RenderDrawParameter* parameter) override;

  // Binds the renderer to `pool` (marking the pool used); null unbinds.
  void bindPool(TextRendererPool* pool);
  TextRendererPool* pool() const { return pool_.Get(); }
  int32_t poolState() const { return poolState_; }

  // Vertex and index buffers from `batch` (client copies, trace id 25), the
  // batch's texture on part 0, one stream per element of its kind, and
  // `batch.triangleCount()` triangles. False without a command, a render
  // system or triangles.
  bool bindBatch(vitrel::RenderSystem* renderSystem, const TextRenderBatch& batch);
  // Part 0 draws with `textures` instead of the batch's one texture.
  void setTextures(vitrel::Texture* const* textures, uint32_t count);

  void setMatrix(const float* matrix);
  const float* matrix();
  // Colour factor of the state record (r, g, b, a; 1, 1, 1, 1 at first).
  void setColorFactor(float alpha);
  const float* colorFactor();
  // 16 for the blended text state, else 0.
  void setRenderStateWord(int32_t word) { int_a_ = word; }
  int32_t renderStateWord() const { return int_a_; }
  uint32_t textFlags() const { return flags_; }
  // The state record: a colour record, so that colour factors have a slot.
  maco::MaterialParam* CreateRenderState() override;
  uint8_t flag() const { return flag_; }
  bool techniqueChosen() const { return techniqueChosen_ != 0; }
  uint64_t techniqueId() const { return techniqueId_; }

 protected:
  // Writes the matrix into g_mvpMatrix of pass 0's vertex stage; false
  // without a resolved technique.
  bool bindMatrix(vitrel::RenderDrawParameter* parameter);

 private:
  vitrel::SmartPtr<TextRendererPool> pool_;
  uint64_t techniqueId_;
  uint8_t streamCount_;
  uint8_t flag_;
  uint8_t techniqueChosen_ = 0;
  int32_t poolState_ = 0;
};

// Glyph quads of one atlas page: signed-distance glyphs (flag 1) or bitmap
// glyphs whose texture is an alpha mask (flag 0).
class TextRasterRenderer : public TextRendererBase {
 public:
  explicit TextRasterRenderer(uint8_t flag = 1);
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
};

// Atlas texts: glyphs of up to six pages, icons and gradient rectangles in
// one batch of kind-4 vertices, drawn with up to seven textures.
class IconTextRenderer : public TextRendererBase {
 public:
  IconTextRenderer();
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
};

// Colour glyphs (emoji) as plain textured quads of kind-3 vertices, their
// texels times (1, 1, 1, alpha).
class ColorGlyphRenderer : public TextRendererBase {
 public:
  ColorGlyphRenderer();
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
};

// Makes the renderer of a batch of colour glyphs (kind-3 vertices, one
// reference for the caller), technique step done. The card code installs
// its card image renderer here; until then colour glyphs draw with
// ColorGlyphRenderer.
using ColorGlyphRendererCreator = TextRendererBase* (*)(vitrel::RenderSystem* renderSystem);
void SetColorGlyphRendererCreator(ColorGlyphRendererCreator creator);
TextRendererBase* CreateColorGlyphRenderer(vitrel::RenderSystem* renderSystem);

// Batch maps by texture id.
using TextBatchMap = std::unordered_map<uint32_t, TextRenderBatch*>;

// Turns batches into queued raster text renderers. Holds two queues (the
// second for renderers of colour glyphs) and the view's pool.
class TextRendererBuilder {
 public:
  TextRendererBuilder();
  ~TextRendererBuilder();
  TextRendererBuilder(const TextRendererBuilder&) = delete;
  TextRendererBuilder& operator=(const TextRendererBuilder&) = delete;

  // One signed-distance renderer per batch with triangles, in map order,
  // bound to the pool (id 120, made on first use), with render-state word
  // 16 when `stateFlag` and the dynamic parameter when given, pushed into
  // `queue`.
  void BuildRasterRenderer(vitrel::LayoutParameter* layout,
                           const std::unordered_map<uint32_t, TextRenderBatch*>& batches, bool stateFlag,
                           vitrel::DynamicParam* dynamicParam, vitrel::RefQueue<vitrel::Renderer>& queue);
  // The same over batches the caller holds references to (no copy of the
  // map is made).
  void BuildRasterRenderer(vitrel::LayoutParameter* layout,
                           const std::unordered_map<uint64_t, vitrel::SmartPtr<TextRenderBatch>>& batches,
                           bool stateFlag, vitrel::DynamicParam* dynamicParam,
                           vitrel::RefQueue<vitrel::Renderer>& queue);

  vitrel::RefQueue<vitrel::Renderer>& queue() { return *queue_; }
  vitrel::RefQueue<vitrel::Renderer>& colorQueue() { return *colorQueue_; }
  TextRendererPool* pool() const { return pool_.Get(); }

 private:
  // The render system to build with (the pool made on first use), or null.
  vitrel::RenderSystem* PrepareRaster(vitrel::LayoutParameter* layout);
  // One renderer for `batch` when it has triangles.
  void AddRaster(vitrel::RenderSystem* renderSystem, const TextRenderBatch* batch, bool stateFlag,
                 vitrel::DynamicParam* dynamicParam, vitrel::RefQueue<vitrel::Renderer>& queue);

  vitrel::SmartPtr<vitrel::RefQueue<vitrel::Renderer>> queue_;
  vitrel::SmartPtr<vitrel::RefQueue<vitrel::Renderer>> colorQueue_;
  vitrel::SmartPtr<TextRendererPool> pool_;
};

// Adds `renderer` to `layout` with the frame depth base set to `depth`
// meanwhile (restored afterwards).
void AddRendererAtDepth(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer, float depth);

// Atlas texts of the atlas controller.
class AtlasTextRenderer {
 public:
  AtlasTextRenderer() = default;
  ~AtlasTextRenderer();
  AtlasTextRenderer(const AtlasTextRenderer&) = delete;
  AtlasTextRenderer& operator=(const AtlasTextRenderer&) = delete;

  // Renderers go into `queue` instead of a pool when set (not owned).
  void setRenderQueue(vitrel::RefQueue<vitrel::Renderer>* queue) { queue_ = queue; }

  // One icon text renderer for `batch` (kind 4) drawing with `textures`
  // (the atlas and glyph pages, `count` of them, at most 7), added to
  // `layout` at `depth` with draw order 214004. False when nothing is
  // drawn (no triangles, no texture, no render system).
  bool build(vitrel::LayoutParameter* layout, const vitrel::Matrix4x4f& matrix, const TextRenderBatch& batch,
             vitrel::Texture* const* textures, uint32_t count, bool stateFlag, float depth);

 private:
  vitrel::RefQueue<vitrel::Renderer>* queue_ = nullptr;
  vitrel::SmartPtr<TextRendererPool> pool_;
};

}  // namespace zrc
