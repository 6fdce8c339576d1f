/*
 * Covers the path from raw rule bytes to a style record. The rule manager stores the bytes, has a
 * supplied parser turn them into rules on the first query, and then answers by kind, id and key;
 * minimum zoom maps are parsed just as lazily, per item. The later tests cover the key and hash
 * helpers and the look-ups that use a held record, a registry or the framework's style manager.
 * Parse counters and a fake manager make the hidden steps visible.
 */
#include "map_base/core/style/style_rule_manager.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record_component.h"
#include "render/framework/framework.h"

namespace {

using maco::StyleRuleItem;
using maco::StyleRuleManager;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// A rules document of these tests: the kind, then rule items, as bytes.
std::vector<uint8_t> Encode(int32_t kind, const std::vector<StyleRuleItem>& items) {
  // The items are copied as raw memory, so the parser in the fixture must use the same layout:
  // four bytes of kind, then whole items.
  std::vector<uint8_t> bytes(sizeof(int32_t) + items.size() * sizeof(StyleRuleItem));
  memcpy(bytes.data(), &kind, sizeof(kind));
  // The check keeps memcpy away from the data pointer of an empty vector, which may be null.
  if (!items.empty()) memcpy(bytes.data() + sizeof(kind), items.data(), items.size() * sizeof(StyleRuleItem));
  return bytes;
}

// Supplies a parser that feeds decoded items back through AddRules and counts its runs in parses_,
// so that tests can tell when parsing happens and how often.
class StyleRuleManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = MakeSmart<StyleRuleManager>();
    // Captures this, so the manager must not call the parser after the fixture is gone; manager_
    // is a member for that reason too.
    manager_->SetRulesParser([this](const uint8_t* data, size_t size, StyleRuleManager* manager) {
      ++parses_;
      int32_t kind = 0;
      memcpy(&kind, data, sizeof(kind));
      // Encode puts the kind in front even with no items, so size is at least four and the
      // unsigned subtraction cannot wrap.
      std::vector<StyleRuleItem> items((size - sizeof(kind)) / sizeof(StyleRuleItem));
      memcpy(items.data(), data + sizeof(kind), items.size() * sizeof(StyleRuleItem));
      manager->AddRules(kind, items.data(), static_cast<int32_t>(items.size()));
    });
  }
  SmartPtr<StyleRuleManager> manager_;
  int32_t parses_ = 0;
};

TEST_F(StyleRuleManagerTest, RulesDataIsParsedOnceOnTheFirstQuery) {
  // The last field is the 64-bit answer. GetRule returns it whole and also split: 7 from the high
  // half, 9 from the low half.
  std::vector<uint8_t> data = Encode(1, {{5, 0, 0, 0x0000000700000009ull}});
  manager_->SetRulesData(data.data(), data.size());
  EXPECT_EQ(parses_, 0);
  int32_t high = 0;
  uint32_t low = 0;
  EXPECT_EQ(manager_->GetRule(1, 5, &high, &low, nullptr, 0), 0x0000000700000009ull);
  EXPECT_EQ(high, 7);
  EXPECT_EQ(low, 9u);
  // The rule came in under kind 1 but also answers for kind 2, since these kinds share their rules
  // by id. The output pointers are optional.
  EXPECT_EQ(manager_->GetRule(2, 5, nullptr, nullptr, nullptr, 0), 0x0000000700000009ull);
  float zoom = 0;
  // Zoom queries pass through the same parse-on-demand step, yet the count stays at 1 because the
  // rules are parsed already.
  EXPECT_FALSE(manager_->GetMinZoom(1, 1, &zoom));
  EXPECT_EQ(parses_, 1);
  EXPECT_TRUE(manager_->IsParsed());

  // New data is parsed again; rules already held stay.
  data = Encode(7, {{6, 0, 0, 3}});
  // The Buffer overload has to behave like the pointer one and mark the rules as not parsed.
  qtk::Buffer buffer(data.data(), data.size());
  manager_->SetRulesData(buffer);
  EXPECT_FALSE(manager_->IsParsed());
  EXPECT_EQ(manager_->GetRule(7, 6, nullptr, nullptr, nullptr, 0), 3u);
  // Id 5 came from the first document under kind 1 and is found here under kind 7, so a new
  // document adds to the rules and does not clear them.
  EXPECT_EQ(manager_->GetRule(7, 5, nullptr, nullptr, nullptr, 0), 0x0000000700000009ull);
  EXPECT_EQ(parses_, 2);

  // Without a parser the data is dropped and the tables keep what they hold.
  manager_->SetRulesParser(nullptr);
  manager_->SetRulesData(data.data(), data.size());
  EXPECT_EQ(manager_->GetRule(7, 6, nullptr, nullptr, nullptr, 0), 3u);
  // The data counts as parsed even with no parser; otherwise each later query would try it again.
  EXPECT_TRUE(manager_->IsParsed());
}

TEST_F(StyleRuleManagerTest, KindZeroFallsBackToTheKeylessRule) {
  manager_->SetRulesData(nullptr, 0);
  // The third field is the key and the fourth the value: id 7 has a keyless rule worth 100 and a
  // rule for key 42 worth 200.
  std::vector<StyleRuleItem> rules = {{7, 0, 0, 100}, {7, 0, 42, 200}};
  manager_->AddRules(0, rules.data(), 2);
  manager_->AddRules(3, rules.data(), 2);  // other kinds: nothing
  manager_->AddRules(1, rules.data(), 0);  // empty: nothing

  struct Case {
    int32_t kind;
    int32_t id;
    uint64_t key;
    uint64_t value;
    bool exact;
  };
  const Case cases[] = {
      {0, 7, 42, 200, true},                         // the key's own rule
      {0, 7, 43, 100, false},                        // no rule of its own: the (7, 0) rule
      {0, 7, 0, 100, false},  {0, 8, 42, 0, false},  // nothing at all
      {3, 7, 42, 0, true},                           // other kinds answer 0 and leave the flag
      {1, 7, 0, 0, true},                            // kind-0 rules are not id rules
  };
  for (const Case& c : cases) {
    // Starts as true so that a false can only have been written by GetRule. Where the table
    // expects true, the call may simply have left it alone.
    bool exact = true;
    EXPECT_EQ(manager_->GetRule(c.kind, c.id, nullptr, nullptr, &exact, c.key), c.value) << c.kind << "/" << c.key;
    EXPECT_EQ(exact, c.exact) << c.kind << "/" << c.key;
  }

  int32_t value = 5;
  uint32_t mask = 6;
  // Zero means "unset" for both outputs. With 5 and 6 already there, the look-up must change
  // neither.
  manager_->GetRuleIfUnset(0, 7, 42, &value, &mask);
  EXPECT_EQ(value, 5);  // both set already: untouched
  EXPECT_EQ(mask, 6u);
  // One zero is enough to trigger the look-up, and then both are written: the mask goes from 6 to
  // 200, the low half.
  value = 0;
  manager_->GetRuleIfUnset(0, 7, 42, &value, &mask);
  EXPECT_EQ(value, 0);  // high half of 200
  EXPECT_EQ(mask, 200u);
}

TEST_F(StyleRuleManagerTest, ZoomMapsAreParsedOncePerItem) {
  int32_t zoomParses = 0;
  manager_->SetZoomMapParser([&](maco::StyleMinZoomRuleItem* item) {
    ++zoomParses;
    // Pairs of (key, zoom tenths) bytes.
    for (int32_t i = 0; i + 1 < item->length; i += 2) {
      item->zoomMap.Insert(item->data[i], item->data[i + 1] / 10.0f, true);
    }
  });
  // Key 1 maps to 125 tenths, which is 12.5, and key 2 to 160 tenths, which is 16.0.
  const uint8_t map[] = {1, 125, 2, 160};
  manager_->AddZoomRule(9, map, sizeof(map));
  manager_->AddZoomRule(10, nullptr, 4);  // nothing
  manager_->AddZoomRule(11, map, 0);      // nothing
  float zoom = 0;
  EXPECT_TRUE(manager_->GetMinZoom(9, 1, &zoom));
  EXPECT_FLOAT_EQ(zoom, 12.5f);
  EXPECT_TRUE(manager_->GetMinZoom(9, 2, &zoom));
  EXPECT_FLOAT_EQ(zoom, 16.0f);
  EXPECT_FALSE(manager_->GetMinZoom(9, 3, &zoom));
  EXPECT_FALSE(manager_->GetMinZoom(10, 1, &zoom));
  EXPECT_FALSE(manager_->GetMinZoom(11, 1, &zoom));
  // Three queries on item 9, one of them a miss, cost a single parse; rules 10 and 11 were not
  // stored, so they never reach the parser.
  EXPECT_EQ(zoomParses, 1);

  // Without a parser an item is marked parsed with an empty map.
  manager_->SetZoomMapParser(nullptr);
  manager_->AddZoomRule(12, map, sizeof(map));
  EXPECT_FALSE(manager_->GetMinZoom(12, 1, &zoom));
  // Asking twice checks that the parsed state is steady and that the missing parser is not called
  // on either query.
  EXPECT_FALSE(manager_->GetMinZoom(12, 1, &zoom));
}

TEST(StyleKeyTest, NameHashAndKeys) {
  EXPECT_EQ(maco::StyleNameHash(nullptr), 0u);
  EXPECT_EQ(maco::StyleNameHash(""), 5381u);
  // Each byte does h = (h << 5) ^ h ^ byte, starting from 5381. For "abc" the steps are 0x2B5C4,
  // 0x540D26 and 0xAD5A985, which is 181774725.
  EXPECT_EQ(maco::StyleNameHash("abc"), 181774725u);
  // Bytes above 127 count as unsigned.
  uint32_t h = 5381;
  h = (h << 5) ^ h ^ 0xE9u;
  // A signed char would extend 0xE9 to 0xFFFFFFE9 and flip the upper 24 bits, so the hash would
  // depend on the platform's char type.
  EXPECT_EQ(maco::StyleNameHash("\xE9"), h);
  // The second argument fills the low half, but the first is not simply shifted up: 1 puts 1 in
  // the high half, 128 puts 0x8000 there, and 2 makes the whole key 0.
  EXPECT_EQ(maco::MakeStyleKey(1, 5), 0x100000005ull);
  EXPECT_EQ(maco::MakeStyleKey(128, 5), 0x800000000005ull);
  EXPECT_EQ(maco::MakeStyleKey(2, 5), 0u);
}

// --- look-ups ----------------------------------------------------------------------

class FakeStyleManager : public maco::StyleRecordComponent {
 public:
  // Answers null, so a record found through this manager must have come from its registry.
  SmartPtr<maco::StyleRecord> FindStyleRecord(int32_t) override { return nullptr; }
  maco::StyleRecordRegistry* GetDefaultStyleRegistry() override { return registry.Get(); }
  // Selector 1 is the one that works, which lets the tests tell a passed-on selector from an
  // ignored one.
  maco::StyleRecordRegistry* GetStyleRegistry(int32_t selector) override {
    return selector == 1 ? registry.Get() : nullptr;
  }
  SmartPtr<maco::StyleRecordRegistry> registry = MakeSmart<maco::StyleRecordRegistry>();
};

SmartPtr<maco::StyleRecord> RecordOf(int32_t styleId, int32_t subId) {
  SmartPtr<maco::StyleRecord> record = MakeSmart<maco::StyleRecord>();
  record->SetId(maco::MakeStyleRecordId(styleId, subId));
  return record;
}

// Style id 11000 is special: although its record is in the registry, it is returned only when the
// caller sets the flag. Other ids ignore the flag.
TEST(StyleLookupTest, DefaultStyleIdReachesTheRegistryOnlyWithTheFlag) {
  SmartPtr<maco::StyleRecordRegistry> registry = MakeSmart<maco::StyleRecordRegistry>();
  SmartPtr<maco::StyleRecord> fallback = RecordOf(11000, 0);
  SmartPtr<maco::StyleRecord> plain = RecordOf(300, 2);
  registry->AddRecord(1, fallback.Get());
  registry->AddRecord(1, plain.Get());
  registry->AddRecord(0, plain.Get());
  EXPECT_EQ(plain->GetStyleId(), 300);
  EXPECT_EQ(plain->GetSubId(), 2);
  // The sub-id is sign-extended into the 64-bit id, as the registry's keys
  // are formed.
  EXPECT_EQ(maco::MakeStyleRecordId(300, -2), 0xFFFFFFFFFFFFFFFEull);

  EXPECT_EQ(maco::FindStyleRecord(registry.Get(), 1, 11000, 0, false, 0), nullptr);
  EXPECT_EQ(maco::FindStyleRecord(registry.Get(), 1, 11000, 0, true, 0), fallback);
  EXPECT_EQ(maco::FindStyleRecord(registry.Get(), 1, 300, 2, false, 0), plain);
  EXPECT_EQ(maco::FindStyleRecord(registry.Get(), 0, 300, 2, false, 0), plain);
  // The flag permits the default id but does not substitute it: an unknown id still gives null.
  EXPECT_EQ(maco::FindStyleRecord(registry.Get(), 1, 301, 0, true, 0), nullptr);
  EXPECT_EQ(maco::FindStyleRecord(nullptr, 1, 300, 2, true, 0), nullptr);

  // A held record with the same halves answers without the registry.
  SmartPtr<maco::StyleRecord> held = RecordOf(500, 1);
  EXPECT_EQ(maco::FindStyleRecordCached(held.Get(), registry.Get(), 1, 500, 1, 11000, 0, false, 0), held);
  // A wanted id of -1 disables the registry path, even for a matching id.
  EXPECT_EQ(maco::FindStyleRecordCached(nullptr, registry.Get(), 1, 300, 2, -1, 0, true, 0), nullptr);
  // In the cached form the wanted id takes the part of 11000: asking for 300 with 300 wanted needs
  // the flag, as the next line shows by clearing it.
  EXPECT_EQ(maco::FindStyleRecordCached(nullptr, registry.Get(), 1, 300, 2, 300, 0, true, 0), plain);
  EXPECT_EQ(maco::FindStyleRecordCached(nullptr, registry.Get(), 1, 300, 2, 300, 0, false, 0), nullptr);

  // By key: the row comes from the key record.
  maco::StyleKeyRecord key;
  key.styleId = 300;
  key.subId = 2;
  // The row belongs to this registry's numbering, so it must be taken from the registry that is
  // later searched.
  key.row = registry->FindIndex(maco::MakeStyleRecordId(300, 2));
  EXPECT_EQ(maco::FindStyleRecordByKey(registry.Get(), 1, &key, false), plain);
  EXPECT_EQ(maco::FindStyleRecordByKey(registry.Get(), 1, nullptr, true), nullptr);
  maco::StyleKeyRecord fallbackKey;
  fallbackKey.styleId = 11000;
  fallbackKey.row = registry->FindIndex(maco::MakeStyleRecordId(11000, 0));
  EXPECT_EQ(maco::FindStyleRecordByKey(registry.Get(), 1, &fallbackKey, false), nullptr);
  EXPECT_EQ(maco::FindStyleRecordByKey(registry.Get(), 1, &fallbackKey, true), fallback);
  // The held record is 500/1 and does not match, and -1 shuts the registry path, so the flag
  // cannot help.
  EXPECT_EQ(maco::FindStyleRecordByKeyCached(held.Get(), registry.Get(), 1, &fallbackKey, -1, true), nullptr);
  maco::StyleKeyRecord heldKey;
  heldKey.styleId = 500;
  heldKey.subId = 1;
  EXPECT_EQ(maco::FindStyleRecordByKeyCached(held.Get(), registry.Get(), 1, &heldKey, -1, false), held);
}

// Without a framework or without a registered style manager, the look-ups answer null, so they can
// be called before the manager is set up.
TEST(StyleLookupTest, FrameworkLookupsGoThroughTheStyleManager) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  EXPECT_EQ(maco::GetStyleRecordRef(&framework, 300, 4, 0, false, 0), nullptr);
  EXPECT_EQ(maco::GetDefaultStyleRegistry(&framework), nullptr);
  EXPECT_EQ(maco::GetStyleRegistry(nullptr, 1), nullptr);

  SmartPtr<FakeStyleManager> manager = MakeSmart<FakeStyleManager>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(maco::kStyleRecordComponentKey, manager.Get()));
  EXPECT_EQ(maco::GetStyleRegistry(&framework, 1), manager->registry.Get());
  EXPECT_EQ(maco::GetStyleRegistry(&framework, 2), nullptr);
  // Both records carry the same id and so share row 0; they differ by slot, which shows which slot
  // a look-up read.
  SmartPtr<maco::StyleRecord> slot1 = RecordOf(300, 4);
  SmartPtr<maco::StyleRecord> slot0 = RecordOf(300, 4);
  manager->registry->AddRecord(1, slot1.Get());
  manager->registry->AddRecord(0, slot0.Get());
  EXPECT_EQ(maco::GetStyleRecordRef(&framework, 300, 4, 0, false, 0), slot1);
  // Only the bool changed from the line before, and it moves the look-up from slot 1 to slot 0.
  EXPECT_EQ(maco::GetStyleRecordRef(&framework, 300, 4, 0, true, 0), slot0);
  EXPECT_EQ(maco::GetStyleRecordRef(&framework, 300, 5, 0, false, 0), nullptr);

  maco::StyleKeyRecord key;
  key.styleId = 300;
  key.subId = 4;
  EXPECT_EQ(maco::GetStyleRecordRefByKey(&framework, 1, &key, 0, false), slot1);
  // The look-up by key writes the row it found back into the key record.
  EXPECT_EQ(key.row, 0);
  key.subId = 6;
  EXPECT_EQ(maco::GetStyleRecordRefByKey(&framework, 1, &key, 0, false), nullptr);
  // The row is worked out again from the new sub-id; a leftover 0 would have returned the record
  // of sub-id 4.
  EXPECT_EQ(key.row, 2147483647);
  // The manager is declared after the framework and so is destroyed before it; taking it out of
  // the table first ends the registration while both still exist.
  vitrel::ServiceTable(&framework).Remove(maco::kStyleRecordComponentKey);
}

}  // namespace
