/*
 * Calls the label operations by id on a real scene and checks their effect in the scene's labels
 * manager, filter list, external label set and highlight manager. The fixture builds a view, its
 * user parameters and a scene, whose Initialize publishes the operations that the tests then look
 * up. Small builders pack arguments into variant lists. A wrong argument count shows in the return
 * code, while an operation's own answer comes back in the output list, so the two are checked
 * separately.
 */
#include "labels/scene/label_scene_api.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "app/app_clock.h"
#include "glyph/label_base/base_label_item.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_host.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/pipeline/base_view.h"

namespace label_scene_api_test {

// A label whose key, kind and glyphs the test chooses. It is also its own along-line part, so a
// filter that asks for the glyphs gets the vector set here.
class ShownLabel : public veld::BaseLabelItem, public veld::LabelAlongLine {
 public:
  // `kind` belongs to the base class, so it is assigned in the body and not in the initializer
  // list.
  explicit ShownLabel(uint64_t key, int32_t labelKind = veld::kLabelKindPoint) : m_key(key) { kind = labelKind; }
  uint64_t GetLabelKey() override { return m_key; }
  uint16_t GetPriorityChecked(bool, int32_t, int32_t, float) const override { return 1; }
  // The method is const but must return a mutable reference. The cast is valid because the tests
  // create these labels as non-const objects.
  veld::LabelAlongLine& AlongLine() const override { return const_cast<ShownLabel&>(*this); }
  void GetFilterGlyphs(std::vector<veld::LabelFilterGlyph>* out) const override { *out = glyphs; }
  bool HasCurrentAnchor() const override { return true; }
  uint8_t GetStyleFontSize() const override { return 16; }
  std::vector<veld::LabelFilterGlyph> glyphs;

 private:
  uint64_t m_key;
};

// Rejects no label and keeps no count. The tests use only its address and the fact that FindFilter
// finds it under 77.
class CountingFilter : public veld::LabelFilter {
 public:
  CountingFilter() : veld::LabelFilter(10, 77) {}
  bool Filter(veld::BaseLabelItem*) override { return false; }
};

int g_refreshCalls = 0;
void OnRefresh(void*, const veld::LabelRefreshContext&) { ++g_refreshCalls; }

vitrel::Value PointerValue(const void* p) {
  vitrel::Value v;
  v.SetPointer(p);
  return v;
}
vitrel::Value IntValue(int32_t i) {
  vitrel::Value v;
  v.SetInt32(i);
  return v;
}
vitrel::Value BoolValue(bool b) {
  vitrel::Value v;
  veld::SetBoolValue(&v, b);
  return v;
}
// A function-object value carrying a pointer to `listener`.
vitrel::Value CallableValue(const veld::LabelRefreshListener* listener) {
  // Only the pointer is copied into the front of the zeroed block, not the listener itself, so the
  // listener must outlive the value.
  uint8_t block[32] = {};
  memcpy(block, &listener, sizeof listener);
  vitrel::Value v;
  // The function tag is what sets this value apart from PointerValue; the unregister case below
  // depends on the difference.
  v.SetBytes(block, sizeof block, vitrel::kValueFunction);
  return v;
}

// Builds an argument list in the order written. Empty braces give a list with no arguments, which
// the too-few cases need.
struct Args {
  explicit Args(std::initializer_list<vitrel::Value> values) {
    for (const vitrel::Value& v : values) list.Add(v);
  }
  vitrel::Variants list;
};

// The members depend on one another: the scene reads the user parameters through a raw pointer,
// and its operations are found through the view's framework. SetUp builds them in that order and
// TearDown takes them apart in reverse.
class LabelSceneApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is installed before the view exists and removed after the view is gone, so the
    // view runs on the fixed time throughout.
    orvo_app::SetClockProvider(&clock_, orvo_app::kClockProvidesWallClock);
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    base_->GetFramework()->GetStateMachine()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    params_ = std::make_unique<CZvMapUserParameter>();
    params_->BindFramework(base_->GetFramework());
    scene_ = vitrel::MakeSmart<veld::LabelScene>(params_.get());
    // Initialize is what publishes the operations, so the lookup on the next line has to follow
    // it.
    ASSERT_TRUE(scene_->Initialize(base_->GetFramework()));
    api_ = veld::LabelSceneApi::Find(base_->GetFramework());
  }
  void TearDown() override {
    api_ = nullptr;
    // Unbind clears the scene's raw pointer to the user parameters, so it must come before params_
    // is reset. The frame test has already unbound its scene, so there this is a second call.
    scene_->Unbind();
    // The scene's destructor looks up its operations through the framework, so this reference goes
    // while the view still exists.
    scene_ = nullptr;
    params_.reset();
    base_->Shutdown();
    base_ = nullptr;
    // clock_ is a member of the fixture, so the provider must not stay installed after the test
    // object is destroyed.
    orvo_app::SetClockProvider(nullptr, 0);
  }
  int32_t Call(SceneApi::Signature signature, const std::atomic<int32_t>& id, vitrel::Variants* in,
               vitrel::Variants* out) {
    return api_->Call(signature, id.load(), in, out);
  }
  // True only for a single value that reads as a bool and is true. An empty list, a second value
  // or another kind gives false, so an EXPECT_FALSE on it does not tell a false answer from no
  // answer.
  static bool FirstBool(const vitrel::Variants& out) {
    bool b = false;
    return out.Count() == 1 && veld::ReadBoolValue(out.Get(0), &b) && b;
  }
  veld::LabelsManager* labels() { return scene_->GetLabelsManager(); }
  vitrel::Framework* framework() { return base_->GetFramework(); }
  const veld::LabelSceneApiIds& ids() { return veld::GetLabelSceneApiIds(); }

  // Both times stand still at 1, so no result can depend on how long a test takes.
  struct Clock : orvo_app::IClockProvider {
    int64_t monotonicMicros() override { return 1; }
    int64_t wallClockMicros() override { return 1; }
  } clock_;
  vitrel::SmartPtr<vitrel::BaseView> base_;
  std::unique_ptr<CZvMapUserParameter> params_;
  vitrel::SmartPtr<veld::LabelScene> scene_;
  vitrel::SmartPtr<veld::LabelSceneApi> api_;
};

}  // namespace label_scene_api_test

namespace {

using label_scene_api_test::Args;
using label_scene_api_test::LabelSceneApiTest;
namespace lsa = label_scene_api_test;

TEST_F(LabelSceneApiTest, TheSceneStartsItsOperationsUnderKey1WithTheProcessWideIds) {
  ASSERT_TRUE(api_);
  EXPECT_EQ(SceneApi::kStateStarted, api_->GetState());
  EXPECT_EQ(scene_.Get(), api_->GetScene());
  struct Row {
    SceneApi::Signature signature;
    const char* name;
    int32_t id;
  };
  const Row rows[] = {
      {SceneApi::kNoArgument, "ClearItems", ids().clearItems},
      {SceneApi::kNoArgument, "ClearAll", ids().clearAll},
      {SceneApi::kOutput, "GetMVPMatrix", ids().getMvpMatrix},
      {SceneApi::kInput, "AddFilter", ids().addFilter},
      {SceneApi::kInputOutput, "LabelExist", ids().labelExist},
      {SceneApi::kInputOutput, "DoExternalRectFilterForLineLabel", ids().doExternalRectFilterForLineLabel},
  };
  // Looks each name up in the table of its own signature and compares the id with the process-wide
  // one.
  for (const Row& row : rows) {
    EXPECT_NE(SceneApi::kInvalidId, row.id) << row.name;
    EXPECT_EQ(row.id, api_->FindId(row.signature, row.name)) << row.name;
  }
  // In registration order within each table.
  EXPECT_EQ(0x100000, ids().clearItems.load());
  // Five after ClearItems at 0x100000, which makes ClearAll the sixth name registered in its
  // table.
  EXPECT_EQ(0x100005, ids().clearAll.load());
  EXPECT_EQ(0x1200005, ids().doExternalRectFilterForLineLabel.load());
  // A second registration on the same object yields the invalid id for
  // every name, and the process-wide ids stay.
  vitrel::SmartPtr<veld::LabelSceneApi> again = vitrel::MakeSmart<veld::LabelSceneApi>(nullptr);
  // This object is new, so its first registration succeeds even though the fixture's scene has
  // already filled the process-wide ids.
  EXPECT_TRUE(again->RegisterOperations());
  EXPECT_FALSE(again->RegisterOperations());
  EXPECT_EQ(0x100000, ids().clearItems.load());
}

TEST_F(LabelSceneApiTest, FilterOperationsCheckTheirArguments) {
  // The filter list is given the address of this local, so the filter has to be removed again
  // before the test returns.
  lsa::CountingFilter filter;
  Args none({});
  EXPECT_EQ(SceneApi::kCallTooFew, Call(SceneApi::kInput, ids().addFilter, &none.list, nullptr));
  // A null list is treated like an empty one: too few arguments, not a crash.
  EXPECT_EQ(SceneApi::kCallTooFew, Call(SceneApi::kInput, ids().addFilter, nullptr, nullptr));
  Args integer({lsa::IntValue(5)});
  // The count is right, so the call reports success although the argument is no pointer. Only the
  // lookup on the next line shows that nothing was added.
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInput, ids().addFilter, &integer.list, nullptr));
  EXPECT_EQ(nullptr, labels()->Filters().FindFilter(77));
  Args pointer({lsa::PointerValue(&filter)});
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInput, ids().addFilter, &pointer.list, nullptr));
  EXPECT_EQ(&filter, labels()->Filters().FindFilter(77));
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInput, ids().removeFilter, &pointer.list, nullptr));
  EXPECT_EQ(nullptr, labels()->Filters().FindFilter(77));
  EXPECT_EQ(SceneApi::kCallTooFew, Call(SceneApi::kInputOutput, ids().getFilter, &none.list, nullptr));
  EXPECT_EQ(SceneApi::kCallTooMany, Call(SceneApi::kInputOutput, ids().getFilter, &pointer.list, nullptr));
  // A call through another signature's table is refused before the operation.
  EXPECT_EQ(SceneApi::kCallWrongTag, api_->Call(SceneApi::kInput, ids().labelExist.load(), &pointer.list, nullptr));
}

TEST_F(LabelSceneApiTest, LabelExistMatrixAndRefreshListeners) {
  auto shown = vitrel::MakeSmart<lsa::ShownLabel>(11);
  auto other = vitrel::MakeSmart<lsa::ShownLabel>(12);
  // Only the label with key 11 is added; the one with key 12 exists but was never given to the
  // manager.
  labels()->AddShowLabel(shown.Get());
  Args askShown({lsa::PointerValue(shown.Get())});
  vitrel::Variants out;
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInputOutput, ids().labelExist, &askShown.list, &out));
  EXPECT_TRUE(FirstBool(out));
  Args askOther({lsa::PointerValue(other.Get())});
  // FirstBool accepts exactly one value, so each call gets an empty output list of its own.
  vitrel::Variants out2;
  Call(SceneApi::kInputOutput, ids().labelExist, &askOther.list, &out2);
  EXPECT_FALSE(FirstBool(out2));

  vitrel::Variants matrix;
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kOutput, ids().getMvpMatrix, nullptr, &matrix));
  ASSERT_EQ(1, matrix.Count());
  // The operation hands out the address of the manager's own matrix, not a copy, so what a caller
  // reads there follows the manager.
  EXPECT_EQ(static_cast<const void*>(labels()->GetCollectMatrix()), matrix.Get(0)->AsPointer());

  const veld::LabelRefreshListener listener{&lsa::OnRefresh, nullptr};
  Args reg({lsa::IntValue(3), lsa::CallableValue(&listener)});
  vitrel::Variants r1;
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInputOutput, ids().registerCallback, &reg.list, &r1));
  EXPECT_TRUE(FirstBool(r1));
  // The refusal shows that the operation put the listener in the manager's own list.
  EXPECT_FALSE(labels()->AddRefreshListener(listener));  // already there
  // Any other word than the callable tag reads as an empty callable.
  Args wrong({lsa::IntValue(3), lsa::PointerValue(&listener)});
  vitrel::Variants r2;
  Call(SceneApi::kInputOutput, ids().unregisterCallback, &wrong.list, &r2);
  EXPECT_FALSE(FirstBool(r2));
  // The failed attempt above must have left the listener registered, since removing it with the
  // proper callable still succeeds.
  vitrel::Variants r3;
  Call(SceneApi::kInputOutput, ids().unregisterCallback, &reg.list, &r3);
  EXPECT_TRUE(FirstBool(r3));
  // The operation takes exactly two arguments, so both three and one are tried.
  Args three({lsa::IntValue(3), lsa::CallableValue(&listener), lsa::IntValue(1)});
  EXPECT_EQ(SceneApi::kCallTooMany, Call(SceneApi::kInputOutput, ids().registerCallback, &three.list, nullptr));
  Args one({lsa::IntValue(3)});
  EXPECT_EQ(SceneApi::kCallTooFew, Call(SceneApi::kInputOutput, ids().registerCallback, &one.list, nullptr));
  Args group({lsa::PointerValue(&listener), lsa::IntValue(1)});
  EXPECT_EQ(SceneApi::kCallTooMany, Call(SceneApi::kInputOutput, ids().addNaviRouteNameGroup, &group.list, nullptr));
}

TEST_F(LabelSceneApiTest, ClearAllDropsTheExternalItems) {
  veld::TypeLabel3rdSet* external = scene_->GetLabel3rdSet();
  ASSERT_NE(nullptr, external);
  // The manager holds a label before the call, so that its absence afterwards shows a removal. The
  // external set must answer too, by reporting level -1.
  auto shown = vitrel::MakeSmart<lsa::ShownLabel>(21);
  labels()->AddShowLabel(shown.Get());
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kNoArgument, ids().clearAll, nullptr, nullptr));
  EXPECT_FALSE(labels()->HoldsLabel(shown.Get()));
  EXPECT_EQ(-1, external->GetLevel());
}

// Tests a line label against two shapes that it meets in different ways: a box on the screen,
// reached through the label's glyphs, and a quadrilateral in the world, reached through its world
// position. Each can therefore be hit or missed without the other.
TEST_F(LabelSceneApiTest, ExternalRectFilterOfLineLabels) {
  veld::PoiFilterSet filters;
  filters.Bind(scene_->GetHost());
  CZvMapCameraControl* control = params_->getCameraControlSet()->current();
  control->setWindowSize(800, 600, 2.0f);
  control->setViewport(0, 0, 800, 600, 2.0f);
  control->setAspectRatio(800.0f / 600.0f);
  // The centre lies far from the quadrilateral's corners, which run from 1000 to 2000, so the two
  // shapes do not overlap.
  control->setCenter(vitrel::Vector3d(134217728.0, 134217728.0, 0.0), 12.0f);
  // The settings above have to be worked into the camera before WorldToScreen is used below.
  control->recalculate();
  vitrel::Camera* camera = scene_->GetHost()->GetCamera();
  ASSERT_NE(nullptr, camera);
  // A box record on screen, and a grouped quadrilateral in the world.
  veld::PoiFilterRecord box;
  // Copies at most one byte less than the field holds, so the last byte of the name is never
  // overwritten.
  strncpy(box.name, "box", sizeof box.name - 1);
  box.w = 40.0f;
  box.h = 40.0f;
  box.levelBound1 = 30.0f;
  box.levelBound2 = -1.0f;
  box.type = veld::kPoiFilterListOrdinary;
  box.poitype = veld::kPoiFilterMaskRoadName;
  box.anchor = veld::kPoiFilterAnchorCentre;
  box.isrect = 1;
  const vitrel::Vector3d target = control->param().center;
  // The box is anchored at the camera's centre, so its place on the screen is where that centre
  // projects.
  box.points[0] = {target.x, target.y, 0.0};
  filters.Add(&box);
  vitrel::Vector3f screen;
  // Projects the box's anchor. The label's glyph is later put at this point and so falls inside
  // the box.
  ASSERT_TRUE(camera->WorldToScreen(screen, target, true));
  veld::PoiFilterRecord zone;
  strncpy(zone.name, "zone", sizeof zone.name - 1);
  zone.type = veld::kPoiFilterListGrouped;
  zone.poitype = veld::kPoiFilterMaskRoadName;
  // The corners form a square from 1000 to 2000 on both axes. The label starts inside it at (1500,
  // 1500).
  zone.points[0] = {1000, 1000, 0};
  zone.points[1] = {2000, 1000, 0};
  zone.points[2] = {2000, 2000, 0};
  zone.points[3] = {1000, 2000, 0};
  filters.Add(&zone);

  auto road = vitrel::MakeSmart<lsa::ShownLabel>(31, veld::kLabelKindLine);
  road->label_type = veld::kLabelTypeRoadNameA;
  road->world_x = 1500.0;
  road->world_y = 1500.0;
  // The glyph lies in the box on the screen while the world position lies in the square, so at
  // first the label meets both shapes.
  road->glyphs = {{screen.x, screen.y, 0.0, 0.0}};
  // The second argument says whether the rectangles are skipped. `hit` and `skip` differ only in
  // that.
  Args hit({lsa::PointerValue(road.Get()), lsa::BoolValue(false)});
  Args skip({lsa::PointerValue(road.Get()), lsa::BoolValue(true)});

  // Without the set in the filter list nothing is tested.
  vitrel::Variants out;
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInputOutput, ids().doExternalRectFilterForLineLabel, &hit.list, &out));
  EXPECT_FALSE(FirstBool(out));
  EXPECT_EQ(0, road->filtered);

  labels()->Filters().AddFilter(&filters);
  vitrel::Variants out1;
  Call(SceneApi::kInputOutput, ids().doExternalRectFilterForLineLabel, &hit.list, &out1);
  EXPECT_TRUE(FirstBool(out1));
  EXPECT_EQ(1, road->filtered);
  // Skipping the rectangles: false even though the grouped quad hits, whose
  // outcome is kept in the flag.
  vitrel::Variants out2;
  // The box is now left out and the square still contains (1500, 1500). The answer covers the
  // rectangles only, so the flag is the one trace of the square's hit.
  Call(SceneApi::kInputOutput, ids().doExternalRectFilterForLineLabel, &skip.list, &out2);
  EXPECT_FALSE(FirstBool(out2));
  EXPECT_EQ(1, road->filtered);
  // x = 5000 is outside the square's 1000 to 2000, and the box is still skipped. The flag must
  // fall from 1 to 0, which shows that a miss is written too.
  road->world_x = 5000.0;
  vitrel::Variants out3;
  Call(SceneApi::kInputOutput, ids().doExternalRectFilterForLineLabel, &skip.list, &out3);
  EXPECT_FALSE(FirstBool(out3));
  EXPECT_EQ(0, road->filtered);
  // While the projection is stale the label is not touched.
  road->filtered = 1;
  // The glyph is still in the box and `hit` does test rectangles, so without the stale state this
  // call would answer true.
  filters.SetState(veld::kPoiFilterStateStale);
  vitrel::Variants out4;
  Call(SceneApi::kInputOutput, ids().doExternalRectFilterForLineLabel, &hit.list, &out4);
  EXPECT_FALSE(FirstBool(out4));
  EXPECT_EQ(1, road->filtered);

  Args three({lsa::PointerValue(road.Get()), lsa::BoolValue(false), lsa::BoolValue(false)});
  EXPECT_EQ(SceneApi::kCallTooMany,
            Call(SceneApi::kInputOutput, ids().doExternalRectFilterForLineLabel, &three.list, nullptr));
  Args one({lsa::PointerValue(road.Get())});
  EXPECT_EQ(SceneApi::kCallTooFew,
            Call(SceneApi::kInputOutput, ids().doExternalRectFilterForLineLabel, &one.list, nullptr));
  // `filters` is a local that the manager knows by address, and the manager lives on until
  // TearDown.
  labels()->Filters().RemoveFilter(&filters);
}

// The render events reach the labels manager on the logic thread: the
// frame start projects the POI filter set, the frame end marks it stale.
TEST_F(LabelSceneApiTest, FrameStartProjectsThePoiFilterSetAndFrameEndMarksItStale) {
  veld::PoiFilterSet filters;
  filters.Bind(scene_->GetHost());
  labels()->Filters().AddFilter(&filters);
  ASSERT_EQ(vitrel::kFrameworkRunning, framework()->GetLifeState());
  framework()->PreLogic();
  EXPECT_EQ(veld::kPoiFilterStateProjected, filters.GetState());
  // The end of this logic step is what turns the projected state to stale.
  framework()->UpdateLogic(33);
  EXPECT_EQ(veld::kPoiFilterStateStale, filters.GetState());
  // Leaves the set in the changed state, from which the next frame start must project it again.
  filters.ResetState();  // a collision delivery
  framework()->PreLogic();
  EXPECT_EQ(veld::kPoiFilterStateProjected, filters.GetState());
  labels()->Filters().RemoveFilter(&filters);
  // Once the scene is unbound no event reaches the manager.
  scene_->Unbind();
  filters.ResetState();
  // Unbind keeps the labels manager, so it can still be used here. The filter is added again so
  // that an unchanged state means the event did not arrive, not that the list was empty.
  labels()->Filters().AddFilter(&filters);
  framework()->PreLogic();
  EXPECT_EQ(veld::kPoiFilterStateChanged, filters.GetState());
  labels()->Filters().RemoveFilter(&filters);
}

}  // namespace

namespace {

using label_scene_api_test::Args;
using label_scene_api_test::LabelSceneApiTest;
namespace lsa = label_scene_api_test;

// Adding and removing groups only fills the highlight manager's pending queues. The test runs no
// frame, so the counts show exactly what the operations queued.
TEST_F(LabelSceneApiTest, RouteNameGroupsGoToTheHighlightManagersQueues) {
  veld::CZvHighLightLabelMgr* highlight = scene_->GetHighLightLabelMgr();
  ASSERT_NE(nullptr, highlight);
  veld::NaviRouteNameGroupRef group = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  // Only this group gets a buffer. The one made next stays without and must be refused.
  ASSERT_TRUE(group->MallocNaviRouteNameBuffer(2, 0, 1));
  veld::NaviRouteNameGroupRef empty = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  struct Case {
    veld::NaviRouteNameGroup* group;
    bool added;
  };
  const Case cases[] = {{group.Get(), true}, {empty.Get(), false}, {nullptr, false}};
  for (const Case& c : cases) {
    Args args({lsa::PointerValue(c.group)});
    vitrel::Variants out;
    // The call itself succeeds in all three cases; whether the group was taken is told by the bool
    // in the output.
    EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInputOutput, ids().addNaviRouteNameGroup, &args.list, &out));
    EXPECT_EQ(c.added, FirstBool(out));
  }
  // A plain number is no group.
  Args number({lsa::IntValue(5)});
  vitrel::Variants out;
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInputOutput, ids().addNaviRouteNameGroup, &number.list, &out));
  EXPECT_FALSE(FirstBool(out));
  // Four additions were tried: the filled group, the empty one, null and a number. Only the first
  // was queued.
  EXPECT_EQ(1u, highlight->PendingAdds());
  // Removing it before the next frame cancels the addition.
  Args remove({lsa::PointerValue(group.Get())});
  EXPECT_EQ(SceneApi::kCallOk, Call(SceneApi::kInput, ids().removeNaviRouteNameGroup, &remove.list, nullptr));
  EXPECT_EQ(0u, highlight->PendingAdds());
  // The removal takes the group out of the pending additions and queues nothing itself, as the
  // group had not yet been processed.
  EXPECT_EQ(0u, highlight->PendingRemoves());
  EXPECT_EQ(SceneApi::kCallTooFew, Call(SceneApi::kInput, ids().removeNaviRouteNameGroup, nullptr, nullptr));
}

}  // namespace
