/*
 * Checks the bookkeeping that the render system base does without a graphics API. The tests feed
 * allocations, frees, frames and programs into a bare render system, then compare its counters,
 * trace entries and error record with worked values. Log text is caught by a logger that the
 * fixture installs before each test and removes after it. The budget and over-free reports are
 * given once per process, so the fixture also rearms them; without that, the result of a test
 * would depend on which tests ran earlier.
 */
#include "render/system/render_system.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/base/breadcrumb.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/base/render_error.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

using testing_support::BareRenderSystem;

// Collects the lines of the engine logger.
class CaptureLogger : public EngineLogger {
 public:
  // Expands the printf-style arguments at once, because they can be read only during the call.
  // Source positions and the other unnamed arguments are dropped. Text longer than 4095 characters
  // is cut by vsnprintf, so an expected prefix must fit within that.
  void Log(uint32_t level, int, uint32_t, const char*, const char* tag, const char*, int, const char* format,
           ...) override {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({level, tag, text});
  }
  // Holds copies of the tag and text, since the text buffer of Log is gone when the call returns.
  struct Line {
    uint32_t level;
    std::string tag;
    std::string text;
  };
  // Counts the lines that begin with the prefix, not those that equal it. A short prefix also
  // takes in longer variants: "RenderSystem Free" matches the "RenderSystem Free Detail" lines
  // too. A line shorter than the prefix compares unequal and is not counted.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const Line& l : lines) n += l.text.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }
  std::vector<Line> lines;
};

// Gives each test a new render system with zero counters and an empty log. The members are
// constructed before SetUp runs, so anything logged by the constructor of the render system is not
// captured.
class RenderSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogger(&logger_);
    // The once-only warning state outlives a render system, so a new rs_ alone would not make the
    // reports appear again.
    ResetGraphicsMemoryWarnings();
  }
  // The global logger must be unset before logger_ is destroyed, or later log calls would go
  // through a dangling pointer.
  void TearDown() override { SetLogger(nullptr); }

  // Reads the bytes now held by a group over the whole render system, whichever trace id they were
  // booked under.
  int32_t Current(int32_t group) { return rs_.GetParameter().m_groups[group].current.load(); }
  // Reads the bytes of a group booked under one trace id. The entry is dereferenced unchecked, so
  // the id must have one: 0, 10 and 11 do from the start, others only after SetGraphTraceInfo.
  int32_t TraceBytes(int32_t id, int32_t group) { return rs_.GetGraphTraceInfo(id)->current[group].load(); }

  CaptureLogger logger_;
  BareRenderSystem rs_;
};

// ---------------------------------------------------------------------------
// Error record

TEST(RenderErrorRecordTest, KeepsLastErrorAndIgnoresCodeZero) {
  RenderErrorRecord record;
  EXPECT_EQ(record.GetCode(), 0);
  record.Set(kDrawBadData, "OGL Render %s", "Vertex data unvalid");
  EXPECT_EQ(record.GetCode(), kDrawBadData);
  EXPECT_EQ(record.GetMessage(), "OGL Render Vertex data unvalid");
  EXPECT_GT(record.GetTime(), 0);

  // Code 0 stands for no error, so setting it must neither overwrite nor clear the stored error;
  // Clear is the way to do that.
  record.Set(0, "ignored");
  EXPECT_EQ(record.GetCode(), kDrawBadData);
  EXPECT_EQ(record.GetMessage(), "OGL Render Vertex data unvalid");

  // While disabled, new errors are dropped but the old one stays readable, which the unchanged
  // code shows.
  record.SetEnabled(false);
  record.Set(kDrawBadTexture, "also ignored");
  EXPECT_EQ(record.GetCode(), kDrawBadData);
  record.SetEnabled(true);

  record.Clear();
  EXPECT_EQ(record.GetCode(), 0);
  EXPECT_EQ(record.GetMessage(), "");
  EXPECT_EQ(record.GetTime(), 0);
}

// The message keeps at most 512 characters, so the cases sit on both sides of that limit.
TEST(RenderErrorRecordTest, LongTextIsCutToTheBuffer) {
  RenderErrorRecord record;
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{511, 511}, {512, 512}, {513, 512}, {5000, 512}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    // A different last character shows exactly where the cut falls: at length 512 the message
    // still ends in y, while at 513 the y is lost and only x remains.
    text.back() = 'y';
    record.Set(7, "%s", text.c_str());
    std::string message = record.GetMessage();
    EXPECT_EQ(message.size(), c.kept) << c.length;
    EXPECT_EQ(message, text.substr(0, c.kept)) << c.length;
  }
}

// ---------------------------------------------------------------------------
// Trace table

TEST_F(RenderSystemTest, BuiltInTraceEntries) {
  // Slot 0 is filled from the start and, as the accounting tests show, also collects ids that are
  // out of range. Its labels are built from the name, the word created and a short kind, in the
  // order of the groups.
  const GraphTraceInfo* other = rs_.GetGraphTraceInfo(0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->name, "other");
  EXPECT_EQ(other->labels[0], "other.created.vbo");
  EXPECT_EQ(other->labels[3], "other.created.fbo");
  EXPECT_EQ(rs_.GetGraphTraceInfo(10)->name, "pipeline");
  EXPECT_EQ(rs_.GetGraphTraceInfo(11)->labels[2], "system.created.tbo");
  // Null has two causes here: id 1 is within the table but has no entry yet, while id 63 is past
  // the last slot.
  EXPECT_EQ(rs_.GetGraphTraceInfo(1), nullptr);
  EXPECT_EQ(rs_.GetGraphTraceInfo(63), nullptr);
}

TEST_F(RenderSystemTest, SetGraphTraceInfoRules) {
  // Usable ids run from 1 to 62. Slot 0 is reserved for "other", so naming it is refused with the
  // same overflow message as an id past the end.
  EXPECT_FALSE(rs_.SetGraphTraceInfo(0, "zero"));
  EXPECT_FALSE(rs_.SetGraphTraceInfo(63, "past"));
  EXPECT_EQ(logger_.Count("GraphTraceInfo Overflow TraceId:0, NEW:zero"), 1);
  EXPECT_EQ(logger_.Count("GraphTraceInfo Overflow TraceId:63, NEW:past"), 1);

  EXPECT_TRUE(rs_.SetGraphTraceInfo(24, "map.text"));
  // Registering the same name again succeeds, so callers may repeat their setup. A different name
  // for a used id is refused and logged, and the first name stays.
  EXPECT_TRUE(rs_.SetGraphTraceInfo(24, "map.text"));
  EXPECT_FALSE(rs_.SetGraphTraceInfo(24, "lane"));
  EXPECT_EQ(logger_.Count("GraphTraceInfo Conflict TraceId:24 OLD:map.text, NEW:lane"), 1);
  EXPECT_EQ(rs_.GetGraphTraceInfo(24)->name, "map.text");
  // Built-in entries keep their names too.
  EXPECT_FALSE(rs_.SetGraphTraceInfo(10, "mine"));
  // This is the highest id accepted, one below the refused 63.
  EXPECT_TRUE(rs_.SetGraphTraceInfo(62, "custom.model"));
}

// ---------------------------------------------------------------------------
// Accounting

TEST_F(RenderSystemTest, TraceIdsOutOfRangeCountAsOtherAndEmptySlotsOnlyGlobally) {
  // Id 70 is above the table and -3 below it. Both are booked under slot 0, which therefore grows
  // from 100 to 150 bytes.
  EXPECT_EQ(rs_.AllocGraphicsMemory(100, 0, GPU_RES_TEXTURE, 70), 100);
  EXPECT_EQ(TraceBytes(0, kStatTexture), 100);
  EXPECT_EQ(rs_.AllocGraphicsMemory(50, 0, GPU_RES_TEXTURE, -3), 50);
  EXPECT_EQ(TraceBytes(0, kStatTexture), 150);

  // Id 40 is in range but has no entry. It is not redirected to slot 0: the 40 bytes appear only
  // in the group and in the total, which becomes 150 + 40 = 190.
  EXPECT_EQ(rs_.AllocGraphicsMemory(40, 0, GPU_RES_VERTEX_BUFFER, 40), 40);
  EXPECT_EQ(Current(kStatVertexBuffer), 40);
  EXPECT_EQ(TraceBytes(0, kStatVertexBuffer), 0);
  EXPECT_EQ(rs_.GetParameter().m_usedBytes.load(), 190);

  // A free has to name the same kind and an id that leads to the same slot as the allocation. One
  // free of 150 bytes under id 0 settles both texture allocations, since sizes are only summed.
  rs_.FreeGraphicsMemory(40, GPU_RES_VERTEX_BUFFER, 40);
  rs_.FreeGraphicsMemory(150, GPU_RES_TEXTURE, 0);
  EXPECT_EQ(rs_.GetParameter().m_usedBytes.load(), 0);
  EXPECT_EQ(TraceBytes(0, kStatTexture), 0);
}

// Each row is allocated and freed alone, and every group and shader counter is checked, so bytes
// booked in a second place fail as well as bytes missing from the right one. Kinds without a group
// or a shader counter, such as 9, 15 and 19, still count in the total.
TEST_F(RenderSystemTest, KindsLandInTheirGroupsAndShaderCounters) {
  struct Case {
    GPUResourceType type;
    int32_t group;   // -1: none
    int32_t shader;  // -1: none
  } cases[] = {
      {GPU_RES_TEXTURE, kStatTexture, -1},
      {GPU_RES_VERTEX_BUFFER, kStatVertexBuffer, -1},
      {GPU_RES_INDEX_BUFFER, kStatIndexBuffer, -1},
      {GPU_RES_RENDER_TARGET, kStatRenderTarget, -1},
      {GPU_RES_UNIFORM_BUFFER, kStatUniformBuffer, -1},
      {GPU_RES_STORAGE_BUFFER, kStatStorageBuffer, -1},
      {GPU_RES_TEXTURE_BUFFER, kStatTextureBuffer, -1},
      {GPU_RES_IMAGE_TEXTURE, kStatImageTexture, -1},
      {GPU_RES_PROGRAM_VERTEX, -1, 0},
      {GPU_RES_PROGRAM_PIXEL, -1, 1},
      {GPU_RES_VERTEX_SHADER, -1, 2},
      {GPU_RES_PIXEL_SHADER, -1, 3},
      {GPU_RES_COMPUTE, -1, 4},
      {static_cast<GPUResourceType>(9), -1, -1},
      {static_cast<GPUResourceType>(15), -1, -1},
      {static_cast<GPUResourceType>(19), -1, -1},
  };
  RenderSystemParameter& p = rs_.GetParameter();
  for (const Case& c : cases) {
    int32_t before_used = p.m_usedBytes.load();
    // The id used here has a built-in entry, so the trace figures can be compared group by group
    // with the global ones.
    EXPECT_EQ(rs_.AllocGraphicsMemory(64, 0x200000, c.type, kTraceIdSystem), 64);
    EXPECT_EQ(p.m_usedBytes.load(), before_used + 64);
    for (int32_t g = 0; g < kStatGroupCount; ++g) {
      int32_t want = g == c.group ? 64 : 0;
      EXPECT_EQ(Current(g), want) << c.type << " group " << g;
      EXPECT_EQ(TraceBytes(kTraceIdSystem, g), want) << c.type << " group " << g;
    }
    for (int32_t s = 0; s < 5; ++s) EXPECT_EQ(p.m_shaderBytes[s].load(), s == c.shader ? 64 : 0) << c.type;
    // Undoing the allocation brings the counters back to zero, which the next row relies on when
    // it expects exactly 64.
    rs_.FreeGraphicsMemory(64, c.type, kTraceIdSystem);
    for (int32_t g = 0; g < kStatGroupCount; ++g) EXPECT_EQ(Current(g), 0);
    for (int32_t s = 0; s < 5; ++s) EXPECT_EQ(p.m_shaderBytes[s].load(), 0);
    EXPECT_EQ(p.m_usedBytes.load(), before_used);
  }
  // The texture-buffer group saw one allocation and one free of 64 bytes.
  EXPECT_EQ(p.m_groups[kStatTextureBuffer].allocated.load(), 64);
  // Allocated and freed are running sums, unlike current: after 64 bytes in and 64 out, current is
  // 0 while both sums stay at 64.
  EXPECT_EQ(p.m_groups[kStatTextureBuffer].freed.load(), 64);
  EXPECT_EQ(p.m_groups[kStatTextureBuffer].max_allocation.load(), 64);
  EXPECT_EQ(p.m_groups[kStatTextureBuffer].max_free.load(), 64);
}

// Sizes of zero or less are ignored on both sides. Without that rule a free of -5 would raise the
// total by 5, and an allocation of -5 would lower it.
TEST_F(RenderSystemTest, NonPositiveSizesChangeNothing) {
  EXPECT_EQ(rs_.AllocGraphicsMemory(0, 0, GPU_RES_TEXTURE, 0), 0);
  EXPECT_EQ(rs_.AllocGraphicsMemory(-5, 0, GPU_RES_TEXTURE, 0), 0);
  rs_.FreeGraphicsMemory(0, GPU_RES_TEXTURE, 0);
  rs_.FreeGraphicsMemory(-5, GPU_RES_TEXTURE, 0);
  EXPECT_EQ(rs_.GetParameter().m_usedBytes.load(), 0);
  EXPECT_EQ(Current(kStatTexture), 0);
  EXPECT_EQ(rs_.GetParameter().m_groups[kStatTexture].allocated.load(), 0);
}

TEST_F(RenderSystemTest, CrossingTheBudgetIsReportedOncePerProcess) {
  // Naming slot 24 gives the report a fourth trace entry besides the three built-in ones.
  ASSERT_TRUE(rs_.SetGraphTraceInfo(24, "map.text"));
  const int32_t budget = rs_.GetParameter().m_memoryBudget;
  // The budget is 800 x 1024 x 1024 bytes. The figures in the expected messages below follow from
  // it and must change with it.
  ASSERT_EQ(budget, 838860800);
  // Up to the budget itself: no warning.
  EXPECT_EQ(rs_.AllocGraphicsMemory(budget - 100, 7, GPU_RES_TEXTURE, 24), budget - 100);
  // Together with the texture this makes exactly the budget, which shows that the test is for
  // greater than, not for equal.
  EXPECT_EQ(rs_.AllocGraphicsMemory(100, 0, GPU_RES_VERTEX_BUFFER, 0), 100);
  EXPECT_EQ(logger_.Count("RenderSystem Alloc"), 0);
  EXPECT_EQ(rs_.GetLastErrorCode(), 0);

  // One byte more crosses it: logged with every trace entry, error 1, never refused.
  EXPECT_EQ(rs_.AllocGraphicsMemory(1, 0x100000, GPU_RES_INDEX_BUFFER, 0), 1);
  // In this line total is the sum before the allocation and used the sum after it, hence 838860800
  // and 838860801. The flag 0x100000 is printed in decimal, and the texture share is the budget
  // less the 100 vertex bytes.
  EXPECT_EQ(logger_.Count("RenderSystem Alloc frame:0 total:838860800,malloc:1,flag:1048576,type:12 "
                          "[used:838860801,vbo:100,ibo:1,tex:838860700,fbo:0,ubo:0,ssbo:0,tb:0,it:0]"),
            1);
  // The trailing space and the word Detail keep the summary line out of the count.
  EXPECT_EQ(logger_.Count("RenderSystem Alloc Detail "), 4);  // other, pipeline, system, map.text
  EXPECT_EQ(logger_.Count("RenderSystem Alloc Detail frame:0 id:24 name:map.text "
                          "[vbo:0,ibo:0,tex:838860700,fbo:0,ubo:0,ssbo:0,tb:0,it:0]"),
            1);
  EXPECT_EQ(rs_.GetLastErrorCode(), kBufferNoMemory);
  // The recorded message has the same figures as the log line but no frame number.
  EXPECT_EQ(rs_.GetErrorRecord().GetMessage(),
            "RenderSystem Alloc total:838860800,malloc:1,flag:1048576,type:12 "
            "[used:838860801,vbo:100,ibo:1,tex:838860700,fbo:0,ubo:0,ssbo:0,tb:0,it:0]");
  for (const CaptureLogger::Line& l : logger_.lines) {
    EXPECT_EQ(l.level, kLogLevelError);
    EXPECT_EQ(l.tag, "graphics");
  }

  // Later crossings, even by another render system, stay silent.
  const size_t lines = logger_.lines.size();
  EXPECT_EQ(rs_.AllocGraphicsMemory(1000, 0, GPU_RES_TEXTURE, 0), 1000);
  // The second system has its own counters, so it takes one budget without crossing. The next
  // allocation doubles that to 1,677,721,600 bytes, still within int32_t, and crosses it.
  BareRenderSystem other;
  EXPECT_EQ(other.AllocGraphicsMemory(budget, 0, GPU_RES_TEXTURE, 0), budget);
  other.AllocGraphicsMemory(budget, 0, GPU_RES_TEXTURE, 0);
  EXPECT_EQ(logger_.lines.size(), lines);
  // The once-only rule covers the error record too: the second system is over its budget and yet
  // shows no error.
  EXPECT_EQ(other.GetLastErrorCode(), 0);
}

TEST_F(RenderSystemTest, FreeingMoreThanAllocatedIsReportedOnce) {
  rs_.AllocGraphicsMemory(10, 0, GPU_RES_RENDER_TARGET, 0);
  // Freeing 30 of 10 bytes is carried out, not clamped, so the total, the group and the printed
  // figures all become -20.
  rs_.FreeGraphicsMemory(30, GPU_RES_RENDER_TARGET, 0);
  EXPECT_EQ(rs_.GetParameter().m_usedBytes.load(), -20);
  EXPECT_EQ(Current(kStatRenderTarget), -20);
  EXPECT_EQ(logger_.Count("RenderSystem Free frame:0 type:13,size:30 "
                          "[used:-20,vbo:0,ibo:0,tex:0,fbo:-20,ubo:0,ssbo:0,tb:0,it:0]"),
            1);
  // There is one detail line for each built-in entry, as this test registers no further id.
  EXPECT_EQ(logger_.Count("RenderSystem Free Detail "), 3);
  EXPECT_EQ(rs_.GetLastErrorCode(), kRenderErrorInvalidOperation);
  rs_.FreeGraphicsMemory(5, GPU_RES_TEXTURE, 0);
  // The second excess free takes the total to -25 but adds no line. The prefix matches the one
  // summary and the three detail lines, so 4 means nothing new was logged.
  EXPECT_EQ(logger_.Count("RenderSystem Free"), 4);
}

// ---------------------------------------------------------------------------
// Texture estimate

TEST(RenderSystemTextureSizeTest, EstimatesByKindAndMipmaps) {
  struct Case {
    uint32_t kind;
    uint32_t format;
    bool mipmaps;
    uint16_t w, h, d;
    int32_t bytes;
  } cases[] = {
      {TextureDesc::kTypeTexture2D, kFormatCodeRGBA8, true, 256, 256, 0, 349437},  // 262,144 x 1.333, truncated
      {TextureDesc::kTypeTexture2D, kFormatCodeRGBA8, false, 256, 256, 0, 262144},
      {TextureDesc::kTypeTexture1D, kFormatCodeRGBA8, false, 256, 256, 0, 1024},   // one row
      {TextureDesc::kTypeTexture3D, kFormatCodeRGBA8, false, 16, 16, 4, 4096},     // volume
      {TextureDesc::kTypeTextureCube, kFormatCodeRGBA8, false, 16, 16, 0, 6144},   // six faces
      {TextureDesc::kTypeTextureArray, kFormatCodeRGBA8, false, 16, 16, 3, 3072},  // three layers
      {TextureDesc::kTypeTexture2D, kFormatCodeRGBA8, false, 0, 0, 0, 4},          // each extent at least 1
      {TextureDesc::kTypeTexture2D, 0xA0081D, false, 5, 5, 0, 32},                 // ETC2 RGB8: 2 x 2 blocks of 8 bytes
      {TextureDesc::kTypeTexture3D, kFormatCodeRGBA8, false, 65535, 65535, 65535, 0x7FFFFFFF},  // saturates
  };
  for (const Case& c : cases) {
    TextureDesc desc(c.w, c.h, c.format);
    // The constructor takes only width, height and format. Kind and depth are set afterwards, and
    // depth then means slices for a volume or layers for an array.
    desc.resource_type = c.kind;
    desc.depth = c.d;
    if (c.mipmaps) desc.usage |= TextureDesc::kUsageMipmaps;
    // The estimate multiplies the rounded-up blocks by their size and then by depth, layers or
    // faces. A 5 x 5 ETC2 image needs two 4-texel blocks each way, so 2 x 2 x 8 = 32 bytes. A
    // full-size volume would need about 10^15 bytes and is held at the int32_t maximum instead of
    // wrapping.
    EXPECT_EQ(RenderSystem::CalcTextureMemorySize(desc), c.bytes) << c.kind << " " << c.w;
  }
}

// ---------------------------------------------------------------------------
// Frames and retained programs

TEST_F(RenderSystemTest, FrameStatisticsResetPerFrameGroupsOnly) {
  RenderSystemParameter& p = rs_.GetParameter();
  rs_.AllocGraphicsMemory(100, 0, GPU_RES_TEXTURE, 0);
  rs_.AllocGraphicsMemory(70, 0, GPU_RES_UNIFORM_BUFFER, 0);
  // Nothing is drawn in this test, so the per-frame counters are given values by hand; otherwise a
  // reset to zero would prove nothing.
  p.m_groups[kStatTexture].binds.store(3);
  p.m_drawCount.store(9);
  p.m_vertexCount.store(99);
  rs_.BeginFrame();
  EXPECT_EQ(p.m_frameNumber, 1u);
  EXPECT_EQ(p.m_drawCount.load(), 0);
  EXPECT_EQ(p.m_vertexCount.load(), 0);
  // The frame start clears what happened during a frame, such as allocations, binds and the
  // largest allocation, but keeps the 100 bytes still held in current.
  EXPECT_EQ(p.m_groups[kStatTexture].allocated.load(), 0);
  EXPECT_EQ(p.m_groups[kStatTexture].max_allocation.load(), 0);
  EXPECT_EQ(p.m_groups[kStatTexture].binds.load(), 0);
  EXPECT_EQ(p.m_groups[kStatTexture].current.load(), 100);
  EXPECT_EQ(p.m_groups[kStatUniformBuffer].allocated.load(), 70);  // never reset
  EXPECT_GT(p.m_frameTime, 1000000000000LL);                       // wall-clock ms
  rs_.EndFrame();
  // One field has two meanings: a start time in milliseconds during the frame, and the elapsed
  // milliseconds after EndFrame. Readers must know which side of EndFrame they are on.
  EXPECT_GE(p.m_frameTime, 0);
  EXPECT_LT(p.m_frameTime, 60000);  // a duration now
  const volatile uint8_t* crumbs = Breadcrumb::Data();
  // Puts the total back together from four single bytes, lowest first, so the check does not
  // depend on alignment or on the byte order of the machine. The 170 is the 100 texture and 70
  // uniform bytes.
  int32_t used = crumbs[92] | (crumbs[93] << 8) | (crumbs[94] << 16) | (crumbs[95] << 24);
  EXPECT_EQ(used, 170);
}

// Reports its own destruction through an int outside the object, because the object cannot be
// asked once it is gone. That int must outlive the program.
class CountedProgram : public RefCounted {
 public:
  explicit CountedProgram(int* deleted) : deleted_(deleted) {}
  ~CountedProgram() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST_F(RenderSystemTest, RetainedProgramsLiveUntilTheEndOfTheFrame) {
  int deleted = 0;
  CountedProgram* program = new CountedProgram(&deleted);
  rs_.RetainProgram(program);
  rs_.RetainProgram(program);  // the second bind takes no further reference
  rs_.RetainProgram(nullptr);
  EXPECT_EQ(rs_.RetainedProgramCount(), 1u);
  // A new object starts at kRefCountBias, which stands for the creator's reference. The single
  // extra one is the frame's, although the program was retained twice; the null call added nothing
  // to the list.
  EXPECT_EQ(program->GetRefCount(), kRefCountBias + 1);
  program->Release();  // the creator lets go: the frame still holds it
  EXPECT_EQ(deleted, 0);
  // The frame now holds the last reference, so emptying the list destroys the program. No
  // BeginFrame is needed for this.
  rs_.EndFrame();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(rs_.RetainedProgramCount(), 0u);
}

TEST_F(RenderSystemTest, BaseOperations) {
  EXPECT_FALSE(rs_.IsInitialized());
  // The base accepts a null pointer and 0, since it has no window or context to set up, and only
  // marks itself initialized.
  EXPECT_TRUE(rs_.Initialize(nullptr, 0));
  EXPECT_TRUE(rs_.IsInitialized());
  EXPECT_EQ(rs_.ReservedOperationA(), nullptr);
  EXPECT_FALSE(rs_.ReservedOperationB());
  EXPECT_EQ(rs_.GetVersion(), kRenderSystemGLES3);
  // Only the minor version is checked afterwards; the major kind already came from the
  // constructor.
  rs_.SetContextVersion(kRenderSystemGLES3, 2);
  EXPECT_EQ(rs_.GetMinorVersion(), 2);
  const RenderSystemParameter& p = rs_.GetParameter();
  // These values are read after Initialize, so they also show that the base call leaves the
  // defaults in place. A clear depth of -1.0 lies outside the normal range of 0 to 1.
  EXPECT_EQ(p.m_threadID, UINT64_MAX);
  EXPECT_EQ(p.m_maxTextureSize, 1024);
  EXPECT_EQ(p.m_clearDepth, -1.0f);
  EXPECT_EQ(p.m_clearStencil, -1);
}

}  // namespace
}  // namespace vitrel
