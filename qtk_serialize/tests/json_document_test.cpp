#include "qtk_serialize/json_document.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string JsonDocumentText(const qtk::JsonDocument& doc) {
  qtk::JsonDocument::Text holder;
  doc.ToText(&holder);
  std::string result = holder.text != nullptr ? holder.text : "<null>";
  qtk::JsonDocument::FreeText(&holder);
  EXPECT_EQ(holder.text, nullptr);
  return result;
}

TEST(JsonDocument, LookupsWithDefaults) {
  qtk::JsonDocument doc(
      "{\"Big\":4611686018427387905,\"f\":2.75,\"s\":\"str\",\"t\":true,\"one\":1,\"o\":{},\"n\":null}");
  EXPECT_EQ(doc.GetInt64("big", -1), 4611686018427387905);  // 2^62 + 1, case-insensitive key
  EXPECT_EQ(doc.GetInt64("f", -1), 2);
  EXPECT_EQ(doc.GetInt64("s", -1), 0);  // present but a string: 0, not the default
  EXPECT_EQ(doc.GetInt64("o", -1), 0);
  EXPECT_EQ(doc.GetInt64("t", -1), 1);
  EXPECT_EQ(doc.GetInt64("missing", -1), -1);
  EXPECT_EQ(doc.GetDouble("f", -1), 2.75);
  EXPECT_EQ(doc.GetDouble("s", -1), 0.0);
  EXPECT_EQ(doc.GetDouble("missing", -1.5), -1.5);
  EXPECT_STREQ(doc.GetString("S"), "str");
  EXPECT_EQ(doc.GetString("f"), nullptr);
  EXPECT_EQ(doc.GetString("missing"), nullptr);
  EXPECT_TRUE(doc.GetBool("t", false));
  EXPECT_FALSE(doc.GetBool("one", true));  // a number is not true
  EXPECT_FALSE(doc.GetBool("n", true));
  EXPECT_TRUE(doc.GetBool("missing", true));
  EXPECT_EQ(doc.GetInt64(nullptr, -1), 0);  // the document's own node (an object)
  doc.Release();
  EXPECT_EQ(doc.Root(), nullptr);
  EXPECT_EQ(doc.GetInt64("big", -7), -7);  // no node: defaults
  EXPECT_EQ(JsonDocumentText(doc), "<null>");
  doc.Release();  // twice is harmless
}

TEST(JsonDocument, ParsingFailures) {
  EXPECT_EQ(qtk::JsonDocument::Parse("{\"a\":"), nullptr);
  EXPECT_EQ(qtk::JsonDocument::Parse(""), nullptr);
  EXPECT_EQ(qtk::JsonDocument::Parse(nullptr), nullptr);
  qtk::JsonDocument fallback("[1,2");
  EXPECT_EQ(JsonDocumentText(fallback), "{}");
  fallback.Release();

  // A \u0000 escape cannot be kept in a C string: refused, never a shorter
  // string or another key.
  EXPECT_EQ(qtk::JsonDocument::Parse(R"(["\u0000"])"), nullptr);
  EXPECT_EQ(qtk::JsonDocument::Parse(R"({"foo\u0000bar":42})"), nullptr);
  qtk::JsonDocument refused(R"({"foo\u0000bar":42})");
  EXPECT_EQ(refused.GetInt64("foo", -1), -1);
  EXPECT_EQ(JsonDocumentText(refused), "{}");
  refused.Release();

  qtk::JsonDocument* parsed = qtk::JsonDocument::Parse("[5] trailing");
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(JsonDocumentText(*parsed), "[5]");
  parsed->Release();
  delete parsed;
}

TEST(JsonDocument, BuildingAppendsAndPrintsCompactly) {
  qtk::JsonDocument doc;
  doc.SetInt64("id", (int64_t{1} << 53) + 1);
  doc.SetInt64("id", INT64_MIN);  // same key twice: two members
  doc.SetDouble("d", 0.5);
  doc.SetBool("b", false);
  doc.SetString("s", "a\"b\n");
  doc.SetString("none", nullptr);
  doc.SetString(nullptr, "x");
  qtk::JsonDocument arr = doc.AddArray("arr");
  arr.SetInt64(nullptr, 7);  // arrays take elements without keys
  qtk::JsonDocument element = arr.AppendObject();
  element.SetString("k", "v");
  qtk::JsonDocument obj = doc.AddObject("obj");
  EXPECT_EQ(obj.AppendObject().Root(), nullptr);  // objects take no keyless elements
  obj.SetBool(nullptr, true);                     // nor keyless members
  EXPECT_EQ(JsonDocumentText(doc),
            "{\"id\":9007199254740993,\"id\":-9223372036854775808,\"d\":0.5,\"b\":false,"
            "\"s\":\"a\\\"b\\n\",\"arr\":[7,{\"k\":\"v\"}],\"obj\":{}}");
  EXPECT_EQ(doc.GetInt64("ID", 0), (int64_t{1} << 53) + 1);  // first match
  EXPECT_EQ(JsonDocumentText(arr), "[7,{\"k\":\"v\"}]");

  // Releasing borrowed documents leaves the tree alone.
  arr.Release();
  element.Release();
  EXPECT_NE(arr.Root(), nullptr);
  doc.Release();

  qtk::JsonDocument empty(nullptr, false);
  empty.SetInt64("x", 1);
  EXPECT_EQ(empty.AddObject("o").Root(), nullptr);
  EXPECT_EQ(JsonDocumentText(empty), "<null>");
}

TEST(JsonDocument, AddChildMovesOwnership) {
  qtk::JsonDocument parent;
  qtk::JsonDocument child("{\"x\":1}");
  parent.AddChild("c", &child);
  child.Release();  // now borrowed: the subtree stays
  EXPECT_NE(child.Root(), nullptr);
  EXPECT_EQ(JsonDocumentText(parent), "{\"c\":{\"x\":1}}");
  parent.Release();  // frees both (ASan reports leaks or double frees)

  // A borrowed node still belongs to its tree and cannot be moved; neither
  // can a tree be moved under one of its own nodes.
  qtk::JsonDocument a;
  qtk::JsonDocument b;
  qtk::JsonDocument inner = b.AddObject("inner");
  a.AddChild("stolen", &inner);
  inner.AddChild("self", &b);
  a.AddChild("self", &a);
  EXPECT_EQ(JsonDocumentText(a), "{}");
  EXPECT_EQ(JsonDocumentText(b), "{\"inner\":{}}");
  qtk::JsonDocument missing(nullptr, false);
  a.AddChild("m", &missing);
  a.AddChild("m", nullptr);
  EXPECT_EQ(JsonDocumentText(a), "{}");
  a.Release();
  b.Release();
}

}  // namespace
