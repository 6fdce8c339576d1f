// An area tile of the fixture city drawn by the area effect on a headless
// OpenGL ES 3 context and compared with a checked-in reference image: the
// tile's polygon chapter read from its encoded form, the area parser's
// batches in the tile's GPU buffers, the plain layout's items queued through
// a committer and drawn.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/effect/area_parser.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "map_data/bmd/tile_envelope.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/resources/texture_resource.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

// Decides which city is generated and thus which tile is drawn; with another seed the checked-in
// reference images would no longer fit.
constexpr uint64_t kCitySeed = 7;
// A tile of 4096 units on 64 pixels makes each pixel 64 units wide.
constexpr int kImageSize = 64;
constexpr float kTileSide = 4096.0f;
// A pixel differs when a channel is off by more than this; the images match
// while at most this share of pixels differs (edge pixels may round either
// way between drivers).
constexpr int kChannelTolerance = 3;
// Of the image's 4,096 pixels at most 40 may differ.
constexpr double kMaxDifferingShare = 0.01;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The outer rings of the polygon chapter in tile units.
class RingCollector : public bmd::BmdChapterObserver {
 public:
  // Turns one feature into an area item: adds up its coordinates, widens the box around them and
  // stops at the end of the first ring, so holes are dropped and ring_ends stays empty.
  void OnFeaturePoints(int, const bmd::Coord* coords, size_t count) override {
    maco::AreaItem item;
    int64_t x = 0;
    int64_t y = 0;
    // The box starts inverted, with the minimum at the far side and the maximum at zero, so that
    // points within the tile pull it into shape.
    item.box[0] = item.box[1] = kTileSide;
    item.box[2] = item.box[3] = 0.0f;
    for (size_t i = 0; i < count; ++i) {
      // The first point counts as absolute whatever its flag says, since there is nothing to add
      // it to. After (100, 200), a delta of (5, -3) gives (105, 197).
      const bool delta = (coords[i].flags & bmd::kCoordDelta) != 0 && i > 0;
      x = delta ? x + coords[i].x : coords[i].x;
      y = delta ? y + coords[i].y : coords[i].y;
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      item.ring.push_back(fx);
      item.ring.push_back(fy);
      item.box[0] = std::min(item.box[0], fx);
      item.box[1] = std::min(item.box[1], fy);
      item.box[2] = std::max(item.box[2], fx);
      item.box[3] = std::max(item.box[3], fy);
      // Tested after the point has been stored, because the point that carries the flag still
      // belongs to the ring.
      if ((coords[i].flags & bmd::kCoordRingEnd) != 0) break;
    }
    // Six floats are three points, the fewest that enclose an area; shorter features are left out.
    if (item.ring.size() >= 6) items.push_back(std::move(item));
  }
  std::vector<maco::AreaItem> items;
};

// Collects the items an effect queues instead of passing them on, so that a test can draw or
// inspect them once the layout is done.
class RecordingCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit RecordingCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    if (renderer == nullptr) return false;
    // The smart pointer keeps the item alive for as long as the committer exists.
    committed.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> committed;
};

// Tile units to clip space, y down: the technique's world transform (the
// camera and projection tables are identity).
const float kTileToClip[16] = {2.0f / kTileSide, 0, 0, 0, 0, -2.0f / kTileSide, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};

// Fills the pipeline table of both shader stages, since each stage has a table of its own. The
// world transform maps tile x from 0..4096 to -1..1 and tile y to 1..-1; the other two matrices
// are identity.
void SetPipelineTables(vitrel::Technique* technique) {
  vitrel::ShaderProgram* program = technique->GetPass(0)->GetProgram();
  ASSERT_NE(program, nullptr);
  for (vitrel::Shader* stage : {static_cast<vitrel::Shader*>(program->GetVertexShader()),
                                static_cast<vitrel::Shader*>(program->GetPixelShader())}) {
    vitrel::ShaderParameter* table = stage != nullptr ? stage->GetParameter(vitrel::kShaderSetPipeline) : nullptr;
    if (table == nullptr) continue;
    for (const char* name : {"projection_matrix", "camera_inverse_matrix", "world_transform"}) {
      const int32_t member = table->FindMember(name);
      const float* value = strcmp(name, "world_transform") == 0 ? kTileToClip : kIdentity;
      // A stage may lack some of the names, and a negative index means the member is not there.
      // The size comes from kIdentity because `value` is only a pointer; both matrices hold 16
      // floats.
      if (member >= 0) table->SetMember(static_cast<uint32_t>(member), value, sizeof kIdentity);
    }
  }
}

// Sets up a framework with a headless GL render system, then lets each test load a tile, lay it
// out through an effect and compare the pixels or look at the queued items. LoadCityTile has to
// run first, as it fills the buffers and render data that the effects read.
class AreaTileRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kImageSize, &rs_));
    // Draw looks techniques up in this render manager by id, so the library has to be installed
    // before the first drawing.
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
  }
  void TearDown() override {
    // The batch set's buffers were made by the render system, so they go before it is destroyed.
    batch_set_.reset();
    // gtest runs TearDown even when an assertion ended SetUp early, and then there may be no
    // render system yet.
    if (rs_) rs_->Destroy();
    rs_.Reset();
    framework_.Uninit();
  }

  // The fixture city's level-15 tile with the most areas, parsed into one
  // batch in the tile's GPU buffers.
  void LoadCityTile(bool tex_coords = false) {
    const bmd::FixtureCity city(kCitySeed);
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      bmd::TileBlob blob;
      // The level is tested first, so blobs are built only for level-15 tiles.
      if (id.level != 15 || !city.MakeBlob(id, &blob)) continue;
      RingCollector rings;
      bmd::ObserverList observers;
      // Only the polygon chapter gets an observer; DataParse reports its features to
      // OnFeaturePoints.
      observers.polygon = &rings;
      if (bmd::DataParse(reinterpret_cast<const uint8_t*>(blob.main.data()), blob.main.size(), &observers,
                         bmd::kKindStandard) != bmd::kResultOk) {
        continue;
      }
      // On a tie the tile found first stays, so the choice depends only on the city's tile order.
      if (tile_ && tile_->items.size() >= rings.items.size()) continue;
      tile_ = vitrel::MakeSmart<maco::AreaTileData>();
      tile_->items = std::move(rings.items);
    }
    ASSERT_TRUE(tile_) << "no fixture tile with areas";
    // A tile 300 units east of the pattern anchor: its pattern starts 44
    // units in.
    tile_->origin_x = maco::kAreaPatternAnchorX + 300;
    tile_->origin_y = maco::kAreaPatternAnchorY;
    tile_->tex_coords = tex_coords ? 1 : 0;
    tile_->textured = tex_coords ? 1 : 0;
    vitrel::ParserParameter param;
    param.data = tile_.Get();
    maco::AreaParser parser;
    std::unique_ptr<maco::AreaBatchList> list(static_cast<maco::AreaBatchList*>(parser.DoParse(&param)));
    ASSERT_TRUE(list);
    // Only the first batch is uploaded below, so a tile that needed two would be drawn with areas
    // missing.
    ASSERT_EQ(1u, list->size());
    const maco::AreaBatch& batch = (*list)[0];
    const uint32_t floats = tex_coords ? 5 : 3;
    // The indexes are narrowed to 16 bits on the next line, which loses nothing while the highest
    // vertex number is 65,535 or less.
    ASSERT_LT(batch.vertices.size() / floats, 65536u);
    std::vector<uint16_t> indexes(batch.indices.begin(), batch.indices.end());

    batch_set_.reset(new maco::RenderBatchSet(rs_.Get(), 0));
    vitrel::VertexBufferDesc vertices;
    vertices.size = static_cast<uint32_t>(batch.vertices.size() * sizeof(float));
    vitrel::IndexBufferDesc index_desc;
    index_desc.size = static_cast<uint32_t>(indexes.size() * sizeof(uint16_t));
    // Buffer sizes are in bytes. Both buffers must exist before the vertex and index data can be
    // appended to them.
    ASSERT_TRUE(batch_set_->BuildVertexBuffers(vertices, true));
    ASSERT_TRUE(batch_set_->BuildIndexBuffers(index_desc, true));
    ASSERT_TRUE(batch_set_->AppendVertices(0, batch.vertices.data(), vertices.size, true));
    ASSERT_TRUE(batch_set_->AppendIndexData(0, indexes.data(), index_desc.size, true));
    SmartPtr<maco::RenderBatch> render_batch = vitrel::MakeSmart<maco::RenderBatch>();
    render_batch->vertex_offset = 0;
    // The stride is 12 bytes for bare positions and 20 with texture coordinates, and has to match
    // the layout the parser wrote.
    render_batch->vertex_stride = floats * sizeof(float);
    render_batch->ranges = {{vitrel::kPrimitiveTriangles, 0, static_cast<uint32_t>(indexes.size())}};
    data_.batches = {render_batch};
    // This is a byte copy, so both boxes must keep the same element type and length. DoParse fills
    // the world box, so the copy has to come after it.
    memcpy(data_.box, tile_->world_box, sizeof data_.box);
    data_.textured = tex_coords ? 1 : 0;
  }

  // An 8 x 8 texture of 2 x 2 squares in two colours, sampled nearest and
  // repeated, created through the framework's resource queue.
  SmartPtr<vitrel::TextureResource> Checker(uint32_t first, uint32_t second) {
    // The pixels live in the fixture because the image is only attached to them and they must
    // outlast this call. When the outer vector grows, the inner ones are moved and their storage
    // stays put, so pointers handed out earlier remain valid. The reference itself does not
    // survive the next emplace_back.
    std::vector<uint8_t>& pixels = texture_pixels_.emplace_back(8 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Halving the coordinates makes the squares two pixels wide, and the parity of the sum
        // alternates them: (0, 0) and (2, 2) take the first colour, (2, 0) the second.
        const uint32_t rgba = ((x / 2 + y / 2) % 2 == 0) ? first : second;
        // Writes the highest byte first, so 0xE0C080FF is stored as E0, C0, 80, FF in the order
        // red, green, blue, alpha.
        for (int c = 0; c < 4; ++c) pixels[(y * 8 + x) * 4 + c] = static_cast<uint8_t>(rgba >> (24 - 8 * c));
      }
    }
    vitrel::ImageData image;
    image.width = 8;
    image.height = 8;
    image.format = vitrel::kPixelFormatRGBA8;
    image.data.Attach(pixels.data(), static_cast<uint32_t>(pixels.size()));
    auto texture = vitrel::MakeSmart<vitrel::TextureResource>(0);
    EXPECT_TRUE(texture->Initialize(nullptr, image, false, 3, vitrel::GPU_RES_TEXTURE));
    vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
    // The texture goes through the queue in three steps, commit, flush and process; only after the
    // last one is its GPU texture expected to exist.
    EXPECT_TRUE(queue->Commit(texture.Get(), false));
    queue->Flush();
    EXPECT_TRUE(queue->Process(1000));
    EXPECT_TRUE(texture->GetTexture());
    // A created texture takes its sampler as a pending update.
    vitrel::SamplerDesc nearest;
    nearest.filter = 8;
    EXPECT_TRUE(texture->SetSampler(nearest));
    // The sampler needs a second trip through the queue, since the first one ended before it was
    // set.
    EXPECT_TRUE(queue->Commit(texture.Get(), false));
    queue->Flush();
    EXPECT_TRUE(queue->Process(1000));
    return texture;
  }

  // Lays the tile out with `style` and draws every queued item; the pixels
  // of the target, top row first.
  std::vector<uint8_t> Draw(maco::AreaRenderStyle* style, uint64_t pass_id) {
    // Stays empty on each early return, which the size check in ExpectMatches then turns into a
    // failure.
    std::vector<uint8_t> rgba;
    RecordingCommitter committer(&framework_);
    SmartPtr<maco::AreaParamBuffer> buffer = vitrel::MakeSmart<maco::AreaParamBuffer>();
    // Published as constructed, without UpdateWriteBlock: the position on the target comes from
    // the pipeline tables, not from a camera.
    buffer->Publish();
    buffer->Acquire();
    maco::TileBatchRecord record;
    // The record and the fields carry bare pointers to locals and fixture members, all of which
    // outlive the layout and the drawing below.
    record.buffer_set = batch_set_.get();
    record.render_style = style;
    maco::EffectLayoutFields fields;
    fields.committer = &committer;
    fields.record = &record;
    fields.param_buffer = buffer.Get();
    fields.pass_kind = 1;
    fields.framework = &framework_;
    fields.render_system = rs_.Get();
    maco::PolygonRenderEffect effect(false);
    effect.SetRenderData(&data_);
    effect.LayoutFields(&fields);
    EXPECT_EQ(1, record.laid_out);
    // The tile has a single batch, so the layout must queue exactly one item.
    EXPECT_EQ(1u, committer.committed.size());

    vitrel::Technique* technique = rs_->GetRenderManager()->FindTechnique(pass_id);
    EXPECT_NE(technique, nullptr);
    if (technique == nullptr) return rgba;
    SetPipelineTables(technique);
    SmartPtr<vitrel::RenderTarget> target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kImageSize);
    EXPECT_TRUE(target);
    if (!target || !rs_->PushRenderTarget(target.Get())) return rgba;
    vitrel::Viewport vp;
    vp.width = kImageSize;
    vp.height = kImageSize;
    rs_->SetViewport(vp);
    // Opaque black is the background that the references and the pixel count in the plain test
    // rely on.
    rs_->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    for (const SmartPtr<vitrel::Renderer>& item : committer.committed) {
      // Forces the item onto the technique whose tables were filled above; with another one it
      // would be drawn without the tile-to-clip transform.
      item->GetStateDescr().SetTechniqueId(pass_id);
      vitrel::RenderDrawParameter draw;
      draw.render_system = rs_.Get();
      item->Render(&draw);
    }
    rs_->PopRenderTarget(target.Get());
    vitrel::ReadPixelResult pixels;
    EXPECT_TRUE(target->ReadPixels(pixels, 0, 0, kImageSize, kImageSize, 0, vitrel::kPixelFormatRGBA8));
    if (!pixels.ok) return rgba;
    // GL hands rows back bottom first: flip them so the image reads top down.
    rgba.resize(static_cast<size_t>(kImageSize) * kImageSize * 4);
    for (int row = 0; row < kImageSize; ++row) {
      // Image row 0 comes from GL row 63. The source advances by its own stride, which may be
      // wider than a row, while the result is packed at 64 * 4 = 256 bytes per row.
      memcpy(&rgba[static_cast<size_t>(row) * kImageSize * 4],
             &pixels.pixels[static_cast<size_t>(kImageSize - 1 - row) * pixels.stride], kImageSize * 4);
    }
    return rgba;
  }

  void ExpectMatches(const std::vector<uint8_t>& rgba, const char* name) {
    // Stops before the comparison when Draw failed and returned no pixels.
    ASSERT_EQ(static_cast<size_t>(kImageSize) * kImageSize * 4, rgba.size());
    const std::string reference = std::string(AREA_TEST_DATA_DIR) + "/" + name + ".png";
    const std::string diff = std::string(AREA_TEST_OUTPUT_DIR) + "/" + name + "_diff.png";
    bool matches = false;
    const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
        rgba, kImageSize, kImageSize, reference, kChannelTolerance, kMaxDifferingShare, diff, &matches);
    // Checked apart from the match so that a reference image that cannot be read is not mistaken
    // for a wrong picture.
    EXPECT_TRUE(result.reference_read) << reference;
    EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff image " << diff;
  }

  // Declared first and therefore destroyed last, so the GL context is still there while the other
  // members go.
  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  SmartPtr<maco::AreaTileData> tile_;
  std::unique_ptr<maco::RenderBatchSet> batch_set_;
  maco::EffectRenderData data_;
  std::vector<std::vector<uint8_t>> texture_pixels_;
};

TEST_F(AreaTileRenderTest, PlainAreasMatchTheReferenceImage) {
  // An assertion inside a helper only leaves that helper. The wrapper ends the test as well, which
  // would otherwise go on without a loaded tile.
  ASSERT_NO_FATAL_FAILURE(LoadCityTile());
  auto style = vitrel::MakeSmart<maco::AreaRenderStyle>();
  style->MutableFillColor().current = maco::RgbaColor{0.35f, 0.6f, 0.3f, 1.0f};
  framework_.GetStateMachine()->SetFloat(maco::kFloatParamStyleProgress, 1.0f);
  const std::vector<uint8_t> rgba = Draw(style.Get(), vitrel::renderer_tech::TECH_COLOR_LOW_PASSLIGHTPS);
  ASSERT_NO_FATAL_FAILURE(ExpectMatches(rgba, "area_tile_plain"));
  // Some pixels carry the fill colour, some the background.
  size_t filled = 0;
  // The fill's green of 0.6 is about 153 of 255 and the background's is 0, so a threshold of 100
  // tells them apart.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) filled += rgba[i + 1] > 100 ? 1 : 0;
  EXPECT_GT(filled, 0u);
  // Together with the check above this rejects a picture that is all background or all fill, even
  // if the reference image were just as uniform.
  EXPECT_LT(filled, rgba.size() / 4);
}

TEST_F(AreaTileRenderTest, TexturedAndFadingAreasMatchTheReferenceImages) {
  ASSERT_NO_FATAL_FAILURE(LoadCityTile(true));
  // The two checkers share a pattern but differ in hue, so the picture shows which texture, or
  // what mix, was drawn.
  SmartPtr<vitrel::TextureResource> current = Checker(0xE0C080FFu, 0x806040FFu);
  SmartPtr<vitrel::TextureResource> previous = Checker(0x4080E0FFu, 0x204080FFu);
  struct Case {
    const char* name;
    float t;
    uint64_t pass;
  } cases[] = {
      // Finished: the current texture alone, drawn as it is.
      {"area_tile_textured", 1.0f, vitrel::renderer_tech::TECH_TEX_COMMON_LOW_PASSLIGHTPS},
      {"area_tile_fade", 0.5f, vitrel::renderer_tech::TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSLIGHTVS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto style = vitrel::MakeSmart<maco::AreaRenderStyle>();
    // A white fill leaves the texture colours unchanged where the two are multiplied.
    style->MutableFillColor().current = maco::RgbaColor{1.0f, 1.0f, 1.0f, 1.0f};
    style->SetTextures(current.Get(), previous.Get());
    // Has to be set before Draw. At 1.0 the previous texture no longer counts; at 0.5 both
    // contribute, hence the double-texture technique.
    framework_.GetStateMachine()->SetFloat(maco::kFloatParamStyleProgress, c.t);
    const std::vector<uint8_t> rgba = Draw(style.Get(), c.pass);
    ASSERT_NO_FATAL_FAILURE(ExpectMatches(rgba, c.name));
  }
}

TEST_F(AreaTileRenderTest, FeatureColourItemCarriesTheColourTable) {
  ASSERT_NO_FATAL_FAILURE(LoadCityTile());
  auto multi = vitrel::MakeSmart<maco::MultiAreaRenderStyle>();
  maco::RenderStyleRecord entry;
  entry.kind = maco::kStyleRecordKindArea;
  maco::RenderStyleUpdateContext context;
  context.framework = &framework_;
  context.area_entry = &entry;
  context.sort_key_a = 4;
  const uint32_t colours[2] = {0xFFFF0000u, 0x8000FF00u};
  for (int i = 0; i < 2; ++i) {
    context.sort_key_b = i;
    // The context points at this entry, so changing it in place is enough for the next Update to
    // see the new colour. Key (4, 0) becomes opaque red and (4, 1) half-transparent green.
    entry.colors[0] = {colours[i], 0.0f};
    multi->Update(context);
  }
  multi->SetPatternByte(3);
  multi->SetSecondOpacity(0.25f);
  framework_.GetStateMachine()->SetFloat(maco::kFloatParamStyleProgress, 1.0f);
  maco::FeatureColorTable table;
  // The indexes run against the order in which the styles were added, so a table filled in
  // insertion order instead of through this map would fail the colour checks.
  table.feature_map = {{maco::MultiAreaKey(4, 1), 0}, {maco::MultiAreaKey(4, 0), 1}};

  RecordingCommitter committer(&framework_);
  // This test draws nothing and only inspects the queued item, so the buffer is passed on as
  // created.
  SmartPtr<maco::AreaParamBuffer> buffer = vitrel::MakeSmart<maco::AreaParamBuffer>();
  maco::TileBatchRecord record;
  record.buffer_set = batch_set_.get();
  record.render_style = multi.Get();
  maco::EffectLayoutFields fields;
  fields.committer = &committer;
  fields.record = &record;
  fields.param_buffer = buffer.Get();
  fields.pass_kind = 1;
  fields.framework = &framework_;
  fields.render_system = rs_.Get();
  fields.feature_colors = &table;
  maco::FeatureColorAreaEffect effect(false);
  effect.SetRenderData(&data_);
  effect.LayoutFields(&fields);
  ASSERT_EQ(1u, committer.committed.size());
  // The committer knows its items only as renderers; the cast also proves that the effect queued
  // the polygon kind.
  auto* item = dynamic_cast<maco::PolygonBatchRenderer*>(committer.committed[0].Get());
  ASSERT_NE(nullptr, item);
  maco::ColorTableMaterial* state = item->GetTableState();
  ASSERT_NE(nullptr, state);
  EXPECT_FLOAT_EQ(1.0f, state->colors[0][1]) << "green feature at index 0";
  // The alpha byte 0x80 is 128, so the table must hold 128 / 255, about 0.502.
  EXPECT_NEAR(128.0f / 255.0f, state->colors[0][3], 1e-6f);
  EXPECT_FLOAT_EQ(1.0f, state->colors[1][0]) << "red feature at index 1";
  // No feature maps to index 2, so that slot must stay fully transparent.
  EXPECT_EQ(0.0f, state->colors[2][3]);
  // The pattern byte set on the multi style comes back as the state number, and its second opacity
  // as the second alpha pair below.
  EXPECT_EQ(3, item->transition.state_number);
  // An assertion, because the next line reads element 1 and needs both pairs to exist.
  ASSERT_EQ(2u, item->transition.alpha_pairs.size());
  EXPECT_FLOAT_EQ(0.25f, item->transition.alpha_pairs[1].second);
  // One translucent feature: no blend override reached the item.
  EXPECT_EQ(0u, item->GetOverrideFlags() & maco::kOverrideBlend);
}

}  // namespace
