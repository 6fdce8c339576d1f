// The process tables of per-engine objects and services: one entry per
// (engine, slot), refused for another object, readers' references outlive
// removal, and everything of an engine leaves with it.
#include "render/base/engine_tables.h"

#include <gtest/gtest.h>

namespace {

class EtCounted : public vitrel::RefCounted {
 public:
  explicit EtCounted(bool* destroyed) : m_destroyed(destroyed) {}
  ~EtCounted() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

class EtTraffic : public vitrel::ITrafficService {
 public:
  void Begin() override { ++begins; }
  void ForceRefresh(bool force) override { forced += force ? 1 : 0; }
  void End() override { ++ends; }
  int begins = 0;
  int forced = 0;
  int ends = 0;
};

TEST(EngineTablesTest, ObjectTableEntriesAreKeyedByEngineAndSlot) {
  bool goneA = false, goneB = false;
  auto a = vitrel::MakeSmart<EtCounted>(&goneA);
  auto b = vitrel::MakeSmart<EtCounted>(&goneB);
  const int32_t before = vitrel::EngineObjectTable::Count();
  EXPECT_FALSE(vitrel::EngineObjectTable::Set(901, 1, nullptr));
  EXPECT_TRUE(vitrel::EngineObjectTable::Set(901, 1, a.Get()));
  EXPECT_TRUE(vitrel::EngineObjectTable::Set(901, 1, a.Get()));   // the same object again
  EXPECT_FALSE(vitrel::EngineObjectTable::Set(901, 1, b.Get()));  // another object: refused
  EXPECT_TRUE(vitrel::EngineObjectTable::Set(901, 2, b.Get()));
  EXPECT_TRUE(vitrel::EngineObjectTable::Set(902, 1, b.Get()));
  EXPECT_EQ(a.Get(), vitrel::EngineObjectTable::Find(901, 1).Get());
  EXPECT_EQ(b.Get(), vitrel::EngineObjectTable::Find(902, 1).Get());
  EXPECT_FALSE(vitrel::EngineObjectTable::Find(903, 1));
  // Removal of another object's entry is refused; a reader's reference
  // keeps the object after its entry went.
  EXPECT_FALSE(vitrel::EngineObjectTable::Remove(901, 1, b.Get()));
  vitrel::SmartPtr<vitrel::RefCounted> held = vitrel::EngineObjectTable::Find(901, 1);
  a = nullptr;
  EXPECT_TRUE(vitrel::EngineObjectTable::Remove(901, 1, nullptr));
  EXPECT_FALSE(goneA);
  held = nullptr;
  EXPECT_TRUE(goneA);
  // The engine's entries go together; the other engine's stay.
  EXPECT_EQ(1, vitrel::EngineObjectTable::RemoveEngine(901));
  EXPECT_TRUE(vitrel::EngineObjectTable::Find(902, 1));
  EXPECT_EQ(1, vitrel::EngineObjectTable::RemoveEngine(902));
  EXPECT_EQ(before, vitrel::EngineObjectTable::Count());
  b = nullptr;
  EXPECT_TRUE(goneB);
}

TEST(EngineTablesTest, GlobalServiceRegistryFindsAnEnginesTrafficService) {
  auto traffic = vitrel::MakeSmart<EtTraffic>();
  bool gone = false;
  auto other = vitrel::MakeSmart<EtCounted>(&gone);
  EXPECT_TRUE(vitrel::GlobalServiceRegistry::Register(911, vitrel::kGlobalServiceTraffic, traffic.Get()));
  // A service of another type under the traffic kind is no traffic service.
  EXPECT_TRUE(vitrel::GlobalServiceRegistry::Register(912, vitrel::kGlobalServiceTraffic, other.Get()));
  EXPECT_EQ(traffic.Get(), vitrel::GlobalServiceRegistry::FindTraffic(911).Get());
  EXPECT_FALSE(vitrel::GlobalServiceRegistry::FindTraffic(912));
  EXPECT_FALSE(vitrel::GlobalServiceRegistry::FindTraffic(913));
  vitrel::SmartPtr<vitrel::ITrafficService> found = vitrel::GlobalServiceRegistry::FindTraffic(911);
  found->Begin();
  found->ForceRefresh(true);
  found->End();
  EXPECT_EQ(1, traffic->forced);
  EXPECT_TRUE(vitrel::GlobalServiceRegistry::Unregister(911, vitrel::kGlobalServiceTraffic, traffic.Get()));
  EXPECT_FALSE(vitrel::GlobalServiceRegistry::FindTraffic(911));
  EXPECT_EQ(1, vitrel::GlobalServiceRegistry::RemoveEngine(912));
}

}  // namespace
