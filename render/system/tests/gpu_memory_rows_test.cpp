// The memory rows of a render system's GPU accounting: the bytes alive by
// kind, each named part's share as detail rows (not summed twice), shader
// bytes apart, and every row back to nothing once the objects are freed.
#include <stdint.h>

#include <string>

#include "gtest/gtest.h"
#include "render/base/memory_table.h"
#include "render/system/render_system.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

using testing_support::BareRenderSystem;

uint64_t RowBytes(const MemoryTable& table, const std::string& name) {
  const MemoryRow* row = table.Find(name);
  return row != nullptr ? row->bytes : UINT64_MAX;
}

TEST(GpuMemoryRowsTest, KindsArePartsShareAreDetailsAndFreedBytesLeave) {
  BareRenderSystem rs;
  ASSERT_TRUE(rs.SetGraphTraceInfo(24, "mapcore.road"));
  rs.AllocGraphicsMemory(8000, 0, GPU_RES_TEXTURE, kTraceIdPipeline);
  rs.AllocGraphicsMemory(300, 0, GPU_RES_TEXTURE, kTraceIdOther);
  rs.AllocGraphicsMemory(5000, 0, GPU_RES_RENDER_TARGET, kTraceIdPipeline);
  rs.AllocGraphicsMemory(1200, 0, GPU_RES_VERTEX_BUFFER, 24);
  rs.AllocGraphicsMemory(400, 0, GPU_RES_INDEX_BUFFER, 24);
  rs.AllocGraphicsMemory(90, kGPUAllocFlagShader, GPU_RES_VERTEX_SHADER, kTraceIdSystem);
  rs.AllocGraphicsMemory(60, kGPUAllocFlagShader, GPU_RES_PIXEL_SHADER, kTraceIdSystem);
  rs.AllocGraphicsMemory(16, kGPUAllocFlagShader, GPU_RES_PROGRAM_VERTEX, kTraceIdSystem);

  MemoryTable table;
  rs.AddMemoryRows(&table);
  EXPECT_EQ(RowBytes(table, "gpu textures"), 8300u);
  EXPECT_EQ(RowBytes(table, "gpu render targets"), 5000u);
  EXPECT_EQ(RowBytes(table, "gpu vertex buffers"), 1200u);
  EXPECT_EQ(RowBytes(table, "gpu index buffers"), 400u);
  EXPECT_EQ(RowBytes(table, "gpu uniform buffers"), 0u);
  EXPECT_EQ(RowBytes(table, "gpu shader sources"), 150u);
  EXPECT_EQ(RowBytes(table, "gpu shader parameter tables"), 16u);
  EXPECT_EQ(RowBytes(table, "gpu textures of pipeline"), 8000u);
  EXPECT_EQ(RowBytes(table, "gpu render targets of pipeline"), 5000u);
  EXPECT_EQ(RowBytes(table, "gpu textures of other"), 300u);
  EXPECT_EQ(RowBytes(table, "gpu vertex buffers of mapcore.road"), 1200u);
  // A part's kinds it holds nothing of have no row.
  EXPECT_EQ(table.Find("gpu vertex buffers of pipeline"), nullptr);
  ASSERT_NE(table.Find("gpu textures of pipeline"), nullptr);
  EXPECT_TRUE(table.Find("gpu textures of pipeline")->detail);
  EXPECT_FALSE(table.Find("gpu textures")->detail);
  // The total counts each byte once.
  EXPECT_EQ(table.Total(), 8300u + 5000u + 1200u + 400u + 150u + 16u);

  rs.FreeGraphicsMemory(8000, GPU_RES_TEXTURE, kTraceIdPipeline);
  rs.FreeGraphicsMemory(5000, GPU_RES_RENDER_TARGET, kTraceIdPipeline);
  MemoryTable after;
  rs.AddMemoryRows(&after);
  EXPECT_EQ(RowBytes(after, "gpu textures"), 300u);
  EXPECT_EQ(RowBytes(after, "gpu render targets"), 0u);
  EXPECT_EQ(after.Find("gpu textures of pipeline"), nullptr);
  EXPECT_EQ(after.Find("gpu render targets of pipeline"), nullptr);
}

}  // namespace
}  // namespace vitrel
