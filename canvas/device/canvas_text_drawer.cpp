/*
 * Draws text as textured glyph quads and manages the textures behind them. Begin names the
 * renderer, DrawText lays the text out and looks up each glyph by code and font, placing its
 * bitmap on first use, and EndBatch frees what is no longer wanted. Textures dropped during a
 * batch wait in doomed_, because draws already issued may still name them. DrawText stamps
 * last_use, and DropOldestPage and EndBatch choose by it.
 */
#include "canvas/device/canvas_text_drawer.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <utility>

#include "canvas/canvas_texture_codes.h"
#include "render/base/current_time.h"
#include "render/base/log.h"

namespace canvas_2d {

bool CanvasGlyphTextures::KeyLess::operator()(const Key& a, const Key& b) const {
  if (a.code != b.code) return a.code < b.code;
  const int c = FontDescriptorCompare(a.font, b.font);
  if (c != 0) return c < 0;
  // Sizes within the tolerance are equal because neither is less: at 0.01, 12.000 and 12.005 share
  // an entry, 12.00 and 12.02 don't.
  return a.font.size < b.font.size - kFontSizeEpsilon;
}

CanvasGlyphTextures::CanvasGlyphTextures(GlyphCache* cache)
    : cache_(cache), clock_([] { return static_cast<int64_t>(::GetCurrentTimeSec()); }) {}

CanvasGlyphTextures::~CanvasGlyphTextures() = default;

void CanvasGlyphTextures::Begin(CanvasContextInner* inner, const Canvas2dExecutor* executor) {
  if (inner != inner_) {
    // Textures of another renderer are gone with it.
    textures_.clear();
    // Forgotten too, or EndBatch would delete these ids in the new renderer, where they may name
    // other textures.
    doomed_.clear();
    pages_.clear();
  }
  inner_ = inner;
  executor_ = executor;
}

void CanvasGlyphTextures::DrawText(const char* text, size_t length, float x, float y, float max_width, bool stroke) {
  if (inner_ == nullptr || executor_ == nullptr || text == nullptr) return;
  VITREL_LOGI("canvas", "DrawText param:%.*s,%f,%f,%f,%d", static_cast<int>(std::min<size_t>(length, 1024)), text, x, y,
              max_width, stroke ? 1 : 0);
  const int64_t now = clock_();
  const CanvasState& state = inner_->State();
  // The state's font is parsed again only when it changed.
  const std::string& text_font = state.font.empty() ? default_font_ : state.font;
  if (text_font != parsed_font_) {
    ParseFontString(&parsed_, text_font.c_str());
    parsed_font_ = text_font;
  }
  // A copy is scaled, since parsed_ is reused for later texts and scaling it in place would add
  // up.
  font_ = parsed_;
  font_.stroke = stroke;
  font_.size = executor_->ScaleCoordinate(parsed_.size);
  font_.stroke_width = 0;
  if (stroke) {
    // Kept in thousandths, so 1.5 becomes 1500; the range test fails for NaN and keeps the cast
    // within int32.
    const double w = static_cast<double>(state.stroke_width) * 1000.0;
    font_.stroke_width = w > 0.0 && w < 2.0e9 ? static_cast<int32_t>(w) : 0;
  }
  const Affine2D& t = state.transform;
  // The longer of the transform's two axis vectors: a=2, d=3 with b=c=0 gives 3. A zero or
  // non-finite result is replaced by 1 below.
  const float scale = std::max(sqrtf(t.a * t.a + t.b * t.b), sqrtf(t.c * t.c + t.d * t.d));
  if (!LayoutText(text, length, font_, cache_, scale > 0.0f && isfinite(scale) ? scale : 1.0f, &layout_)) return;
  // Text is narrowed but never stretched: max_width 50 gives 0.625 for an advance of 80 and 1 for
  // an advance of 40. A max_width of 0.001 or less sets no limit.
  const float k = max_width > 0.001f && layout_.advance > 0.0f ? std::min(max_width / layout_.advance, 1.0f) : 1.0f;
  float ox = x, oy = y;
  AlignTextOrigin(state.text_align, state.text_baseline, layout_, &ox, &oy, k);
  for (const CanvasTextLayout::Entry& e : layout_.entries) {
    const CanvasGlyph* g = e.glyph.Get();
    // Glyphs without pixels are skipped but keep their gap, as e.x comes from the layout.
    if (g == nullptr || g->bitmap.empty() || g->width == 0 || g->height == 0) continue;
    Key key{g->code, font_};
    auto it = textures_.find(key);
    if (it == textures_.end()) {
      Entry entry;
      // A glyph that can't be placed is left out and not recorded, so the next draw tries again.
      if (!Place(*g, &entry)) continue;
      ++made_;
      it = textures_.emplace(std::move(key), entry).first;
    }
    it->second.last_use = now;
    // From bitmap pixels to drawn size: 40 pixels rendered at size 48 come out 20 wide for a font
    // of 24, then times k. The height isn't narrowed.
    const float gs = font_.size / g->render_size;
    inner_->DrawChar(it->second.texture, stroke, ox + e.x * k, oy + e.y, k * gs * static_cast<float>(g->width),
                     gs * static_cast<float>(g->height), it->second.uv);
  }
}

bool CanvasGlyphTextures::Place(const CanvasGlyph& g, Entry* entry) {
  // PlaceInAtlas writes to the entry only on success, so the fallback keeps the default uv of a
  // whole texture.
  if (PlaceInAtlas(g, entry)) return true;
  const int32_t id = inner_->Renderer().CreateTexture(kTextureKindAlpha, static_cast<int32_t>(g.width),
                                                      static_cast<int32_t>(g.height), 0, g.bitmap.data());
  if (id <= 0) return false;
  entry->texture = id;
  entry->own = true;
  return true;
}

bool CanvasGlyphTextures::PlaceInAtlas(const CanvasGlyph& g, Entry* entry) {
  const int32_t w = static_cast<int32_t>(g.width);
  const int32_t h = static_cast<int32_t>(g.height);
  constexpr int32_t kRoom = kGlyphAtlasSide - 2 * kGlyphAtlasPadding;
  if (w > kRoom || h > kRoom || g.bitmap.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  AtlasPage* page = pages_.empty() ? nullptr : &pages_.back();
  // With x=490, y=1 and shelf=20, a glyph 30 wide would need 521 of 512 texels, so it starts a
  // shelf at x=1, y=22.
  if (page != nullptr && page->x + w + kGlyphAtlasPadding > kGlyphAtlasSide) {
    // The next shelf.
    page->y += page->shelf + kGlyphAtlasPadding;
    page->x = kGlyphAtlasPadding;
    page->shelf = 0;
  }
  if (page == nullptr || page->y + h + kGlyphAtlasPadding > kGlyphAtlasSide) {
    // Only the last page is filled. Dropping or adding a page can move the vector's elements, so
    // `page` is taken anew afterwards.
    if (pages_.size() >= kGlyphAtlasPages) DropOldestPage();
    const std::vector<uint8_t> clear(static_cast<size_t>(kGlyphAtlasSide) * kGlyphAtlasSide, 0);
    const int32_t id =
        inner_->Renderer().CreateTexture(kTextureKindAlpha, kGlyphAtlasSide, kGlyphAtlasSide, 0, clear.data());
    if (id <= 0) return false;
    pages_.push_back(AtlasPage());
    page = &pages_.back();
    page->texture = id;
  }
  if (!inner_->Renderer().UpdateTexture(page->texture, page->x, page->y, w, h, g.bitmap.data())) return false;
  constexpr float kSide = static_cast<float>(kGlyphAtlasSide);
  entry->texture = page->texture;
  entry->own = false;
  entry->uv[0] = static_cast<float>(page->x) / kSide;
  entry->uv[1] = static_cast<float>(page->y) / kSide;
  entry->uv[2] = static_cast<float>(page->x + w) / kSide;
  entry->uv[3] = static_cast<float>(page->y + h) / kSide;
  // The cursor moves only after the upload has succeeded, so a failed one uses up no room.
  page->x += w + kGlyphAtlasPadding;
  page->shelf = std::max(page->shelf, h);
  ++page->held;
  return true;
}

CanvasGlyphTextures::AtlasPage* CanvasGlyphTextures::FindPage(int32_t texture) {
  for (AtlasPage& page : pages_) {
    if (page.texture == texture) return &page;
  }
  return nullptr;
}

void CanvasGlyphTextures::DropOldestPage() {
  // A page's last use is that of its most recently drawn glyph; a page
  // holding no glyph is the oldest of all.
  std::vector<int64_t> last_use(pages_.size(), INT64_MIN);
  for (const auto& entry : textures_) {
    if (entry.second.own) continue;
    for (size_t i = 0; i < pages_.size(); ++i) {
      if (pages_[i].texture == entry.second.texture) last_use[i] = std::max(last_use[i], entry.second.last_use);
    }
  }
  // The first of equal times wins, which is the page made earlier: {100, 103, 100} drops index 0.
  const size_t oldest = static_cast<size_t>(std::min_element(last_use.begin(), last_use.end()) - last_use.begin());
  if (oldest >= pages_.size()) return;
  const int32_t texture = pages_[oldest].texture;
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (!it->second.own && it->second.texture == texture) {
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  doomed_.push_back(texture);
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(oldest));
}

void CanvasGlyphTextures::StartOver() {
  for (const auto& entry : textures_) {
    // Atlas glyphs share their page's id, which the loop below queues once per page.
    if (entry.second.own) doomed_.push_back(entry.second.texture);
  }
  for (const AtlasPage& page : pages_) doomed_.push_back(page.texture);
  textures_.clear();
  pages_.clear();
}

void CanvasGlyphTextures::ClearTextCache() {
  StartOver();
  if (cache_ != nullptr) cache_->Clear();
}

void CanvasGlyphTextures::EndBatch(bool force) {
  if (inner_ != nullptr) {
    for (int32_t id : doomed_) inner_->Renderer().DeleteTexture(id);
  }
  doomed_.clear();
  if (force || textures_.size() > kGlyphTexturesKeep) {
    const int64_t now = clock_();
    for (auto it = textures_.begin(); it != textures_.end();) {
      // Times are whole seconds and the test is strict: 5 seconds idle stays, 6 goes.
      if (force || now - it->second.last_use > kGlyphIdleSeconds) {
        if (it->second.own) {
          if (inner_ != nullptr) inner_->Renderer().DeleteTexture(it->second.texture);
        } else if (AtlasPage* page = FindPage(it->second.texture)) {
          --page->held;
        }
        it = textures_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Pages whose glyphs all went idle give their room back.
  for (auto it = pages_.begin(); it != pages_.end();) {
    // Must follow the idle sweep, which lowers held. A new page whose first upload failed has held
    // 0 and goes here too.
    if (force || it->held <= 0) {
      if (inner_ != nullptr) inner_->Renderer().DeleteTexture(it->texture);
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  // The textures stay, as they are found by code and font and not through the cache.
  if (cache_ != nullptr && cache_->Size() > kGlyphCacheKeep) cache_->Clear();
}

}  // namespace canvas_2d
