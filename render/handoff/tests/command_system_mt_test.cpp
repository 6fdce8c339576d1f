#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "render/handoff/command_system.h"

namespace vitrel {
namespace {

constexpr int kCmdMtProducers = 2;
constexpr int kCmdMtPerProducer = 5000;
// Fewer nodes than commands in flight: the pool grows under load too.
constexpr int32_t kCmdMtReserved = 16;

class SequenceCommand : public RepeatCommand {
 public:
  SequenceCommand(int32_t producer, int32_t sequence) {
    user_a = producer;
    user_b = sequence;
    target_mode = kCommandTargetOne;
    executor_type = 1;
    executor_id = 5;
  }
};

// Written only on the draining thread.
class SequenceExecutor : public CommandExecutor {
 public:
  SequenceExecutor() : CommandExecutor(5, 1), seen(kCmdMtProducers) {}
  bool OnExecute(CommandBase* command) override {
    seen[static_cast<size_t>(command->user_a)].push_back(command->user_b);
    return true;
  }
  std::vector<std::vector<int32_t>> seen;
};

// Producers add while the render thread drains and runs what it took: every
// command runs once, each producer's in the order it added them, and the
// system lets go of every command.
TEST(CommandSystemMtTest, ProducersAddWhileTheRenderThreadDrainsInOrder) {
  SmartPtr<CommandSystem> system = MakeSmart<CommandSystem>(kCmdMtReserved);
  SmartPtr<SequenceExecutor> executor = MakeSmart<SequenceExecutor>();
  ASSERT_TRUE(system->RegisterExecutor(executor.Get()));
  std::atomic<int> producers_done{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kCmdMtProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int32_t i = 0; i < kCmdMtPerProducer; ++i) {
        system->AddCommand(MakeSmart<SequenceCommand>(p, i).Get());
        if (i % 128 == 0) std::this_thread::yield();
      }
      producers_done.fetch_add(1);
    });
  }
  std::thread render([&] {
    std::vector<SmartPtr<CommandBase>> taken;
    taken.reserve(64);
    bool use_passes = false;
    for (;;) {
      const bool last = producers_done.load() == kCmdMtProducers;
      // Alternate the two ways a list is run: scheduled passes and a taken
      // list dispatched by its owner.
      if (use_passes) {
        system->ProcessCommands(1);
      } else {
        system->Drain(taken);
        for (const auto& command : taken) system->DispatchNow(command.Get());
        taken.clear();
      }
      use_passes = !use_passes;
      if (last) break;
    }
    system->ProcessCommands(2);
  });
  for (std::thread& t : producers) t.join();
  render.join();

  for (int p = 0; p < kCmdMtProducers; ++p) {
    const std::vector<int32_t>& seen = executor->seen[static_cast<size_t>(p)];
    ASSERT_EQ(seen.size(), static_cast<size_t>(kCmdMtPerProducer)) << "producer " << p;
    int out_of_order = 0;
    for (size_t i = 0; i < seen.size(); ++i) out_of_order += seen[i] != static_cast<int32_t>(i);
    EXPECT_EQ(out_of_order, 0) << "producer " << p;
  }
  EXPECT_EQ(system->PendingCount(), 0u);
  EXPECT_GE(system->FreeIncomingNodes(), kCmdMtReserved);
}

}  // namespace
}  // namespace vitrel
