/*
 * Checks the index buffer, vertex buffer and texture wrappers, and the resource base they share,
 * against in-memory GPU objects, so that no graphics context is needed. A test hands data to a
 * wrapper, calls Create with a MemoryUsageParameter that names the render system, and then looks
 * at what the fake object received, which byte deltas came back and what was logged. Create does
 * both jobs, the first upload and the applying of queued updates, so many tests call it more than
 * once on one wrapper. The buffer tests are written once and run for index and vertex through
 * traits types, while textures have a fixture of their own.
 */
#include "render/framework/graphics_resource.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/base/breadcrumb.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/base/memory.h"
#include "render/resources/index_buffer_resource.h"
#include "render/resources/texture_resource.h"
#include "render/resources/vertex_buffer_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/tests/render_system_stub.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace vitrel {
namespace {

// --- engine log capture ----------------------------------------------------------

class WrapLogger : public EngineLogger {
 public:
  // The logger is process-wide: construction installs this object and destruction sets null
  // instead of restoring an earlier one. Two overlapping instances would therefore leave the
  // survivor without input.
  WrapLogger() { SetLogger(this); }
  ~WrapLogger() override { SetLogger(nullptr); }
  // Formats the message right away, because the variable arguments are gone once the call returns.
  // Text beyond 1023 characters is cut by vsnprintf, and a null tag is stored as an empty string.
  void Log(uint32_t level, int, uint32_t, const char*, const char* tag, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({level, tag != nullptr ? tag : "", text});
  }
  struct Line {
    uint32_t level;
    std::string tag;
    std::string text;
  };
  // Lines whose text starts with `prefix`.
  int Count(const std::string& prefix) const {
    int n = 0;
    // compare looks at no more than prefix.size() characters, so a line shorter than the prefix
    // simply counts as different.
    for (const Line& l : lines) n += l.text.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }
  // Returns the first match or null. The pointer leads into `lines`, so a further logged message
  // or a clear() can invalidate it.
  const Line* Find(const std::string& prefix) const {
    for (const Line& l : lines) {
      if (l.text.compare(0, prefix.size(), prefix) == 0) return &l;
    }
    return nullptr;
  }
  // In the order logged. Tests clear it before a step whose messages they want to count alone.
  std::vector<Line> lines;
};

// --- fake GPU objects ---------------------------------------------------------------

// A buffer that keeps its contents in memory and counts its operations.
// Usage kinds that take over the caller's block take it (and free it).
template <class Base, class Desc>
class FakeBuffer : public Base {
 public:
  // Runs Destroy so that a block taken over in Create is freed even when nobody destroyed the
  // buffer explicitly.
  ~FakeBuffer() override { Destroy(); }
  // May run twice, once from the wrapper and once from the destructor. Setting taken_ to null
  // after the free keeps the block from being freed a second time.
  void Destroy() override {
    if (taken_ != nullptr) MemFree(taken_);
    taken_ = nullptr;
    valid_ = false;
    ++destroys;
  }
  // A nonzero create_result returns before anything is touched: the contents, the validity and the
  // caller's pointer stay as they were, which is what a retry depends on. The attempt is still
  // counted.
  GPUOperateResult Create(const Desc& desc, uint8_t** data) override {
    ++creates;
    if (create_result != 0) return create_result;
    this->desc_ = desc;
    uint8_t* bytes = data != nullptr ? *data : nullptr;
    // The size comes from the description and not from the data, so creation without bytes gives a
    // zero-filled buffer of the requested size.
    contents.assign(desc.size, 0);
    if (bytes != nullptr) memcpy(contents.data(), bytes, desc.size);
    // The residency bits of the usage decide who owns the block afterwards. For the two kinds
    // named here the bytes are just copied; for others the fake keeps the pointer and nulls the
    // caller's, which tells the caller not to free it.
    uint32_t residency = desc.usage & kBufferResidencyMask;
    if (bytes != nullptr && residency != kBufferResidencyGpu && residency != kBufferResidencyClientCopy) {
      taken_ = bytes;
      *data = nullptr;
    }
    valid_ = true;
    return 0;
  }
  // Counts and records the access before the forced failure, so `maps` also includes mappings that
  // returned null.
  void* Map(uint32_t access) override {
    ++maps;
    last_access = access;
    if (fail_map) return nullptr;
    return contents.data();
  }
  bool Unmap() override {
    ++unmaps;
    return true;
  }
  // Counted before both checks, so `writes` is the number of attempts. A range outside the
  // contents gives a nonzero result instead of writing past the vector.
  GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) override {
    ++writes;
    if (write_result != 0) return write_result;
    if (!ResourceRangeFits(offset, size, static_cast<uint32_t>(contents.size()))) return 2;
    memcpy(contents.data() + offset, data, size);
    return 0;
  }
  bool IsValid() const override { return valid_; }

  // A buffer that reports valid with `size` zero bytes.
  void MakeValid(uint32_t size) {
    // Goes round Create, so `creates` stays 0 and a test can tell whether the wrapper uploaded
    // anything itself.
    this->desc_.size = size;
    contents.assign(size, 0);
    valid_ = true;
  }

  // Zero lets the matching call succeed; a nonzero value is returned as the failure result. Tests
  // change these between calls to go from failure to success or back.
  GPUOperateResult create_result = 0;
  GPUOperateResult write_result = 0;
  bool fail_map = false;
  std::vector<uint8_t> contents;
  // These count calls, refused ones included, and are not reset by Destroy.
  int creates = 0;
  int maps = 0;
  int unmaps = 0;
  int writes = 0;
  int destroys = 0;
  uint32_t last_access = 0;

 private:
  bool valid_ = false;
  // The block this buffer owns after a take-over, otherwise null. It is freed with MemFree, so it
  // has to come from the matching engine allocator.
  uint8_t* taken_ = nullptr;
};

using FakeIndexBuffer = FakeBuffer<IndexBuffer, IndexBufferDesc>;
using FakeVertexBuffer = FakeBuffer<VertexBuffer, VertexBufferDesc>;

// Record of one Texture::Update call. The bytes are copied, so they can still be checked after the
// wrapper has emptied its update list.
struct FakeSubImage {
  std::vector<uint8_t> bytes;
  uint32_t level;
  uint32_t flags;
  TextureRegion region;
  uint32_t face;
};

class FakeSharedTexture : public SharedTexture {
 public:
  void Destroy() override { valid = false; }
  GPUOperateResult Create(const TextureDesc& desc, const void*) override {
    ++creates;
    desc_ = desc;
    // A figure unrelated to the image, so a test can see that the wrapper reports the texture's
    // own number: 1000 here against 64 bytes of pixels for a 4x4 RGBA image.
    memory_size_ = 1000;
    valid = true;
    return 0;
  }
  bool IsValid() override { return valid; }
  // Public so that a test can switch it off and watch the wrappers that use this shared texture
  // stop being ready.
  bool valid = false;
  int creates = 0;
};

class FakeTexture : public Texture {
 public:
  ~FakeTexture() override { Destroy(); }
  // Gives back the sampler reference taken in SetSamplerState, then clears the rest. The null
  // assignment matters because the destructor calls this again.
  void Destroy() override {
    if (sampler_ != nullptr) sampler_->Release();
    sampler_ = nullptr;
    Clear();
  }
  // Drops validity and the reported size but keeps the sampler and the recorded pixels.
  void Clear() override {
    valid_ = false;
    memory_size_ = 0;
  }
  // Records the pointer without taking a reference and leaves valid_ alone. A wrapper bound this
  // way must therefore take its readiness from the shared texture, as the SharedModes test checks.
  GPUOperateResult Create(SharedTexture* shared) override {
    ++shared_creates;
    bound_shared = shared;
    shared_ = true;
    return 0;
  }
  GPUOperateResult Create(const TextureDesc& desc, const void* data) override {
    ++creates;
    if (create_result != 0) return create_result;
    desc_ = desc;
    // Size of the base level alone. An 8x4 RGBA image with three further levels brings 172 bytes,
    // but the fake stores and reports 128.
    uint64_t size = CalcImageSize2D(desc.format, desc.width, desc.height, 0);
    // Null data makes both ends of the range null, which leaves `pixels` empty. Otherwise `size`
    // bytes are read unconditionally, so the wrapper has to refuse short images before it gets
    // here.
    pixels.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size : 0));
    memory_size_ = static_cast<int32_t>(size) + memory_extra;
    valid_ = true;
    return 0;
  }
  bool IsValid() override { return valid_; }
  GPUOperateResult CopyTexImage2D(const TextureDesc&, bool, uint32_t) override { return 3; }
  // Copies out the rectangle that the region describes and marks the texture as having something
  // to commit. It reads as many bytes as the rectangle needs without knowing the length of
  // update.data, so short data must have been turned away earlier.
  bool Update(TextureUpdate& update, uint32_t level, uint32_t flags, const TextureRegion* region,
              uint32_t face) override {
    FakeSubImage sub;
    // x1 and y1 are exclusive: a region from x 3 to 7 is 4 pixels wide.
    uint32_t w = static_cast<uint32_t>(region->x1 - region->x0);
    uint32_t h = static_cast<uint32_t>(region->y1 - region->y0);
    size_t size = CalcImageSize2D(desc_.format, w, h, 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(update.data);
    sub.bytes.assign(bytes, bytes + size);
    sub.level = level;
    sub.flags = flags;
    sub.region = *region;
    sub.face = face;
    sub_images.push_back(sub);
    pending_ = true;
    return true;
  }
  // Returns whether an Update came since the last commit; a second call in a row returns false.
  // `commits` counts both.
  bool CommitUpdate() override {
    ++commits;
    bool was = pending_;
    pending_ = false;
    return was;
  }
  void GenerateMipmap() override {}
  void Bind(int32_t, SamplerState*) override {}
  void SetSamplerState(SamplerState* sampler) override {
    ++sampler_sets;
    // The new sampler gains its reference before the old one loses its own. In the other order,
    // setting the same sampler again could destroy it in between. Null removes the sampler.
    if (sampler != nullptr) sampler->AddRef();
    if (sampler_ != nullptr) sampler_->Release();
    sampler_ = sampler;
  }

  GPUOperateResult create_result = 0;
  int32_t memory_extra = 0;
  std::vector<uint8_t> pixels;
  std::vector<FakeSubImage> sub_images;
  // Borrowed; the test keeps the shared texture alive.
  SharedTexture* bound_shared = nullptr;
  int creates = 0;
  int shared_creates = 0;
  int commits = 0;
  int sampler_sets = 0;

 private:
  bool valid_ = false;
  bool pending_ = false;
};

// Applying does nothing; tests compare the pointer and the description.
class FakeSamplerState : public SamplerState {
 public:
  explicit FakeSamplerState(const SamplerDesc& desc) : SamplerState(desc) {}
  void ApplyToTexture(uint32_t) const override {}
  void ApplyDiffToTexture(const SamplerState*, uint32_t) const override {}
};

// A render system whose factories hand out the fakes above and remember the
// last one of each kind.
class WrapRenderSystem : public testing_support::BareRenderSystem {
 public:
  // The version decides how the buffer wrappers apply updates: under the default GLES3 they map
  // the buffer, while under GLES2 and kRenderSystemVersion0 they issue one write per update.
  explicit WrapRenderSystem(RenderSystemVersion version = kRenderSystemGLES3) { SetContextVersion(version, 0); }
  VertexBuffer* CreateVertexBuffer() override { return last_vertex = new FakeVertexBuffer(); }
  IndexBuffer* CreateIndexBuffer() override { return last_index = new FakeIndexBuffer(); }
  Texture* CreateTexture() override { return last_texture = new FakeTexture(); }
  SharedTexture* CreateSharedTexture() override { return new FakeSharedTexture(); }
  SamplerState* CreateSamplerState(const SamplerDesc& desc) override { return new FakeSamplerState(desc); }

  // Borrowed pointers: the reference of a created object goes to the caller, which is the wrapper.
  // They dangle once that wrapper lets its object go, so read them while it is alive. Null until
  // the factory has been called.
  FakeVertexBuffer* last_vertex = nullptr;
  FakeIndexBuffer* last_index = nullptr;
  FakeTexture* last_texture = nullptr;
};

// A block of `size` bytes counting up from `first` and wrapping at 256, so the value at an offset
// can be worked out: Bytes(28, 200) ends in 227.
DataBlock Bytes(uint32_t size, uint8_t first = 1) {
  std::vector<uint8_t> v(size);
  for (uint32_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(first + i);
  DataBlock block;
  void* source = v.data();
  uint32_t length = size;
  // The vector dies when this function returns, so the block must hold its own copy. Size 0 skips
  // this and returns a default block, which tests use as the empty update.
  if (size != 0) block.Assign(source, length);
  return block;
}

// Taking a new parameter for a call leaves that call's deltas alone in it, so they can be compared
// with exact numbers.
MemoryUsageParameter Parameter(RenderSystem* render_system) {
  MemoryUsageParameter parameter;
  parameter.render_system = render_system;
  return parameter;
}

// --- base ------------------------------------------------------------------------------

TEST(GraphicsResourceTest, BaseAnswersAndExpiry) {
  GraphicsResource resource;
  MemoryUsageParameter parameter;
  // The base refuses both operations; a derived wrapper has to override them to do any work.
  EXPECT_FALSE(resource.Create(&parameter));
  EXPECT_FALSE(resource.Destroy(&parameter));
  EXPECT_EQ(resource.GetKey(), 0x00000000FFFFFFFFull);  // key words -1, 0
  resource.SetKey(7, 9);
  // The first word of the key is the low half: 7 and 9 give 0x0000000900000007.
  EXPECT_EQ(resource.GetKey(), (9ull << 32) | 7u);
  EXPECT_EQ(resource.GetObject(), &resource);
  EXPECT_EQ(resource.GetNative(), nullptr);

  EXPECT_FALSE(resource.IsReady());
  resource.SetState(kResourceCreated);
  EXPECT_TRUE(resource.IsReady());

  // With the last use at 10000, an age of 1000 equals the lifetime and is still accepted, and 1001
  // is over it. At factor 2 an age of 600 counts as 1200, which is over as well.
  resource.SetLastUseTime(10000);
  resource.SetLifetime(1000);
  EXPECT_FALSE(resource.IsExpired(11000, 1.0f));  // exactly the lifetime is not past it
  EXPECT_TRUE(resource.IsExpired(11001, 1.0f));
  EXPECT_TRUE(resource.IsExpired(10600, 2.0f));  // a factor ages faster

  // Starting at -1 proves that both outputs are written and not merely left alone.
  int32_t cpu = -1, gpu = -1;
  resource.GetMemoryUsage(&cpu, &gpu);
  EXPECT_EQ(cpu, 0);
  EXPECT_EQ(gpu, 0);
}

// In 32 bits, 0xFFFFFFF0 + 0x20 wraps to 0x10 and would seem to lie inside 128; the pair is tried
// in both orders so that neither operand can hide the wrap. An empty range fits at the very end
// (128) but not behind it (129).
TEST(GraphicsResourceTest, RangeFitsNeverWraps) {
  struct Case {
    uint32_t offset, size, capacity;
    bool fits;
  } cases[] = {
      {100, 28, 128, true},
      {100, 29, 128, false},
      {128, 0, 128, true},
      {129, 0, 128, false},
      {0, 128, 128, true},
      {0xFFFFFFF0u, 0x20, 128, false},
      {0x20, 0xFFFFFFF0u, 128, false},
      {0, 0, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResourceRangeFits(c.offset, c.size, c.capacity), c.fits)
        << c.offset << "+" << c.size << " in " << c.capacity;
  }
}

// --- buffer wrappers (index and vertex behave alike) -------------------------------------

struct IndexTraits {
  using Wrapper = IndexBufferResource;
  using Fake = FakeIndexBuffer;
  // Ends at the opening bracket so that a test can append the trace id and "]" to match one
  // wrapper, or use it as it stands to match the kind of message.
  static constexpr const char* kCreateLine = "[IndexBufferResource Create] [";
  static constexpr const char* kUpdateLine = "[IndexBufferResource Update] [";
  static constexpr int32_t kCreateCrumb = Breadcrumb::kKindIndexBuffer;
  static constexpr int32_t kDestroyCrumb = 8;
  // The 77 is the trace id that must arrive in the buffer's description. It differs from the id
  // given to SetTraceId, which shows up in log lines and breadcrumbs, so mixing up the two makes a
  // test fail.
  static void SetData(Wrapper* w, Fake* existing, const DataBlock& data, uint32_t usage) {
    w->SetData(existing, data, usage, 2, 77);
  }
  static Fake* Last(WrapRenderSystem* rs) { return rs->last_index; }
  static int32_t DescTrace(const Fake* b) { return b->GetDesc().trace_id; }
};

struct VertexTraits {
  using Wrapper = VertexBufferResource;
  using Fake = FakeVertexBuffer;
  static constexpr const char* kCreateLine = "[VertexBufferResource Create] [";
  static constexpr const char* kUpdateLine = "[VertexBufferResource Update] [";
  static constexpr int32_t kCreateCrumb = Breadcrumb::kKindVertexBuffer;
  static constexpr int32_t kDestroyCrumb = Breadcrumb::kKindVertexDestroy;
  // Same call shape as in IndexTraits, which is what lets the typed tests ignore that this wrapper
  // takes a signed usage and one argument fewer.
  static void SetData(Wrapper* w, Fake* existing, const DataBlock& data, uint32_t usage) {
    w->SetData(existing, data, static_cast<int32_t>(usage), 77);
  }
  static Fake* Last(WrapRenderSystem* rs) { return rs->last_vertex; }
  static int32_t DescTrace(const Fake* b) { return b->GetDesc().trace_id; }
};

// Reads the four bytes recorded for a breadcrumb kind. memcpy is used because nothing here
// promises that the offset is aligned for an int32_t. The storage is static, so the value outlives
// the wrapper that wrote it.
int32_t CrumbValue(int32_t kind) {
  int32_t value = 0;
  memcpy(&value, Breadcrumb::Data() + Breadcrumb::OffsetOf(kind), 4);
  return value;
}

template <class Traits>
class BufferResourceTest : public ::testing::Test {
 protected:
  using Wrapper = typename Traits::Wrapper;
  using Fake = typename Traits::Fake;

  // A wrapper with `size` bytes of data, created through the fake render
  // system; its buffer is `*buffer`.
  SmartPtr<Wrapper> Created(uint32_t size, Fake** buffer) {
    // Keep 0 means the wrapper gives up its CPU bytes after the upload, so later range checks on
    // this wrapper have to use the size of the buffer.
    auto wrapper = MakeSmart<Wrapper>(0);
    wrapper->SetTraceId(2011);
    Traits::SetData(wrapper.Get(), nullptr, Bytes(size), kBufferUsageGpuStatic);
    MemoryUsageParameter parameter = Parameter(&rs_);
    // EXPECT and not ASSERT, because the gtest ASSERT macros return without a value and this
    // function has to return one.
    EXPECT_TRUE(wrapper->Create(&parameter));
    *buffer = Traits::Last(&rs_);
    return wrapper;
  }

  // Declared before rs_, so it is installed before the render system is built and is removed after
  // it is gone.
  WrapLogger logger_;
  WrapRenderSystem rs_;
};

using BufferTraitsTypes = ::testing::Types<IndexTraits, VertexTraits>;
// Each TYPED_TEST below runs once with IndexTraits and once with VertexTraits. The fixture is a
// dependent base class there, so its members have to be reached through `this->`.
TYPED_TEST_SUITE(BufferResourceTest, BufferTraitsTypes);

// The argument of the wrapper's constructor decides about the CPU copy. With 0 the 64 bytes move:
// gpu_delta is 64 and cpu_delta -64. With 1 they exist twice and cpu_delta stays 0. Destroy must
// return exactly what is still counted in either case.
TYPED_TEST(BufferResourceTest, CreateUploadsAndReportsTheMemoryChange) {
  for (int32_t keep : {0, 1}) {
    SCOPED_TRACE(keep);
    // Both passes use trace id 2013, so lines left from the first would make the counts in the
    // second come out as 2.
    this->logger_.lines.clear();
    auto wrapper = MakeSmart<typename TypeParam::Wrapper>(keep);
    wrapper->SetTraceId(2013);
    TypeParam::SetData(wrapper.Get(), nullptr, Bytes(64, 10), 0x200001);
    EXPECT_EQ(wrapper->GetCpuBytes(), 64);
    EXPECT_FALSE(wrapper->IsReady());

    MemoryUsageParameter parameter = Parameter(&this->rs_);
    // ASSERT, because the steps after this read the buffer that Create is to make.
    ASSERT_TRUE(wrapper->Create(&parameter));
    auto* buffer = TypeParam::Last(&this->rs_);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->creates, 1);
    EXPECT_EQ(buffer->GetSize(), 64u);
    EXPECT_EQ(buffer->GetUsage(), 0x200001u);
    EXPECT_EQ(TypeParam::DescTrace(buffer), 77);
    std::vector<uint8_t> expected(64);
    for (int i = 0; i < 64; ++i) expected[i] = static_cast<uint8_t>(10 + i);
    EXPECT_EQ(buffer->contents, expected);
    EXPECT_EQ(CrumbValue(TypeParam::kCreateCrumb), 2013);
    ASSERT_EQ(this->logger_.Count(std::string(TypeParam::kCreateLine) + "2013]"), 1);
    EXPECT_EQ(this->logger_.Find(TypeParam::kCreateLine)->level, kLogLevelInfo);
    EXPECT_EQ(this->logger_.Find(TypeParam::kCreateLine)->tag, "core");

    EXPECT_EQ(parameter.gpu_delta, 64);
    EXPECT_EQ(wrapper->GetGpuBytes(), 64);
    EXPECT_EQ(parameter.cpu_delta, keep ? 0 : -64);
    EXPECT_EQ(wrapper->GetCpuBytes(), keep ? 64 : 0);
    EXPECT_EQ(wrapper->HasData(), keep != 0);
    EXPECT_TRUE(wrapper->IsReady());

    // Created already and nothing pending: true, no second upload, no log.
    MemoryUsageParameter again = Parameter(&this->rs_);
    EXPECT_TRUE(wrapper->Create(&again));
    EXPECT_EQ(buffer->creates, 1);
    EXPECT_EQ(this->logger_.Count(TypeParam::kCreateLine), 1);
    EXPECT_EQ(again.gpu_delta, 0);
    EXPECT_EQ(again.cpu_delta, 0);

    // Destroy gives back both counts.
    MemoryUsageParameter gone = Parameter(&this->rs_);
    EXPECT_TRUE(wrapper->Destroy(&gone));
    EXPECT_EQ(gone.gpu_delta, -64);
    EXPECT_EQ(gone.cpu_delta, keep ? -64 : 0);
    EXPECT_EQ(wrapper->GetCpuBytes(), 0);
    EXPECT_EQ(wrapper->GetGpuBytes(), 0);
    EXPECT_FALSE(wrapper->IsReady());
    EXPECT_EQ(wrapper->GetBuffer(), nullptr);
    EXPECT_EQ(CrumbValue(TypeParam::kDestroyCrumb), 2013);
  }
}

TYPED_TEST(BufferResourceTest, FailedCreateKeepsTheDataForARetry) {
  auto wrapper = MakeSmart<typename TypeParam::Wrapper>(0);
  auto* buffer = new typename TypeParam::Fake();
  // Makes the fake refuse before it takes or copies anything, so the wrapper still owns its data
  // for the second attempt.
  buffer->create_result = 19;
  TypeParam::SetData(wrapper.Get(), buffer, Bytes(32), 0x200001);
  buffer->Release();  // the wrapper holds its own reference
  MemoryUsageParameter parameter = Parameter(&this->rs_);
  EXPECT_FALSE(wrapper->Create(&parameter));
  EXPECT_EQ(parameter.gpu_delta, 0);
  EXPECT_EQ(parameter.cpu_delta, 0);
  EXPECT_EQ(wrapper->GetCpuBytes(), 32);
  EXPECT_TRUE(wrapper->HasData());

  buffer->create_result = 0;
  EXPECT_TRUE(wrapper->Create(&parameter));
  // Two attempts on the same buffer object: the failed one is counted too.
  EXPECT_EQ(buffer->creates, 2);
  EXPECT_EQ(parameter.gpu_delta, 32);
  EXPECT_EQ(parameter.cpu_delta, -32);
  EXPECT_EQ(TypeParam::Last(&this->rs_), nullptr);  // the given buffer was used, none was made
}

TYPED_TEST(BufferResourceTest, CreateNeedsDataAndABufferUsage) {
  MemoryUsageParameter parameter = Parameter(&this->rs_);
  auto empty = MakeSmart<typename TypeParam::Wrapper>(0);
  EXPECT_FALSE(empty->Create(&parameter));  // no data
  // The buffer object is made before the missing data is noticed. Last is therefore not null here,
  // while the Create of the buffer itself was not reached.
  EXPECT_EQ(TypeParam::Last(&this->rs_)->creates, 0);

  // A usage word below the residency kinds is no buffer usage.
  auto bad_usage = MakeSmart<typename TypeParam::Wrapper>(0);
  TypeParam::SetData(bad_usage.Get(), nullptr, Bytes(16), 0x2);
  EXPECT_FALSE(bad_usage->Create(&parameter));
  EXPECT_EQ(TypeParam::Last(&this->rs_)->creates, 0);
  EXPECT_EQ(parameter.gpu_delta, 0);

  // Without a render system there is nothing to create the buffer with.
  auto orphan = MakeSmart<typename TypeParam::Wrapper>(0);
  TypeParam::SetData(orphan.Get(), nullptr, Bytes(16), 0x200001);
  MemoryUsageParameter none;
  EXPECT_FALSE(orphan->Create(&none));
  EXPECT_FALSE(orphan->Create(nullptr));
}

TYPED_TEST(BufferResourceTest, TakeOverUsageGetsABlockOfItsOwn) {
  // Client memory that takes over the caller's block: the buffer frees what
  // it took, the wrapper frees its copy; neither frees the other's.
  auto wrapper = MakeSmart<typename TypeParam::Wrapper>(1);
  TypeParam::SetData(wrapper.Get(), nullptr, Bytes(24, 5), 0x400001);
  MemoryUsageParameter parameter = Parameter(&this->rs_);
  ASSERT_TRUE(wrapper->Create(&parameter));
  auto* buffer = TypeParam::Last(&this->rs_);
  // Bytes(24, 5) runs from 5 to 5 + 23 = 28, so these two checks cover both ends of the upload.
  EXPECT_EQ(buffer->contents[0], 5);
  EXPECT_EQ(buffer->contents[23], 28);
  EXPECT_TRUE(wrapper->HasData());
  // Destroy frees the wrapper's copy and lets the buffer go, which frees the block it took. If
  // both held the same block, it would be freed twice here.
  MemoryUsageParameter gone = Parameter(&this->rs_);
  EXPECT_TRUE(wrapper->Destroy(&gone));
}

// The last two cases wrap in 32 bits: 0xFFFFFFF0 + 32 gives 16 and 0xFFFFFF9C + 0x80 gives 28, and
// both sums would pass a plain comparison with 128. 100 + 28 ends exactly at the capacity and is
// accepted.
TYPED_TEST(BufferResourceTest, AddUpdateChecksTheRangeWithoutWrapping) {
  auto wrapper = MakeSmart<typename TypeParam::Wrapper>(0);
  TypeParam::SetData(wrapper.Get(), nullptr, Bytes(128), 0x200001);
  EXPECT_FALSE(wrapper->AddUpdate(Bytes(4), 0));  // no buffer yet

  typename TypeParam::Fake* buffer = nullptr;
  auto created = this->Created(128, &buffer);
  struct Case {
    uint32_t offset, size;
    bool accepted;
  } cases[] = {
      {100, 28, true}, {100, 29, false}, {0, 128, true},           {128, 0, true},
      {129, 0, false}, {0, 129, false},  {0xFFFFFFF0u, 32, false}, {0xFFFFFF9Cu, 0x80, false},
  };
  size_t accepted = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(created->AddUpdate(Bytes(c.size), c.offset), c.accepted) << c.offset << "+" << c.size;
    accepted += c.accepted ? 1 : 0;
  }
  // Three cases are accepted, among them the empty update at 128: it is queued like the others and
  // dropped later, when Create applies the list.
  EXPECT_EQ(created->PendingUpdateCount(), accepted);

  // A buffer that is not valid yet: the capacity is the CPU data.
  auto given = MakeSmart<typename TypeParam::Wrapper>(0);
  // Having a buffer object is enough for AddUpdate, even though this one is not valid and has no
  // size yet. Against the 40 data bytes, 32 + 8 just fits and 32 + 9 does not.
  auto* fresh = new typename TypeParam::Fake();
  TypeParam::SetData(given.Get(), fresh, Bytes(40), 0x200001);
  fresh->Release();
  EXPECT_TRUE(given->AddUpdate(Bytes(8), 32));
  EXPECT_FALSE(given->AddUpdate(Bytes(9), 32));
}

TYPED_TEST(BufferResourceTest, SetBufferTakesOnlyValidBuffers) {
  auto wrapper = MakeSmart<typename TypeParam::Wrapper>(0);
  EXPECT_FALSE(wrapper->SetBuffer(nullptr));
  auto* buffer = new typename TypeParam::Fake();
  EXPECT_FALSE(wrapper->SetBuffer(buffer));
  EXPECT_FALSE(wrapper->IsReady());
  // 48 bytes leave room for exactly the update queued below, 8 bytes at offset 40.
  buffer->MakeValid(48);
  EXPECT_TRUE(wrapper->SetBuffer(buffer));
  // From here on the wrapper's reference alone keeps the buffer alive; the raw pointer is usable
  // as long as the wrapper holds it.
  buffer->Release();
  EXPECT_TRUE(wrapper->IsReady());
  EXPECT_EQ(buffer->GetRefCount(), kRefCountBias);  // the wrapper's reference
  // A valid buffer needs no data: Create applies only updates.
  EXPECT_TRUE(wrapper->AddUpdate(Bytes(8, 100), 40));
  MemoryUsageParameter parameter = Parameter(&this->rs_);
  EXPECT_TRUE(wrapper->Create(&parameter));
  EXPECT_EQ(buffer->creates, 0);
  EXPECT_EQ(buffer->contents[40], 100);
  EXPECT_EQ(parameter.gpu_delta, 0);
}

TYPED_TEST(BufferResourceTest, MappedUpdatesApplyWhatFits) {
  typename TypeParam::Fake* buffer = nullptr;
  auto wrapper = this->Created(128, &buffer);
  ASSERT_TRUE(wrapper->AddUpdate(Bytes(28, 200), 100));
  ASSERT_TRUE(wrapper->AddUpdate(Bytes(4, 50), 0));
  ASSERT_TRUE(wrapper->AddUpdate(DataBlock(), 64));  // empty: dropped
  this->logger_.lines.clear();

  MemoryUsageParameter parameter = Parameter(&this->rs_);
  EXPECT_TRUE(wrapper->Create(&parameter));
  // One mapping serves the whole list, however many updates it holds.
  EXPECT_EQ(buffer->maps, 1);
  // The access has to keep existing contents, since the updates cover only parts of the buffer.
  // The check at offset 64 confirms it: that byte still has its initial value 65.
  EXPECT_EQ(buffer->last_access, kBufferMapReadWrite);
  EXPECT_EQ(buffer->unmaps, 1);
  EXPECT_EQ(buffer->writes, 0);
  EXPECT_EQ(buffer->contents[100], 200);
  EXPECT_EQ(buffer->contents[127], 227);
  EXPECT_EQ(buffer->contents[0], 50);
  EXPECT_EQ(buffer->contents[64], 1 + 64);  // untouched
  EXPECT_EQ(this->logger_.Count(TypeParam::kUpdateLine), 1);
  EXPECT_EQ(this->logger_.Count(TypeParam::kCreateLine), 0);
  EXPECT_EQ(wrapper->PendingUpdateCount(), 0u);
  EXPECT_EQ(parameter.gpu_delta, 0);

  // A failed mapping loses the updates: reported as a failure, list emptied.
  ASSERT_TRUE(wrapper->AddUpdate(Bytes(4), 0));
  buffer->fail_map = true;
  EXPECT_FALSE(wrapper->Create(&parameter));
  EXPECT_EQ(wrapper->PendingUpdateCount(), 0u);
  // Still the one from the successful pass: a mapping that returned null must not be followed by
  // an Unmap.
  EXPECT_EQ(buffer->unmaps, 1);
}

TYPED_TEST(BufferResourceTest, WritesEachUpdateWithoutMapping) {
  // Neither of these versions lets the wrapper map a buffer. Each pass uses its own render system
  // in place of the fixture's, which has the GLES3 default.
  for (RenderSystemVersion version : {kRenderSystemGLES2, kRenderSystemVersion0}) {
    WrapRenderSystem es2(version);
    auto wrapper = MakeSmart<typename TypeParam::Wrapper>(0);
    TypeParam::SetData(wrapper.Get(), nullptr, Bytes(64), 0x200001);
    // Without a buffer even an empty update is refused, whereas the same block is accepted once
    // the buffer exists.
    ASSERT_TRUE(wrapper->AddUpdate(DataBlock(), 0) == false);  // no buffer yet
    MemoryUsageParameter parameter = Parameter(&es2);
    ASSERT_TRUE(wrapper->Create(&parameter));
    auto* buffer = TypeParam::Last(&es2);

    ASSERT_TRUE(wrapper->AddUpdate(Bytes(8, 90), 8));
    ASSERT_TRUE(wrapper->AddUpdate(DataBlock(), 16));  // empty: nothing to write
    ASSERT_TRUE(wrapper->AddUpdate(Bytes(2, 70), 62));
    EXPECT_TRUE(wrapper->Create(&parameter));
    EXPECT_EQ(buffer->maps, 0);
    // Three updates were queued but two written, since the empty one causes no call. The last
    // covers bytes 62 and 63, the end of the buffer.
    EXPECT_EQ(buffer->writes, 2);
    EXPECT_EQ(buffer->contents[8], 90);
    EXPECT_EQ(buffer->contents[63], 71);

    // One failing write fails the whole Create; the list is emptied anyway.
    buffer->write_result = 18;
    ASSERT_TRUE(wrapper->AddUpdate(Bytes(4), 0));
    ASSERT_TRUE(wrapper->AddUpdate(Bytes(4), 4));
    EXPECT_FALSE(wrapper->Create(&parameter));
    // Two earlier writes plus two failed ones: the first failure does not stop the second update
    // from being tried.
    EXPECT_EQ(buffer->writes, 4);
    EXPECT_EQ(wrapper->PendingUpdateCount(), 0u);
  }
}

// --- texture wrapper ------------------------------------------------------------------------

ImageData Image(uint16_t width, uint16_t height, PixelFormat format, uint32_t bytes, uint16_t levels = 0) {
  ImageData image;
  image.width = width;
  image.height = height;
  image.format = format;
  // Counts the levels after the base one: 3 for an 8x4 image means 8x4, 4x2, 2x1 and 1x1, four
  // images in all.
  image.mip_levels = levels;
  // Zero bytes leaves the image without pixel data, which the wrapper accepts as a texture to be
  // filled later. Otherwise the pixels count up from 3, so an upload can be recognised by its
  // first byte.
  if (bytes != 0) {
    DataBlock block = Bytes(bytes, 3);
    image.data.Attach(block.data(), block.size());
  }
  return image;
}

TEST(TextureDataSizeTest, LevelsHalveDownToOne) {
  struct Case {
    uint16_t w, h, levels;
    PixelFormat format;
    bool mipmap;
    uint64_t bytes;
  } cases[] = {
      {256, 256, 0, kPixelFormatRGBA8, false, 262144},
      {3, 3, 2, kPixelFormatRGBA8, true, (9 + 1 + 1) * 4},        // 3x3, 1x1, 1x1
      {3, 3, 2, kPixelFormatRGBA8, false, 9 * 4},                 // levels count only with mipmaps
      {8, 4, 3, kPixelFormatRGBA8, true, (32 + 8 + 2 + 1) * 4},   // 8x4, 4x2, 2x1, 1x1
      {5, 5, 0, static_cast<PixelFormat>(21), false, 2 * 2 * 8},  // 4x4 blocks of 8 bytes, partial blocks count
  };
  for (const Case& c : cases) {
    // No pixel data is supplied, so the result must come from the dimensions, format and levels
    // alone.
    ImageData image = Image(c.w, c.h, c.format, 0, c.levels);
    EXPECT_EQ(TextureDataSize(image, c.mipmap), c.bytes) << c.w << "x" << c.h << " levels " << c.levels;
  }
}

class TextureResourceTest : public ::testing::Test {
 protected:
  // A created 16x16 RGBA texture wrapper.
  SmartPtr<TextureResource> Created(int32_t keep = 0) {
    // 16 * 16 * 4 = 1024 bytes, the exact size for this image. With the default keep of 0 the
    // pixels are dropped after the upload.
    auto wrapper = MakeSmart<TextureResource>(keep);
    wrapper->SetTraceId(2001);
    EXPECT_TRUE(wrapper->Initialize(nullptr, Image(16, 16, kPixelFormatRGBA8, 1024), false, 5, GPU_RES_TEXTURE));
    MemoryUsageParameter parameter = Parameter(&rs_);
    EXPECT_TRUE(wrapper->Create(&parameter));
    return wrapper;
  }

  WrapLogger logger_;
  WrapRenderSystem rs_;
};

// Another thread takes a wrapper's texture only once the wrapper is marked
// created: before that its filler may still be writing it.
TEST_F(TextureResourceTest, ALoadedTextureIsHandedOutOnlyOnceTheWrapperIsMarkedCreated) {
  auto wrapper = Created();
  // The texture exists throughout, so the state alone decides the outcome in the loop.
  ASSERT_TRUE(wrapper->GetTexture());
  const struct {
    int32_t state;
    bool handed;
  } cases[] = {{0, false}, {kResourceQueued, false}, {kResourceNotCreated, false}, {kResourceCreated, true}};
  for (const auto& c : cases) {
    wrapper->SetState(c.state);
    EXPECT_EQ(static_cast<bool>(LoadedTexture(wrapper)), c.handed) << c.state;
  }
  EXPECT_EQ(LoadedTexture(wrapper).Get(), wrapper->GetTexture().Get());
  // An empty wrapper pointer is answered with an empty texture instead of being dereferenced.
  EXPECT_FALSE(LoadedTexture(SmartPtr<TextureResource>()));
}

TEST_F(TextureResourceTest, InitializeRefusesInvalidImagesButKeepsTheTexture) {
  struct Case {
    uint16_t w, h;
    PixelFormat format;
  } cases[] = {{0, 8, kPixelFormatRGBA8}, {8, 0, kPixelFormatRGBA8}, {8, 8, kPixelFormatInvalid}};
  for (const Case& c : cases) {
    logger_.lines.clear();
    auto wrapper = MakeSmart<TextureResource>(0);
    wrapper->SetTraceId(42);
    auto* texture = new FakeTexture();
    // Returns false, yet mode, texture and texture trace id are stored; just the image is dropped.
    // That is why such a wrapper can be rescued later through SetImage.
    EXPECT_FALSE(wrapper->Initialize(texture, Image(c.w, c.h, c.format, 256), false, 9, GPU_RES_TEXTURE));
    char expected[128];
    // Compared character by character as a prefix, spelling included, so changing the logged text
    // breaks this test. The traceid field is the texture's id (9) and dumpid is the wrapper's own
    // (42).
    snprintf(expected, sizeof expected, "Texture Initialize w:%d,h:%d,formate:%d,traceid:9,dumpid:42", c.w, c.h,
             static_cast<int>(c.format));
    ASSERT_EQ(logger_.Count(expected), 1) << expected;
    EXPECT_EQ(logger_.Find("Texture Initialize")->level, kLogLevelWarn);
    EXPECT_EQ(logger_.Find("Texture Initialize")->tag, "graphics");
    EXPECT_EQ(wrapper->GetMode(), TextureResource::kModeTexture);
    EXPECT_EQ(wrapper->GetTexture().Get(), texture);
    EXPECT_EQ(wrapper->GetTextureTraceId(), 9);
    EXPECT_EQ(wrapper->GetImage(), nullptr);
    EXPECT_EQ(wrapper->GetCpuBytes(), 0);
    // The wrapper keeps its own reference, so `texture` can still be read after this.
    texture->Release();
    MemoryUsageParameter parameter = Parameter(&rs_);
    EXPECT_FALSE(wrapper->Create(&parameter));  // no image to create from
    EXPECT_EQ(texture->creates, 0);
  }
}

TEST_F(TextureResourceTest, CreateDescribesTheImageAndReportsMemory) {
  for (int32_t keep : {0, 1}) {
    SCOPED_TRACE(keep);
    logger_.lines.clear();
    auto wrapper = MakeSmart<TextureResource>(keep);
    wrapper->SetTraceId(2001);
    ImageData image = Image(8, 4, kPixelFormatRGBA8, (32 + 8 + 2 + 1) * 4, 3);
    image.unpack_alignment = 1;
    image.role = 4;
    ASSERT_TRUE(wrapper->Initialize(nullptr, image, true, 33, GPU_RES_TEXTURE));
    EXPECT_EQ(wrapper->GetCpuBytes(), 172);
    EXPECT_FALSE(wrapper->IsReady());

    MemoryUsageParameter parameter = Parameter(&rs_);
    // Cleared so that a non-null pointer after Create proves that a new texture was made in this
    // pass.
    rs_.last_texture = nullptr;
    ASSERT_TRUE(wrapper->Create(&parameter));
    FakeTexture* texture = rs_.last_texture;
    ASSERT_NE(texture, nullptr);
    const TextureDesc& desc = texture->GetDesc();
    EXPECT_EQ(desc.resource_type, 7u);
    EXPECT_EQ(desc.format, kFormatCodeRGBA8);
    EXPECT_EQ(desc.usage, TextureDesc::kUsageMipmaps);
    EXPECT_EQ(desc.width, 8);
    EXPECT_EQ(desc.height, 4);
    EXPECT_EQ(desc.level_count, 3);
    EXPECT_EQ(desc.unpack_alignment, 1);
    EXPECT_EQ(desc.role, 4u);
    EXPECT_EQ(desc.trace_id, 33);
    // The base level of 8 * 4 * 4 bytes. CPU and GPU counts differ here, 172 against 128, because
    // the CPU side counts the supplied data and the GPU side takes the number the texture reports.
    ASSERT_EQ(texture->pixels.size(), 128u);
    EXPECT_EQ(texture->pixels[0], 3);
    EXPECT_EQ(logger_.Count("[TextureResource Create] [2001]"), 1);

    EXPECT_EQ(parameter.gpu_delta, 128);  // what the texture reports
    EXPECT_EQ(wrapper->GetGpuBytes(), 128);
    EXPECT_EQ(parameter.cpu_delta, keep ? 0 : -172);
    EXPECT_EQ(wrapper->GetCpuBytes(), keep ? 172 : 0);
    ASSERT_NE(wrapper->GetImage(), nullptr);  // the record stays; only its pixels go
    EXPECT_EQ(wrapper->GetImage()->data.size(), keep ? 172u : 0u);
    EXPECT_EQ(wrapper->GetImage()->width, 8);
    EXPECT_TRUE(wrapper->IsReady());

    MemoryUsageParameter gone = Parameter(&rs_);
    EXPECT_TRUE(wrapper->Destroy(&gone));
    EXPECT_EQ(gone.gpu_delta, -128);
    EXPECT_EQ(gone.cpu_delta, keep ? -172 : 0);
    EXPECT_EQ(wrapper->GetGpuBytes(), 0);
    EXPECT_EQ(wrapper->GetCpuBytes(), 0);
    // Unlike the upload, which leaves the image record in place, Destroy removes it too.
    EXPECT_EQ(wrapper->GetImage(), nullptr);
    EXPECT_FALSE(wrapper->IsReady());
  }
}

TEST_F(TextureResourceTest, UndersizedImageDataIsRefused) {
  // 16x16 RGBA needs 1024 bytes; with mipmaps and 4 further levels 1364; a
  // cube map six times as much (every face read by the upload).
  const GPUResourceType cube = static_cast<GPUResourceType>(TextureDesc::kTypeTextureCube);
  // Sizes come in pairs, just enough and one byte short. 1364 is 1024 + 256 + 64 + 16 + 4 for the
  // edges 16, 8, 4, 2 and 1, and a cube with these levels needs 6 * 1364 = 8184. The cube with
  // 1024 bytes holds a single face and is refused.
  struct Case {
    uint32_t bytes;
    uint16_t levels;
    bool mipmap;
    bool accepted;
    GPUResourceType type;
  } cases[] = {{1024, 0, false, true, GPU_RES_TEXTURE}, {1023, 0, false, false, GPU_RES_TEXTURE},
               {1364, 4, true, true, GPU_RES_TEXTURE},  {1363, 4, true, false, GPU_RES_TEXTURE},
               {6 * 1024, 0, false, true, cube},        {6 * 1024 - 1, 0, false, false, cube},
               {1024, 0, false, false, cube},           {6 * 1364, 4, true, true, cube},
               {6 * 1364 - 1, 4, true, false, cube}};
  for (const Case& c : cases) {
    logger_.lines.clear();
    rs_.last_texture = nullptr;
    auto wrapper = MakeSmart<TextureResource>(0);
    wrapper->SetTraceId(7);
    ASSERT_TRUE(wrapper->Initialize(nullptr, Image(16, 16, kPixelFormatRGBA8, c.bytes, c.levels), c.mipmap, 1, c.type));
    MemoryUsageParameter parameter = Parameter(&rs_);
    EXPECT_EQ(wrapper->Create(&parameter), c.accepted) << c.bytes << " type " << c.type;
    // The texture object is made before the size check, so it exists even for a refused image; its
    // own Create must not have been called in that case.
    ASSERT_NE(rs_.last_texture, nullptr);
    EXPECT_EQ(rs_.last_texture->creates, c.accepted ? 1 : 0);
    char expected[160];
    snprintf(expected, sizeof expected,
             "Texture create datasize error w:16,h:16,formate:0, mipLevels:%d, datasize:%u m_dumpid:7", c.levels,
             c.bytes);
    EXPECT_EQ(logger_.Count(expected), c.accepted ? 0 : 1) << expected;
    if (!c.accepted) {
      // The data stays for the caller to fix or drop.
      EXPECT_EQ(wrapper->GetCpuBytes(), static_cast<int32_t>(c.bytes));
      EXPECT_EQ(parameter.cpu_delta, 0);
      EXPECT_EQ(parameter.gpu_delta, 0);
    }
  }
  // An image without pixel data is a texture to be filled later.
  auto empty = MakeSmart<TextureResource>(0);
  ASSERT_TRUE(empty->Initialize(nullptr, Image(16, 16, kPixelFormatRGBA8, 0), false, 1, GPU_RES_TEXTURE));
  MemoryUsageParameter parameter = Parameter(&rs_);
  EXPECT_TRUE(empty->Create(&parameter));
  EXPECT_TRUE(rs_.last_texture->pixels.empty());
}

TEST_F(TextureResourceTest, FailedCreateKeepsTheImage) {
  auto wrapper = MakeSmart<TextureResource>(0);
  auto* texture = new FakeTexture();
  texture->create_result = 34;
  ASSERT_TRUE(wrapper->Initialize(texture, Image(4, 4, kPixelFormatRGBA8, 64), false, 1, GPU_RES_TEXTURE));
  // Drops the test's reference; the wrapper's keeps the texture alive for the retry.
  texture->Release();
  MemoryUsageParameter parameter = Parameter(&rs_);
  EXPECT_FALSE(wrapper->Create(&parameter));
  EXPECT_EQ(wrapper->GetCpuBytes(), 64);
  EXPECT_EQ(wrapper->GetImage()->data.size(), 64u);
  EXPECT_EQ(parameter.cpu_delta, 0);
  EXPECT_EQ(parameter.gpu_delta, 0);
  texture->create_result = 0;
  EXPECT_TRUE(wrapper->Create(&parameter));
  EXPECT_EQ(texture->creates, 2);
}

TEST_F(TextureResourceTest, SubImageUpdatesUploadTheirRectangle) {
  auto wrapper = Created();
  FakeTexture* texture = rs_.last_texture;
  logger_.lines.clear();

  // The arguments after the data are x, y, width, height and level. The rectangle starts at (3, 5)
  // and is 4x2, so it ends before (7, 7) and takes 32 bytes with values 60 to 91.
  ASSERT_TRUE(wrapper->UpdateSubImage(Bytes(4 * 2 * 4, 60), 3, 5, 4, 2, 0));
  ASSERT_TRUE(wrapper->UpdateSubImage(Bytes(16), 0, 0, 0, 4, 0));             // zero width: dropped
  // Accepted into the queue although it is too short: the size is checked when Create applies the
  // list, not here.
  ASSERT_TRUE(wrapper->UpdateSubImage(Bytes(4 * 4 * 4 - 1), 0, 0, 4, 4, 1));  // one byte short: refused
  MemoryUsageParameter parameter = Parameter(&rs_);
  EXPECT_FALSE(wrapper->Create(&parameter));  // the undersized update fails the Create

  // The good rectangle was uploaded even though Create returned false. One bad update spoils the
  // result but does not hold back the others.
  ASSERT_EQ(texture->sub_images.size(), 1u);
  const FakeSubImage& sub = texture->sub_images[0];
  EXPECT_EQ(sub.region.x0, 3);
  EXPECT_EQ(sub.region.y0, 5);
  EXPECT_EQ(sub.region.x1, 7);
  EXPECT_EQ(sub.region.y1, 7);
  EXPECT_EQ(sub.level, 0u);
  EXPECT_EQ(sub.flags, kTextureUpdateUpload);
  EXPECT_EQ(sub.face, 0u);
  EXPECT_EQ(sub.bytes.front(), 60);
  EXPECT_EQ(sub.bytes.back(), 60 + 31);
  EXPECT_EQ(texture->commits, 1);
  EXPECT_EQ(logger_.Count("[TextureResource Update] [2001]"), 1);
  // The number for the format is not the one in the creation message, which prints 0 for the same
  // pixel format. The level field is the 1 passed with the update, and 63 is 4 * 4 * 4 - 1.
  EXPECT_EQ(logger_.Count("Texture update datasize error w:4,h:4,formate:1050644, mipLevels:1, datasize:63 "
                          "m_dumpid:2001"),
            1);
  EXPECT_EQ(wrapper->PendingUpdateCount(), 0u);
  EXPECT_EQ(texture->creates, 1);  // updates never re-create

  // The zero-width update alone leaves the result as it was.
  ASSERT_TRUE(wrapper->UpdateSubImage(Bytes(16), 0, 0, 0, 4, 0));
  EXPECT_TRUE(wrapper->Create(&parameter));
  EXPECT_EQ(texture->sub_images.size(), 1u);
  // Without an upload there is no commit either.
  EXPECT_EQ(texture->commits, 1);
}

TEST_F(TextureResourceTest, QueuedChangesNeedATexture) {
  auto wrapper = MakeSmart<TextureResource>(0);
  ImageData image = Image(4, 4, kPixelFormatRGBA8, 64);
  EXPECT_FALSE(wrapper->UpdateSubImage(Bytes(16), 0, 0, 2, 2, 0));
  EXPECT_FALSE(wrapper->SetImage(image, false));
  EXPECT_FALSE(wrapper->SetSampler(SamplerDesc()));
  EXPECT_FALSE(wrapper->SetSamplerPreset(0));

  auto* texture = new FakeTexture();
  // The texture has not been created yet and is still accepted, whereas SetBuffer on the buffer
  // wrappers insists on a valid buffer.
  ASSERT_TRUE(wrapper->SetTexture(texture, 3));
  EXPECT_FALSE(wrapper->SetTexture(texture, 4));  // only a wrapper without texture takes one
  EXPECT_EQ(wrapper->GetTextureTraceId(), 3);
  texture->Release();

  EXPECT_FALSE(wrapper->UpdateSubImage(DataBlock(), 0, 0, 2, 2, 0));  // no data
  EXPECT_FALSE(wrapper->UpdateSubImage(Bytes(16), 0, 0, 2, 2, -1));   // no such level
  EXPECT_FALSE(wrapper->SetImage(Image(0, 4, kPixelFormatRGBA8, 64), false));
  EXPECT_FALSE(wrapper->SetImage(Image(4, 4, kPixelFormatInvalid, 64), false));
  // Preset 20 is the highest index accepted; 21 and -1 fall outside and add nothing to the queue.
  EXPECT_FALSE(wrapper->SetSamplerPreset(21));
  EXPECT_FALSE(wrapper->SetSamplerPreset(-1));
  EXPECT_EQ(wrapper->PendingUpdateCount(), 0u);
  EXPECT_TRUE(wrapper->SetSamplerPreset(20));
  EXPECT_TRUE(wrapper->SetSampler(SamplerDesc()));
  EXPECT_TRUE(wrapper->SetImage(image, false));
  EXPECT_TRUE(wrapper->UpdateSubImage(Bytes(16), 0, 0, 2, 2, 0));
  // Preset, sampler, image and rectangle share one list, and the second sampler change does not
  // replace the first.
  EXPECT_EQ(wrapper->PendingUpdateCount(), 4u);
}

TEST_F(TextureResourceTest, SamplerChangesComeFromTheRenderManager) {
  // Provides the render manager that hands out samplers; the other texture tests do without it.
  ASSERT_TRUE(rs_.Initialize(nullptr, 0));
  RenderManager* manager = rs_.GetRenderManager();
  ASSERT_NE(manager, nullptr);
  auto wrapper = Created();
  FakeTexture* texture = rs_.last_texture;

  ASSERT_TRUE(wrapper->SetSamplerPreset(20));
  MemoryUsageParameter parameter = Parameter(&rs_);
  EXPECT_TRUE(wrapper->Create(&parameter));
  EXPECT_EQ(texture->sampler_sets, 1);
  EXPECT_NE(texture->GetSamplerState(), nullptr);
  // The same object and not just an equal one: asking the manager again for index 20 returns the
  // sampler the wrapper installed.
  EXPECT_EQ(texture->GetSamplerState(), manager->GetSamplerStateByIndex(20));

  SamplerDesc custom;
  custom.filter = 9;
  custom.wrap_s = 3;
  ASSERT_TRUE(wrapper->SetSampler(custom));
  EXPECT_TRUE(wrapper->Create(&parameter));
  EXPECT_EQ(texture->sampler_sets, 2);
  ASSERT_NE(texture->GetSamplerState(), nullptr);
  // The manager returns the same object for an equal description, so the sampler is shared and not
  // made anew for this request.
  EXPECT_EQ(texture->GetSamplerState(), manager->GetSamplerState(custom));
  EXPECT_EQ(texture->GetSamplerState()->GetDesc().filter, 9u);

  // Without a render manager nothing is found: the texture goes back to the
  // sampler of each bind.
  ASSERT_TRUE(wrapper->SetSamplerPreset(3));
  WrapRenderSystem bare;
  MemoryUsageParameter without = Parameter(&bare);
  // The return value is not checked. What counts is that the texture was given a null sampler,
  // seen as a third SetSamplerState call.
  wrapper->Create(&without);
  EXPECT_EQ(texture->sampler_sets, 3);
  EXPECT_EQ(texture->GetSamplerState(), nullptr);
  // The texture goes before the render system it was created through is torn down.
  wrapper->Destroy(&parameter);
  rs_.Destroy();
}

TEST_F(TextureResourceTest, SetImageReplacesTheTextureContents) {
  auto wrapper = Created();
  FakeTexture* texture = rs_.last_texture;
  EXPECT_EQ(wrapper->GetGpuBytes(), 1024);

  ASSERT_TRUE(wrapper->SetImage(Image(32, 32, kPixelFormatRGBA8, 4096), false));
  MemoryUsageParameter parameter = Parameter(&rs_);
  EXPECT_TRUE(wrapper->Create(&parameter));
  // The same texture object is created again with the new description, so the pointer taken before
  // the change stays good.
  EXPECT_EQ(texture->creates, 2);
  EXPECT_EQ(texture->GetDesc().width, 32);
  EXPECT_EQ(wrapper->GetGpuBytes(), 4096);
  // The replaced texture's bytes are given back, the new ones counted.
  EXPECT_EQ(parameter.gpu_delta, 4096 - 1024);
  EXPECT_EQ(parameter.cpu_delta, -4096);
  EXPECT_EQ(wrapper->GetCpuBytes(), 0);

  MemoryUsageParameter gone = Parameter(&rs_);
  wrapper->Destroy(&gone);
  // 1024 from the first creation plus the 3072 reported for the replacement make 4096, so the
  // totals return to zero.
  EXPECT_EQ(gone.gpu_delta, -4096);
}

TEST_F(TextureResourceTest, AFailedCreateIsNoSuccessBecauseOfUpdates) {
  auto wrapper = MakeSmart<TextureResource>(0);
  auto* texture = new FakeTexture();
  texture->create_result = 34;
  ASSERT_TRUE(wrapper->Initialize(texture, Image(4, 4, kPixelFormatRGBA8, 64), false, 1, GPU_RES_TEXTURE));
  texture->Release();
  // A queued change that could succeed by itself must not turn the failed creation into a success.
  // The list is emptied all the same.
  ASSERT_TRUE(wrapper->SetSamplerPreset(2));
  MemoryUsageParameter parameter = Parameter(&rs_);
  EXPECT_FALSE(wrapper->Create(&parameter));
  EXPECT_EQ(wrapper->PendingUpdateCount(), 0u);

  // A wrapper whose first image was invalid is rescued by a new image.
  auto rescued = MakeSmart<TextureResource>(0);
  auto* second = new FakeTexture();
  EXPECT_FALSE(rescued->Initialize(second, Image(0, 0, kPixelFormatRGBA8, 0), false, 1, GPU_RES_TEXTURE));
  second->Release();
  // The first Initialize stored the texture but no image, so Create would fail as it stands; the
  // queued image supplies what is missing.
  ASSERT_TRUE(rescued->SetImage(Image(4, 4, kPixelFormatRGBA8, 64), false));
  EXPECT_TRUE(rescued->Create(&parameter));
  EXPECT_TRUE(rescued->IsReady());
}

TEST_F(TextureResourceTest, SharedModes) {
  // Mode 2: the wrapper creates the texture on the shared texture.
  auto wrapper = MakeSmart<TextureResource>(0);
  wrapper->SetTraceId(12);
  // The test keeps its own reference until the end, because the wrapper and a second one bound
  // later both use this object.
  auto* shared = new FakeSharedTexture();
  ASSERT_TRUE(wrapper->InitializeShared(shared, Image(4, 4, kPixelFormatRGBA8, 64), false, 6, GPU_RES_TEXTURE));
  EXPECT_EQ(wrapper->GetMode(), TextureResource::kModeShared);
  EXPECT_FALSE(wrapper->IsReady());
  MemoryUsageParameter parameter = Parameter(&rs_);
  ASSERT_TRUE(wrapper->Create(&parameter));
  EXPECT_EQ(shared->creates, 1);
  EXPECT_EQ(shared->GetDesc().width, 4);
  EXPECT_EQ(shared->GetDesc().trace_id, 6);
  EXPECT_EQ(parameter.gpu_delta, 1000);
  EXPECT_EQ(parameter.cpu_delta, -64);
  // The ids in brackets are the texture's trace id followed by the wrapper's; the bind message
  // below has the same order.
  EXPECT_EQ(logger_.Count("[TextureResource Create Shared] [6,12]"), 1);
  EXPECT_TRUE(wrapper->IsReady());

  // Already valid: false and nothing changes.
  MemoryUsageParameter again = Parameter(&rs_);
  // The buffer wrappers answer true to a repeated Create; in shared mode false means that nothing
  // was done, not that the texture is unusable.
  EXPECT_FALSE(wrapper->Create(&again));
  EXPECT_EQ(shared->creates, 1);
  EXPECT_EQ(again.gpu_delta, 0);
  EXPECT_EQ(wrapper->GetGpuBytes(), 1000);

  // Mode 3: a texture bound to the existing shared texture.
  auto bound = MakeSmart<TextureResource>(0);
  bound->SetTraceId(13);
  auto* texture = new FakeTexture();
  ASSERT_TRUE(bound->BindShared(texture, shared, 8));
  EXPECT_EQ(bound->GetMode(), TextureResource::kModeBoundShared);
  ASSERT_TRUE(bound->SetSamplerPreset(1));
  EXPECT_TRUE(bound->Create(&parameter));
  EXPECT_EQ(texture->shared_creates, 1);
  EXPECT_EQ(texture->bound_shared, shared);
  EXPECT_EQ(texture->sampler_sets, 1);
  EXPECT_EQ(logger_.Count("[TextureResource BindSharedTexture] [8,13]"), 1);
  EXPECT_TRUE(bound->IsReady());
  // Both wrappers depend on this one object, so both stop being ready at once without being told.
  shared->valid = false;
  EXPECT_FALSE(bound->IsReady());
  EXPECT_FALSE(wrapper->IsReady());

  // Initialize drops the shared texture of an earlier mode.
  EXPECT_TRUE(wrapper->Initialize(texture, Image(4, 4, kPixelFormatRGBA8, 64), false, 6, GPU_RES_TEXTURE));
  // With the mode changed, the wrapper no longer follows the shared texture that was just marked
  // invalid.
  EXPECT_EQ(wrapper->GetSharedTexture(), nullptr);
  EXPECT_EQ(wrapper->GetMode(), TextureResource::kModeTexture);
  // The test's references go last, since the steps above still passed on the texture and changed
  // the shared one directly.
  texture->Release();
  shared->Release();

  // A wrapper that was given neither texture nor image has nothing to create, even with a working
  // render system.
  auto none = MakeSmart<TextureResource>(0);
  EXPECT_FALSE(none->Create(&parameter));
  EXPECT_FALSE(none->IsReady());
}

}  // namespace
}  // namespace vitrel
