#include "qtk/codec/data_block.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace vitrel {
namespace {

// A C-allocator copy of `text` (without terminator) for blocks to take over.
void* DataBlockTestMalloc(const char* text) {
  size_t n = strlen(text);
  void* p = malloc(n);
  memcpy(p, text, n);
  return p;
}

std::string DataBlockTestBytes(const DataBlock& b) {
  return b.data() == nullptr ? std::string() : std::string(static_cast<const char*>(b.data()), b.size());
}

// Borrowed bytes live on the stack: a block that freed them would make ASan
// stop the test. Taken-over bytes are never freed by the test: LeakSanitizer
// reports them if the block forgets them, ASan if it frees them twice.
TEST(DataBlockTest, AttachFollowsTheOwnershipMode) {
  char stack_bytes[] = "borrowed";
  {
    DataBlock borrowed(kDataBlockBorrow);
    ASSERT_TRUE(borrowed.Attach(stack_bytes, 8));
    EXPECT_EQ(borrowed.data(), stack_bytes);
    EXPECT_EQ(borrowed.size(), 8u);
    ASSERT_TRUE(borrowed.Attach(stack_bytes + 1, 3));  // releasing forgets, never frees
    EXPECT_EQ(DataBlockTestBytes(borrowed), "orr");
  }
  {
    DataBlock owner(kDataBlockTakeOver);
    void* first = DataBlockTestMalloc("first");
    ASSERT_TRUE(owner.Attach(first, 5));
    EXPECT_EQ(owner.data(), first);
    ASSERT_TRUE(owner.Attach(DataBlockTestMalloc("second"), 6));  // frees "first"
    EXPECT_EQ(DataBlockTestBytes(owner), "second");
  }  // frees "second"
  {
    DataBlock copy(kDataBlockCopy);
    ASSERT_TRUE(copy.Attach(stack_bytes, 8));
    EXPECT_NE(copy.data(), stack_bytes);
    stack_bytes[0] = 'X';
    EXPECT_EQ(DataBlockTestBytes(copy), "borrowed");
    EXPECT_EQ(static_cast<const char*>(copy.data())[8], '\0');
  }
}

TEST(DataBlockTest, AssignTakesOverBorrowsOrCopies) {
  char stack_bytes[] = "abcdef";
  {
    DataBlock b(kDataBlockTakeOver);
    void* src = DataBlockTestMalloc("taken");
    void* const original = src;
    uint32_t len = 5;
    ASSERT_TRUE(b.Assign(src, len));
    EXPECT_EQ(src, nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(b.data(), original);
    EXPECT_EQ(b.size(), 5u);
    // A second take-over frees what the block held (else LeakSanitizer).
    void* next = DataBlockTestMalloc("next");
    uint32_t next_len = 4;
    ASSERT_TRUE(b.Assign(next, next_len));
    EXPECT_EQ(DataBlockTestBytes(b), "next");
  }
  {
    DataBlock b(kDataBlockBorrow);
    void* src = stack_bytes;
    uint32_t len = 6;
    ASSERT_TRUE(b.Assign(src, len));
    EXPECT_EQ(src, stack_bytes);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(b.data(), stack_bytes);
  }
  {
    DataBlock b(kDataBlockCopy);
    void* src = stack_bytes;
    uint32_t len = 4;
    ASSERT_TRUE(b.Assign(src, len));
    EXPECT_EQ(src, stack_bytes);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(DataBlockTestBytes(b), "abcd");
    EXPECT_EQ(static_cast<const char*>(b.data())[4], '\0');
  }
}

TEST(DataBlockTest, FailedAssignLeavesBlockAndArgumentsUnchanged) {
  char stack_bytes[] = "keep";
  struct Case {
    int32_t mode;
    bool null_source;
    uint32_t length;
  } cases[] = {
      {kDataBlockCopy, true, 4},   // copy without source bytes
      {kDataBlockCopy, false, 0},  // copy of nothing
      {3, false, 4},               // unknown mode
      {-1, false, 4},
  };
  for (const Case& c : cases) {
    DataBlock b(c.mode);
    if (c.mode == kDataBlockCopy) {
      ASSERT_TRUE(b.Attach(stack_bytes, 4));
    }
    const void* before = b.data();
    void* src = c.null_source ? nullptr : stack_bytes;
    uint32_t len = c.length;
    EXPECT_FALSE(b.Assign(src, len)) << "mode " << c.mode << " length " << c.length;
    EXPECT_EQ(b.data(), before);
    EXPECT_EQ(src, c.null_source ? nullptr : static_cast<void*>(stack_bytes));
    EXPECT_EQ(len, c.length);
  }
}

TEST(DataBlockTest, ResizeKeepsBytesAndTerminatesAtSize) {
  // Reading index n is inside the allocation only when it is (n & ~3) + 4
  // bytes or more: ASan checks the bound.
  for (uint32_t n : {1u, 3u, 4u, 7u, 8u, 13u}) {
    DataBlock b(kDataBlockCopy);
    ASSERT_TRUE(b.Attach(const_cast<char*>("0123456789"), 2));
    ASSERT_TRUE(b.Resize(n)) << n;
    EXPECT_EQ(b.size(), n);
    const char* bytes = static_cast<const char*>(b.data());
    EXPECT_EQ(bytes[n], '\0') << n;
    EXPECT_EQ(bytes[0], '0');
    if (n >= 2) {
      EXPECT_EQ(bytes[1], '1');
    }
  }
  DataBlock taken(kDataBlockTakeOver);
  ASSERT_TRUE(taken.Attach(DataBlockTestMalloc("xy"), 2));
  ASSERT_TRUE(taken.Resize(9));
  EXPECT_EQ(static_cast<const char*>(taken.data())[9], '\0');
  EXPECT_EQ(memcmp(taken.data(), "xy", 2), 0);
}

TEST(DataBlockTest, ResizeRefusesBorrowedUnknownAndEmpty) {
  char stack_bytes[] = "abc";
  DataBlock borrowed(kDataBlockBorrow);
  ASSERT_TRUE(borrowed.Attach(stack_bytes, 3));
  EXPECT_FALSE(borrowed.Resize(8));
  EXPECT_EQ(borrowed.data(), stack_bytes);
  EXPECT_EQ(borrowed.size(), 3u);

  DataBlock unknown(5);
  EXPECT_FALSE(unknown.Resize(8));
  EXPECT_EQ(unknown.data(), nullptr);

  DataBlock owning(kDataBlockCopy);
  EXPECT_FALSE(owning.Resize(0));
  EXPECT_EQ(owning.data(), nullptr);
}

TEST(DataBlockTest, ReleaseKeepsTheMode) {
  char stack_bytes[] = "abc";
  for (int32_t mode : {kDataBlockBorrow, kDataBlockTakeOver, kDataBlockCopy}) {
    DataBlock b(mode);
    void* data = mode == kDataBlockTakeOver ? DataBlockTestMalloc("abc") : static_cast<void*>(stack_bytes);
    ASSERT_TRUE(b.Attach(data, 3));
    b.Release();
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.mode(), mode);
    b.Release();  // twice is harmless
  }
}

TEST(DataBlockTest, CopyConstructorMakesAnIndependentOwningCopy) {
  char stack_bytes[] = "shared";
  DataBlock borrowed(kDataBlockBorrow);
  ASSERT_TRUE(borrowed.Attach(stack_bytes, 6));
  DataBlock copy(borrowed);
  EXPECT_EQ(copy.mode(), kDataBlockCopy);
  EXPECT_NE(copy.data(), borrowed.data());
  EXPECT_EQ(DataBlockTestBytes(copy), "shared");
  EXPECT_EQ(static_cast<const char*>(copy.data())[6], '\0');

  DataBlock taken(kDataBlockTakeOver);
  ASSERT_TRUE(taken.Attach(DataBlockTestMalloc("own"), 3));
  {
    DataBlock second(taken);
    EXPECT_EQ(DataBlockTestBytes(second), "own");
  }  // frees only its own copy
  EXPECT_EQ(DataBlockTestBytes(taken), "own");

  for (int32_t mode : {kDataBlockBorrow, kDataBlockTakeOver, kDataBlockCopy}) {
    DataBlock empty(mode);
    DataBlock copy_of_empty(empty);
    EXPECT_EQ(copy_of_empty.data(), nullptr);
    EXPECT_EQ(copy_of_empty.size(), 0u);
  }
}

// Copying bytes that lie inside the block's own storage must read them before
// the old storage is freed (ASan reports a use after free otherwise).
TEST(DataBlockTest, AttachCopyFromOwnStorage) {
  DataBlock b(kDataBlockCopy);
  ASSERT_TRUE(b.Attach(const_cast<char*>("header:payload"), 14));
  ASSERT_TRUE(b.Attach(static_cast<char*>(b.data()) + 7, 7));
  EXPECT_EQ(DataBlockTestBytes(b), "payload");

  void* src = static_cast<char*>(b.data()) + 3;
  uint32_t len = 4;
  ASSERT_TRUE(b.Assign(src, len));
  EXPECT_EQ(DataBlockTestBytes(b), "load");
}

TEST(DataBlockTest, SetDataSwitchesModeAndFreesByTheOldMode) {
  char stack_bytes[] = "stack";
  DataBlock b(kDataBlockBorrow);
  ASSERT_TRUE(b.SetData(DataBlockTestMalloc("heap"), 4, kDataBlockTakeOver));
  EXPECT_EQ(b.mode(), kDataBlockTakeOver);
  EXPECT_EQ(DataBlockTestBytes(b), "heap");
  ASSERT_TRUE(b.SetData(stack_bytes, 5, kDataBlockBorrow));  // frees "heap"
  EXPECT_EQ(b.data(), stack_bytes);
  ASSERT_TRUE(b.SetData(stack_bytes, 5, kDataBlockCopy));  // forgets, never frees, the stack
  EXPECT_NE(b.data(), stack_bytes);
  EXPECT_EQ(DataBlockTestBytes(b), "stack");
  ASSERT_TRUE(b.SetData(stack_bytes, 2, kDataBlockBorrow));  // frees the copy
  EXPECT_EQ(DataBlockTestBytes(b), "st");

  // A failing copy still releases the old storage, as Attach does.
  DataBlock c(kDataBlockCopy);
  ASSERT_TRUE(c.Attach(stack_bytes, 5));
  EXPECT_FALSE(c.SetData(nullptr, 5, kDataBlockCopy));
  EXPECT_EQ(c.data(), nullptr);
  EXPECT_EQ(c.size(), 0u);
  EXPECT_FALSE(c.SetData(stack_bytes, 5, 7));
  EXPECT_EQ(c.data(), nullptr);
}

}  // namespace
}  // namespace vitrel
