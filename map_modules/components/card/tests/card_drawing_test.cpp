/*
 * Tests card drawing at three depths: label bitmaps and their textures through a canvas that
 * records calls, whole cards rendered to a pixel array and read back, and single glyph rasters
 * blended into a small bitmap. Label tests share one glyph engine and follow one order: lay the
 * card out, draw the tree, then inspect what the canvas recorded. Image tests go through a render
 * context that looks pictures up by hashed name, and a provider that turns its records into
 * bitmaps. Bitmaps are checked as RGBA bytes, while colours passed in as numbers are ARGB.
 */
#include "map_modules/components/card/card_drawing.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "devkit/card_canvas/card_raster_canvas.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/text/string_hash_key.h"
#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_canvas.h"
#include "map_modules/components/card/card_text_layout.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/map_card_card.h"
#include "map_modules/components/card/map_card_wrapper.h"

namespace {

using veld::card::Bitmap;
using veld::card::BitmapHandle;
using veld::card::Canvas;
using veld::card::CanvasRect;
using veld::card::Card;
using veld::card::CardImageRecord;
using veld::card::CardRasterCanvas;
using veld::card::Label;
using veld::card::MapCardImageProvider;
using veld::card::MapCardRenderContext;
using veld::card::ReadbackResult;

// A canvas that records what the card asks of it.
class RecordingCanvas : public Canvas {
 public:
  // Target rectangles are relative to the origin, so the origin of the moment is stored with each
  // draw; a later restore would otherwise lose it.
  struct Draw {
    int32_t texture = 0;
    CanvasRect source;
    CanvasRect target;
    float originX = 0.0f;
    float originY = 0.0f;
  };

  // Only the origin is saved, as an {x, y} pair. Each save needs its restore, which tests confirm
  // by finding this stack empty after a draw.
  void save() override { saved.push_back({originX, originY}); }
  void restore() override {
    // A fatal assertion returns from the function, so back() is not reached on an empty stack.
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
    // Ids start at 1, which keeps 0 free as the answer for a bitmap without a texture.
    return ++lastTexture;
  }
  void deleteTexture(int32_t textureId) override { deleted.push_back(textureId); }
  void drawTexture(int32_t textureId, const CanvasRect& source, const CanvasRect& target) override {
    draws.push_back({textureId, source, target, originX, originY});
  }
  void fillRect(const CanvasRect& target, uint32_t argb) override {
    (void)target;
    fills.push_back(argb);
  }
  void beginPass() override {}
  void endPass() override {}
  void flush() override {}
  int32_t createTarget(int32_t width, int32_t height, float scale) override {
    (void)width;
    (void)height;
    (void)scale;
    return 0;
  }
  void bindTarget(int32_t targetId) override { (void)targetId; }
  void releaseTarget(int32_t targetId) override { (void)targetId; }
  void copyTarget(int32_t targetId, const CanvasRect& source, const CanvasRect& target) override {
    (void)targetId;
    (void)source;
    (void)target;
  }
  void readPixels(const CanvasRect& source, ReadbackDone done, ReadbackCancelled cancelled) override {
    (void)source;
    (void)done;
    // Answers before returning and never calls done, so no pixels come back from this canvas.
    cancelled();
  }

  std::vector<std::vector<float>> saved;
  float originX = 0.0f;
  float originY = 0.0f;
  int32_t lastTexture = 0;
  std::vector<BitmapHandle> uploads;
  std::vector<int32_t> deleted;
  std::vector<Draw> draws;
  std::vector<uint32_t> fills;
};

// One RGBA pixel of a bitmap.
struct Pixel {
  uint8_t r, g, b, a;
};

Pixel At(const Bitmap& bitmap, int32_t x, int32_t y) {
  // Four bytes per pixel and no gaps between rows: in a bitmap 5 wide, pixel (2, 1) starts at (1 *
  // 5 + 2) * 4 = 28. Callers must keep x and y inside the bitmap.
  const uint8_t* p = bitmap.getPixels() + (static_cast<size_t>(y) * bitmap.getWidth() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The limits leave room for soft glyph edges. Green is not tested here; the stroke test checks it
// on its own.
bool IsRed(const Pixel& p) { return p.a > 200 && p.r > 200 && p.b < 60; }
bool IsBlue(const Pixel& p) { return p.a > 200 && p.b > 200 && p.r < 60; }

// Smallest box holding the pixels that pass `test`: left, top, right,
// bottom (exclusive); right 0 when none does.
template <typename Test>
std::vector<int32_t> Box(const Bitmap& bitmap, Test test) {
  // Starts inside out, with left and top at the far edges and right and bottom at 0, so the first
  // matching pixel sets all four sides. A single match at (3, 2) gives {3, 2, 4, 3}.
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
  // Cards are given this number and not the engine itself, so LayOut and the suite's engine must
  // use the same one.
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
    // The caller's style goes in front of the default size and colour, so a colour given there
    // beats the red. The paddings of 7 and 5 become the draw origin that the stroke test expects.
    const std::string layout =
        "<div style='align-items:flex-start;padding-left:7px;padding-top:5px'>"
        "<label id='l' style='" +
        style + ";font-size:20px;color:#FF0000'>" + text + "</label></div>";
    // Null when the markup is refused, so callers assert on the result before using it. Each call
    // replaces the tree, and a label from an earlier call must be fetched again.
    if (!card_.setLayout(layout)) return nullptr;
    card_.layout();
    return static_cast<Label*>(card_.getRoot()->findViewById("l"));
  }

  // Does not lay out again: after a change that affects size, such as a stroke width, call
  // card_.layout() first. A colour change needs only the draw.
  void Draw() { veld::card::PrepareViewContent(*card_.getRoot()); }

  static glyph::GlyphEngine* engine_;
  // Declared before card_ and so destroyed after it: the card can still delete its textures on the
  // canvas when it ends.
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
  // The stroke counts on both sides, 2 * 1.5 = 3, on top of the text size with its fraction cut
  // off.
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
  // These are the div's left and top padding, as the label is its first child and sits at the
  // start of both axes.
  EXPECT_FLOAT_EQ(draw.originX, 7.0f);
  EXPECT_FLOAT_EQ(draw.originY, 5.0f);

  // The fill lies where each glyph was laid out (moved by the stroke), and
  // every glyph with a raster inked some of it.
  const auto red = [](const Pixel& p) { return IsRed(p); };
  const std::vector<int32_t> fill = Box(bitmap, red);
  ASSERT_GT(fill[2], 0) << "no fill ink";
  for (const glyph::TextLayoutGlyph& g : span.glyphs) {
    // A glyph at x 10.2 moves to 11.7, so its box starts at pixel 11.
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
        // The reverse check: each red pixel must lie in some glyph's box. With x 10.2 and width
        // 8.4 the box runs from 11 up to 11 + 9 + 1 = 21, exclusive; rounding up and the extra
        // pixel cover glyphs that start between two pixels.
        inGlyph |= x >= x0 && x < x0 + ceilf(g.metrics.w) + 1 && y >= y0 && y < y0 + ceilf(g.metrics.h) + 1;
      }
      EXPECT_TRUE(inGlyph) << "fill outside the glyphs at " << x << "," << y;
    }
  }
  // The outline surrounds the fill on every side.
  const std::vector<int32_t> outline = Box(bitmap, [](const Pixel& p) { return IsBlue(p); });
  // The comparisons are strict, so at least one column or row of blue must lie beyond the fill on
  // each side.
  EXPECT_LT(outline[0], fill[0]);
  EXPECT_LT(outline[1], fill[1]);
  EXPECT_GT(outline[2], fill[2]);
  EXPECT_GT(outline[3], fill[3]);
  // Nothing but the two colours and transparency.
  for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
    for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
      const Pixel p = At(bitmap, x, y);
      // Neither red nor blue contains green, so a blend of the two must not either. Fully
      // transparent pixels must also hold no leftover colour.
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
  // Two draws but one upload: the texture is kept per bitmap and found again by the second draw.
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
  // Comparing the whole list shows that the old texture was deleted exactly once and that nothing
  // else went.
  EXPECT_EQ(canvas_.deleted, std::vector<int32_t>{canvas_.draws[0].texture});
  EXPECT_NE(label->glyphBitmap().getBitmap()->getId(), firstId);
  const Bitmap& green = *canvas_.uploads[1].get();
  EXPECT_GT(Box(green, [](const Pixel& p) { return p.a > 200 && p.g > 200 && p.r < 60; })[2], 0);

  // A new layout text deletes the textures of the old tree; so does the
  // card's end.
  const std::vector<int32_t> before = canvas_.deleted;
  ASSERT_TRUE(card_.setLayout("<div/>"));
  // Only the green bitmap's texture was still alive, hence a single further deletion.
  EXPECT_EQ(canvas_.deleted.size(), before.size() + 1);
  EXPECT_EQ(card_.getTextureId(canvas_.uploads[1].get()), 0);
}

TEST_F(LabelGlyphBitmapTest, LabelsThatShowNothingDrawNothing) {
  struct Case {
    const char* name;
    const char* style;
    const char* text;
  };
  // The first case relies on the alpha byte coming first: #00FF0000 is red with alpha 0, and it
  // wins over the default colour because it is declared earlier.
  const Case cases[] = {
      {"transparent text", "color:#00FF0000", "Hidden"},
      {"empty text", "", ""},
      {"visibility hidden", "visibility:hidden", "Hidden"},
      {"display none", "display:none", "Hidden"},
  };
  for (const Case& c : cases) {
    // Assigning a fresh canvas clears the records but keeps the address, so the pointer given to
    // the card stays valid. Texture ids start at 1 again.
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
  // With alpha 0 the draw is skipped and nothing is rendered anew, so the count stays at 1 and the
  // label still holds its red bitmap.
  EXPECT_EQ(canvas_.draws.size(), 1u);
  EXPECT_EQ(label->glyphBitmap().getBitmap().get(), shown);

  // Without a canvas a label draws nothing and renders nothing.
  card_.setCanvas(nullptr);
  label->setTextColor(0xFF000000u);
  Draw();
  EXPECT_EQ(canvas_.draws.size(), 1u);
  // The colour change put the bitmap out of date; that it still is after Draw shows that no render
  // ran.
  EXPECT_TRUE(label->glyphBitmap().isStale());
}

TEST_F(LabelGlyphBitmapTest, AlignedLabelsTakeTheirWrapWidth) {
  Label* label = LayOut("text-align:right;max-width:200px", "Short");
  ASSERT_NE(label, nullptr);
  // The text has to be narrower than the wrap width, or the check for 200 could not tell which of
  // the two sized the bitmap.
  ASSERT_LT(label->getSpan().w, 200.0f);
  ASSERT_FLOAT_EQ(label->getLayoutParam().maxWidth, 200.0f);
  Draw();
  ASSERT_EQ(canvas_.uploads.size(), 1u);
  EXPECT_EQ(canvas_.uploads[0]->getWidth(), 200);
  EXPECT_EQ(canvas_.uploads[0]->getHeight(), static_cast<int32_t>(label->getSpan().h));

  // A label that shrinks its font to fit wraps without bound: its bitmap
  // is as wide as its text.
  canvas_ = RecordingCanvas();
  label = LayOut("text-align:right;max-width:200px;adjusts-font-size:true", "Short");
  ASSERT_NE(label, nullptr);
  // The max-width of 200 is not the wrap bound here. A bitmap as wide as the bound would need at
  // least kUnboundedWrapWidth pixels per row, so the span's width is expected in spite of the
  // right alignment.
  ASSERT_GE(label->getLayoutParam().maxWidth, veld::card::kUnboundedWrapWidth);
  Draw();
  ASSERT_EQ(canvas_.uploads.size(), 1u);
  EXPECT_EQ(canvas_.uploads[0]->getWidth(), static_cast<int32_t>(label->getSpan().w));
}

// A render context holding images by their name's key.
class FixtureRenderContext : public MapCardRenderContext {
 public:
  struct Image {
    std::vector<uint8_t> pixels;
    CardImageRecord record;
  };
  void add(const std::string& name, Image image) { images_[veld::StringToHashKey(name)] = std::move(image); }
  // Looks up by the key alone and ignores the name. On a miss the record is left untouched.
  bool queryImage(uint64_t key, const std::string&, CardImageRecord& record) const override {
    const auto found = images_.find(key);
    if (found == images_.end()) return false;
    record = found->second.record;
    // The pointer is set on each query from the pixels the map owns, because a copied Image would
    // otherwise carry an address into another vector. It holds until the entry is replaced or the
    // context is destroyed.
    record.pixels = found->second.pixels.data();
    return true;
  }

 private:
  std::map<uint64_t, Image> images_;
};

// A 6 x 6 nine-patch: a green frame two pixels wide around a white middle,
// stretching between 2 and 4 on both axes.
FixtureRenderContext::Image NinePatchImage() {
  FixtureRenderContext::Image image;
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      // Columns and rows 2 and 3 form the middle. Green is 255 in both areas, so red and blue
      // alone tell the middle from the frame.
      const bool middle = x >= 2 && x < 4 && y >= 2 && y < 4;
      const uint8_t pixel[4] = {static_cast<uint8_t>(middle ? 255 : 0), 255, static_cast<uint8_t>(middle ? 255 : 0),
                                255};
      image.pixels.insert(image.pixels.end(), pixel, pixel + 4);
    }
  }
  image.record.byteLength = image.pixels.size();
  image.record.width = 6;
  image.record.height = 6;
  image.record.ninePatch = true;
  // The cuts travel in the record, so these pixels have no marker border and all 6 x 6 belong to
  // the image.
  image.record.stretchX = {2, 4};
  image.record.stretchY = {2, 4};
  // Left, bottom, right, top.
  const int32_t padding[4] = {1, 2, 3, 4};
  std::copy(padding, padding + 4, image.record.padding);
  return image;
}

// Keeps the id of each request but only the latest result, so pixels must be checked before the
// next render.
class Readback : public veld::card::ReadbackRequester {
 public:
  void onReadback(int32_t requestId, const ReadbackResult& result) override {
    ids.push_back(requestId);
    last = result;
  }
  std::vector<int32_t> ids;
  ReadbackResult last;
  // Valid only after a delivered result: last.pixels is null when nothing was read back.
  Pixel at(int32_t x, int32_t y) const {
    const uint8_t* p = last.pixels->Data() + (static_cast<size_t>(y) * last.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

// Exact values, since frame and middle are flat colours and the stretching must not mix them.
bool IsGreen(const Pixel& p) { return p.a == 255 && p.g == 255 && p.r == 0 && p.b == 0; }
bool IsWhite(const Pixel& p) { return p.a == 255 && p.r == 255 && p.g == 255 && p.b == 255; }

TEST_F(LabelGlyphBitmapTest, CardsDrawTheirViewTreeIntoOnePixelArray) {
  auto images = std::make_shared<FixtureRenderContext>();
  images->add("np.png", NinePatchImage());
  MapCardImageProvider provider(images);
  CardRasterCanvas raster;
  // Declared after the provider and the canvas and so destroyed before them; the card is given
  // only their addresses.
  Card card;
  card.setGlyphEngineId(kEngineId);
  card.setImageSource(&provider);
  card.setCanvas(&raster);
  // Laid out in a row: the square takes x 0..20, the image starts at 20 + 10 = 30 and ends at 60,
  // and the label starts at 60 + 5 = 65. Eight-digit colours are read alpha first, so #FF0000FF is
  // opaque blue.
  ASSERT_TRUE(
      card.setLayout("<div style='width:100px;height:40px;flex-direction:row;align-items:flex-start'>"
                     "<div id='square' style='width:20px;height:20px;background-color:#FF0000FF'/>"
                     "<img id='patch' src='np.png' style='width:30px;height:20px;margin-left:10px'/>"
                     "<label id='l' style='font-size:16px;color:#FFFF0000;margin-left:5px'>Go</label></div>"));
  card.layout();
  const Label* label = static_cast<const Label*>(card.getRoot()->findViewById("l"));
  ASSERT_NE(label, nullptr);
  ASSERT_GT(label->getSpan().w, 0.0f);
  Readback readback;
  ASSERT_TRUE(card.renderToBitmap(41, &readback));
  // With this canvas the result has arrived when renderToBitmap returns, so it can be checked at
  // once.
  ASSERT_EQ(readback.ids, std::vector<int32_t>{41});
  ASSERT_EQ(readback.last.status, veld::card::kReadbackDelivered);
  ASSERT_EQ(readback.last.width, 100);
  ASSERT_EQ(readback.last.height, 40);
  ASSERT_EQ(readback.last.pixels->Size(), 100u * 40u * 4u);

  // The coloured view fills its frame.
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      const Pixel p = readback.at(x, y);
      ASSERT_TRUE(p.b == 255 && p.a == 255 && p.r == 0 && p.g == 0) << x << "," << y;
    }
  }
  // The nine-patch keeps its two-pixel frame and stretches its middle over
  // the image's frame (30..60 x 0..20).
  struct Probe {
    int32_t x, y;
    bool white;
  };
  // The probes sit on both sides of each seam: the left frame is columns 30 and 31, the right one
  // 58 and 59, the top rows 0 and 1, the bottom 18 and 19. So (31, 10) is green and (32, 2) white.
  // Plain scaling by 30 / 6 = 5 would make the left frame 10 pixels wide and turn (32, 2) green.
  const Probe probes[] = {{30, 0, false},  {31, 10, false}, {58, 10, false}, {59, 19, false}, {45, 1, false},
                          {45, 18, false}, {32, 2, true},   {45, 10, true},  {57, 17, true}};
  for (const Probe& p : probes) {
    const Pixel pixel = readback.at(p.x, p.y);
    EXPECT_TRUE(p.white ? IsWhite(pixel) : IsGreen(pixel)) << p.x << "," << p.y;
  }
  // The label's glyphs are red ink inside the label's frame; nothing is
  // drawn outside the three views.
  veld::card::FrameRect text;
  label->getFrame(text);
  int32_t ink = 0;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      const bool inSquare = x < 20 && y < 20;
      const bool inPatch = x >= 30 && x < 60 && y < 20;
      if (inSquare || inPatch) continue;
      const Pixel p = readback.at(x, y);
      if (p.a == 0) continue;
      const bool inText = x >= text.left && x < text.right && y >= text.top && y < text.bottom;
      EXPECT_TRUE(inText) << "ink outside the label at " << x << "," << y;
      // Partial coverage at glyph edges shows in the alpha alone, so red stays near 255 even on
      // faint pixels; the margin of 5 is for rounding.
      EXPECT_TRUE(p.r >= 250 && p.g == 0 && p.b == 0) << x << "," << y;
      ++ink;
    }
  }
  // Without this the loop would also pass for a label that drew nothing.
  EXPECT_GT(ink, 20);

  // Drawn again, the card reuses the textures of its bitmaps.
  const int32_t made = raster.texturesMade();
  // One texture for the image and one for the label; the square is a plain fill and needs none.
  EXPECT_EQ(made, 2);
  ASSERT_TRUE(card.renderToBitmap(42, &readback));
  EXPECT_EQ(raster.texturesMade(), made);
  EXPECT_EQ(readback.last.status, veld::card::kReadbackDelivered);
  card.setCanvas(nullptr);
  // Taking the canvas away makes the card give back its textures, so none may be left alive on it.
  EXPECT_EQ(raster.liveTextures(), 0u);
  EXPECT_FALSE(card.renderToBitmap(43, &readback));

  // Without a tree nothing is drawn; a tree of no size reads nothing back.
  Card empty;
  empty.setCanvas(&raster);
  EXPECT_FALSE(empty.renderToBitmap(1, &readback));
  ASSERT_TRUE(empty.setLayout("<div/>"));
  empty.layout();
  // True although there are no pixels: the request was accepted, and the requester still hears of
  // it under its id.
  EXPECT_TRUE(empty.renderToBitmap(2, &readback));
  EXPECT_EQ(readback.ids.back(), 2);
  EXPECT_EQ(readback.last.status, veld::card::kReadbackNothing);
  EXPECT_EQ(readback.last.pixels, nullptr);
}

TEST(MapCardImageProviderTest, ImagesComeFromTheRenderContextByTheirKey) {
  auto shared = std::make_shared<FixtureRenderContext>();
  FixtureRenderContext& images = *shared;
  images.add("np.png", NinePatchImage());
  FixtureRenderContext::Image shortImage = NinePatchImage();
  // One byte less than the 144 that 6 x 6 pixels need. The provider must go by the length in the
  // record, as the vector itself is complete.
  shortImage.record.byteLength = 6 * 6 * 4 - 1;
  images.add("short.png", shortImage);

  MapCardImageProvider provider(shared);
  const BitmapHandle bitmap = provider.getImage("np.png");
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->getWidth(), 6);
  EXPECT_EQ(bitmap->getHeight(), 6);
  EXPECT_EQ(bitmap->getFormat(), veld::card::kBitmapFormatRgba);
  ASSERT_EQ(bitmap->getByteLength(), 6u * 6u * 4u);
  // The first pixel belongs to the green frame, so its red is 0 and its green 255.
  EXPECT_EQ(bitmap->getPixels()[0], 0);
  EXPECT_EQ(bitmap->getPixels()[1], 255);
  EXPECT_TRUE(bitmap->isNinePatch());
  const veld::card::NinePatchInfo& info = bitmap->getNinePatchInfo();
  EXPECT_EQ(info.horizontalCuts, (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(info.verticalCuts, (std::vector<int32_t>{2, 4}));
  // The record's left, bottom, right, top.
  EXPECT_EQ(info.paddingLeft, 1);
  // From {1, 2, 3, 4} the right side takes the third number and the top the last one.
  EXPECT_EQ(info.paddingRight, 3);
  EXPECT_EQ(info.paddingTop, 4);
  EXPECT_EQ(info.paddingBottom, 2);
  EXPECT_FALSE(provider.getImage("missing.png"));
  EXPECT_FALSE(provider.getImage("short.png"));
  // A provider without a render context answers with an empty handle, just as for an unknown name.
  EXPECT_FALSE(MapCardImageProvider(nullptr).getImage("np.png"));

  // A wrapper's cards take the render context's images only with the image
  // flag; map cards have no canvas.
  vitrel::SmartPtr<veld::card::MapCardWrapper> plain = vitrel::MakeSmart<veld::card::MapCardWrapper>();
  plain->setRenderContext(shared);
  EXPECT_EQ(plain->getCard()->getImageSource(), nullptr);
  EXPECT_EQ(plain->getCard()->getCanvas(), nullptr);
  vitrel::SmartPtr<veld::card::MapCardWrapper> flagged = vitrel::MakeSmart<veld::card::MapCardWrapper>();
  // The flag is set before the render context is handed over; this is the order the check covers.
  flagged->setImageFlag(true);
  flagged->setRenderContext(shared);
  ASSERT_NE(flagged->getCard()->getImageSource(), nullptr);
  EXPECT_TRUE(flagged->getCard()->getImageSource()->getImage("np.png"));
}

// Blending single rasters into a 4 x 2 bitmap.
TEST(BlendTextGlyphTest, RastersBlendIntoTheBitmapAndAreCutAtItsEdges) {
  struct Case {
    const char* name;
    // As the cases use it, 0 is one coverage byte per pixel, 1 is four bytes with alpha first, and
    // 2 is four bytes with alpha last.
    uint8_t mode;
    // Set, the raster's own colours are painted; clear, only its coverage or alpha counts and the
    // colour comes from argb.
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
  // In the second case x 1.7 is cut to 1, so the raster covers pixels 1 and 2; the first has no
  // coverage and stays clear, the second becomes red with alpha 0x80 = 128. Over opaque blue the
  // same red gives 128 red and 255 - 128 = 127 blue, and the alpha stays 255. Without blending the
  // covered pixel is replaced, alpha included, while the one with coverage 0 keeps its blue.
  const Case cases[] = {
      {"full coverage paints the colour",
       0,
       false,
       {255, 0},
       0xFF102030u,
       1.0f,
       true,
       clear,
       {0, 0, 0, 0, 16, 32, 48, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"coverage scales the alpha",
       0,
       false,
       {0, 255},
       0x80FF0000u,
       1.7f,
       true,
       clear,
       {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 128, 0, 0, 0, 0}},
      {"half red over opaque blue",
       0,
       false,
       {255, 255},
       0x80FF0000u,
       2.0f,
       true,
       opaqueBlue,
       {0, 0, 255, 255, 0, 0, 255, 255, 128, 0, 127, 255, 128, 0, 127, 255}},
      {"written without blending",
       0,
       false,
       {255, 0},
       0x80FF0000u,
       0.0f,
       false,
       opaqueBlue,
       {255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}},
      {"cut at the left edge",
       0,
       false,
       {255, 255},
       0xFFFFFFFFu,
       -1.0f,
       true,
       clear,
       {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"cut at the right edge",
       0,
       false,
       {255, 255},
       0xFFFFFFFFu,
       3.0f,
       true,
       clear,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255}},
      {"an RGBA colour glyph as it is",
       2,
       true,
       {1, 2, 3, 255, 9, 9, 9, 0},
       0xFF000000u,
       0.0f,
       true,
       clear,
       {1, 2, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"an ARGB colour glyph as it is",
       1,
       true,
       {255, 1, 2, 3, 0, 9, 9, 9},
       0xFF000000u,
       0.0f,
       true,
       clear,
       {1, 2, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"an ARGB raster of a plain glyph by its alpha",
       1,
       false,
       {255, 1, 2, 3, 0, 9, 9, 9},
       0xFF00FF00u,
       0.0f,
       true,
       clear,
       {0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a transparent colour draws nothing", 0, false, {255, 255}, 0x00FF0000u, 0.0f, true, clear, clear},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels = c.dest;
    // The cases give only the first row; the second is added as zeros, so a write below the raster
    // would show.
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
    // A difference of 1 is allowed for the rounding in the blend.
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
  // A 2 x 2 coverage raster needs four bytes and only two are there, so the whole raster is
  // refused, its complete first row too.
  data.size = 2;
  veld::card::BlendTextGlyph(target, data);
  // Now two bytes are enough for 2 x 1, so from here on only the position keeps the raster out:
  // row -1 lies just above the bitmap, and row 2 just below its last row, 1.
  data.height = 1;
  target.y = -1.0f;
  veld::card::BlendTextGlyph(target, data);
  target.y = 2.0f;
  veld::card::BlendTextGlyph(target, data);
  target.pixels = nullptr;
  veld::card::BlendTextGlyph(target, data);
  // One comparison covers all four calls, since any pixel written by one of them would still be
  // there.
  EXPECT_EQ(pixels, std::vector<uint8_t>(32, 0));
}

}  // namespace
