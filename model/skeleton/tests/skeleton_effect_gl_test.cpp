// The skeleton mesh's GPU upload and the skeleton render effect on one
// headless OpenGL ES 3 context: a second Create keeps the buffers, the
// plain path's passes follow the alpha and the border, and the PBR path
// binds white where a material or the image-based light has no texture,
// takes the default material for a mesh without one and turns its culling
// round for a mirroring placement; the material images decode into their
// textures with their own texels, colour images turned linear.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/model_fixture/skeleton_model.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_parser.h"
#include "model/skeleton/skeleton_render_effect.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/gl_texture.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

// Only the context helper takes this size. No expected value in the tests depends on it, since
// they compare layout records and texture texels and never the screen's pixels.
constexpr int32_t kSkeletonScreen = 64;

// The headless context and the render system are made once for the suite, the framework anew for
// each test. Tests build a model with Created, lay it out and draw it with LayOut, then check the
// returned records, the queued items and the GL error state.
class SkeletonEffectGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    egl_ = std::make_unique<devkit::HeadlessEgl>();
    // A failed start leaves rs_ null, so the assertion in SetUp fails each test before its body
    // could use the context.
    if (!vitrel::gl_test::OpenGles3RenderSystem(egl_.get(), kSkeletonScreen, &rs_)) {
      rs_.Reset();
      return;
    }
    // Both smart pointers are temporaries that end with their statement, so a library lives on
    // only through a reference the render manager holds.
    rs_->GetRenderManager()->AddTechniqueLibrary(vitrel::MakeSmart<vitrel::BuiltinTechniqueLibrary>().Get());
    rs_->GetRenderManager()->AddTechniqueLibrary(
        SmartPtr<vitrel::TechniqueLibrary>::Adopt(vitrel::CreateRendererTechniqueLibrary()).Get());
  }
  static void TearDownTestSuite() {
    // rs_ is null when the suite's setup failed. The render system goes before the EGL object
    // because its GL objects can only be deleted while their context still exists.
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
    egl_.reset();
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so the bodies can use rs_ and the
    // framework without checking them again.
    ASSERT_TRUE(rs_);
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
  }
  void TearDown() override {
    // The render system outlives this test's framework, so the link between them is cut before the
    // framework shuts down.
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  // `scene` parsed, created and attached to a fresh animation object.
  SmartPtr<Skeleton::SkeletonAnimationImpl> Created(const Skeleton::SceneInfo& scene) {
    // The scene goes through the file writer and the parser instead of being handed over directly,
    // so a field the file does not carry never reaches the test.
    const std::vector<uint8_t> bytes = model_fixture::WriteSkeletonFile(scene);
    auto mesh = vitrel::MakeSmart<Skeleton::SkeletonAnimMesh>();
    // The callable returns 0 on every call, so nothing the animation takes from it differs between
    // runs.
    auto animation = vitrel::MakeSmart<Skeleton::SkeletonAnimationImpl>(0, [] { return int64_t{0}; });
    // The local mesh pointer ends with this function. Tests reach the mesh through
    // GetModelResource, so the animation has to keep it alive.
    animation->SetModelResource(mesh.Get());
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
    // compile only in void functions.
    EXPECT_TRUE(Skeleton::SkeletonParser::ParseInflated(mesh.Get(), bytes.data(), bytes.size()));
    EXPECT_TRUE(mesh->CreateWith(rs_.Get()));
    // CreateWith is called directly here, so the state is set by hand before Update sees the mesh.
    mesh->SetState(Skeleton::kSkeletonStateCreated);
    animation->Update(rs_.Get());
    return animation;
  }

  // One layout; the items queued go to `items`.
  // One layout with `effect` (a fresh one when null); the items queued go
  // to `items` (their addresses to `made`).
  std::vector<Skeleton::SkeletonLayoutRecord> LayOut(Skeleton::SkeletonAnimationImpl* animation, size_t* items,
                                                     Skeleton::SkeletonRenderEffect* effect = nullptr,
                                                     std::vector<const void*>* made = nullptr) {
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    vitrel::RefQueue<vitrel::Renderer> plain;
    vitrel::RefQueue<vitrel::Renderer> blended;
    lp.SetQueues(&plain, &blended);
    // Declared outside the branch so that a fresh effect lives until its records are copied out by
    // the return.
    SmartPtr<Skeleton::SkeletonRenderEffect> own;
    if (effect == nullptr) {
      own = vitrel::MakeSmart<Skeleton::SkeletonRenderEffect>();
      effect = own.Get();
    }
    effect->Layout(&lp, rs_.Get(), animation);
    *items = plain.Size() + blended.Size();
    // Each queued item is really drawn, so a glGetError after LayOut covers the draw calls as well
    // as the layout.
    for (vitrel::RefQueue<vitrel::Renderer>* queue : {&plain, &blended}) {
      for (size_t i = 0; i < queue->Size(); ++i) {
        vitrel::RenderDrawParameter draw;
        draw.render_system = rs_.Get();
        queue->GetAt(i)->Render(&draw);
        // Addresses are kept for comparison only. The queues end with this function, so they must
        // not be dereferenced afterwards.
        if (made != nullptr) made->push_back(queue->GetAt(i));
      }
    }
    // The return type is a vector by value, so the caller's records stay valid after a fresh
    // effect is gone.
    return effect->Records();
  }

  // Both are shared by the whole suite: anything a test changes on the render system, such as the
  // current pass, has to be put back or the next test starts with it.
  static std::unique_ptr<devkit::HeadlessEgl> egl_;
  static SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
};

std::unique_ptr<devkit::HeadlessEgl> SkeletonEffectGlTest::egl_;
SmartPtr<vitrel::OGLRenderSystem> SkeletonEffectGlTest::rs_;

using Texel = std::array<uint8_t, 4>;

// A w x h test pattern: every texel of it different, alpha below 255.
Texel Pattern(uint32_t x, uint32_t y, uint8_t seed) {
  // The casts wrap modulo 256. Pattern(1, 2, 10) gives 47, 116, 43, 245, and at x = 15 with seed
  // 50 the red sum of 605 becomes 93. Alpha stays between 198 and 250 for the sizes used here, so
  // a decoder that dropped it would show.
  return Texel{static_cast<uint8_t>(seed + 37 * x), static_cast<uint8_t>(seed + 53 * y),
               static_cast<uint8_t>(seed + 11 * (x + y)), static_cast<uint8_t>(250 - 3 * x - y)};
}

// PNG is lossless, so the decoded texture can be compared texel by texel with the same pattern.
Skeleton::DataImageContent PatternPng(uint32_t w, uint32_t h, uint8_t seed) {
  std::vector<uint8_t> texels;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const Texel t = Pattern(x, y, seed);
      texels.insert(texels.end(), t.begin(), t.end());
    }
  }
  std::string png;
  // The rows are packed without padding, hence a stride of w * 4, and the row with y = 0 is stored
  // first, which is the order ExpectedTexels builds.
  devkit::EncodePngRgba(texels.data(), w, h, w * 4, devkit::PngRowOrder::kTopDown, &png);
  Skeleton::DataImageContent content;
  content.bytes.assign(png.begin(), png.end());
  content.byte_count = static_cast<int32_t>(content.bytes.size());
  return content;
}

// A baseline JPEG of one colour (RGB), w x h.
Skeleton::DataImageContent SolidJpeg(uint32_t w, uint32_t h, const uint8_t rgb[3]) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard libjpeg error handler ends the process on a fatal error, so no return code needs
  // checking in the calls below.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself. The pointer and the size are final
  // only after jpeg_finish_compress, and the caller has to free the buffer.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // libjpeg derives its defaults from the input colour space, so in_color_space must be set before
  // this call, and the quality is set after it or the defaults would replace it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row;
  // One row is enough: the image has a single colour, so the same buffer is passed for every
  // scanline.
  for (uint32_t x = 0; x < w; ++x) row.insert(row.end(), rgb, rgb + 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Skeleton::DataImageContent content;
  // The bytes are copied out before the buffer is freed below.
  content.bytes.assign(out, out + size);
  content.byte_count = static_cast<int32_t>(size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return content;
}

// Level 0 of a texture read back through a framebuffer, rows from the
// first uploaded; empty without a texture.
std::vector<Texel> TexelsOf(const vitrel::Texture* texture, uint32_t w, uint32_t h) {
  if (texture == nullptr) return {};
  // The cast relies on the texture coming from the suite's OpenGL render system; a texture of
  // another kind must not be passed in.
  const vitrel::OGLTextureInner* inner = static_cast<const vitrel::OGLTexture*>(texture)->GetInner();
  if (inner == nullptr) return {};
  const GLuint name = inner->GetName();
  // The framebuffer binding is remembered and put back at the end, otherwise the next draw would
  // find the deleted framebuffer's binding gone instead of its own target.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  std::vector<Texel> texels;
  // If the texture cannot be attached as a colour target the result stays empty, and the caller's
  // comparison fails on the size.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    texels.resize(static_cast<size_t>(w) * h);
    // The w and h are the caller's expectation, not the texture's own size. A row of RGBA bytes is
    // always a multiple of 4 long, so the default pack alignment adds no padding between rows.
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fbo);
  return texels;
}

// The expected colours use the model code's own SrgbToLinear, so they match exactly without a
// tolerance. What the callers test is which images are converted, not the curve itself.
std::vector<Texel> ExpectedTexels(uint32_t w, uint32_t h, uint8_t seed, bool srgb) {
  std::vector<Texel> texels;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      Texel t = Pattern(x, y, seed);
      if (srgb) {
        // The loop stops before index 3, because alpha is stored linear and is never converted.
        for (int c = 0; c < 3; ++c) t[static_cast<size_t>(c)] = Skeleton::SrgbToLinear(t[static_cast<size_t>(c)]);
      }
      texels.push_back(t);
    }
  }
  return texels;
}

// The five images of a material in sizes that grow and shrink, one of them
// broken between the others: each texture holds its own image's texels
// (colour images linear, alpha as stored), the broken one none.
TEST_F(SkeletonEffectGlTest, EachPbrImageDecodesIntoItsOwnTextureAndTheColourOnesTurnLinear) {
  Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixturePbrScene();
  Skeleton::DataImage& image = scene.segments[0].images[0];
  // The content index picks the texture: 0 is normal, 1 occlusion and 2 emissive, while base
  // colour and metallic-roughness have fields of their own. Each image has its own seed, so two
  // swapped textures would not compare equal.
  image.contents[0] = PatternPng(8, 8, 10);
  // A PNG signature over bytes that are no PNG.
  image.contents[1] = PatternPng(4, 4, 20);
  // 40 bytes hold the 8-byte signature, the 25-byte IHDR chunk and 7 bytes of what follows. The
  // data still starts like a PNG but ends before any pixel.
  image.contents[1].bytes.resize(40);
  image.contents[2] = PatternPng(4, 2, 30);
  image.metallic_roughness.base_color_texture = PatternPng(16, 8, 50);
  image.metallic_roughness.metallic_roughness_texture = PatternPng(2, 2, 70);
  auto animation = Created(scene);
  ASSERT_TRUE(animation->GetModelResource()->pbr());
  const Skeleton::MaterialTextureEntry& entry = animation->GetModelResource()->textureSet().entries.at(0);
  // Normal and metallic-roughness images hold data and not colour, so they are expected
  // unconverted. The emissive and base colour images are compared with the converted pattern.
  EXPECT_EQ(ExpectedTexels(8, 8, 10, false), TexelsOf(entry.normal.Get(), 8, 8)) << "normal";
  EXPECT_FALSE(entry.occlusion) << "the broken image";
  EXPECT_EQ(ExpectedTexels(4, 2, 30, true), TexelsOf(entry.emissive.Get(), 4, 2)) << "emissive";
  EXPECT_EQ(ExpectedTexels(16, 8, 50, true), TexelsOf(entry.base_color.Get(), 16, 8)) << "base colour";
  EXPECT_EQ(ExpectedTexels(2, 2, 70, false), TexelsOf(entry.metallic_roughness.Get(), 2, 2)) << "metallic-roughness";
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// The lit fixture: its normal map, ORM texture and base colour reach the
// PBR drawing, which samples the normal map along the vertices' tangents.
TEST_F(SkeletonEffectGlTest, TheLitFixtureDrawsNormalMappedWithItsOrmTexture) {
  auto animation = Created(model_fixture::MakeSkeletonFixtureLitScene());
  Skeleton::SkeletonAnimMesh* mesh = animation->GetModelResource();
  ASSERT_TRUE(mesh->pbr());
  const Skeleton::MaterialTextureEntry& entry = mesh->textureSet().entries.at(0);
  EXPECT_TRUE(entry.normal);
  EXPECT_TRUE(entry.occlusion);
  EXPECT_TRUE(entry.base_color);
  EXPECT_TRUE(entry.metallic_roughness);
  size_t items = 0;
  const std::vector<Skeleton::SkeletonLayoutRecord> records = LayOut(animation.Get(), &items);
  // Without this check an empty layout would pass, since the loop below would have nothing to
  // test.
  ASSERT_FALSE(records.empty());
  for (const Skeleton::SkeletonLayoutRecord& record : records) {
    ASSERT_TRUE(record.pbr);
    EXPECT_EQ(1, record.pbr_values.has_normal_map);
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// The plain path's textures of a PNG and of a JPEG material keep their
// colours as stored (no sRGB conversion there); a second model's Create
// decodes its own images again.
TEST_F(SkeletonEffectGlTest, PlainMaterialsTakeTheirPngAndJpegImagesAsStored) {
  const uint8_t orange[3] = {230, 120, 40};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
    Skeleton::DataSegment& s = scene.segments[0];
    // The seeds are 90 and 91, so the first texel's red differs between the rounds and a texture
    // carried over from the first model would fail the second.
    const uint8_t seed = static_cast<uint8_t>(90 + round);
    s.images[0].contents[0] = PatternPng(6, 3, seed);
    // The second material is a copy of the first with its own id and image. It is used only
    // because the copied mesh names material 1 and node 0 lists both meshes.
    Skeleton::DataImage second = s.images[0];
    second.id = 1;
    second.contents[0] = SolidJpeg(16, 8, orange);
    s.images.push_back(second);
    Skeleton::DataMesh copy = s.meshes[0];
    copy.material = 1;
    s.meshes.push_back(copy);
    s.nodes[0].meshes = {0, 1};
    auto animation = Created(scene);
    Skeleton::SkeletonAnimMesh* mesh = animation->GetModelResource();
    ASSERT_FALSE(mesh->pbr());
    EXPECT_EQ(ExpectedTexels(6, 3, seed, false), TexelsOf(mesh->textureOfMesh(0), 6, 3));
    const std::vector<Texel> jpeg = TexelsOf(mesh->textureOfMesh(1), 16, 8);
    // 16 x 8 texels make 128. The check is fatal because front and back below need a filled
    // vector.
    ASSERT_EQ(128u, jpeg.size());
    // JPEG is lossy, so the colour may be off by up to 4 per channel. It has no alpha channel, and
    // the texture must then be opaque.
    for (const Texel& t : {jpeg.front(), jpeg.back()}) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(orange[c], t[static_cast<size_t>(c)], 4);
      EXPECT_EQ(255, t[3]);
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
}

TEST_F(SkeletonEffectGlTest, ASecondCreateKeepsTheBuffersAndTheCpuIndexesGo) {
  auto animation = Created(model_fixture::MakeSkeletonFixtureScene());
  Skeleton::SkeletonAnimMesh* mesh = animation->GetModelResource();
  vitrel::VertexBuffer* vertices = mesh->vertexBuffer();
  vitrel::IndexBuffer* indexes = mesh->indexBuffer();
  ASSERT_NE(nullptr, vertices);
  ASSERT_NE(nullptr, indexes);
  // The CPU copy of the indexes is gone after the upload, so the second CreateWith has nothing to
  // rebuild the index buffer from and must keep the existing one.
  EXPECT_TRUE(mesh->indexes().empty());
  EXPECT_NE(nullptr, mesh->textureOfMesh(0));
  EXPECT_TRUE(mesh->CreateWith(rs_.Get()));
  EXPECT_EQ(vertices, mesh->vertexBuffer());
  EXPECT_EQ(indexes, mesh->indexBuffer());
  int32_t cpu = 0;
  int32_t gpu = 0;
  mesh->GetMemoryUsage(&cpu, &gpu);
  EXPECT_GT(gpu, 0);
  // Releasing drops the buffers and also resets created(), so the mesh no longer counts as
  // uploaded.
  mesh->releaseGpuObjects();
  EXPECT_EQ(nullptr, mesh->vertexBuffer());
  EXPECT_FALSE(mesh->created());
}

TEST_F(SkeletonEffectGlTest, ThePlainPathsPassesFollowTheAlphaAndTheBorder) {
  auto animation = Created(model_fixture::MakeSkeletonFixtureScene());
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // The orders field lists the expected pass_order values in the sequence of the records;
  // drawn_alpha is the alpha of the last record, which can differ from the one set.
  struct Case {
    const char* what;
    float alpha;
    float border;
    std::vector<int32_t> orders;
    float drawn_alpha;
  };
  // An alpha of 0.01 adds pass 1 ahead of pass 2 and is drawn as 0.015. A border of 1e-7 is
  // treated as none, while 0.1 puts a border pass of order 0 first.
  for (const Case& c :
       {Case{"defaults", 1.0f, 0.0f, {2}, 1.0f}, Case{"faint", 0.01f, 0.0f, {1, 2}, 0.015f},
        Case{"border under the threshold", 1.0f, 1e-7f, {2}, 1.0f}, Case{"border", 1.0f, 0.1f, {0, 2}, 1.0f}}) {
    SCOPED_TRACE(c.what);
    animation->SetAlpha(c.alpha);
    animation->SetBorder(blue, c.border);
    size_t items = 0;
    const std::vector<Skeleton::SkeletonLayoutRecord> records = LayOut(animation.Get(), &items);
    EXPECT_EQ(records.size() + 1, items) << "the items and the depth clear before them";
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    std::vector<int32_t> orders;
    for (const auto& r : records) orders.push_back(r.pass_order);
    EXPECT_EQ(c.orders, orders);
    const Skeleton::SkeletonLayoutRecord& last = records.back();
    EXPECT_FLOAT_EQ(c.drawn_alpha, last.alpha);
    EXPECT_EQ(c.alpha < 1.0f, last.transparent);
    // Of the four cases only the one with border 0.1 gets here. The record must carry the border
    // width as its inflation and the blue component of the colour set above.
    if (c.border > 0.01f) {
      EXPECT_TRUE(records[0].border);
      EXPECT_FLOAT_EQ(c.border, records[0].inflation);
      EXPECT_FLOAT_EQ(1.0f, records[0].color[2]);
    }
  }
}

// The render system's current pass picks the pass list: passes 7 and 8
// lay out the short list, every other pass the full one.
TEST_F(SkeletonEffectGlTest, PassesSevenAndEightLayOutTheShortPassList) {
  auto animation = Created(model_fixture::MakeSkeletonFixtureScene());
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  struct Pass {
    int32_t order;
    bool border;
  };
  // The order alone does not identify a pass: the short list with extra passes and a border has
  // two records of order 0, told apart only by the border flag.
  struct Case {
    int32_t pass_id;
    bool extra;
    float border;
    float alpha;
    std::vector<Pass> passes;
    float last_alpha;
  };
  const int32_t kMain = vitrel::kRenderPassMain;
  const int32_t kA = vitrel::kRenderPassModelShortA;
  const int32_t kB = vitrel::kRenderPassModelShortB;
  const int32_t kStage = 3001;  // a pipeline stage's id is no pass of its own here
  // A border without extra passes has order 0 in the full list but order 1 in the short one. Extra
  // passes lengthen the full list to 2, 3, 4, 5 and the short one to 0, 1, 2, with any border in
  // front.
  const Case cases[] = {
      {kMain, false, 0.1f, 1.0f, {{0, true}, {2, false}}, 1.0f},
      {kStage, false, 0.1f, 1.0f, {{0, true}, {2, false}}, 1.0f},
      {kA, false, 0.1f, 1.0f, {{1, true}, {2, false}}, 1.0f},
      {kB, false, 0.0f, 0.5f, {{2, false}}, 0.5f},
      {kMain, true, 0.0f, 1.0f, {{2, false}, {3, false}, {4, false}, {5, false}}, 0.45f},
      {kA, true, 0.1f, 1.0f, {{0, true}, {0, false}, {1, false}, {2, false}}, 1.0f},
      // The short list's last pass takes the alpha as it is, unclamped.
      {kB, true, 0.0f, 0.01f, {{0, false}, {1, false}, {2, false}}, 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pass " << c.pass_id << ", extra " << c.extra << ", border " << c.border);
    // One animation serves all cases, so alpha, border and extra passes are set again every time
    // and nothing is left from the case before.
    animation->SetAlpha(c.alpha);
    animation->SetBorder(blue, c.border);
    animation->SetExtraPasses(c.extra);
    // The scope sets the pass for this iteration only and restores the former one at the closing
    // brace, which the check after the loop relies on.
    vitrel::RenderPassScope pass(rs_.Get(), c.pass_id);
    size_t items = 0;
    const std::vector<Skeleton::SkeletonLayoutRecord> records = LayOut(animation.Get(), &items);
    ASSERT_EQ(c.passes.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(c.passes[i].order, records[i].pass_order) << i;
      EXPECT_EQ(c.passes[i].border, records[i].border) << i;
    }
    EXPECT_FLOAT_EQ(c.last_alpha, records.back().alpha);
  }
  EXPECT_EQ(vitrel::kRenderPassMain, rs_->GetCurrentPassId()) << "the scope gives the pass back";
}

// Clear-before-draw (on by default): in normal mode a depth-only clear is
// queued ahead of the model's items; switched off, nothing is cleared.
TEST_F(SkeletonEffectGlTest, ADepthClearGoesAheadOfTheModelUnlessSwitchedOff) {
  auto animation = Created(model_fixture::MakeSkeletonFixtureScene());
  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear);
    animation->SetClearBeforeDraw(clear);
    // The layout is done by hand instead of through LayOut, because the queued items themselves
    // are examined and the queues must still hold them.
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    vitrel::RefQueue<vitrel::Renderer> plain;
    vitrel::RefQueue<vitrel::Renderer> blended;
    lp.SetQueues(&plain, &blended);
    auto effect = vitrel::MakeSmart<Skeleton::SkeletonRenderEffect>();
    effect->Layout(&lp, rs_.Get(), animation.Get());
    EXPECT_EQ(clear, effect->Cleared());
    // The opaque fixture puts its one item in the plain queue, so the count is 2 with the clear
    // and 1 without.
    ASSERT_EQ(clear ? 2u : 1u, plain.Size());
    // The cast gives null for an item that is no clear command, which is what the switched-off
    // case expects of the first item.
    auto* command = dynamic_cast<vitrel::ClearCommand*>(plain.GetAt(0));
    if (!clear) {
      EXPECT_EQ(nullptr, command);
      continue;
    }
    ASSERT_NE(nullptr, command);
    // Only depth is cleared, to the far value 1, so colours drawn before the model stay. The
    // clear's order must be below the model's for it to come first.
    EXPECT_EQ(vitrel::kClearDepth, command->GetMask());
    EXPECT_FLOAT_EQ(1.0f, command->GetDepthValue());
    EXPECT_EQ(Skeleton::kSkeletonClearOrder, command->GetCommandToken().order);
    EXPECT_LT(command->GetCommandToken().order, plain.GetAt(1)->GetCommandToken().order);
  }
}

// Items the layout's queues let go of are laid out again by the next frame.
TEST_F(SkeletonEffectGlTest, ASteadyFrameReusesTheItemsOfTheFrameBefore) {
  auto animation = Created(model_fixture::MakeSkeletonFixtureScene());
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  animation->SetBorder(blue, 0.1f);
  // The same effect is passed to both layouts. Without it LayOut would make a fresh one each time,
  // which could not reuse anything.
  auto effect = vitrel::MakeSmart<Skeleton::SkeletonRenderEffect>();
  std::vector<const void*> first;
  std::vector<const void*> second;
  size_t items = 0;
  LayOut(animation.Get(), &items, effect.Get(), &first);
  ASSERT_EQ(3u, first.size()) << "the depth clear, the border and the model";
  LayOut(animation.Get(), &items, effect.Get(), &second);
  // Sorting makes the comparison one of sets: the same items have to come back, in whatever queue
  // position.
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second);
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(SkeletonEffectGlTest, ThePbrPathFallsBackToWhiteAndTurnsItsCullingForMirrors) {
  Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
  Skeleton::DataSegment& s = scene.segments[0];
  // The model takes the PBR path here through the glTF source format together with the PBR block
  // on its image.
  s.header.source_format = Skeleton::kSourceGltf2;
  s.images[0].pbr = Skeleton::kImagePbrBlock;
  s.images[0].metallic_roughness.metallic = 0.25f;
  // Entry 3 of the flags is the only one set, and it comes back as uv_sets[3] in the drawing
  // values.
  s.images[0].texture_flags = {0, 0, 0, 1, 0};
  // Only a normal map; no occlusion, emissive or base colour image.
  s.images[0].contents.resize(1);
  Skeleton::DataMesh bare = s.meshes[0];
  // Material -1 means no material. The mesh adds no texture entry, so the set below still has a
  // single one for two meshes.
  bare.material = -1;
  s.meshes.push_back(bare);
  s.nodes[0].meshes = {0, 1};
  auto animation = Created(scene);
  Skeleton::SkeletonAnimMesh* mesh = animation->GetModelResource();
  ASSERT_TRUE(mesh->pbr());
  ASSERT_EQ(1u, mesh->textureSet().entries.size());
  EXPECT_TRUE(mesh->textureSet().entries[0].normal);
  EXPECT_FALSE(mesh->textureSet().entries[0].emissive);
  EXPECT_TRUE(mesh->textureSet().white);
  EXPECT_EQ(1, mesh->textureSet().has_normal_map[0]);

  vitrel::Matrix4x4f mirror = vitrel::Matrix4x4f::Identity();
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored);
    // Negating the first diagonal element mirrors x. That reverses the winding of every triangle,
    // so the faces to cull change from back to front.
    mirror.m[0] = mirrored ? -1.0f : 1.0f;
    animation->SetMatrices(vitrel::Matrix4x4f::Identity(), vitrel::Matrix4x4f::Identity(), mirror);
    size_t items = 0;
    const std::vector<Skeleton::SkeletonLayoutRecord> records = LayOut(animation.Get(), &items);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(3u, items) << "the depth clear and one item per mesh";
    const Skeleton::SkeletonPbrValues& textured = records[0].pbr_values;
    EXPECT_TRUE(records[0].pbr);
    // This test sets no image-based light, so the drawing must report that it uses none.
    EXPECT_EQ(0, textured.use_ibl);
    // The factor 0.25 differs from the default of 1 checked on the second record, so values mixed
    // up between the two meshes would show.
    EXPECT_FLOAT_EQ(0.25f, textured.metallic);
    EXPECT_EQ(1, textured.uv_sets[3]);
    EXPECT_EQ(1, textured.has_normal_map);
    EXPECT_FLOAT_EQ(1.0f, textured.exposure);
    EXPECT_EQ(mirrored ? Skeleton::kPbrCullFront : Skeleton::kPbrCullBack, textured.cull);
    // The mesh without material: the default, opaque with factors 1.
    const Skeleton::SkeletonPbrValues& bare_values = records[1].pbr_values;
    EXPECT_EQ(0, bare_values.alpha_mode);
    EXPECT_FLOAT_EQ(1.0f, bare_values.metallic);
    EXPECT_FLOAT_EQ(1.0f, bare_values.base_color[3]);
    EXPECT_EQ(0, bare_values.has_normal_map);
  }
}

}  // namespace
