/*
 * Checks the three ways a Buffer can hold bytes (inline, in its own heap block, or borrowed from
 * the caller) and who frees them in each case. Addresses are compared to tell a copy from a
 * handed-over pointer. Blocks that the test owns at the end go to free(), so a buffer that had
 * freed them too would cause a double free.
 */
#include "map_data/lmkv/lmkv_buffer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace lmkv {
namespace {

TEST(LmkvBufferTest, SixteenBytesStayInlineSeventeenGoToTheHeap) {
  const std::string sixteen(16, 'x');
  const std::string seventeen(17, 'y');
  Buffer a;
  ASSERT_TRUE(a.assign(sixteen.data(), sixteen.size(), false));
  EXPECT_FALSE(a.isHeap());
  EXPECT_EQ(16u, a.length());
  EXPECT_EQ(0, memcmp(sixteen.data(), a.data(), 16));
  // Inline bytes live inside the 18-byte object itself.
  EXPECT_GE(a.data(), reinterpret_cast<const uint8_t*>(&a));
  EXPECT_LT(a.data(), reinterpret_cast<const uint8_t*>(&a) + sizeof(Buffer));

  Buffer b;
  ASSERT_TRUE(b.assign(seventeen.data(), seventeen.size(), false));
  EXPECT_TRUE(b.isHeap());
  EXPECT_FALSE(b.isBorrowed());
  EXPECT_EQ(17u, b.length());
  // Different addresses prove that the unborrowed bytes were copied.
  EXPECT_NE(reinterpret_cast<const void*>(seventeen.data()), reinterpret_cast<const void*>(b.data()));
  EXPECT_EQ(0, memcmp(seventeen.data(), b.data(), 17));

  Buffer c;
  ASSERT_TRUE(c.allocate(16));
  EXPECT_FALSE(c.isHeap());
  // The same buffer is allocated again, so it has to move from inline to heap storage.
  ASSERT_TRUE(c.allocate(17));
  EXPECT_TRUE(c.isHeap());
}

TEST(LmkvBufferTest, BorrowedBytesAreNeitherCopiedNorFreed) {
  char* block = static_cast<char*>(malloc(4));
  memcpy(block, "abcd", 4);
  {
    Buffer b;
    ASSERT_TRUE(b.assign(block, 4, true));
    EXPECT_TRUE(b.isHeap());
    EXPECT_TRUE(b.isBorrowed());
    // The same address means that borrowing made no copy.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(block), b.data());
    b.release();
    EXPECT_TRUE(b.empty());
  }
  // Still ours: the buffer's release and destruction left it allocated.
  EXPECT_EQ(0, memcmp(block, "abcd", 4));
  free(block);
}

TEST(LmkvBufferTest, TakeOverMovesOwnershipAndDetachHandsTheBlockOn) {
  const std::string big(40, 'q');
  Buffer source;
  ASSERT_TRUE(source.assign(big.data(), big.size(), false));
  const uint8_t* block = source.data();
  Buffer target;
  // The target starts with a value of its own, which takeOver has to replace.
  ASSERT_TRUE(target.assign("old", 3, false));
  target.takeOver(source);
  EXPECT_TRUE(source.empty());
  // The block itself changed hands; its 40 bytes were not copied.
  EXPECT_EQ(block, target.data());

  uint64_t size = 0;
  void* mine = target.detach(&size);
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ(40u, size);
  EXPECT_EQ(static_cast<const void*>(block), mine);
  EXPECT_TRUE(target.empty());
  // After detach the caller owns the block and must free it.
  free(mine);

  // Inline and borrowed bytes are detached as copies.
  Buffer small;
  ASSERT_TRUE(small.assign("hi", 2, false));
  void* copy = small.detach(&size);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(2u, size);
  EXPECT_EQ(0, memcmp(copy, "hi", 2));
  free(copy);
  Buffer empty;
  // Detaching nothing gives null and still writes the size: the 2 left by the previous detach
  // becomes 0.
  EXPECT_EQ(nullptr, empty.detach(&size));
  EXPECT_EQ(0u, size);
}

TEST(LmkvBufferTest, AssignRefusesNullBytes) {
  Buffer b;
  // Null is refused only with a length above zero; null with length 0 is a valid empty value.
  EXPECT_FALSE(b.assign(nullptr, 5, false));
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(b.assign(nullptr, 0, false));
  EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace lmkv
