#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qtk/dyobj.h"

namespace {

using qtk::dyobj::Dyobj;
using qtk::dyobj::details::DyobjAllocator;

class DyobjMtAllocator : public DyobjAllocator {
 public:
  explicit DyobjMtAllocator(std::atomic<int>* deleted) : deleted_(deleted) {}
  ~DyobjMtAllocator() override { deleted_->fetch_add(1); }

 private:
  std::atomic<int>* deleted_;
};

// Handles to the nodes of one finished document are copied and dropped on
// several threads at once; the document goes exactly once, with the last
// handle, whichever thread drops it.
TEST(DyobjMtTest, HandlesAreSharedAcrossThreads) {
  std::atomic<int> deleted{0};
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> threads;
    {
      Dyobj doc(new DyobjMtAllocator(&deleted));
      ASSERT_TRUE(doc.ParseJson("{\"a\":[1,2,3],\"b\":{\"c\":\"text\"},\"d\":true}"));
      const Dyobj a = doc.GetMember("a");
      const Dyobj c = doc.GetMember("b").GetMember("c");
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([a, c, doc] {
          for (int i = 0; i < 500; ++i) {
            Dyobj copy_a = a;
            Dyobj copy_c = c;
            Dyobj copy_doc = doc;
            (void)copy_a.Size();
            (void)copy_c.Kind();
          }
        });
      }
    }  // the creating thread's handles go first
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(deleted.load(), round + 1);
  }
}

// Separate documents are independent: each thread builds, writes and parses
// its own.
TEST(DyobjMtTest, DocumentsPerThreadAreIndependent) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &good] {
      for (int i = 0; i < 50; ++i) {
        Dyobj doc(new DyobjAllocator());
        doc["thread"].Set(int64_t{t});
        doc["list"].Append(int64_t{i});
        std::string text;
        Dyobj back(new DyobjAllocator());
        if (doc.ToJson(text, false) && back.ParseJson(text.c_str()) && back.GetMember("thread").getInt() == t) {
          good.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 200);
}

// Documents large enough to fill many full-size pool chunks, parsed and
// dropped on several threads at once: freed chunks pass between threads
// through the pools' shared chunk cache, and every document still reads
// back exactly.
TEST(DyobjMtTest, LargeDocumentsParsedAndDroppedOnSeveralThreads) {
  std::string text = "[";
  for (int i = 0; i < 4000; ++i) {
    text += (i == 0 ? "" : ",");
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"feature " + std::to_string(i) + "\",\"v\":0.1}";
  }
  text += "]";
  std::string expected;
  {
    Dyobj doc(new DyobjAllocator());
    ASSERT_TRUE(doc.ParseJson(text.c_str()));
    ASSERT_TRUE(doc.ToJson(expected, false));
  }
  constexpr int kThreads = 4;
  constexpr int kRounds = 6;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&text, &expected, &good] {
      for (int i = 0; i < kRounds; ++i) {
        Dyobj doc(new DyobjAllocator());
        std::string out;
        if (doc.ParseJson(text.c_str()) && doc.ToJson(out, false) && out == expected) good.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), kThreads * kRounds);
}

}  // namespace
