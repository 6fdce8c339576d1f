/*
 * Checks the ownership rules of a value that can hold several kinds. Text, arrays and maps are
 * copied deeply, while a blob is only a view of the caller's bytes. Typed reads succeed for the
 * exact kind only and leave their outputs alone otherwise. Assignment has to survive a source that
 * is the target itself or lies inside it.
 */
#include "app/elementary_any.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvo_app {
namespace {

ElementaryAny Text(const std::string& s) {
  ElementaryAny v;
  v.setString(s);
  return v;
}

ElementaryAny Int(int64_t i) {
  ElementaryAny v;
  v.setInt64(i);
  return v;
}

TEST(ElementaryAnyTest, TextReplacingAnArrayIsAnIndependentCopy) {
  ElementaryAny target;
  target.setArray({Text("a"), Int(2)});
  ElementaryAny source = Text("first");
  target.assign(source);
  // Changing the source after the copy would show through if the two shared storage.
  source.setString("changed");
  std::string read;
  ASSERT_TRUE(target.asString(&read));
  EXPECT_EQ(read, "first");
  // The array accessor answers null once the value holds another kind.
  EXPECT_EQ(target.array(), nullptr);
}

TEST(ElementaryAnyTest, BlobCopiesViewTheSameBytes) {
  const char bytes[] = "blob-bytes";
  const void* data = nullptr;
  size_t length = 0;
  {
    ElementaryAny view;
    view.setBlob(bytes, sizeof(bytes));
    ElementaryAny copy(view);
    view.reset();  // frees nothing: ASan would report a bad free
    ASSERT_TRUE(copy.asBlob(&data, &length));
  }
  // Both values are gone by now, yet the pointer is valid because it is that of `bytes` itself;
  // the caller's buffer must outlive its views.
  EXPECT_EQ(data, bytes);
  EXPECT_EQ(length, sizeof(bytes));
}

TEST(ElementaryAnyTest, NestedMapsAndArraysCopyDeeply) {
  std::map<std::string, ElementaryAny> inner = {{"n", Int(5)}, {"t", Text("x")}};
  ElementaryAny innerMap;
  innerMap.setMap(inner);
  ElementaryAny list;
  list.setArray({innerMap, Text("y")});
  ElementaryAny outer;
  outer.setMap({{"list", list}, {"map", innerMap}});

  ElementaryAny copy(outer);
  outer.reset();  // the copy owns its own storage
  ASSERT_NE(copy.map(), nullptr);
  const ElementaryAny& copiedList = copy.map()->at("list");
  ASSERT_NE(copiedList.array(), nullptr);
  ASSERT_EQ(copiedList.array()->size(), 2u);
  // Two levels down, inside a map within an array, the data must still be the copy's own.
  const ElementaryAny& copiedInner = copiedList.array()->at(0);
  ASSERT_NE(copiedInner.map(), nullptr);
  int64_t n = 0;
  EXPECT_TRUE(copiedInner.map()->at("n").asInt64(&n));
  EXPECT_EQ(n, 5);
}

TEST(ElementaryAnyTest, SelfAssignmentKeepsEveryKind) {
  const char bytes[] = "b";
  std::vector<ElementaryAny> values(6);
  values[0].setNull();
  values[1].setChar('c');
  values[2].setDouble(2.5);
  values[3] = Text("text");
  values[4].setBlob(bytes, 1);
  values[5].setArray({Text("a")});
  for (ElementaryAny& v : values) {
    const ElementaryAny::Kind before = v.kind();
    // Releasing the old content before copying would destroy the source here; the line below
    // checks the same for operator=.
    v.assign(v);
    ElementaryAny& alias = v;
    v = alias;
    EXPECT_EQ(v.kind(), before);
  }
  std::string text;
  EXPECT_TRUE(values[3].asString(&text));
  EXPECT_EQ(text, "text");
  ASSERT_NE(values[5].array(), nullptr);
  EXPECT_EQ(values[5].array()->size(), 1u);
}

TEST(ElementaryAnyTest, AssigningAnElementOfItsOwnArray) {
  ElementaryAny list;
  list.setArray({Text("inner"), Int(1)});
  // The element must be copied out before the array that holds it is freed.
  list.assign(list.array()->at(0));  // the source lives inside the target
  std::string text;
  ASSERT_TRUE(list.asString(&text));
  EXPECT_EQ(text, "inner");
}

TEST(ElementaryAnyTest, TypedReadOfAnotherKindIsRefused) {
  ElementaryAny null;
  null.setNull();
  int64_t i = 42;
  double d = 1.5;
  std::string s = "kept";
  const void* data = nullptr;
  size_t length = 3;
  EXPECT_FALSE(null.asInt64(&i));
  EXPECT_FALSE(null.asDouble(&d));
  EXPECT_FALSE(null.asString(&s));
  EXPECT_FALSE(null.asBlob(&data, &length));
  EXPECT_FALSE(Int(7).asDouble(&d));
  int32_t narrow = 0;
  // 7 would fit, but a 64-bit integer is not narrowed: the kind has to match.
  EXPECT_FALSE(Int(7).asInt32(&narrow));
  EXPECT_EQ(i, 42);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(s, "kept");
  EXPECT_EQ(length, 3u);
}

}  // namespace
}  // namespace orvo_app
