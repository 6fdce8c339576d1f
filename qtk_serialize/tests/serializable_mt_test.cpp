#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tests/wait_until.h"
#include "qtk_serialize/serializable.h"

namespace {

// Many distinct record types, each with its table built on first use.
template <int N>
struct MtRecord : Serialize::Serializable {
  SERIALIZE_RECORD(MtRecord)
  MtRecord() {
    // Widen the window in which the table of this type is being built.
    for (int i = 0; i < 20; ++i) std::this_thread::yield();
  }
  Serialize::Field<int32_t> a{"a"};
  Serialize::Field<std::string> b{"b"};
  Serialize::Field<double> c{"c"};
  Serialize::Array<uint32_t> d{"d"};
  Serialize::Field<int64_t> e{"e"};
};

struct MtChurn : Serialize::Serializable {
  SERIALIZE_RECORD(MtChurn)
  Serialize::Field<int32_t> x{"x"};
  Serialize::Field<int32_t> y{"y"};
};

// The table must list exactly a..e with their kinds and offsets.
template <int N>
bool MtTableIsComplete() {
  MtRecord<N> probe;
  const char* base = reinterpret_cast<const char*>(static_cast<Serialize::Serializable*>(&probe));
  const std::pair<const char*, const void*> expected[] = {{"a", &probe.a},
                                                          {"b", &probe.b},
                                                          {"c", &probe.c},
                                                          {"d", static_cast<Serialize::ArrayObject*>(&probe.d)},
                                                          {"e", &probe.e}};
  const uint16_t kinds[] = {Serialize::kFieldInt32, Serialize::kFieldString, Serialize::kFieldDouble,
                            Serialize::kFieldArray, Serialize::kFieldInt64};
  const Serialize::FieldNode* f = probe.FieldsBegin();
  for (int i = 0; i < 5; ++i, f = f->next) {
    if (f == nullptr || strcmp(f->name, expected[i].first) != 0 || f->kind != kinds[i] ||
        f->offset != static_cast<const char*>(expected[i].second) - base) {
      return false;
    }
  }
  return f == nullptr;
}

template <int... N>
std::vector<bool (*)()> MtAllChecks(std::integer_sequence<int, N...>) {
  return {&MtTableIsComplete<N>...};
}

TEST(SerializableMt, ConcurrentTableBuildsStaySeparate) {
  const std::vector<bool (*)()> checks = MtAllChecks(std::make_integer_sequence<int, 32>());
  constexpr int kBuilders = 4;
  std::atomic<int> ready{0};
  std::atomic<bool> builders_done{false};
  std::atomic<int> failures{0};

  // Threads that construct ordinary records while tables are being built:
  // their fields must never end up in another type's table.
  std::vector<std::thread> churners;
  for (int t = 0; t < 2; ++t) {
    churners.emplace_back([&] {
      ready.fetch_add(1);
      while (!builders_done.load()) {
        MtChurn churn;
        churn.x = 1;
        if (churn.FieldsBegin() == nullptr) failures.fetch_add(1);
      }
    });
  }
  std::vector<std::thread> builders;
  for (int t = 0; t < kBuilders; ++t) {
    builders.emplace_back([&, t] {
      ready.fetch_add(1);
      engine_test::WaitUntil([&] { return ready.load() >= kBuilders + 2; });
      // Interleave: every builder touches every type, in different orders.
      for (size_t i = 0; i < checks.size(); ++i) {
        const size_t index = (i * (t + 1) + static_cast<size_t>(t) * 7) % checks.size();
        if (!checks[index]()) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& b : builders) b.join();
  builders_done.store(true);
  for (std::thread& c : churners) c.join();
  EXPECT_EQ(failures.load(), 0);
  for (auto check : checks) EXPECT_TRUE(check());
  EXPECT_FALSE(Serialize::FieldList::Building());
}

}  // namespace
