/*
 * Checks the ordered filter list, the road-name filter and the occlusion filter against a fake
 * host. A test sets the host's answers first, runs the filter, and then reads back what the filter
 * asked for, such as the style level or the occlusion height. The table-driven tests make a new
 * host and filter for every case, so neither recorded queries nor the frame counter carry over.
 */
#include "labels/manager/filters/label_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "labels/manager/filters/label_filter.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/tests/label_manager_fakes.h"

namespace {

using label_manager_test::FakeHost;
using label_manager_test::FakeLabelRef;
using label_manager_test::KeyFilter;
using label_manager_test::MakeLabel;

std::vector<int32_t> Priorities(const veld::LabelFilterList& list) {
  std::vector<int32_t> out;
  for (const veld::LabelFilter* f : list.filters()) out.push_back(f->GetPriority());
  return out;
}

TEST(LabelFilterList, KeepsAscendingPriorityEachFilterOnceAndOwnsNothing) {
  // Declared before the filters and therefore destroyed after them, so its destructor must not
  // touch the pointers it holds.
  veld::LabelFilterList list;
  // The arguments are priority and type. The highest priority is added first, so the list has to
  // reorder, and b and c share type 2.
  KeyFilter a(100, 256), b(40, 2), c(50, 2);
  EXPECT_TRUE(list.Add(&a));
  EXPECT_TRUE(list.Add(&b));
  EXPECT_TRUE(list.Add(&c));
  EXPECT_FALSE(list.Add(&a));
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_EQ((std::vector<int32_t>{40, 50, 100}), Priorities(list));

  // Of two filters with one type the lower priority is found: b with 40 comes before c with 50.
  EXPECT_EQ(&b, list.FindByType(2));
  EXPECT_EQ(&a, list.FindByType(256));
  EXPECT_EQ(nullptr, list.FindByType(64));
  b.enabled = false;
  EXPECT_FALSE(list.IsEnabled(2));  // the first of the type decides
  EXPECT_FALSE(list.IsEnabled(64));
  std::vector<veld::LabelFilter*> enabled;
  // Unlike IsEnabled, this asks each filter of the type, so c is collected although b is off.
  list.CollectEnabled(2, &enabled);
  EXPECT_EQ((std::vector<veld::LabelFilter*>{&c}), enabled);

  EXPECT_TRUE(list.Remove(&b));
  EXPECT_FALSE(list.Remove(&b));
  EXPECT_EQ((std::vector<int32_t>{50, 100}), Priorities(list));
}

TEST(LabelType2Filter, HidesRoadNamesByTheStyleEntryAtTheDataLevel) {
  struct Case {
    const char* what;
    uint32_t type;
    int32_t kind;
    bool hasStyle;
    bool hasEntry;
    bool visible;
    bool hidden;
  };
  // The entry works in opposite directions: a point label hides when it is not visible, a line
  // label when it is. Without a style or an entry nothing hides.
  const Case cases[] = {
      {"other type", 0x10001, veld::kLabelKindPoint, true, true, false, false},
      {"point, entry not visible", 0x20002, veld::kLabelKindPoint, true, true, false, true},
      {"point, entry visible", 0x40002, veld::kLabelKindPoint, true, true, true, false},
      {"line, entry visible", 0x20002, veld::kLabelKindLine, true, true, true, true},
      {"line, entry not visible", 0x40002, veld::kLabelKindLine, true, true, false, false},
      {"no entry", 0x20002, veld::kLabelKindPoint, true, false, false, false},
      {"no style", 0x20002, veld::kLabelKindPoint, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    // 16.7 is cut to level 16, and the offset of -1 makes the data level 15; both are checked
    // below.
    host.pose.zoom = 16.7f;
    host.dataLevelOffset = -1;
    host.hasStyle = c.hasStyle;
    host.hasStyleEntry = c.hasEntry;
    host.styleEntryVisible = c.visible;
    veld::LabelType2Filter filter(&host);
    FakeLabelRef label = MakeLabel(1, c.kind);
    label->label_type = c.type;
    EXPECT_TRUE(filter.IsEnabled());
    EXPECT_EQ(c.hidden, filter.Filter(label.Get()));
    // "no entry" is checked as well, since the filter has to ask before it can find the entry
    // missing.
    if (c.type != 0x10001 && c.hasStyle) {
      EXPECT_EQ(veld::kType2FilterDataType, host.lastDataType);
      EXPECT_EQ(veld::kType2FilterStyleKey, host.lastStyleKey);
      EXPECT_EQ(16, host.lastStyleZoom);
      EXPECT_EQ(15, host.lastStyleDataLevel);
    }
  }
}

TEST(LabelOcclusionFilter, EnabledByBypassOrBy3DCameraWithOcclusionInUse) {
  struct Case {
    bool bypass;
    bool camera;
    int32_t state3D;
    bool component;
    bool inUse;
    bool enabled;
  };
  // Bypass alone is enough, even without a camera. The second row meets all four other conditions,
  // and each later row takes away one: the 3D state, the component, its use, the camera.
  const Case cases[] = {
      {true, false, 0, false, false, true}, {false, true, 1, true, true, true},   {false, true, 0, true, true, false},
      {false, true, 1, false, true, false}, {false, true, 1, true, false, false}, {false, false, 1, true, true, false},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.bools[veld::kBoolOcclusionBypass] = c.bypass;
    host.hasCamera = c.camera;
    host.camera3DState = c.state3D;
    host.hasOcclusion = c.component;
    host.occlusionInUse = c.inUse;
    veld::LabelOcclusionFilter filter(&host);
    EXPECT_EQ(c.enabled, filter.IsEnabled()) << c.bypass << c.camera << c.state3D << c.component << c.inUse;
  }
}

TEST(LabelOcclusionFilter, HidesOccludedPointLabelsRaisingNonZeroHeights) {
  FakeHost host;
  host.hasOcclusion = true;
  host.occlusionAnswer = veld::kOcclusionAnswerOccluded;
  veld::LabelOcclusionFilter filter(&host);
  EXPECT_FLOAT_EQ(6.698324f, veld::GetLabelHeightOffset());

  FakeLabelRef raised = MakeLabel(1);
  raised->occlusionTest = true;
  raised->height = 10.0f;
  EXPECT_TRUE(filter.Filter(raised.Get()));
  // The offset is added to the label's own height: 10 + 6.698324 = 16.698324.
  EXPECT_FLOAT_EQ(10.0f + 6.698324f, static_cast<float>(host.lastOcclusionZ));
  EXPECT_EQ(veld::kOcclusionQueryMode, host.lastOcclusionMode);
  EXPECT_FLOAT_EQ(veld::kOcclusionQueryTolerance, host.lastOcclusionTolerance);

  FakeLabelRef ground = MakeLabel(2);
  ground->occlusionTest = true;
  EXPECT_TRUE(filter.Filter(ground.Get()));
  // A height of zero is passed on as exactly 0, without the offset.
  EXPECT_EQ(0.0, host.lastOcclusionZ);

  FakeLabelRef untested = MakeLabel(3);
  EXPECT_FALSE(filter.Filter(untested.Get()));
  FakeLabelRef line = MakeLabel(4, veld::kLabelKindLine);
  // The flag is set here, so it is the line kind that keeps the label shown.
  line->occlusionTest = true;
  EXPECT_FALSE(filter.Filter(line.Get()));

  // The same label was hidden above, so the changed answer alone makes the difference.
  host.occlusionAnswer = 1;
  EXPECT_FALSE(filter.Filter(raised.Get()));
  host.occlusionAnswer = veld::kOcclusionAnswerOccluded;
  // The occluded answer is back in place, which leaves the absent component as the only reason to
  // show the label.
  host.hasOcclusion = false;
  EXPECT_FALSE(filter.Filter(raised.Get()));
}

TEST(LabelOcclusionFilter, FrameCounterAnswersTrueInTheFourthFrameAfterStateFive) {
  struct Case {
    const char* what;
    int activeFrame;  // frame (1-based) in which a provider becomes active; 0: none
    std::vector<bool> answers;
    int pokes;
  };
  // A provider that becomes active costs one more poke in either frame, but it holds back the true
  // answer only when it does so in the fourth frame itself.
  const Case cases[] = {
      {"plain", 0, {false, false, false, true, false, false}, 1},
      {"provider active in the fourth frame", 4, {false, false, false, false, false, false}, 2},
      {"provider active in the third frame", 3, {false, false, false, true, false, false}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    veld::LabelOcclusionFilter filter(&host);
    // A few frames before the state change do not matter.
    for (int i = 0; i < 7; ++i) filter.StepFrame(0, false);
    // Discards the pokes of the frames before, so the count covers only the six frames below.
    host.occlusionPokes = 0;
    std::vector<bool> answers;
    for (int frame = 1; frame <= 6; ++frame) {
      // The restart state is given in the first frame alone; the later frames count on from it.
      answers.push_back(filter.StepFrame(frame == 1 ? veld::kOcclusionRestartState : 0, frame == c.activeFrame));
    }
    EXPECT_EQ(c.answers, answers);
    EXPECT_EQ(c.pokes, host.occlusionPokes);
    // Six frames have run, yet the counter stops at 4, which is why frames five and six do not
    // answer true again.
    EXPECT_EQ(4, filter.GetFrameCounter());
  }
}

}  // namespace
