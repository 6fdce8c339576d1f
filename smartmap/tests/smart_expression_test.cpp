// Expression texts: operators, keys and values as written, lists, nested
// "and" trees, malformed texts and the nesting cap.
#include "smartmap/smart_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace smartmap {
namespace {

TEST(SmartExpressionTest, KeyValueOperatorsParseAsWritten) {
  struct Case {
    const char* text;
    Expr_OpType_e op;  // EXPR_OP_NONE: no node
    const char* key;
    const char* value;
  };
  // Operators match in any letter case and may be quoted, but a blank before the operator gives no
  // node. Keys and values lose outer blanks and quotes, and text outside the brackets is ignored.
  // The second comma matters: "[max,$rank,]" has an empty value, while "[max,$rank]" gives no
  // node. A recommend node needs a third part but does not keep it.
  const Case cases[] = {
      {"[EQUAL,$zoom,15]", EXPR_OP_EQUAL, "$zoom", "15"},
      {"[\"equal\",$zoom,15]", EXPR_OP_EQUAL, "$zoom", "15"},
      {"[ equal,$zoom,15]", EXPR_OP_NONE, "", ""},
      {"[equal,\" $zoom \",15]", EXPR_OP_EQUAL, "$zoom", "15"},
      {"[equal,[$zoom,15]]", EXPR_OP_EQUAL, "$zoom", "15"},
      {"prefix [set,$state, on ] suffix", EXPR_OP_SET, "$state", "on"},
      {"[max,$rank,]", EXPR_OP_MAX, "$rank", ""},
      {"[max,$rank]", EXPR_OP_NONE, "", ""},
      {"[recommend,$recommend]", EXPR_OP_NONE, "", ""},
      {"[recommend,$recommend,x]", EXPR_OP_RECOMMEND, "$recommend", ""},
      {"[smaller,$count,4]", EXPR_OP_SMALLER, "$count", "4"},
      {"[smaller,5]", EXPR_OP_NONE, "", ""},
      {"[bigger,$count,2]", EXPR_OP_BIGGER, "$count", "2"},
      {"[foo,1,2]", EXPR_OP_NONE, "", ""},
      {"", EXPR_OP_NONE, "", ""},
      {"[equal]", EXPR_OP_NONE, "", ""},
  };
  CZvSmartMapExprDataParser parser;
  for (const Case& c : cases) {
    SmartExprPtr node = parser.parser(c.text);
    // A rejected text returns a null node, so the field checks below must be skipped.
    if (c.op == EXPR_OP_NONE) {
      EXPECT_FALSE(node) << c.text;
      continue;
    }
    ASSERT_TRUE(node) << c.text;
    EXPECT_EQ(c.op, node->m_eOpType) << c.text;
    EXPECT_EQ(c.key, node->m_strKey) << c.text;
    EXPECT_EQ(c.value, node->m_strValue) << c.text;
    EXPECT_TRUE(node->m_bStatic);
  }
}

TEST(SmartExpressionTest, CountsAndListsOfTopAndIn) {
  struct Case {
    const char* text;
    int32_t count;
  };
  CZvSmartMapExprDataParser parser;
  // The count is read from the leading digits: " -7x" gives -7 and "x" gives 0. A bad number
  // therefore does not reject the node, and the count can be zero or negative.
  for (const Case& c : {Case{"[top,$rank,3]", 3}, Case{"[top,$rank,x]", 0}, Case{"[top,$rank, -7x]", -7}}) {
    SmartExprPtr node = parser.parser(c.text);
    ASSERT_TRUE(node) << c.text;
    // The cast is unchecked and relies on the operator: a text starting with top yields this node
    // type.
    EXPECT_EQ(c.count, static_cast<CZvSmartMapExprTopData*>(node.get())->m_nNumber) << c.text;
  }
  EXPECT_FALSE(parser.parser("[top,3]"));

  struct List {
    const char* text;
    const char* value;
    std::vector<std::string> values;
  };
  // The value keeps the text as written, while the list holds trimmed parts. An empty part between
  // two commas stays as an empty string, but a trailing comma adds no part.
  const List lists[] = {
      {"[in,$featurecode,a, b ,c]", "a, b ,c", {"a", "b", "c"}},
      {"[in,$featurecode,a,,b]", "a,,b", {"a", "", "b"}},
      {"[in,$featurecode,a,b,]", "a,b,", {"a", "b"}},
  };
  for (const List& c : lists) {
    SmartExprPtr node = parser.parser(c.text);
    ASSERT_TRUE(node) << c.text;
    auto* in = static_cast<CZvSmartMapExprInData*>(node.get());
    EXPECT_EQ(c.value, in->m_strValue) << c.text;
    EXPECT_EQ(c.values, in->m_vecValues) << c.text;
    std::vector<std::string> codes;
    in->collectFeatureCodes(codes);
    EXPECT_EQ(c.values, codes);
  }
}

TEST(SmartExpressionTest, NestedAndBuildsTheTreeAndFindsFeatureCodes) {
  CZvSmartMapExprDataParser parser;
  SmartExprPtr root = parser.parser("[and,[equal,$zoom,10],[and,[in,$featurecode,a,b],[bigger,$count,2]]]");
  ASSERT_TRUE(root);
  ASSERT_EQ(EXPR_OP_AND, root->m_eOpType);
  auto* top = static_cast<CZvSmartMapExprAndData*>(root.get());
  ASSERT_EQ(2u, top->m_vecChildren.size());
  ASSERT_EQ(EXPR_OP_AND, top->m_vecChildren[1]->m_eOpType);
  EXPECT_EQ(2u, static_cast<CZvSmartMapExprAndData*>(top->m_vecChildren[1].get())->m_vecChildren.size());
  // The feature codes sit one level down, in the inner "and", so both this call and the collecting
  // one have to descend. The values 10 and 2 belong to other keys and are not collected.
  EXPECT_TRUE(root->hasFeatureCode());
  std::vector<std::string> codes;
  root->collectFeatureCodes(codes);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), codes);

  SmartExprPtr copy = root->clone();
  std::vector<std::string> copied;
  copy->collectFeatureCodes(copied);
  EXPECT_EQ(codes, copied);
  EXPECT_TRUE(copy->isEqual(*root));

  // A child that does not parse is dropped and its siblings stay, so one of two remains.
  SmartExprPtr one = parser.parser("[and,[foo,1,2],[equal,a,b]]");
  ASSERT_TRUE(one);
  EXPECT_EQ(1u, static_cast<CZvSmartMapExprAndData*>(one.get())->m_vecChildren.size());
  // An "and" without usable children is still a node, so code that walks the tree must cope with
  // an empty child list.
  SmartExprPtr none = parser.parser("[and,x]");
  ASSERT_TRUE(none);
  EXPECT_TRUE(static_cast<CZvSmartMapExprAndData*>(none.get())->m_vecChildren.empty());
  EXPECT_FALSE(none->hasFeatureCode());
}

TEST(SmartExpressionTest, BracketsOutOfOrderAndDeepNesting) {
  CZvSmartMapExprDataParser parser;
  std::string out;
  parser.getBracketContent("]x[", out, '[', ']');
  EXPECT_EQ("", out);
  // With the same character as opening and closing mark, a single mark serves as the opening one
  // and the rest of the text is returned.
  parser.getBracketContent("a\"b", out, '"', '"');
  EXPECT_EQ("b", out) << "one quote: the text after it";

  // Wraps one equal expression in the given number of "and" levels, so the tree is depth + 1 nodes
  // deep. With the cap minus one it just fits, and with the cap it is one too deep.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "[and,";
    text += "[equal,$zoom,1]";
    for (int i = 0; i < depth; ++i) text += "]";
    return text;
  };
  SmartExprPtr deepest = parser.parser(nested(kMaxExpressionDepth - 1));
  ASSERT_TRUE(deepest);
  // Excess depth rejects the whole text, unlike an unknown operator, which costs just its own
  // child.
  EXPECT_FALSE(parser.parser(nested(kMaxExpressionDepth))) << "deeper than the cap gives no node";
  EXPECT_FALSE(parser.parserAndExpr(nested(kMaxExpressionDepth)));
}

}  // namespace
}  // namespace smartmap
