// Canvas views of the render devices and their command channels.
#include "map_modules/framework/device/canvas_view_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// A command that appends its tag to a shared log and counts its lifetime.
class CanvasTestCommand : public veld::CCanvasCommand {
 public:
  CanvasTestCommand(std::string tag, std::vector<std::string>* log, std::atomic<int>* alive)
      : tag_(std::move(tag)), log_(log), alive_(alive) {
    ++*alive_;
  }
  ~CanvasTestCommand() override { --*alive_; }
  void execute(int32_t arg) override { log_->push_back(tag_ + ":" + std::to_string(arg)); }

 private:
  std::string tag_;
  std::vector<std::string>* log_;
  std::atomic<int>* alive_;
};

// A canvas view that records the commands named in `next` each frame.
class CanvasTestView : public veld::CCanvasView {
 public:
  CanvasTestView(std::vector<std::string>* log, std::atomic<int>* alive) : log_(log), alive_(alive) {}
  veld::CanvasSetupRecord attachRenderSystem(vitrel::RenderSystem*) override { return veld::CanvasSetupRecord(); }
  void setup(int32_t, int32_t) override {}
  void releaseGPUResources() override {}
  void changeScale(float scale) override { scale_ = scale; }
  void recordCommands(veld::CCanvasCommandSink* sink) override {
    ++recorded;
    for (const std::string& tag : next) {
      CanvasTestCommand* command = new CanvasTestCommand(tag, log_, alive_);
      sink->append(command);
      command->Release();  // the sink holds its own reference
    }
    sink->append(nullptr);
  }

  std::vector<std::string> next;
  int recorded = 0;
  float scale_ = 1.0f;

 private:
  std::vector<std::string>* log_;
  std::atomic<int>* alive_;
};

class CanvasManagerTest : public ::testing::Test {
 protected:
  CanvasTestView* NewView() {
    views_.emplace_back(new CanvasTestView(&log_, &alive_));
    return views_.back().get();
  }

  veld::CCanvasViewManager manager_;
  std::vector<std::string> log_;
  std::atomic<int> alive_{0};
  std::vector<std::unique_ptr<CanvasTestView>> views_;
};

TEST_F(CanvasManagerTest, ListsPerDevice) {
  CanvasTestView* a = NewView();
  CanvasTestView* b = NewView();
  CanvasTestView* c = NewView();
  CanvasTestView* stranger = NewView();

  // Device ids outside 0..8 are refused and add nothing.
  EXPECT_FALSE(manager_.addCanvasView(9, a));
  EXPECT_FALSE(manager_.addCanvasView(-1, a));
  EXPECT_FALSE(manager_.addCanvasView(0, nullptr));
  EXPECT_FALSE(manager_.containsCanvasView(a));

  EXPECT_TRUE(manager_.addCanvasView(4, a));
  EXPECT_TRUE(manager_.addCanvasView(4, b));
  EXPECT_TRUE(manager_.addCanvasView(8, c));
  EXPECT_EQ(2, manager_.getCanvasViewCount(4));
  EXPECT_EQ(1, manager_.getCanvasViewCount(8));
  EXPECT_EQ(0, manager_.getCanvasViewCount(9));
  EXPECT_EQ(0, manager_.getCanvasViewCount(-5));

  // Insertion order, each entry with a channel of its own.
  EXPECT_EQ(a, manager_.getCanvasView(4, 0));
  EXPECT_EQ(b, manager_.getCanvasView(4, 1));
  veld::CanvasViewEntry first = manager_.getCanvasEntry(4, 0);
  veld::CanvasViewEntry second = manager_.getCanvasEntry(4, 1);
  ASSERT_NE(nullptr, first.channel.Get());
  EXPECT_NE(first.channel.Get(), second.channel.Get());

  // Out of range: null and (null, null).
  for (int32_t index : {-1, 2, 100}) {
    EXPECT_EQ(nullptr, manager_.getCanvasView(4, index)) << index;
    veld::CanvasViewEntry none = manager_.getCanvasEntry(4, index);
    EXPECT_EQ(nullptr, none.view);
    EXPECT_EQ(nullptr, none.channel.Get());
  }
  EXPECT_EQ(nullptr, manager_.getCanvasView(9, 0));

  EXPECT_TRUE(manager_.containsCanvasView(c));
  EXPECT_FALSE(manager_.containsCanvasView(stranger));
  EXPECT_EQ(4, manager_.removeCanvasView(a));
  EXPECT_EQ(-1, manager_.removeCanvasView(a));
  EXPECT_EQ(-1, manager_.removeCanvasView(stranger));
  EXPECT_EQ(b, manager_.getCanvasView(4, 0));
  EXPECT_EQ(8, manager_.removeCanvasView(c));

  manager_.clearCanvasViews(9);  // ignored
  manager_.clearCanvasViews(4);
  EXPECT_EQ(0, manager_.getCanvasViewCount(4));
  EXPECT_FALSE(manager_.containsCanvasView(b));
}

TEST_F(CanvasManagerTest, RemovedViewLeavesCopiedChannelValid) {
  CanvasTestView* view = NewView();
  ASSERT_TRUE(manager_.addCanvasView(2, view));
  veld::CanvasViewEntry entry = manager_.getCanvasEntry(2, 0);
  EXPECT_EQ(2, manager_.removeCanvasView(view));
  // The copy of the frame still works on its channel.
  view->next = {"late"};
  veld::CCanvasCommandSink sink(entry.channel.Get());
  view->recordCommands(&sink);
  entry.channel->commit();
  entry.channel->fetch();
  entry.channel->execute(0);
  EXPECT_EQ(std::vector<std::string>({"late:0"}), log_);
}

TEST_F(CanvasManagerTest, FramesFromRecordingToExecution) {
  CanvasTestView* a = NewView();
  CanvasTestView* b = NewView();
  ASSERT_TRUE(manager_.addCanvasView(1, a));
  ASSERT_TRUE(manager_.addCanvasView(1, b));
  CanvasTestView* other = NewView();
  ASSERT_TRUE(manager_.addCanvasView(3, other));

  // Frame 1: both views record; only device 1 records.
  a->next = {"a1", "a2"};
  b->next = {"b1"};
  other->next = {"x"};
  manager_.recordFrame(1);
  EXPECT_EQ(1, a->recorded);
  EXPECT_EQ(0, other->recorded);
  EXPECT_EQ(2, manager_.fetchFrame(1)) << "the canvas views fetched";
  manager_.executeFrame(1, 0);
  EXPECT_EQ(std::vector<std::string>({"a1:0", "a2:0", "b1:0"}), log_);

  // No new commit: the same lists run again.
  log_.clear();
  manager_.fetchFrame(1);
  manager_.executeFrame(1, 0);
  EXPECT_EQ(std::vector<std::string>({"a1:0", "a2:0", "b1:0"}), log_);

  // Two logic frames before one render: only the second frame's commands
  // run, and the first frame's list is gone at the second commit.
  log_.clear();
  a->next = {"a3"};
  b->next = {};  // records nothing: an empty list is committed
  manager_.recordFrame(1);
  const int afterFirst = alive_.load();
  a->next = {"a4"};
  manager_.recordFrame(1);
  EXPECT_EQ(afterFirst, alive_.load()) << "frame 3's command must be released when frame 4 is committed";
  manager_.fetchFrame(1);
  manager_.executeFrame(1, 0);
  EXPECT_EQ(std::vector<std::string>({"a4:0"}), log_);
  // The lists taken before wait in the middle slots; the next commit
  // releases them, leaving only what the GL thread holds.
  a->next = {};
  manager_.recordFrame(1);
  EXPECT_EQ(1, alive_.load());

  manager_.changeScale(1, 2.5f);
  EXPECT_FLOAT_EQ(2.5f, a->scale_);
  EXPECT_FLOAT_EQ(2.5f, b->scale_);
  EXPECT_FLOAT_EQ(1.0f, other->scale_);

  manager_.clearCanvasViews(1);
  manager_.clearCanvasViews(3);
  EXPECT_EQ(0, alive_.load());
}

// The triple buffer on its own: commit and fetch swap the slots; a fetch
// without a commit keeps the read slot.
TEST(CanvasHandoffChannelTest, LatestValueWins) {
  for (int16_t mode : {veld::kHandoffLatestWins, veld::kHandoffNoLock}) {
    veld::FrameHandoffChannel<int> channel(mode, 7);
    EXPECT_EQ(veld::kHandoffTaken, channel.state());
    EXPECT_FALSE(channel.fetch());
    EXPECT_EQ(7, channel.readSlot());
    channel.writeSlot() = 1;
    channel.commit();
    EXPECT_EQ(veld::kHandoffCommitted, channel.state());
    channel.writeSlot() = 2;
    channel.commit();  // replaces 1, never waits
    EXPECT_TRUE(channel.fetch());
    EXPECT_EQ(2, channel.readSlot());
    EXPECT_EQ(veld::kHandoffTaken, channel.state());
    EXPECT_FALSE(channel.fetch());
    EXPECT_EQ(2, channel.readSlot());
  }
}

}  // namespace
