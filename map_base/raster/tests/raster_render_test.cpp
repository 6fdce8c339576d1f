// Raster tiles on Mesa: the texture resource refuses data whose size does
// not match its format, uploads a re-saved tile from the data after its
// header, and the ETC2 that the expand task makes of city tiles decodes
// close to the source; the raster layout draws a tile without data at the
// data level with its ancestor's part of the texture.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_plugin.h"
#include "map_base/raster/raster_resource.h"
#include "map_base/raster/raster_tasks.h"
#include "map_base/raster/raster_tile_format.h"
#include "map_base/raster/tests/raster_test_support.h"
#include "qtk/codec/etc_helper.h"
#include "qtk/codec/pixel_format.h"
#include "qtk/tests/host_log_capture.h"
#include "render/base/engine_types.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/framework/resource_state.h"
#include "render/gles/tests/gl_compile_support.h"
#include "render/system/texture.h"

namespace {

// Side in pixels of the default render target, far smaller than a tile.
constexpr int32_t kImageSize = 32;
constexpr uint32_t kSide = 256;
// Goes into the state machine as the zoom and also picks the data level of the tiles that the
// layout tests build.
constexpr float kZoom = 14.0f;
constexpr double kMinPsnr = 32.0;

// Makes one triangle from the vertex number alone: ids 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3),
// which covers the whole target without a vertex buffer.
constexpr char kVertexShader[] = R"(#version 300 es
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  gl_Position = vec4(p, 0.0, 1.0);
})";
// Fetches the texel with the fragment's own integer coordinates, so no filtering or coordinate
// rounding comes between the texture and the read-back.
constexpr char kFragmentShader[] = R"(#version 300 es
precision highp float;
uniform highp sampler2D u_texture;
out vec4 o_colour;
void main() { o_colour = texelFetch(u_texture, ivec2(gl_FragCoord.xy), 0); })";

// Gives the tests a raster source with its grid table on top of a live GL framework. AddGrid puts
// a tile into the table, Record and CreateFrom turn stored bytes into its texture, and ReadTexels
// or DrawTile brings the result back for comparison.
class RasterRenderTest : public gl_image_test::GlFrameworkTest {
 protected:
  explicit RasterRenderTest(int32_t image_size = kImageSize) : GlFrameworkTest(image_size) {}

  void SetUp() override {
    GlFrameworkTest::SetUp();
    // A fatal assertion in the base set-up returns only from that function, so it has to be
    // checked before framework_ is used.
    if (HasFatalFailure()) return;
    framework_.GetStateMachine()->SetFloat(maco::kRasterFloatZoom, kZoom);
    source_ = vitrel::MakeSmart<maco::RasterSource>();
    ASSERT_TRUE(source_->Initialize(nullptr));
  }
  void TearDown() override {
    // The grids and the source go before the base fixture is torn down, while the framework they
    // were made with still exists.
    grids_.clear();
    source_.Reset();
    GlFrameworkTest::TearDown();
  }

  // A grid of `key` in the source's table with a resource.
  maco::CZvTextureResource* AddGrid(uint64_t key) {
    auto grid = vitrel::MakeSmart<raster_test::HeldTextureGrid>(source_.Get());
    grid->SetGuid(key);
    vitrel::SmartPtr<vitrel::GraphicsResource> made = grid->CreateResource();
    grid->Hold(made.Get());
    EXPECT_TRUE(source_->GetGridTable(maco::kRasterTileDataType)->Add(grid.Get()));
    // The caller gets a raw pointer, so the grid kept here is what the tests rely on to hold the
    // resource. The newest grid is at the back, which the tests use to reach the tile they added
    // last.
    grids_.push_back(grid);
    return dynamic_cast<maco::CZvTextureResource*>(made.Get());
  }

  // The record of a stored tile, as the local store makes it.
  static vitrel::SmartPtr<CZvCommonGridData> Record(const std::vector<uint8_t>& stored) {
    vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kRasterTileDataType);
    record->SetNoData(false);
    record->SetData(stored.data(), static_cast<int32_t>(stored.size()));
    record->OnDataSet();
    return record;
  }

  // Creates the resource's texture from `record` on the render system.
  bool CreateFrom(maco::CZvTextureResource* resource, CZvCommonGridData* record) {
    resource->SetTileData(record);
    vitrel::MemoryUsageParameter parameter;
    parameter.render_system = rs_.Get();
    const bool created = resource->Create(&parameter);
    // The state changes only when a texture was made; after a refusal it stays as Create left it.
    if (created) resource->SetState(vitrel::kTileComplete);
    return created;
  }

  // The RGBA texels of a 256 x 256 texture, read back through a target of
  // that size.
  std::vector<uint8_t> ReadTexels(uint32_t texture) {
    // Draws the texture texel for texel into its own 256 x 256 target, because the fixture's
    // target is smaller than the tile. Changes the texture's minification filter and maximum level
    // for good, and leaves framebuffer 0 bound.
    const GLuint vs = vitrel::gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = vitrel::gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, kFragmentShader);
    const GLuint program = vitrel::gl_test::LinkProgramOrFail(vs, fs);
    // GL keeps an attached shader until its program is deleted, so the shaders can be given up
    // right after linking.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLuint vao = 0, fbo = 0, colour = 0;
    glGenVertexArrays(1, &vao);
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSide, kSide);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, kSide, kSide);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // One level: complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // The default minification filter wants a full mipmap chain; without these two settings a
    // texture of one level would be incomplete and read as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    glBindVertexArray(vao);
    // The vertex array has no attributes, since the shader needs only gl_VertexID.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> texels(size_t{kSide} * kSide * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Fragment row 0 fetched texel row 0 and is read back first, so the result has the row order
    // of the uploaded data and needs no flip.
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    return texels;
  }

  // Lays the visible tile `grid` out with the raster layout node, seen
  // straight down and north up from close enough that it fills the view,
  // and draws it: the read-back (bottom row first) and the resource whose
  // texture the quad samples.
  void DrawTile(raster_test::HeldTextureGrid* grid, std::vector<uint8_t>* pixels,
                const maco::CZvTextureResource** drawn) {
    auto group = vitrel::MakeSmart<maco::TileGroup>();
    group->Append(grid);
    auto node = vitrel::MakeSmart<maco::RasterLayoutNode>(&framework_);
    maco::LayerLayoutInput input;
    input.group = group;
    node->SetLayerInput(input);
    maco::GridRect rect{};
    // The key's bounds give the tile's place in world units, from which the camera's centre and
    // height are worked out.
    ASSERT_TRUE(maco::GetGridKeyBounds(rect, grid->GetGuid(), false));
    const float cx = 0.5f * (rect.left + rect.right), cy = 0.5f * (rect.top + rect.bottom);
    const float span = static_cast<float>(rect.right - rect.left);
    const float fov = 1.0f;
    // At this height the view spans 0.8 of the tile. For a span of 100 it shows 80 units, with 10
    // more of the tile beyond each side, so no background shows at the edges.
    const float distance = 0.8f * span / 2 / tanf(fov / 2);
    vitrel::Camera* camera = gl_image_test::NewSquareCamera(image_size_);
    // The near and far planes lie at a quarter and at four times the distance, with the tile's
    // plane z = 0 between them.
    camera->SetPerspective(fov, 1.0f, distance / 4, distance * 4);
    // World y grows southwards: screen up is -y.
    camera->LookAt(vitrel::Vector3f{cx, cy, distance}, vitrel::Vector3f{cx, cy, 0.0f}, vitrel::Vector3f{0, -1, 0});
    camera->UpdateMatrices();
    // The view has the camera only during the layout; the drawing further down gets it as an
    // argument.
    framework_.GetRenderView()->SetCamera(camera, nullptr);
    vitrel::RefQueue<vitrel::Renderer> queue, blended;
    {
      // The parameter holds pointers to both queues, and the block ends its life before they are
      // read.
      vitrel::LayoutParameter parameter(&framework_);
      parameter.BeginFrame();
      parameter.SetQueues(&queue, &blended);
      node->LayoutGrids(&parameter);
    }
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    // The layout may put a quad in either queue, so both are gathered. The items take their own
    // references before the queues are cleared.
    std::vector<vitrel::SmartPtr<vitrel::Renderer>> items;
    for (size_t i = 0; i < queue.Size(); ++i) items.emplace_back(queue.GetAt(i));
    for (size_t i = 0; i < blended.Size(); ++i) items.emplace_back(blended.GetAt(i));
    queue.Clear();
    blended.Clear();
    // Checked before the first quad is read below; exactly one quad and one renderer are expected
    // for one visible tile.
    ASSERT_EQ(node->GetQuads().size(), 1u);
    ASSERT_EQ(items.size(), 1u);
    *drawn = node->GetQuads()[0].resource;
    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    *pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera, &items);
  }

  vitrel::SmartPtr<maco::RasterSource> source_;
  // Keeps the added grids for the length of a test, oldest first.
  std::vector<vitrel::SmartPtr<raster_test::HeldTextureGrid>> grids_;
};

bool Logged(const std::vector<qtk_test::LogLine>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.text.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST_F(RasterRenderTest, DataOfTheWrongSizeIsRefusedWithItsFormatAndSizes) {
  maco::CZvTextureResource* resource = AddGrid(raster_test::Key(12, 1, 1));
  // One byte less than the 256 * 256 * 3 = 196608 bytes of an RGB8 tile.
  std::vector<uint8_t> rgb(maco::kRasterBytesRGB8 - 1, 77);
  resource->SetPixelFormat(vitrel::kPixelFormatRGB8);
  qtk_test::HostLogCapture log;
  // The logger is a local object, so it must be unset before the test ends. The checks up to that
  // point are EXPECTs, which do not return early.
  vitrel::SetLogger(&log);
  EXPECT_EQ(resource->CreateTexture(rgb.data(), static_cast<uint32_t>(rgb.size()), rs_.Get()), nullptr);
  // A stored tile of code 1 one byte short: Create fails and keeps no texture.
  std::vector<uint8_t> header = {'E', 'T', 'C', '2', 1, 0, 0, 0};
  // Put together by hand, because BuildResavedRasterBlob returns an empty blob when the size does
  // not fit the format. The four bytes put in front take the place of the CRC word and move the
  // tag to offset 4.
  header.insert(header.end(), rgb.begin(), rgb.end());
  header.insert(header.begin(), 4, 0);
  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kRasterTileDataType);
  record->SetNoData(false);
  record->SetData(header.data(), static_cast<int32_t>(header.size()));
  record->OnDataSet();
  EXPECT_FALSE(CreateFrom(resource, record.Get()));
  vitrel::SetLogger(nullptr);
  EXPECT_TRUE(Logged(log.lines(), "format = 1, calcSize = 196608, realSize = 196607"));
  EXPECT_TRUE(Logged(log.lines(), "pTexture == NULL"));
  EXPECT_EQ(resource->GetTexture(), nullptr);
  // The data never fits: it is dropped and not tried again.
  EXPECT_TRUE(resource->IsRefused());
  EXPECT_EQ(resource->GetTileData(), nullptr);
  // The same record is offered a second time, and the resource has to refuse it again.
  EXPECT_FALSE(CreateFrom(resource, record.Get()));
}

TEST_F(RasterRenderTest, ResavedTileOfCode15UploadsAsEtc2Rgba8FromOffset8) {
  std::vector<uint8_t> px = raster_test::CityTilePixels(kSide, 4, 1);
  vitrel::PixelFormat format = vitrel::kPixelFormatRGBA8;
  uint32_t length = 0;
  // The format and the length are also outputs: the format goes in as RGBA8 and is expected back
  // as ETC2 RGBA8.
  uint8_t* etc = vitrel::EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, false,
                                                vitrel::Vector2i{256, 256}, length);
  ASSERT_NE(etc, nullptr);
  ASSERT_EQ(format, vitrel::kPixelFormatETC2RGBA8);
  const std::vector<uint8_t> blob = maco::BuildResavedRasterBlob(format, etc, length);
  // The reference picture is decoded from the encoder's own buffer, which therefore is freed only
  // after this call. The blob already has its copy.
  uint8_t* expected = vitrel::EtcHelper::DecodeETC2(etc, length, vitrel::Vector2i{256, 256}, format);
  free(etc);
  ASSERT_NE(expected, nullptr);
  // From here on the buffer is freed even if one of the assertions below leaves the test.
  std::unique_ptr<uint8_t, decltype(&free)> hold(expected, &free);

  maco::CZvTextureResource* resource = AddGrid(raster_test::Key(12, 1, 1));
  vitrel::SmartPtr<CZvCommonGridData> record = Record(blob);
  ASSERT_FALSE(record->IsEncodedImage());
  ASSERT_TRUE(CreateFrom(resource, record.Get()));
  EXPECT_EQ(resource->GetPixelFormat(), vitrel::kPixelFormatETC2RGBA8);
  vitrel::Texture* texture = resource->GetTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetDesc().format, static_cast<uint32_t>(vitrel::GetGLFormatCode(vitrel::kPixelFormatETC2RGBA8)));
  EXPECT_EQ(resource->GetTileData(), nullptr) << "released once the texture exists";
  // Mesa's decoding of the uploaded blocks is the software decoding of the
  // payload: the upload started right after the header.
  const std::vector<uint8_t> texels = ReadTexels(texture->GetHandle());
  // The largest difference of any channel is kept, and one step is allowed. An upload that began 8
  // bytes off would cut the 16-byte blocks in half and miss by far more.
  int worst = 0;
  for (size_t i = 0; i < texels.size(); ++i) worst = std::max(worst, abs(texels[i] - expected[i]));
  EXPECT_LE(worst, 1);
}

// Peak signal-to-noise ratio in decibels over the source's channels. The read-back has four bytes
// per pixel while the source has `channels`, hence the two strides; for a source of three channels
// the alpha is left out. A mean squared error of 65.025 gives 10 * log10(1000) = 30.
double Psnr(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& source, int channels) {
  double squared = 0.0;
  size_t samples = 0;
  for (size_t p = 0; p < size_t{kSide} * kSide; ++p) {
    for (int c = 0; c < channels; ++c) {
      const double d = static_cast<double>(rgba[p * 4 + c]) - source[p * channels + c];
      squared += d * d;
      ++samples;
    }
  }
  const double mse = squared / static_cast<double>(samples);
  // Equal pictures would divide by zero, so they get a fixed high value.
  return mse <= 0.0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

TEST_F(RasterRenderTest, Etc2OfCityTilesDecodesOnMesaCloseToTheSource) {
  for (int channels : {3, 4}) {
    for (uint32_t seed : {0u, 3u}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, seed " + std::to_string(seed));
      const std::vector<uint8_t> px = raster_test::CityTilePixels(kSide, channels, seed);
      // Seed and channel count are part of the key, so the four rounds add four different tiles to
      // the same table.
      maco::CZvTextureResource* resource = AddGrid(raster_test::Key(13, static_cast<int32_t>(seed), channels));
      vitrel::SmartPtr<CZvCommonGridData> record =
          Record(raster_test::Stored(raster_test::EncodePng(px, kSide, kSide, channels)));
      // The state from which the task starts; Run, called here on the test's own thread, is
      // expected to move it to kTileExpanded.
      resource->SetState(vitrel::kTileExpansionEntrusted);
      auto task = vitrel::SmartPtr<maco::RasterTileExpandTask>::Adopt(
          new maco::RasterTileExpandTask(nullptr, maco::kRasterTileDataType, true));
      ASSERT_TRUE(task->SetResource(resource, grids_.back().Get()));
      task->SetTileData(record.Get());
      task->Run();
      ASSERT_EQ(resource->GetState(), vitrel::kTileExpanded);
      // The texture is made from the tile data that the task left in the resource, not from the
      // PNG record.
      ASSERT_TRUE(CreateFrom(resource, resource->GetTileData().Get()));
      const std::vector<uint8_t> texels = ReadTexels(resource->GetTexture()->GetHandle());
      EXPECT_GE(Psnr(texels, px, channels), kMinPsnr);
    }
  }
}

// An RGBA8 tile of four solid quadrants (top-left, top-right, bottom-left,
// bottom-right colours) as the store keeps it re-saved.
std::vector<uint8_t> QuadrantTile(const uint8_t colours[4][3]) {
  std::vector<uint8_t> px(size_t{kSide} * kSide * 4);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // Adds 2 for the lower half and 1 for the right half: the texel at x = 200, y = 10 gets
      // index 0 + 1 = 1, the top-right colour.
      const uint8_t* c = colours[(y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0)];
      uint8_t* p = &px[(size_t{y} * kSide + x) * 4];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  }
  return maco::BuildResavedRasterBlob(vitrel::kPixelFormatRGBA8, px.data(), static_cast<uint32_t>(px.size()));
}

TEST_F(RasterRenderTest, TileWithoutDataDrawsItsAncestorsPartOfTheTexture) {
  const int32_t level = maco::GetDataLevel(maco::kRasterTileDataType, static_cast<uint32_t>(kZoom));
  // The test needs a parent one level up.
  ASSERT_GT(level, 2);
  const uint8_t parent_colours[4][3] = {{220, 40, 40}, {40, 200, 60}, {40, 60, 210}, {230, 210, 40}};
  // A colour that the parent does not have, so the pixels tell which of the two textures was
  // sampled.
  const uint8_t own_colours[4][3] = {{90, 30, 160}, {90, 30, 160}, {90, 30, 160}, {90, 30, 160}};
  // The tile (level, 1, 0) is the top-right quarter of its parent
  // (level - 1, 0, 0).
  struct Case {
    const char* what;
    bool own_data;
    const uint8_t* expected;
  };
  const Case cases[] = {{"no data: the parent's top-right quarter", false, parent_colours[1]},
                        {"own data: its own texture", true, own_colours[0]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases use the same two keys, so the list and the table are emptied before the tiles are
    // added again.
    grids_.clear();
    source_->GetGridTable(maco::kRasterTileDataType)->Clear();
    maco::CZvTextureResource* parent = AddGrid(raster_test::Key(level - 1, 0, 0));
    ASSERT_TRUE(CreateFrom(parent, Record(QuadrantTile(parent_colours)).Get()));
    // Added after the parent, so that grids_.back() below is the visible tile.
    maco::CZvTextureResource* own = AddGrid(raster_test::Key(level, 1, 0));
    if (c.own_data) {
      ASSERT_TRUE(CreateFrom(own, Record(QuadrantTile(own_colours)).Get()));
    } else {
      // The tile gets no texture at all, which leaves the layout to look for one in its ancestors.
      own->SetState(vitrel::kTileNoData);
    }
    std::vector<uint8_t> pixels;
    const maco::CZvTextureResource* drawn = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawTile(grids_.back().Get(), &pixels, &drawn));
    EXPECT_EQ(drawn, c.own_data ? own : parent);
    ASSERT_EQ(pixels.size(), size_t{kImageSize} * kImageSize * 4);
    size_t matching = 0;
    for (size_t at = 0; at < pixels.size(); at += 4) {
      // Counts pixels within 4 steps of the expected colour in red, green and blue; alpha is not
      // compared.
      matching += abs(pixels[at] - c.expected[0]) <= 4 && abs(pixels[at + 1] - c.expected[1]) <= 4 &&
                          abs(pixels[at + 2] - c.expected[2]) <= 4
                      ? 1
                      : 0;
    }
    // Every pixel has to match. The view shows the middle 0.8 of the tile, so in the parent's
    // texture it covers columns of about 141 to 243 and stays clear of the quadrant edge at 128.
    EXPECT_EQ(matching, size_t{kImageSize} * kImageSize) << "pixels of the expected colour";
  }
}

// One grid with two display keys has to give two quads, one world apart, from a single resource.
// Only the layout is run; nothing is drawn.
TEST_F(RasterRenderTest, EveryWorldCopyOfATileGetsItsQuad) {
  const int32_t level = maco::GetDataLevel(maco::kRasterTileDataType, static_cast<uint32_t>(kZoom));
  // The colours play no part here, the tile only has to have a texture.
  const uint8_t colours[4][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  const uint64_t key = raster_test::Key(level, 3, 2);
  maco::CZvTextureResource* resource = AddGrid(key);
  ASSERT_TRUE(CreateFrom(resource, Record(QuadrantTile(colours)).Get()));
  // The copy one world to the east: the unwrapped column plus 2^level.
  const uint64_t east = raster_test::Key(level, 3 + (1 << level), 2);
  ASSERT_TRUE(grids_.back()->DisplayKeys().Add(key));
  ASSERT_TRUE(grids_.back()->DisplayKeys().Add(east));
  auto group = vitrel::MakeSmart<maco::TileGroup>();
  group->Append(grids_.back().Get());
  auto node = vitrel::MakeSmart<maco::RasterLayoutNode>(&framework_);
  maco::LayerLayoutInput input;
  input.group = group;
  node->SetLayerInput(input);
  vitrel::RefQueue<vitrel::Renderer> queue, blended;
  {
    vitrel::LayoutParameter parameter(&framework_);
    parameter.SetQueues(&queue, &blended);
    node->LayoutGrids(&parameter);
  }
  ASSERT_EQ(node->GetQuads().size(), 2u);
  EXPECT_EQ(queue.Size() + blended.Size(), 2u);
  // The quads are expected in the order in which the display keys were added.
  EXPECT_EQ(node->GetQuads()[0].key, key);
  EXPECT_EQ(node->GetQuads()[1].key, east);
  // The width of the world is 2 to the power of kWorldUnitsLevelBits. The first corner coordinate
  // must differ by exactly that much and the second not at all.
  const double world = static_cast<double>(1u << maco::kWorldUnitsLevelBits);
  EXPECT_DOUBLE_EQ(static_cast<double>(node->GetQuads()[1].corners[0]) - node->GetQuads()[0].corners[0], world);
  EXPECT_EQ(node->GetQuads()[1].corners[1], node->GetQuads()[0].corners[1]);
  queue.Clear();
  blended.Clear();
}

// A larger target than in the other tests, for the comparison with a stored picture.
constexpr int32_t kViewSize = 64;

// Hands its own image size to the base fixture and changes nothing else.
class RasterViewTest : public RasterRenderTest {
 protected:
  RasterViewTest() : RasterRenderTest(kViewSize) {}
};

// A city tile, downloaded as PNG and compressed to ETC2 by the expand task,
// drawn north up over the whole view.
TEST_F(RasterViewTest, CityTileMatchesItsReference) {
  const int32_t level = maco::GetDataLevel(maco::kRasterTileDataType, static_cast<uint32_t>(kZoom));
  maco::CZvTextureResource* resource = AddGrid(raster_test::Key(level, 2, 1));
  const std::vector<uint8_t> px = raster_test::CityTilePixels(kSide, 3, 2);
  vitrel::SmartPtr<CZvCommonGridData> record = Record(raster_test::Stored(raster_test::EncodePng(px, kSide, kSide, 3)));
  resource->SetState(vitrel::kTileExpansionEntrusted);
  auto task = vitrel::SmartPtr<maco::RasterTileExpandTask>::Adopt(
      new maco::RasterTileExpandTask(nullptr, maco::kRasterTileDataType, true));
  ASSERT_TRUE(task->SetResource(resource, grids_.back().Get()));
  task->SetTileData(record.Get());
  task->Run();
  ASSERT_TRUE(CreateFrom(resource, resource->GetTileData().Get()));
  std::vector<uint8_t> pixels;
  const maco::CZvTextureResource* drawn = nullptr;
  // The call returns early from DrawTile on a fatal failure, and this wrapper ends the test too,
  // before the missing pixels are used.
  ASSERT_NO_FATAL_FAILURE(DrawTile(grids_.back().Get(), &pixels, &drawn));
  EXPECT_EQ(drawn, resource);
  // The read-back starts with the bottom row, so it is turned over before it is compared with the
  // picture file.
  gl_image_test::ExpectMatchesReference(gl_image_test::TopRowFirst(pixels, kViewSize), kViewSize,
                                        std::string(RASTER_TEST_DATA_DIR) + "/raster_city_tile.png", 6, 0.01,
                                        std::string(RASTER_TEST_OUTPUT_DIR) + "/raster_city_tile_diff.png");
}

}  // namespace
