/*
 * Drives a card wrapper through its public calls: markup is inflated into a view tree, then
 * updated by id, parameter or bound style key, and the outcome is read back from the views. Most
 * tests are tables of rows, and a row that changes the tree inflates it anew so that no row sees
 * another's edits. Tests that depend on geometry call measure() between inflation and the check.
 * One plain test exercises the key filling function on its own, without a card.
 */
#include "map_modules/components/card/map_card_wrapper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_views.h"

namespace {

using veld::card::Image;
using veld::card::Label;
using veld::card::MapCardWrapper;
using veld::card::View;

// Each test gets its own wrapper, built in the constructor and empty until Inflate succeeds. Scale
// and tree set in one test therefore never reach another.
class MapCardWrapperTest : public ::testing::Test {
 protected:
  MapCardWrapperTest() : wrapper_(vitrel::MakeSmart<MapCardWrapper>()) {}

  // The keys are the placeholders that styles in the layout may bind. Without them in this list, a
  // test has nothing to hand to replaceStyle later. A false return means there is no tree, so
  // callers assert on it before they look up views.
  bool Inflate(const std::string& layout, const std::vector<std::string>& keys = {}) {
    return wrapper_->inflate(layout, keys, nullptr, nullptr);
  }
  // Goes through the root without a null check, so it may only be called after a successful
  // Inflate. The search starts anew on each call, which keeps results valid across repeated
  // inflations.
  View* Find(const char* id) const { return wrapper_->getRootView()->findViewById(id); }
  // The cast is unchecked: the id must exist and must name a label, or the read is undefined.
  std::string TextOf(const char* id) const { return static_cast<Label*>(Find(id))->getText(); }

  vitrel::SmartPtr<MapCardWrapper> wrapper_;
};

// Covers both halves of a text update: how the value is turned into text, and whether the update
// reports a change.
TEST_F(MapCardWrapperTest, LabelTextGoesThroughItsFormatAndExpression) {
  struct Case {
    const char* style;
    const char* value;
    // The return value expected from dispatch. It is false both for a refused format and for a
    // text equal to the current one.
    bool changed;
    const char* text;
  };
  // In the first row 1234 / 1000 is 1.234, which %.1f prints as "1.2 km"; in the third, 3 * 2 + 1
  // gives 7. The clamped row ends at 2147483647, the largest 32-bit signed value. Rows expecting
  // "old" show that a refused update leaves the label as it was inflated.
  const Case cases[] = {
      {"text_format:%.1f km;num_expression:/1000", "1234", true, "1.2 km"},
      {"text_format:%d%%", "45", true, "45%"},
      {"text_format:%d;num_expression:*2+1", "3", true, "7"},
      {"text_format:%d;num_expression:abc", "3", true, "3"},  // letters change nothing
      {"text_format:%d;num_expression:/0", "8", true, "8"},   // division by 0 is skipped
      {"text_format:%d", "99999999999", true, "2147483647"},  // clamped before the cast
      {"text_format:%s min", "12", true, "12 min"},
      {"", "plain", true, "plain"},           // no format: the value itself
      {"", "old", false, "old"},              // same text: no change
      {"text_format:%n", "5", false, "old"},  // unsafe formats keep the text
      {"text_format:%d %s", "5", false, "old"},
      {"text_format:%40d", "5", false, "old"},
      {"text_format:no conversion", "5", false, "old"},
  };
  for (const Case& c : cases) {
    // The style is spliced between single quotes, so a row's style must not hold one. Every row
    // starts again from the text "old", which the rows without a change depend on.
    ASSERT_TRUE(Inflate(std::string("<div><label id='t' style='") + c.style + "'>old</label></div>")) << c.style;
    EXPECT_EQ(c.changed, wrapper_->dispatch("t", c.value, veld::card::kDispatchText, nullptr, nullptr)) << c.style;
    EXPECT_EQ(c.text, TextOf("t")) << c.style;
  }
}

TEST_F(MapCardWrapperTest, ParameterReachesTheFirstMatchingViewOfItsKind) {
  // The two labels share one key to show that the search stops at the first. The backgrounds
  // differ on purpose: one holds the image address only inside a query, the other is a bare local
  // name.
  const std::string layout =
      "<div>"
      "<label id='l1'>${name}</label><label id='l2'>${name}</label>"
      "<div id='g'><img id='img' src='https://img.example/poi/1.png?x=1' backupsrc='${backup}'/>"
      "<svg id='svg' src='icon.svg'/><process id='p' value='${p}'/><external id='e' data='${e}'/></div>"
      "<div id='bgr' style='background-image:url(https://cdn.example/x?u=https://img.example/poi)'/>"
      "<div id='bgl' style='background-image:url(bg.png)'/>"
      "</div>";
  struct Case {
    const char* key;
    // Limits which kinds of view may take the value. A key that exists in the tree still fails
    // when its kind is masked out, as the ${name} and ${e} rows show.
    uint32_t mask;
    bool applied;
    // The kinds reported back through the out parameter; it stays 0 when nothing applied.
    uint32_t changes;
  };
  const Case cases[] = {
      {"${name}", veld::card::kParamText, true, veld::card::kParamText},
      {"${name}", veld::card::kParamImage | veld::card::kParamProgress, false, 0},
      // A remote key matches sources that begin with it, never one holding it in the middle.
      {"https://img.example/poi", veld::card::kParamImage, true, veld::card::kParamImage},
      {"https://img.example/poi", veld::card::kParamBackground, false, 0},
      {"img.example/poi", veld::card::kParamImage, false, 0},
      // Local names match only when equal.
      {"bg", veld::card::kParamBackground, false, 0},
      {"bg.png", veld::card::kParamBackground, true, veld::card::kParamBackground},
      {"${backup}", veld::card::kParamImage, true, veld::card::kParamImage},
      {"icon.svg", veld::card::kParamImage, true, veld::card::kParamImage},
      {"${p}", veld::card::kParamProgress, true, veld::card::kParamProgress},
      {"${e}", veld::card::kParamExternal, true, veld::card::kParamExternal},
      {"${e}", veld::card::kParamAllKinds & ~veld::card::kParamExternal, false, 0},
      {"", veld::card::kParamAllKinds, false, 0},
  };
  for (const Case& c : cases) {
    // Applying a value overwrites the key in the view, so the same key would not be found a second
    // time. The ${name}, ${e} and address rows need a fresh tree for that reason.
    ASSERT_TRUE(Inflate(layout));
    const std::string value = "v";
    uint32_t changes = 0;
    EXPECT_EQ(c.applied, wrapper_->applyParam(c.key, &value, 1, c.mask, &changes)) << c.key << " " << c.mask;
    EXPECT_EQ(c.changes, changes) << c.key << " " << c.mask;
  }

  // From here on the steps share one tree, and their order matters: each later step relies on what
  // the earlier ones left alone.
  ASSERT_TRUE(Inflate(layout));
  const std::string name = "Cafe";
  // The out parameter for changes is optional; null is passed when the caller does not need it.
  ASSERT_TRUE(wrapper_->applyParam("${name}", &name, 1, veld::card::kParamText, nullptr));
  EXPECT_EQ("Cafe", TextOf("l1"));
  EXPECT_EQ("${name}", TextOf("l2"));  // the first label only
  const std::string backup = "b.png";
  ASSERT_TRUE(wrapper_->applyParam("${backup}", &backup, 1, veld::card::kParamImage, nullptr));
  EXPECT_EQ("b.png", static_cast<Image*>(Find("img"))->getBackupSource());
  // Filling the backup source must not touch the main one. The frame step below also needs this,
  // since it finds the image by the start of its main source.
  EXPECT_EQ("https://img.example/poi/1.png?x=1", static_cast<Image*>(Find("img"))->getSource());
  const std::string bg = "other.png";
  ASSERT_TRUE(wrapper_->applyParam("bg.png", &bg, 1, veld::card::kParamBackground, nullptr));
  EXPECT_EQ("other.png", Find("bgl")->look().getBackgroundImageUrl());
  // Several values make the frame sources of an image.
  const std::string frames[] = {"f1.png", "f2.png", "f3.png"};
  // The key is only a prefix of the image's source, yet it selects the view. With a count of 3 the
  // values become a list of frames in the order given, where a count of 1 replaces a single
  // source.
  ASSERT_TRUE(wrapper_->applyParam("https://img.example/poi", frames, 3, veld::card::kParamImage, nullptr));
  EXPECT_EQ((std::vector<std::string>{"f1.png", "f2.png", "f3.png"}),
            static_cast<Image*>(Find("img"))->getFrameSources());

  // No values, no count or no tree: nothing applies.
  EXPECT_FALSE(wrapper_->applyParam("${name}", nullptr, 1, veld::card::kParamAllKinds, nullptr));
  EXPECT_FALSE(wrapper_->applyParam("${name}", &name, 0, veld::card::kParamAllKinds, nullptr));
  // The failed inflation also drops the tree from the previous steps, so the ${name} call below
  // fails for want of a tree and not because its key was used up.
  EXPECT_FALSE(Inflate("<span/>"));
  EXPECT_EQ(nullptr, wrapper_->getRootView());
  EXPECT_FALSE(wrapper_->applyParam("${name}", &name, 1, veld::card::kParamAllKinds, nullptr));
}

// A rich text keeps its raw markup as text and, beside it, the spans parsed from that markup. Both
// have to follow an update, whichever of the two calls delivers it.
TEST_F(MapCardWrapperTest, RichTextParameterReparsesItsMarkup) {
  ASSERT_TRUE(Inflate("<div><richtext id='r' text='${t}'/></div>"));
  const std::string value = "a<b>b</b>c";
  ASSERT_TRUE(wrapper_->applyParam("${t}", &value, 1, veld::card::kParamText, nullptr));
  // The pointer is kept across the two dispatches below, which works because an update changes the
  // view in place and does not rebuild the tree.
  const auto* rich = static_cast<veld::card::RichText*>(Find("r"));
  EXPECT_EQ(value, rich->getText());
  // "a<b>b</b>c" splits into the runs a, b and c, so the bold one is at index 1.
  ASSERT_EQ(3u, rich->getSpans().size());
  EXPECT_EQ(veld::card::kFontWeightBold, rich->getSpans()[1]->getFontWeight());
  // The same text again through the text update changes nothing.
  EXPECT_FALSE(wrapper_->dispatch("r", value, veld::card::kDispatchText, nullptr, nullptr));
  EXPECT_TRUE(wrapper_->dispatch("r", "x<b>y</b>", veld::card::kDispatchText, nullptr, nullptr));
  // "x<b>y</b>" has two runs. A count of five would mean that the new spans were added to the old
  // three.
  EXPECT_EQ(2u, rich->getSpans().size());
}

// An update is taken only if the view exists, its type suits the kind and the value can be parsed.
// The table checks refusals on each of these grounds.
TEST_F(MapCardWrapperTest, ContentUpdatesByKindAndViewType) {
  const std::string layout =
      "<div><label id='l'>a</label><img id='i' src='a.png'/><svg id='s' src='a.svg'/>"
      "<process id='p' value='0.1'/><external id='e' data='d'/></div>";
  struct Case {
    const char* id;
    int32_t kind;
    const char* value;
    bool taken;
  };
  // Style, 3D style and animation rows are taken by a label, while source, progress and external
  // rows need a matching view. The value "fade" is refused because it has no name before a colon,
  // and 7 is a kind that dispatch does not accept.
  const Case cases[] = {
      {"l", veld::card::kDispatchStyle, "width:12px", true},
      {"l", veld::card::kDispatchStyle, "", false},
      {"i", veld::card::kDispatchSource, "b.png", true},
      {"s", veld::card::kDispatchSource, "b.svg", true},
      {"l", veld::card::kDispatchSource, "b.png", false},
      {"l", veld::card::kDispatchAnimation, "show:fade", true},
      {"l", veld::card::kDispatchAnimation, "fade", false},
      {"l", veld::card::kDispatchStyle3d, "depth:3", true},
      {"e", veld::card::kDispatchExternal, "x", true},
      {"l", veld::card::kDispatchExternal, "x", false},
      {"p", veld::card::kDispatchProgress, "0.5", true},
      {"i", veld::card::kDispatchProgress, "0.5", false},
      {"i", veld::card::kDispatchText, "t", false},
      {"missing", veld::card::kDispatchStyle, "width:12px", false},
      {"l", 7, "x", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Inflate(layout));
    EXPECT_EQ(c.taken, wrapper_->dispatch(c.id, c.value, c.kind, nullptr, nullptr)) << c.id << " " << c.kind;
  }
  // The rows above check only the return value; the steps below check that the new content really
  // arrives in the views.
  ASSERT_TRUE(Inflate(layout));
  ASSERT_TRUE(wrapper_->dispatch("i", "b.png", veld::card::kDispatchSource, nullptr, nullptr));
  EXPECT_EQ("b.png", static_cast<Image*>(Find("i"))->getSource());
  ASSERT_TRUE(wrapper_->dispatch("p", "0.5", veld::card::kDispatchProgress, nullptr, nullptr));
  EXPECT_EQ("0.5", static_cast<veld::card::Process*>(Find("p"))->getValueText());
  // One animation text can carry several records. Only the value under click lands in the click
  // list, so fade must not show up there.
  ASSERT_TRUE(wrapper_->dispatch("l", "show:fade;click:pop", veld::card::kDispatchAnimation, nullptr, nullptr));
  EXPECT_EQ(std::vector<std::string>{"pop"}, Find("l")->records().getClickAnimations());
}

// The caller names a key and not a view; the wrapper finds the view whose style was bound to that
// key at inflation. A key that was not bound, such as ${h}, is reported as false.
TEST_F(MapCardWrapperTest, BoundStyleValueGoesToTheViewThatBoundIt) {
  ASSERT_TRUE(Inflate("<div style='flex-direction:row'><div id='a' style='width:${w};height:5px'/></div>", {"${w}"}));
  EXPECT_TRUE(wrapper_->replaceStyle("${w}", "30px", nullptr, nullptr));
  EXPECT_FALSE(wrapper_->replaceStyle("${h}", "30px", nullptr, nullptr));
  // The replaced width reaches the layout only through a measuring pass, so this has to come
  // before the width is read.
  wrapper_->measure();
  EXPECT_EQ(30.0f, Find("a")->getLayoutWidth());
}

// A key inside a longer value fills in that value: each key keeps its
// last value, other keys stay as written until they get theirs.
TEST_F(MapCardWrapperTest, KeysInsideAValueFillItIn) {
  // Both keys of the second address belong to one value, which makes it possible to fill them at
  // different times. Each key has to be listed here to be bound.
  ASSERT_TRUE(
      Inflate("<div><div id='f' style='width:4px;height:4px;background-image:url(${frame}#ninepatch)'/>"
              "<div id='p' style='width:4px;height:4px;background-image:url(${host}/${name}.png)'/></div>",
              {"${frame}", "${host}", "${name}"}));
  // Looks the view up and reads the address at each call, so every check sees the state after the
  // latest replacement.
  auto url = [this](const char* id) { return Find(id)->look().getBackgroundImageUrl(); };
  EXPECT_EQ("${frame}#ninepatch", url("f"));
  EXPECT_TRUE(wrapper_->replaceStyle("${frame}", "https://img.example/a.png", nullptr, nullptr));
  EXPECT_EQ("https://img.example/a.png#ninepatch", url("f"));
  // Again with another value: the value as written is filled in anew.
  EXPECT_TRUE(wrapper_->replaceStyle("${frame}", "https://img.example/b.png", nullptr, nullptr));
  EXPECT_EQ("https://img.example/b.png#ninepatch", url("f"));
  EXPECT_TRUE(wrapper_->replaceStyle("${host}", "https://h.example", nullptr, nullptr));
  // Only the host has a value so far, and the name stays in the address as written.
  EXPECT_EQ("https://h.example/${name}.png", url("p"));
  EXPECT_TRUE(wrapper_->replaceStyle("${name}", "pin", nullptr, nullptr));
  EXPECT_EQ("https://h.example/pin.png", url("p"));
  EXPECT_TRUE(wrapper_->replaceStyle("${host}", "https://g.example", nullptr, nullptr));
  // The name is not passed again here. The pin from the earlier call is remembered and combined
  // with the new host, which works only if the written form is kept beside the filled one.
  EXPECT_EQ("https://g.example/pin.png", url("p"));
  // A value naming a key is taken as text, never filled in again.
  EXPECT_TRUE(wrapper_->replaceStyle("${frame}", "${host}", nullptr, nullptr));
  EXPECT_EQ("${host}#ninepatch", url("f"));
  EXPECT_EQ("https://g.example/pin.png", url("p"));
}

// Checks the filling function directly, where the cap and the output on failure can be seen
// exactly.
TEST(FillBoundKeysTest, OnePassFromTheStartWithinTheCap) {
  // The values are chosen to tempt a second pass: ${b} yields another key and ${self} yields
  // itself. Repeated searching would turn the first into 1 and never finish with the second.
  const std::map<std::string, std::string> values = {
      {"${a}", "1"}, {"${b}", "${a}"}, {"${self}", "x${self}"}, {"${long}", std::string(40, 'z')}};
  struct Case {
    const char* text;
    // The most characters the result may have. A value of 40 fits a cap of 40, while one more
    // character, 41 in all, fails.
    size_t cap;
    bool ok;
    const char* out;
  };
  const Case cases[] = {
      {"url(${a}#ninepatch)", 64, true, "url(1#ninepatch)"},
      {"${a}${a}-${a}", 64, true, "11-1"},
      {"${b}", 64, true, "${a}"},  // what a value brings is not searched again
      {"${self}${self}", 64, true, "x${self}x${self}"},
      {"${c} ${a}", 64, true, "${c} 1"},  // no value: kept
      {"$${a}${", 64, true, "$1${"},      // a lone opening at the end
      {"${a", 64, true, "${a"},
      {"", 64, true, ""},
      {"no keys", 64, true, "no keys"},
      {"${long}", 40, true, ""},  // exactly the cap
      {"${long}.", 40, false, "kept"},
      {"${long}${long}", 64, false, "kept"},
  };
  for (const Case& c : cases) {
    // Seeded with a marker, so that the failing rows prove the output is left untouched when the
    // result would pass the cap.
    std::string out = "kept";
    EXPECT_EQ(c.ok, veld::card::FillBoundKeys(c.text, values, c.cap, &out)) << c.text;
    // The expected 40 letters are built here, since the table row holds an empty text in their
    // place. Rows that contain ${long} but fail take the other branch.
    if (c.ok && std::string(c.text) == "${long}") {
      EXPECT_EQ(std::string(40, 'z'), out);
    } else {
      EXPECT_EQ(c.out, out) << c.text;
    }
  }
}

// A view counts as unresolved while its content still holds a key, and it is hidden itself in
// every row. What varies is whether its group goes with it.
TEST_F(MapCardWrapperTest, UnresolvedViewsAreHiddenByTheirGroupsRule) {
  struct Case {
    const char* rule;
    const char* children;
    bool groupHidden;
  };
  // With no rule the group goes only when nothing in it is resolved. With hidden-orvo:1 a single
  // unresolved child is enough, although the other label reads "ok". With hidden-orvo:2 the group
  // stays while its unresolved label is hidden.
  const Case cases[] = {
      {"", "<label id='c'>${a}</label><label>ok</label>", false},
      {"", "<label id='c'>${a}</label><img src='${i}'/>", true},  // every child unresolved
      {"hidden-orvo:1", "<label id='c'>${a}</label><label>ok</label>", true},
      {"hidden-orvo:2", "<label id='c'>${a}</label><process value='${p}'/>", false},
      {"", "<div id='c' style='background-image:url(${bg})'/><svg src='${s}'/>", true},
      {"", "<label id='c'>${a}</label><div style='background-image:url(ok.png)'/>", false},
  };
  for (const Case& c : cases) {
    // The keep label sits beside the group and is resolved, so the root always has one visible
    // child and must not be hidden even when the group is.
    ASSERT_TRUE(Inflate(std::string("<div><div id='g' style='") + c.rule + "'>" + c.children +
                        "</div><label id='keep'>x</label></div>"))
        << c.children;
    wrapper_->hideUnresolvedViews();
    EXPECT_EQ(c.groupHidden, Find("g")->getDisplay() == veld::card::kDisplayNone) << c.rule << c.children;
    EXPECT_EQ(veld::card::kDisplayNone, Find("c")->getDisplay()) << c.children;
    EXPECT_NE(veld::card::kDisplayNone, Find("keep")->getDisplay());
    EXPECT_NE(veld::card::kDisplayNone, wrapper_->getRootView()->getDisplay());
  }
  // A root whose every child is unresolved goes too.
  ASSERT_TRUE(Inflate("<div><label>${a}</label></div>"));
  wrapper_->hideUnresolvedViews();
  EXPECT_EQ(veld::card::kDisplayNone, wrapper_->getRootView()->getDisplay());
}

// A tap finds the innermost view under the point and then reports an id, either its own or that of
// an ancestor, as plain text or as JSON.
TEST_F(MapCardWrapperTest, TapsAnswerTheViewHitOrItsGroup) {
  ASSERT_TRUE(
      Inflate("<div id='card' style='width:100px;height:50px;flex-direction:row'>"
              "<div id='grp' style='width:40px;height:40px;poi_id:7;empty_attr:'>"
              "<div style='width:20px;height:20px'/></div></div>"));
  // Hits are tested against laid out frames, so measuring has to come before the first tap.
  wrapper_->measure();
  struct Case {
    float x;
    float y;
    // Switches the output from a bare id to a JSON object. The attribute with an empty value is
    // left out of it.
    bool withAttributes;
    // Lets a view without an id answer through the nearest ancestor that has one. At (5, 5) the
    // inner child is hit and grp answers; with this off, the hit still counts but the output is
    // empty.
    bool walkUp;
    // Adds the list of ids from the answering view outward, grp before card. It shows only in the
    // JSON form: the plain row with this flag set still returns just "grp".
    bool collect;
    bool hit;
    const char* out;
  };
  // The points follow from the sizes: (5, 5) is in the 20 by 20 child, (30, 30) in the 40 by 40
  // group but outside the child, (80, 45) only in the 100 by 50 card, and x = 500 beyond it. In
  // the last row, without the walk up, the JSON holds the id but not poi_id.
  const Case cases[] = {
      {500.0f, 5.0f, true, true, true, false, ""},  // empty space
      {500.0f, 5.0f, false, false, false, false, ""},
      {80.0f, 45.0f, false, true, false, true, "card"},
      {5.0f, 5.0f, false, true, false, true, "grp"},
      {5.0f, 5.0f, true, true, false, true, "{\"poi_id\":\"7\",\"div\":\"grp\"}"},
      {5.0f, 5.0f, false, true, true, true, "grp"},
      {5.0f, 5.0f, true, true, true, true, "{\"poi_id\":\"7\",\"div\":\"grp\",\"divs\":[\"grp\",\"card\"]}"},
      {5.0f, 5.0f, false, false, false, true, ""},  // the child has no id
      {30.0f, 30.0f, true, false, false, true, "{\"div\":\"grp\"}"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(c.hit, wrapper_->tap(out, c.withAttributes, c.walkUp, c.collect, c.x, c.y, 0.0f)) << c.x << "," << c.y;
    EXPECT_EQ(c.out, out) << c.x << "," << c.y << " " << c.withAttributes << c.walkUp << c.collect;
  }
}

// Covers two results of one measuring pass: the united frame of the groups, in scaled units, and
// the flip mode each view gets from its ancestors.
TEST_F(MapCardWrapperTest, MeasureUnitesGroupFramesAndHandsDownFlipModes) {
  wrapper_->setScale(2.0f);
  EXPECT_EQ(2.0f, wrapper_->getCardDensity());
  ASSERT_TRUE(Inflate(
      "<div id='r' style='flex-direction:row;padding:5px;mirror-layout-mode:2'>"
      "<div id='a' style='width:30px;height:10px'><label id='la' style='width:200px;height:300px'>x</label></div>"
      "<div id='b' style='width:20px;height:40px;mirror-layout-mode:1'><div id='bb' style='width:4px;height:4px'/></div>"
      "</div>"));
  wrapper_->measure();
  // Starting from -1 makes the later checks for 0 prove that the offsets were written.
  float left = -1.0f;
  float top = -1.0f;
  // Root 2 x (5 + 30 + 20 + 5) wide, 2 x (5 + 40 + 5) high; the label's
  // overflow is no group's frame.
  EXPECT_EQ(120.0f, wrapper_->getContentWidth(&left));
  EXPECT_EQ(100.0f, wrapper_->getContentHeight(&top));
  EXPECT_EQ(0.0f, left);
  EXPECT_EQ(0.0f, top);
  // Mode 2 makes every descendant a member of the root's group.
  for (const char* id : {"a", "la", "b", "bb"}) {
    // View b asks for mode 1 itself, yet it and its child still end up in the root's group: mode 2
    // on an ancestor takes precedence.
    EXPECT_EQ(veld::card::kLayoutFlipGroupMember, Find(id)->look().getLayoutMode()) << id;
    EXPECT_EQ("r", Find(id)->look().getLayoutGroupId()) << id;
  }

  // No ancestor sets mode 2 this time, so b's mode 1 reaches its own label, without a group id.
  // The label outside b keeps 0, which shows that the mode goes down and not sideways.
  ASSERT_TRUE(
      Inflate("<div id='r'><div id='g'><div id='b' style='mirror-layout-mode:1'><label id='l'>x</label></div>"
              "<label id='plain'>y</label></div></div>"));
  wrapper_->measure();
  EXPECT_EQ(veld::card::kLayoutFlipSubtree, Find("l")->look().getLayoutMode());
  EXPECT_EQ("", Find("l")->look().getLayoutGroupId());
  EXPECT_EQ(0, Find("plain")->look().getLayoutMode());
}

// Follows one wrapper from a failed inflation through queries and copying, then checks a wrapper
// that never had a card.
TEST_F(MapCardWrapperTest, CardLifecycleAndQueries) {
  // Set before any tree exists. The value belongs to the wrapper and has to survive the failed
  // inflation that follows.
  wrapper_->setScale(3.0f);
  EXPECT_FALSE(Inflate(""));
  EXPECT_EQ(nullptr, wrapper_->getRootView());
  // A failed inflation leaves no card; the next one starts fresh at the scale.
  ASSERT_TRUE(Inflate("<div id='only' render='is_main:yes' style='is_sub:yes'><label id='t'>hi</label></div>"));
  EXPECT_EQ(3.0f, wrapper_->getCardDensity());
  std::string text;
  EXPECT_TRUE(wrapper_->getText("t", text));
  EXPECT_EQ("hi", text);
  // The id exists but names a div, which has no text to give; the result is false just as for an
  // unknown id.
  EXPECT_FALSE(wrapper_->getText("only", text));
  EXPECT_FALSE(wrapper_->getText("missing", text));
  ASSERT_NE(nullptr, wrapper_->getNestedGroup());
  EXPECT_EQ("only", wrapper_->getNestedGroup()->getId());
  EXPECT_EQ("yes", wrapper_->getAttribute("is_main"));  // the card root's render record
  EXPECT_EQ("yes", wrapper_->getAttribute("is_sub"));   // else from its first child
  EXPECT_TRUE(wrapper_->hasAttributeValue("is_sub"));
  EXPECT_FALSE(wrapper_->hasAttributeValue("nothing"));

  auto copy = vitrel::MakeSmart<MapCardWrapper>();
  // The copy takes over the scale as well as the tree, so it can answer queries without being
  // inflated.
  copy->copyFrom(*wrapper_);
  ASSERT_NE(nullptr, copy->getRootView());
  EXPECT_EQ(3.0f, copy->getCardDensity());
  EXPECT_TRUE(copy->getText("t", text));
  // Copying onto itself must not clear the tree before reading from it.
  copy->copyFrom(*copy);
  EXPECT_NE(nullptr, copy->getRootView());

  // Without a tree, queries answer with an empty string, null or false; a caller need not check
  // for a root first.
  auto empty = vitrel::MakeSmart<MapCardWrapper>();
  EXPECT_EQ("", empty->getAttribute("is_sub"));
  EXPECT_EQ(nullptr, empty->getNestedGroup());
  std::string out;
  EXPECT_FALSE(empty->tap(out, true, true, true, 1.0f, 1.0f, 1.0f));
  EXPECT_TRUE(out.empty());
}

}  // namespace
