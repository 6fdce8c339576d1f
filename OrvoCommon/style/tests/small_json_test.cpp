#include "OrvoCommon/style/small_json.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace orvo_common {
namespace {

// One parse of a copy of `text` over `capacity` nodes.
struct Parsed {
  std::vector<char> text;
  std::vector<JsonNode> nodes;
  JsonNode* root = nullptr;

  Parsed(const std::string& source, uint32_t capacity) : text(source.begin(), source.end()), nodes(capacity) {
    text.push_back('\0');
    root = parseJsonInPlace(text.data(), nodes.data(), capacity);
  }
  explicit Parsed(const std::string& source) : Parsed(source, 64) {}
};

std::vector<const JsonNode*> Children(const JsonNode* container) {
  std::vector<const JsonNode*> out;
  for (const JsonNode* c = container->firstChild(); c != nullptr; c = c->next) out.push_back(c);
  return out;
}

struct ValueCase {
  const char* value;  // the text of member "v"
  bool parses;
  JsonKind kind;
};

TEST(SmallJsonTest, MemberValuesByKindOrFailure) {
  const ValueCase cases[] = {
      {"01", false, kJsonInt},
      {"1.", false, kJsonInt},
      {"+1", false, kJsonInt},
      {"1e", false, kJsonInt},
      {".5", false, kJsonInt},
      {"-", false, kJsonInt},
      {"1x", false, kJsonInt},
      {"0", true, kJsonInt},
      {"-0.5e-3", true, kJsonFloat},
      {"1E+2", true, kJsonFloat},
      {"9223372036854775807", true, kJsonInt},
      {"-9223372036854775808", true, kJsonInt},
      {"9223372036854775808", false, kJsonInt},
      {"-9223372036854775809", false, kJsonInt},
      {"10000000000000000000", false, kJsonInt},
      {"9223372036854775808.0", true, kJsonFloat},
      {"-9223372036854775809.0", true, kJsonFloat},
      {"tru", false, kJsonBool},
      {"truex", false, kJsonBool},
      {"nul", false, kJsonNull},
      {"true", true, kJsonBool},
      {"false", true, kJsonBool},
      {"null", true, kJsonNull},
      {"\"a\\u00e9\\nb\"", true, kJsonString},
      {"\"\\x\"", false, kJsonString},
      {"\"\\u12g4\"", false, kJsonString},
      {"\"open", false, kJsonString},
  };
  for (const ValueCase& c : cases) {
    std::string value = c.value;
    Parsed parsed("{\"v\": " + value + "}");
    ASSERT_EQ(parsed.root != nullptr, c.parses) << value;
    if (!c.parses) continue;
    const JsonNode* member = findJsonMember(parsed.root, "v");
    ASSERT_NE(member, nullptr) << value;
    EXPECT_EQ(member->kind, c.kind) << value;
    if (c.kind != kJsonString) EXPECT_STREQ(jsonMemberText(parsed.root, "v"), c.value);
  }
}

TEST(SmallJsonTest, DecodedStringsAndLeafTextsEndInPlace) {
  Parsed parsed("{\"s\":\"a\\u00e9\\nb\\/\\\"\",\"n\":12,\"z\":null}");
  ASSERT_NE(parsed.root, nullptr);
  EXPECT_STREQ(jsonMemberText(parsed.root, "s"), "a?\nb/\"");
  // The number's text ends at its comma, null's at the root's brace.
  EXPECT_STREQ(jsonMemberText(parsed.root, "n"), "12");
  EXPECT_STREQ(jsonMemberText(parsed.root, "z"), "null");
}

TEST(SmallJsonTest, RootsAndStructure) {
  struct {
    const char* text;
    bool parses;
  } roots[] = {
      {" \n\t\f{}", true},  {"[]", true},     {"12", false},          {"\"s\"", false},
      {"true", false},      {"", false},      {"\v{}", false},        {"{} trailing", true},
      {"{\"a\" 1}", false}, {"{a:1}", false}, {"{\"a\":[1}}", false}, {"{\"a\":1", false},
      {"[1,,2]", true},
  };
  for (const auto& r : roots) EXPECT_EQ(Parsed(r.text).root != nullptr, r.parses) << r.text;

  Parsed empty(" {}");
  EXPECT_EQ(empty.root->kind, kJsonObject);
  EXPECT_EQ(empty.root->firstChild(), nullptr);
  EXPECT_EQ(Parsed("[]").root->kind, kJsonArray);

  Parsed commas("[1,,2]");
  ASSERT_EQ(Children(commas.root).size(), 2u);
  EXPECT_STREQ(Children(commas.root)[1]->leafText(), "2");

  Parsed noComma("{\"a\":1 \"b\":[true] \"a\":2}");
  std::vector<const JsonNode*> members = Children(noComma.root);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_STREQ(jsonMemberText(noComma.root, "a"), "1");  // the first of two
  const JsonNode* b = findJsonMember(noComma.root, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, kJsonArray);
  EXPECT_EQ(jsonMemberText(noComma.root, "b"), nullptr);     // a container has no text
  EXPECT_EQ(findJsonMember(b, ""), nullptr);                 // elements have no name
  EXPECT_EQ(findJsonMember(b->firstChild(), "x"), nullptr);  // a leaf is no container
  // Every open container's parent link is cleared when it closes.
  for (const JsonNode* m : members) EXPECT_TRUE(m->next == nullptr || m->next->name != nullptr);
  EXPECT_EQ(b->firstChild()->next, nullptr);
}

TEST(SmallJsonTest, NodeArrayBoundsTheValues) {
  // The root, four elements and the inner array's element: six nodes.
  const std::string text = "[1,[2],\"x\",{}]";
  EXPECT_NE(Parsed(text, 6).root, nullptr);
  EXPECT_EQ(Parsed(text, 5).root, nullptr);
  EXPECT_EQ(Parsed(text, 0).root, nullptr);

  // Deep nesting uses no stack: only nodes.
  constexpr int kDepth = 10000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "{\"a\":";
  deep += "1";
  for (int i = 0; i < kDepth; ++i) deep += "}";
  Parsed nested(deep, kDepth + 1);
  ASSERT_NE(nested.root, nullptr);
  const JsonNode* node = nested.root;
  int depth = 0;
  while (node->kind == kJsonObject) {
    node = findJsonMember(node, "a");
    ASSERT_NE(node, nullptr);
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_STREQ(node->leafText(), "1");
}

TEST(SmallJsonTest, DocumentSizesItsNodesFromTheText) {
  // The densest texts still fit the node count of their length.
  const char* dense[] = {"[1 2 3 4 5 6]", "[[][][][][]]", "[\"\"\"\"\"\"]", "{\"\":1,\"\":2}", "[0]"};
  for (const char* text : dense) {
    SmallJsonDocument document;
    EXPECT_NE(document.parse(text, strlen(text)), nullptr) << text;
  }
  // The bytes are copied up to the first NUL; the caller's buffer is kept.
  const char withNul[] = "{\"k\":\"v\"}\0garbage";
  SmallJsonDocument document;
  const JsonNode* root = document.parse(withNul, sizeof(withNul) - 1);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(jsonMemberText(root, "k"), "v");
  EXPECT_EQ(withNul[8], '}');
  EXPECT_EQ(document.parse(nullptr, 4), nullptr);
  EXPECT_EQ(document.root(), nullptr);
  EXPECT_EQ(jsonNodeCapacityFor(0), 1u);
}

TEST(SmallJsonTest, DocumentTreesSpanManyNodeBlocks) {
  // Long texts, one reused document: every value is where the text put it
  // (siblings and parents linked across the blocks the nodes come from).
  SmallJsonDocument document;
  constexpr int kElements = 20000;
  std::string wide = "[";
  for (int i = 0; i < kElements; ++i) wide += (i == 0 ? "{\"i\":" : ",{\"i\":") + std::to_string(i) + "}";
  wide += "]";
  const JsonNode* root = document.parse(wide.data(), wide.size());
  ASSERT_NE(root, nullptr);
  int count = 0;
  for (const JsonNode* e = root->firstChild(); e != nullptr; e = e->next, ++count) {
    ASSERT_STREQ(jsonMemberText(e, "i"), std::to_string(count).c_str());
  }
  EXPECT_EQ(count, kElements);

  constexpr int kDepth = 5000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "[";
  deep += "7";
  for (int i = 0; i < kDepth; ++i) deep += "],1";
  deep = deep.substr(0, deep.size() - 2);
  root = document.parse(deep.data(), deep.size());
  ASSERT_NE(root, nullptr);
  const JsonNode* node = root;
  for (int depth = 1; depth < kDepth; ++depth) {
    node = node->firstChild();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->kind, kJsonArray);
    ASSERT_NE(node->next, nullptr);  // the 1 after it
    EXPECT_STREQ(node->next->leafText(), "1");
  }
  EXPECT_STREQ(node->firstChild()->leafText(), "7");

  // Texts as dense as their length allows, around the block sizes: all of
  // the nodes their length grants are handed out, and no more.
  for (int k : {62, 63, 64, 65, 190, 191, 192, 4000}) {
    std::string dense = "[";
    for (int i = 0; i < k; ++i) dense += "[]";
    dense += "]";
    root = document.parse(dense.data(), dense.size());
    ASSERT_NE(root, nullptr) << k;
    int children = 0;
    for (const JsonNode* e = root->firstChild(); e != nullptr; e = e->next) ++children;
    EXPECT_EQ(children, k);
  }
}

}  // namespace
}  // namespace orvo_common
