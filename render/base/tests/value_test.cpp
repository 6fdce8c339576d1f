/*
 * Pins down the storage rules of tagged values and value lists by comparing tags, bytes and
 * payload addresses. The address checks tell inline storage from a heap block: inline bytes start
 * at the address of the value itself, and a reused block keeps its address. Several tests look at
 * the state after Clear or FreePayload, where the tag still gives a large size but the block is
 * gone. Two of the list tests store strings longer than 8 bytes, so that copying and deletion deal
 * with heap blocks too.
 */
#include "render/base/value.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

TEST(ValueTest, DefaultIsEmpty) {
  vitrel::Value v;
  // 27 << 26 is 0x6C000000, so the tag holds the kind alone and the size bits are zero.
  EXPECT_EQ(v.GetTag(), 0x6C000000u);
  EXPECT_EQ(v.GetKind(), 27u);
  EXPECT_EQ(v.GetSize(), 0u);
  EXPECT_TRUE(v.IsEmpty());
}

TEST(ValueTest, KindsAndSizesRoundTrip) {
  struct Case {
    uint32_t kind;
    uint32_t size;
  };
  // Sizes 8 and 9 of kind 14 sit on either side of the inline limit. Kind 0 with size 0 gives a
  // tag of zero, which is not the empty value's tag.
  const Case cases[] = {{5, 4},   {7, 8},   {8, 8},     {9, 4},  {14, 0}, {14, 8},    {14, 9},
                        {22, 16}, {20, 24}, {13, 1000}, {63, 3}, {0, 0},  {12, 70000}};
  for (const Case& c : cases) {
    std::string bytes(c.size, '\0');
    for (uint32_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    vitrel::Value v;
    ASSERT_TRUE(v.SetBytes(bytes.data(), c.size, c.kind));
    EXPECT_EQ(v.GetKind(), c.kind);
    EXPECT_EQ(v.GetSize(), c.size);
    // Kind 14 with 9 bytes gives 0x38000000 | 9 = 0x38000009.
    EXPECT_EQ(v.GetTag(), c.kind << 26 | c.size);
    if (c.size > 0) {
      EXPECT_EQ(memcmp(v.Data(), bytes.data(), c.size), 0) << c.kind << "/" << c.size;
    }
    vitrel::Value copy(v);
    EXPECT_TRUE(copy.Equals(v));
  }
}

TEST(ValueTest, TagOverflowIsRefused) {
  // A size beyond 26 bits would spill into the kind; a kind beyond 6 bits
  // would be cut.
  vitrel::Value v;
  v.SetInt32(42);
  char byte = 0;
  // Only one byte stands behind the pointer while the size asked for is 67,108,864, so the refusal
  // has to come before the source is read.
  EXPECT_FALSE(v.SetBytes(&byte, vitrel::kValueSizeMask + 1, 13));
  EXPECT_FALSE(v.SetBytes(&byte, 1, 64));
  EXPECT_EQ(v.AsInt32(), 42);
  EXPECT_EQ(v.GetKind(), 5u);
}

TEST(ValueTest, InlineAndHeapStorage) {
  vitrel::Value v;
  const char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  v.SetBytes(eight, 8, 13);
  EXPECT_EQ(v.Data(), static_cast<const void*>(&v));  // inline payload
  const char sixteen[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  v.SetBytes(sixteen, 16, 13);
  const void* block = v.Data();
  EXPECT_NE(block, static_cast<const void*>(&v));
  // A shorter heap value reuses the block, zeroing the old bytes first.
  const char nine[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  v.SetBytes(nine, 9, 12);
  EXPECT_EQ(v.Data(), block);
  EXPECT_EQ(memcmp(block, nine, 9), 0);
  // Byte 15 held 16 in the old value and lies past the 9 new bytes, so it shows the zeroing.
  EXPECT_EQ(static_cast<const char*>(block)[15], 0);
  EXPECT_EQ(v.GetKind(), 12u);
  // Back to inline storage (the block is freed; ASan checks the leak).
  v.SetBytes(eight, 5, 13);
  EXPECT_EQ(v.Data(), static_cast<const void*>(&v));
  EXPECT_EQ(v.GetSize(), 5u);
  EXPECT_EQ(memcmp(v.Data(), eight, 5), 0);
}

TEST(ValueTest, CopyOwnsItsBlock) {
  const char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  vitrel::Value source;
  source.SetBytes(twelve, 12, 13);
  vitrel::Value target;
  target = source;
  EXPECT_NE(target.Data(), source.Data());
  source.Clear();
  EXPECT_EQ(source.GetSize(), 12u);  // Clear keeps the tag
  // The size of 12 still sends Data to the heap pointer, which is now null.
  EXPECT_EQ(source.Data(), nullptr);
  EXPECT_EQ(memcmp(target.Data(), twelve, 12), 0);
  vitrel::Value& alias = target;
  target = alias;  // self-assignment keeps the value
  EXPECT_EQ(memcmp(target.Data(), twelve, 12), 0);
}

TEST(ValueTest, SetBytesAfterClearMakesANewBlock) {
  // Clear leaves the tag's size but no block: it must not be reused.
  const char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  vitrel::Value v;
  v.SetBytes(twelve, 12, 13);
  v.Clear();
  // The old tag says 12 bytes, enough for 10, so the size alone would pick reuse; the null block
  // pointer is what forces a new allocation.
  ASSERT_TRUE(v.SetBytes(twelve, 10, 13));
  ASSERT_NE(v.Data(), nullptr);
  EXPECT_EQ(memcmp(v.Data(), twelve, 10), 0);

  // Copying a cleared large value gives zeros, not uninitialised bytes.
  vitrel::Value cleared;
  cleared.SetBytes(twelve, 12, 13);
  cleared.Clear();
  vitrel::Value copy(cleared);
  ASSERT_NE(copy.Data(), nullptr);
  const char zeros[12] = {};
  EXPECT_EQ(memcmp(copy.Data(), zeros, 12), 0);
}

TEST(ValueTest, FreePayloadFreesOnlyHeapBlocks) {
  vitrel::Value heap;
  heap.SetString("more than eight bytes");
  heap.FreePayload();
  EXPECT_EQ(heap.Data(), nullptr);
  EXPECT_EQ(heap.ToString(), "");
  heap.FreePayload();  // nothing left to free
  // Inline bytes are no pointer: they are zeroed, never freed.
  vitrel::Value small;
  small.SetInt64(0x1234567890);
  small.FreePayload();
  EXPECT_EQ(small.AsInt64(), 0);
}

TEST(ValueTest, TypedReadersCheckTheKind) {
  vitrel::Value v;
  v.SetFloat(1.5f);
  EXPECT_EQ(v.AsFloat(), 1.5f);
  // The four bytes of 1.5f are still there, but kind 9 is not kind 5, so the reader gives 0 and
  // not the float's bit pattern.
  EXPECT_EQ(v.AsInt32(), 0);
  v.SetInt32(-7);
  EXPECT_EQ(v.AsInt32(), -7);
  EXPECT_EQ(v.AsFloat(), 0.0f);
  // Bit 40 lies in the upper 32 bits, so both payload halves have to survive.
  v.SetInt64(int64_t{1} << 40);
  EXPECT_EQ(v.AsInt64(), int64_t{1} << 40);
  int x = 0;
  v.SetPointer(&x);
  EXPECT_EQ(v.AsPointer(), &x);
  EXPECT_EQ(v.ToString(), "");
  v.SetString("hello, longer than eight");
  EXPECT_EQ(v.GetKind(), 14u);
  EXPECT_EQ(v.ToString(), "hello, longer than eight");
  v.SetString("short");
  EXPECT_EQ(v.ToString(), "short");
  EXPECT_EQ(v.AsPointer(), nullptr);
}

TEST(VariantsTest, InlineThenHeap) {
  vitrel::Variants list;
  EXPECT_EQ(list.GetId(), -1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Get(0), nullptr);
  for (int i = 0; i < 4; ++i) {
    vitrel::Value v;
    // Lengths 10 to 13 put these strings in heap blocks, and `v` dies at the end of its round, so
    // the later reads prove that the list holds copies.
    v.SetString(std::string(10 + i, static_cast<char>('a' + i)));
    EXPECT_TRUE(list.Add(v));
  }
  EXPECT_EQ(list.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Get(i)->ToString(), std::string(10 + i, static_cast<char>('a' + i)));
  // Values 0..2 inline, value 3 elsewhere.
  const char* self = reinterpret_cast<const char*>(&list);
  const char* third = reinterpret_cast<const char*>(list.Get(2));
  const char* fourth = reinterpret_cast<const char*>(list.Get(3));
  EXPECT_TRUE(third > self && third < self + sizeof list);
  EXPECT_FALSE(fourth > self && fourth < self + sizeof list);
  EXPECT_EQ(list.Get(4), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
}

TEST(VariantsTest, CountStopsAtSixteenBits) {
  vitrel::Variants list;
  vitrel::Value v;
  v.SetInt32(1);
  // Three values go inline and 32,764 into the vector, so index 32766 below is the vector's last
  // slot, 32763.
  for (int i = 0; i < vitrel::Variants::kMaxCount; ++i) ASSERT_TRUE(list.Add(v));
  EXPECT_FALSE(list.Add(v));
  EXPECT_EQ(list.Count(), 32767);
  EXPECT_EQ(list.Get(32766)->AsInt32(), 1);
}

TEST(VariantsTest, SharedListIsDeletedWithLastOwner) {
  qtk::shared_ptr<vitrel::Variants> shared = vitrel::Variants::MakeShared(new vitrel::Variants());
  vitrel::Value v;
  v.SetString("a heap-held string value");
  shared->Add(v);
  qtk::shared_ptr<vitrel::Variants> other = shared;
  EXPECT_EQ(other.use_count(), 2);
  shared.reset();
  EXPECT_EQ(other->Get(0)->ToString(), "a heap-held string value");
  EXPECT_FALSE(vitrel::Variants::MakeShared(nullptr));
}

}  // namespace
