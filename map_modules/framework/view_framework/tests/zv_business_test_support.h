// A per-view framework on a running render framework of its own, with
// recording scenes under the scene ids the business-data consumer, the map
// operations and the cache controller address: each scene keeps the change
// codes it was sent, with the argument read as the code's type.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene.h"
#include "render/framework/scenes/scene_manager.h"

namespace bizsupport {

// One change a scene was sent: its code and its argument (INT_MIN for none).
struct SceneOp {
  int32_t scene = 0;
  int32_t code = 0;
  int32_t argument = INT_MIN;
  bool operator==(const SceneOp& o) const { return scene == o.scene && code == o.code && argument == o.argument; }
};

inline std::ostream& operator<<(std::ostream& os, const SceneOp& op) {
  return os << "{scene " << op.scene << ", code " << op.code << ", arg " << op.argument << "}";
}

// Change codes whose argument is a bool (the network type); the activation
// code carries an object; every other argument is a 32-bit integer.
inline constexpr int32_t kBoolArgumentCode = 34;
inline constexpr int32_t kObjectArgumentCode = 23;

class RecordingScene : public vitrel::Scene {
 public:
  RecordingScene(int32_t id, std::vector<SceneOp>* log) : log_(log) { SetId(id); }
  void UpdateState(int32_t op, void* argument) override {
    SceneOp entry;
    entry.scene = GetId();
    entry.code = op;
    if (argument != nullptr && op == kBoolArgumentCode) {
      entry.argument = *static_cast<bool*>(argument) ? 1 : 0;
    } else if (argument != nullptr && op == kObjectArgumentCode) {
      entry.argument = 0;
      lastObject = argument;
    } else if (argument != nullptr) {
      entry.argument = *static_cast<int32_t*>(argument);
    }
    log_->push_back(entry);
  }
  void* lastObject = nullptr;

 private:
  std::vector<SceneOp>* log_;
};

// The scene ids the tests listen on.
inline const std::vector<int32_t>& SceneIds() {
  static const std::vector<int32_t> ids = {0, 1, 2, 3, 8, 15, 16, 21, 24, 27, 28, 30, 31};
  return ids;
}

class BusinessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    render_ = std::make_unique<vitrel::Framework>();
    render_->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = 31;
    framework_ = std::make_unique<CZvOrvoFramework>(start, "", render_.get(), nullptr);
    for (int32_t id : SceneIds()) {
      vitrel::SmartPtr<RecordingScene> scene = vitrel::MakeSmart<RecordingScene>(id, &ops_);
      ASSERT_TRUE(scene->Initialize(render_.get()));
      ASSERT_NE(vitrel::kInvalidIndex, render_->GetSceneManager()->AddScene(scene.Get(), nullptr));
      scenes_.push_back(scene);
    }
    render_->Start();
    ASSERT_EQ(vitrel::kFrameworkRunning, render_->GetLifeState());
  }
  void TearDown() override {
    for (auto& scene : scenes_) render_->GetSceneManager()->RemoveScene(scene.Get());
    scenes_.clear();
    framework_.reset();
    render_.reset();
  }

  vitrel::StateMachine* states() { return render_->GetStateMachine(); }
  CZvMessageConsumer* consumer() { return framework_->GetViewControlers()->GetMessageConsumer(); }
  CZvCacheControler* cache() { return framework_->GetViewControlers()->GetCacheControler(); }
  CZvMapUserParameter* params() { return framework_->GetUserParameter(); }
  // The changes sent since the last call, and those of one scene.
  std::vector<SceneOp> TakeOps() {
    std::vector<SceneOp> taken;
    taken.swap(ops_);
    return taken;
  }
  static std::vector<SceneOp> OfScene(const std::vector<SceneOp>& ops, int32_t scene) {
    std::vector<SceneOp> out;
    for (const SceneOp& op : ops) {
      if (op.scene == scene) out.push_back(op);
    }
    return out;
  }
  RecordingScene* Scene(int32_t id) {
    for (auto& scene : scenes_) {
      if (scene->GetId() == id) return scene.Get();
    }
    return nullptr;
  }

  std::unique_ptr<vitrel::Framework> render_;
  std::unique_ptr<CZvOrvoFramework> framework_;
  std::vector<vitrel::SmartPtr<RecordingScene>> scenes_;
  std::vector<SceneOp> ops_;
};

}  // namespace bizsupport
