/*
 * Runs several threads against one render system or one error record, to show that memory totals,
 * trace slots and error texts stay consistent. Balances and winners are checked after the threads
 * have been joined, when the figures no longer move, while the error record is checked by a reader
 * as the writers run.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "render/base/render_error.h"
#include "render/system/render_system.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

using MtRenderSystem = testing_support::BareRenderSystem;

TEST(RenderSystemMtTest, ConcurrentAllocationsAndFreesBalance) {
  MtRenderSystem rs;
  ASSERT_TRUE(rs.SetGraphTraceInfo(29, "glyph"));
  constexpr int kThreads = 6;
  constexpr int kRounds = 4000;
  const GPUResourceType kinds[] = {GPU_RES_TEXTURE, GPU_RES_VERTEX_BUFFER, GPU_RES_TEXTURE_BUFFER,
                                   GPU_RES_PIXEL_SHADER};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&rs, &kinds, t] {
      for (int i = 0; i < kRounds; ++i) {
        // The offset by t makes neighbouring threads work on different kinds in the same round.
        GPUResourceType type = kinds[(t + i) % 4];
        int32_t trace = (i % 3 == 0) ? 29 : 70;
        // Sizes run from 1 to 97. Thread 0 reaches 97 at i = 96, where 96 % 4 = 0 picks the
        // texture kind, so the texture maximum is 97 whatever the timing.
        int32_t size = 1 + (i % 97);
        rs.AllocGraphicsMemory(size, 0, type, trace);
        rs.FreeGraphicsMemory(size, type, trace);
      }
    });
  }
  // Readers of the accounting and the trace table run beside the writers.
  std::thread reader([&rs] {
    for (int i = 0; i < 2000; ++i) {
      (void)rs.GetParameter().m_usedBytes.load();
      const GraphTraceInfo* e = rs.GetGraphTraceInfo(29);
      if (e != nullptr) (void)e->current[kStatTexture].load();
    }
  });
  for (std::thread& th : threads) th.join();
  reader.join();
  const RenderSystemParameter& p = rs.GetParameter();
  EXPECT_EQ(p.m_usedBytes.load(), 0);
  for (int g = 0; g < kStatGroupCount; ++g) EXPECT_EQ(p.m_groups[g].current.load(), 0) << g;
  // The zero balances would also hold if nothing had been counted, so this rules that out.
  EXPECT_GT(p.m_groups[kStatTexture].allocated.load(), 0);
  EXPECT_EQ(p.m_groups[kStatTexture].allocated.load(), p.m_groups[kStatTexture].freed.load());
  EXPECT_EQ(p.m_groups[kStatTexture].max_allocation.load(), 97);
  for (int g = 0; g < kStatGroupCount; ++g) {
    EXPECT_EQ(rs.GetGraphTraceInfo(29)->current[g].load(), 0);
    EXPECT_EQ(rs.GetGraphTraceInfo(0)->current[g].load(), 0);
  }
}

TEST(RenderSystemMtTest, OneNameWinsATraceSlot) {
  for (int round = 0; round < 20; ++round) {
    MtRenderSystem rs;
    constexpr int kThreads = 4;
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&rs, &wins, t] {
        if (rs.SetGraphTraceInfo(30, "name" + std::to_string(t))) wins.fetch_add(1);
        // The same name again always succeeds for the winner only.
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wins.load(), 1);
    const GraphTraceInfo* e = rs.GetGraphTraceInfo(30);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(rs.SetGraphTraceInfo(30, e->name));
  }
}

TEST(RenderSystemMtTest, ErrorRecordReadersSeeWholeRecords) {
  RenderErrorRecord record;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      // Code and text come from two calls, and a writer may change the record in between. That is
      // why each is checked on its own and not as a pair.
      int32_t code = record.GetCode();
      std::string message = record.GetMessage();
      // Zero and the empty text can be seen before the first Set and after a Clear.
      EXPECT_TRUE(code == 0 || code == 46 || code == 48);
      EXPECT_TRUE(message.empty() || message == "vertex data" || message == "texture data");
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&record, t] {
      for (int i = 0; i < 3000; ++i) {
        if ((i + t) % 2 == 0) {
          record.Set(46, "%s", "vertex data");
        } else {
          record.Set(48, "%s", "texture data");
        }
        if (i % 500 == 0) record.Clear();
      }
    });
  }
  for (std::thread& th : writers) th.join();
  // The reader loops until it sees this flag, so joining it before the flag is set would hang.
  stop.store(true);
  reader.join();
}

}  // namespace
}  // namespace vitrel
