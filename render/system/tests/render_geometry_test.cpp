/*
 * Covers the draw description from its parts up: element counts, draw ranges with their textures,
 * vertex and index streams, pooled render commands, and the functions that create buffers and
 * textures. Most checks are about ownership. They compare reference counts, where kRefCountBias
 * stands for a single reference and every further holder adds one, or read the live count of the
 * fakes, which must fall back to zero once all holders let go. The tests that read the live count
 * therefore depend on earlier tests leaving no fake alive.
 */
#include "render/system/render_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/system/shader.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace vitrel {
namespace {

using geometry_fakes::FakeBufferRenderSystem;
using geometry_fakes::FakeIndexBuffer;
using geometry_fakes::FakeTexture;
using geometry_fakes::FakeVertexBuffer;
using geometry_fakes::LiveBuffers;

// A buffer of `size` bytes as a test's own reference.
FakeVertexBuffer* MakeVertexBuffer(uint32_t size) {
  // The caller receives the creation reference and has to adopt it; a SmartPtr built from the
  // plain pointer would add a second one. Create is called because it stores the description that
  // streams later take their size from. The slot holds null, so the contents start as zeros.
  FakeVertexBuffer* buffer = new FakeVertexBuffer();
  uint8_t* none = nullptr;
  VertexBufferDesc desc;
  desc.size = size;
  buffer->Create(desc, &none);
  return buffer;
}

TEST(PrimitiveElementCountTest, CountPerPrimitiveType) {
  struct Case {
    int32_t type;
    uint32_t primitives;
    uint32_t elements;
  };
  // For n primitives the rules are 3n, n + 2, 2n, n, n + 1 and n in table order, and 0 for an
  // unknown type. Without saturation, 0x60000000 triangles would wrap to 0x20000000 elements, and
  // the strip's UINT32_MAX + 2 would wrap to 1.
  const Case cases[] = {
      {kPrimitiveTriangles, 4, 12},
      {kPrimitiveTriangleStrip, 2, 4},
      {kPrimitiveLines, 3, 6},
      {kPrimitiveLineLoop, 5, 5},
      {kPrimitiveLineStrip, 5, 6},
      {kPrimitivePoints, 7, 7},
      {6, 10, 0},
      {-1, 10, 0},
      // Huge counts saturate rather than wrap to a small draw.
      {kPrimitiveTriangles, 0x60000000u, UINT32_MAX},
      {kPrimitiveTriangleStrip, UINT32_MAX, UINT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrimitiveElementCount(c.type, c.primitives), c.elements) << "type " << c.type;
  }
}

TEST(RenderGeometryTest, PartCountAndCapacity) {
  // Asking for no parts still gives one, so Part(0) exists in every geometry.
  SmartPtr<RenderGeometry> none = MakeSmart<RenderGeometry>(0);
  EXPECT_EQ(none->PartCount(), 1);
  EXPECT_EQ(none->PartCapacity(), 1);
  // A new box is inverted, minimum above maximum, which marks it as empty.
  EXPECT_GT(none->Box().minimum.x, none->Box().maximum.x);

  // The constructor's argument sets the capacity; the count stays at 1 until SetPartCount.
  SmartPtr<RenderGeometry> g = MakeSmart<RenderGeometry>(4);
  EXPECT_EQ(g->PartCount(), 1);
  EXPECT_EQ(g->PartCapacity(), 4);

  g->SetPartCount(3);
  // The last argument is the part number. Part 2 gets non-default values so that the reset below
  // is visible.
  g->SetIndexRange(kPrimitiveLines, 7, 9, 11, 2);
  g->Part(2).instance_count = 5;
  // Fewer parts: capacity kept, the parts in use reset.
  g->SetPartCount(3);
  EXPECT_EQ(g->PartCapacity(), 4);
  EXPECT_EQ(g->Part(2).primitive_type, 0);
  EXPECT_EQ(g->Part(2).first_index, 0u);
  EXPECT_EQ(g->Part(2).instance_count, 1u);

  g->SetArrayRange(kPrimitiveTriangleStrip, 4, 2, 0);
  // Nine exceeds the capacity of 4, so the list grows, and the range just set on part 0 is gone.
  // SetPartCount therefore has to come before the parts are filled.
  g->SetPartCount(9);
  EXPECT_EQ(g->PartCount(), 9);
  EXPECT_EQ(g->PartCapacity(), 9);
  EXPECT_EQ(g->Part(0).arrays, 0);
  EXPECT_EQ(g->Part(0).primitive_count, 0u);
}

TEST(RenderGeometryTest, RangesAndTextures) {
  SmartPtr<RenderGeometry> g = MakeSmart<RenderGeometry>(2);
  g->SetPartCount(2);
  g->SetArrayRange(kPrimitiveTriangleStrip, 4, 2, 0);
  // After the type come first vertex 100, first index 6, three primitives and part 1.
  g->SetIndexRange(kPrimitiveTriangles, 100, 6, 3, 1);
  const DrawPart& a = g->Part(0);
  EXPECT_EQ(a.arrays, 1);
  EXPECT_EQ(a.primitive_type, kPrimitiveTriangleStrip);
  EXPECT_EQ(a.first_vertex, 4u);
  EXPECT_EQ(a.primitive_count, 2u);
  EXPECT_EQ(a.instance_count, 1u);
  const DrawPart& b = g->Part(1);
  EXPECT_EQ(b.arrays, 0);
  EXPECT_EQ(b.first_vertex, 100u);
  EXPECT_EQ(b.first_index, 6u);
  EXPECT_EQ(b.primitive_count, 3u);

  {
    SmartPtr<FakeTexture> t1 = MakeSmart<FakeTexture>();
    SmartPtr<FakeTexture> t2 = MakeSmart<FakeTexture>();
    Texture* list[] = {t1.Get(), nullptr, t2.Get()};
    // The null entry is dropped rather than kept as a gap, so three pointers become two textures.
    g->SetPartTextures(list, 3, 1);
    ASSERT_EQ(g->Part(1).textures.size(), 2u);
    EXPECT_EQ(t1->GetRefCount(), kRefCountBias + 1);
    Texture* other[] = {t2.Get()};
    // The new list replaces the old one: t1 loses the part's reference, while t2, present in both,
    // still has just one from the part.
    g->SetPartTextures(other, 1, 1);
    EXPECT_EQ(t1->GetRefCount(), kRefCountBias);
    EXPECT_EQ(t2->GetRefCount(), kRefCountBias + 1);
  }
  // The part holds the last texture alive until the part is reset.
  EXPECT_EQ(LiveBuffers(), 1);
  // Setting the same count again still resets the parts, which drops the texture that outlived the
  // block above.
  g->SetPartCount(2);
  EXPECT_EQ(LiveBuffers(), 0);
}

TEST(VertexStreamListTest, BufferReferencesFollowTheStreams) {
  SmartPtr<FakeVertexBuffer> a = SmartPtr<FakeVertexBuffer>::Adopt(MakeVertexBuffer(96));
  SmartPtr<FakeVertexBuffer> b = SmartPtr<FakeVertexBuffer>::Adopt(MakeVertexBuffer(48));
  SmartPtr<RenderGeometry> g = MakeSmart<RenderGeometry>(1);
  // One buffer feeds both streams, interleaved at a stride of 20. Each stream takes its own
  // reference, so the count reaches bias + 2 with the test's own.
  VertexBuffer* buffers[] = {a.Get(), a.Get()};
  const uint32_t strides[] = {20, 20};
  const uint32_t offsets[] = {0, 12};
  g->SetVertexStreamsSimple(buffers, strides, offsets, 2);

  const VertexStreamList& s = g->Streams();
  ASSERT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Source(), kStreamSourceBuffer);
  EXPECT_EQ(s.Get(1).buffer, a.Get());
  // No size was passed in; it comes from the buffer's description.
  EXPECT_EQ(s.Get(1).size, 96u);
  EXPECT_EQ(s.Get(1).stride, 20u);
  EXPECT_EQ(s.Get(1).offset, 12u);
  EXPECT_EQ(s.Get(1).state, 0);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 2);

  // Replacing a stream's buffer moves the reference.
  g->Streams().SetStream(b.Get(), 12, 0, 1);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
  EXPECT_EQ(b->GetRefCount(), kRefCountBias + 1);

  // Layout changes keep the buffer.
  g->Streams().SetStreamLayout(24, 8, 4, 1);
  EXPECT_EQ(s.Get(1).buffer, b.Get());
  EXPECT_EQ(s.Get(1).size, 24u);

  const uint32_t element[4] = {1, 2, 3, 4};
  // Without a buffer the stream carries one constant element of four 32-bit values, hence size and
  // stride 16, and state -1 marks it.
  g->Streams().ClearStream(element, 1);
  EXPECT_EQ(s.Get(1).buffer, nullptr);
  EXPECT_EQ(s.Get(1).size, 16u);
  EXPECT_EQ(s.Get(1).stride, 16u);
  EXPECT_EQ(s.Get(1).state, -1);
  EXPECT_EQ(s.Get(1).element[3], 4u);
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);

  // Growing the list releases what the old records held.
  g->Streams().Resize(5);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  EXPECT_EQ(s.Capacity(), 5);

  g->SetVertexStreamsSimple(buffers, strides, offsets, 2);
  g->Reset(1);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  EXPECT_EQ(s.Count(), 0);
  EXPECT_EQ(s.Source(), kStreamSourceNone);
}

TEST(VertexStreamListTest, ClientStreams) {
  const float quad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  SmartPtr<RenderGeometry> g = MakeSmart<RenderGeometry>(1);
  const void* data[] = {quad};
  const uint32_t sizes[] = {sizeof(quad)};
  const uint32_t strides[] = {12};
  // A null offset array means offset 0 for every stream. The geometry keeps the pointer to quad
  // without copying, so the array must outlive its use.
  g->SetVertexStreams(data, sizes, strides, nullptr, 1);
  g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
  const VertexStreamList& s = g->Streams();
  EXPECT_EQ(s.Source(), kStreamSourceClient);
  EXPECT_EQ(s.Get(0).data, quad);
  EXPECT_EQ(s.Get(0).size, 48u);
  EXPECT_EQ(s.Get(0).offset, 0u);
  // Two strip triangles need 2 + 2 = 4 vertices, which matches the quad's 48 bytes at 12 per
  // vertex.
  EXPECT_EQ(PrimitiveElementCount(g->Part(0).primitive_type, g->Part(0).primitive_count), 4u);
}

TEST(IndexStreamTest, SourcesAndCounts) {
  IndexStream s;
  EXPECT_EQ(s.GetIndexSize(), 2);
  EXPECT_EQ(s.GetSource(), kStreamSourceNone);

  const uint16_t values[6] = {0, 1, 2, 2, 1, 3};
  struct Case {
    const void* data;
    uint32_t size;
    uint8_t index_size;
    uint32_t count;
    uint8_t index_size_after;
    uint8_t source;
  };
  // The count is size divided by index size: 12 / 2 = 6 and 12 / 4 = 3. Null data or size 0 resets
  // the stream, index size included. The row before them leaves index size 0, so the 2 they expect
  // is a real reset and not a leftover.
  const Case cases[] = {
      {values, 12, 2, 6, 2, kStreamSourceClient}, {values, 12, 4, 3, 4, kStreamSourceClient},
      {values, 12, 0, 0, 0, kStreamSourceClient},  // index size 0: count 0, no division
      {nullptr, 12, 4, 0, 2, kStreamSourceNone},  {values, 0, 4, 0, 2, kStreamSourceNone},
  };
  for (const Case& c : cases) {
    s.SetIndexData(c.data, c.size, c.index_size);
    EXPECT_EQ(s.GetCount(), c.count) << "size " << c.size << " index size " << int(c.index_size);
    EXPECT_EQ(s.GetIndexSize(), c.index_size_after);
    EXPECT_EQ(s.GetSource(), c.source);
  }
  // The explicit count of 4 is used as it is, although 12 bytes would hold six 2-byte indices.
  s.SetIndexDataCount(values, 12, 2, 4);
  EXPECT_EQ(s.GetCount(), 4u);

  SmartPtr<FakeIndexBuffer> buffer = MakeSmart<FakeIndexBuffer>();
  IndexBufferDesc desc;
  desc.size = 24;
  desc.index_size = 4;
  buffer->Create(desc, nullptr);
  s.SetIndexBuffer(buffer.Get());
  EXPECT_EQ(s.GetSource(), kStreamSourceBuffer);
  // Size and index size come from the buffer's description: 24 / 4 = 6.
  EXPECT_EQ(s.GetCount(), 6u);
  EXPECT_EQ(s.GetIndexSize(), 4);
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(buffer->GetRefCount(), kRefCountBias + 1);
  // New numbers, same count: 12 / 2 is again 6. Only the format changes, and the buffer stays
  // bound.
  s.SetIndexFormat(12, 2);
  EXPECT_EQ(s.GetCount(), 6u);
  EXPECT_EQ(s.GetBuffer(), buffer.Get());

  // Client data replaces the buffer and gives its reference back.
  s.SetIndexData(values, 12, 2);
  EXPECT_EQ(buffer->GetRefCount(), kRefCountBias);
  EXPECT_EQ(s.GetBuffer(), nullptr);

  s.SetIndexBuffer(buffer.Get());
  // Setting null releases the buffer and returns the stream to its initial state, with index size
  // 2.
  s.SetIndexBuffer(nullptr);
  EXPECT_EQ(buffer->GetRefCount(), kRefCountBias);
  EXPECT_EQ(s.GetSource(), kStreamSourceNone);
  EXPECT_EQ(s.GetIndexSize(), 2);
  EXPECT_EQ(s.GetSize(), 0u);
}

class RenderCommandTest : public ::testing::Test {
 protected:
  testing_support::BareRenderSystem rs_;
};

TEST_F(RenderCommandTest, PoolKeepsUnsharedPartsAndDropsSharedOnes) {
  RenderCommand* command = rs_.CreateRenderObject();
  ASSERT_NE(command, nullptr);
  RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  EXPECT_EQ(geometry, command->GetOrCreateRenderGeometry());
  ShaderParameterSet* set = command->GetShaderParameterSet();
  // A plain bias means the command is the sole holder, which is what lets the pool keep the set.
  EXPECT_EQ(set->GetRefCount(), kRefCountBias);
  geometry->SetPartCount(3);
  geometry->SetArrayRange(kPrimitiveLines, 1, 2, 2);
  set->dirty = 1;
  command->SetMode(RenderCommand::kModeProgram);

  // Back to the pool: the geometry nobody else holds is reset to one part and
  // kept, and so is the parameter set.
  command->Release();
  RenderCommand* again = rs_.CreateRenderObject();
  // Getting the same object back is what makes the following checks meaningful, since they look
  // for state carried through the pool.
  ASSERT_EQ(again, command);
  EXPECT_EQ(again->GetRenderGeometry(), geometry);
  EXPECT_EQ(geometry->PartCount(), 1);
  // The capacity of 3 survives the reset, so a later draw with up to three parts needs no new
  // storage.
  EXPECT_EQ(geometry->PartCapacity(), 3);
  EXPECT_EQ(again->PeekShaderParameterSet(), set);
  EXPECT_EQ(set->dirty, 0);
  EXPECT_EQ(again->GetMode(), RenderCommand::kModeTechnique);

  // A geometry someone else still holds is released and forgotten; the other
  // holder's copy is untouched.
  SmartPtr<RenderGeometry> shared(again->GetOrCreateRenderGeometry());
  shared->SetPartCount(2);
  again->Release();
  RenderCommand* third = rs_.CreateRenderObject();
  ASSERT_EQ(third, command);
  EXPECT_EQ(third->GetRenderGeometry(), nullptr);
  EXPECT_EQ(shared->PartCount(), 2);
  EXPECT_EQ(shared->GetRefCount(), kRefCountBias);
  third->Release();
}

TEST_F(RenderCommandTest, TexturesOfTheStages) {
  RenderCommand* command = rs_.CreateRenderObject();
  SmartPtr<FakeTexture> t = MakeSmart<FakeTexture>();
  // The same texture fills all 16 slots, and each slot holds its own reference, so the count shows
  // how many slots are in use.
  std::vector<Texture*> list(16, t.Get());
  command->SetPixelTextures(list.data(), 16);
  EXPECT_EQ(command->GetShaderParameterSet()->pixel_texture_count, 16);
  EXPECT_EQ(t->GetRefCount(), kRefCountBias + 16);
  // A shorter list releases the slots it no longer covers, here 14 of them.
  command->SetPixelTextures(list.data(), 2);
  EXPECT_EQ(t->GetRefCount(), kRefCountBias + 2);
  // The vertex stage has slots of its own: one reference is added and the two pixel slots stay.
  command->SetVertexTextures(list.data(), 1);
  EXPECT_EQ(t->GetRefCount(), kRefCountBias + 3);
  // The pool's reset gives the textures back.
  command->Release();
  EXPECT_EQ(t->GetRefCount(), kRefCountBias);
}

TEST_F(RenderCommandTest, SeventeenPixelTexturesStopTheProcess) {
  RenderCommand* command = rs_.CreateRenderObject();
  std::vector<Texture*> list(17, nullptr);
  // Sixteen is the limit, and the count alone triggers the stop, since all entries are null. The
  // death test runs the statement in a child process, so the command here is still usable and must
  // be released.
  EXPECT_DEATH(command->SetPixelTextures(list.data(), 17), "");
  command->Release();
}

TEST(TextureBindingTest, CopiesMoveReferences) {
  SmartPtr<FakeTexture> a = MakeSmart<FakeTexture>();
  SmartPtr<FakeTexture> b = MakeSmart<FakeTexture>();
  TextureBinding x;
  EXPECT_EQ(x.kind, 6);
  x.texture = a.Get();
  {
    TextureBinding y(x);
    EXPECT_EQ(a->GetRefCount(), kRefCountBias + 2);
    // Assigning the texture drops y's reference to a, and x = y then drops the one held by x. This
    // leaves a with the test's own reference and b with three.
    y.texture = b.Get();
    x = y;
    EXPECT_EQ(a->GetRefCount(), kRefCountBias);
    EXPECT_EQ(b->GetRefCount(), kRefCountBias + 2);
  }
  EXPECT_EQ(b->GetRefCount(), kRefCountBias + 1);
}

TEST(BufferCreationTest, UsageSelectsWhatIsCreated) {
  FakeBufferRenderSystem rs;
  const uint8_t bytes[48] = {1, 2, 3};

  // This usage has no bits above 0xFFFFF, where the other cases have 0x200000, 0x400000 or
  // 0x800000. The factories are never asked, so null comes back with nothing to release.
  EXPECT_EQ(CreateVertexBufferResource(&rs, bytes, 48, 0xFFFFF, 10), nullptr);
  EXPECT_EQ(CreateIndexBufferResource(&rs, bytes, 48, 0xFFFFF, 2, 10), nullptr);
  EXPECT_TRUE(rs.vertex_buffers.empty());
  EXPECT_TRUE(rs.index_buffers.empty());

  VertexBuffer* gpu = CreateVertexBufferResource(&rs, bytes, 48, 0x200001, 10);
  ASSERT_EQ(gpu, rs.vertex_buffers.back());
  EXPECT_EQ(gpu->GetSize(), 48u);
  EXPECT_EQ(gpu->GetUsage(), 0x200001u);
  EXPECT_EQ(gpu->GetDesc().trace_id, 10);
  // For this usage the caller's pointer reaches Create directly.
  EXPECT_EQ(rs.vertex_buffers.back()->record.data, bytes);
  gpu->Release();

  // Create's failure is the caller's to see: the buffer is still returned.
  IndexBuffer* index = CreateIndexBufferResource(&rs, 24, 0x800000, 4, 3);
  ASSERT_EQ(index, rs.index_buffers.back());
  EXPECT_EQ(index->GetIndexSize(), 4u);
  // The overload without data passes no slot at all, which is different from a slot that holds
  // null.
  EXPECT_FALSE(rs.index_buffers.back()->record.data_slot);
  index->Release();
  EXPECT_EQ(LiveBuffers(), 0);
}

TEST(BufferCreationTest, CallersBlockIsNeverAdoptedThroughAConstPointer) {
  FakeBufferRenderSystem rs;
  // The vector frees this memory itself, so a buffer that adopted it would lead to a second free.
  std::vector<uint8_t> bytes(32, 0xAB);
  // The client class that takes over its block gets the data written into a
  // block of its own; the caller's block stays the caller's.
  VertexBuffer* buffer = CreateVertexBufferResource(&rs, bytes.data(), 32, 0x400000, 0);
  ASSERT_NE(buffer, nullptr);
  FakeVertexBuffer* fake = rs.vertex_buffers.back();
  // The fake adopts a non-null block passed to Create with this usage. Since nothing was taken and
  // the contents still match, the bytes must have arrived through Write.
  EXPECT_FALSE(fake->record.took_over);
  EXPECT_EQ(fake->contents, bytes);
  buffer->Release();
}

TEST(BufferCreationTest, TextureCreationFailureReleasesTheTexture) {
  FakeBufferRenderSystem rs;
  TextureDesc desc(4, 4, TextureDesc::kDefaultFormat);
  Texture* ok = CreateTextureResource(&rs, nullptr, desc);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetDesc().width, 4);
  ok->Release();
  // The next texture's Create will return 7. A texture that fails is released and null is
  // returned, while the buffer functions hand back their object whatever Create returns.
  rs.texture_result = 7;
  EXPECT_EQ(CreateTextureResource(&rs, nullptr, desc), nullptr);
  // Zero shows the failed texture was destroyed, so the pointer still in rs.textures must not be
  // used.
  EXPECT_EQ(LiveBuffers(), 0);
}

}  // namespace
}  // namespace vitrel
