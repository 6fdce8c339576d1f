// Canvas string commands as a page record of code 40 carries them (the
// one-letter text language of gradients, fonts, texts and every text a
// caller hands over), replayed into a drawing state without a GPU; the
// input is also read as one colour text, one font text and one text laid
// out (UTF-8 decoding bounded by the input, at most 1,023 characters). Replay never reads past the text,
// the state stack stays within its 32 states and every recorded call's
// vertex and path ranges lie inside the renderer's arrays.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "canvas/canvas_color.h"
#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_executor.h"
#include "canvas/canvas_text.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

class CountingText : public canvas_2d::CanvasTextDrawer {
 public:
  void DrawText(const char* text, size_t length, float, float, float, bool) override {
    if (length == 0 || length > canvas_2d::kStringTextBytes) __builtin_trap();
    volatile char sink = text[length - 1];
    (void)sink;
  }
  void ClearTextCache() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  // An exact-size copy so that any read past the text is caught.
  std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
  if (size > 0) memcpy(text.get(), data, size);

  std::unique_ptr<canvas_2d::CanvasContextInner> inner = canvas_2d::CanvasContextInner::Create(nullptr, "");
  if (inner == nullptr) __builtin_trap();
  inner->BeginFrame(0, 0, 0, 256, 256, 2.0f);
  canvas_2d::Canvas2dExecutor executor(inner.get());
  CountingText drawer;
  executor.SetTextDrawer(&drawer);
  executor.SetScales(1.5f, 2.0f);
  executor.ParserStringCommand(text.get(), static_cast<int>(size));

  if (inner->GetDepth() < 1 || inner->GetDepth() > canvas_2d::kMaxCanvasStates) __builtin_trap();
  const canvas_2d::CanvasRender& r = inner->Renderer();
  for (int32_t i = 0; i < r.GetCallCount(); ++i) {
    const canvas_2d::CanvasDrawCall* call = r.GetCall(i);
    if (call->vertex_count > 0 &&
        (call->vertex_base < 0 || call->vertex_base + call->vertex_count > r.GetVertexCount())) {
      __builtin_trap();
    }
    for (int32_t p = 0; p < call->path_count; ++p) {
      const canvas_2d::CallPath* path = r.GetCallPath(call->path_offset + p);
      if (path == nullptr) __builtin_trap();
      if (path->fill_count > 0 && path->fill_first + path->fill_count > r.GetVertexCount()) __builtin_trap();
      if (path->fringe_count > 0 && path->fringe_first + path->fringe_count > r.GetVertexCount()) __builtin_trap();
    }
  }
  inner->EndFrame();

  const std::string colour(text.get(), size);
  canvas_2d::CanvasColor out;
  canvas_2d::ParseColorString(colour.c_str(), &out);

  canvas_2d::FontDescriptor font;
  canvas_2d::ParseFontString(&font, colour.c_str());
  canvas_2d::GlyphCache glyphs;  // no source: every character has no glyph
  canvas_2d::CanvasTextLayout layout;
  if (!canvas_2d::LayoutText(text.get(), size, font, &glyphs, 1.0f, &layout)) __builtin_trap();
  if (layout.entries.size() > canvas_2d::kLayoutMaxUnits || layout.entries.size() > size) __builtin_trap();
  return 0;
}
