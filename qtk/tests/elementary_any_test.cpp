/*
 * Checks how an ElementaryAny frees, copies and reads what it holds. The first tests write tag and
 * payload by hand, which lets them set up shared holders, objects, custom types and unknown tags;
 * later ones go through the setters, assign and the typed readers, and the last group mixes both.
 * ExpectEmpty fixes the one empty form that the emptying paths are held to. The custom-type tests
 * share globals and a registry, so they zero the call counter before counting and unregister their
 * ids. Whether storage was really freed shows only under a sanitizer.
 */
#include "qtk/elementary_any.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Release, shared holders and custom types

ElementaryAny ElementaryTestText(const char* text) {
  // Without kSharedBit the payload is a heap std::string owned by this value alone, so it has to
  // come from new: Release frees it.
  ElementaryAny v;
  v.payload.ptr = new std::string(text);
  v.tag = ElementaryAny::kString;
  return v;
}

ElementaryAny ElementaryTestShared(ElementaryTextHolder* holder) {
  ElementaryAny v;
  // Takes one reference per value built. A new holder already counts 1, so a caller that keeps no
  // reference of its own must store 0 first.
  holder->ref_count.fetch_add(1);
  v.payload.ptr = holder;
  v.tag = ElementaryAny::kString | ElementaryAny::kSharedBit;
  return v;
}

void ExpectEmpty(const ElementaryAny& v) {
  // Empty means that only bit 31 of the tag is set and the custom id is 0. The payload is not
  // compared.
  EXPECT_EQ(v.tag, 0x80000000u);
  EXPECT_EQ(v.custom_type_id, 0u);
  EXPECT_TRUE(v.IsEmpty());
}

TEST(ElementaryAnyTest, ScalarsAndEmptyValuesAreLeftAlone) {
  ElementaryAny scalar;
  scalar.payload.i64 = -12345;
  // This tag owns nothing, so Release must keep both tag and payload. Taken as a pointer, -12345
  // would be a bad address to free.
  scalar.tag = 3;
  ElementaryAny::Release(&scalar);
  EXPECT_EQ(scalar.tag, 3u);
  EXPECT_EQ(scalar.payload.i64, -12345);

  ElementaryAny empty;
  ElementaryAny::Release(&empty);
  ExpectEmpty(empty);
  // Null is accepted and ignored; returning from the call is the whole check.
  ElementaryAny::Release(nullptr);
}

TEST(ElementaryAnyTest, OwnedTextIsFreed) {
  // The text exceeds the usual small-string buffer, so the string has a heap block of its own and
  // skipping its destructor would leak.
  ElementaryAny v = ElementaryTestText("a text long enough to live on the heap");
  ElementaryAny::Release(&v);
  ExpectEmpty(v);
  ElementaryAny::Release(&v);  // already empty: nothing happens
  ExpectEmpty(v);
}

TEST(ElementaryAnyTest, SharedTextHolderFreedByLastCopy) {
  ElementaryTextHolder* holder = new ElementaryTextHolder;
  // The count goes from 0 to 1 for a and to 2 for b. Left at its initial 1 it would reach 3, and
  // two releases would not free the holder.
  holder->ref_count.store(0);
  holder->text = "shared text that is long enough for the heap";
  ElementaryAny a = ElementaryTestShared(holder);
  ElementaryAny b = ElementaryTestShared(holder);
  ASSERT_EQ(holder->ref_count.load(), 2);

  ElementaryAny::Release(&a);
  EXPECT_EQ(holder->ref_count.load(), 1);
  // Reading through the raw pointer is valid only because b still holds a reference.
  EXPECT_EQ(holder->text, "shared text that is long enough for the heap");
  ExpectEmpty(a);
  // Releasing the same copy again must not take the other copy's reference.
  ElementaryAny::Release(&a);
  // The first Release made a empty, so the second finds no holder to count down. Otherwise the
  // count would reach 0 here and b would point to freed memory.
  EXPECT_EQ(holder->ref_count.load(), 1);

  ElementaryAny::Release(&b);  // frees the holder (the sanitizer checks)
  ExpectEmpty(b);
}

TEST(ElementaryAnyTest, SharedObjectHolderFreesItsBuffer) {
  ElementaryObjectHolder* holder = new ElementaryObjectHolder;
  // No reference is added for the value: it takes over the one the holder is constructed with, so
  // a single Release has to free holder and buffer.
  ASSERT_TRUE(holder->buffer.Assign("bytes", 5));
  ElementaryAny v;
  v.payload.ptr = holder;
  v.tag = ElementaryAny::kObject | ElementaryAny::kSharedBit;
  ElementaryAny::Release(&v);
  ExpectEmpty(v);
}

// Records the call and frees nothing, so a test can keep the object on the stack and read the
// count afterwards. The address in seen may outlive its value: compare it, but do not follow it.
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
  v.tag = ElementaryAny::kObject;
  ElementaryAny::Release(&v);
  EXPECT_EQ(object.released, 1);
  EXPECT_EQ(object.seen, &v);
  // ReleaseValue above leaves the value untouched, so it is Release itself that empties it.
  ExpectEmpty(v);
}

// The callback is a free function that receives only the value, so it reports through globals.
int g_elementary_custom_calls = 0;
uint64_t g_elementary_custom_seen_id = 0;
void ElementaryTestCustomRelease(ElementaryAny* value) {
  ++g_elementary_custom_calls;
  // The id can be read here because the callback runs before Release resets custom_type_id to 0.
  g_elementary_custom_seen_id = value->custom_type_id;
}

TEST(ElementaryAnyTest, CustomTypesGoThroughTheRegistry) {
  g_elementary_custom_calls = 0;
  // Id 0 cannot be registered; it is the id an empty value carries.
  EXPECT_FALSE(ElementaryAny::RegisterCustomType(0, {&ElementaryTestCustomRelease}));
  ASSERT_TRUE(ElementaryAny::RegisterCustomType(77, {&ElementaryTestCustomRelease}));

  // 77 is registered, 78 is not and 0 cannot be. An id without a callback leads to no call, yet
  // the value must still end up empty.
  struct Case {
    uint64_t id;
    int calls;
  } cases[] = {{77, 1}, {78, 0}, {0, 0}};
  for (const Case& c : cases) {
    g_elementary_custom_calls = 0;
    ElementaryAny v;
    // This is no real address, so Release must neither follow nor free it on its own.
    v.payload.u64 = 0x1234;
    v.tag = ElementaryAny::kCustom;
    v.custom_type_id = c.id;
    ElementaryAny::Release(&v);
    EXPECT_EQ(g_elementary_custom_calls, c.calls) << c.id;
    // The seen id survives from an earlier row, so it means something only when this row made a
    // call.
    if (c.calls) {
      EXPECT_EQ(g_elementary_custom_seen_id, c.id);
    }
    ExpectEmpty(v);
  }

  // From here 77 behaves as 78 did above: no call, but still emptied.
  ElementaryAny::UnregisterCustomType(77);
  g_elementary_custom_calls = 0;
  ElementaryAny v;
  v.tag = ElementaryAny::kCustom;
  v.custom_type_id = 77;
  ElementaryAny::Release(&v);
  EXPECT_EQ(g_elementary_custom_calls, 0);
  ExpectEmpty(v);
}

TEST(ElementaryAnyTest, UnknownStorageTypesAreEmptied) {
  ElementaryAny v;
  v.payload.u64 = 99;
  // Unlike the scalar tag earlier, a tag that Release does not know is not kept: the value is
  // emptied, and its leftover id 5 goes too.
  v.tag = 40;
  v.custom_type_id = 5;
  ElementaryAny::Release(&v);
  ExpectEmpty(v);
}

// ---------------------------------------------------------------------------
// Values with setters, copies and typed readers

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
  // The old array and its elements are dropped and the text is duplicated, so the later change to
  // source cannot reach target.
  target.assign(source);
  source.setString("changed");
  std::string read;
  ASSERT_TRUE(target.asString(&read));
  EXPECT_EQ(read, "first");
  // array() returns null once the value holds another kind, so test it before use.
  EXPECT_EQ(target.array(), nullptr);
}

TEST(ElementaryAnyTest, BlobCopiesViewTheSameBytes) {
  const char bytes[] = "blob-bytes";
  const void* data = nullptr;
  size_t length = 0;
  {
    ElementaryAny view;
    // Only pointer and length are kept, so the bytes must outlive view and copy. The length is 11:
    // ten characters and the closing zero.
    view.setBlob(bytes, sizeof(bytes));
    ElementaryAny copy(view);
    view.reset();  // frees nothing: ASan would report a bad free
    ASSERT_TRUE(copy.asBlob(&data, &length));
  }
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
  // innerMap goes in twice, once inside list and once directly. Copies that shared storage would
  // free it more than once.
  outer.setMap({{"list", list}, {"map", innerMap}});

  ElementaryAny copy(outer);
  outer.reset();  // the copy owns its own storage
  ASSERT_NE(copy.map(), nullptr);
  const ElementaryAny& copiedList = copy.map()->at("list");
  ASSERT_NE(copiedList.array(), nullptr);
  ASSERT_EQ(copiedList.array()->size(), 2u);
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
    // Source and target are the same object, so freeing the old storage before copying would lose
    // the contents.
    v.assign(v);
    ElementaryAny& alias = v;
    v = alias;
    // The kind alone would not reveal lost contents, so text and array are read back after the
    // loop.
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
  list.assign(list.array()->at(0));  // the source lives inside the target
  std::string text;
  ASSERT_TRUE(list.asString(&text));
  EXPECT_EQ(text, "inner");
}

TEST(ElementaryAnyTest, TypedReadOfAnotherKindIsRefused) {
  ElementaryAny null;
  null.setNull();
  // The outputs start with recognisable values, so a refused read that still wrote to one would
  // show.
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
  // Kinds are not converted, even where the number would fit: 7 held as int64 is not readable as
  // int32.
  EXPECT_FALSE(Int(7).asInt32(&narrow));
  EXPECT_EQ(i, 42);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(s, "kept");
  EXPECT_EQ(length, 3u);
}

// ---------------------------------------------------------------------------
// Both together: release of the setters' kinds, copies of held values

TEST(ElementaryAnyTest, ReleaseFreesOwnedKindsAndLeavesScalarsAndViews) {
  static const char kBytes[] = "view";
  // Rows with emptied false own nothing and must come through unchanged. "text without storage"
  // sets only the tag, so Release must cope with a kString that has no string behind it.
  struct Case {
    const char* name;
    std::function<void(ElementaryAny*)> build;
    bool emptied;
  } cases[] = {
      {"null", [](ElementaryAny* v) { v->setNull(); }, false},
      {"int32", [](ElementaryAny* v) { v->setInt32(-7); }, false},
      {"blob view", [](ElementaryAny* v) { v->setBlob(kBytes, sizeof(kBytes)); }, false},
      {"text", [](ElementaryAny* v) { v->setString("a text long enough to live on the heap"); }, true},
      {"text without storage", [](ElementaryAny* v) { v->tag = ElementaryAny::kString; }, true},
      {"array",
       [](ElementaryAny* v) {
         v->setArray({Text("a"), Int(1)});
       },
       true},
      {"map of arrays",
       [](ElementaryAny* v) {
         ElementaryAny inner;
         inner.setArray({Text("deep")});
         v->setMap({{"k", inner}});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementaryAny value;
    c.build(&value);
    // Both are saved before Release so that scalars and views can be compared bit for bit.
    const uint32_t tag = value.tag;
    const uint64_t bits = value.payload.u64;
    ElementaryAny::Release(&value);  // the sanitizer checks that owned storage is freed
    if (c.emptied) {
      ExpectEmpty(value);
    } else {
      EXPECT_EQ(value.tag, tag);
      EXPECT_EQ(value.payload.u64, bits);
    }
  }
}

TEST(ElementaryAnyTest, EmptyHasOneFormEverywhere) {
  ElementaryAny fresh;
  ElementaryAny reset = Text("x");
  reset.reset();
  ElementaryAny source = Text("y");
  // The source of a move must end in the exact empty form, not just in some valid state.
  ElementaryAny taken(std::move(source));
  ElementaryAny released = Text("z");
  ElementaryAny::Release(&released);
  ElementaryAny copiedEmpty(fresh);
  for (const ElementaryAny* v : {&fresh, &reset, &source, &released, &copiedEmpty}) {
    ExpectEmpty(*v);
    EXPECT_EQ(v->kind(), ElementaryAny::kEmpty);
  }
  std::string text;
  EXPECT_TRUE(taken.asString(&text));
  EXPECT_EQ(text, "y");
}

TEST(ElementaryAnyTest, CopiesOfSharedTextObjectsAndCustomValues) {
  // A shared text copies into text of the copy's own.
  ElementaryTextHolder* holder = new ElementaryTextHolder;  // count 1: `shared` holds it
  holder->text = "shared text that is long enough for the heap";
  ElementaryAny shared;
  shared.payload.ptr = holder;
  shared.tag = ElementaryAny::kString | ElementaryAny::kSharedBit;
  ElementaryAny copy(shared);
  EXPECT_FALSE(copy.IsShared());
  ElementaryAny::Release(&shared);  // frees the holder
  std::string text;
  ASSERT_TRUE(copy.asString(&text));
  EXPECT_EQ(text, "shared text that is long enough for the heap");

  // An object value is released once, by its own value: copies are empty.
  CountingObject object;
  {
    ElementaryAny owner;
    owner.payload.ptr = &object;
    owner.tag = ElementaryAny::kObject;
    // If copies kept the pointer, the three values in this block would each release the object,
    // giving 3 instead of 1.
    ElementaryAny objectCopy(owner);
    ElementaryAny assigned = Text("replaced");
    // The target still loses its old text: it ends up empty, not "replaced".
    assigned = owner;
    ExpectEmpty(objectCopy);
    ExpectEmpty(assigned);
  }
  EXPECT_EQ(object.released, 1);

  // Likewise a custom value: its release callback runs once.
  ASSERT_TRUE(ElementaryAny::RegisterCustomType(91, {&ElementaryTestCustomRelease}));
  g_elementary_custom_calls = 0;
  {
    ElementaryAny custom;
    custom.tag = ElementaryAny::kCustom;
    custom.custom_type_id = 91;
    ElementaryAny customCopy(custom);
    ExpectEmpty(customCopy);
  }
  // No explicit Release was made: the destructor of custom ran the callback, and the empty copy
  // added no call.
  EXPECT_EQ(g_elementary_custom_calls, 1);
  ElementaryAny::UnregisterCustomType(91);
}

}  // namespace
