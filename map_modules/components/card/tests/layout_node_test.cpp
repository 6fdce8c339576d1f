/*
 * Checks the flex layout of LayoutNode, mainly by building node trees from a text table, laying
 * them out and comparing the printed frames with a reference file. Both files are split by "case"
 * lines and matched by case name, and the comparison is on text, so spacing, number format and
 * node order all count. The remaining tests build small trees by hand for what the table does not
 * express: density scaling, rejected codes, dirty flags, ownership, text rounding and deep
 * nesting. Trees are set up so that children are destroyed before their owners.
 */
#include "map_modules/components/card/layout_node.h"

#include <gtest/gtest.h>
#include <math.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "map_modules/components/card/card_context.h"
#include "map_modules/components/card/style_keywords.h"

namespace {

using veld::card::LayoutNode;
using veld::card::LayoutValue;

// Supplies a known density, so the scaling test can compute its expected values; it offers no
// image source.
class FixedDensity : public veld::card::Context {
 public:
  explicit FixedDensity(float density) : m_density(density) {}
  float getDensity() const override { return m_density; }
  veld::card::ImageSource* getImageSource() const override { return nullptr; }

 private:
  float m_density;
};

// A length of the case table: a number, N% or auto.
void ParseLength(const std::string& text, float* value, int32_t* unit) {
  // "auto" carries no number, so its value is set to 0. "50%" becomes 50 with the percent unit and
  // "12" becomes 12 points. Other text that does not start with a number makes std::stof throw.
  if (text == "auto") {
    *value = 0.0f;
    *unit = veld::card::kUnitAuto;
  } else if (!text.empty() && text.back() == '%') {
    *value = std::stof(text.substr(0, text.size() - 1));
    *unit = veld::card::kUnitPercent;
  } else {
    *value = std::stof(text);
    *unit = veld::card::kUnitPoint;
  }
}

// An unknown edge name makes at() throw std::out_of_range, so a misspelt table entry fails the
// test instead of being laid out with a default edge.
int32_t EdgeCode(const std::string& name) {
  static const std::map<std::string, int32_t> codes = {
      {"all", veld::card::kEdgeAll},    {"start", veld::card::kEdgeStart},   {"end", veld::card::kEdgeEnd},
      {"top", veld::card::kEdgeTop},    {"bottom", veld::card::kEdgeBottom}, {"left", veld::card::kEdgeLeft},
      {"right", veld::card::kEdgeRight}};
  return codes.at(name);
}

// Unknown directions throw as in EdgeCode.
int32_t DirectionCode(const std::string& name) {
  static const std::map<std::string, int32_t> codes = {{"column", veld::card::kFlexDirectionColumn},
                                                       {"column-reverse", veld::card::kFlexDirectionColumnReverse},
                                                       {"row", veld::card::kFlexDirectionRow},
                                                       {"row-reverse", veld::card::kFlexDirectionRowReverse}};
  return codes.at(name);
}

// Translates one "key=value" pair of the table into a setter call. Keys are plain, like "w", or
// carry an edge after a dot, like "pad.left".
void ApplyStyle(LayoutNode& node, const std::string& key, const std::string& text) {
  // For a key without a dot, find returns npos and substr(0, npos) yields the whole key.
  const size_t dot = key.find('.');
  const std::string name = key.substr(0, dot);
  float value = 0.0f;
  int32_t unit = 0;
  if (name == "dir") return node.setFlexDirection(DirectionCode(text));
  if (name == "display") return node.setDisplay(text == "none" ? veld::card::kDisplayNone : veld::card::kDisplayFlex);
  // The value of "abs" is not read; naming the key is enough.
  if (name == "abs") return node.setPositionType(veld::card::kPositionAbsolute);
  // The alignment keys take the numeric code itself, so codes that have no style keyword can be
  // used in the table as well.
  if (name == "justify") return node.setJustifyContent(std::stoi(text));
  if (name == "items") return node.setAlignItems(std::stoi(text));
  if (name == "self") return node.setAlignSelf(std::stoi(text));
  if (name == "content") return node.setAlignContent(std::stoi(text));
  if (name == "grow") return node.setFlexGrow(std::stof(text));
  if (name == "ratio") return node.setAspectRatio(std::stof(text));
  // Keys whose value is not a length have to return before this point: "column", for example,
  // would make std::stof throw.
  ParseLength(text, &value, &unit);
  if (name == "w") return node.setWidth(value, unit, false);
  if (name == "h") return node.setHeight(value, unit, false);
  if (name == "minw") return node.setMinWidth(value, unit, false);
  if (name == "minh") return node.setMinHeight(value, unit, false);
  if (name == "maxw") return node.setMaxWidth(value, unit, false);
  if (name == "maxh") return node.setMaxHeight(value, unit, false);
  // From here on the key needs an edge. Without a dot, npos + 1 wraps to 0 and the whole key is
  // looked up as an edge name, which throws; a new plain key therefore belongs above this line.
  const int32_t edge = EdgeCode(key.substr(dot + 1));
  if (name == "pad") return node.setPadding(edge, value, unit, false);
  if (name == "mar") return node.setMargin(edge, value, unit, false);
  // Borders are set as bare numbers; the parsed unit is not passed on.
  if (name == "border") return node.setBorder(edge, value);
  if (name == "pos") return node.setPosition(edge, value, unit);
  FAIL() << "unknown key " << key;
}

// One block of the table: the name after "case " and its node lines, still unparsed.
struct Case {
  std::string name;
  std::vector<std::string> lines;
};

// A file that cannot be opened simply gives an empty list, which the test catches by asserting
// that there are cases.
std::vector<Case> ReadCases(const std::string& path) {
  std::ifstream in(path);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # are skipped before the case logic, so they may also
    // stand inside a case.
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 5, "case ") == 0) {
      cases.push_back({line.substr(5), {}});
    } else if (!cases.empty()) {
      cases.back().lines.push_back(line);
    }
  }
  return cases;
}

// Lays a case out and writes its frames as the oracle writes them.
std::string LayOut(const Case& c) {
  // This vector owns the nodes; byId and the tree hold plain pointers into it. Holding them
  // through unique_ptr keeps the node addresses stable while the vector grows.
  std::vector<std::unique_ptr<LayoutNode>> nodes;
  std::map<std::string, LayoutNode*> byId;
  // The map would give the nodes sorted by id, so the table order needed for the output is kept
  // separately.
  std::vector<std::string> order;
  LayoutNode* root = nullptr;
  for (const std::string& line : c.lines) {
    std::istringstream words(line);
    std::string n, id, parent, style;
    // The first word of the line is read and dropped. Then come the id and the parent's id, "-"
    // for the root; the rest are styles.
    words >> n >> id >> parent;
    nodes.push_back(std::make_unique<LayoutNode>(nullptr));
    LayoutNode& node = *nodes.back();
    while (words >> style) {
      const size_t at = style.find('=');
      ApplyStyle(node, style.substr(0, at), style.substr(at + 1));
    }
    if (parent == "-") {
      root = &node;
    } else {
      // A parent must be listed before its children, or at() throws. Siblings are inserted in
      // table order.
      byId.at(parent)->insertChild(&node);
    }
    byId[id] = &node;
    order.push_back(id);
  }
  std::ostringstream out;
  out << "case " << c.name << "\n";
  // A case without a root line yields just its heading.
  if (root == nullptr) return out.str();
  root->calculateLayout();
  for (const std::string& id : order) {
    const LayoutNode* node = byId[id];
    // Numbers are written in the stream's default format of up to six significant digits, which
    // the reference file has to follow exactly.
    out << id << " " << node->getLayoutLeft() << " " << node->getLayoutTop() << " " << node->getLayoutWidth() << " "
        << node->getLayoutHeight() << "\n";
  }
  // Children first, so that no node outlives its owner's list.
  while (!nodes.empty()) nodes.pop_back();
  return out.str();
}

// Collects the expected text per case name. The "case" line itself is part of the stored text,
// since LayOut also begins its output with it.
std::map<std::string, std::string> ReadFrames(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> frames;
  std::string line;
  std::string current;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 5, "case ") == 0) current = line.substr(5);
    // Adds back the newline that getline removed, so the text ends the way LayOut's does.
    frames[current] += line + "\n";
  }
  return frames;
}

TEST(LayoutNodeTest, CaseTableMatchesTheReferenceFrames) {
  // CARD_TEST_DATA_DIR has to be a string literal, because it is joined with the file name at
  // compile time.
  const std::vector<Case> cases = ReadCases(CARD_TEST_DATA_DIR "/flex_cases.txt");
  const std::map<std::string, std::string> frames = ReadFrames(CARD_TEST_DATA_DIR "/flex_frames.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    auto expected = frames.find(c.name);
    // A case missing from the reference file ends the test, since its iterator cannot be read. A
    // mere difference in frames lets the remaining cases run.
    ASSERT_NE(frames.end(), expected) << c.name;
    EXPECT_EQ(expected->second, LayOut(c)) << c.name;
  }
}

// The last argument of the setters asks for scaling: 10 points at density 3 become 30 with it and
// stay 10 without it. Scaling happens when the value is set, so the getters return the scaled
// number.
TEST(LayoutNodeTest, ScaledPointsTakeTheDensity) {
  const FixedDensity density(3.0f);
  LayoutNode node(&density);
  node.setWidth(10.0f, veld::card::kUnitPoint, true);
  EXPECT_FLOAT_EQ(30.0f, node.getStyleWidth().value);
  node.setWidth(10.0f, veld::card::kUnitPoint, false);
  EXPECT_FLOAT_EQ(10.0f, node.getStyleWidth().value);
  node.setPadding(veld::card::kEdgeTop, 2.0f, veld::card::kUnitPoint, true);
  EXPECT_FLOAT_EQ(6.0f, node.getPadding(veld::card::kEdgeTop).value);
  // Percent values are never scaled.
  node.setHeight(50.0f, veld::card::kUnitPercent, true);
  EXPECT_FLOAT_EQ(50.0f, node.getStyleHeight().value);
  EXPECT_EQ(veld::card::kUnitPercent, node.getStyleHeight().unit);
}

TEST(LayoutNodeTest, UnitsAndCodesOutsideTheirRangeChangeNothing) {
  LayoutNode node(nullptr);
  node.setWidth(10.0f, veld::card::kUnitUndefined, false);
  // The refused unit leaves the width at its initial auto.
  EXPECT_EQ(veld::card::kUnitAuto, node.getStyleWidth().unit);
  // A valid maximum is set first, so that a refused call is visible as 40 staying in place instead
  // of 7. Auto is refused here, although a width may have it.
  node.setMaxWidth(40.0f, veld::card::kUnitPoint, false);
  for (int32_t unit : {veld::card::kUnitUndefined, veld::card::kUnitAuto}) {
    node.setMaxWidth(7.0f, unit, false);
    EXPECT_FLOAT_EQ(40.0f, node.getStyleMaxWidth().value) << unit;
  }
  node.setPadding(7, 4.0f, veld::card::kUnitPoint, false);  // 7: all edges
  EXPECT_FLOAT_EQ(4.0f, node.getPadding(veld::card::kEdgeAll).value);

  // Bad codes leave the layout as it was: a row of two 10-wide children.
  LayoutNode root(nullptr);
  LayoutNode a(nullptr);
  LayoutNode b(nullptr);
  root.insertChild(&a);
  root.insertChild(&b);
  root.setFlexDirection(veld::card::kFlexDirectionRow);
  a.setWidth(10.0f, veld::card::kUnitPoint, false);
  b.setWidth(10.0f, veld::card::kUnitPoint, false);
  root.setWidth(100.0f, veld::card::kUnitPoint, false);
  // These codes lie just outside the accepted ranges. They are sent after the row direction was
  // set, so a reset to some default would show up as well as a wrong value being taken.
  root.setFlexDirection(0);
  root.setFlexDirection(5);
  root.setJustifyContent(6);
  root.setJustifyContent(-1);
  root.setAlignItems(6);
  b.setDisplay(2);
  b.setPositionType(2);
  root.calculateLayout();
  // Left 10 is the width of the first child and top 0 means the direction is still a row; b was
  // also neither hidden nor taken out of the flow.
  EXPECT_FLOAT_EQ(10.0f, b.getLayoutLeft());
  EXPECT_FLOAT_EQ(0.0f, b.getLayoutTop());
  // Space-evenly has no keyword but is settable by code.
  root.setJustifyContent(veld::card::kJustifySpaceEvenly);
  root.calculateLayout();
  EXPECT_FLOAT_EQ(27.0f, a.getLayoutLeft());  // (100 - 20) / 3, rounded
}

TEST(LayoutNodeTest, AbsolutePositionsAddUpDownTheTreeAndDirtinessClears) {
  LayoutNode root(nullptr);
  LayoutNode parent(nullptr);
  LayoutNode child(nullptr);
  root.insertChild(&parent);
  parent.insertChild(&child);
  // The paddings give each level its own offset: parent sits 20 from the root's left edge and
  // child 5 from the parent's, so child's absolute position is 20 + 5 = 25.
  root.setPadding(veld::card::kEdgeLeft, 20.0f, veld::card::kUnitPoint, false);
  parent.setPadding(veld::card::kEdgeLeft, 5.0f, veld::card::kUnitPoint, false);
  EXPECT_TRUE(root.isDirty());
  root.calculateLayout();
  EXPECT_FALSE(root.isDirty());
  EXPECT_FALSE(child.isDirty());
  // Has to run from the root down, because each node adds its own offset to the absolute position
  // already stored in the node passed in. The root has none and takes null.
  root.updateAbsolutePosition(nullptr);
  parent.updateAbsolutePosition(&root);
  child.updateAbsolutePosition(&parent);
  EXPECT_FLOAT_EQ(20.0f, parent.getAbsoluteLeft());
  EXPECT_FLOAT_EQ(5.0f, child.getLayoutLeft());
  EXPECT_FLOAT_EQ(25.0f, child.getAbsoluteLeft());
  // A style change dirties the node and its owners; an equal value does not.
  child.setHeight(4.0f, veld::card::kUnitPoint, false);
  EXPECT_TRUE(parent.isDirty());
  EXPECT_TRUE(root.isDirty());
  // Clears the flags again, so that the repeated height of 4 can be seen to leave the tree clean.
  root.calculateLayout();
  child.setHeight(4.0f, veld::card::kUnitPoint, false);
  EXPECT_FALSE(root.isDirty());

  // A node never becomes its own descendant, nor a second owner's child.
  child.insertChild(&root);
  child.insertChild(&child);
  LayoutNode other(nullptr);
  other.insertChild(&child);
  EXPECT_TRUE(child.children().empty());
  EXPECT_TRUE(other.children().empty());
  EXPECT_EQ(&parent, child.owner());

  // A copy takes the style and the absolute position.
  LayoutNode copy(nullptr);
  // The copy was never laid out or placed in a tree, so its absolute position of 25 can only come
  // from copyStyle.
  copy.copyStyle(child);
  EXPECT_FLOAT_EQ(4.0f, copy.getStyleHeight().value);
  EXPECT_FLOAT_EQ(25.0f, copy.getAbsoluteLeft());
}

TEST(LayoutNodeTest, TextNodesRoundTheirSizeUp) {
  // Row: a text node 10.2 wide at 0.4 and a box of the same size.
  LayoutNode root(nullptr);
  LayoutNode text(nullptr);
  LayoutNode box(nullptr);
  root.insertChild(&text);
  root.insertChild(&box);
  // Both nodes get the same fractional size, so the only difference in how they are rounded is the
  // text flag set below. The text node grows to 11 by 6 and the plain box shrinks to 10 by 5,
  // which keeps text from being cut off.
  for (LayoutNode* node : {&text, &box}) {
    node->setWidth(10.2f, veld::card::kUnitPoint, false);
    node->setHeight(5.2f, veld::card::kUnitPoint, false);
  }
  text.setNodeType(true);
  root.setPadding(veld::card::kEdgeTop, 0.4f, veld::card::kUnitPoint, false);
  root.calculateLayout();
  EXPECT_FLOAT_EQ(11.0f, text.getLayoutWidth());
  EXPECT_FLOAT_EQ(6.0f, text.getLayoutHeight());
  EXPECT_FLOAT_EQ(0.0f, text.getLayoutTop());  // positions of text nodes round down
  EXPECT_FLOAT_EQ(10.0f, box.getLayoutWidth());
  EXPECT_FLOAT_EQ(5.0f, box.getLayoutHeight());
}

// No time limit is checked. If a child were measured twice per level without the cache, the
// innermost of 64 nodes would be measured 2^63 times, so losing the cache shows as a test that
// does not finish.
TEST(LayoutNodeTest, DeepNestingStaysCheap) {
  // Each level measures its child more than once; the run's measure cache
  // keeps a deep chain linear.
  constexpr int kDepth = 64;
  std::vector<std::unique_ptr<LayoutNode>> chain;
  for (int i = 0; i < kDepth; ++i) {
    chain.push_back(std::make_unique<LayoutNode>(nullptr));
    if (i > 0) chain[i - 1]->insertChild(chain[i].get());
    chain[i]->setPadding(veld::card::kEdgeAll, 1.0f, veld::card::kUnitPoint, false);
    // Every second node is a row, so the chain alternates directions and a level's main axis
    // becomes the cross axis of the next.
    if (i % 2 == 1) chain[i]->setFlexDirection(veld::card::kFlexDirectionRow);
  }
  chain.back()->setWidth(3.0f, veld::card::kUnitPoint, false);
  chain.back()->setHeight(3.0f, veld::card::kUnitPoint, false);
  chain.front()->calculateLayout();
  // The innermost node is 3 wide including its own padding, and the other 63 add 1 on each side: 3
  // + 2 * 63 = 129.
  EXPECT_FLOAT_EQ(3.0f + 2.0f * (kDepth - 1), chain.front()->getLayoutWidth());
  EXPECT_FLOAT_EQ(3.0f + 2.0f * (kDepth - 1), chain.front()->getLayoutHeight());
  while (!chain.empty()) chain.pop_back();
}

}  // namespace
