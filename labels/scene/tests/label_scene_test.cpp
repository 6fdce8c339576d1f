#include "labels/scene/label_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_clock.h"
#include "glyph/label_base/base_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/labels_manager_constants.h"
#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/point/point_label_item.h"
#include "labels/scene/label_cull_visitor.h"
#include "labels/scene/label_layout_node.h"
#include "labels/scene/label_scene_highlight_host.h"
#include "labels/scene/label_scene_host.h"
#include "labels/scene/label_scene_smart_map_host.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/frame_context.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "render/pipeline/base_view.h"
#include "smartmap/service/smart_label_records.h"

namespace {

using namespace label_scene;

class SetClock : public orvo_app::IClockProvider {
 public:
  int64_t monotonicMicros() override { return micros; }
  int64_t wallClockMicros() override { return micros; }
  int64_t micros = 1700000000000000LL;
};

// A point label of a given show group that counts how often it is drawn.
class DrawnLabel : public veld::BaseLabelItem {
 public:
  DrawnLabel(uint64_t key, uint16_t group) : m_key(key), m_group(group) {
    kind = veld::kLabelKindPoint;
    label_type = 0x10001;
  }
  uint64_t GetLabelKey() override { return m_key; }
  uint16_t GetPriorityChecked(bool, int32_t, int32_t, float) const override { return m_group; }
  bool LayoutWithAlpha(vitrel::LayoutParameter*, float nodeAlpha) override {
    ++draws;
    lastNodeAlpha = nodeAlpha;
    return true;
  }
  int draws = 0;
  float lastNodeAlpha = -1.0f;

 private:
  uint64_t m_key;
  uint16_t m_group;
};

class LabelSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo_app::SetClockProvider(&clock_, orvo_app::kClockProvidesWallClock);
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    states()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    params_ = std::make_unique<CZvMapUserParameter>();
    params_->BindFramework(base_->GetFramework());
    scene_ = vitrel::MakeSmart<veld::LabelScene>(params_.get());
    ASSERT_TRUE(scene_->Initialize(base_->GetFramework()));
    for (int32_t i = 0; i < kSlotCount; ++i) {
      queues_[i] = vitrel::MakeSmart<vitrel::LayoutNode>();
      scene_->SetQueueSlot(i, queues_[i].Get());
    }
  }
  void TearDown() override {
    scene_->Unbind();
    scene_ = nullptr;
    params_.reset();
    base_->Shutdown();
    base_ = nullptr;
    orvo_app::SetClockProvider(nullptr, 0);
  }

  vitrel::StateMachine* states() { return base_->GetFramework()->GetStateMachine(); }
  veld::LabelsManager* labels() { return scene_->GetLabelsManager(); }
  CZvMapCameraControl* camera() { return params_->getCameraControlSet()->current(); }
  // The layout nodes linked to each queue, by slot number.
  std::vector<std::vector<int32_t>> Linked() {
    std::vector<std::vector<int32_t>> out(kSlotCount);
    for (int32_t q = 0; q < kSlotCount; ++q) {
      for (size_t i = 0; i < queues_[q]->GetLayoutObjectCount(); ++i) {
        for (int32_t n = 0; n < kSlotCount; ++n) {
          if (queues_[q]->GetLayoutObject(i) == scene_->GetLayoutNode(n)) out[q].push_back(n);
        }
      }
      queues_[q]->EndFrame();
    }
    return out;
  }
  size_t ShownCount() {
    size_t n = 0;
    for (int32_t c : {0, 1}) {
      for (const auto& group : labels()->GetShowTree(c)) n += group.second.size();
    }
    return n;
  }

  SetClock clock_;
  vitrel::SmartPtr<vitrel::BaseView> base_;
  std::unique_ptr<CZvMapUserParameter> params_;
  vitrel::SmartPtr<veld::LabelScene> scene_;
  vitrel::SmartPtr<vitrel::LayoutNode> queues_[kSlotCount];
};

TEST_F(LabelSceneTest, LinkingFollowsTheQueueSwitches) {
  using Links = std::vector<std::vector<int32_t>>;
  // Parameter 281 links only nodes 5 and 6.
  states()->SetBool(kBoolSecondQueueSet, true);
  scene_->LinkLayoutNodes();
  EXPECT_EQ((Links{{}, {}, {}, {}, {}, {5}, {6}, {}}), Linked());

  states()->SetBool(kBoolSecondQueueSet, false);
  scene_->LinkLayoutNodes();
  // The route-name node follows node 7 at the label-click queue, and the
  // group node leaves the route names to it.
  ASSERT_EQ(2u, queues_[7]->GetLayoutObjectCount());
  EXPECT_EQ(scene_->GetRouteNameNode(), queues_[7]->GetLayoutObject(1));
  EXPECT_TRUE(scene_->GetLayoutNode(0)->GetRouteNamesApart());
  EXPECT_EQ((Links{{0, 3}, {}, {}, {}, {}, {}, {}, {7}}), Linked());
  EXPECT_EQ(1.0f, scene_->GetLayoutNode(3)->GetAlpha());
  // Without a label-click queue the group node draws the route names.
  scene_->SetQueueSlot(7, nullptr);
  scene_->LinkLayoutNodes();
  EXPECT_FALSE(scene_->GetLayoutNode(0)->GetRouteNamesApart());
  EXPECT_EQ(0u, queues_[7]->GetLayoutObjectCount());
  EXPECT_EQ((Links{{0, 3}, {}, {}, {}, {}, {}, {}, {}}), Linked());
  scene_->SetQueueSlot(7, queues_[7].Get());

  // Parameter 222 adds nodes 2 and 1 to queue 1 and gives node 3 float 46.
  states()->SetBool(kBoolBuildingPoiAlpha, true);
  states()->SetFloat(kFloatSingleGroupAlpha, 0.4f);
  states()->SetBool(kBoolShowEarth, true);
  states()->SetBool(kBoolEarthPicking, true);
  scene_->LinkLayoutNodes();
  EXPECT_EQ((Links{{0, 3}, {2, 1}, {}, {}, {4}, {}, {}, {7}}), Linked());
  EXPECT_FLOAT_EQ(0.4f, scene_->GetLayoutNode(3)->GetAlpha());
  // Only the single-group nodes keep an alpha of their own.
  scene_->GetLayoutNode(0)->SetAlpha(0.2f);
  EXPECT_EQ(1.0f, scene_->GetLayoutNode(0)->GetAlpha());
}

TEST_F(LabelSceneTest, NodesDrawTheirOwnGroups) {
  // group node, single-group node (51), 3D group node (900)
  struct Row {
    int32_t slot;
    std::vector<uint16_t> drawn;
  };
  const Row rows[] = {{0, {7, 400}}, {3, {51}}, {7, {900}}};
  const std::vector<uint16_t> groups = {7, 51, 400, 900};
  for (const Row& row : rows) {
    std::vector<uint16_t> drawn;
    for (uint16_t g : groups) {
      if (!scene_->GetLayoutNode(row.slot)->SkipsGroup(g)) drawn.push_back(g);
    }
    EXPECT_EQ(row.drawn, drawn) << row.slot;
  }
}

// The route's highlighted names (navigation line labels) of any group are
// drawn by the route-name node alone while the group node leaves them to it,
// and by the group node otherwise; a base-map name stays with the group node.
TEST_F(LabelSceneTest, RouteNamesAreDrawnByTheRouteNameNodeOnly) {
  auto routeName = vitrel::MakeSmart<DrawnLabel>(11, 7);
  routeName->kind = veld::kLabelKindNaviLine;
  auto roadName = vitrel::MakeSmart<DrawnLabel>(12, 7);
  roadName->kind = veld::kLabelKindLine;
  labels()->AddShowLabel(routeName.Get());
  labels()->AddShowLabel(roadName.Get());
  camera()->setZoomLevel(12.0f);
  labels()->Viewport().SetLastRefreshZoom(12.0f);
  veld::LabelLayoutNode* group = scene_->GetLayoutNode(0);
  veld::LabelLayoutNode* routeNames = scene_->GetRouteNameNode();
  ASSERT_NE(nullptr, routeNames);
  struct Row {
    bool apart;
    veld::LabelLayoutNode* node;
    int routeNameDraws;
    int roadNameDraws;
  };
  const Row rows[] = {{true, group, 0, 1}, {true, routeNames, 1, 0}, {false, group, 1, 1}};
  for (const Row& row : rows) {
    group->SetRouteNamesApart(row.apart);
    routeName->draws = 0;
    roadName->draws = 0;
    row.node->Layout(nullptr);
    EXPECT_EQ(row.routeNameDraws, routeName->draws) << row.apart << " " << (row.node == group ? "group" : "route");
    EXPECT_EQ(row.roadNameDraws, roadName->draws) << row.apart << " " << (row.node == group ? "group" : "route");
  }
  // Only a group node keeps the switch.
  routeNames->SetRouteNamesApart(true);
  EXPECT_FALSE(routeNames->GetRouteNamesApart());
}

TEST_F(LabelSceneTest, ZoomingOutBelowTheLastRefreshLevelClearsTheLabels) {
  int cleared = 0;
  scene_->SetLabelsClearedHandler([&cleared] { ++cleared; });
  auto a = vitrel::MakeSmart<DrawnLabel>(1, 7);
  auto b = vitrel::MakeSmart<DrawnLabel>(2, 7);
  labels()->Viewport().SetLastRefreshZoom(14.2f);
  labels()->AddShowLabel(a.Get());
  labels()->AddShowLabel(b.Get());
  ASSERT_EQ(2u, ShownCount());
  veld::LabelLayoutNode* node = scene_->GetLayoutNode(0);

  // Within the level of the last refresh the labels are drawn.
  camera()->setZoomLevel(14.0f);
  node->Layout(nullptr);
  EXPECT_EQ(1, a->draws);
  EXPECT_EQ(2u, node->GetDrawnCount());
  // A whole level below it, with parameter 253 set, they stay.
  camera()->setZoomLevel(13.9f);
  states()->SetBool(kBoolKeepOnZoomOut, true);
  states()->SetBool(kBoolZoomLevelChanged, true);
  node->Layout(nullptr);
  EXPECT_EQ(2, a->draws);
  EXPECT_FALSE(states()->GetBool(kBoolZoomLevelChanged));
  EXPECT_EQ(2u, ShownCount());
  EXPECT_EQ(0, cleared);
  // Without it every label goes and the collision side is told.
  states()->SetBool(kBoolKeepOnZoomOut, false);
  node->Layout(nullptr);
  EXPECT_EQ(2, a->draws);
  EXPECT_EQ(0u, ShownCount());
  EXPECT_EQ(1, cleared);
}

TEST_F(LabelSceneTest, ALabelIsDrawnOncePerNodeAndFadesIn) {
  auto label = vitrel::MakeSmart<DrawnLabel>(5, 51);
  label->alpha = 0.0f;
  labels()->AddShowLabel(label.Get());
  camera()->setZoomLevel(12.0f);
  labels()->Viewport().SetLastRefreshZoom(12.0f);
  states()->SetBool(kBoolFadeIn, true);
  states()->SetFloat(kFloatFadeDuration, 300.0f);
  veld::LabelLayoutNode* single = scene_->GetLayoutNode(3);
  single->SetAlpha(0.5f);
  // The first step starts the fade: alpha 0 draws nothing.
  single->Layout(nullptr);
  EXPECT_EQ(0, label->draws);
  clock_.micros += 150 * 1000;
  single->Layout(nullptr);
  EXPECT_NEAR(0.5f, label->alpha, 1e-4f);
  EXPECT_EQ(1, label->draws);
  EXPECT_EQ(0.5f, label->lastNodeAlpha);
  clock_.micros += 1000 * 1000;
  single->Layout(nullptr);
  EXPECT_EQ(1.0f, label->alpha);
  EXPECT_EQ(2, label->draws);
  // The group node does not draw group 51.
  scene_->GetLayoutNode(0)->Layout(nullptr);
  EXPECT_EQ(2, label->draws);
  // Without fading the alpha is 1 at once.
  auto other = vitrel::MakeSmart<DrawnLabel>(6, 51);
  labels()->AddShowLabel(other.Get());
  states()->SetBool(kBoolFadeIn, false);
  single->Layout(nullptr);
  EXPECT_EQ(1.0f, other->alpha);
  EXPECT_EQ(1, other->draws);
}

// A line label that fades itself: the node hands it each fade step, and
// leaves a label whose fade is frozen alone.
class SelfFadingLabel : public DrawnLabel, public veld::LabelAlongLine {
 public:
  SelfFadingLabel(uint64_t key, uint16_t group) : DrawnLabel(key, group) { kind = veld::kLabelKindLine; }
  veld::LabelAlongLine& AlongLine() const override { return const_cast<SelfFadingLabel&>(*this); }
  bool AnimationChangeLabelAlpha(float durationMs, float alphaEnd) override {
    steps.emplace_back(durationMs, alphaEnd);
    alpha = 0.25f;
    return true;
  }
  bool IsFadeFrozen() const override { return frozen; }
  std::vector<std::pair<float, float>> steps;
  bool frozen = false;
};

TEST_F(LabelSceneTest, LabelsThatFadeThemselvesGetTheFadeSteps) {
  auto line = vitrel::MakeSmart<SelfFadingLabel>(7, 51);
  auto frozen = vitrel::MakeSmart<SelfFadingLabel>(8, 51);
  frozen->frozen = true;
  frozen->alpha = 0.75f;
  labels()->AddShowLabel(line.Get());
  labels()->AddShowLabel(frozen.Get());
  camera()->setZoomLevel(12.0f);
  labels()->Viewport().SetLastRefreshZoom(12.0f);
  states()->SetBool(kBoolFadeIn, true);
  states()->SetFloat(kFloatFadeDuration, 300.0f);
  veld::LabelLayoutNode* single = scene_->GetLayoutNode(3);
  single->Layout(nullptr);
  ASSERT_EQ(line->steps.size(), 1u);
  EXPECT_EQ(line->steps[0], std::make_pair(300.0f, 1.0f));
  EXPECT_EQ(line->alpha, 0.25f);
  EXPECT_EQ(line->draws, 1);
  EXPECT_TRUE(frozen->steps.empty());
  EXPECT_EQ(frozen->alpha, 0.75f);
  EXPECT_EQ(frozen->draws, 1);
}

TEST_F(LabelSceneTest, StateOperations) {
  auto label = vitrel::MakeSmart<DrawnLabel>(9, 7);
  auto fill = [&] {
    labels()->ClearAll();
    labels()->AddShowLabel(label.Get());
    ASSERT_EQ(1u, ShownCount());
  };
  struct Row {
    int32_t op;
    int32_t kind;  // -1: no record
    bool clears;
  };
  const Row rows[] = {{kOpClear, kClearNothing, false},
                      {kOpClear, kClearExternalA, false},
                      {kOpClear, kClearLabels, true},
                      {kOpClear, 9, true},
                      {kOpClear, -1, true},
                      {kOpClearAll, -1, true}};
  for (const Row& row : rows) {
    fill();
    int32_t kind = row.kind;
    scene_->UpdateState(row.op, row.kind < 0 ? nullptr : &kind);
    EXPECT_EQ(row.clears ? 0u : 1u, ShownCount()) << row.op << "/" << row.kind;
  }
  // Enabling.
  bool off = false;
  scene_->UpdateState(kOpEnable, &off);
  EXPECT_FALSE(scene_->IsEnabled());
  // Style changes request a refresh (source 4) and keep their record.
  RefreshLabelController* refresh = params_->GetLabelState().GetRefreshController();
  scene_->UpdateState(kOpStyleChanged, nullptr);
  EXPECT_TRUE(scene_->GetStyleChangeFlag(0));
  veld::LabelSceneStyleChange change;
  change.overrideGroups[3] = 12;
  scene_->UpdateState(kOpStyleChanged, &change);
  EXPECT_TRUE(scene_->GetStyleChangeFlag(1));
  int32_t group = 0;
  EXPECT_TRUE(scene_->GetOverrideStyleGroup(3, &group));
  EXPECT_EQ(12, group);
  EXPECT_EQ(2u, refresh->GetRequestCount(RefreshLabelController::kSourceStyle));
  scene_->ClearPendingStyle();
  EXPECT_FALSE(scene_->GetStyleChangeFlag(0));
  EXPECT_FALSE(scene_->GetStyleChangeFlag(1));
  EXPECT_FALSE(scene_->GetOverrideStyleGroup(3, &group));
}

TEST_F(LabelSceneTest, CullVisitorRefreshesWhenTheControllerDecides) {
  veld::CZvLabelCullVisitor* visitor = scene_->GetCullVisitor();
  RefreshLabelController* refresh = params_->GetLabelState().GetRefreshController();
  camera()->setZoomLevel(15.4f);
  // Naked-eye mode 2 draws without any label work.
  states()->SetBool(kBoolNakedEye, true);
  states()->SetInt(kIntNakedEyeMode, 2);
  refresh->needRefreshLabel = 1;
  const float zoomBefore = labels()->Viewport().GetCurrentZoom();
  const float refreshZoomBefore = labels()->Viewport().GetLastRefreshZoom();
  EXPECT_TRUE(visitor->DoVisit(nullptr));
  EXPECT_EQ(zoomBefore, labels()->Viewport().GetCurrentZoom());
  EXPECT_EQ(refreshZoomBefore, labels()->Viewport().GetLastRefreshZoom());
  states()->SetBool(kBoolNakedEye, false);

  // A decided refresh stores the zoom as the refresh zoom and books the
  // next period.
  const int64_t periodBefore = refresh->GetNextPeriodTime();
  EXPECT_TRUE(visitor->DoVisit(nullptr));
  EXPECT_FLOAT_EQ(15.4f, labels()->Viewport().GetCurrentZoom());
  EXPECT_FLOAT_EQ(15.4f, labels()->Viewport().GetLastRefreshZoom());
  EXPECT_NE(periodBefore, refresh->GetNextPeriodTime());

  // A reason word asks for a refresh (source 14); within the same level it
  // is consumed.
  refresh->needRefreshLabel = 0;
  scene_->RaiseRefreshReason(kReasonFullRecollect);
  EXPECT_TRUE(visitor->DoVisit(nullptr));
  EXPECT_EQ(1u, refresh->GetRequestCount(RefreshLabelController::kSourceCullVisitor));
  EXPECT_EQ(0u, scene_->GetRefreshReason());
  EXPECT_TRUE(visitor->IsFullRecollect());
}

// The label frame reads the camera through the frame's context: the pose
// the culling parameter carries, else the one the view published for the
// frame, never the camera control as it stands when the frame's label
// work runs. The labels manager's host answers the same zoom and map
// state.
TEST_F(LabelSceneTest, LabelFrameReadsTheCameraThroughTheFrameContext) {
  veld::CZvLabelCullVisitor* visitor = scene_->GetCullVisitor();
  RefreshLabelController* refresh = params_->GetLabelState().GetRefreshController();
  veld::LabelSceneHost* host = scene_->GetHost();
  ASSERT_NE(nullptr, host);
  camera()->setZoomLevel(15.4f);
  auto contextOf = [](float zoom, int32_t right, int32_t mapState) {
    maco::FrameContext frame;
    frame.pose.known = true;
    frame.pose.zoom = zoom;
    frame.pose.viewport[2] = right;
    frame.pose.viewport[3] = 480;
    frame.mapState.mapState = mapState;
    return frame;
  };

  // Carried by the culling parameter.
  const maco::FrameContext carried = contextOf(12.6f, 640, 3);
  maco::FrameVisitorParameter param(base_->GetFramework());
  param.SetFrameContext(&carried);
  refresh->needRefreshLabel = 1;
  EXPECT_TRUE(visitor->DoVisit(&param));
  EXPECT_FLOAT_EQ(12.6f, labels()->Viewport().GetCurrentZoom());
  EXPECT_EQ(640, labels()->Viewport().GetScreenRect()[2]);

  // Published for the frame; the camera control moves on afterwards.
  params_->PublishFrameContext(contextOf(11.2f, 720, 7));
  camera()->setZoomLevel(16.0f);
  refresh->needRefreshLabel = 1;
  EXPECT_TRUE(visitor->DoVisit(nullptr));
  EXPECT_FLOAT_EQ(11.2f, labels()->Viewport().GetCurrentZoom());
  EXPECT_EQ(720, labels()->Viewport().GetScreenRect()[2]);
  EXPECT_FLOAT_EQ(11.2f, host->GetCameraZoom());
  EXPECT_EQ(7, host->GetMapStateValue());
  veld::LabelCameraPose pose;
  ASSERT_TRUE(host->GetCameraPose(&pose));
  EXPECT_FLOAT_EQ(11.2f, pose.zoom);
}

TEST_F(LabelSceneTest, OrientationChangesBeyondTheLimitsRequestARefresh) {
  veld::CZvLabelCullVisitor* visitor = scene_->GetCullVisitor();
  RefreshLabelController* refresh = params_->GetLabelState().GetRefreshController();
  states()->SetBool(kBoolOrientationCheck, true);
  visitor->SetReferenceOrientation(10.0f, 20.0f);
  struct Row {
    float first;
    float second;
    bool requests;
  };
  const Row rows[] = {{32.5f, 25.0f, false}, {32.6f, 20.0f, true}, {10.0f, 25.1f, true}, {-12.5f, 15.0f, false}};
  for (const Row& row : rows) {
    camera()->mutableParam().rollAngle = row.first;
    camera()->mutableParam().pitch = row.second;
    const uint64_t before = refresh->GetRequestCount(RefreshLabelController::kSourceLabelContent);
    visitor->DoVisit(nullptr);
    EXPECT_EQ(row.requests ? before + 1 : before, refresh->GetRequestCount(RefreshLabelController::kSourceLabelContent))
        << row.first << "," << row.second;
  }
  // Parameter 304 takes the current pair as the reference.
  states()->SetBool(kBoolOrientationReference, true);
  visitor->DoVisit(nullptr);
  EXPECT_EQ(-12.5f, visitor->GetReferenceOrientation(0));
}

}  // namespace

namespace {

TEST_F(LabelSceneTest, RouteNamesSeeTheMapThroughTheMapCamera) {
  CZvCameraControlSet* set = params_->getCameraControlSet();
  ASSERT_NE(nullptr, set->mapCamera());
  set->mapCamera()->setViewport(0, 0, 512, 512, 1.0f);
  set->mapCamera()->setZoomLevel(15.0f);
  set->mapCamera()->recalculate();
  veld::LabelSceneHighLightHost host(scene_.Get());
  veld::RouteNameView view;
  ASSERT_TRUE(host.ReadRouteNameView(&view));
  EXPECT_EQ(set->mapCamera()->getRenderCamera(), view.camera);
  EXPECT_FLOAT_EQ(set->mapCamera()->getRenderCamera()->GetZoomLevel(), view.zoomLevel);
  EXPECT_EQ(512, view.screenRect[2]);
  EXPECT_NEAR(0.5f, view.leftFactor, 0.01f);
  // Another current control: a private copy of the map camera at its zoom.
  ASSERT_NE(nullptr, set->globeCamera());
  set->switchTo(kCameraSwitchGlobe, false);
  ASSERT_NE(set->mapCamera(), set->current());
  veld::RouteNameView other;
  ASSERT_TRUE(host.ReadRouteNameView(&other));
  EXPECT_NE(set->current()->getRenderCamera(), other.camera);
  EXPECT_NE(set->mapCamera()->getRenderCamera(), other.camera);
  EXPECT_FLOAT_EQ(set->current()->getRenderCamera()->GetZoomLevel(), other.zoomLevel);
  veld::RouteNameView again;
  ASSERT_TRUE(host.ReadRouteNameView(&again));
  EXPECT_EQ(other.camera, again.camera);  // the same private copy
}

// A scene that starts before the view's configuration has laid out its
// render queues finds them when it links its nodes: its labels are drawn
// once the queues are there.
TEST_F(LabelSceneTest, QueuesLaidOutAfterTheStartAreFoundWhenTheNodesAreLinked) {
  vitrel::Framework* framework = base_->GetFramework();
  vitrel::SmartPtr<veld::LabelScene> scene = vitrel::MakeSmart<veld::LabelScene>(params_.get());
  ASSERT_TRUE(scene->Initialize(framework));
  vitrel::LayoutTree* tree = framework->GetLayoutTree();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->FindNode(kQueueLabel), nullptr);
  scene->OnStart();
  scene->LinkLayoutNodes();
  EXPECT_EQ(scene->GetQueueSlot(0), nullptr);

  vitrel::SmartPtr<vitrel::LayoutNode> labelQueue = vitrel::MakeSmart<vitrel::LayoutNode>();
  labelQueue->SetId(kQueueLabel);
  vitrel::SmartPtr<vitrel::LayoutNode> clickQueue = vitrel::MakeSmart<vitrel::LayoutNode>();
  clickQueue->SetId(kQueueLabelClick);
  ASSERT_NE(tree->AddNode(labelQueue.Get(), tree->GetRoot()), vitrel::kInvalidIndex);
  ASSERT_NE(tree->AddNode(clickQueue.Get(), tree->GetRoot()), vitrel::kInvalidIndex);
  scene->LinkLayoutNodes();
  EXPECT_EQ(scene->GetQueueSlot(0), labelQueue.Get());
  EXPECT_EQ(scene->GetQueueSlot(7), clickQueue.Get());
  ASSERT_EQ(labelQueue->GetLayoutObjectCount(), 2u);
  EXPECT_EQ(labelQueue->GetLayoutObject(0), scene->GetLayoutNode(0));
  EXPECT_EQ(labelQueue->GetLayoutObject(1), scene->GetLayoutNode(3));
  labelQueue->EndFrame();
  clickQueue->EndFrame();
  tree->RemoveNode(labelQueue.Get());
  tree->RemoveNode(clickQueue.Get());
  scene->Unbind();
}

// The scene's smart-map label set: highlight requests refresh at once, the
// collector's smart-map step keeps a copy of the highlighted point label,
// and the smart-data operation restores it.
TEST_F(LabelSceneTest, TheSmartMapLabelSetKeepsCopiesOfHighlightedPointLabels) {
  veld::SmartMapLabelSet* set = scene_->GetSmartMapLabelSet();
  ASSERT_NE(nullptr, set);
  veld::LabelSceneHost* host = scene_->GetHost();
  RefreshLabelController* refresh = params_->GetLabelState().GetRefreshController();
  ASSERT_FALSE(refresh->IsImmediatePending());

  auto point = vitrel::MakeSmart<veld::PointLabelItem>();
  point->label_type = veld::kSmartMapLabelType;
  point->smart_map.recordName = "PARK";
  point->smart_map.poiIdText = "B0001";
  veld::BaseLabelHashMap output, standard, poi;
  const uint64_t key = point->GetLabelKey();
  output[key] = point;

  set->highlightByName("PARK", veld::kSmartMapSelectOutputA);
  EXPECT_TRUE(refresh->IsImmediatePending());
  host->AddSmartMapLabels(output, standard, poi);
  EXPECT_EQ(0u, output.count(key));
  std::vector<veld::BaseLabelItemRef> kept;
  host->GetSmartMapLabelList(&kept);
  ASSERT_EQ(1u, kept.size());
  EXPECT_NE(point.Get(), kept[0].Get());
  EXPECT_EQ("B0001", kept[0]->smart_map.poiIdText);
  EXPECT_EQ(1, kept[0]->smart_map.highlightWord);

  kept[0]->prepared = 1;
  scene_->UpdateState(kOpSmartMapData, nullptr);
  EXPECT_EQ(0, kept[0]->prepared);

  set->clearHighlight("PARK");
  host->GetSmartMapLabelList(&kept);
  EXPECT_TRUE(kept.empty());
}

class RecordingHookService : public smartmap::ISmartRecordService {
 public:
  void recordHookedPoi(const smartmap::SmartHookedPoiRecord& record) override { names.push_back(record.name); }
  std::vector<std::string> names;
};

// The set reads the user parameters' smart-map fields and services: the
// highlight levels and style written there reach a highlighted copy, and
// the record service installed there hears the hooked POIs (none while
// none is installed).
TEST_F(LabelSceneTest, TheSmartMapLabelSetReadsTheUserParametersFieldsAndServices) {
  veld::SmartMapLabelSet* set = scene_->GetSmartMapLabelSet();
  ASSERT_NE(nullptr, set);
  smartmap::SmartLabelFieldStore& fields = params_->GetServiceLinks().GetSmartLabelFields();
  ASSERT_TRUE(fields.setHighlightLevels(12, 18));
  smartmap::SmartHighlightStyle style;
  style.enabled[0] = style.enabled[1] = 1;
  style.styleKey = 9;
  style.texts = {"hot"};
  ASSERT_TRUE(fields.setHighlightStyle(style));

  auto point = vitrel::MakeSmart<veld::PointLabelItem>();
  point->label_type = veld::kSmartMapLabelType;
  point->smart_map.recordName = "PARK";
  veld::BaseLabelHashMap output, standard, poi;
  output[point->GetLabelKey()] = point;
  set->highlightByName("PARK", veld::kSmartMapSelectFocus);
  scene_->GetHost()->AddSmartMapLabels(output, standard, poi);
  ASSERT_EQ(1u, set->labels().size());
  veld::BaseLabelItem* kept = set->labels()[0].Get();
  EXPECT_EQ(12.0f, kept->min_display_zoom);
  EXPECT_EQ(18.0f, kept->max_display_zoom);
  EXPECT_EQ(9, kept->smart_map.styleKey);
  EXPECT_EQ(style.texts, kept->smart_map.styleTexts);

  RecordingHookService records;
  set->updateHooked();
  EXPECT_TRUE(records.names.empty());
  fields.setRecordService(&records);
  set->updateHooked();
  EXPECT_EQ(std::vector<std::string>{"PARK"}, records.names);
  fields.setRecordService(nullptr);
}

class OneLabelProvider : public CZvLabelFilterProvider {
 public:
  class HideAll : public veld::LabelFilter {
   public:
    HideAll() : veld::LabelFilter(60, 256) {}
    bool Filter(veld::BaseLabelItem*) override { return true; }
  };
  int32_t GetStateCode() override { return stateCode; }
  void AppendLabels(std::vector<veld::BaseLabelItemRef>* out) override { out->push_back(label); }
  bool TakeChanged() override { return std::exchange(changed, false); }
  bool IsActive() override { return active; }
  veld::LabelFilter* GetLabelFilter() override { return &filter; }
  HideAll filter;
  veld::BaseLabelItemRef label = vitrel::MakeSmart<veld::PointLabelItem>();
  int32_t stateCode = 0;
  bool changed = false;
  bool active = false;
};

class PendingWriter : public veld::ILabelCacheWriter {
 public:
  bool HasStore() const override { return true; }
  size_t PendingRecordCount() const override { return pending; }
  void WriteAllPending(int32_t) override { pending = 0; }
  size_t pending = 0;
};

class TakingPool : public zrc::AsyncTaskProxy {
 public:
  bool AddTask(zrc::Task* task) override {
    names.push_back(task->GetName());
    return true;
  }
  std::vector<std::string> names;
};

// The user parameters' label-filter providers, label frame statistics and
// label input/output task, each absent and present: a provider's filter
// joins a new scene's filter list, its labels reach the collector, a change
// it reports asks for a refresh; statistics add up under their keys; the
// task reaches the framework's pool only when its targets have work.
TEST_F(LabelSceneTest, ProvidersStatisticsAndTheIoTaskAreTheUserParametersOwn) {
  veld::LabelSceneHost* host = scene_->GetHost();
  std::vector<veld::BaseLabelItemRef> got;
  vitrel::SmartPtr<TakingPool> pool = vitrel::MakeSmart<TakingPool>();
  vitrel::AsyncState::Start(pool.Get());
  ASSERT_TRUE(base_->GetFramework()->GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get()));
  PendingWriter writer;
  OneLabelProvider provider;
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "present" : "absent");
    params_->GetLabelState().SetLabelFilterProvider(1, present ? &provider : nullptr);
    params_->GetLabelState().GetLabelIoTargets().writer = present ? &writer : nullptr;
    writer.pending = veld::kLabelIoMinPendingRecords;
    EXPECT_EQ(present ? &provider.filter : nullptr, host->GetProviderLabelFilter(1));
    EXPECT_EQ(nullptr, host->GetProviderLabelFilter(0));
    got.clear();
    host->QueryProviderLabels(1, &got);
    EXPECT_EQ(present ? 1u : 0u, got.size());
    EXPECT_EQ(present, host->LaunchLabelIoTask("poi-io-5", 5));
  }
  EXPECT_EQ(std::vector<std::string>{"poi-io-5"}, pool->names);
  base_->GetFramework()->GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);

  host->RecordFrameStatistic(veld::kFrameStatCollectedLabels, 3);
  host->RecordFrameStatistic(veld::kFrameStatCollectedLabels, 4);
  host->RecordFrameStatistic(9000, 1);
  EXPECT_EQ(7, params_->GetLabelState().GetFrameStatistic(veld::kFrameStatCollectedLabels));
  EXPECT_EQ(0, params_->GetLabelState().GetFrameStatistic(9000));

  // A scene made while the provider is installed runs its filter.
  auto second = vitrel::MakeSmart<veld::LabelScene>(params_.get());
  ASSERT_TRUE(second->Initialize(base_->GetFramework()));
  EXPECT_TRUE(second->GetLabelsManager()->Filters().GetFilterList().Contains(&provider.filter));
  EXPECT_FALSE(labels()->Filters().GetFilterList().Contains(&provider.filter));
  second->Unbind();
  second = nullptr;

  // A change the provider reports is a refresh reason of the culling.
  provider.changed = true;
  params_->GetLabelState().SetLabelFilterProvider(0, &provider);
  scene_->GetCullVisitor()->VisitFrame(host->Frame());
  EXPECT_FALSE(provider.changed);
  params_->GetLabelState().SetLabelFilterProvider(0, nullptr);
  params_->GetLabelState().SetLabelFilterProvider(1, nullptr);
  params_->GetLabelState().GetLabelIoTargets().writer = nullptr;
}

}  // namespace

// The picker's data item of a tap record: the label's POI id (else its
// record name), its name, priority, state and click properties, standing
// where the label stands: longitude, latitude and height of its world
// position, which a tap's answer turns back into the label's world point
// (not the record's screen position read as degrees); a scene without a
// label set, or a set that keeps nothing under the point, answers null.
TEST_F(LabelSceneTest, TheSmartMapPickerAnswersTheTapRecordsDataItem) {
  veld::SmartMapPoiRecord record;
  record.kind = veld::kSmartMapTapKind;
  record.priority = veld::kSmartMapTapPriority;
  record.state = veld::kSmartMapHighlightState;
  record.name = "PARK";
  record.identifier = "B0001";
  // Where the label shows on the screen: x in the low, y in the high half.
  record.position = (static_cast<uint64_t>(static_cast<uint32_t>(-3)) << 32) | 120u;
  record.properties.Set(veld::kSmartMapClickDivIdKey, "div");
  record.properties.Set("page", "home");
  constexpr double kLon = 116.391, kLat = 39.907, kHeightMetres = 12.0;
  double wx = 0.0, wy = 0.0, wz = 0.0;
  veld::LonLatToPixel20WithHeight(kLon, kLat, kHeightMetres, wx, wy, wz);
  auto label = vitrel::MakeSmart<veld::PointLabelItem>();
  label->SetWorldPosition(wx, wy, static_cast<float>(wz));
  veld::MapDataPtr item = veld::SmartMapTapItem(record, *label);
  ASSERT_TRUE(item);
  EXPECT_EQ(veld::kMapDataPoint, item->GetType());
  EXPECT_EQ("B0001", item->placemarkId);
  EXPECT_EQ("PARK", item->getName());
  EXPECT_EQ(veld::kSmartMapTapPriority, item->priority);
  EXPECT_EQ(veld::kSmartMapHighlightState, item->styleState);
  auto* point = static_cast<veld::PointData*>(item.Get());
  EXPECT_NEAR(kLon, point->position.x, 1e-5);
  EXPECT_NEAR(kLat, point->position.y, 1e-5);
  EXPECT_FLOAT_EQ(static_cast<float>(wz), static_cast<float>(point->position.z));
  // The answer's world point, as the tap's answer makes it, is the label's.
  double backX = 0.0, backY = 0.0;
  veld::LonLatToPixel(20, point->position.x, point->position.y, backX, backY);
  EXPECT_EQ(static_cast<int64_t>(wx), static_cast<int64_t>(backX));
  EXPECT_EQ(static_cast<int64_t>(wy), static_cast<int64_t>(backY));
  EXPECT_EQ("div", point->properties[veld::kSmartMapClickDivIdKey]);
  EXPECT_EQ("home", point->properties["page"]);
  record.identifier.clear();
  EXPECT_EQ("PARK", veld::SmartMapTapItem(record, *label)->placemarkId);

  EXPECT_FALSE(veld::PickSmartMapLabel(nullptr, 10.0f, 10.0f, 5.0f));
  EXPECT_FALSE(veld::PickSmartMapLabel(scene_.Get(), 10.0f, 10.0f, 5.0f));
}

namespace {

class OneLabelSource : public veld::SmartMapLabelSource {
 public:
  void AppendLabels(bool, std::vector<veld::BaseLabelItemRef>* out) override { out->push_back(label); }
  veld::BaseLabelItemRef label = vitrel::MakeSmart<veld::PointLabelItem>();
};

}  // namespace

// The collector finds the smart-map label component through the scene's
// host while the scene has a label source, and none without.
TEST_F(LabelSceneTest, TheSmartMapLabelComponentListsTheScenesLabelSource) {
  veld::LabelSceneHost* host = scene_->GetHost();
  EXPECT_EQ(nullptr, host->GetSmartMapComponent());
  auto source = std::make_shared<OneLabelSource>();
  scene_->SetSmartMapLabelSource(source);
  std::shared_ptr<veld::LabelSmartMapComponent> component = host->GetSmartMapComponent();
  ASSERT_NE(nullptr, component);
  std::vector<veld::BaseLabelItemRef> out;
  component->QueryLabelsA(&out);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(source->label.Get(), out[0].Get());
  component->Finish();
  scene_->SetSmartMapLabelSource(nullptr);
  EXPECT_EQ(nullptr, host->GetSmartMapComponent());
  out.clear();
  component->QueryLabelsA(&out);
  EXPECT_TRUE(out.empty()) << "the component let go of the source";
}
