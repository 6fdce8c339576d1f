/*
 * Runs the GL buffer classes against a real OpenGL ES 3.2 context and checks what they leave
 * behind: bytes in GL or client memory, byte counters, error records and cached bindings. The
 * fixture installs a GL function table that counts glBindBuffer calls, then creates the render
 * system from which the tests obtain their buffers. Contents are read back by mapping the GL
 * buffer through the render system's own binding cache. Dropping the last reference to a GL-backed
 * buffer only queues it, so tests call ReclaimResources before they expect names and counters to
 * be gone. A derived fixture registers a uniform block for the packing tests.
 */
#include "render/gles/gl_buffer.h"

#include <GLES3/gl32.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/base/memory.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

int g_buf_bind_calls = 0;
// Counts the call and still forwards it, so GL state stays real. A bind answered by the binding
// cache never gets here, which is how tests tell the two apart.
void BufCountBindBuffer(GLenum target, GLuint name) {
  ++g_buf_bind_calls;
  DefaultGLESFunctions().BindBuffer(target, name);
}
GLESFunctions BufMakeCountingTable() {
  GLESFunctions table = DefaultGLESFunctions();
  table.BindBuffer = BufCountBindBuffer;
  return table;
}
// SetGLESFunctions receives the address of this table, so it has static lifetime and outlives each
// fixture.
const GLESFunctions g_buf_counting_table = BufMakeCountingTable();

class GlBufferTest : public ::testing::Test {
 protected:
  // The counting table goes in before the render system is created, and the context version is set
  // before Initialize. The check for minor version 2 is there because buffer textures are core
  // only from ES 3.2; storage buffers need 3.1.
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = 16;
    options.height = 16;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_GE(egl_.es_major_version(), 3);
    SetGLESFunctions(&g_buf_counting_table);
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    rs_->SetContextVersion(kRenderSystemGLES3, egl_.es_minor_version());
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    ASSERT_GE(rs_->GetMinorVersion(), 2);
  }
  // rs_ is null when SetUp stopped before creating it. Destroy runs while the context and the
  // counting table are still in place; egl_ is declared before rs_, so it is destructed after it.
  void TearDown() override {
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
    SetGLESFunctions(nullptr);
  }

  // Bytes now accounted to one kind of buffer, read from the atomic counter of its group.
  int32_t Current(GPUStatisticsKind kind) { return rs_->GetParameter().m_groups[kind].current.load(); }

  // The bytes of GL buffer `name`, read through a mapping of our own.
  std::vector<uint8_t> ReadBack(GLenum target, GLuint name, size_t size) {
    // The 0xEE fill makes a failed mapping show up as wrong bytes; zeros could pass for the
    // contents of a cleared buffer. Mapping is used because OpenGL ES has no glGetBufferSubData.
    // The buffer must not be mapped already, so callers Unmap first.
    std::vector<uint8_t> out(size, 0xEE);
    rs_->Buffers().Bind(target, name);  // through the cache, so it stays right
    void* p = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) memcpy(out.data(), p, size);
    glUnmapBuffer(target);
    return out;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
};

// Ascending bytes from first, so data that lands at a wrong offset is noticed: BufBytes(64, 1) is
// 1 to 64. Values wrap after 255.
std::vector<uint8_t> BufBytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// --- accounting --------------------------------------------------------------------

TEST_F(GlBufferTest, AccountingFollowsCreateAndDestroy) {
  struct Kind {
    GPUStatisticsKind group;
    int32_t size;
  };
  SmartPtr<VertexBuffer> vb = SmartPtr<VertexBuffer>::Adopt(rs_->CreateVertexBuffer());
  SmartPtr<IndexBuffer> ib = SmartPtr<IndexBuffer>::Adopt(rs_->CreateIndexBuffer());
  SmartPtr<StorageBuffer> sb = SmartPtr<StorageBuffer>::Adopt(rs_->CreateStorageBuffer());
  SmartPtr<TextureBuffer> tb = SmartPtr<TextureBuffer>::Adopt(rs_->CreateTextureBuffer());
  VertexBufferDesc vd;
  vd.size = 96;
  IndexBufferDesc id;
  id.size = 40;
  id.usage = 0x800000;  // client memory is accounted too
  StorageBufferDesc sd;
  sd.size = 256;
  TextureBufferDesc td;
  td.size = 64;
  ASSERT_EQ(vb->Create(vd, nullptr), 0);
  ASSERT_EQ(ib->Create(id, nullptr), 0);
  ASSERT_EQ(sb->Create(sd, nullptr), 0);
  ASSERT_EQ(tb->Create(td, nullptr), 0);
  const Kind kinds[] = {
      {kStatVertexBuffer, 96}, {kStatIndexBuffer, 40}, {kStatStorageBuffer, 256}, {kStatTextureBuffer, 64}};
  for (const Kind& k : kinds) EXPECT_EQ(Current(k.group), k.size) << k.group;
  // The total is the sum over the kinds, 456 bytes, of which the 40 in client memory are a part.
  EXPECT_EQ(rs_->GetParameter().m_usedBytes.load(), 96 + 40 + 256 + 64);

  // Re-creating replaces the old size instead of adding to it.
  vd.size = 32;
  ASSERT_EQ(vb->Create(vd, nullptr), 0);
  EXPECT_EQ(Current(kStatVertexBuffer), 32);

  // The names are saved now because the buffers are gone when they are checked again. The index
  // buffer is left out: living in client memory, it has no GL name.
  const GLuint names[] = {static_cast<OGLVertexBuffer*>(vb.Get())->GetGLName(),
                          static_cast<OGLStorageBuffer*>(sb.Get())->GetGLName(),
                          static_cast<OGLTextureBuffer*>(tb.Get())->GetGLName()};
  for (GLuint name : names) EXPECT_TRUE(glIsBuffer(name));

  // Back to the pools: GL kinds are reset by the reclaim step.
  vb.Reset();
  ib.Reset();
  sb.Reset();
  tb.Reset();
  // Reset dropped the last references, but the GL-backed buffers wait for this call to delete
  // their names and give back their bytes.
  rs_->ReclaimResources(100);
  for (const Kind& k : kinds) EXPECT_EQ(Current(k.group), 0) << k.group;
  EXPECT_EQ(rs_->GetParameter().m_usedBytes.load(), 0);
  for (GLuint name : names) EXPECT_FALSE(glIsBuffer(name));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A refused Create must report no memory, leave the buffer invalid and add nothing to the
// counters. 0x80000000 is one more than the largest int32_t, the type in which Current returns a
// counter.
TEST_F(GlBufferTest, RefusedSizeLeavesTheBufferEmpty) {
  SmartPtr<VertexBuffer> vb = SmartPtr<VertexBuffer>::Adopt(rs_->CreateVertexBuffer());
  SmartPtr<StorageBuffer> sb = SmartPtr<StorageBuffer>::Adopt(rs_->CreateStorageBuffer());
  VertexBufferDesc vd;
  vd.size = 0;
  EXPECT_EQ(vb->Create(vd, nullptr), kBufferNoMemory);
  vd.size = 0x80000000u;  // beyond the accounting's range
  EXPECT_EQ(vb->Create(vd, nullptr), kBufferNoMemory);
  EXPECT_FALSE(vb->IsValid());
  StorageBufferDesc sd;
  // sd still has its default size, and that is refused too.
  EXPECT_EQ(sb->Create(sd, nullptr), kBufferNoMemory);
  EXPECT_FALSE(sb->IsValid());
  EXPECT_EQ(rs_->GetParameter().m_usedBytes.load(), 0);
}

// --- write ranges --------------------------------------------------------------------

TEST_F(GlBufferTest, WriteAcceptsExactlyTheBuffer) {
  // Offset and size are tried against a 64-byte buffer. 60 + 4 ends exactly at 64 and passes, 61 +
  // 4 ends at 65 and fails. An empty write and a null source are refused even where the range
  // would fit. 2 + 0xFFFFFFFF also wraps to 1, so a check on the plain 32-bit sum would let it
  // through.
  struct Case {
    uint32_t offset;
    uint32_t size;
    bool data;
    bool ok;
  } cases[] = {
      {0, 64, true, true},           {60, 4, true, true},  {64, 0, true, false},          {61, 4, true, false},
      {64, 1, true, false},          {0, 65, true, false}, {0xFFFFFFFFu, 2, true, false},  // offset + size wraps to 1
      {2, 0xFFFFFFFFu, true, false}, {0, 4, false, false},
  };
  // The same limits must hold whether the bytes live in GL or in client memory.
  const uint32_t usages[] = {kBufferUsageGpuStatic, kBufferResidencyClientCopy};
  for (uint32_t usage : usages) {
    SmartPtr<OGLVertexBuffer> vb(static_cast<OGLVertexBuffer*>(rs_->CreateVertexBuffer()), AdoptRef());
    SmartPtr<OGLIndexBuffer> ib(static_cast<OGLIndexBuffer*>(rs_->CreateIndexBuffer()), AdoptRef());
    VertexBufferDesc vd;
    vd.size = 64;
    vd.usage = usage;
    IndexBufferDesc id;
    id.size = 64;
    id.usage = usage;
    ASSERT_EQ(vb->Create(vd, nullptr), 0);
    ASSERT_EQ(ib->Create(id, nullptr), 0);
    // 70 bytes, so even the refused 65-byte write has a source long enough to read from.
    const std::vector<uint8_t> payload = BufBytes(70, 1);
    for (const Case& c : cases) {
      // Clearing first ties the recorded code to this case. The index buffer is written after the
      // vertex buffer, so a refused case ends with the index buffer's code.
      rs_->GetErrorRecord().Clear();
      const void* data = c.data ? payload.data() : nullptr;
      const uint32_t size = c.size;
      EXPECT_EQ(vb->Write(c.offset, data, size), c.ok ? 0 : kVertexBufferBadRange)
          << usage << " " << c.offset << "+" << c.size;
      EXPECT_EQ(ib->Write(c.offset, data, size), c.ok ? 0 : kIndexBufferBadRange)
          << usage << " " << c.offset << "+" << c.size;
      EXPECT_EQ(rs_->GetLastErrorCode(), c.ok ? 0 : kIndexBufferBadRange);
    }
    // The accepted writes landed; the refused ones changed nothing.
    std::vector<uint8_t> expect = BufBytes(64, 1);
    // The first case fills the buffer with 1 to 64, then the write at 60 puts the payload's first
    // bytes there: 61, 62, 63, 64 become 1, 2, 3, 4.
    memcpy(expect.data() + 60, payload.data(), 4);
    if (usage == kBufferUsageGpuStatic) {
      EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, vb->GetGLName(), 64), expect);
      EXPECT_EQ(ReadBack(GL_ELEMENT_ARRAY_BUFFER, ib->GetGLName(), 64), expect);
    } else {
      EXPECT_EQ(std::vector<uint8_t>(vb->GetClientData(), vb->GetClientData() + 64), expect);
      EXPECT_EQ(std::vector<uint8_t>(ib->GetClientData(), ib->GetClientData() + 64), expect);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlBufferTest, RefusedWriteIsRecordedWithItsValues) {
  SmartPtr<VertexBuffer> vb = SmartPtr<VertexBuffer>::Adopt(rs_->CreateVertexBuffer());
  VertexBufferDesc vd;
  vd.size = 16;
  ASSERT_EQ(vb->Create(vd, nullptr), 0);
  const uint8_t byte = 1;
  EXPECT_EQ(vb->Write(16, &byte, 1), kVertexBufferBadRange);
  const std::string message = rs_->GetErrorRecord().GetMessage();
  // rfind with position 0 can match only at the start, so this is a prefix test. The buffer value
  // that follows the prefix is not compared; the next check picks up after it with the sizes.
  EXPECT_EQ(message.rfind("OGL VBO Write offset:16, buffer:", 0), 0u) << message;
  EXPECT_NE(message.find(", size:1, osize:16"), std::string::npos) << message;
}

// --- client memory ---------------------------------------------------------------------

TEST_F(GlBufferTest, ClientMemoryTakesOverOrCopies) {
  SmartPtr<OGLIndexBuffer> ib(static_cast<OGLIndexBuffer*>(rs_->CreateIndexBuffer()), AdoptRef());
  IndexBufferDesc id;
  id.size = 8;
  id.usage = 0x400001;  // client memory taking the caller's block
  // The block comes from MemAlloc because the buffer takes ownership of it, and the test does not
  // free it. given keeps the address for the comparison, since Create sets block to null to show
  // that it was taken.
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(8));
  memset(block, 7, 8);
  uint8_t* const given = block;
  ASSERT_EQ(ib->Create(id, &block), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(ib->GetClientData(), given);
  // There is no GL object to delete, so the buffer can be recycled at once, without waiting for
  // the reclaim step.
  EXPECT_EQ(ib->GetRecycleMode(), RecycleObject::kRecycleImmediate);
  EXPECT_TRUE(ib->IsValid());
  EXPECT_EQ(ib->GetGLName(), 0u);

  id.usage = kBufferResidencyClientCopy;
  id.index_size = 4;
  // This array is on the stack and could never be handed over. In copy mode the caller's pointer
  // stays as it was and the buffer holds a block of its own with equal bytes.
  uint8_t mine[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t* pointer = mine;
  // Create on a live buffer replaces the block taken over above, and the index size of 4 now
  // selects GL_UNSIGNED_INT.
  ASSERT_EQ(ib->Create(id, &pointer), 0);
  EXPECT_EQ(pointer, mine);
  EXPECT_NE(ib->GetClientData(), mine);
  EXPECT_EQ(memcmp(ib->GetClientData(), mine, 8), 0);
  EXPECT_EQ(ib->GetGLIndexType(), static_cast<uint32_t>(GL_UNSIGNED_INT));

  // Map hands out the client block; Unmap marks it changed.
  ib->SetClientDirty(false);
  uint8_t* mapped = static_cast<uint8_t*>(ib->Map(kBufferMapWrite));
  ASSERT_EQ(mapped, ib->GetClientData());
  mapped[0] = 42;
  EXPECT_TRUE(ib->Unmap());
  EXPECT_TRUE(ib->IsClientDirty());

  // Without data the block is zero-filled.
  SmartPtr<OGLVertexBuffer> vb(static_cast<OGLVertexBuffer*>(rs_->CreateVertexBuffer()), AdoptRef());
  VertexBufferDesc vd;
  vd.size = 32;
  vd.usage = kBufferResidencyClientCopy;
  ASSERT_EQ(vb->Create(vd, nullptr), 0);
  EXPECT_EQ(std::vector<uint8_t>(vb->GetClientData(), vb->GetClientData() + 32), std::vector<uint8_t>(32, 0));

  // A client-memory buffer is reset at its last release, GL thread or not.
  ib.Reset();
  // The counter is back to zero without a ReclaimResources call, unlike for buffers that live in
  // GL.
  EXPECT_EQ(Current(kStatIndexBuffer), 0);
}

// Buffers made anew every frame come back from their pool with the client
// block of their last life: a request that fits is copied into it, one that
// does not gets a new block, and a block past the budget is not kept.
TEST_F(GlBufferTest, RecycledClientBuffersFillTheirOldBlockInPlace) {
  // The spare count is static and shared by all buffer stores, so blocks kept from earlier tests
  // may be in it. The checks below compare with this starting value.
  const size_t spare_before = OGLBufferStore::SpareBytes();
  VertexBufferDesc vd;
  vd.usage = kBufferResidencyClientCopy;
  vd.size = 64;
  const std::vector<uint8_t> first = BufBytes(64, 1);
  uint8_t* data = const_cast<uint8_t*>(first.data());
  // A raw pointer with a manual Release, so that the address can be compared with the object the
  // pool hands out next.
  auto* vb = static_cast<OGLVertexBuffer*>(rs_->CreateVertexBuffer());
  ASSERT_EQ(vb->Create(vd, &data), 0);
  const uint8_t* block = vb->GetClientData();
  vb->Release();  // reset into the pool at once: the block is kept
  EXPECT_EQ(OGLBufferStore::SpareBytes(), spare_before + 64);
  EXPECT_EQ(Current(kStatVertexBuffer), 0);

  auto* again = static_cast<OGLVertexBuffer*>(rs_->CreateVertexBuffer());
  ASSERT_EQ(again, vb);  // the pool's object
  // The recycled object holds a spare block but counts as empty until Create succeeds.
  EXPECT_FALSE(again->IsValid());
  const std::vector<uint8_t> second = BufBytes(40, 100);
  data = const_cast<uint8_t*>(second.data());
  vd.size = 40;
  ASSERT_EQ(again->Create(vd, &data), 0);
  // 40 bytes fit into the 64-byte block, so the address stays the same. The block leaves the spare
  // count while in use, and the statistics show the 40 bytes asked for, not the 64 available.
  EXPECT_EQ(again->GetClientData(), block);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 40), second);
  EXPECT_EQ(OGLBufferStore::SpareBytes(), spare_before);
  EXPECT_EQ(Current(kStatVertexBuffer), 40);

  // Without data the reused block reads as zeros, as a new one does.
  vd.size = 48;
  // 48 is more than the last size of 40 but within the block's 64, so reuse has to go by the
  // capacity of the block. Its first 40 bytes still hold the previous data and must be cleared.
  ASSERT_EQ(again->Create(vd, nullptr), 0);
  EXPECT_EQ(again->GetClientData(), block);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 48), std::vector<uint8_t>(48, 0));

  // Larger than the spare: a block of the new size, the old one freed.
  const std::vector<uint8_t> third = BufBytes(200, 7);
  data = const_cast<uint8_t*>(third.data());
  vd.size = 200;
  // 200 exceeds the capacity of 64. The old block is not put among the spares, so the count stays
  // at its starting value.
  ASSERT_EQ(again->Create(vd, &data), 0);
  EXPECT_EQ(std::vector<uint8_t>(again->GetClientData(), again->GetClientData() + 200), third);
  EXPECT_EQ(OGLBufferStore::SpareBytes(), spare_before);

  // Past the budget nothing is kept.
  vd.size = static_cast<uint32_t>(OGLBufferStore::kSpareBlockBudget + 1);
  // One byte over the budget: Create succeeds, but Release frees the block where a smaller one
  // would be kept. again must not be used after that.
  ASSERT_EQ(again->Create(vd, nullptr), 0);
  again->Release();
  EXPECT_EQ(OGLBufferStore::SpareBytes(), spare_before);
  EXPECT_EQ(Current(kStatVertexBuffer), 0);
}

// --- GL mode map / unmap ----------------------------------------------------------------

TEST_F(GlBufferTest, MapWritesReachTheGlBuffer) {
  SmartPtr<OGLVertexBuffer> vb(static_cast<OGLVertexBuffer*>(rs_->CreateVertexBuffer()), AdoptRef());
  VertexBufferDesc vd;
  vd.size = 32;
  vd.usage = 0x200002;  // dynamic
  std::vector<uint8_t> initial = BufBytes(32, 100);
  uint8_t* data = initial.data();
  ASSERT_EQ(vb->Create(vd, &data), 0);
  EXPECT_EQ(data, initial.data());  // GL mode never takes the block
  EXPECT_EQ(vb->GetGLUsage(), static_cast<uint32_t>(GL_DYNAMIC_DRAW));
  EXPECT_EQ(vb->GetRecycleMode(), RecycleObject::kRecycleDeferred);
  EXPECT_EQ(vb->GetShadow(), nullptr);  // ES 3 maps the buffer itself

  uint8_t* mapped = static_cast<uint8_t*>(vb->Map(kBufferMapReadWrite));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(mapped, mapped + 32), initial);  // read access sees the contents
  // One byte changes through the mapping; the read-back after Unmap must show it together with the
  // 31 others unchanged.
  mapped[3] = 0;
  EXPECT_TRUE(vb->Unmap());
  initial[3] = 0;
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, vb->GetGLName(), 32), initial);

  // Discard orphans the old storage, then maps the new one.
  mapped = static_cast<uint8_t*>(vb->Map(kBufferMapDiscard));
  ASSERT_NE(mapped, nullptr);
  // After a discard the old contents are undefined, so all 32 bytes are written before anything is
  // compared.
  memset(mapped, 9, 32);
  EXPECT_TRUE(vb->Unmap());
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, vb->GetGLName(), 32), std::vector<uint8_t>(32, 9));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlBufferTest, RepeatedBindsOfTheSameBufferStayInTheCache) {
  SmartPtr<VertexBuffer> vb = SmartPtr<VertexBuffer>::Adopt(rs_->CreateVertexBuffer());
  VertexBufferDesc vd;
  vd.size = 16;
  ASSERT_EQ(vb->Create(vd, nullptr), 0);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // Create has bound the buffer and left it in the cache, so counting starts after it. The five
  // writes then find it bound and must not call glBindBuffer at all.
  g_buf_bind_calls = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(vb->Write(0, bytes, 4), 0);
  EXPECT_EQ(g_buf_bind_calls, 0);
}

// --- storage buffers and their views --------------------------------------------------------

TEST_F(GlBufferTest, StorageViewsShareTheStorage) {
  SmartPtr<OGLStorageBuffer> sb(static_cast<OGLStorageBuffer*>(rs_->CreateStorageBuffer()), AdoptRef());
  StorageBufferDesc sd;
  sd.size = 64;
  // Views are available only for the kinds named here; the plain buffer further down has no flags
  // and gets null for both.
  sd.view_flags = kStorageViewVertex | kStorageViewIndex;
  ASSERT_EQ(sb->Create(sd, nullptr), 0);
  const std::vector<uint8_t> bytes = BufBytes(64, 3);
  ASSERT_EQ(sb->Write(0, bytes.data(), 64), 0);

  OGLVertexBuffer* vview = static_cast<OGLVertexBuffer*>(sb->AsVertexBuffer());
  ASSERT_NE(vview, nullptr);
  // The view is made once and handed out again, so repeated calls do not add objects.
  EXPECT_EQ(sb->AsVertexBuffer(), vview);
  EXPECT_EQ(vview->GetGLName(), sb->GetGLName());
  EXPECT_EQ(vview->GetSize(), 64u);
  EXPECT_TRUE(vview->IsWrapper());
  EXPECT_TRUE(vview->IsValid());
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, vview->GetGLName(), 64), bytes);

  OGLIndexBuffer* iview = static_cast<OGLIndexBuffer*>(sb->AsIndexBuffer(4));
  ASSERT_NE(iview, nullptr);
  EXPECT_EQ(sb->AsIndexBuffer(2), iview);  // the first view, unchanged
  EXPECT_EQ(iview->GetIndexSize(), 4u);
  EXPECT_EQ(iview->GetGLIndexType(), static_cast<uint32_t>(GL_UNSIGNED_INT));
  // The index view reports size 0, while the vertex view reports the 64 bytes of the storage; code
  // that needs the length must ask the storage buffer.
  EXPECT_EQ(iview->GetSize(), 0u);

  // Views are no buffers of their own and never touch the accounting.
  uint8_t* none = nullptr;
  VertexBufferDesc vd;
  vd.size = 8;
  // Create, Write, Map and Unmap are all refused on a view. The bytes belong to the storage buffer
  // and are changed through it, which also keeps them from being accounted twice.
  EXPECT_EQ(vview->Create(vd, &none), kBufferUnsupported);
  EXPECT_EQ(vview->Write(0, bytes.data(), 4), kBufferUnsupported);
  EXPECT_EQ(vview->Map(kBufferMapWrite), nullptr);
  EXPECT_FALSE(vview->Unmap());
  EXPECT_EQ(Current(kStatVertexBuffer), 0);
  EXPECT_EQ(Current(kStatStorageBuffer), 64);

  // Dropping a view keeps the storage alive.
  vview->Destroy();
  EXPECT_TRUE(glIsBuffer(sb->GetGLName()));
  EXPECT_EQ(ReadBack(GL_SHADER_STORAGE_BUFFER, sb->GetGLName(), 64), bytes);

  // Views need the flag.
  SmartPtr<StorageBuffer> plain = SmartPtr<StorageBuffer>::Adopt(rs_->CreateStorageBuffer());
  sd.view_flags = 0;
  ASSERT_EQ(plain->Create(sd, nullptr), 0);
  EXPECT_EQ(plain->AsVertexBuffer(), nullptr);
  EXPECT_EQ(plain->AsIndexBuffer(2), nullptr);

  // Storage writes check their range too.
  EXPECT_EQ(sb->Write(0xFFFFFFF0u, bytes.data(), 0x20), kBufferUnsupported);
  // 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like a range inside 64 bytes. Write returns
  // the general unsupported code here; the range error is found only in the error record. 60 + 4
  // ends at 64 and is accepted.
  EXPECT_EQ(rs_->GetLastErrorCode(), kStorageBufferBadRange);
  EXPECT_EQ(sb->Write(60, bytes.data(), 4), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A storage buffer whose vertex view was bound as GL_ARRAY_BUFFER is
// destroyed. Drivers hand a deleted name out again, so the binding cache must
// not go on claiming that name is bound: binding it again has to reach GL.
TEST_F(GlBufferTest, DestroyedStorageLeavesNoStaleBinding) {
  SmartPtr<StorageBuffer> sb = SmartPtr<StorageBuffer>::Adopt(rs_->CreateStorageBuffer());
  StorageBufferDesc sd;
  sd.size = 32;
  sd.view_flags = kStorageViewVertex | kStorageViewIndex;
  ASSERT_EQ(sb->Create(sd, nullptr), 0);
  // Copied out because the name is needed after the buffer has been released.
  const uint32_t name = static_cast<OGLStorageBuffer*>(sb.Get())->GetGLName();
  ASSERT_NE(sb->AsVertexBuffer(), nullptr);
  ASSERT_NE(sb->AsIndexBuffer(2), nullptr);
  rs_->Buffers().Bind(GL_ARRAY_BUFFER, name);  // as draws bind the views
  rs_->Buffers().Bind(GL_ELEMENT_ARRAY_BUFFER, name);
  sb.Reset();
  rs_->ReclaimResources(100);
  // The name is really deleted in GL, so whatever the cache still held for it would now be stale.
  EXPECT_FALSE(glIsBuffer(name));

  g_buf_bind_calls = 0;
  rs_->Buffers().Bind(GL_ARRAY_BUFFER, name);
  rs_->Buffers().Bind(GL_ELEMENT_ARRAY_BUFFER, name);
  rs_->Buffers().Bind(GL_SHADER_STORAGE_BUFFER, name);
  // One call for each of the three targets. A lower count would mean that the cache still took the
  // dead name as bound on some target and skipped the call.
  EXPECT_EQ(g_buf_bind_calls, 3);
  // The binds above used a bare name that no buffer of rs_ owns, so the state is reset before a
  // new buffer is made.
  rs_->ResetState();

  // A new buffer after it uploads normally.
  SmartPtr<OGLVertexBuffer> vb(static_cast<OGLVertexBuffer*>(rs_->CreateVertexBuffer()), AdoptRef());
  VertexBufferDesc vd;
  vd.size = 32;
  std::vector<uint8_t> bytes = BufBytes(32, 50);
  uint8_t* data = bytes.data();
  ASSERT_EQ(vb->Create(vd, &data), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // If a stale binding had swallowed the bind in Create, the upload would have gone elsewhere and
  // these bytes would differ.
  EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, vb->GetGLName(), 32), bytes);
}

// --- uniform buffers ------------------------------------------------------------------------------

class GlUniformBufferTest : public GlBufferTest {
 protected:
  void SetUp() override {
    GlBufferTest::SetUp();
    ASSERT_NE(rs_->GetRenderManager(), nullptr);
    // std140 block: vec4 at 0, float[3] at 16 (three slots), mat3 at 64,
    // float at 112: 116 bytes, 128 in GL.
    UniformBlockDesc block(kBlockId, 116);
    // Resize comes first, because members are then set by index. In std140 each array element and
    // each mat3 column starts on a 16-byte slot: the array lies at 16, 32 and 48, the columns at
    // 64, 80 and 96.
    block.Resize(4);
    block.SetVec4(0, 0);
    block.SetFloat(1, 16, 3);
    block.members[2] = UniformBlockMember{kShaderParamMat3, 64, 1};
    block.SetFloat(3, 112);
    // Create looks the block up by its id, so it has to be registered before a test makes a
    // uniform buffer.
    ASSERT_TRUE(rs_->GetRenderManager()->CreateUniformBlock("TestBlock", block));
  }

  // The caller's tightly packed description of the same block.
  static UniformBlockDesc Packed() {
    // No padding: vec4 at 0, float[3] at 16 to 27, nine matrix floats at 28 to 63, one float at
    // 64. That is 68 bytes, the 17 floats of PackedData. Types and counts equal those of the
    // registered block; the offsets may differ.
    UniformBlockDesc desc(kBlockId, 68);
    desc.Resize(4);
    desc.SetVec4(0, 0);
    desc.SetFloat(1, 16, 3);
    desc.members[2] = UniformBlockMember{kShaderParamMat3, 28, 1};
    desc.SetFloat(3, 64);
    return desc;
  }
  static std::vector<float> PackedData(float base) {
    std::vector<float> v(17);
    for (size_t i = 0; i < v.size(); ++i) v[i] = base + static_cast<float>(i);
    return v;
  }
  // Floats of the std140 block at these float indices.
  static std::vector<float> Std140Floats(const std::vector<uint8_t>& block) {
    // The 17 places where packed floats land in std140: 0 to 3 for the vec4, then 4, 8, 12 for the
    // array, three groups of three for the matrix columns, and 28 for the last float. Packed float
    // 5, the second array element, is found at index 8.
    const size_t indices[] = {0, 1, 2, 3, 4, 8, 12, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28};
    std::vector<float> out;
    for (size_t i : indices) {
      float f;
      // Copying the bytes avoids reading a float through a pointer into a byte array.
      memcpy(&f, block.data() + i * 4, 4);
      out.push_back(f);
    }
    return out;
  }

  static constexpr uint64_t kBlockId = 0x5157;
};

TEST_F(GlUniformBufferTest, CreatePacksIntoTheRegisteredLayout) {
  SmartPtr<OGLUniformBuffer> ub(static_cast<OGLUniformBuffer*>(rs_->CreateUniformBuffer()), AdoptRef());
  const std::vector<float> data = PackedData(1.0f);
  ASSERT_EQ(ub->Create(Packed(), reinterpret_cast<const uint8_t*>(data.data()), 77), 0);
  EXPECT_TRUE(ub->IsValid());
  // The accounting follows the size in GL, 116 rounded up to 128, not the caller's 68 bytes.
  EXPECT_EQ(ub->GetAccountedSize(), 128);
  EXPECT_EQ(Current(kStatUniformBuffer), 128);
  EXPECT_EQ(ub->GetBlock()->GetName(), "TestBlock");
  const std::vector<uint8_t> block = ReadBack(GL_UNIFORM_BUFFER, ub->GetGLName(), 128);
  EXPECT_EQ(Std140Floats(block), data);
  // The slot padding is not garbage.
  float pad;
  // Float index 5 is byte 20, directly after the first array element at 16 to 19 and before the
  // next slot at 32. No member is stored there, so packing has to write the zero.
  memcpy(&pad, block.data() + 5 * 4, 4);
  EXPECT_EQ(pad, 0.0f);

  const std::vector<float> next = PackedData(50.0f);
  // Update packs the whole block again into the existing GL buffer, going by the same kind of
  // description as Create.
  EXPECT_EQ(ub->Update(Packed(), reinterpret_cast<const uint8_t*>(next.data())), 0);
  EXPECT_EQ(Std140Floats(ReadBack(GL_UNIFORM_BUFFER, ub->GetGLName(), 128)), next);

  ub.Reset();
  rs_->ReclaimResources(100);
  EXPECT_EQ(Current(kStatUniformBuffer), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlUniformBufferTest, DescriptionsMustMatchTheRegisteredBlock) {
  SmartPtr<UniformBuffer> ub = SmartPtr<UniformBuffer>::Adopt(rs_->CreateUniformBuffer());
  const std::vector<float> data = PackedData(1.0f);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
  struct Case {
    const char* what;
    UniformBlockDesc desc;
    GPUOperateResult expect;
  };
  std::vector<Case> cases;
  cases.push_back({"matching", Packed(), 0});
  UniformBlockDesc unknown = Packed();
  unknown.id = 0x9999;
  cases.push_back({"unregistered", unknown, kBufferBadBlock});
  cases.push_back({"invalid id", UniformBlockDesc(), kBufferBadBlock});
  UniformBlockDesc type = Packed();
  // int and float have the same size, so sizes and offsets still agree and only a comparison of
  // types can refuse this.
  type.members[3].type = kShaderParamInt;
  cases.push_back({"other type", type, kBufferBadBlock});
  UniformBlockDesc count = Packed();
  count.members[1].count = 2;
  cases.push_back({"other count", count, kBufferBadBlock});
  UniformBlockDesc fewer = Packed();
  fewer.members.pop_back();
  cases.push_back({"fewer members", fewer, kBufferBadBlock});
  UniformBlockDesc outside = Packed();
  // The data ends at 68, and a float at 66 would end at 70.
  outside.members[3].offset = 66;  // the float would be read past the data
  cases.push_back({"member past the data", outside, kBufferBadBlock});
  for (const Case& c : cases) {
    // One buffer goes through all the cases. The first makes it valid, so the check below also
    // shows that a refused Create does not leave the earlier contents in force.
    EXPECT_EQ(ub->Create(c.desc, bytes, 5), c.expect) << c.what;
    EXPECT_EQ(ub->IsValid(), c.expect == 0) << c.what;
  }
  // Update compares the same way.
  ASSERT_EQ(ub->Create(Packed(), nullptr, 5), 0);
  EXPECT_EQ(ub->Update(type, bytes), kBufferBadBlock);
  // Null data is allowed in Create, which has just accepted it, but Update refuses it because it
  // would have nothing to copy.
  EXPECT_EQ(ub->Update(Packed(), nullptr), kBufferBadBlock);
  EXPECT_EQ(ub->Update(Packed(), bytes), 0);
}

TEST_F(GlUniformBufferTest, RegisteredMemberPastTheBlockIsRefused) {
  // float[3] at 104 would reach byte 140 of a 128-byte block.
  UniformBlockDesc block(0x5158, 116);
  block.Resize(1);
  block.SetFloat(0, 104, 3);
  // Registration does not check members against the block size; the refusal comes when a uniform
  // buffer is created from it. The elements start at 104, 120 and 136, and the last one ends at
  // 140.
  ASSERT_TRUE(rs_->GetRenderManager()->CreateUniformBlock("TooSmall", block));
  // The caller's own description is sound, with 12 bytes for three floats, so the refusal below
  // comes from the registered layout.
  UniformBlockDesc mine(0x5158, 12);
  mine.Resize(1);
  mine.SetFloat(0, 0, 3);
  const float data[3] = {1, 2, 3};
  SmartPtr<UniformBuffer> ub = SmartPtr<UniformBuffer>::Adopt(rs_->CreateUniformBuffer());
  EXPECT_EQ(ub->Create(mine, reinterpret_cast<const uint8_t*>(data), 1), kBufferBadBlock);
  EXPECT_EQ(Current(kStatUniformBuffer), 0);
}

// A plain TEST without the fixture: Matches and Pack are static and work on memory alone, so no GL
// context is needed.
TEST(GlUniformPackTest, UnpackableMemberStopsTheProcess) {
  UniformBlockDesc block(0x5159, 16);
  block.Resize(1);
  block.members[0] = UniformBlockMember{0x777, 0, 1};
  // The description matches itself, so only the packing can catch it.
  EXPECT_TRUE(OGLUniformBuffer::Matches(block, block, 16));
  const uint8_t data[16] = {};
  uint8_t out[16] = {};
  // In this style the child process runs the test binary again from the start instead of only
  // forking, which is the more reliable way if other threads exist. The text given to EXPECT_DEATH
  // is matched against the child's stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(OGLUniformBuffer::Pack(block, block, data, out), "cannot be packed");
}

// --- texture buffers -------------------------------------------------------------------------------

TEST_F(GlBufferTest, TextureBufferMakesABufferTexture) {
  SmartPtr<OGLTextureBuffer> tb(static_cast<OGLTextureBuffer*>(rs_->CreateTextureBuffer()), AdoptRef());
  TextureBufferDesc td;
  td.format = 0x100204;  // RGBA32F: 16 bytes a texel
  td.size = 64;
  ASSERT_EQ(tb->Create(td, nullptr), 0);
  EXPECT_TRUE(tb->IsValid());
  EXPECT_TRUE(glIsTexture(tb->GetGLTexture()));
  GLint bound_buffer = 0;
  // The query looks at the texture bound to GL_TEXTURE_BUFFER, so it relies on Create leaving the
  // new buffer texture bound.
  glGetTexLevelParameteriv(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &bound_buffer);
  EXPECT_EQ(static_cast<uint32_t>(bound_buffer), tb->GetGLName());
  GLint internal = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  EXPECT_EQ(internal, GL_RGBA32F);

  const std::vector<uint8_t> bytes = BufBytes(16, 1);
  // 48 + 16 ends exactly at 64 and passes, 49 + 16 ends at 65. 0xFFFFFFF8 + 16 wraps to 8 and must
  // be refused as well.
  EXPECT_EQ(tb->Update(48, bytes.data(), 16), 0);
  EXPECT_EQ(tb->Update(49, bytes.data(), 16), kBufferBadBlock);
  EXPECT_EQ(tb->Update(0xFFFFFFF8u, bytes.data(), 16), kBufferBadBlock);
  EXPECT_EQ(tb->Update(0, nullptr, 16), kBufferBadBlock);
  // The last byte is 16, the end of the payload written at 48, so the refused updates did not
  // disturb it.
  EXPECT_EQ(ReadBack(GL_TEXTURE_BUFFER, tb->GetGLName(), 64).back(), 16);

  Texture* texture = tb->GetTexture();
  ASSERT_NE(texture, nullptr);
  // The Texture object is made once for the buffer and refers to the same GL texture.
  EXPECT_EQ(tb->GetTexture(), texture);
  EXPECT_EQ(texture->GetHandle(), tb->GetGLTexture());
  // The width counts texels: 64 bytes at 16 bytes a texel give 4, in a single row.
  EXPECT_EQ(texture->GetDesc().width, 4);
  EXPECT_EQ(texture->GetDesc().height, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlBufferTest, TexelFormatsMapToSizedFormats) {
  // Pairs of engine format and expected GL internal format. The last row pins the fallback: format
  // 0 becomes GL_RGBA8.
  const uint32_t table[][2] = {
      {0x100204, GL_RGBA32F}, {0x100304, GL_RGBA16F}, {0x100604, GL_RGBA16UI},    {0x100704, GL_RGBA16I},
      {0x100804, GL_RGBA8UI}, {0x100904, GL_RGBA8I},  {0x100914, GL_RGBA8_SNORM}, {0x200203, GL_RGB32F},
      {0x300202, GL_RG32F},   {0x400201, GL_R32F},    {0x400401, GL_R32UI},       {0x100814, GL_RGBA8},
      {0, GL_RGBA8},
  };
  for (const auto& row : table) EXPECT_EQ(OGLTextureBuffer::InternalFormat(row[0]), row[1]) << std::hex << row[0];
}

// --- API levels ------------------------------------------------------------------------------------

TEST_F(GlBufferTest, KindsRefuseApiLevelsWithoutThem) {
  egl_test::LogCollector log;
  // Only the version noted in the render system changes; the context can still do all of this. The
  // refusals therefore come from the version check and not from GL errors.
  rs_->SetContextVersion(kRenderSystemGLES3, 0);
  SmartPtr<StorageBuffer> sb = SmartPtr<StorageBuffer>::Adopt(rs_->CreateStorageBuffer());
  SmartPtr<TextureBuffer> tb = SmartPtr<TextureBuffer>::Adopt(rs_->CreateTextureBuffer());
  StorageBufferDesc sd;
  sd.size = 16;
  sd.view_flags = kStorageViewVertex;
  EXPECT_EQ(sb->Create(sd, nullptr), kBufferUnsupported);
  // After the refused Create, the other calls must fail quietly with null or false, even though
  // the view flag was set.
  EXPECT_EQ(sb->Map(kBufferMapWrite), nullptr);
  EXPECT_FALSE(sb->Unmap());
  EXPECT_EQ(sb->AsVertexBuffer(), nullptr);
  TextureBufferDesc td;
  td.size = 16;
  EXPECT_EQ(tb->Create(td, nullptr), kBufferUnsupported);
  EXPECT_EQ(rs_->GetLastErrorCode(), kTextureBufferFailed);
  // log has been collecting since the start of the test, so this also shows that the failure is
  // reported once, not repeatedly.
  EXPECT_EQ(log.CountExact("Ogl TBO Api Support Fail"), 1);

  rs_->SetContextVersion(kRenderSystemGLES2, 0);
  SmartPtr<UniformBuffer> ub = SmartPtr<UniformBuffer>::Adopt(rs_->CreateUniformBuffer());
  UniformBlockDesc desc(1, 16);
  EXPECT_EQ(ub->Create(desc, nullptr, 1), kBufferUnsupported);
  // Update is refused for the API level too, although no Create has succeeded.
  EXPECT_EQ(ub->Update(desc, nullptr), kBufferUnsupported);
  EXPECT_EQ(Current(kStatStorageBuffer) + Current(kStatTextureBuffer) + Current(kStatUniformBuffer), 0);
  // The real version is put back so that TearDown destroys the render system under the level it
  // was initialized with.
  rs_->SetContextVersion(kRenderSystemGLES3, egl_.es_minor_version());
}

}  // namespace
}  // namespace vitrel
