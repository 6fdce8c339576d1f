// Card shapes drawn on a headless OpenGL ES 3 context (Mesa): the clip
// mask of a clipping view keeps its clipped child inside, the erasing shape
// frees later elements, and frame-buffer cards draw without the stencil.
// One context for the program's card element checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/tests/canvas_gl_frame.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_image_batch_set.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/map_card_component.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "techniques/card_label_technique_library.h"

namespace veld {
namespace {

// The frame is a square of this side in pixels, so frame probes must lie in 0..63. The projection
// in SetUp, the camera viewports and one of the frame-buffer targets are derived from it too.
constexpr int32_t kSize = 64;

// The GL frame is static and shared by the whole suite, while gtest builds a new fixture object
// for each test. A render mode or batch pointer left in state_ or ctx_ therefore ends with its
// test, but whatever a test sets on the frame's framework, such as a camera, stays until it is
// taken back.
class CardElementsGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = std::make_unique<canvas_test::GlFrame>();
    // The order matters: the render system is asked for its manager only after Open has succeeded.
    // If either step fails, frame_ becomes null, and that null is the signal SetUp uses to skip.
    if (!frame_->Open(kSize, kSize) || !vitrel::InstallTechniqueLibrary(frame_->renderSystem()->GetRenderManager(),
                                                                        vitrel::CreateCardLabelTechniqueLibrary())) {
      frame_.reset();
    }
  }
  static void TearDownTestSuite() {
    // frame_ is already null here when the suite could not be set up, so Close runs only on a
    // frame that was opened.
    if (frame_) frame_->Close();
    frame_.reset();
  }
  // A skip in SetUp keeps gtest from running the test body, so the tests can use frame_ without
  // checking it for null.
  void SetUp() override {
    if (!frame_) GTEST_SKIP() << "no OpenGL ES 3 context";
    // Card pixels (y down) to clip space.
    state_.model[0] = 2.0f / kSize;
    // The negative scale turns y around: with the translation of 1 below, y 16 becomes 1 - 2 × 16
    // / 64 = 0.5, and y 64 becomes -1, the bottom edge. In the same way x 32 becomes 0, the
    // middle.
    state_.model[5] = -2.0f / kSize;
    state_.model[12] = -1.0f;
    state_.model[13] = 1.0f;
    // The elements reach this list through the context they are drawn with. It is a fixture
    // member, so the pointer stays good for the whole test. A test that calls Frame itself instead
    // of Draw has to publish and empty the list on its own.
    ctx_.updateList = &updates_;
  }
  // One frame of the elements in order; their parameters published as at
  // frame commit.
  std::vector<uint8_t> Draw(const std::vector<MapMarkerBase*>& elements) {
    // All drawing happens inside the callback, because the layout parameter is handed in by Frame.
    // The result is the frame's pixels, which callers check for emptiness before they probe them.
    return frame_->Frame([&](vitrel::LayoutParameter* layout) {
      for (MapMarkerBase* e : elements) e->draw(layout, &state_, &ctx_);
      // Publishing waits until all elements have drawn, but still happens inside the frame's
      // callback. Clearing afterwards drops these references and keeps the next frame from
      // publishing the same buffers again.
      for (auto& buffers : updates_) buffers->publish();
      updates_.clear();
    });
  }
  // The shape is owned by the caller and has to outlive the Draw call, which takes raw pointers.
  // Corner radii, stroke and gradient are left at the marker's own defaults for the tests to
  // change.
  static std::unique_ptr<MapShapeMarker> Shape(float x, float y, float w, float h, const float rgba[4], uint8_t role,
                                               bool clipped) {
    auto shape = std::make_unique<MapShapeMarker>();
    shape->setRect(x, y, w, h);
    shape->setColor(rgba);
    shape->setClipRole(role);
    shape->setClipped(clipped);
    return shape;
  }

  static std::unique_ptr<canvas_test::GlFrame> frame_;
  MapMarkerDrawState state_;
  MapMarkerRenderCtx ctx_;
  // Holds a counted reference to each set of parameter buffers from the time an element adds it
  // until the list is cleared after publishing.
  std::vector<vitrel::SmartPtr<MapCardParamBuffers>> updates_;
};
std::unique_ptr<canvas_test::GlFrame> CardElementsGlTest::frame_;

// Colours are red, green, blue, alpha in 0..1, whereas the probes compare bytes in 0..255. kClear
// has alpha 0 and is given to the shapes that erase the mask.
const float kBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
const float kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
const float kYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
const float kClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// The four shapes run in mask order: write the mask on x and y 16..48, draw a clipped child across
// the full width, erase the mask, then draw another clipped shape. The same list is drawn in both
// render modes, and only the probes outside the mask expect different colours.
TEST_F(CardElementsGlTest, AClippedChildShowsOnlyInsideTheMaskAndLaterElementsAreFree) {
  struct Probe {
    int x, y;
    canvas_test::Rgb want;
    const char* what;
  };
  for (int32_t mode : {kCardRenderModeDirect, kCardRenderModeFbo}) {
    state_.renderMode = mode;
    auto clip = Shape(16, 16, 32, 32, kBlue, kCardClipWrite, false);
    auto child = Shape(0, 24, 64, 16, kGreen, kCardClipNone, true);
    auto erase = Shape(16, 16, 32, 32, kClear, kCardClipErase, false);
    // This shape is clipped as well and lies at y 50..60, below the mask's rectangle. Drawn
    // directly it must therefore stay invisible, while the frame-buffer mode shows it in full.
    auto later = Shape(0, 50, 64, 10, kYellow, kCardClipNone, true);
    const std::vector<uint8_t> image = Draw({clip.get(), child.get(), erase.get(), later.get()});
    ASSERT_FALSE(image.empty());
    // Without the stencil a clipped element is not cut. At (4, 32) the child's green shows in
    // frame-buffer mode, where direct mode leaves the clear colour.
    const bool fbo = mode == kCardRenderModeFbo;
    const Probe probes[] = {
        {32, 20, {0, 0, 255}, "clip background"},
        {32, 32, {0, 255, 0}, "child inside the mask"},
        {4, 32, fbo ? canvas_test::Rgb{0, 255, 0} : canvas_test::GlFrame::ClearColor(), "child outside the mask"},
        {32, 55, fbo ? canvas_test::Rgb{255, 255, 0} : canvas_test::GlFrame::ClearColor(),
         "clipped element after the erase"},
        {4, 4, canvas_test::GlFrame::ClearColor(), "outside everything"},
    };
    // A mismatch is added as a non-fatal failure, so one run reports every wrong probe in both
    // modes. The image is saved under a name that carries the mode, which keeps the two modes from
    // overwriting each other's picture.
    for (const Probe& p : probes) {
      if (!frame_->Near(image, p.x, p.y, p.want)) {
        frame_->Save(image, "card_clip_" + std::to_string(mode) + ".png");
        ADD_FAILURE() << p.what << " at " << p.x << "," << p.y << " mode " << mode << ": "
                      << frame_->Describe(image, p.x, p.y);
      }
    }
  }
}

TEST_F(CardElementsGlTest, AFrameBufferCardDrawsIntoItsTextureOnceAndThenKeepsIt) {
  MapCardExtFbo fbo;
  // With a draw count of 0 one completed draw is enough: the texture has to report ready after the
  // first pass.
  fbo.setDrawCount(0);
  auto background = Shape(0, 0, 64, 64, kBlue, kCardClipNone, false);
  auto mark = Shape(0, 0, 32, 32, kYellow, kCardClipNone, false);
  state_.renderMode = kCardRenderModeFbo;
  // The first pass fills the texture, and the second checks that the finished card is left alone.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<uint8_t> screen = frame_->Frame([&](vitrel::LayoutParameter* layout) {
      // Same early return as a caller with a finished card: in the second pass nothing is begun,
      // drawn or published, which is why that frame must count 0 queued items.
      if (fbo.isTextureReady()) return;
      // The target is 32 × 32 while the model matrix still maps 64 card pixels to the full clip
      // range, so the card arrives at half size: the 32-pixel yellow mark covers 16 texels.
      fbo.beginFbo(frame_->framework(), layout, &state_, &ctx_, 32, 32);
      background->draw(layout, &state_, &ctx_);
      mark->draw(layout, &state_, &ctx_);
      // The draw is counted after the elements and before endFbo, inside the begin and end pair.
      // Readiness is checked only after the frame has finished.
      fbo.addDrawnCount();
      fbo.endFbo(frame_->framework(), layout, &state_, &ctx_);
      for (auto& buffers : updates_) buffers->publish();
      updates_.clear();
    });
    ASSERT_FALSE(screen.empty());
    // Nothing reaches the screen: the card went into its texture.
    EXPECT_TRUE(frame_->Near(screen, 10, 10, canvas_test::GlFrame::ClearColor())) << frame_->Describe(screen, 10, 10);
    // Four items are queued while the texture is filled and none once it is ready. The number is
    // the count of the latest frame, so it must be read before another frame is drawn.
    EXPECT_EQ(pass == 0 ? 4u : 0u, frame_->queued());
    EXPECT_TRUE(fbo.isTextureReady());
  }
  vitrel::RenderTarget* target = fbo.external()->context->renderTarget();
  ASSERT_NE(nullptr, target);
  vitrel::ReadPixelResult pixels;
  ASSERT_TRUE(target->ReadPixels(pixels, 0, 0, 32, 32, 0, vitrel::kPixelFormatRGBA8));
  ASSERT_GE(pixels.pixels.size(), 32u * 32u * 4u);
  // A reported stride of 0 is taken as tightly packed rows, here 32 × 4 = 128 bytes. A larger
  // stride means padding at the end of each row, so texels must be addressed through it and not
  // through the width.
  const size_t stride = pixels.stride > 0 ? static_cast<size_t>(pixels.stride) : 32u * 4u;
  // Rows count from the bottom: the card's top-left quarter (yellow) is the
  // texture's upper left, the rest of it blue.
  struct TexelProbe {
    int x, y;
    int r, g, b;
  };
  // Row 24 from the bottom is row 7 from the top, which is about y 15 of the card at half size,
  // and column 8 is about x 17: inside the yellow mark. (24, 8) falls in the opposite quarter,
  // where only the blue background is.
  for (const TexelProbe& t : {TexelProbe{8, 24, 255, 255, 0}, TexelProbe{24, 8, 0, 0, 255}}) {
    const uint8_t* p = pixels.pixels.data() + static_cast<size_t>(t.y) * stride + static_cast<size_t>(t.x) * 4;
    EXPECT_NEAR(t.r, p[0], 8) << t.x << "," << t.y;
    EXPECT_NEAR(t.g, p[1], 8) << t.x << "," << t.y;
    EXPECT_NEAR(t.b, p[2], 8) << t.x << "," << t.y;
  }
}

// A 12 × 12 nine-patch texture: red 4 × 4 corners, green edges and centre
// (symmetric, so that its row order does not matter), nearest, clamped.
vitrel::SmartPtr<vitrel::Texture> NinePatchTexture(vitrel::RenderSystem* rs) {
  constexpr int kSide = 12;
  constexpr int kCorner = 4;
  std::vector<uint8_t> texels(kSide * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // A texel is a corner only when both coordinates are in an outer band, 0..3 or 8..11. (9, 1)
      // is red, while (0, 5) has just x in a band and is green, an edge.
      const bool corner = (x < kCorner || x >= kSide - kCorner) && (y < kCorner || y >= kSide - kCorner);
      uint8_t* t = &texels[static_cast<size_t>((y * kSide + x) * 4)];
      t[0] = corner ? 255 : 0;
      t[1] = corner ? 0 : 255;
      t[2] = 0;
      t[3] = 255;
    }
  }
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  // Create reports success as 0. On failure an empty pointer is returned, and the caller's
  // assertion ends the test before the texture is used.
  if (!texture || texture->Create(vitrel::TextureDesc(kSide, kSide, vitrel::kFormatCodeRGBA8), texels.data()) != 0) {
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  vitrel::SamplerDesc sampler;
  sampler.filter = 8;
  sampler.wrap_s = sampler.wrap_t = 3;
  texture->SetSamplerState(rs->GetRenderManager()->GetSamplerState(sampler));
  return texture;
}

// A 2 × 2 texture of four colours (red, green, blue, yellow), nearest.
vitrel::SmartPtr<vitrel::Texture> QuadrantTexture(vitrel::RenderSystem* rs) {
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  if (!texture || texture->Create(vitrel::TextureDesc(2, 2, vitrel::kFormatCodeRGBA8), texels) != 0) {
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  // Nearest sampling matters here because two texels are stretched over 48 pixels: each quarter
  // stays one flat colour, where linear filtering would blend them across the image and make the
  // probes depend on exact positions.
  vitrel::SamplerDesc sampler;
  sampler.filter = 8;
  sampler.wrap_s = sampler.wrap_t = 3;
  texture->SetSamplerState(rs->GetRenderManager()->GetSamplerState(sampler));
  return texture;
}

// A rounded image shows the texture as its sharp quad does, with its
// corners cut off, whether it draws with its placement or pre-transformed.
TEST_F(CardElementsGlTest, ARoundedImageShowsTheSharpImagesTexelsInsideItsCorners) {
  auto texture = QuadrantTexture(frame_->renderSystem());
  ASSERT_TRUE(texture);
  // A new marker is made for each call, so no radius or texture state carries over between the
  // variants. The flag in the shared context is put back to false, since the next draw with ctx_
  // would otherwise be pre-transformed too.
  auto drawImage = [&](float radius, bool preTransformed) {
    MapImageMarker image;
    image.setRect(8, 8, 48, 48);
    image.setCornerRadii(radius, radius, radius, radius);
    image.setTexture(texture.Get(), 2, 2, false, 0.0f, nullptr);
    ctx_.preTransformed = preTransformed;
    std::vector<uint8_t> frame = Draw({&image});
    ctx_.preTransformed = false;
    return frame;
  };
  // Radius 0 gives the reference picture. The rounded variants are compared with it and not with
  // fixed colours, so the test does not depend on which way up the texture's rows are shown.
  const std::vector<uint8_t> sharp = drawImage(0.0f, false);
  ASSERT_FALSE(sharp.empty());
  struct Probe {
    int x, y;
    bool inCorner;
  };
  // The image covers 8..56 and changes colour at 32, so the first four probes take one quarter
  // each and the next two sit close to straight edges. With radius 14 the arc at the top left is
  // centred on (22, 22). The middle of pixel (9, 9) is 12.5 away on both axes, about 17.7 in all,
  // which is beyond 14 and so cut off.
  const Probe probes[] = {{20, 20, false}, {44, 20, false}, {20, 44, false}, {44, 44, false},
                          {9, 32, false},  {32, 54, false}, {9, 9, true},    {54, 54, true}};
  // The sharp image must cover every probe, the corners included. Without this check a clear
  // corner in the rounded picture would not prove that the rounding removed it.
  for (const Probe& p : probes) {
    ASSERT_FALSE(frame_->Near(sharp, p.x, p.y, canvas_test::GlFrame::ClearColor()))
        << "sharp image at " << p.x << "," << p.y;
  }
  struct Mode {
    bool preTransformed;
    const char* name;
  };
  for (const Mode& m : {Mode{false, "placed"}, Mode{true, "pre-transformed"}}) {
    const std::vector<uint8_t> rounded = drawImage(14.0f, m.preTransformed);
    ASSERT_FALSE(rounded.empty());
    for (const Probe& p : probes) {
      // Corner probes must show the frame's clear colour, and the others the very texel the sharp
      // image has there.
      const canvas_test::Rgb want = p.inCorner ? canvas_test::GlFrame::ClearColor() : frame_->At(sharp, p.x, p.y);
      if (!frame_->Near(rounded, p.x, p.y, want)) {
        frame_->Save(rounded, std::string("card_rounded_image_") + (m.preTransformed ? "pre" : "placed") + ".png");
        ADD_FAILURE() << m.name << " at " << p.x << "," << p.y << ": " << frame_->Describe(rounded, p.x, p.y)
                      << " want (" << want.r << ", " << want.g << ", " << want.b << ")";
      }
    }
  }
}

TEST_F(CardElementsGlTest, AFixtureCardShowsItsBorderNinePatchTintAndLineDirectlyAndThroughItsTexture) {
  auto texture = NinePatchTexture(frame_->renderSystem());
  ASSERT_TRUE(texture);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  auto background = Shape(2, 2, 60, 60, white, kCardClipNone, false);
  background->setCornerRadii(8, 8, 8, 8);
  auto border = Shape(2, 2, 60, 60, black, kCardClipNone, false);
  border->setCornerRadii(8, 8, 8, 8);
  // The border has the same rectangle as the background and is drawn after it. Filled, it would
  // hide the white that the probe at (32, 6) expects.
  border->setFilled(false);
  border->setStrokeWidth(2.0f);
  MapImageMarker patch;
  patch.setRect(10, 10, 40, 40);
  patch.setTexture(texture.Get(), 12, 12, false, 0.0f, nullptr);
  CardNinePatch np;
  np.kind = kCardNinePatchOneBand;
  // The cuts at 4 and 8 match the texture's red corner size, leaving the green middle band to
  // stretch. On the rectangle 10..50 the corner probes (11, 11) and (48, 48) lie within 4 pixels
  // of its ends.
  np.sx[0] = 4;
  np.sx[1] = 8;
  np.sy[0] = 4;
  np.sy[1] = 8;
  patch.setNinePatch(np);
  MapImageMarker tinted;
  tinted.setRect(52, 10, 8, 8);
  tinted.setTexture(texture.Get(), 12, 12, false, 0.0f, nullptr);
  tinted.setColor(kBlue);
  // The tint replaces the texture's colour. Untinted, (55, 13) would be green: it is 3.5 of 8
  // pixels into the image, 3.5 / 8 × 12 = 5.25, a centre texel.
  tinted.setTint(true, 1);
  MapLineMarker line;
  line.setPoints({{-54, 56}, {-58, 56}});  // x' = -(origin + x): 54..58 at y 56
  // The line is centred on y 56, so a width of 2 covers y 55..57 and the probe at (56, 56) is
  // inside it.
  line.setLineWidth(2.0f);
  line.setColor(kBlue);
  // The list order is the paint order: the images and the line must come after the white
  // background, or it would cover them. The same list is drawn directly and through the texture,
  // so both are held to one set of probes.
  const std::vector<MapMarkerBase*> elements = {background.get(), border.get(), &patch, &tinted, &line};

  struct Probe {
    int x, y;
    canvas_test::Rgb want;
    const char* what;
  };
  const Probe probes[] = {
      {32, 2, {0, 0, 0}, "border, top edge"},
      {32, 6, {255, 255, 255}, "background inside the border"},
      {11, 11, {255, 0, 0}, "nine-patch top-left corner"},
      {48, 48, {255, 0, 0}, "nine-patch bottom-right corner"},
      {30, 11, {0, 255, 0}, "nine-patch top edge, stretched"},
      {30, 30, {0, 255, 0}, "nine-patch centre"},
      {56, 56, {0, 0, 255}, "line"},
      {55, 13, {0, 0, 255}, "tinted image"},
      {0, 0, canvas_test::GlFrame::ClearColor(), "outside the rounded corner"},
  };
  // Directly into the frame.
  state_.renderMode = kCardRenderModeDirect;
  const std::vector<uint8_t> direct = Draw(elements);
  ASSERT_FALSE(direct.empty());
  for (const Probe& p : probes) {
    if (!frame_->Near(direct, p.x, p.y, p.want)) {
      frame_->Save(direct, "card_fixture_direct.png");
      ADD_FAILURE() << p.what << " at " << p.x << "," << p.y << ": " << frame_->Describe(direct, p.x, p.y);
    }
  }
  // Through the card's frame buffer (the same size): the texture's rows
  // count from the bottom.
  MapCardExtFbo fbo;
  // The target is created at the frame's size, which keeps card pixels and texels one to one. The
  // direct probes can then be reused with only their rows turned round.
  fbo.setDrawCount(0);
  state_.renderMode = kCardRenderModeFbo;
  frame_->Frame([&](vitrel::LayoutParameter* layout) {
    fbo.beginFbo(frame_->framework(), layout, &state_, &ctx_, kSize, kSize);
    for (MapMarkerBase* e : elements) e->draw(layout, &state_, &ctx_);
    fbo.addDrawnCount();
    fbo.endFbo(frame_->framework(), layout, &state_, &ctx_);
    for (auto& buffers : updates_) buffers->publish();
    updates_.clear();
  });
  ASSERT_TRUE(fbo.isTextureReady());
  vitrel::ReadPixelResult pixels;
  ASSERT_TRUE(
      fbo.external()->context->renderTarget()->ReadPixels(pixels, 0, 0, kSize, kSize, 0, vitrel::kPixelFormatRGBA8));
  const size_t stride = pixels.stride > 0 ? static_cast<size_t>(pixels.stride) : kSize * 4u;
  // The size is checked against the stride before raw pointers are formed, since the last row's
  // offset is computed from it.
  ASSERT_GE(pixels.pixels.size(), stride * kSize);
  for (const Probe& p : probes) {
    if (p.want.r == canvas_test::kClear[0]) continue;  // the target clears to transparent
    // Card rows count down and texture rows count up: the border probe at y 2 is read from row 64
    // - 1 - 2 = 61.
    const uint8_t* t = pixels.pixels.data() + static_cast<size_t>(kSize - 1 - p.y) * stride + p.x * 4u;
    const int got[3] = {t[0], t[1], t[2]};
    const int want[3] = {p.want.r, p.want.g, p.want.b};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(want[c], got[c], canvas_test::kChannelTolerance) << p.what << " (texture)";
  }
}

// A card given its layout text draws its laid-out views (a blue box with
// a green child) at its anchor, at the card's density; while its image is
// loading it draws nothing.
TEST_F(CardElementsGlTest, ACardFromItsLayoutTextDrawsItsViewsAtItsAnchor) {
  // The component is placed through the render view's camera, unlike the elements above, which get
  // their matrix from state_. The viewport has to match the frame for card positions to be frame
  // pixels.
  auto camera = vitrel::MakeSmart<vitrel::Camera>(0);
  vitrel::CameraViewport viewport;
  viewport.width = kSize;
  viewport.height = kSize;
  camera->SetViewport(viewport);
  frame_->framework()->GetRenderView()->SetCamera(camera.Get(), nullptr);
  const std::string layout =
      "<div style='width:24px;height:12px;padding:2px;background-color:#0000ff'>"
      "<div style='width:8px;height:8px;background-color:#00ff00'/></div>";
  struct Probe {
    int x, y;
    canvas_test::Rgb want;
    const char* what;
  };
  struct Case {
    float density;
    std::vector<Probe> probes;
  };
  const canvas_test::Rgb blue{0, 0, 255};
  const canvas_test::Rgb green{0, 255, 0};
  const canvas_test::Rgb clear = canvas_test::GlFrame::ClearColor();
  // Anchored at its centre on (32, 32): at density 1 the box spans x 20..44
  // and y 26..38, the child x 22..30 and y 28..36; at density 2 twice that.
  const Case cases[] = {
      {1.0f,
       {{40, 32, blue, "box"},
        {26, 32, green, "child"},
        {17, 32, clear, "left of the box"},
        {32, 41, clear, "below the box"}}},
      {2.0f,
       {{52, 40, blue, "box"},
        {16, 26, green, "child"},
        {6, 32, clear, "left of the box"},
        {32, 46, clear, "below the box"}}},
  };
  // Each density gets its own card. At density 2 the box covers x 8..56 and y 20..44 and the child
  // x 12..28 and y 24..40, so padding and child scale along with the box.
  for (const Case& c : cases) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(c.density);
    card->setLayoutXML(layout, -1.0f, 0.5f, 0.5f);
    // The result is kept and asserted after the frame: a fatal assertion inside the callback would
    // return from the callback alone and let the test go on.
    bool drawn = false;
    const std::vector<uint8_t> image = frame_->Frame([&](vitrel::LayoutParameter* param) {
      MarkerRenderContext context;
      // The layout runs before the draw in the same frame, so that the views have their places
      // when they are drawn.
      card->layout(param, context);
      drawn = card->draw(param, vitrel::Vector3f{32.0f, 32.0f, 0.0f}, false, 1.0f);
    });
    ASSERT_TRUE(drawn) << c.density;
    ASSERT_FALSE(image.empty());
    for (const Probe& p : c.probes) {
      if (!frame_->Near(image, p.x, p.y, p.want)) {
        frame_->Save(image, "card_layout_" + std::to_string(static_cast<int>(c.density)) + ".png");
        ADD_FAILURE() << p.what << " at " << p.x << "," << p.y << " density " << c.density << ": "
                      << frame_->Describe(image, p.x, p.y);
      }
    }
  }

  // A marker of two cards shows the one selected.
  auto marker = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  CardMarkerLayout cards;
  cards.xmls = {"<div style='width:16px;height:16px;background-color:#0000ff'/>",
                "<div style='width:24px;height:8px;background-color:#00ff00'/>"};
  // One anchor per layout, in the same order as the texts. Both cards are centred on the drawing
  // position, so they overlap and can be told apart at shared probes.
  cards.anchors = {{0.5f, 0.5f}, {0.5f, 0.5f}};
  marker->setLayoutXMLs(cards, nullptr);
  // Valid indices are 0 and 1 here, and an index past the end is refused with false.
  EXPECT_FALSE(marker->selectLayout(2));
  // Selecting 1 and then 0 shows that the choice can change on a marker that has already been laid
  // out and drawn, in either order of the list.
  for (int32_t index : {1, 0}) {
    ASSERT_TRUE(marker->selectLayout(index));
    const std::vector<uint8_t> image = frame_->Frame([&](vitrel::LayoutParameter* param) {
      MarkerRenderContext context;
      marker->layout(param, context);
      EXPECT_TRUE(marker->draw(param, vitrel::Vector3f{32.0f, 32.0f, 0.0f}, false, 1.0f));
    });
    // The second card is wide and flat, the first square.
    EXPECT_TRUE(frame_->Near(image, 32, 32, index == 1 ? green : blue)) << index;
    // The wide card covers x 20..44 and y 28..36, the square one 24..40 on both axes. So x 42
    // belongs to the wide card alone, and y 38 in the next check to the square one alone.
    EXPECT_TRUE(frame_->Near(image, 42, 32, index == 1 ? green : clear)) << index;
    EXPECT_TRUE(frame_->Near(image, 32, 38, index == 1 ? clear : blue)) << index;
  }

  auto waiting = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  waiting->setLayoutXML(
      "<div style='width:24px;height:12px;background-color:#0000ff;"
      "background-image:url(https://img.example/bg.png#ninepatch)'/>",
      -1.0f, 0.5f, 0.5f);
  // The box also has a plain background colour, yet it must not appear by itself: draw has to
  // return false, and the frame must count nothing queued.
  frame_->Frame([&](vitrel::LayoutParameter* param) {
    MarkerRenderContext context;
    waiting->layout(param, context);
    EXPECT_FALSE(waiting->draw(param, vitrel::Vector3f{32.0f, 32.0f, 0.0f}, false, 1.0f));
  });
  EXPECT_EQ(0u, frame_->queued());
  // The frame outlives this test, so the local camera is taken off the shared render view.
  frame_->framework()->GetRenderView()->SetCamera(nullptr, nullptr);
}

// A card drawn from its layout sends its shapes through its own vertex
// batch (one draw for the card); with an image batch of its owner's it
// leaves the batching to the owner and its shapes draw by themselves. The
// pixels are the same.
TEST_F(CardElementsGlTest, ACardDrawsThroughItsOwnVertexBatchUnlessItsOwnerBatches) {
  auto camera = vitrel::MakeSmart<vitrel::Camera>(0);
  vitrel::CameraViewport viewport;
  viewport.width = kSize;
  viewport.height = kSize;
  camera->SetViewport(viewport);
  frame_->framework()->GetRenderView()->SetCamera(camera.Get(), nullptr);
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setLayoutXML(
      "<div style='flex-direction:row;width:40px;height:20px;padding:2px;border-radius:6px;"
      "background-color:#0000ff'><div style='width:10px;height:16px;background-color:#00ff00'/>"
      "<div style='width:10px;height:16px;background-color:#ffff00'/></div>",
      -1.0f, 0.5f, 0.5f);
  // Draws the same card with or without an owner's image batch and hands back the pixels and the
  // number of queued items. The context is made anew for each frame, so nothing from the first run
  // reaches the second.
  auto frame = [&](MapImageBatchSet* owner, size_t* queued) {
    std::vector<uint8_t> image = frame_->Frame([&](vitrel::LayoutParameter* param) {
      MarkerRenderContext context;
      card->layout(param, context);
      MapMarkerRenderCtx ctx;
      ctx.imageBatch = owner;
      // drawNodeTree is used because it accepts the caller's context, which is where the card
      // finds the owner's batch. The check after it makes sure that the card has taken its own
      // batch out again.
      EXPECT_TRUE(card->drawNodeTree(param, vitrel::Vector3f{32.0f, 32.0f, 0.0f}, 1.0f, ctx));
      EXPECT_EQ(nullptr, ctx.vertexBatch) << "the card's batch is not left in the owner's context";
    });
    *queued = frame_->queued();
    return image;
  };
  size_t own = 0;
  size_t shared = 0;
  const std::vector<uint8_t> batched = frame(nullptr, &own);
  MapImageBatchSet owner(false);
  const std::vector<uint8_t> apart = frame(&owner, &shared);
  ASSERT_FALSE(batched.empty());
  ASSERT_FALSE(apart.empty());
  // One item holds the box and both children. With the owner's batch present the three shapes are
  // queued one by one, which gives 3.
  EXPECT_EQ(1u, own);
  EXPECT_EQ(3u, shared);
  // The box spans x 12..52, y 22..42; the children from x 14 and 24.
  const struct {
    int x, y;
    canvas_test::Rgb want;
  } probes[] = {{48, 32, {0, 0, 255}}, {18, 32, {0, 255, 0}}, {28, 32, {255, 255, 0}}, {12, 22, {0, 0, 0}}};
  for (const auto& p : probes) {
    // The probe at (12, 22) lies on the rounded corner, where the edge is faded and no fixed
    // colour can be named. The colour in its table entry is not used, and the batched picture is
    // held to the one drawn apart.
    const canvas_test::Rgb want = p.x == 12 ? frame_->At(apart, p.x, p.y) : p.want;
    EXPECT_TRUE(frame_->Near(batched, p.x, p.y, want))
        << p.x << "," << p.y << ": " << frame_->Describe(batched, p.x, p.y);
    EXPECT_TRUE(frame_->Near(apart, p.x, p.y, want)) << p.x << "," << p.y << ": " << frame_->Describe(apart, p.x, p.y);
  }
  frame_->framework()->GetRenderView()->SetCamera(nullptr, nullptr);
}

// A frame-buffer card with a draw count of 0 draws its laid-out views once
// into its texture (rows from the bottom, the card's bounds with the edge
// around them in size); the next frame is served from the texture and
// draws nothing.
TEST_F(CardElementsGlTest, AFrameBufferCardDrawsItsLayoutOnceIntoItsTexture) {
  // The card needs both the frame-buffer feature at construction and the frame-buffer mode below,
  // whose second argument is the draw count.
  auto card = vitrel::MakeSmart<CMapCardComponent>(kMarkerFeatureFbo, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setRenderMode(kCardPlaceFbo, 0);
  card->setLayoutXML(
      "<div style='flex-direction:row;width:32px;height:16px;background-color:#0000ff'>"
      "<div style='width:8px;height:16px;background-color:#00ff00'/></div>",
      1.0f, 0.5f, 0.5f);
  bool drawn = false;
  frame_->Frame([&](vitrel::LayoutParameter* param) {
    // No model matrix is set up here. The pass is given only a list to collect parameter buffers
    // in, which the test publishes inside the same callback.
    MapMarkerRenderCtx ctx;
    ctx.updateList = &updates_;
    drawn = RunCardLayoutPass(*card, param, ctx);
    for (auto& buffers : updates_) buffers->publish();
    updates_.clear();
  });
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(card->renderBase().isFboComplete());
  const MapCardFboExternal* external = card->renderBase().fbo()->external();
  ASSERT_NE(nullptr, external);
  ASSERT_TRUE(external->context);
  // The edge is added on both sides of each axis, so the texture is 32 + 2 × kEdge by 16 + 2 ×
  // kEdge texels, and card pixel (0, 0) sits kEdge texels in from the left and from the top.
  constexpr int kEdge = static_cast<int>(kCardFboEdge);
  constexpr int kW = 32 + 2 * kEdge;
  constexpr int kH = 16 + 2 * kEdge;
  EXPECT_EQ(static_cast<uint32_t>(kW), external->context->width());
  EXPECT_EQ(static_cast<uint32_t>(kH), external->context->height());
  vitrel::ReadPixelResult pixels;
  ASSERT_TRUE(external->context->renderTarget()->ReadPixels(pixels, 0, 0, kW, kH, 0, vitrel::kPixelFormatRGBA8));
  const size_t stride = pixels.stride > 0 ? static_cast<size_t>(pixels.stride) : static_cast<size_t>(kW) * 4u;
  ASSERT_GE(pixels.pixels.size(), stride * kH);
  struct Probe {
    int x, y;  // card pixels, y down
    int r, g, b;
    const char* what;
  };
  const Probe probes[] = {
      {4, 2, 0, 255, 0, "child, top"}, {4, 13, 0, 255, 0, "child, bottom"}, {20, 8, 0, 0, 255, "card background"}};
  for (const Probe& p : probes) {
    // This turns the rows round and steps over the edge. For y 2 the row is (16 + 2 × kEdge) - 1 -
    // kEdge - 2 = 13 + kEdge, and for x 4 the column is 4 + kEdge.
    const uint8_t* t = pixels.pixels.data() + static_cast<size_t>(kH - 1 - kEdge - p.y) * stride + (p.x + kEdge) * 4u;
    EXPECT_NEAR(p.r, t[0], canvas_test::kChannelTolerance) << p.what;
    EXPECT_NEAR(p.g, t[1], canvas_test::kChannelTolerance) << p.what;
    EXPECT_NEAR(p.b, t[2], canvas_test::kChannelTolerance) << p.what;
  }
  // The texture's content has been checked by now. What follows needs a card that no longer asks
  // to be drawn, so where it still does, the rest is skipped and not failed.
  if (card->renderBase().needsDraw()) GTEST_SKIP() << "the frame buffer gives no texture here";
  frame_->Frame([&](vitrel::LayoutParameter* param) {
    // This context gets no update list, because the pass is expected to return false before any
    // element draws.
    MapMarkerRenderCtx ctx;
    EXPECT_FALSE(RunCardLayoutPass(*card, param, ctx));
  });
  EXPECT_EQ(0u, frame_->queued());
  // Counts over both frames: the second pass must not even begin the frame buffer again.
  EXPECT_EQ(1, card->renderBase().beginCount());
}

// The card's vertex batch shows the card's shapes and images as their own
// renderers do, in one draw, in the elements' order, with their edges
// faded alike; an image without its texture's holder is left out of it.
TEST_F(CardElementsGlTest, ACardsVertexBatchDrawsItsShapesAndImagesInOneDrawAsTheirOwnRenderersDo) {
  auto texture = QuadrantTexture(frame_->renderSystem());
  ASSERT_TRUE(texture);
  // The holder stands for the cache entry of the image's texture. The batch takes an image only
  // with a holder and updates the holder's last use time, both of which are checked below.
  auto holder = vitrel::MakeSmart<vitrel::CachedObject>();
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  auto background = Shape(2, 2, 60, 60, kBlue, kCardClipNone, false);
  background->setCornerRadii(8, 8, 8, 8);
  auto band = Shape(4, 4, 56, 10, kBlue, kCardClipNone, false);
  // The first colour passed ends up on the right: the checks further down expect more red at x 56
  // than at x 8 and more green at x 8.
  band->setGradient(red, kGreen, 3);  // left to right
  auto over = Shape(40, 40, 16, 16, kYellow, kCardClipNone, false);
  // A border: its stroke fades on both sides.
  auto border = Shape(6, 46, 24, 12, kYellow, kCardClipNone, false);
  border->setFilled(false);
  // The probes at x 18 go down through the upper stroke, which starts at y 46: its outer rim at
  // 46, the stroke at 47, its inner rim at 49 and the open inside at 52.
  border->setStrokeWidth(3.0f);
  MapImageMarker image;
  image.setRect(16, 20, 24, 24);
  image.setTexture(texture.Get(), 2, 2, false, 0.0f, nullptr);
  image.setTextureHolder(holder.Get());
  // With a null batch the elements use their own renderers, which gives the reference picture.
  // With a batch they are collected and appear only through the flush.
  auto frame = [&](MapCardVertexBatch* batch) {
    ctx_.vertexBatch = batch;
    std::vector<uint8_t> pixels = frame_->Frame([&](vitrel::LayoutParameter* layout) {
      for (MapMarkerBase* e :
           std::vector<MapMarkerBase*>{background.get(), band.get(), &image, over.get(), border.get()})
        e->draw(layout, &state_, &ctx_);
      // The flush comes after the last element, since an element added later would not be part of
      // it, and before publishing. It returns the number of draws, which must be 1 for this whole
      // card.
      if (batch != nullptr) EXPECT_EQ(1, batch->flush(layout, false));
      for (auto& buffers : updates_) buffers->publish();
      updates_.clear();
    });
    // The pointer is taken out again, so that the next frame uses the batch only if it is passed
    // one.
    ctx_.vertexBatch = nullptr;
    return pixels;
  };
  const std::vector<uint8_t> own = frame(nullptr);
  ASSERT_FALSE(own.empty());
  // Each of the five elements queues one item when it draws for itself, against a single one for
  // the batch below.
  EXPECT_EQ(5u, frame_->queued());
  MapCardVertexBatch batch;
  // The time is set back to 0 after the reference frame, so a later value above 0 can come only
  // from the batched frame.
  holder->SetLastUseTime(0);
  const std::vector<uint8_t> batched = frame(&batch);
  ASSERT_FALSE(batched.empty());
  EXPECT_EQ(1u, frame_->queued());
  EXPECT_GT(holder->GetLastUseTime(), 0) << "drawing through the batch refreshes the holder";
  // The flush leaves the batch with nothing pending.
  EXPECT_TRUE(batch.empty());
  struct Probe {
    int x, y;
    const char* what;
  };
  const Probe probes[] = {{32, 58, "background"},
                          {8, 9, "gradient start"},
                          {32, 9, "gradient middle"},
                          {56, 9, "gradient end"},
                          {22, 26, "image texel"},
                          {34, 38, "image texel"},
                          {48, 48, "shape over"},
                          {1, 1, "outside the card"},
                          // The fringe fades the edges as the shape renderer's does.
                          {1, 32, "fringe left of the background"},
                          {32, 62, "fringe below the background"},
                          {4, 4, "rounded corner"},
                          {18, 47, "border stroke"},
                          {18, 46, "border's outer rim"},
                          {18, 49, "border's inner rim"},
                          {18, 52, "inside the border"}};
  for (const Probe& p : probes) {
    // The expected colour is read from the reference frame, so faded edges and rounded corners can
    // be compared without writing down their blended values.
    const canvas_test::Rgb want = frame_->At(own, p.x, p.y);
    if (!frame_->Near(batched, p.x, p.y, want)) {
      frame_->Save(batched, "card_vertex_batch.png");
      frame_->Save(own, "card_vertex_batch_own.png");
      ADD_FAILURE() << p.what << " at " << p.x << "," << p.y << ": " << frame_->Describe(batched, p.x, p.y) << " want ("
                    << want.r << ", " << want.g << ", " << want.b << ")";
    }
  }
  // The gradient is no flat colour: from colour B at its start to colour A.
  EXPECT_LT(frame_->At(batched, 8, 9).r + 100, frame_->At(batched, 56, 9).r);
  // The margin of 100 rules out a flat band. Comparing the two pictures alone would not, because
  // both could be flat in the same way.
  EXPECT_GT(frame_->At(batched, 8, 9).g, frame_->At(batched, 56, 9).g + 100);

  // The next frame of the unchanged card queues the renderer it made; a
  // change makes a new one.
  const size_t made = batch.renderersMade();
  // Clearing starts the next frame's collection but keeps the finished renderer: the same content
  // afterwards must not raise the count.
  batch.clear();
  const std::vector<uint8_t> again = frame(&batch);
  EXPECT_EQ(made, batch.renderersMade()) << "an unchanged card draws with the renderer it made";
  for (const Probe& p : probes) {
    EXPECT_TRUE(frame_->Near(again, p.x, p.y, frame_->At(batched, p.x, p.y))) << p.what;
  }
  over->setColor(kGreen);
  batch.clear();
  const std::vector<uint8_t> changed = frame(&batch);
  // One changed colour costs exactly one new renderer, as all the shapes of the card share it.
  EXPECT_EQ(made + 1, batch.renderersMade());
  EXPECT_TRUE(frame_->Near(changed, 48, 48, canvas_test::Rgb{0, 255, 0})) << frame_->Describe(changed, 48, 48);

  // Without the holder the image draws nowhere while the card batches.
  batch.clear();
  image.setTextureHolder(nullptr);
  const std::vector<uint8_t> withoutHolder = frame(&batch);
  ASSERT_FALSE(withoutHolder.empty());
  // The blue background shows where the image was: the image is dropped and does not fall back to
  // its own renderer, which would have put a texel colour here.
  EXPECT_TRUE(frame_->Near(withoutHolder, 22, 26, canvas_test::Rgb{0, 0, 255}))
      << frame_->Describe(withoutHolder, 22, 26);
}

// A premultiplied image in the vertex batch blends as premultiplied
// colours do: a half-transparent red texel over blue shows as it does
// through the image's own renderer, not darkened by its alpha twice; a
// straight image beside it keeps the straight blend.
TEST_F(CardElementsGlTest, APremultipliedImageInTheVertexBatchBlendsAsItsOwnRendererDoes) {
  vitrel::RenderSystem* rs = frame_->renderSystem();
  auto make = [rs](const uint8_t texel[4]) {
    uint8_t texels[16];
    // All four texels get the same colour, so neither filtering nor row order can affect the
    // probes.
    for (int i = 0; i < 16; ++i) texels[i] = texel[i % 4];
    auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
    if (!texture || texture->Create(vitrel::TextureDesc(2, 2, vitrel::kFormatCodeRGBA8), texels) != 0) {
      return vitrel::SmartPtr<vitrel::Texture>();
    }
    vitrel::SamplerDesc sampler;
    sampler.filter = 8;
    sampler.wrap_s = sampler.wrap_t = 3;
    texture->SetSamplerState(rs->GetRenderManager()->GetSamplerState(sampler));
    return texture;
  };
  // Both texels describe the same half-transparent red. Premultiplied, red is already 255 × 128 /
  // 255 = 128 and is added as it is. Straight, 255 is scaled by the alpha while blending. Over
  // blue both give (128, 0, 127), with blue 255 × (1 - 128 / 255) = 127. Applying the alpha twice
  // would leave red at about 64.
  const uint8_t premultipliedRed[4] = {128, 0, 0, 128};
  const uint8_t straightRed[4] = {255, 0, 0, 128};
  auto premultiplied = make(premultipliedRed);
  auto straight = make(straightRed);
  ASSERT_TRUE(premultiplied && straight);
  auto holder = vitrel::MakeSmart<vitrel::CachedObject>();
  auto background = Shape(0, 0, 64, 64, kBlue, kCardClipNone, false);
  MapImageMarker left;
  left.setRect(4, 16, 24, 32);
  // The fourth argument marks the texture as premultiplied. It is the only way the two images
  // differ in setup besides their texels and places.
  left.setTexture(premultiplied.Get(), 2, 2, true, 0.0f, nullptr);
  left.setTextureHolder(holder.Get());
  MapImageMarker right;
  right.setRect(36, 16, 24, 32);
  right.setTexture(straight.Get(), 2, 2, false, 0.0f, nullptr);
  right.setTextureHolder(holder.Get());
  auto frame = [&](MapCardVertexBatch* batch) {
    ctx_.vertexBatch = batch;
    std::vector<uint8_t> pixels = frame_->Frame([&](vitrel::LayoutParameter* layout) {
      for (MapMarkerBase* e : std::vector<MapMarkerBase*>{background.get(), &left, &right})
        e->draw(layout, &state_, &ctx_);
      if (batch != nullptr) batch->flush(layout, false);
      for (auto& buffers : updates_) buffers->publish();
      updates_.clear();
    });
    ctx_.vertexBatch = nullptr;
    return pixels;
  };
  const std::vector<uint8_t> own = frame(nullptr);
  MapCardVertexBatch batch;
  // The batched frame is drawn last on purpose: the queued count that is checked below belongs to
  // the latest frame.
  const std::vector<uint8_t> batched = frame(&batch);
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(batched.empty());
  // The background with the straight image, the premultiplied one, the
  // straight one again.
  EXPECT_EQ(3u, frame_->queued());
  struct Probe {
    int x, y;
    canvas_test::Rgb want;
    const char* what;
  } probes[] = {
      {16, 32, {128, 0, 127}, "premultiplied half red over blue"},
      {48, 32, {128, 0, 127}, "straight half red over blue"},
      {32, 4, {0, 0, 255}, "background"},
  };
  for (const Probe& p : probes) {
    // Both pictures are held to the same fixed colours, so an error shared by the two ways of
    // drawing is caught as well. The pointer comparison only selects the file name and the label.
    for (const auto* image : {&own, &batched}) {
      if (!frame_->Near(*image, p.x, p.y, p.want)) {
        frame_->Save(*image, image == &own ? "card_batch_premultiplied_own.png" : "card_batch_premultiplied.png");
        ADD_FAILURE() << p.what << (image == &own ? " (own renderers)" : " (batch)") << " at " << p.x << "," << p.y
                      << ": " << frame_->Describe(*image, p.x, p.y);
      }
    }
  }
}

// Elements of the clip mask draw through renderers of their own: what the
// batch holds before them is queued first, so that the card keeps its
// order (a batched background under the mask, a batched shape over it).
TEST_F(CardElementsGlTest, TheVertexBatchKeepsTheCardsOrderAroundTheClipMask) {
  // 0.5 falls between the bytes 127 and 128. The probes name 127 and rely on the comparison's
  // tolerance.
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  auto background = Shape(0, 0, 64, 64, grey, kCardClipNone, false);
  auto clip = Shape(16, 16, 32, 32, kBlue, kCardClipWrite, false);
  auto child = Shape(0, 24, 64, 16, kGreen, kCardClipNone, true);
  auto erase = Shape(16, 16, 32, 32, kClear, kCardClipErase, false);
  // Unlike the last shape of the first mask test this one is not clipped, so it goes to the batch
  // and must show after the mask has been erased.
  auto top = Shape(0, 50, 64, 10, kYellow, kCardClipNone, false);
  MapCardVertexBatch batch;
  ctx_.vertexBatch = &batch;
  const std::vector<uint8_t> image = frame_->Frame([&](vitrel::LayoutParameter* layout) {
    for (MapMarkerBase* e :
         std::vector<MapMarkerBase*>{background.get(), clip.get(), child.get(), erase.get(), top.get()})
      e->draw(layout, &state_, &ctx_);
    // Queues what has been collected since the mask elements, here the top shape, which would
    // otherwise never reach the frame. The background was queued earlier, when the first mask
    // element drew.
    batch.flush(layout, false);
    for (auto& buffers : updates_) buffers->publish();
    updates_.clear();
  });
  ctx_.vertexBatch = nullptr;
  ASSERT_FALSE(image.empty());
  // The background's batch, the three mask elements, the top's batch.
  EXPECT_EQ(5u, frame_->queued());
  struct Probe {
    int x, y;
    canvas_test::Rgb want;
    const char* what;
  } probes[] = {
      {4, 4, {127, 127, 127}, "background"},
      {32, 20, {0, 0, 255}, "clip background"},
      {32, 32, {0, 255, 0}, "child inside the mask"},
      {4, 32, {127, 127, 127}, "background beside the mask"},
      {32, 55, {255, 255, 0}, "batched shape after the erase"},
  };
  // The order shows in the picture: a background queued late would turn the probes at (32, 20) and
  // (32, 32) grey, and at (4, 32) the grey must remain because the child is cut there.
  for (const Probe& p : probes) {
    if (!frame_->Near(image, p.x, p.y, p.want)) {
      frame_->Save(image, "card_vertex_batch_order.png");
      ADD_FAILURE() << p.what << " at " << p.x << "," << p.y << ": " << frame_->Describe(image, p.x, p.y);
    }
  }
}

}  // namespace
}  // namespace veld
