// The batches a lane grid resource cuts after a build: groups by drawing
// kind, draw groups by draw key (marked elements apart, in the second
// pass), indexes moved by each element's first vertex, the vertex blocks,
// oversized elements, and the low-level navigation kind.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "map_lane/render/grid/lane_mesh_batch.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_batch_split.h"
#include "map_lane/render/tests/lane_builder_fixture.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace lane {
namespace {

using builder_test::BuilderFixture;
using builder_test::Kind;
using builder_test::Quad;
using veld::lnds::LndsTile;

// Every quad has main key 71012, four vertices and six indexes, so the counts and offsets expected
// below are multiples of 4 and 6. What sets two quads apart is the sub key, the id, the lit form,
// which also passes normals, and the mark set on the builder around the call.
LaneElementRecord* SubmitQuad(LRHDCreator& b, uint32_t subKey, uint64_t id, bool lit) {
  Quad q;
  uint32_t mainKey = 71012;
  uint32_t sub = subKey;
  if (lit) {
    return b.SubmitLitElement(q.positions.data(), q.textures.data(), q.normals.data(), 4, q.indexes.data(), 6, mainKey,
                              sub, 3, false, false, id, nullptr, nullptr, 0);
  }
  return b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, sub, 3, false,
                              false, id, nullptr);
}

// The offset is in bytes from the start of the vertex block, while indexing the result steps by
// whole T: pass one of the batch's offset fields and then index by vertex.
template <typename T>
const T* At(const CZvLaneMeshBatch& batch, size_t offset) {
  return reinterpret_cast<const T*>(batch.vertexBytes.data() + offset);
}

// Four quads are submitted as elements 0 to 3: plain with sub key 1, lit, plain with sub key 2,
// plain with sub key 1 again. The order mixes kinds and keys on purpose, so that batch, draw group
// and vertex order each differ from submission order.
TEST_F(BuilderFixture, ElementsFillBatchesByKindWithTheirIndexesMoved) {
  ASSERT_TRUE(BuildWith(
      [](LRHDCreator& b) {
        LaneElementRecord* first = SubmitQuad(b, 1, 5, false);
        ASSERT_NE(first, nullptr);
        first->flags |= kLaneElemBatchBit2 | kLaneElemBatchBit7;  // the fill clears them
        ASSERT_NE(SubmitQuad(b, 1, 5, true), nullptr);
        ASSERT_NE(SubmitQuad(b, 2, 5, false), nullptr);
        ASSERT_NE(SubmitQuad(b, 1, 5, false), nullptr);
      },
      kLaneRenderModeFull, true));
  const auto& batches = resource_->GetBatches();
  // The lit elements' batch comes before the plain ones'.
  ASSERT_EQ(batches.size(), 2u);
  const CZvLaneMeshBatch& lit = *batches[0];
  EXPECT_EQ(lit.elements, std::vector<uint32_t>{1});
  EXPECT_TRUE(lit.hasNormals);
  // The normals start right behind the positions of the batch's four vertices.
  EXPECT_EQ(lit.normalOffset, 4 * kLanePositionBytes);
  EXPECT_FLOAT_EQ(At<LaneFloat3>(lit, lit.normalOffset)[0].y, -1.0f);

  const CZvLaneMeshBatch& plain = *batches[1];
  // The batch lists its elements in submission order, although their vertices are laid out group
  // by group: 0, 3, then 2.
  EXPECT_EQ(plain.elements, (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_FALSE(plain.hasNormals);
  EXPECT_FALSE(plain.wideIndexes);
  // Three quads: 3 * 4 vertices and 3 * 6 indexes.
  EXPECT_EQ(plain.vertexCount, 12u);
  EXPECT_EQ(plain.indexCount, 18u);
  // Two draw keys: elements 0 and 3 share one, 2 has its own.
  ASSERT_EQ(plain.groups.size(), 2u);
  EXPECT_EQ(plain.groups[0].elements, (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(plain.groups[0].firstIndex, 0u);
  EXPECT_EQ(plain.groups[0].indexCount, 12u);
  // The groups lie end to end in the index block: two quads fill indexes 0 to 11, so the second
  // group starts at 12.
  EXPECT_EQ(plain.groups[1].firstIndex, 12u);
  EXPECT_EQ(plain.groups[1].indexCount, 6u);
  EXPECT_FALSE(plain.groups[0].secondPass);
  // Element 3 follows element 0 in the vertices: its indexes move by 4.
  const std::vector<LaneElementRecord>& records = resource_->GetBuilt().records;
  EXPECT_EQ(records[3].firstVertex, 4u);
  EXPECT_EQ(records[3].firstIndex, 6u);
  // Element 2 was submitted before element 3 but comes after the whole first group, so 4 + 4
  // vertices precede it.
  EXPECT_EQ(records[2].firstVertex, 8u);
  EXPECT_EQ(records[2].drawGroupIndex, 1u);
  EXPECT_EQ(records[3].batchIndex, 1u);
  EXPECT_EQ(records[1].batchIndex, 0u);
  EXPECT_EQ(records[1].form, kLaneElementFormPlain);
  EXPECT_EQ(records[0].flags & (kLaneElemBatchBit2 | kLaneElemBatchBit7), 0u);
  const auto* indexes = reinterpret_cast<const uint16_t*>(plain.indexBytes.data());
  // The quad's own indexes 0, 1, 2, 0, 2, 3 each grow by element 3's first vertex, 4. They are the
  // second six of the group, hence the range from 6 to 12.
  EXPECT_EQ(std::vector<uint16_t>(indexes + 6, indexes + 12), (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));
  // The first group's indexes run from 0 to 7; the integer division rounds the middle down to 3.
  EXPECT_EQ(plain.groups[0].centreIndex, (0u + 7u) / 2);
  // Texture (u, v, layer) and the channels: fade from the third texture
  // value, one, second 0.
  EXPECT_FLOAT_EQ(At<LaneFloat3>(plain, plain.textureOffset)[0].x, 0.25f);
  EXPECT_FLOAT_EQ(At<LaneFloat3>(plain, plain.textureOffset)[0].y, 0.75f);
  // Channels are stored one after another, not interleaved per vertex: each takes 12 floats, so 0,
  // 12 and 24 are the first vertex's values in the first three channels.
  const float* fade = At<float>(plain, plain.channelOffset);
  EXPECT_FLOAT_EQ(fade[0], 0.5f);
  EXPECT_FLOAT_EQ(fade[12], 1.0f);
  EXPECT_FLOAT_EQ(fade[24], 0.0f);
  // Positions, texture triples and four channels per vertex.
  EXPECT_EQ(plain.vertexBytes.size(), 12 * (12 + 12 + 16u));
}

TEST_F(BuilderFixture, MarkedElementsAndFlaggedLinksAreKeptApart) {
  resource_ = MakeResource(kLaneRenderModeFull);
  LndsTile tile;
  veld::lnds::LaneGroup group{};
  // The group's link id carries the direction bit while the quad is submitted with plain 9. The
  // element must still get the flag, so the bit may not take part in matching the ids.
  group.linkId = 9 | kLaneLinkDirectionBit;
  tile.laneGroups.push_back(group);
  LaneCreatorTable table{};
  // An ASSERT that fails in here leaves only the creator, not the test body; the checks after the
  // build still run.
  table[static_cast<size_t>(Kind::kLaneSurface)] = [](LRHDCreator& b, LndsTile&) {
    ASSERT_NE(SubmitQuad(b, 1, 9, false), nullptr);
    // The mark holds for what is submitted until it is switched off again, so just the second quad
    // gets it.
    b.SetMarked(true);
    ASSERT_NE(SubmitQuad(b, 1, 10, false), nullptr);
    b.SetMarked(false);
  };
  ASSERT_TRUE(Build(tile, resource_, table, 15));
  // The mark splits draw groups, not batches: both quads share one batch.
  ASSERT_EQ(resource_->GetBatches().size(), 1u);
  const CZvLaneMeshBatch& batch = *resource_->GetBatches()[0];
  ASSERT_EQ(batch.groups.size(), 2u);
  EXPECT_FALSE(batch.groups[0].secondPass);
  EXPECT_TRUE(batch.groups[1].secondPass);
  // Both quads have the same style keys, so the second pass offset is the whole difference between
  // their draw keys.
  EXPECT_EQ(batch.groups[1].key, batch.groups[0].key + kLaneDrawKeySecondPass);
  const std::vector<LaneElementRecord>& records = resource_->GetBuilt().records;
  EXPECT_NE(records[0].flags & kLaneElemFlaggedLink, 0u);
  EXPECT_EQ(records[1].flags & kLaneElemFlaggedLink, 0u);
}

// A 16-bit index reaches vertex 65535 at most, so an element of 70000 vertices cannot be drawn
// with narrow indexes. It is submitted between two quads of the same keys to show what it does to
// the batches around it.
TEST_F(BuilderFixture, AnOversizedElementGetsAWideBatchOrNoneWithoutWideIndexes) {
  constexpr int32_t kLarge = 70000;
  for (bool wide : {true, false}) {
    resource_ = MakeResource(kLaneRenderModeFull);
    resource_->SetWideIndexes(wide);
    LndsTile tile;
    tile.laneGroups.emplace_back();
    LaneCreatorTable table{};
    table[static_cast<size_t>(Kind::kLaneSurface)] = [](LRHDCreator& b, LndsTile&) {
      ASSERT_NE(SubmitQuad(b, 1, 1, false), nullptr);
      std::vector<LaneFloat3> positions(kLarge, LaneFloat3{1.0f, 1.0f, 0.0f});
      std::vector<LaneFloat4> textures(kLarge, LaneFloat4{0.0f, 0.0f, 0.0f, 0.0f});
      // The last index, 69999, is the one that does not fit 16 bits; the triangle has no area,
      // which is no matter here since only counts and widths are checked.
      std::vector<uint32_t> indexes{0, 1, kLarge - 1};
      uint32_t mainKey = 71012;
      uint32_t subKey = 1;
      // The submission succeeds in both rounds: an element too large for narrow indexes is left
      // out when batches are cut, not refused by the builder.
      ASSERT_NE(b.SubmitPlainElement(positions.data(), textures.data(), kLarge, indexes.data(), 3, mainKey, subKey, 3,
                                     false, false, 1, nullptr),
                nullptr);
      ASSERT_NE(SubmitQuad(b, 1, 1, false), nullptr);
    };
    ASSERT_TRUE(Build(tile, resource_, table, 15));
    const auto& batches = resource_->GetBatches();
    // With wide indexes the batches are quad, large element, quad. Without them the large one is
    // missing, yet the two quads still do not merge into one batch.
    ASSERT_EQ(batches.size(), wide ? 3u : 2u) << "wide " << wide;
    if (wide) {
      EXPECT_TRUE(batches[1]->wideIndexes);
      EXPECT_EQ(batches[1]->vertexCount, static_cast<uint32_t>(kLarge));
      const auto* indexes = reinterpret_cast<const uint32_t*>(batches[1]->indexBytes.data());
      // The large element is alone in its batch and starts at vertex 0, so its indexes are not
      // moved.
      EXPECT_EQ(indexes[2], static_cast<uint32_t>(kLarge - 1));
    }
    for (const auto& batch : batches) {
      // Allowing wide indexes on the resource does not widen the quads' batches.
      if (batch->vertexCount < kLarge) EXPECT_FALSE(batch->wideIndexes);
    }
  }
}

// The only difference in kind between the two quads is the state entry passed with the second. It
// sends that element to a model batch, which comes before the surface batch although it was
// submitted later.
TEST_F(BuilderFixture, LowLevelResourcesPutStatedElementsIntoModelBatches) {
  ASSERT_TRUE(BuildWith(
      [](LRHDCreator& b) {
        ASSERT_NE(SubmitQuad(b, 1, 1, false), nullptr);
        Quad q;
        uint32_t mainKey = 71012;
        uint32_t subKey = 1;
        LaneElementStateEntry state;
        state.state = 3;
        ASSERT_NE(b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, subKey,
                                       3, false, false, 2, &state),
                  nullptr);
      },
      kLaneRenderModeLowLevel));
  const auto& batches = resource_->GetBatches();
  ASSERT_EQ(batches.size(), 2u);
  auto* model = dynamic_cast<CZvLaneModelMeshBatch*>(batches[0].Get());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->elements, std::vector<uint32_t>{1});
  // The model group's two zeroed channels follow the texture triple.
  EXPECT_EQ(model->channelOffset, model->textureOffset + 4 * 12u);
  // Per vertex 12 bytes of position, 12 of texture and two channels of 4 bytes: 4 * 32 = 128
  // bytes.
  EXPECT_EQ(model->vertexBytes.size(), 4 * (12 + 12 + 8u));
  EXPECT_EQ(model->intChannels[1].size(), 4u);
  EXPECT_EQ(batches[1]->elements, std::vector<uint32_t>{0});
  // In this mode the surface batch has no channels: the offset stays 0 and the block ends after
  // the texture triples.
  EXPECT_EQ(batches[1]->channelOffset, 0u);
  EXPECT_EQ(batches[1]->vertexBytes.size(), 4 * (12 + 12u));
}

TEST(LaneMeshBatch, AnEmptyResourceCutsNothingAndUploadsNeedARenderSystem) {
  auto resource = vitrel::MakeSmart<CZvLRFullResource>();
  EXPECT_FALSE(resource->BuildBatches());
  EXPECT_TRUE(resource->GetBatches().empty());
  auto batch = vitrel::MakeSmart<CZvLaneSurfaceMeshBatch>();
  batch->vertexBytes.assign(12, 0);
  // A refused upload must leave the bytes in place, since they are the only copy a later upload
  // could use.
  EXPECT_FALSE(batch->Upload(nullptr));
  EXPECT_EQ(batch->vertexBytes.size(), 12u);
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

using vitrel::geometry_fakes::FakeBufferRenderSystem;

// Surface batches keep their CPU indexes after the upload (the fill's
// second copy is made from them), model batches free them; both free the
// vertex bytes, and the index width follows the batch.
TEST(LaneMeshBatch, UploadsMakeBuffersOfTheBatchesIndexWidth) {
  FakeBufferRenderSystem renderSystem;
  struct Case {
    bool model;
    bool wide;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    vitrel::SmartPtr<CZvLaneMeshBatch> batch;
    if (c.model) {
      batch = vitrel::MakeSmart<CZvLaneModelMeshBatch>();
    } else {
      batch = vitrel::MakeSmart<CZvLaneSurfaceMeshBatch>();
    }
    batch->vertexBytes.assign(48, 1);
    // Three indexes in either width: 12 bytes wide, 6 bytes narrow.
    batch->indexBytes.assign(c.wide ? 12 : 6, 0);
    batch->wideIndexes = c.wide;
    batch->cpuBytes = 48 + static_cast<int64_t>(batch->indexBytes.size());
    ASSERT_TRUE(batch->Upload(&renderSystem));
    ASSERT_NE(batch->GetIndexBuffer(), nullptr);
    EXPECT_EQ(batch->GetIndexBuffer()->GetIndexSize(), c.wide ? 4u : 2u);
    EXPECT_EQ(batch->GetVertexBuffer()->GetSize(), 48u);
    EXPECT_TRUE(batch->vertexBytes.empty());
    EXPECT_EQ(batch->indexBytes.empty(), c.model);
    EXPECT_EQ(batch->gpuBytes, 48 + (c.wide ? 12 : 6));
    // A second upload makes nothing new.
    const size_t made = renderSystem.vertex_buffers.size();
    // The vertex bytes are already gone here, so success has to come from the buffers that exist,
    // not from the data.
    EXPECT_TRUE(batch->Upload(&renderSystem));
    EXPECT_EQ(renderSystem.vertex_buffers.size(), made);
    batch->ReleaseBuffers();
    EXPECT_EQ(batch->GetVertexBuffer(), nullptr);
    EXPECT_EQ(batch->gpuBytes, 0);
  }
}

// The render system cannot make the first vertex buffer: the batch keeps
// its bytes and makes the buffer at the next upload.
class FailingOnceRenderSystem : public FakeBufferRenderSystem {
 public:
  class InvalidVertexBuffer : public vitrel::geometry_fakes::FakeVertexBuffer {
   public:
    bool IsValid() const override { return false; }
  };
  // The failure is a buffer object that reports itself invalid, not a null pointer, so the upload
  // has to ask IsValid() to notice it. Each failing call uses up one of `failures`; after that the
  // fake's normal buffers are made.
  vitrel::VertexBuffer* CreateVertexBuffer() override {
    if (failures > 0) {
      --failures;
      return new InvalidVertexBuffer();
    }
    return FakeBufferRenderSystem::CreateVertexBuffer();
  }
  int failures = 1;
};

TEST(LaneMeshBatch, AVertexBufferThatCouldNotBeMadeIsMadeAtTheNextUpload) {
  FailingOnceRenderSystem renderSystem;
  auto batch = vitrel::MakeSmart<CZvLaneSurfaceMeshBatch>();
  batch->vertexBytes.assign(24, 1);
  batch->indexBytes.assign(6, 0);
  EXPECT_FALSE(batch->Upload(&renderSystem));
  // The invalid buffer is not kept; otherwise the next upload would take it for a finished one and
  // make nothing.
  EXPECT_EQ(batch->GetVertexBuffer(), nullptr);
  EXPECT_EQ(batch->vertexBytes.size(), 24u);
  EXPECT_TRUE(batch->Upload(&renderSystem));
  EXPECT_NE(batch->GetVertexBuffer(), nullptr);
  EXPECT_TRUE(batch->vertexBytes.empty());
}

}  // namespace
}  // namespace lane
