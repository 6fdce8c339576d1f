// Labels along paths through the view's label component: a source of the
// request's first text laid out along a path of world points becomes one
// line label with anchors along the path at the levels its style shows;
// paths, sources and styles that cannot give a label give none.
#include "labels/point/view_path_labels.h"

#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "labels/card_info/label_style_provider.h"
#include "labels/line/line_label_style.h"
#include "labels/point/view_label_component.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace view_path_labels_test {

constexpr uint32_t kLaneTextType = 0x20020;

class TextStyles : public veld::LineLabelStyleSet {
 public:
  TextStyles() {
    type = veld::kLineLabelStyleTableText;
    value1 = 1;
    value2 = 20;
    style.fontSize = 12.0f;
    style.spacingPercent = 100.0f;
    style.borderWidth = 2.0f;
    style.fillColor = 0xff202020u;
  }
  const veld::LineLabelLevelStyle* LevelStyle(int32_t, int32_t) const override { return &style; }
  veld::LineLabelLevelStyle style;
};

class Styles : public veld::LineLabelStyleService {
 public:
  veld::LineLabelStyleSetRef LookUp(int32_t a, int32_t b, int32_t table) override {
    pairs.emplace_back(a, b);
    if (table != veld::kLineLabelStyleTableText) return veld::LineLabelStyleSetRef();
    return veld::LineLabelStyleSetRef(set.Get());
  }
  bool Is3DRoadMode() const override { return false; }
  vitrel::SmartPtr<TextStyles> set = vitrel::MakeSmart<TextStyles>();
  std::vector<std::pair<int32_t, int32_t>> pairs;
};

class ViewPathLabelsTest : public ::testing::Test {
 protected:
  ViewPathLabelsTest() : provider_(1), labels_(&framework_, &provider_) {}
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    styles_ = vitrel::MakeSmart<Styles>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(veld::kLineLabelStyleService, styles_.Get()));
  }
  void TearDown() override {
    vitrel::ServiceTable(&framework_).Remove(veld::kLineLabelStyleService);
    framework_.Uninit();
  }

  static maco::PathLabelSourceRequest Request(const std::string& text, uint32_t code = kLaneTextType) {
    maco::PathLabelSourceRequest request;
    request.mainKey = 71017;
    request.subKey = 1;
    request.code = code;
    request.value = 50;
    if (!text.empty()) request.texts["en"].text = text;
    return request;
  }
  // A path eastwards from (x0, y0) of `count` points `step` world units
  // apart.
  static std::vector<maco::PathLabelPoint> Path(size_t count, double step, double x0 = 1.0e8, double y0 = 1.2e8) {
    std::vector<maco::PathLabelPoint> path(count);
    for (size_t i = 0; i < count; ++i) path[i] = {x0 + step * static_cast<double>(i), y0, 0.0};
    return path;
  }

  vitrel::Framework framework_;
  maco::LabelStyleProvider provider_;
  veld::ViewLabelComponent labels_;
  vitrel::SmartPtr<Styles> styles_;
};

TEST_F(ViewPathLabelsTest, ALongPathBecomesOneRoadNameAnchoredAlongIt) {
  vitrel::SmartPtr<vitrel::RefCounted> source = labels_.CreatePathLabelSource(Request("Centre Road"));
  ASSERT_TRUE(source);
  const std::vector<maco::PathLabelPoint> path = Path(5, 1000.0);
  maco::PathLabelLayout layout;
  ASSERT_TRUE(labels_.LayoutPathLabel(source.Get(), path, 0, layout));
  ASSERT_EQ(layout.items.size(), 1u);
  auto* item = dynamic_cast<veld::LineLabelItem*>(layout.items[0].label.Get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->label_type, kLaneTextType);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(item->GetText())), u"Centre Road");
  // It shows up to the style's last level, with anchors at each of the
  // lane levels.
  EXPECT_LE(item->GetMinDisplayZoom(), 17.0f);
  EXPECT_EQ(item->GetMaxDisplayZoom(), 20.0f);
  for (int32_t level = 17; level <= 20; ++level) EXPECT_TRUE(item->AlongLine().HasAnchorsFor(level)) << level;
  // Styled as the view's road names; its anchors lie over the path.
  ASSERT_FALSE(styles_->pairs.empty());
  EXPECT_EQ(styles_->pairs.back(), std::make_pair(veld::kPathLabelStyleSourceA, veld::kPathLabelStyleSourceB));
  vitrel::Rectd inside{path.front().x, path.front().y - 10.0, path.back().x, path.back().y + 10.0};
  EXPECT_FALSE(item->AlongLine().IsAnchorSetOutside(inside));
  vitrel::Rectd away{path.front().x, path.front().y + 5000.0, path.back().x, path.back().y + 6000.0};
  EXPECT_TRUE(item->AlongLine().IsAnchorSetOutside(away));
  EXPECT_DOUBLE_EQ(layout.placement[0], path.front().x);
  EXPECT_DOUBLE_EQ(layout.placement[2], 4000.0);
  EXPECT_EQ(labels_.MadeCount(), 1u);
}

TEST_F(ViewPathLabelsTest, WhatCannotCarryALabelGetsNone) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::string text;
    std::vector<maco::PathLabelPoint> path;
  };
  std::vector<Case> cases = {
      {"one point", "Centre Road", Path(1, 0.0)},
      {"a point not a number", "Centre Road", Path(3, 1000.0)},
      {"more points than a road line holds", "Centre Road", Path(veld::kPathLabelMaxPoints + 1, 1.0)},
  };
  cases[1].path[1].x = nan;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vitrel::SmartPtr<vitrel::RefCounted> source = labels_.CreatePathLabelSource(Request(c.text));
    ASSERT_TRUE(source);
    maco::PathLabelLayout layout;
    EXPECT_FALSE(labels_.LayoutPathLabel(source.Get(), c.path, 0, layout));
    EXPECT_TRUE(layout.items.empty());
  }
  const uint64_t made = labels_.MadeCount();
  // No text, no source; a source the component did not make lays nothing out.
  EXPECT_FALSE(labels_.CreatePathLabelSource(Request("")));
  maco::PathLabelSourceRequest emptyText = Request("x");
  emptyText.texts["en"].text.clear();
  EXPECT_FALSE(labels_.CreatePathLabelSource(emptyText));
  vitrel::SmartPtr<vitrel::RefCounted> foreign = vitrel::MakeSmart<vitrel::RefCounted>();
  maco::PathLabelLayout layout;
  EXPECT_FALSE(labels_.LayoutPathLabel(foreign.Get(), Path(5, 1000.0), 0, layout));
  EXPECT_FALSE(labels_.LayoutPathLabel(nullptr, Path(5, 1000.0), 0, layout));
  // Without a text style the label never shows.
  vitrel::ServiceTable(&framework_).Remove(veld::kLineLabelStyleService);
  vitrel::SmartPtr<vitrel::RefCounted> source = labels_.CreatePathLabelSource(Request("Centre Road"));
  EXPECT_FALSE(labels_.LayoutPathLabel(source.Get(), Path(5, 1000.0), 0, layout));
  EXPECT_EQ(labels_.MadeCount(), made);
}

}  // namespace view_path_labels_test
