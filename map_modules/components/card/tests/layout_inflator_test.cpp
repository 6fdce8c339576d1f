/*
 * Checks how layout markup and style text turn into card views, by inflating short strings and
 * reading the resulting views back. Whole layouts go through the card's setLayout, while single
 * style strings and rich text are handed straight to a LayoutInflator on a view made for the
 * purpose. The fixture shares one card among the helpers of a test and keeps a logger installed
 * for the length of that test, so parse failures can be checked as text. Most expectations concern
 * edge cases: case folding, malformed parts, unknown names and which of two competing values wins.
 */
#include "map_modules/components/card/layout_inflator.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_views.h"
#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"

namespace {

using veld::card::Card;
using veld::card::Label;
using veld::card::LayoutInflator;
using veld::card::RichText;
using veld::card::View;
using veld::card::ViewGroup;

// Formats each log call at once and keeps it as "level module tag text", because the variable
// arguments cannot be read after Log returns. The parse error test searches for this exact order
// of fields, so changing the join also means changing the strings expected there.
class CaptureLogger : public qtk::IHostLogger {
 public:
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    // vsnprintf cuts longer messages to 511 characters plus the terminator, so a test can match
    // only on the start of a long message.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::to_string(level) + " " + module + " " + tag + " " + text);
  }
  std::vector<std::string> lines;
};

// Gives each test a fresh card and an empty list of log lines, since gtest builds a new fixture
// object per test.
class LayoutInflatorTest : public ::testing::Test {
 protected:
  // The host hook gets a plain pointer to a fixture member, so TearDown has to clear it before
  // logger_ is destroyed.
  void SetUp() override { vitrel::SetLogger(&logger_); }
  void TearDown() override { vitrel::SetLogger(nullptr); }

  // The view of the root element after inflating `layout`.
  View* Inflate(const std::string& layout) {
    // Null stands for two outcomes: setLayout refused the text, or the card's root group did not
    // end up with exactly one child. Tests tell a parse error from an ignored root element by
    // looking at the log.
    if (!card_.setLayout(layout) || card_.getRoot()->getChildren().size() != 1) return nullptr;
    return card_.getRoot()->getChildren().begin()->second.get();
  }
  // Applies a style to a newly created view without going through markup. The card's root group is
  // made on first use and reused afterwards, so several calls in one test work on the same card
  // but on different views.
  View* Styled(const char* style, int32_t type = veld::card::kViewPlain) {
    ViewGroup* root = card_.getRoot();
    if (root == nullptr) {
      card_.setLayout("<div/>");
      root = card_.getRoot();
    }
    View* view = veld::card::createView(root, type, false);
    // The list names "${w}" as a known binding key; the binding checks further down depend on it
    // being here.
    LayoutInflator(&card_, {"${w}"}, nullptr, nullptr).applyStyle(style, view, veld::card::ImageChangeCallback());
    return view;
  }

  CaptureLogger logger_;
  Card card_;
};

TEST_F(LayoutInflatorTest, RootElementsAndParseErrors) {
  // Covers three things in one layout: an upper-case tag name, a render list of two declarations,
  // and labels that take their text from content or from the attribute.
  View* root = Inflate("<DIV id='r' render='z:1;a:2'><label text='a'>b</label><label text='c'/></DIV>");
  ASSERT_NE(nullptr, root);
  EXPECT_EQ("r", root->getId());
  // The render declarations sit in the card's own root group.
  EXPECT_EQ("1", card_.getRoot()->records().getAttribute("z"));
  EXPECT_EQ("2", card_.getRoot()->records().getAttribute("a"));
  const auto& labels = static_cast<ViewGroup*>(root)->getChildren();
  ASSERT_EQ(2u, labels.size());
  EXPECT_EQ("b", static_cast<Label*>(labels.begin()->second.get())->getText());  // the content wins
  // With no content in the element, the text attribute is used.
  EXPECT_EQ("c", static_cast<Label*>(labels.rbegin()->second.get())->getText());

  // A span as root is well-formed XML but yields no view, and nothing is logged. The mismatched
  // tags after it are a real parse error and log one line.
  EXPECT_EQ(nullptr, Inflate("<span><div/></span>"));
  EXPECT_TRUE(logger_.lines.empty());
  EXPECT_EQ(nullptr, Inflate("<div><label></div>"));
  // An ASSERT rather than an EXPECT, because the next checks index lines[0].
  ASSERT_EQ(1u, logger_.lines.size());
  EXPECT_NE(std::string::npos, logger_.lines[0].find("8 ZRC MapCard [this=0x")) << logger_.lines[0];
  EXPECT_NE(std::string::npos, logger_.lines[0].find("xml parse error:")) << logger_.lines[0];
}

TEST_F(LayoutInflatorTest, ElementsAndUnknownOnes) {
  View* root = Inflate(
      "<div><span><label id='hidden'/></span><img id='i' src='u' backupsrc='b'/><svg src='s'/>"
      "<process value='0.35'/><line path='(1,2) (x) (3,4)' path-start-pos='n' offset-start-pos='(5,6)'/>"
      "<line id='l2' path='(1,2)' path-start-pos='Yes' offset-start-pos='(5,6)'/><external data='d'/></div>");
  ASSERT_NE(nullptr, root);
  // An unknown element is dropped together with its subtree, so the label inside the span does not
  // exist anywhere in the tree.
  EXPECT_EQ(nullptr, root->findViewById("hidden"));
  std::vector<int32_t> types;
  for (const auto& entry : static_cast<ViewGroup*>(root)->getChildren()) types.push_back(entry.second->getType());
  // Six types for seven child elements: the span leaves no entry, and the others keep document
  // order as img, svg, process, line, line, external.
  EXPECT_EQ((std::vector<int32_t>{4, 5, 7, 8, 8, 9}), types);
  const auto* image = static_cast<veld::card::Image*>(root->findViewById("i"));
  EXPECT_EQ("u", image->getSource());
  EXPECT_EQ("b", image->getBackupSource());
  const auto& children = static_cast<ViewGroup*>(root)->getChildren();
  auto it = children.begin();
  std::advance(it, 3);
  const auto* line = static_cast<veld::card::Line*>(it->second.get());
  // The unreadable point "(x)" is skipped and the points around it are kept.
  EXPECT_EQ((std::vector<veld::card::Line::Point>{{1, 2}, {3, 4}}), line->getPath());
  // With path-start-pos='n' the flag stays off and the given offset (5,6) is ignored, leaving
  // (0,0). The second line says 'Yes' and gets both.
  EXPECT_FALSE(line->getStartFlag());
  EXPECT_EQ((veld::card::Line::Point{0, 0}), line->getStartOffset());
  const auto* line2 = static_cast<veld::card::Line*>(root->findViewById("l2"));
  EXPECT_TRUE(line2->getStartFlag());
  EXPECT_EQ((veld::card::Line::Point{5, 6}), line2->getStartOffset());
}

// Checks the rewriting of image URLs that asks the image service for a picture of the view's size.
// The 120 by 80 pixels of the element's style come back as w_120,h_80 in the query.
TEST_F(LayoutInflatorTest, ImageServiceResize) {
  struct Case {
    const char* src;
    const char* resize;
    const char* source;
    // What remains of the request on the view: true only when a resize was asked for and the host
    // did not qualify, false when the URL carries the resize query or no resize was wanted.
    bool flag;
  };
  // The first two rows differ in the joining character: "?" when the URL has no query yet, "&"
  // when it has one. "TRUE" also shows that the case of the attribute value does not matter.
  const Case cases[] = {
      {"https://kqs.img.veld.example/a.png", "TRUE",
       "https://kqs.img.veld.example/a.png?x-kqs-process=image/resize,w_120,h_80", false},
      {"https://kqs.img.veld.example/a.png?v=1", "true",
       "https://kqs.img.veld.example/a.png?v=1&x-kqs-process=image/resize,w_120,h_80", false},
      // Already rewritten: the query is not appended again.
      {"https://kqs.img.veld.example/a.png?x-kqs-process=image/resize,w_120,h_80", "true",
       "https://kqs.img.veld.example/a.png?x-kqs-process=image/resize,w_120,h_80", false},
      // The host key must start the URL or follow a "/".
      {"https://xkqs.img.veld.example/a.png", "true", "https://xkqs.img.veld.example/a.png", true},
      {"https://other.example/a.png", "true", "https://other.example/a.png", true},
      {"https://kqs.img.veld.example/a.png", "false", "https://kqs.img.veld.example/a.png", false},
  };
  for (const Case& c : cases) {
    const std::string layout = std::string("<div><img id='i' style='width:120px;height:80px' src='") + c.src +
                               "' serviceresize='" + c.resize + "'/></div>";
    View* root = Inflate(layout);
    ASSERT_NE(nullptr, root) << c.src;
    const auto* image = static_cast<veld::card::Image*>(root->findViewById("i"));
    EXPECT_EQ(c.source, image->getSource()) << c.src;
    EXPECT_EQ(c.flag, image->look().isServiceResize()) << c.src;
  }
}

// Parses the text into a new rich text view and flattens its spans to "text/weight", so that a
// table row can state both in one string. An empty run shows up as "/400".
std::vector<std::string> Spans(LayoutInflatorTest* test, Card& card, const char* text) {
  (void)test;
  card.setLayout("<div/>");
  auto* rich = static_cast<RichText*>(veld::card::createView(card.getRoot(), veld::card::kViewRichText, false));
  LayoutInflator(&card).parseRichTextMarkup(text, rich);
  std::vector<std::string> out;
  for (const auto& span : rich->getSpans())
    out.push_back(span->getText() + "/" + std::to_string(span->getFontWeight()));
  return out;
}

TEST_F(LayoutInflatorTest, RichTextMarkup) {
  struct Case {
    const char* text;
    std::vector<std::string> spans;
  };
  // In the first row the tag closes the run "ab" at weight 400, "c" gets 700 from the bold tag,
  // and "d" falls back to 400 after the closing tag. "a<c" gives no spans while "a>b" gives one,
  // since it is the "<" that sends a text to the XML parser.
  const Case cases[] = {
      {"ab<b>c</b>d", {"ab/400", "c/700", "d/400"}},
      {"<b>c</b>", {"/400", "c/700"}},  // a leading empty run
      {"a<c", {}},                      // an ordinary "<": not XML
      // Whole tag names: "<br" and "<big" are not "<b"; they stay inside
      // the run, whose span starts with the text before them.
      {"x<br/>y<b>z</b>", {"x/400", "z/700"}},
      {"<big>x</big><b>y</b>", {"/400", "y/700"}},
      // Every tag closes the run before it, even an empty one.
      {"<strong>s</strong><strike>t</strike>", {"/400", "s/700", "/400", "t/400"}},
      // Entities are off: a bare "&" reaches the span as it is.
      {"Tom&Jerry<b>!</b>", {"Tom&Jerry/400", "!/700"}},
      {"<font color='red'>r</font>", {"/400", "r/400"}},
      // Text without markup is one span of the whole text.
      {"Cafe 4.8", {"Cafe 4.8/400"}},
      {"a>b", {"a>b/400"}},
      {"x\ny", {"x\ny/400"}},
      {"Tom&Jerry", {"Tom&Jerry/400"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.spans, Spans(this, card_, c.text)) << c.text;

  card_.setLayout("<div/>");
  auto* rich = static_cast<RichText*>(veld::card::createView(card_.getRoot(), veld::card::kViewRichText, false));
  // Nested tags add up on one span. The pair produces a single empty run in front, so "g" is at
  // index 1 and carries both the colour and the line through.
  LayoutInflator(&card_).parseRichTextMarkup("<font color='#FF00FF00'><strike>g</strike></font>", rich);
  ASSERT_EQ(2u, rich->getSpans().size());
  const Label* span = rich->getSpans()[1].get();
  // Without a colour format the eight digits are read alpha first: FF alpha, then 00FF00.
  EXPECT_EQ(0xFF00FF00u, span->getTextColor());
  EXPECT_EQ("g", span->getText());
  EXPECT_EQ(veld::card::kTextDecorationLineThrough, span->getTextDecoration());
}

TEST_F(LayoutInflatorTest, StyleDeclarationsReachTheView) {
  // Of two declarations for the same property the first one wins.
  EXPECT_FLOAT_EQ(10.0f, Styled("width:10px;width:20px")->getStyleWidth().value);
  const View* percent = Styled("height:12.5%");
  // A fractional percentage comes out as 12 points, whereas the whole number 50% keeps its percent
  // unit.
  EXPECT_FLOAT_EQ(12.0f, percent->getStyleHeight().value);
  EXPECT_EQ(veld::card::kUnitPoint, percent->getStyleHeight().unit);
  EXPECT_EQ(veld::card::kUnitPercent, Styled("height: 50%")->getStyleHeight().unit);

  struct Padding {
    const char* style;
    float top, end, bottom, start, left, right;
  };
  // NAN marks an edge that the shorthand must leave unset. It compares unequal even to itself,
  // which is why the loop below tests it with isnan.
  const float u = NAN;
  // Four values go to top, end, bottom and start. Two values set top and bottom from the first,
  // left and right from the second, and three values set nothing at all.
  const Padding paddings[] = {
      {"padding:1px 2px 3px 4px", 1, 2, 3, 4, u, u},
      {"padding:1px 2px", 1, u, 1, u, 2, 2},
      {"padding:1px 2px 3px", u, u, u, u, u, u},
      {"padding:1px x 3px 4px", 1, 3, 4, u, u, u},  // parsed parts take the edges in turn
  };
  for (const Padding& p : paddings) {
    const View* view = Styled(p.style);
    const veld::card::LayoutNode* node = view->getLayoutNode();
    // The edges are listed in the same order as in want below, since the two arrays are compared
    // index by index.
    const float got[] = {
        node->getPadding(veld::card::kEdgeTop).value,    node->getPadding(veld::card::kEdgeEnd).value,
        node->getPadding(veld::card::kEdgeBottom).value, node->getPadding(veld::card::kEdgeStart).value,
        node->getPadding(veld::card::kEdgeLeft).value,   node->getPadding(veld::card::kEdgeRight).value};
    const float want[] = {p.top, p.end, p.bottom, p.start, p.left, p.right};
    for (int i = 0; i < 6; ++i) {
      if (isnan(want[i])) {
        EXPECT_TRUE(isnan(got[i])) << p.style << " edge " << i;
      } else {
        EXPECT_FLOAT_EQ(want[i], got[i]) << p.style << " edge " << i;
      }
    }
  }

  // Known property names match in any case. A name the style code does not handle is kept in the
  // records with its original spelling.
  const View* cased = Styled("WIDTH:10px;Padding-Left:3px");
  EXPECT_FLOAT_EQ(10.0f, cased->getStyleWidth().value);
  EXPECT_EQ("3px", cased->records().getAttribute("Padding-Left"));
  // The semicolon inside url(...) does not end the declaration.
  EXPECT_EQ("a;b", Styled("background-image:url(a;b)")->look().getBackgroundImageUrl());
  EXPECT_FALSE(Styled("visibility:HIDDEN")->look().isVisible());
  // Only "hidden", in any case, hides the view here; "none" leaves it visible.
  EXPECT_TRUE(Styled("visibility:none")->look().isVisible());
  const View* raw = Styled("foo:bar;baz:");
  EXPECT_EQ("bar", raw->records().getAttribute("foo"));
  // A declaration with an empty value is dropped, not recorded as an empty string.
  EXPECT_EQ(0u, raw->records().getAttributes().count("baz"));

  // A value equal to a known key is stored as a binding from the key to the property, and the
  // width stays open until applyBoundValue delivers it.
  View* bound = Styled("width:${w}");
  EXPECT_EQ("${w}", bound->records().getBindingKey());
  EXPECT_EQ("width", bound->records().getBindings().at("${w}"));
  EXPECT_FALSE(bound->isWidthFixed());
  // A bare value goes to the bound attribute; a declaration applies as is.
  EXPECT_TRUE(card_.applyBoundValue(bound, "${w}", "30px", nullptr, nullptr));
  EXPECT_FLOAT_EQ(30.0f, bound->getStyleWidth().value);
  EXPECT_TRUE(card_.applyBoundValue(bound, "${w}", "height:5px", nullptr, nullptr));
  EXPECT_FLOAT_EQ(5.0f, bound->getStyleHeight().value);
  // Both a key the view is not bound to and an empty value are reported as not applied.
  EXPECT_FALSE(card_.applyBoundValue(bound, "${other}", "30px", nullptr, nullptr));
  EXPECT_FALSE(card_.applyBoundValue(bound, "${w}", "", nullptr, nullptr));

  // Text attributes act on labels only, and are taken either way.
  const View* image = Styled("color:red", veld::card::kViewImage);
  EXPECT_TRUE(image->records().getAttributes().empty());
  EXPECT_EQ(0xFFFF0000u, static_cast<const Label*>(Styled("color:red", veld::card::kViewLabel))->getTextColor());
  // An unknown colour name falls back to opaque black, but the original text can still be read.
  const auto* unnamed = static_cast<const Label*>(Styled("color:nope", veld::card::kViewLabel));
  EXPECT_EQ(veld::card::kColorOpaqueBlack, unnamed->getTextColor());
  EXPECT_EQ("nope", unnamed->getTextColorText());

  const View* border = Styled("border:1px solid red");
  EXPECT_FLOAT_EQ(1.0f, border->getBorderWidth());
  EXPECT_EQ(1, border->look().getBorderStyle());
  EXPECT_EQ(0xFFFF0000u, border->colors().getBorderColor());
  // The border shorthand needs its three parts together: without a colour the width is not applied
  // either.
  const View* half = Styled("border:1px solid");
  EXPECT_FLOAT_EQ(0.0f, half->getBorderWidth());
  EXPECT_EQ(0u, half->colors().getBorderColor());

  // A gradient fills the direction and both end colours and leaves the plain fill colour at 0.
  // Six-digit colours become opaque.
  const View* gradient = Styled("fillcolor:linear-gradient(to right, #ff0000, #0000ff)");
  EXPECT_EQ(2, gradient->colors().getGradientDirection());
  EXPECT_EQ(0xFFFF0000u, gradient->colors().getGradientStartColor());
  EXPECT_EQ(0xFF0000FFu, gradient->colors().getGradientEndColor());
  EXPECT_EQ(0u, gradient->colors().getFillColor());

  // Colour formats: the element's "color-format" governs its own style.
  View* rgba = Inflate("<div color-format='1' style='background-color:#FF000080'/>");
  ASSERT_NE(nullptr, rgba);
  EXPECT_EQ(0x80FF0000u, rgba->colors().getBackgroundColor());

  // The pixel value is doubled when stored, 6 to 12, and a percentage gives no blur.
  EXPECT_EQ(12u, Styled("blur:6px")->look().getBlur());
  EXPECT_EQ(0u, Styled("blur:6%")->look().getBlur());
  EXPECT_EQ("1 2 3", Styled("backgroundstretch:1 2 3")->records().getAttribute("backgroundstretch"));
  // Unlike in padding, an unreadable part keeps its place and counts as 0, so 3 and 4 stay in
  // third and fourth position. The suffixes px and % are ignored.
  EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 4}),
            Styled("backgroundstretch:1px x 3 4%")->look().getBackgroundStretch().values);
}

}  // namespace
