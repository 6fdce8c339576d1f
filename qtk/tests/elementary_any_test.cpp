#include "qtk/elementary_any.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ElementaryAny ElementaryTestText(const char* text) {
  ElementaryAny v;
  v.payload.ptr = new std::string(text);
  v.tag = ElementaryAny::kTypeText;
  return v;
}

ElementaryAny ElementaryTestShared(ElementaryTextHolder* holder) {
  ElementaryAny v;
  holder->ref_count.fetch_add(1);
  v.payload.ptr = holder;
  v.tag = ElementaryAny::kTypeText | ElementaryAny::kSharedBit;
  return v;
}

void ExpectEmpty(const ElementaryAny& v) {
  EXPECT_EQ(v.tag, 0x80000000u);
  EXPECT_EQ(v.custom_type_id, 0u);
  EXPECT_TRUE(v.IsEmpty());
}

TEST(ElementaryAnyTest, ScalarsAndEmptyValuesAreLeftAlone) {
  ElementaryAny scalar;
  scalar.payload.i64 = -12345;
  scalar.tag = 3;
  ElementaryAny::Release(&scalar);
  EXPECT_EQ(scalar.tag, 3u);
  EXPECT_EQ(scalar.payload.i64, -12345);

  ElementaryAny empty;
  ElementaryAny::Release(&empty);
  ExpectEmpty(empty);
  ElementaryAny::Release(nullptr);
}

TEST(ElementaryAnyTest, OwnedTextIsFreed) {
  ElementaryAny v = ElementaryTestText("a text long enough to live on the heap");
  ElementaryAny::Release(&v);
  ExpectEmpty(v);
  ElementaryAny::Release(&v);  // already empty: nothing happens
  ExpectEmpty(v);
}

TEST(ElementaryAnyTest, SharedTextHolderFreedByLastCopy) {
  ElementaryTextHolder* holder = new ElementaryTextHolder;
  holder->ref_count.store(0);
  holder->text = "shared text that is long enough for the heap";
  ElementaryAny a = ElementaryTestShared(holder);
  ElementaryAny b = ElementaryTestShared(holder);
  ASSERT_EQ(holder->ref_count.load(), 2);

  ElementaryAny::Release(&a);
  EXPECT_EQ(holder->ref_count.load(), 1);
  EXPECT_EQ(holder->text, "shared text that is long enough for the heap");
  ExpectEmpty(a);
  // Releasing the same copy again must not take the other copy's reference.
  ElementaryAny::Release(&a);
  EXPECT_EQ(holder->ref_count.load(), 1);

  ElementaryAny::Release(&b);  // frees the holder (the sanitizer checks)
  ExpectEmpty(b);
}

TEST(ElementaryAnyTest, SharedObjectHolderFreesItsBuffer) {
  ElementaryObjectHolder* holder = new ElementaryObjectHolder;
  ASSERT_TRUE(holder->buffer.Assign("bytes", 5));
  ElementaryAny v;
  v.payload.ptr = holder;
  v.tag = ElementaryAny::kTypeObject | ElementaryAny::kSharedBit;
  ElementaryAny::Release(&v);
  ExpectEmpty(v);
}

class CountingObject : public ElementaryObject {
 public:
  void ReleaseValue(ElementaryAny* value) override {
    ++released;
    seen = value;
  }
  int released = 0;
  ElementaryAny* seen = nullptr;
};

TEST(ElementaryAnyTest, OwnedObjectIsReleasedThroughItsFirstOperation) {
  CountingObject object;
  ElementaryAny v;
  v.payload.ptr = &object;
  v.tag = ElementaryAny::kTypeObject;
  ElementaryAny::Release(&v);
  EXPECT_EQ(object.released, 1);
  EXPECT_EQ(object.seen, &v);
  ExpectEmpty(v);
}

int g_elementary_custom_calls = 0;
uint64_t g_elementary_custom_seen_id = 0;
void ElementaryTestCustomRelease(ElementaryAny* value) {
  ++g_elementary_custom_calls;
  g_elementary_custom_seen_id = value->custom_type_id;
}

TEST(ElementaryAnyTest, CustomTypesGoThroughTheRegistry) {
  g_elementary_custom_calls = 0;
  EXPECT_FALSE(ElementaryAny::RegisterCustomType(0, {&ElementaryTestCustomRelease}));
  ASSERT_TRUE(ElementaryAny::RegisterCustomType(77, {&ElementaryTestCustomRelease}));

  struct Case {
    uint64_t id;
    int calls;
  } cases[] = {{77, 1}, {78, 0}, {0, 0}};
  for (const Case& c : cases) {
    g_elementary_custom_calls = 0;
    ElementaryAny v;
    v.payload.u64 = 0x1234;
    v.tag = ElementaryAny::kTypeCustom;
    v.custom_type_id = c.id;
    ElementaryAny::Release(&v);
    EXPECT_EQ(g_elementary_custom_calls, c.calls) << c.id;
    if (c.calls) {
      EXPECT_EQ(g_elementary_custom_seen_id, c.id);
    }
    ExpectEmpty(v);
  }

  ElementaryAny::UnregisterCustomType(77);
  g_elementary_custom_calls = 0;
  ElementaryAny v;
  v.tag = ElementaryAny::kTypeCustom;
  v.custom_type_id = 77;
  ElementaryAny::Release(&v);
  EXPECT_EQ(g_elementary_custom_calls, 0);
  ExpectEmpty(v);
}

TEST(ElementaryAnyTest, UnknownStorageTypesAreEmptied) {
  ElementaryAny v;
  v.payload.u64 = 99;
  v.tag = 40;
  v.custom_type_id = 5;
  ElementaryAny::Release(&v);
  ExpectEmpty(v);
}

}  // namespace
