// Image batches over a fake render system: grouping by depth key and
// texture, index rebasing, the emitted order, the pass's states, refused
// input and the 16-bit vertex limit of one batch.
#include "map_modules/components/card_content/map_image_batch_set.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <utility>
#include <vector>

#include "canvas/card_renderers.h"
#include "map_modules/components/card_content/card_render_utils.h"
#include "map_modules/components/map_draw_batches.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

// Index buffers that keep a copy of their indexes.
class CopyingIndexBuffer : public vitrel::geometry_fakes::FakeIndexBuffer {
 public:
  vitrel::GPUOperateResult Create(const vitrel::IndexBufferDesc& desc, uint8_t** data) override {
    if (data != nullptr && *data != nullptr) {
      indexes.resize(desc.size / sizeof(uint16_t));
      memcpy(indexes.data(), *data, indexes.size() * sizeof(uint16_t));
    }
    return FakeIndexBuffer::Create(desc, data);
  }
  std::vector<uint16_t> indexes;
};

class BatchRenderSystem : public vitrel::geometry_fakes::FakeBufferRenderSystem {
 public:
  vitrel::IndexBuffer* CreateIndexBuffer() override {
    copies.push_back(new CopyingIndexBuffer());
    return copies.back();
  }
  std::vector<CopyingIndexBuffer*> copies;
};

class MapImageBatchSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rs_.Initialize(nullptr, 0));
    framework_.SetRenderSystem(&rs_);
    framework_.GetFrameRecord().layout_status.store(vitrel::kFrameStatusBusy);
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    layout_->SetQueues(&plain_, &blended_);
    textureA_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_.CreateTexture());
    textureB_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_.CreateTexture());
    vitrel::LayoutParameter::SetFrameDepthBase(&framework_, 0.0f);
  }
  void TearDown() override {
    vitrel::LayoutParameter::SetFrameDepthBase(&framework_, 0.0f);
    plain_.Clear();
    blended_.Clear();
    rs_.Destroy();
  }
  // One quad (4 vertices, 6 indexes) whose vertices carry `x`.
  void AddQuad(MapImageBatchSet* set, vitrel::Texture* texture, float x, uint32_t group = 0) {
    CardBatchVertex v[4] = {};
    for (CardBatchVertex& vertex : v) vertex.position[0] = x;
    const uint16_t indexes[6] = {0, 1, 2, 1, 2, 3};
    set->addQuads(texture, v, 4, indexes, 6, group, kCardBatchNoPreset, kCardBatchNoPreset);
  }
  void SetStates(MapImageBatchSet* set) {
    set->setRenderStates(vitrel::RasterizerDesc(), vitrel::BlendDesc(), vitrel::DepthStencilDesc());
  }
  // The queued renderers' first vertex x, in queue order.
  std::vector<float> QueuedFirstX() {
    std::vector<float> xs;
    for (size_t i = 0; i < blended_.Size(); ++i) {
      vitrel::RenderGeometry* geometry = blended_.GetAt(i)->GetRenderCommand()->GetRenderGeometry();
      auto* vb = static_cast<vitrel::geometry_fakes::FakeVertexBuffer*>(geometry->Streams().Get(0).buffer);
      float x = 0.0f;
      memcpy(&x, vb->contents.data(), sizeof x);
      xs.push_back(x);
    }
    return xs;
  }

  BatchRenderSystem rs_;
  vitrel::Framework framework_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueue<vitrel::Renderer> plain_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
  vitrel::SmartPtr<vitrel::Texture> textureA_;
  vitrel::SmartPtr<vitrel::Texture> textureB_;
};

TEST_F(MapImageBatchSetTest, QuadsOfOneTextureAndGroupBecomeOneRendererWithRebasedIndexes) {
  ResetCardDrawCounters();
  MapImageBatchSet set(false);
  SetStates(&set);
  AddQuad(&set, textureA_.Get(), 1.0f);
  AddQuad(&set, textureA_.Get(), 2.0f);
  EXPECT_EQ(1u, set.batchCount());
  EXPECT_EQ(1, set.flush(&framework_, layout_.get(), 300));
  ASSERT_EQ(1u, blended_.Size());
  ASSERT_EQ(1u, rs_.copies.size());
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}), rs_.copies[0]->indexes);
  EXPECT_EQ(300, blended_.GetAt(0)->GetOrder());
  EXPECT_EQ(1, GetCardDrawCounter(kCardCounterBatchedImageDraws));
  // The flush emptied the set and the next pass sets its states again.
  EXPECT_EQ(0u, set.batchCount());
  EXPECT_FALSE(set.statesSet());
  // The next pass starts its batch empty (its arrays are those of the
  // last pass, emptied).
  SetStates(&set);
  AddQuad(&set, textureB_.Get(), 3.0f);
  EXPECT_EQ(1, set.flush(&framework_, layout_.get(), 300));
  ASSERT_EQ(2u, rs_.copies.size());
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 2, 3}), rs_.copies[1]->indexes);
  EXPECT_EQ(3.0f, QueuedFirstX().back());
}

TEST_F(MapImageBatchSetTest, TexturesAndDepthKeysSplitBatchesAndTheHighestKeyGoesFirst) {
  MapImageBatchSet set(true);
  SetStates(&set);
  AddQuad(&set, textureA_.Get(), 1.0f);
  AddQuad(&set, textureB_.Get(), 2.0f);
  EXPECT_EQ(2u, set.batchCount());
  vitrel::LayoutParameter::SetFrameDepthBase(&framework_, 5.0f);
  AddQuad(&set, textureA_.Get(), 3.0f);
  EXPECT_EQ(3u, set.batchCount());
  // Group 1 lies above every depth base of group 0.
  vitrel::LayoutParameter::SetFrameDepthBase(&framework_, 0.0f);
  AddQuad(&set, textureA_.Get(), 4.0f, 1);
  EXPECT_EQ(4, set.flush(&framework_, layout_.get(), 300));
  const std::vector<float> xs = QueuedFirstX();
  ASSERT_EQ(4u, xs.size());
  EXPECT_EQ(4.0f, xs[0]);
  EXPECT_EQ(3.0f, xs[1]);
  // The flush restores the depth base it found.
  EXPECT_EQ(0.0f, vitrel::LayoutParameter::GetFrameDepthBase());
}

TEST_F(MapImageBatchSetTest, AFlushBeforeTheStatesKeepsTheBatchesAndBadInputAddsNothing) {
  MapImageBatchSet set(false);
  AddQuad(&set, textureA_.Get(), 1.0f);
  EXPECT_EQ(0, set.flush(&framework_, layout_.get(), 300));
  EXPECT_EQ(1u, set.batchCount());
  EXPECT_EQ(0, set.flush(nullptr, layout_.get(), 300));
  SetStates(&set);
  EXPECT_EQ(1, set.flush(&framework_, layout_.get(), 300));

  CardBatchVertex v[4] = {};
  const uint16_t good[6] = {0, 1, 2, 1, 2, 3};
  const uint16_t past[3] = {0, 1, 4};
  struct Case {
    vitrel::Texture* texture;
    uint32_t vertexCount;
    const uint16_t* indexes;
    uint32_t indexCount;
  };
  const Case cases[] = {
      {nullptr, 4, good, 6},          // no texture
      {textureA_.Get(), 4, good, 0},  // no indexes
      {textureA_.Get(), 0, good, 6},  // no vertices
      {textureA_.Get(), 4, good, 4},  // not whole triangles
      {textureA_.Get(), 4, past, 3},  // an index past the vertices
  };
  for (const Case& c : cases) {
    set.addQuads(c.texture, v, c.vertexCount, c.indexes, c.indexCount, 0, kCardBatchNoPreset, kCardBatchNoPreset);
    EXPECT_EQ(0u, set.batchCount());
  }
}

TEST_F(MapImageBatchSetTest, ABatchNeverPassesTheSixteenBitVertexLimit) {
  MapImageBatchSet set(false);
  SetStates(&set);
  const uint32_t n = 30000;
  std::vector<CardBatchVertex> vertices(n);
  const uint16_t indexes[3] = {0, 1, static_cast<uint16_t>(n - 1)};
  for (int i = 0; i < 3; ++i) {
    set.addQuads(textureA_.Get(), vertices.data(), n, indexes, 3, 0, kCardBatchNoPreset, kCardBatchNoPreset);
  }
  EXPECT_EQ(2u, set.batchCount());
  // One call larger than a batch is refused.
  std::vector<CardBatchVertex> huge(kCardBatchMaxVertices + 1);
  set.addQuads(textureB_.Get(), huge.data(), kCardBatchMaxVertices + 1, indexes, 3, 0, kCardBatchNoPreset,
               kCardBatchNoPreset);
  EXPECT_EQ(2u, set.batchCount());
  EXPECT_EQ(2, set.flush(&framework_, layout_.get(), 300));
  ASSERT_EQ(2u, rs_.copies.size());
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 29999, 30000, 30001, 59999}), rs_.copies[0]->indexes);
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 29999}), rs_.copies[1]->indexes);
}

// A flush keeps the entries of the keys and textures it drew, emptied, so
// that the next pass adds to them; entries a pass left unused go at its
// flush, and kept entries draw only what their pass added.
TEST_F(MapImageBatchSetTest, AFlushKeepsTheEntriesItDrewAndDropsTheUnusedOnes) {
  MapImageBatchSet set(false);
  const struct {
    std::vector<std::pair<vitrel::Texture*, uint32_t>> quads;  // texture, group
    size_t drawn;
    size_t kept;
    const char* what;
  } passes[] = {
      {{{textureA_.Get(), 0}, {textureB_.Get(), 0}, {textureA_.Get(), 1}}, 3, 3, "three entries drawn and kept"},
      {{{textureA_.Get(), 0}, {textureB_.Get(), 0}, {textureA_.Get(), 1}}, 3, 3, "the same pass again"},
      {{{textureA_.Get(), 0}}, 1, 1, "the entries the pass left unused go"},
      {{}, 0, 1, "a pass without quads flushes nothing and keeps the set"},
      {{{textureB_.Get(), 2}}, 1, 1, "a new entry, the old one unused"},
  };
  for (const auto& pass : passes) {
    blended_.Clear();
    SetStates(&set);
    float x = 1.0f;
    for (const auto& quad : pass.quads) AddQuad(&set, quad.first, x++, quad.second);
    EXPECT_EQ(static_cast<int32_t>(pass.drawn), set.flush(&framework_, layout_.get(), 300)) << pass.what;
    EXPECT_EQ(pass.drawn, blended_.Size()) << pass.what;
    EXPECT_EQ(pass.kept, set.keptEntries()) << pass.what;
    EXPECT_EQ(0u, set.batchCount()) << pass.what << ": a flushed set holds no batch";
  }
  // A kept entry's batch holds what its pass added only.
  blended_.Clear();
  SetStates(&set);
  AddQuad(&set, textureB_.Get(), 9.0f, 2);
  ASSERT_EQ(1, set.flush(&framework_, layout_.get(), 300));
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 2, 3}), rs_.copies.back()->indexes);
  EXPECT_EQ((std::vector<float>{9.0f}), QueuedFirstX());
}

// A card batch of one draw pass: the images its cards put in draw through
// the image batch renderer, one draw call per texture; an empty batch, or
// one without a layout, draws nothing.
TEST_F(MapImageBatchSetTest, ACardBatchDrawsItsCardsImagesOneCallPerTexture) {
  CardBatch batch;
  EXPECT_EQ(nullptr, batch.images()) << "closed";
  batch.begin();
  ASSERT_NE(nullptr, batch.images());
  EXPECT_FALSE(batch.submit(layout_.get(), 7)) << "no images";
  batch.add({this, 0});
  AddQuad(batch.images(), textureA_.Get(), 1.0f);
  AddQuad(batch.images(), textureB_.Get(), 2.0f);
  AddQuad(batch.images(), textureA_.Get(), 3.0f);
  EXPECT_FALSE(batch.submit(nullptr, 7));
  ASSERT_TRUE(batch.submit(layout_.get(), 7));
  EXPECT_EQ(2, batch.getSubmittedDraws());
  ASSERT_EQ(2u, blended_.Size());
  for (size_t i = 0; i < blended_.Size(); ++i) {
    EXPECT_NE(nullptr, dynamic_cast<canvas_2d::CardImageBatchRenderer*>(blended_.GetAt(i))) << i;
  }
  batch.end();
  EXPECT_EQ(1u, batch.entries().size());
  // The next pass starts empty.
  batch.begin();
  EXPECT_TRUE(batch.entries().empty());
  EXPECT_FALSE(batch.submit(layout_.get(), 7));
  batch.end();
}

}  // namespace
}  // namespace veld
