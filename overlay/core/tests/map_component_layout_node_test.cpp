// The component layout node: components laid out by their data's sort key,
// sorted again only after additions, with the framework's component-layout
// state on only while they lay out; components go at the end of a frame.
#include "overlay/core/map_component_layout_node.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

// Records the key of its data (or -1 without data) and the component-layout
// state it saw when it was laid out.
class RecordingLayoutComponent : public MapComponent {
 public:
  RecordingLayoutComponent(const vitrel::SmartPtr<MapData>& data, std::vector<int64_t>* order, bool* stateSeen)
      : MapComponent(data), m_order(order), m_stateSeen(stateSeen) {}
  void update(vitrel::LayoutParameter* layout) override {
    m_order->push_back(getData() ? static_cast<int64_t>(getData()->getSortKey()) : -1);
    vitrel::Framework* framework = layout->GetFramework();
    *m_stateSeen = framework->GetStateMachine()->GetBool(vitrel::kBoolStateComponentLayout);
  }
  void layout(vitrel::LayoutParameter* layout) override { (void)layout; }
  void clearData() override {}

 private:
  std::vector<int64_t>* m_order;
  bool* m_stateSeen;
};

class ComponentLayoutNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { framework_.GetStateMachine()->SetupEntries(); }
  std::shared_ptr<MapComponent> make(int64_t key) {
    vitrel::SmartPtr<MapData> data;
    if (key >= 0) {
      data = vitrel::MakeSmart<MapData>(0);
      data->setSortKey(static_cast<uint64_t>(key));
    }
    return std::make_shared<RecordingLayoutComponent>(data, &order_, &stateSeen_);
  }
  std::vector<int64_t> pass() {
    order_.clear();
    node_->DoLayout(&layout_);
    return order_;
  }

  vitrel::Framework framework_;
  vitrel::LayoutParameter layout_{&framework_};
  vitrel::SmartPtr<MapComponentLayoutNode> node_ = vitrel::MakeSmart<MapComponentLayoutNode>();
  std::vector<int64_t> order_;
  bool stateSeen_ = false;
};

TEST_F(ComponentLayoutNodeTest, ComponentsLayOutByKeyAndAdditionsAreSortedIn) {
  for (int64_t key : {30, 10, 20}) node_->addComponent(make(key));
  EXPECT_TRUE(node_->isDirty());
  EXPECT_EQ(pass(), (std::vector<int64_t>{10, 20, 30}));
  EXPECT_FALSE(node_->isDirty());
  EXPECT_TRUE(stateSeen_);
  EXPECT_FALSE(framework_.GetStateMachine()->GetBool(vitrel::kBoolStateComponentLayout));
  node_->addComponent(make(15));
  EXPECT_EQ(pass(), (std::vector<int64_t>{10, 15, 20, 30}));
}

TEST_F(ComponentLayoutNodeTest, WithoutAdditionsTheOrderIsKeptAndNullAddsNothing) {
  std::shared_ptr<MapComponent> first = make(10);
  node_->addComponent(first);
  node_->addComponent(make(20));
  EXPECT_EQ(pass(), (std::vector<int64_t>{10, 20}));
  // A key changed in place takes effect only with the next addition.
  first->getData()->setSortKey(40);
  node_->addComponent(nullptr);
  EXPECT_FALSE(node_->isDirty());
  EXPECT_EQ(node_->getComponentCount(), 2u);
  EXPECT_EQ(pass(), (std::vector<int64_t>{40, 20}));
  node_->addComponent(make(30));
  EXPECT_EQ(pass(), (std::vector<int64_t>{20, 30, 40}));
}

TEST_F(ComponentLayoutNodeTest, ComponentsWithoutDataGoLastAndTheFrameEndLetsAllGo) {
  // Many, so that the sort is not a plain insertion sort: a comparison that
  // is not a strict weak order would break it.
  std::vector<int64_t> expected;
  for (int64_t i = 0; i < 64; ++i) {
    const int64_t key = (i * 37) % 64;
    node_->addComponent(make(i % 5 == 0 ? -1 : key));
    if (i % 5 != 0) expected.push_back(key);
  }
  std::sort(expected.begin(), expected.end());
  const size_t withData = expected.size();
  expected.resize(64, -1);
  std::vector<int64_t> order = pass();
  EXPECT_EQ(order, expected);
  EXPECT_EQ(withData, 51u);

  std::weak_ptr<MapComponent> watched;
  {
    std::shared_ptr<MapComponent> held = make(5);
    watched = held;
    node_->addComponent(held);
  }
  node_->EndFrame();
  EXPECT_EQ(node_->getComponentCount(), 0u);
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(pass(), (std::vector<int64_t>{}));
}

}  // namespace
}  // namespace veld
