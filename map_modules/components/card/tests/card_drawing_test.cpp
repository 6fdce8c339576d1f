#include "map_modules/components/card/card_drawing.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_canvas.h"
#include "map_modules/components/card/card_views.h"

namespace {

using veld::card::Bitmap;
using veld::card::BitmapHandle;
using veld::card::Canvas;
using veld::card::CanvasRect;
using veld::card::Card;
using veld::card::Label;

// A canvas that records what the card asks of it.
class RecordingCanvas : public Canvas {
 public:
  struct Draw {
    int32_t texture = 0;
    CanvasRect source;
    CanvasRect target;
    float originX = 0.0f;
    float originY = 0.0f;
  };

  void save() override { saved.push_back({originX, originY}); }
  void restore() override {
    ASSERT_FALSE(saved.empty());
    originX = saved.back()[0];
    originY = saved.back()[1];
    saved.pop_back();
  }
  void setOrigin(float x, float y) override {
    originX = x;
    originY = y;
  }
  int32_t createTexture(const Bitmap& bitmap) override {
    uploads.push_back(BitmapHandle(const_cast<Bitmap*>(&bitmap)));
    return ++lastTexture;
  }
  void deleteTexture(int32_t textureId) override { deleted.push_back(textureId); }
  void drawTexture(int32_t textureId, const CanvasRect& source, const CanvasRect& target) override {
    draws.push_back({textureId, source, target, originX, originY});
  }

  std::vector<std::vector<float>> saved;
  float originX = 0.0f;
  float originY = 0.0f;
  int32_t lastTexture = 0;
  std::vector<BitmapHandle> uploads;
  std::vector<int32_t> deleted;
  std::vector<Draw> draws;
};

// One RGBA pixel of a bitmap.
struct Pixel {
  uint8_t r, g, b, a;
};

Pixel At(const Bitmap& bitmap, int32_t x, int32_t y) {
  const uint8_t* p = bitmap.getPixels() + (static_cast<size_t>(y) * bitmap.getWidth() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

bool IsRed(const Pixel& p) { return p.a > 200 && p.r > 200 && p.b < 60; }
bool IsBlue(const Pixel& p) { return p.a > 200 && p.b > 200 && p.r < 60; }

// Smallest box holding the pixels that pass `test`: left, top, right,
// bottom (exclusive); right 0 when none does.
template <typename Test>
std::vector<int32_t> Box(const Bitmap& bitmap, Test test) {
  std::vector<int32_t> box = {bitmap.getWidth(), bitmap.getHeight(), 0, 0};
  for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
    for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
      if (!test(At(bitmap, x, y))) continue;
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x + 1);
      box[3] = std::max(box[3], y + 1);
    }
  }
  return box;
}

// Labels of a card with a canvas, measured and drawn over the host fonts.
class LabelGlyphBitmapTest : public ::testing::Test {
 protected:
  static constexpr int32_t kEngineId = 7202;
  static void SetUpTestSuite() {
    platform::RegisterHostFontLoader();
    engine_ = new glyph::GlyphEngine(glyph::GlyphEngine::Param(), kEngineId);
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }

  // The label "l" of a one-label card (red text, 20 px, unless `style`
  // says otherwise: the first declaration wins) laid out.
  Label* LayOut(const std::string& style, const std::string& text) {
    card_.setGlyphEngineId(kEngineId);
    card_.setCanvas(&canvas_);
    const std::string layout = "<div style='align-items:flex-start;padding-left:7px;padding-top:5px'>"
                               "<label id='l' style='" +
                               style + ";font-size:20px;color:#FF0000'>" + text + "</label></div>";
    if (!card_.setLayout(layout)) return nullptr;
    card_.layout();
    return static_cast<Label*>(card_.getRoot()->findViewById("l"));
  }

  void Draw() { veld::card::PrepareViewContent(*card_.getRoot()); }

  static glyph::GlyphEngine* engine_;
  RecordingCanvas canvas_;
  Card card_;
};

glyph::GlyphEngine* LabelGlyphBitmapTest::engine_ = nullptr;

TEST_F(LabelGlyphBitmapTest, StrokedTextIsInkedInsideItsOutline) {
  Label* label = LayOut("", "Hi");
  ASSERT_NE(label, nullptr);
  label->setStrokeWidth(1.5f);
  label->setStrokeColor(0xFF0000FFu);
  card_.layout();
  Draw();
  ASSERT_EQ(canvas_.uploads.size(), 1u);
  ASSERT_EQ(canvas_.draws.size(), 1u);
  EXPECT_TRUE(canvas_.saved.empty());
  const Bitmap& bitmap = *canvas_.uploads[0].get();
  const glyph::TextLayoutSpan& span = label->getSpan();
  ASSERT_GT(span.w, 0.0f);

  // A stroke of 1.5 makes the bitmap 3 px larger, placed at -1.5, at the
  // position of the label's content.
  EXPECT_EQ(bitmap.getWidth(), static_cast<int32_t>(span.w) + 3);
  EXPECT_EQ(bitmap.getHeight(), static_cast<int32_t>(span.h) + 3);
  EXPECT_EQ(bitmap.getFormat(), veld::card::kBitmapFormatRgba);
  const RecordingCanvas::Draw& draw = canvas_.draws[0];
  EXPECT_FLOAT_EQ(draw.target.x, -1.5f);
  EXPECT_FLOAT_EQ(draw.target.y, -1.5f);
  EXPECT_FLOAT_EQ(draw.target.width, static_cast<float>(bitmap.getWidth()));
  EXPECT_FLOAT_EQ(draw.target.height, static_cast<float>(bitmap.getHeight()));
  EXPECT_FLOAT_EQ(draw.source.width, static_cast<float>(bitmap.getWidth()));
  EXPECT_FLOAT_EQ(draw.originX, label->getContentView()->getAbsoluteLeft());
  EXPECT_FLOAT_EQ(draw.originY, label->getContentView()->getAbsoluteTop());
  EXPECT_FLOAT_EQ(draw.originX, 7.0f);
  EXPECT_FLOAT_EQ(draw.originY, 5.0f);

  // The fill lies where each glyph was laid out (moved by the stroke), and
  // every glyph with a raster inked some of it.
  const auto red = [](const Pixel& p) { return IsRed(p); };
  const std::vector<int32_t> fill = Box(bitmap, red);
  ASSERT_GT(fill[2], 0) << "no fill ink";
  for (const glyph::TextLayoutGlyph& g : span.glyphs) {
    const int32_t x0 = static_cast<int32_t>(g.x + 1.5f);
    const int32_t y0 = static_cast<int32_t>(g.y + 1.5f);
    int32_t inked = 0;
    for (int32_t y = y0; y < y0 + static_cast<int32_t>(g.metrics.h); ++y) {
      for (int32_t x = x0; x < x0 + static_cast<int32_t>(g.metrics.w); ++x) inked += IsRed(At(bitmap, x, y)) ? 1 : 0;
    }
    EXPECT_GT(inked, 0) << "glyph at " << g.x;
  }
  for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
    for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
      if (!IsRed(At(bitmap, x, y))) continue;
      bool inGlyph = false;
      for (const glyph::TextLayoutGlyph& g : span.glyphs) {
        const int32_t x0 = static_cast<int32_t>(g.x + 1.5f);
        const int32_t y0 = static_cast<int32_t>(g.y + 1.5f);
        inGlyph |= x >= x0 && x < x0 + ceilf(g.metrics.w) + 1 && y >= y0 && y < y0 + ceilf(g.metrics.h) + 1;
      }
      EXPECT_TRUE(inGlyph) << "fill outside the glyphs at " << x << "," << y;
    }
  }
  // The outline surrounds the fill on every side.
  const std::vector<int32_t> outline = Box(bitmap, [](const Pixel& p) { return IsBlue(p); });
  EXPECT_LT(outline[0], fill[0]);
  EXPECT_LT(outline[1], fill[1]);
  EXPECT_GT(outline[2], fill[2]);
  EXPECT_GT(outline[3], fill[3]);
  // Nothing but the two colours and transparency.
  for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
    for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
      const Pixel p = At(bitmap, x, y);
      EXPECT_EQ(p.g, 0) << x << "," << y;
      if (p.a == 0) EXPECT_EQ(p.r + p.b, 0) << x << "," << y;
    }
  }
}

TEST_F(LabelGlyphBitmapTest, TheSameBitmapIsUploadedOnceAndReplacedWhenItChanges) {
  Label* label = LayOut("", "Card");
  ASSERT_NE(label, nullptr);
  Draw();
  Draw();
  ASSERT_EQ(canvas_.uploads.size(), 1u);
  ASSERT_EQ(canvas_.draws.size(), 2u);
  EXPECT_EQ(canvas_.draws[1].texture, canvas_.draws[0].texture);
  EXPECT_EQ(card_.getTextureId(label->glyphBitmap().getBitmap().get()), canvas_.draws[0].texture);
  EXPECT_TRUE(canvas_.deleted.empty());
  const uint32_t firstId = label->glyphBitmap().getBitmap()->getId();

  // A new colour renders again: the old texture goes, the new is drawn.
  label->setTextColor(0xFF00FF00u);
  Draw();
  ASSERT_EQ(canvas_.uploads.size(), 2u);
  EXPECT_EQ(canvas_.deleted, std::vector<int32_t>{canvas_.draws[0].texture});
  EXPECT_NE(label->glyphBitmap().getBitmap()->getId(), firstId);
  const Bitmap& green = *canvas_.uploads[1].get();
  EXPECT_GT(Box(green, [](const Pixel& p) { return p.a > 200 && p.g > 200 && p.r < 60; })[2], 0);

  // A new layout text deletes the textures of the old tree; so does the
  // card's end.
  const std::vector<int32_t> before = canvas_.deleted;
  ASSERT_TRUE(card_.setLayout("<div/>"));
  EXPECT_EQ(canvas_.deleted.size(), before.size() + 1);
  EXPECT_EQ(card_.getTextureId(canvas_.uploads[1].get()), 0);
}

TEST_F(LabelGlyphBitmapTest, LabelsThatShowNothingDrawNothing) {
  struct Case {
    const char* name;
    const char* style;
    const char* text;
  };
  const Case cases[] = {
      {"transparent text", "color:#00FF0000", "Hidden"},
      {"empty text", "", ""},
      {"visibility hidden", "visibility:hidden", "Hidden"},
      {"display none", "display:none", "Hidden"},
  };
  for (const Case& c : cases) {
    canvas_ = RecordingCanvas();
    Label* label = LayOut(c.style, c.text);
    ASSERT_NE(label, nullptr) << c.name;
    Draw();
    EXPECT_TRUE(canvas_.uploads.empty()) << c.name;
    EXPECT_TRUE(canvas_.draws.empty()) << c.name;
    EXPECT_TRUE(canvas_.saved.empty()) << c.name;
  }

  // A label made transparent keeps the bitmap it had.
  canvas_ = RecordingCanvas();
  Label* label = LayOut("", "Shown");
  ASSERT_NE(label, nullptr);
  Draw();
  ASSERT_EQ(canvas_.uploads.size(), 1u);
  const Bitmap* shown = label->glyphBitmap().getBitmap().get();
  label->setTextColor(0x00FF0000u);
  Draw();
  EXPECT_EQ(canvas_.draws.size(), 1u);
  EXPECT_EQ(label->glyphBitmap().getBitmap().get(), shown);

  // Without a canvas a label draws nothing and renders nothing.
  card_.setCanvas(nullptr);
  label->setTextColor(0xFF000000u);
  Draw();
  EXPECT_EQ(canvas_.draws.size(), 1u);
  EXPECT_TRUE(label->glyphBitmap().isStale());
}

TEST_F(LabelGlyphBitmapTest, AlignedLabelsTakeTheirWrapWidth) {
  Label* label = LayOut("text-align:right;max-width:200px", "Short");
  ASSERT_NE(label, nullptr);
  ASSERT_LT(label->getSpan().w, 200.0f);
  ASSERT_FLOAT_EQ(label->getLayoutParam().maxWidth, 200.0f);
  Draw();
  ASSERT_EQ(canvas_.uploads.size(), 1u);
  EXPECT_EQ(canvas_.uploads[0]->getWidth(), 200);
  EXPECT_EQ(canvas_.uploads[0]->getHeight(), static_cast<int32_t>(label->getSpan().h));
}

// Blending single rasters into a 4 x 2 bitmap.
TEST(BlendTextGlyphTest, RastersBlendIntoTheBitmapAndAreCutAtItsEdges) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool emoji;
    std::vector<uint8_t> raster;  // 2 x 1 pixels
    uint32_t argb;
    float x;
    bool blend;
    std::vector<uint8_t> dest;      // the bitmap before, 4 x 2 RGBA (first row)
    std::vector<uint8_t> expected;  // the first row after
  };
  const std::vector<uint8_t> clear(16, 0);
  const std::vector<uint8_t> opaqueBlue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  const Case cases[] = {
      {"full coverage paints the colour", 0, false, {255, 0}, 0xFF102030u, 1.0f, true, clear,
       {0, 0, 0, 0, 16, 32, 48, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"coverage scales the alpha", 0, false, {0, 255}, 0x80FF0000u, 1.7f, true, clear,
       {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 128, 0, 0, 0, 0}},
      {"half red over opaque blue", 0, false, {255, 255}, 0x80FF0000u, 2.0f, true, opaqueBlue,
       {0, 0, 255, 255, 0, 0, 255, 255, 128, 0, 127, 255, 128, 0, 127, 255}},
      {"written without blending", 0, false, {255, 0}, 0x80FF0000u, 0.0f, false, opaqueBlue,
       {255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}},
      {"cut at the left edge", 0, false, {255, 255}, 0xFFFFFFFFu, -1.0f, true, clear,
       {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"cut at the right edge", 0, false, {255, 255}, 0xFFFFFFFFu, 3.0f, true, clear,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255}},
      {"an RGBA colour glyph as it is", 2, true, {1, 2, 3, 255, 9, 9, 9, 0}, 0xFF000000u, 0.0f, true, clear,
       {1, 2, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"an ARGB colour glyph as it is", 1, true, {255, 1, 2, 3, 0, 9, 9, 9}, 0xFF000000u, 0.0f, true, clear,
       {1, 2, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"an ARGB raster of a plain glyph by its alpha", 1, false, {255, 1, 2, 3, 0, 9, 9, 9}, 0xFF00FF00u, 0.0f,
       true, clear, {0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a transparent colour draws nothing", 0, false, {255, 255}, 0x00FF0000u, 0.0f, true, clear, clear},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels = c.dest;
    pixels.resize(4 * 2 * 4, 0);
    veld::card::GlyphBlend target;
    target.pixels = pixels.data();
    target.width = 4;
    target.height = 2;
    target.argb = c.argb;
    target.x = c.x;
    target.y = 0.0f;
    target.colorGlyph = c.emoji;
    target.blend = c.blend;
    glyph::GlyphData data;
    data.data = c.raster.data();
    data.width = 2;
    data.height = 1;
    data.size = static_cast<uint32_t>(c.raster.size());
    data.pixelMode = c.mode;
    veld::card::BlendTextGlyph(target, data);
    const std::vector<uint8_t> row(pixels.begin(), pixels.begin() + 16);
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(row[i], c.expected[i], 1) << c.name << " byte " << i;
    // The second row is below every raster.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 16, pixels.end()), std::vector<uint8_t>(16, 0)) << c.name;
  }

  // A raster shorter than its size, rows above the bitmap and a missing
  // bitmap leave the pixels alone.
  std::vector<uint8_t> pixels(32, 0);
  veld::card::GlyphBlend target;
  target.pixels = pixels.data();
  target.width = 4;
  target.height = 2;
  target.argb = 0xFFFFFFFFu;
  const uint8_t coverage[] = {255, 255};
  glyph::GlyphData data;
  data.data = coverage;
  data.width = 2;
  data.height = 2;
  data.size = 2;
  veld::card::BlendTextGlyph(target, data);
  data.height = 1;
  target.y = -1.0f;
  veld::card::BlendTextGlyph(target, data);
  target.y = 2.0f;
  veld::card::BlendTextGlyph(target, data);
  target.pixels = nullptr;
  veld::card::BlendTextGlyph(target, data);
  EXPECT_EQ(pixels, std::vector<uint8_t>(32, 0));
}

}  // namespace
