/*
 * Checks the card's view tree from layout text to laid-out frames, including hit tests, inherited
 * styles, copies, content views and background bitmaps. The usual path is that setLayout builds
 * the tree, layout() computes the frames, and findViewById or the child lists fetch the views to
 * check. The card owns the views and the tests hold raw pointers to them, which last only as long
 * as that tree. Bitmaps come from an in-memory image source that a test fills before inflating.
 */
#include "map_modules/components/card/card_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_bitmap.h"
#include "map_modules/components/card/card_views.h"

namespace {

using veld::card::Card;
using veld::card::View;
using veld::card::ViewGroup;

// A card whose root holds one group with two 10 x 10 children side by
// side, laid out.
class CardViewTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests can use group_, a_ and b_
  // without checking them again.
  void SetUp() override {
    ASSERT_TRUE(
        card_.setLayout("<div id='g' style='flex-direction:row'><div id='a' style='width:10px;height:10px'/>"
                        "<div id='b' style='width:10px;height:10px'/></div>"));
    card_.layout();
    group_ = static_cast<ViewGroup*>(card_.getRoot()->findViewById("g"));
    ASSERT_NE(nullptr, group_);
    a_ = group_->findViewById("a");
    b_ = group_->findViewById("b");
    ASSERT_NE(nullptr, a_);
    ASSERT_NE(nullptr, b_);
  }

  Card card_;
  ViewGroup* group_ = nullptr;
  View* a_ = nullptr;
  View* b_ = nullptr;
};

TEST_F(CardViewTest, FactoryMakesOnlyKnownTypes) {
  const size_t before = group_->getChildren().size();
  for (int32_t type : {0, 10, -1}) EXPECT_EQ(nullptr, veld::card::createView(group_, type, false)) << type;
  EXPECT_EQ(before, group_->getChildren().size());
  for (int32_t type = veld::card::kViewPlain; type <= veld::card::kViewExternal; ++type) {
    View* view = veld::card::createView(group_, type, false);
    ASSERT_NE(nullptr, view) << type;
    EXPECT_EQ(type, view->getType());
    EXPECT_EQ(group_, view->getParent());
  }
  EXPECT_EQ(before + 9, group_->getChildren().size());
  // The layout tree grows in step with the view tree: a created view also hangs its node under the
  // group's node.
  EXPECT_EQ(before + 9, group_->getLayoutNode()->children().size());
}

TEST_F(CardViewTest, HitTestEdgesToleranceAndHitTestability) {
  struct Case {
    float x;
    float y;
    float tolerance;
    const View* expected;
  };
  // a_ covers 0 to 10 and b_ 10 to 20 across, both 0 to 10 down. A frame holds its left edge but
  // not its right or bottom one, so x = 10 belongs to b_ alone; a tolerance of 1 lets a point on
  // the far edge count.
  const Case cases[] = {
      {5.0f, 5.0f, 0.0f, a_},       {10.0f, 5.0f, 0.0f, b_},  // the left edge belongs to b
      {20.0f, 5.0f, 0.0f, nullptr},                           // b's right edge misses it...
      {20.0f, 5.0f, 1.0f, b_},                                // ...unless with tolerance
      {5.0f, 10.0f, 0.0f, nullptr}, {5.0f, 10.0f, 1.0f, a_},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, card_.hitTest(true, c.x, c.y, c.tolerance)) << c.x << "," << c.y << " t" << c.tolerance;
  }
  // The group answers where no child does; not hit-testable, it answers
  // never, but its children still do.
  group_->setHitTestable(false);
  card_.getRoot()->setHitTestable(false);
  EXPECT_EQ(a_, card_.hitTest(false, 5.0f, 5.0f, 0.0f));
  EXPECT_EQ(nullptr, card_.hitTest(false, 25.0f, 5.0f, 0.0f));
}

TEST_F(CardViewTest, FramesAndAbsolutePositions) {
  veld::card::FrameRect rect;
  EXPECT_FLOAT_EQ(10.0f, b_->getFrame(rect));
  EXPECT_FLOAT_EQ(10.0f, rect.left);
  EXPECT_FLOAT_EQ(20.0f, rect.right);
  // A group widens its frame by its displayed children.
  b_->setPosition(veld::card::kEdgeLeft, 30.0f, veld::card::kUnitPoint, false);
  // Taken out of the flow, b_ sits at 30 and ends at 30 + 10 = 40, and the group's frame must
  // reach that far although b_ no longer adds to its layout width.
  b_->setPositionType(veld::card::kPositionAbsolute);
  card_.layout();
  group_->getFrame(rect);
  EXPECT_FLOAT_EQ(40.0f, rect.right);
  b_->setDisplay(veld::card::kDisplayNone);
  card_.layout();
  group_->getFrame(rect);
  EXPECT_FLOAT_EQ(10.0f, rect.right);
}

TEST_F(CardViewTest, InheritedFontAndOpacity) {
  EXPECT_FLOAT_EQ(veld::card::kDefaultFontSize, a_->getFontSize());
  group_->setFontSize(false, 12.0f);
  EXPECT_FLOAT_EQ(12.0f, a_->getFontSize());
  group_->setFontFamily("serif");
  EXPECT_EQ("serif", a_->getFontFamily());

  struct Case {
    float opacity;
    uint8_t stored;
  };
  // The rows share one view, so their order matters: 0.5 is stored as 127 (127.5 cut down), and
  // 1.5 and -0.1, being outside 0 to 1, are ignored and leave that 127 in place.
  const Case cases[] = {{1.0f, 255}, {0.5f, 127}, {1.5f, 127}, {-0.1f, 127}, {0.0f, 0}};
  for (const Case& c : cases) {
    a_->look().setOpacity(c.opacity);
    EXPECT_EQ(c.stored, a_->look().getOpacity()) << c.opacity;
  }
}

TEST_F(CardViewTest, SubFlagsAndAnimations) {
  struct Case {
    const char* value;
    bool sub;
  };
  const Case cases[] = {{"Yes", true}, {"y", true}, {"N", false}, {"", false}, {"1", false}};
  for (const Case& c : cases) {
    // A new view per row, because isSub() can keep its answer and a reused view could return the
    // one from the row before.
    View* view = veld::card::createView(group_, veld::card::kViewPlain, false);
    view->records().setAttribute("is_sub", c.value);
    EXPECT_EQ(c.sub, view->isSub()) << c.value;
  }
  // A sub group makes its whole subtree sub.
  group_->records().setAttribute("is_sub", "yes");
  EXPECT_FALSE(group_->isSub());  // cached by the card's layout
  // -1 clears the kept answer, so the next isSub() looks at the attribute again.
  group_->setSubCache(-1);
  EXPECT_TRUE(group_->isSub());
  EXPECT_TRUE(a_->isSub());

  a_->records().setAnimations("show:a,b;click:c");
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), a_->records().getShowAnimations());
  EXPECT_EQ((std::vector<std::string>{"c"}), a_->records().getClickAnimations());
  // A second call does not reset the lists: an entry for another trigger and a show entry without
  // names both leave the earlier ones as they were.
  a_->records().setAnimations("fadein:x;show:");
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), a_->records().getShowAnimations());
  EXPECT_EQ((std::vector<std::string>{"c"}), a_->records().getClickAnimations());
}

TEST_F(CardViewTest, CopiesCloneTheSubtreeWithNewSerials) {
  a_->records().setAttribute("k", "v");
  Card copy;
  copy.copyFrom(card_);
  copy.layout();
  ViewGroup* group = static_cast<ViewGroup*>(copy.getRoot()->findViewById("g"));
  ASSERT_NE(nullptr, group);
  ASSERT_EQ(2u, group->getChildren().size());
  std::vector<std::string> ids;
  for (const auto& entry : group->getChildren()) {
    ids.push_back(entry.second->getId());
    EXPECT_NE(a_->getSerial(), entry.second->getSerial());
    EXPECT_NE(b_->getSerial(), entry.second->getSerial());
  }
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), ids);
  EXPECT_EQ("v", group->findViewById("a")->records().getAttribute("k"));
  EXPECT_FLOAT_EQ(10.0f, group->findViewById("b")->getAbsoluteLeft());
}

TEST(CardTest, LayoutTextsDensityAndDeepTrees) {
  Card card;
  ASSERT_TRUE(card.setLayout("<div/>"));
  // A refused layout also drops the tree of the earlier successful one, so after a false return
  // getRoot() is null and must not be followed.
  EXPECT_FALSE(card.setLayout(""));
  EXPECT_EQ(nullptr, card.getRoot());
  EXPECT_FALSE(card.setLayout("<span/>"));
  EXPECT_EQ(nullptr, card.getRoot());

  for (float density : {0.0f, -2.0f}) {
    card.setDensity(3.0f);
    // Zero and negative densities are ignored and the last valid one, 3, stays; the 10px width
    // below then lays out as 30.
    card.setDensity(density);
    EXPECT_FLOAT_EQ(3.0f, card.getDensity()) << density;
  }
  ASSERT_TRUE(card.setLayout("<div style='width:10px'/>"));
  card.layout();
  const View* root = card.getRoot()->getChildren().begin()->second.get();
  EXPECT_FLOAT_EQ(30.0f, root->getLayoutWidth());

  // Views nest at most 64 deep: deeper elements are left out of the tree,
  // its copies and its hit tests.
  std::string deep;
  // 70 levels are 6 more than fit. The 1px padding moves each level in by one, which the hit test
  // at the end relies on.
  for (int i = 0; i < 70; ++i) deep += "<div style='padding:1px'>";
  for (int i = 0; i < 70; ++i) deep += "</div>";
  card.setDensity(1.0f);
  ASSERT_TRUE(card.setLayout(deep));
  auto depthOf = [](const View* view) {
    int depth = 0;
    while (view->getType() == veld::card::kViewGroup) {
      const auto& children = static_cast<const ViewGroup*>(view)->getChildren();
      if (children.empty()) break;
      view = children.begin()->second.get();
      ++depth;
    }
    return depth;
  };
  EXPECT_EQ(veld::card::kMaxViewDepth, depthOf(card.getRoot()));
  Card copy;
  copy.copyFrom(card);
  EXPECT_EQ(veld::card::kMaxViewDepth, depthOf(copy.getRoot()));
  // Emptying the target before reading the source would lose the tree here, as both are the same
  // card.
  copy.copyFrom(copy);  // a card copied onto itself keeps its tree
  ASSERT_NE(nullptr, copy.getRoot());
  EXPECT_EQ(veld::card::kMaxViewDepth, depthOf(copy.getRoot()));
  card.layout();
  // The 64th element starts at 63 and its padding alone makes it 2 wide, so 64.5 falls inside the
  // innermost view and the hit test has to descend the full depth.
  EXPECT_NE(nullptr, card.hitTest(true, 64.5f, 64.5f, 0.0f));
}

}  // namespace

namespace {

TEST(CardContentViewTest, ImageAspectRatiosProgressAndLines) {
  struct Case {
    const char* src;
    const char* source;
    float ratio;
    float height;
  };
  // The ratio is height over width: 1.5 at a width of 40 gives 60. Ratios of 1 and 0 are removed
  // from the source but stored as 0, and the height stays 0.
  const Case cases[] = {
      {"pic.png?aspect_ratio=1.5", "pic.png", 1.5f, 60.0f},
      {"pic.png?aspect_ratio=1", "pic.png", 0.0f, 0.0f},
      {"pic.png?aspect_ratio=0?v=2", "pic.png?v=2", 0.0f, 0.0f},
      // Inside an "&" query the part is not a whole "?" part.
      {"pic.png?v=2&aspect_ratio=2", "pic.png?v=2&aspect_ratio=2", 0.0f, 0.0f},
      // Without a ratio part the source keeps its query; a trailing "?"
      // goes with or without one.
      {"pic.png?v=2??w=3", "pic.png?v=2??w=3", 0.0f, 0.0f},
      {"pic.png?v=2?", "pic.png?v=2", 0.0f, 0.0f},
      {"pic.png?aspect_ratio=1.5?", "pic.png", 1.5f, 60.0f},
  };
  for (const Case& c : cases) {
    veld::card::Card card;
    ASSERT_TRUE(card.setLayout(std::string("<div><img id='i' style='width:40px' src='") + c.src + "'/></div>"));
    card.layout();
    const auto* image = static_cast<const veld::card::Image*>(card.getRoot()->findViewById("i"));
    EXPECT_EQ(c.source, image->getSource()) << c.src;
    EXPECT_FLOAT_EQ(c.ratio, image->getAspectRatio()) << c.src;
    EXPECT_FLOAT_EQ(c.height, image->getLayoutHeight()) << c.src;
  }

  veld::card::Card card;
  card.setDensity(2.0f);
  ASSERT_TRUE(
      card.setLayout("<div style='width:100px'><process id='a' value='0.35'/><process id='b' value='1.2'/>"
                     "<process id='c' value='-0.1'/><external id='e' data='x?k=1&aspect_ratio=0.5' style='width:40px'/>"
                     "<line id='l' path='(1,2) (3,4)' path-start-pos='y' offset-start-pos='(5,6)'/></div>"));
  card.layout();
  View* root = card.getRoot();
  // A value from 0 to 1 becomes a percentage width: 0.35 is 35% of the parent's 100px, which is
  // 200 at density 2, so 70. The values 1.2 and -0.1 lie outside that range and fix no width.
  EXPECT_FLOAT_EQ(35.0f, root->findViewById("a")->getStyleWidth().value);
  EXPECT_EQ(veld::card::kUnitPercent, root->findViewById("a")->getStyleWidth().unit);
  EXPECT_FLOAT_EQ(70.0f, root->findViewById("a")->getLayoutWidth());
  for (const char* id : {"b", "c"}) EXPECT_FALSE(root->findViewById(id)->isWidthFixed()) << id;
  // Unlike an image source, the external view's data gives its ratio from inside an "&" query.
  EXPECT_FLOAT_EQ(40.0f, root->findViewById("e")->getLayoutHeight());  // 0.5 x 80
  const auto* line = static_cast<const veld::card::Line*>(root->findViewById("l"));
  // Path points and the start offset are scaled by the density of 2, so (1,2) becomes (2,4).
  EXPECT_EQ((std::vector<veld::card::Line::Point>{{2, 4}, {6, 8}}), line->getPath());
  EXPECT_EQ((veld::card::Line::Point{10, 12}), line->getStartOffset());
}

}  // namespace

namespace {

using veld::card::Bitmap;
using veld::card::BitmapHandle;

class MapImageSource : public veld::card::ImageSource {
 public:
  // Allocates 4 bytes per pixel and stores the bitmap under the URL, replacing an earlier one. The
  // returned handle refers to the same bitmap as the map's, so a test can set nine-patch data on
  // it later and see what the card changed.
  BitmapHandle add(const std::string& url, int32_t width, int32_t height) {
    BitmapHandle bitmap(new Bitmap(static_cast<uint32_t>(width * height * 4)));
    bitmap->setWidth(width);
    bitmap->setHeight(height);
    images[url] = bitmap;
    return bitmap;
  }
  BitmapHandle getImage(const std::string& url) override {
    auto found = images.find(url);
    return found != images.end() ? found->second : BitmapHandle();
  }
  std::map<std::string, BitmapHandle> images;
};

class CardBackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override { card_.setImageSource(&images_); }
  // Returns the outermost element of the layout, or null if the text is refused. The card owns it,
  // and the next Inflate() replaces the tree it belongs to.
  View* Inflate(const std::string& layout) {
    if (!card_.setLayout(layout)) return nullptr;
    card_.layout();
    return card_.getRoot()->getChildren().begin()->second.get();
  }
  // Declared before card_, so it is destroyed after it: the card is given a plain pointer to this
  // source.
  MapImageSource images_;
  Card card_;
};

TEST_F(CardBackgroundTest, PlainBackgroundsSizeTheGroupAndImagesTheirContent) {
  images_.add("bg.png", 120, 40);
  images_.add("photo.png", 30, 20);
  View* group =
      Inflate("<div style='background-image:url(bg.png);align-items:flex-start'><img id='p' src='photo.png'/></div>");
  ASSERT_NE(nullptr, group);
  // The bitmap's 120 x 40 wins over the 30 x 20 of the photo inside, and a bitmap without
  // nine-patch data makes no content container.
  EXPECT_FLOAT_EQ(120.0f, group->getLayoutWidth());
  EXPECT_FLOAT_EQ(40.0f, group->getLayoutHeight());
  EXPECT_EQ(nullptr, static_cast<ViewGroup*>(group)->getContentContainer());
  const View* photo = group->findViewById("p");
  EXPECT_FLOAT_EQ(30.0f, photo->getLayoutWidth());
  EXPECT_FLOAT_EQ(20.0f, photo->getLayoutHeight());
  // Unknown URLs have no bitmap: nothing is sized.
  View* none = Inflate("<div style='background-image:url(missing.png)'/>");
  EXPECT_FALSE(none->getBackgroundBitmap());
  EXPECT_FLOAT_EQ(0.0f, none->getLayoutWidth());
}

TEST_F(CardBackgroundTest, NinePatchPaddingInsetsAContentContainer) {
  BitmapHandle bubble = images_.add("bubble.9.png", 100, 50);
  bubble->setNinePatch(true);
  veld::card::NinePatchInfo info;
  const int32_t padding[4] = {10, 10, 6, 6};  // left, right, top, bottom
  info.set({20, 80}, {10, 40}, padding);
  bubble->setNinePatchInfo(info);
  View* view =
      Inflate("<div style='background-image:url(bubble.9.png)'><div id='c' style='width:4px;height:4px'/></div>");
  ASSERT_NE(nullptr, view);
  auto* group = static_cast<ViewGroup*>(view);
  ViewGroup* container = group->getContentContainer();
  ASSERT_NE(nullptr, container);
  EXPECT_EQ(container, group->findViewById("c")->getParent());  // later children go inside
  const veld::card::LayoutNode* node = group->getLayoutNode();
  EXPECT_FLOAT_EQ(10.0f, node->getPadding(veld::card::kEdgeStart).value);
  EXPECT_FLOAT_EQ(10.0f, node->getPadding(veld::card::kEdgeEnd).value);
  EXPECT_FLOAT_EQ(6.0f, node->getPadding(veld::card::kEdgeTop).value);
  EXPECT_FLOAT_EQ(6.0f, node->getPadding(veld::card::kEdgeBottom).value);
  // The container gets what the padding leaves: 100 - 10 - 10 = 80 across and 50 - 6 - 6 = 38
  // down, while the group itself keeps the bitmap's size.
  EXPECT_FLOAT_EQ(80.0f, container->getLayoutWidth());
  EXPECT_FLOAT_EQ(38.0f, container->getLayoutHeight());
  EXPECT_FLOAT_EQ(100.0f, group->getLayoutWidth());
  EXPECT_FLOAT_EQ(50.0f, group->getLayoutHeight());
  // A group style padding now goes to the container.
  group->setPadding(veld::card::kEdgeTop, 3.0f, veld::card::kUnitPoint, false);
  // The group's own top padding stays the bitmap's 6; the 3 is kept on the container, so neither
  // overwrites the other.
  EXPECT_FLOAT_EQ(6.0f, node->getPadding(veld::card::kEdgeTop).value);
  EXPECT_FLOAT_EQ(3.0f, container->getLayoutNode()->getPadding(veld::card::kEdgeTop).value);

  // A copy keeps the container relation.
  Card copy;
  copy.copyFrom(card_);
  auto* copied = static_cast<ViewGroup*>(copy.getRoot()->getChildren().begin()->second.get());
  ASSERT_NE(nullptr, copied->getContentContainer());
  EXPECT_EQ(copied->getContentContainer(), copied->findViewById("c")->getParent());
}

TEST_F(CardBackgroundTest, StretchInsetsCutPlainBitmaps) {
  struct Case {
    std::vector<int32_t> insets;
    int32_t unit;
    std::vector<int32_t> across;
    std::vector<int32_t> down;
  };
  // Insets run top, right, bottom, left. On 200 x 100 they cut at 40 and 200 - 20 = 180 across,
  // and at 10 and 100 - 30 = 70 down; as percentages the across cuts are 80 and 200 - 40 = 160.
  // Lists that don't hold exactly four values make no cuts.
  const Case cases[] = {
      {{10, 20, 30, 40}, veld::card::kUnitPoint, {40, 180}, {10, 70}},
      {{10, 20, 30, 40}, veld::card::kUnitPercent, {80, 160}, {10, 70}},
      {{1, 2, 3}, veld::card::kUnitPoint, {}, {}},
      {{1, 2, 3, 4, 5}, veld::card::kUnitPoint, {}, {}},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh bitmap, because applying the insets writes the cuts into the bitmap
    // itself.
    BitmapHandle plain = images_.add("plain.png", 200, 100);
    auto* group = static_cast<ViewGroup*>(Inflate("<div style='background-image:url(plain.png)'/>"));
    ASSERT_NE(nullptr, group);
    group->look().setBackgroundStretch({c.insets, c.unit});
    group->applyNinePatch(false);
    EXPECT_EQ(c.across, plain->getNinePatchInfo().horizontalCuts) << c.insets.size();
    EXPECT_EQ(c.down, plain->getNinePatchInfo().verticalCuts) << c.insets.size();
    EXPECT_EQ(!c.across.empty(), plain->isNinePatch()) << c.insets.size();
    EXPECT_EQ(nullptr, group->getContentContainer());  // no padding, no container
  }
}

// The type tree of a view, content containers included.
std::string TypeTree(const View* view) {
  // Writes the type number and then the children in parentheses, so equal strings mean the same
  // types nested in the same order. Ids, styles and sizes are left out.
  std::string out = std::to_string(view->getType()) + "(";
  if (view->getType() == veld::card::kViewGroup) {
    for (const auto& entry : static_cast<const ViewGroup*>(view)->getChildren()) out += TypeTree(entry.second.get());
  }
  return out + ")";
}

TEST_F(CardBackgroundTest, ContainersCountTowardsTheNestingLimitAndCopyWithTheirGroup) {
  // Every group has a pending nine-patch background: its container puts
  // its children a level deeper, so fewer groups fit under the limit.
  std::string deep;
  // n.png is not in the image source; the #ninepatch suffix alone marks the background as a
  // nine-patch. A div therefore costs two levels, its own and its container's.
  for (int i = 0; i < 70; ++i) deep += "<div style='background-image:url(n.png#ninepatch)'><label>x</label>";
  for (int i = 0; i < 70; ++i) deep += "</div>";
  ASSERT_TRUE(card_.setLayout(deep));
  const View* view = card_.getRoot();
  int depth = 0;
  while (view->getType() == veld::card::kViewGroup && !static_cast<const ViewGroup*>(view)->getChildren().empty()) {
    const auto& children = static_cast<const ViewGroup*>(view)->getChildren();
    // The last child is followed at both kinds of level: from a group to its container, and from a
    // container past the label to the next group.
    view = children.rbegin()->second.get();  // a container is its group's last child here
    ++depth;
  }
  EXPECT_LE(depth, veld::card::kMaxViewDepth + 1);  // the last group's container, empty
  Card copy;
  copy.copyFrom(card_);
  EXPECT_EQ(TypeTree(card_.getRoot()), TypeTree(copy.getRoot()));
}

TEST_F(CardBackgroundTest, PendingNinePatchGetsItsContainerAtOnce) {
  View* view = Inflate("<div style='background-image:url(later.png#ninepatch)'><label id='t'/></div>");
  ASSERT_NE(nullptr, view);
  auto* group = static_cast<ViewGroup*>(view);
  ASSERT_NE(nullptr, group->getContentContainer());
  // The container exists before the bitmap has arrived, so the label is placed in it from the
  // start and needs no moving later.
  EXPECT_EQ(group->getContentContainer(), group->findViewById("t")->getParent());
}

}  // namespace
