#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qtk/elementary_any.h"

namespace {

// Copies of one shared text released on two threads: each holder is freed
// exactly once (the sanitizers check for double frees and leaks).
TEST(ElementaryAnyMtTest, CopiesReleasedOnTwoThreads) {
  constexpr int kValues = 2000;
  std::vector<ElementaryAny> left(kValues), right(kValues);
  for (int i = 0; i < kValues; ++i) {
    ElementaryTextHolder* holder = new ElementaryTextHolder;  // count 1
    holder->ref_count.store(2);
    holder->text = "value number " + std::to_string(i) + " with some padding";
    for (ElementaryAny* v : {&left[i], &right[i]}) {
      v->payload.ptr = holder;
      v->tag = ElementaryAny::kString | ElementaryAny::kSharedBit;
    }
  }
  std::thread a([&] {
    for (auto& v : left) ElementaryAny::Release(&v);
  });
  std::thread b([&] {
    for (auto& v : right) ElementaryAny::Release(&v);
  });
  a.join();
  b.join();
  for (int i = 0; i < kValues; ++i) {
    EXPECT_TRUE(left[i].IsEmpty());
    EXPECT_TRUE(right[i].IsEmpty());
  }
}

}  // namespace
