/*
 * Checks how a Scene walks its layers and stage visitors, and how a SceneManager registers scenes
 * and steps them through a frame. Logging layers, visitors and scenes append their name and step
 * to one shared vector, so a single comparison proves both which calls came and in what order. The
 * SceneTest cases call a plain Scene directly. Most manager tests use LoggingScene, which replaces
 * the frame steps, so their logs show the manager's order alone.
 */
#include "render/framework/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/framework/scene_manager.h"
#include "render/framework/visitor.h"

namespace {

using vitrel::kInvalidIndex;
using vitrel::MakeSmart;
using vitrel::Scene;
using vitrel::SceneLayer;
using vitrel::SceneManager;
using vitrel::SceneSwitches;
using vitrel::SmartPtr;
using vitrel::Visitor;
using vitrel::VisitorParameter;

using Log = std::vector<std::string>;

// Holds the log by raw pointer, so the log has to outlive the layer; the fixture declares log_
// first, which makes it the last member destroyed.
class LoggingLayer : public SceneLayer {
 public:
  LoggingLayer(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void PreCull(VisitorParameter* param) override {
    log_->push_back(name_ + ".precull");
    param->SetSlotA(this);  // must not leak out of the scene's culling
  }
  void Cull(VisitorParameter*) override { log_->push_back(name_ + ".cull"); }
  void PostCull(VisitorParameter*) override { log_->push_back(name_ + ".postcull"); }
  void PreLayout(VisitorParameter*) override { log_->push_back(name_ + ".prelayout"); }
  void Layout(VisitorParameter*) override { log_->push_back(name_ + ".layout"); }
  void PostLayout(VisitorParameter*) override { log_->push_back(name_ + ".postlayout"); }
  void UpdateState(int32_t op, void*) override { log_->push_back(name_ + ".op" + std::to_string(op)); }

 private:
  Log* log_;
  std::string name_;
};

class LoggingVisitor : public Visitor {
 public:
  LoggingVisitor(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  bool DoVisit(VisitorParameter*) override {
    log_->push_back(name_);
    return true;
  }

 private:
  Log* log_;
  std::string name_;
};

// Scene that records its frame steps and lifecycle calls.
class LoggingScene : public Scene {
 public:
  // The id is set here because the manager registers a scene under it. The log name comes from it
  // too: id 5 logs as "s5".
  LoggingScene(Log* log, int32_t id) : log_(log), name_("s" + std::to_string(id)) { SetId(id); }
  void OnStart() override { log_->push_back(name_ + ".start"); }
  void OnShut() override { log_->push_back(name_ + ".shut"); }
  void OnPrepareCulling(VisitorParameter* p) override { Step("prepare", p); }
  void OnCulling(VisitorParameter* p) override { Step("cull", p); }
  void OnStage1(VisitorParameter* p) override { Step("stage1", p); }
  void OnStage2(VisitorParameter* p) override { Step("stage2", p); }
  void OnStage3(VisitorParameter* p) override { Step("stage3", p); }
  void OnHousekeeping(VisitorParameter* p) override { Step("housekeeping", p); }

 private:
  void Step(const char* step, VisitorParameter* p) {
    // A step has to receive a parameter even though the managers here are built with a null
    // framework.
    EXPECT_NE(p, nullptr);
    log_->push_back(name_ + "." + step);
  }
  Log* log_;
  std::string name_;
};

class SceneTest : public ::testing::Test {
 protected:
  // Layers run in the order they were added, so the expected logs have a before b.
  SceneTest() {
    scene_ = MakeSmart<Scene>();
    a_ = MakeSmart<LoggingLayer>(&log_, "a");
    b_ = MakeSmart<LoggingLayer>(&log_, "b");
    scene_->AddChild(a_.Get());
    scene_->AddChild(b_.Get());
  }

  Log log_;
  SmartPtr<Scene> scene_;
  SmartPtr<LoggingLayer> a_;
  SmartPtr<LoggingLayer> b_;
  VisitorParameter param_;
};

TEST_F(SceneTest, CullingAndHousekeepingRunEachEnabledLayersStepsInOrder) {
  // The disabled layer sits between two enabled ones, which shows that it is skipped and does not
  // end the walk.
  b_->SetEnabled(false);
  SmartPtr<LoggingLayer> c = MakeSmart<LoggingLayer>(&log_, "c");
  scene_->AddChild(c.Get());
  // LoggingLayer::PreCull overwrites this slot, so a known value goes in first and must be back
  // after the culling.
  param_.SetSlotA(&param_);
  scene_->OnCulling(&param_);
  EXPECT_EQ(log_, (Log{"a.precull", "a.cull", "a.postcull", "c.precull", "c.cull", "c.postcull"}));
  // The scene saved and restored the parameter around its layers.
  EXPECT_EQ(param_.GetSlotA(), &param_);
  // Depth zero means that each saved state was restored.
  EXPECT_EQ(param_.GetStateDepth(), 0);
  log_.clear();
  scene_->OnHousekeeping(&param_);
  EXPECT_EQ(log_, (Log{"a.prelayout", "a.layout", "a.postlayout", "c.prelayout", "c.layout", "c.postlayout"}));
}

TEST_F(SceneTest, SwitchesGateCullingLayoutAndStateOperations) {
  struct Case {
    bool show, layout, update;
    Log expected;
  };
  // The rows after the first turn off one switch each: show removes the culling steps, layout the
  // layout steps, and update the state operations. With show off, for example, both layers still
  // log their three layout steps and op7.
  const Case cases[] = {
      {true,
       true,
       true,
       {"a.precull", "a.cull", "a.postcull", "b.precull", "b.cull", "b.postcull", "a.prelayout", "a.layout",
        "a.postlayout", "b.prelayout", "b.layout", "b.postlayout", "a.op7", "b.op7"}},
      {false,
       true,
       true,
       {"a.prelayout", "a.layout", "a.postlayout", "b.prelayout", "b.layout", "b.postlayout", "a.op7", "b.op7"}},
      {true, false, true, {"a.precull", "a.cull", "a.postcull", "b.precull", "b.cull", "b.postcull", "a.op7", "b.op7"}},
      {true,
       true,
       false,
       {"a.precull", "a.cull", "a.postcull", "b.precull", "b.cull", "b.postcull", "a.prelayout", "a.layout",
        "a.postlayout", "b.prelayout", "b.layout", "b.postlayout"}},
  };
  for (const Case& c : cases) {
    SmartPtr<SceneSwitches> switches = MakeSmart<SceneSwitches>(c.show, c.layout, c.update, 1);
    scene_->SetSwitches(switches.Get());
    log_.clear();
    scene_->OnCulling(&param_);
    scene_->OnHousekeeping(&param_);
    scene_->UpdateState(7, nullptr);
    EXPECT_EQ(log_, c.expected) << c.show << c.layout << c.update;
  }
}

// A switch turned off by a layer's step stops the walk before the next layer.
TEST_F(SceneTest, SwitchIsCheckedBeforeEachLayer) {
  // Turns the show switch off from within its own Cull. It logs nothing itself, so an empty log
  // means that the layer after it was not reached; a switch read just once before the walk would
  // let "a.precull" through.
  class Hider : public SceneLayer {
   public:
    explicit Hider(SceneSwitches* switches) : switches_(switches) {}
    void Cull(VisitorParameter*) override { switches_->SetShow(false); }

   private:
    // Not owned; the test's smart pointer keeps the switches alive during the walk.
    SceneSwitches* switches_;
  };
  SmartPtr<SceneSwitches> switches = MakeSmart<SceneSwitches>();
  SmartPtr<Scene> scene = MakeSmart<Scene>();
  scene->SetSwitches(switches.Get());
  SmartPtr<Hider> hider = MakeSmart<Hider>(switches.Get());
  scene->AddChild(hider.Get());
  scene->AddChild(a_.Get());
  scene->OnCulling(&param_);
  EXPECT_TRUE(log_.empty());
}

TEST_F(SceneTest, StageVisitorsRunInTheirStepsAndTheFirstTwoOnlyWhileNotifying) {
  const char* names[] = {"stage0", "stage1", "stage2", "stage3"};
  for (int32_t i = 0; i < Scene::kStageCount; ++i) {
    SmartPtr<LoggingVisitor> stage = MakeSmart<LoggingVisitor>(&log_, names[i]);
    // The scene has to keep its own reference, as the local pointer goes away at the end of each
    // round and the visitors run later.
    scene_->SetStageNode(i, stage.Get());
  }
  // Valid stages are 0 to kStageCount - 1, so this index is one past the end.
  scene_->SetStageNode(Scene::kStageCount, nullptr);  // ignored
  auto run = [this]() {
    scene_->OnPrepareCulling(&param_);
    scene_->OnStage1(&param_);
    scene_->OnStage2(&param_);
    scene_->OnStage3(&param_);
  };
  // Notify gates the visitors of OnPrepareCulling and OnStage1; those of OnStage2 and OnStage3 run
  // either way.
  param_.SetNotify(1);
  run();
  EXPECT_EQ(log_, (Log{"stage0", "stage1", "stage2", "stage3"}));
  log_.clear();
  param_.SetNotify(0);
  run();
  EXPECT_EQ(log_, (Log{"stage2", "stage3"}));
}

TEST_F(SceneTest, InitializeStoresTheFrameworkAndReferencedScenesKeepTheirOrder) {
  auto* framework = reinterpret_cast<vitrel::Framework*>(&param_);  // only stored, never used
  EXPECT_TRUE(scene_->Initialize(framework));
  EXPECT_EQ(scene_->GetFramework(), framework);
  scene_->AddReferencedScene(4);
  scene_->AddReferencedScene(2);
  scene_->AddReferencedScene(4);
  // This is a list, not a set: the repeated 4 is kept and nothing is sorted.
  EXPECT_EQ(scene_->GetReferencedScenes(), (std::vector<int32_t>{4, 2, 4}));
}

TEST(SceneManagerTest, AddSceneIndexesRegisteredScenesAndRefusesNullTakenIdsAndForeignParents) {
  Log log;
  SceneManager manager(nullptr, 1);
  SmartPtr<LoggingScene> s0 = MakeSmart<LoggingScene>(&log, 0);
  SmartPtr<LoggingScene> s1 = MakeSmart<LoggingScene>(&log, 1);
  SmartPtr<LoggingScene> s2 = MakeSmart<LoggingScene>(&log, 2);
  // Has the same id as s1 but is another object, so its refusal depends on the id.
  SmartPtr<LoggingScene> clash = MakeSmart<LoggingScene>(&log, 1);
  SmartPtr<LoggingScene> stranger = MakeSmart<LoggingScene>(&log, 9);
  SmartPtr<LoggingScene> orphan = MakeSmart<LoggingScene>(&log, 10);

  EXPECT_EQ(manager.AddScene(nullptr, nullptr), kInvalidIndex);
  EXPECT_EQ(manager.AddScene(s0.Get(), nullptr), 0);
  EXPECT_EQ(manager.AddScene(s1.Get(), nullptr), 1);
  EXPECT_EQ(manager.AddScene(clash.Get(), nullptr), kInvalidIndex);
  EXPECT_EQ(manager.AddScene(s1.Get(), nullptr), kInvalidIndex);  // already registered
  // The parent was not registered itself, so the child is refused and, as checked below, left
  // without a parent.
  EXPECT_EQ(manager.AddScene(orphan.Get(), stranger.Get()), kInvalidIndex);
  // The result is the scene's index, counted in order of registration. The refused calls used none
  // up, so s2 gets 2.
  EXPECT_EQ(manager.AddScene(s2.Get(), s0.Get()), 2);
  EXPECT_EQ(clash->GetIndex(), kInvalidIndex);
  EXPECT_EQ(s2->GetIndex(), 2);

  EXPECT_EQ(manager.GetSceneCount(), 3u);
  // s2 hangs below s0, so it counts as a scene but not as a top-level one.
  EXPECT_EQ(manager.GetTopLevelCount(), 2u);
  EXPECT_EQ(s2->GetParent(), s0.Get());
  EXPECT_EQ(manager.FindScene(2).Get(), s2.Get());
  EXPECT_FALSE(manager.FindScene(10));
  // Held by the caller, the manager's id table and the top-level list / the parent.
  EXPECT_EQ(s0->GetRefCount(), vitrel::kRefCountBias + 2);
  // The holders are the test, the id table and the parent s0.
  EXPECT_EQ(s2->GetRefCount(), vitrel::kRefCountBias + 2);
  EXPECT_EQ(clash->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(orphan->GetParent(), nullptr);
}

TEST(SceneManagerTest, UpdateRunsEachStepOverAllScenesInTreeOrder) {
  Log log;
  SmartPtr<SceneManager> manager = MakeSmart<SceneManager>(nullptr, 1);
  SmartPtr<LoggingScene> s0 = MakeSmart<LoggingScene>(&log, 0);
  SmartPtr<LoggingScene> s1 = MakeSmart<LoggingScene>(&log, 1);
  SmartPtr<LoggingScene> child = MakeSmart<LoggingScene>(&log, 5);
  manager->AddScene(s0.Get(), nullptr);
  manager->AddScene(s1.Get(), nullptr);
  // Added last, yet it runs straight after its parent: the tree order is s0, s5, s1.
  manager->AddScene(child.Get(), s0.Get());
  manager->Update();
  Log expected;
  // The step is the outer loop because a step finishes for all scenes before the next one begins.
  for (const char* step : {"prepare", "cull", "stage1", "stage2", "stage3", "housekeeping"}) {
    for (const char* scene : {"s0", "s5", "s1"}) expected.push_back(std::string(scene) + "." + step);
  }
  EXPECT_EQ(log, expected);

  // Start and stop: parents first, then the reverse; a scene added while
  // running starts at once.
  log.clear();
  manager->Start();
  SmartPtr<LoggingScene> late = MakeSmart<LoggingScene>(&log, 7);
  manager->AddScene(late.Get(), s1.Get());
  manager->Stop();
  EXPECT_EQ(log, (Log{"s0.start", "s5.start", "s1.start", "s7.start", "s7.shut", "s1.shut", "s5.shut", "s0.shut"}));

  // The manager's references go with it; child scenes stay with their parents.
  manager = nullptr;
  EXPECT_EQ(s0->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(s1->GetRefCount(), vitrel::kRefCountBias);
  // The holders left are the test's pointer and the parent s0, which took the child when it was
  // added.
  EXPECT_EQ(child->GetRefCount(), vitrel::kRefCountBias + 1);
  EXPECT_EQ(late->GetRefCount(), vitrel::kRefCountBias + 1);
}

// A scene step may use the manager (its lock is not held while scenes run).
TEST(SceneManagerTest, ScenesMayAddAndFindScenesDuringAFrame) {
  // Calls back into the manager from a frame step, which would deadlock if Update held a
  // non-recursive lock around the scenes. The results go into fields because the step returns
  // nothing.
  class Adder : public Scene {
   public:
    Adder(SceneManager* manager, Scene* extra) : manager_(manager), extra_(extra) { SetId(0); }
    void OnCulling(VisitorParameter*) override {
      found_ = manager_->FindScene(0).Get() == this;
      // A second frame adds the same scene again and is refused, so the test reads index_ before
      // its second Update.
      index_ = manager_->AddScene(extra_, nullptr);
    }
    bool found_ = false;
    int32_t index_ = -5;

   private:
    SceneManager* manager_;
    Scene* extra_;
  };
  Log log;
  SceneManager manager(nullptr, 1);
  SmartPtr<LoggingScene> extra = MakeSmart<LoggingScene>(&log, 3);
  SmartPtr<Adder> adder = MakeSmart<Adder>(&manager, extra.Get());
  manager.AddScene(adder.Get(), nullptr);
  manager.Update();
  EXPECT_TRUE(adder->found_);
  // The index follows the order of registration, not the id: the extra scene has id 3 but is the
  // second one in.
  EXPECT_EQ(adder->index_, 1);
  // Added during the frame: runs from the next frame on.
  EXPECT_TRUE(log.empty());
  manager.Update();
  // The adder logs nothing, so the first entry is the new scene's first step.
  EXPECT_EQ(log.front(), "s3.prepare");
}

}  // namespace
