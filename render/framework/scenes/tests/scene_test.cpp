/*
 * Tests a Scene on its own and under a SceneManager. Fake layers, visitors and scenes append one
 * string per call to a shared log, and the tests compare the whole log, so a missing, extra or
 * misplaced step fails. A frame has two halves: Update runs prepare, culling and stage 1, and
 * Commit runs stage 2, housekeeping and stage 3, with the child scenes handled inside culling and
 * housekeeping. Further tests cover switches that turn parts of this off, ids, indexes and
 * reference counts on adding and removing, and what a scene may do to the manager during a step.
 */
#include "render/framework/scenes/scene.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene_manager.h"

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

// Logs each step as "name.step". The log is borrowed and must outlive the layer.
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
  // The id is set here because the manager needs it when the scene is added. It also names the log
  // entries: id 5 logs as "s5".
  LoggingScene(Log* log, int32_t id) : log_(log), name_("s" + std::to_string(id)) { SetId(id); }
  void OnStart() override { log_->push_back(name_ + ".start"); }
  void OnShut() override { log_->push_back(name_ + ".shut"); }
  void OnPrepareCulling(VisitorParameter* p) override { Step("prepare", p); }
  // The base steps still run, so that child scenes are reached.
  void OnCulling(VisitorParameter* p) override {
    Step("cull", p);
    Scene::OnCulling(p);
  }
  void OnStage1(VisitorParameter* p) override { Step("stage1", p); }
  void OnStage2(VisitorParameter* p) override { Step("stage2", p); }
  void OnStage3(VisitorParameter* p) override { Step("stage3", p); }
  void OnHousekeeping(VisitorParameter* p) override {
    Step("housekeeping", p);
    Scene::OnHousekeeping(p);
  }
  // The entry is logged before the base class decides whether to pass the operation on. A scene
  // whose update switch is off therefore still shows its own entry, while those of its children
  // are absent.
  void UpdateState(int32_t op, void* argument) override {
    log_->push_back(name_ + ".op" + std::to_string(op));
    Scene::UpdateState(op, argument);
  }

 private:
  // Every frame step goes through here, which also checks that the manager passed a visitor
  // parameter.
  void Step(const char* step, VisitorParameter* p) {
    EXPECT_NE(p, nullptr);
    log_->push_back(name_ + "." + step);
  }
  Log* log_;
  std::string name_;
};

// Gives each test a scene with layers "a" and "b", added in that order, which the expected logs
// follow. The log is declared first so that it is destroyed last, after the layers that point to
// it.
class SceneTest : public ::testing::Test {
 protected:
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
  // With "b" disabled between two enabled layers, the log shows that the walk skips a disabled
  // layer and goes on to the next instead of stopping.
  b_->SetEnabled(false);
  SmartPtr<LoggingLayer> c = MakeSmart<LoggingLayer>(&log_, "c");
  scene_->AddChild(c.Get());
  // Puts a known value in the slot that each layer's PreCull overwrites, so a missing restore
  // would leave a layer's address there.
  param_.SetSlotA(&param_);
  scene_->OnCulling(&param_);
  EXPECT_EQ(log_, (Log{"a.precull", "a.cull", "a.postcull", "c.precull", "c.cull", "c.postcull"}));
  // The scene saved and restored the parameter around its layers.
  EXPECT_EQ(param_.GetSlotA(), &param_);
  // A depth of 0 means that each saved state was also restored.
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
  // Each row turns off at most one switch, so the entries missing from its log belong to that
  // switch. All on gives 14 entries; without show the 6 culling entries go and 8 remain, without
  // layout the 6 layout entries go, and without update just the two op7 entries.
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
    // The new switches replace those of the previous row, so one scene serves all rows.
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
  // Turns off the switch that the scene is being walked under. It keeps a plain pointer, so the
  // test holds the switches for the whole walk.
  class Hider : public SceneLayer {
   public:
    explicit Hider(SceneSwitches* switches) : switches_(switches) {}
    void Cull(VisitorParameter*) override { switches_->SetShow(false); }

   private:
    SceneSwitches* switches_;
  };
  SmartPtr<SceneSwitches> switches = MakeSmart<SceneSwitches>();
  SmartPtr<Scene> scene = MakeSmart<Scene>();
  scene->SetSwitches(switches.Get());
  SmartPtr<Hider> hider = MakeSmart<Hider>(switches.Get());
  scene->AddChild(hider.Get());
  scene->AddChild(a_.Get());
  scene->OnCulling(&param_);
  // The hider logs nothing, and "a" comes after it, so an entry here would mean that the walk had
  // gone on with the switch off.
  EXPECT_TRUE(log_.empty());
}

TEST_F(SceneTest, StageVisitorsRunInTheirStepsAndTheFirstTwoOnlyWhileNotifying) {
  const char* names[] = {"stage0", "stage1", "stage2", "stage3"};
  // The stage number ties a visitor to its step: 0 runs in OnPrepareCulling and 1 to 3 in OnStage1
  // to OnStage3. The names array needs an entry for each stage. The local pointer ends with each
  // round, so the scene's own reference keeps the visitor for the runs below.
  for (int32_t i = 0; i < Scene::kStageCount; ++i) {
    SmartPtr<LoggingVisitor> stage = MakeSmart<LoggingVisitor>(&log_, names[i]);
    scene_->SetStageNode(i, stage.Get());
  }
  scene_->SetStageNode(Scene::kStageCount, nullptr);  // ignored
  auto run = [this]() {
    scene_->OnPrepareCulling(&param_);
    scene_->OnStage1(&param_);
    scene_->OnStage2(&param_);
    scene_->OnStage3(&param_);
  };
  param_.SetNotify(1);
  run();
  EXPECT_EQ(log_, (Log{"stage0", "stage1", "stage2", "stage3"}));
  log_.clear();
  // Without notification stages 0 and 1 are skipped, while 2 and 3 do not depend on it.
  param_.SetNotify(0);
  run();
  EXPECT_EQ(log_, (Log{"stage2", "stage3"}));
}

TEST_F(SceneTest, InitializeStoresTheFrameworkAndReferencedScenesKeepTheirOrder) {
  auto* framework = reinterpret_cast<vitrel::Framework*>(&param_);  // only stored, never used
  EXPECT_TRUE(scene_->Initialize(framework));
  EXPECT_EQ(scene_->GetFramework(), framework);
  // The list is kept as given, neither sorted nor freed of duplicates: adding 4, 2, 4 yields
  // exactly that.
  scene_->AddReferencedScene(4);
  scene_->AddReferencedScene(2);
  scene_->AddReferencedScene(4);
  EXPECT_EQ(scene_->GetReferencedScenes(), (std::vector<int32_t>{4, 2, 4}));
}

TEST(SceneManagerTest, AddSceneIndexesRegisteredScenesAndRefusesNullTakenIdsAndForeignParents) {
  Log log;
  SceneManager manager(nullptr, 1);
  SmartPtr<LoggingScene> s0 = MakeSmart<LoggingScene>(&log, 0);
  SmartPtr<LoggingScene> s1 = MakeSmart<LoggingScene>(&log, 1);
  SmartPtr<LoggingScene> s2 = MakeSmart<LoggingScene>(&log, 2);
  SmartPtr<LoggingScene> clash = MakeSmart<LoggingScene>(&log, 1);
  SmartPtr<LoggingScene> stranger = MakeSmart<LoggingScene>(&log, 9);
  SmartPtr<LoggingScene> orphan = MakeSmart<LoggingScene>(&log, 10);

  EXPECT_EQ(manager.AddScene(nullptr, nullptr), kInvalidIndex);
  // Indexes are handed out in order of successful adds, and a refused add uses none up. After s0
  // and s1 take 0 and 1, three refusals follow, and s2 still gets 2.
  EXPECT_EQ(manager.AddScene(s0.Get(), nullptr), 0);
  EXPECT_EQ(manager.AddScene(s1.Get(), nullptr), 1);
  EXPECT_EQ(manager.AddScene(clash.Get(), nullptr), kInvalidIndex);
  EXPECT_EQ(manager.AddScene(s1.Get(), nullptr), kInvalidIndex);  // already registered
  // The parent was never added to this manager, so the scene is refused although its own id 10 is
  // free.
  EXPECT_EQ(manager.AddScene(orphan.Get(), stranger.Get()), kInvalidIndex);
  EXPECT_EQ(manager.AddScene(s2.Get(), s0.Get()), 2);
  EXPECT_EQ(clash->GetIndex(), kInvalidIndex);
  EXPECT_EQ(s2->GetIndex(), 2);

  // A child scene counts as registered but not as top-level, hence 3 against 2.
  EXPECT_EQ(manager.GetSceneCount(), 3u);
  EXPECT_EQ(manager.GetTopLevelCount(), 2u);
  EXPECT_EQ(s2->GetParent(), s0.Get());
  EXPECT_EQ(manager.FindScene(2).Get(), s2.Get());
  EXPECT_FALSE(manager.FindScene(10));
  // Held by the caller, the manager's id table and the top-level list / the parent.
  EXPECT_EQ(s0->GetRefCount(), vitrel::kRefCountBias + 2);
  EXPECT_EQ(s2->GetRefCount(), vitrel::kRefCountBias + 2);
  // A refused scene is left as it was: no reference taken, no index, no parent. kRefCountBias is
  // the count with the caller as the one holder, so each further holder adds 1.
  EXPECT_EQ(clash->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(orphan->GetParent(), nullptr);
}

TEST(SceneManagerTest, UpdateAndCommitRunEachScenesHalfWithItsChildScenesInside) {
  Log log;
  // Held by a smart pointer so that the test can destroy the manager midway and look at the
  // reference counts it leaves behind.
  SmartPtr<SceneManager> manager = MakeSmart<SceneManager>(nullptr, 1);
  SmartPtr<LoggingScene> s0 = MakeSmart<LoggingScene>(&log, 0);
  SmartPtr<LoggingScene> s1 = MakeSmart<LoggingScene>(&log, 1);
  SmartPtr<LoggingScene> child = MakeSmart<LoggingScene>(&log, 5);
  manager->AddScene(s0.Get(), nullptr);
  manager->AddScene(s1.Get(), nullptr);
  manager->AddScene(child.Get(), s0.Get());
  manager->Update();
  // The whole half of s5 sits between s0.cull and s0.stage1, because the base OnCulling of s0 runs
  // the children. In the commit log below, housekeeping plays the same part.
  EXPECT_EQ(log, (Log{"s0.prepare", "s0.cull", "s5.prepare", "s5.cull", "s5.stage1", "s0.stage1", "s1.prepare",
                      "s1.cull", "s1.stage1"}));
  EXPECT_EQ(manager->GetVisitorParameter()->GetStateDepth(), 0);
  log.clear();
  vitrel::MemoryUsageParameter parameter;
  manager->Commit(&parameter);
  EXPECT_EQ(log, (Log{"s0.stage2", "s0.housekeeping", "s5.stage2", "s5.housekeeping", "s5.stage3", "s0.stage3",
                      "s1.stage2", "s1.housekeeping", "s1.stage3"}));
  EXPECT_EQ(manager->GetState(), SceneManager::kIdle);

  // Start and stop: parents first, then the reverse; a scene added while
  // started starts at once.
  log.clear();
  manager->Start();
  SmartPtr<LoggingScene> late = MakeSmart<LoggingScene>(&log, 7);
  // The manager is already started, so s7 starts within this call, before Stop shuts everything
  // down in reverse: s7, s1, s5, s0.
  manager->AddScene(late.Get(), s1.Get());
  manager->Stop();
  EXPECT_EQ(log, (Log{"s0.start", "s5.start", "s1.start", "s7.start", "s7.shut", "s1.shut", "s5.shut", "s0.shut"}));

  // The manager's references go with it; child scenes stay with their parents.
  manager = nullptr;
  EXPECT_EQ(s0->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(s1->GetRefCount(), vitrel::kRefCountBias);
  // One reference above the bias is the parent's: s0 still holds s5, and s1 holds s7.
  EXPECT_EQ(child->GetRefCount(), vitrel::kRefCountBias + 1);
  EXPECT_EQ(late->GetRefCount(), vitrel::kRefCountBias + 1);
}

// A parameter of a layer above, installed between frames, is the one every
// scene step of the next frames gets; null, or an install from inside a
// scene step, keeps the present one.
class ParameterProbeScene : public Scene {
 public:
  void OnPrepareCulling(VisitorParameter* p) override {
    // Records the address, not the contents, because the test has to know which parameter object
    // arrived.
    seen.push_back(p);
    // Needs the manager pointer to be set first. The result is inverted, so the flag becomes true
    // when the install is refused.
    if (install_inside) refused_inside = !manager->InstallVisitorParameter(std::make_unique<VisitorParameter>());
  }
  void OnStage2(VisitorParameter* p) override { seen.push_back(p); }
  std::vector<VisitorParameter*> seen;
  SceneManager* manager = nullptr;
  bool install_inside = false;
  bool refused_inside = false;
};

TEST(SceneManagerTest, AnInstalledParameterReachesEverySceneStep) {
  SmartPtr<SceneManager> manager = MakeSmart<SceneManager>(nullptr, 1);
  SmartPtr<ParameterProbeScene> scene = MakeSmart<ParameterProbeScene>();
  scene->manager = manager.Get();
  manager->AddScene(scene.Get(), nullptr);
  VisitorParameter* built_in = manager->GetVisitorParameter();
  ASSERT_NE(built_in, nullptr);
  EXPECT_FALSE(manager->InstallVisitorParameter(nullptr));
  EXPECT_EQ(manager->GetVisitorParameter(), built_in);

  auto own = std::make_unique<VisitorParameter>();
  // The address is taken before the move, since the unique pointer is null afterwards.
  VisitorParameter* installed = own.get();
  ASSERT_TRUE(manager->InstallVisitorParameter(std::move(own)));
  EXPECT_EQ(manager->GetVisitorParameter(), installed);
  scene->install_inside = true;
  manager->Update();
  vitrel::MemoryUsageParameter usage;
  manager->Commit(&usage);
  EXPECT_TRUE(scene->refused_inside);
  // One entry comes from prepare in Update and one from stage 2 in Commit. Both show the installed
  // parameter, so the attempt made inside the prepare step did not replace it.
  EXPECT_EQ(scene->seen, (std::vector<VisitorParameter*>{installed, installed}));
  EXPECT_EQ(manager->GetVisitorParameter(), installed);
}

// Scene s0 (with child s5) and scene s1, s0 under the given switches.
class SceneSwitchTest : public ::testing::Test {
 protected:
  // The order of the adds gives s0 index 0, s1 index 1 and the child index 2. The child goes last
  // because its parent must be registered before it.
  SceneSwitchTest() : manager_(nullptr, 1) {
    s0_ = MakeSmart<LoggingScene>(&log_, 0);
    s1_ = MakeSmart<LoggingScene>(&log_, 1);
    child_ = MakeSmart<LoggingScene>(&log_, 5);
    manager_.AddScene(s0_.Get(), nullptr);
    manager_.AddScene(s1_.Get(), nullptr);
    manager_.AddScene(child_.Get(), s0_.Get());
  }

  Log log_;
  SceneManager manager_;
  SmartPtr<LoggingScene> s0_;
  SmartPtr<LoggingScene> s1_;
  SmartPtr<LoggingScene> child_;
};

TEST_F(SceneSwitchTest, SwitchesSkipAHalfWithTheChildrenAndNotificationsStillArrive) {
  struct Case {
    bool show, layout, update;
    Log update_log, commit_log, notify_log;
  };
  // The switches are set on s0 alone, so the steps of s1 are the same whichever row runs.
  const Log s1_update{"s1.prepare", "s1.cull", "s1.stage1"};
  const Log s1_commit{"s1.stage2", "s1.housekeeping", "s1.stage3"};
  // For a scene under a manager, show gates the update half, layout the commit half and update the
  // passing of notifications to children. A skipped half takes the children with it: with show
  // off, s5 logs no culling although it has no switches set here.
  const Case cases[] = {
      // Not updated: neither s0 nor its child culls, but all hear the broadcast.
      {false, true, true, s1_update,
       Log{"s0.stage2", "s0.housekeeping", "s5.stage2", "s5.housekeeping", "s5.stage3", "s0.stage3", "s1.stage2",
           "s1.housekeeping", "s1.stage3"},
       Log{"s0.op9", "s5.op9", "s1.op9"}},
      // Not committed.
      {true, false, true,
       Log{"s0.prepare", "s0.cull", "s5.prepare", "s5.cull", "s5.stage1", "s0.stage1", "s1.prepare", "s1.cull",
           "s1.stage1"},
       s1_commit, Log{"s0.op9", "s5.op9", "s1.op9"}},
      // Notifications stop at s0: its children hear nothing.
      {true, true, false,
       Log{"s0.prepare", "s0.cull", "s5.prepare", "s5.cull", "s5.stage1", "s0.stage1", "s1.prepare", "s1.cull",
           "s1.stage1"},
       Log{"s0.stage2", "s0.housekeeping", "s5.stage2", "s5.housekeeping", "s5.stage3", "s0.stage3", "s1.stage2",
           "s1.housekeeping", "s1.stage3"},
       Log{"s0.op9", "s1.op9"}},
  };
  vitrel::MemoryUsageParameter parameter;
  for (const Case& c : cases) {
    // The temporary pointer ends with this statement, so the scene must hold its own reference for
    // the calls that follow.
    s0_->SetSwitches(MakeSmart<SceneSwitches>(c.show, c.layout, c.update, 1).Get());
    log_.clear();
    manager_.Update();
    EXPECT_EQ(log_, c.update_log) << c.show << c.layout << c.update;
    log_.clear();
    manager_.Commit(&parameter);
    EXPECT_EQ(log_, c.commit_log) << c.show << c.layout << c.update;
    log_.clear();
    // The id -1 addresses all scenes. The result is 1 and not the number of scenes reached, which
    // is 3 in the first two rows and 2 in the last.
    EXPECT_EQ(manager_.Notify(-1, 9, nullptr), 1);
    EXPECT_EQ(log_, c.notify_log) << c.show << c.layout << c.update;
  }
}

TEST_F(SceneSwitchTest, NotifyReachesOneRegisteredSceneAndAnUnknownIdCallsNothing) {
  // A scene is found by id at any depth: s5 gets the operation directly, without its parent s0
  // hearing it.
  EXPECT_EQ(manager_.Notify(5, 3, nullptr), 1);
  EXPECT_EQ(log_, (Log{"s5.op3"}));
  log_.clear();
  EXPECT_EQ(manager_.Notify(77, 3, nullptr), 0);
  // Not every negative id is a broadcast; -2 is treated as unknown.
  EXPECT_EQ(manager_.Notify(-2, 3, nullptr), 0);
  EXPECT_TRUE(log_.empty());
  // A broadcast with no scene to receive it returns 0.
  SceneManager empty(nullptr, 0);
  EXPECT_EQ(empty.Notify(-1, 3, nullptr), 0);
}

TEST_F(SceneSwitchTest, SortScenesOrdersTheTopLevelScenesByOrder) {
  struct Case {
    int32_t mode;
    Log expected;
  };
  // Orders: s0 1, s1 2, s2 1 (s2 added last; equal orders keep their places).
  SmartPtr<LoggingScene> s2 = MakeSmart<LoggingScene>(&log_, 2);
  manager_.AddScene(s2.Get(), nullptr);
  s0_->SetOrder(1.0f);
  s1_->SetOrder(2.0f);
  s2->SetOrder(1.0f);
  // Each sort works on the order left by the row before. Mode 2 turns s0, s1, s2 into s1, s0, s2,
  // and mode 1 then gives s0, s2, s1. In every row s0 stays ahead of s2, since their orders are
  // equal.
  const Case cases[] = {
      {0, {"s0.op1", "s1.op1", "s2.op1"}},
      {2, {"s1.op1", "s0.op1", "s2.op1"}},
      {1, {"s0.op1", "s2.op1", "s1.op1"}},
      {7, {"s1.op1", "s0.op1", "s2.op1"}},  // any other mode: descending
  };
  s0_->SetSwitches(MakeSmart<SceneSwitches>(true, true, false, 1).Get());  // keep s5 quiet
  for (const Case& c : cases) {
    manager_.SortScenes(c.mode);
    log_.clear();
    manager_.Notify(-1, 1, nullptr);
    EXPECT_EQ(log_, c.expected) << c.mode;
  }
}

TEST_F(SceneSwitchTest, RemoveSceneDetachesFromTheParentOrTheTopLevel) {
  EXPECT_FALSE(manager_.RemoveScene(nullptr));
  // Shares its id with a registered scene, so a removal that went by id alone would take out s1
  // instead of refusing.
  SmartPtr<LoggingScene> stranger = MakeSmart<LoggingScene>(&log_, 1);  // id taken by s1
  EXPECT_FALSE(manager_.RemoveScene(stranger.Get()));

  EXPECT_TRUE(manager_.RemoveScene(child_.Get()));
  EXPECT_EQ(child_->GetParent(), nullptr);
  EXPECT_EQ(s0_->GetChildCount(), 0u);
  EXPECT_EQ(child_->GetIndex(), kInvalidIndex);
  // Back at the bias: both the id table and the parent have let go of the child, leaving the test
  // as its one holder.
  EXPECT_EQ(child_->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_FALSE(manager_.RemoveScene(child_.Get()));

  EXPECT_TRUE(manager_.RemoveScene(s0_.Get()));
  EXPECT_EQ(s0_->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(manager_.GetTopLevelCount(), 1u);
  EXPECT_EQ(manager_.GetSceneCount(), 1u);
  // Ids can be used again but indexes are not: the fixture gave out 0, 1 and 2, so adding s0 once
  // more yields 3.
  EXPECT_FALSE(manager_.FindScene(0));
  // The id is free again.
  EXPECT_EQ(manager_.AddScene(s0_.Get(), nullptr), 3);
}

// Observer that writes to the same log as the scenes, so the order of phases and scene steps can
// be compared. It also checks that the manager passes itself as owner.
struct PhaseLog {
  Log* log;
  void* owner;
  void OnPhase(vitrel::FuncParameter* p) {
    EXPECT_EQ(p->owner, owner);
    log->push_back("phase" + std::to_string(p->phase));
  }
};

TEST_F(SceneSwitchTest, ObserversZeroAndOneRunAroundTheUpdate) {
  PhaseLog phases{&log_, &manager_};
  auto entry = vitrel::StateObserver::Bind(&phases, &PhaseLog::OnPhase);
  // Phases 0 to 3 are accepted, and the values just outside, 4 and -1, are refused.
  for (int32_t phase = 0; phase < 4; ++phase) EXPECT_TRUE(manager_.AddObserver(phase, entry));
  EXPECT_FALSE(manager_.AddObserver(4, entry));
  EXPECT_FALSE(manager_.AddObserver(-1, entry));
  // With show and layout off, s0 and its child take no part in the frame, which keeps the expected
  // log down to s1 and the phases.
  s0_->SetSwitches(MakeSmart<SceneSwitches>(false, false, true, 1).Get());
  manager_.Update();
  vitrel::MemoryUsageParameter parameter;
  manager_.Commit(&parameter);
  // The entry is registered for all four phases, yet only 0 and 1 appear, on either side of the
  // update half. Commit adds no phase entry.
  EXPECT_EQ(log_, (Log{"phase0", "s1.prepare", "s1.cull", "s1.stage1", "phase1", "s1.stage2", "s1.housekeeping",
                       "s1.stage3"}));
  EXPECT_TRUE(manager_.RemoveObserver(2, entry));
  // The first removal took the entry out of phase 2, so a second one finds nothing and reports it.
  EXPECT_FALSE(manager_.RemoveObserver(2, entry));
}

TEST(SceneManagerTest, AddSceneReturnsIntMaxForATakenId) {
  Log log;
  SceneManager manager(nullptr, 1);
  SmartPtr<LoggingScene> first = MakeSmart<LoggingScene>(&log, 4);
  SmartPtr<LoggingScene> second = MakeSmart<LoggingScene>(&log, 4);
  EXPECT_EQ(manager.AddScene(first.Get(), nullptr), 0);
  EXPECT_EQ(manager.AddScene(second.Get(), nullptr), INT_MAX);
  // Pins the number itself, where the other tests compare with kInvalidIndex. Callers must not
  // test for a negative index, as a refused scene carries the largest int.
  EXPECT_EQ(second->GetIndex(), INT_MAX);
  EXPECT_EQ(manager.GetTopLevelCount(), 1u);
}

// A scene step may look scenes up and send notifications.
TEST(SceneManagerTest, ScenesMayFindScenesAndNotifyDuringAFrame) {
  class Finder : public Scene {
   public:
    explicit Finder(SceneManager* manager) : manager_(manager) { SetId(0); }
    void OnCulling(VisitorParameter*) override {
      found_ = manager_->FindScene(0).Get() == this;
      notified_ = manager_->Notify(0, 1, nullptr);
    }
    // Both results start with values that fail the checks, so the test also fails if the culling
    // step never runs.
    bool found_ = false;
    int32_t notified_ = 0;

   private:
    SceneManager* manager_;
  };
  SceneManager manager(nullptr, 1);
  SmartPtr<Finder> finder = MakeSmart<Finder>(&manager);
  manager.AddScene(finder.Get(), nullptr);
  manager.Update();
  EXPECT_TRUE(finder->found_);
  EXPECT_EQ(finder->notified_, 1);
}

// Adding or removing a scene from inside a scene step is an impossible
// state: the process stops.
TEST(SceneManagerDeathTest, AddingOrRemovingFromASceneStepStopsTheProcess) {
  // Changes the set of scenes while the manager is walking it. Its own id is 0, and the flag picks
  // which of the two calls is made.
  class Changer : public Scene {
   public:
    Changer(SceneManager* manager, bool remove) : manager_(manager), remove_(remove) { SetId(0); }
    void OnCulling(VisitorParameter*) override {
      if (remove_) {
        manager_->RemoveScene(this);
      } else {
        SmartPtr<Scene> extra = MakeSmart<Scene>();
        // Id 1 is free, so the add cannot be turned away as a duplicate and has to meet the
        // iteration check.
        extra->SetId(1);
        manager_->AddScene(extra.Get(), nullptr);
      }
    }

   private:
    SceneManager* manager_;
    bool remove_;
  };
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Each round runs its block in a child process, which is expected to die inside Update with the
  // message for that call on its error output. The manager and scene are built in the block, so
  // the parent process never has them.
  for (bool remove : {false, true}) {
    EXPECT_DEATH(
        {
          SceneManager manager(nullptr, 1);
          SmartPtr<Changer> changer = MakeSmart<Changer>(&manager, remove);
          manager.AddScene(changer.Get(), nullptr);
          manager.Update();
        },
        remove ? "RemoveScene while the scene manager iterates" : "AddScene while the scene manager iterates");
  }
}

TEST(SceneTagTest, TagsAppendAndRemoveTheFirstEqualValue) {
  SmartPtr<Scene> scene = MakeSmart<Scene>();
  // The value 3 is added twice on purpose: removing it once takes the first and leaves 5, 3, which
  // shows that duplicates are kept and the order is preserved.
  for (int32_t tag : {3, 5, 3}) scene->AddTag(tag);
  EXPECT_TRUE(scene->RemoveTag(3));
  EXPECT_EQ(scene->GetTags(), (std::vector<int32_t>{5, 3}));
  EXPECT_FALSE(scene->RemoveTag(9));
}

}  // namespace
