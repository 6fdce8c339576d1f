/*
 * Pins down what callers may rely on in CardStyleDataStore: how ids are handed out, which tables
 * ask a parent store, when encoded materials are decoded, and how records are set, removed and
 * merged. The helpers above the tests build the inputs: an encoded material goes into AddEncoded,
 * while Buffer and Paired wrap raw bytes for the record tables. Each test builds its own stores,
 * so no state passes between tests. Many checks compare pointers, not values, because sharing one
 * object is part of what is tested.
 */
#include "style/card/card_style_data_store.h"

#include <gtest/gtest.h>
#include <pb_encode.h>

#include <memory>
#include <string>
#include <vector>

#include "style/card/card_material_message.pb.h"

namespace veld {
namespace {

// Encodes into a fixed 256-byte buffer and then cuts it to the bytes really written. A message
// that does not fit makes pb_encode fail. The check is EXPECT because the fatal ASSERT form cannot
// be used in a function that returns a value.
std::vector<uint8_t> EncodeMaterial(const CardStyle_CardMaterialMessage& message) {
  std::vector<uint8_t> bytes(256);
  pb_ostream_t stream = pb_ostream_from_buffer(bytes.data(), bytes.size());
  EXPECT_TRUE(pb_encode(&stream, CardStyle_CardMaterialMessage_fields, &message));
  bytes.resize(stream.bytes_written);
  return bytes;
}

// nanopb leaves out an optional field whose has_ flag is false, so each value needs its flag set
// as well. Without has_material the whole nested part would be missing from the bytes.
std::vector<uint8_t> MaterialWithKind(int32_t kind, float scale) {
  CardStyle_CardMaterialMessage message = CardStyle_CardMaterialMessage_init_zero;
  message.has_material = true;
  message.material.has_kind = true;
  message.material.kind = kind;
  message.material.has_scale = true;
  message.material.scale = scale;
  return EncodeMaterial(message);
}

std::unique_ptr<CardStyleBuffer> Buffer(std::vector<uint8_t> data) {
  auto record = std::make_unique<CardStyleBuffer>();
  record->data = std::move(data);
  return record;
}

std::unique_ptr<CardStylePairedRecord> Paired(std::vector<uint8_t> first, std::vector<uint8_t> second) {
  auto record = std::make_unique<CardStylePairedRecord>();
  record->first = std::move(first);
  record->second = std::move(second);
  return record;
}

TEST(CardStyleDataStoreTest, InterningComparesTextsNotHashes) {
  CardStyleDataStore store;
  // "Aa" and "BB" have the same 31-multiplier hash.
  const int32_t aa = store.Intern("Aa");
  // Both hashes come to 2112: 'A' * 31 + 'a' is 65 * 31 + 97, and 'B' * 31 + 'B' is 66 * 31 + 66.
  // A store that trusted the hash alone would give both texts one id.
  const int32_t bb = store.Intern("BB");
  EXPECT_NE(aa, bb);
  EXPECT_EQ(store.Intern("Aa"), aa);
  EXPECT_EQ(store.Intern(std::string("BB")), bb);
  EXPECT_EQ(store.GetString(aa), "Aa");
  EXPECT_EQ(store.GetString(bb), "BB");

  EXPECT_EQ(store.Intern(""), kCardStyleNoId);
  EXPECT_EQ(store.Intern(static_cast<const char*>(nullptr)), kCardStyleNoId);
  EXPECT_EQ(store.StringCount(), 2u);

  // Neither 2 nor -1 was handed out, and an unknown id answers the empty text instead of failing.
  EXPECT_EQ(store.GetString(2), "");
  EXPECT_EQ(store.GetString(-1), "");

  // Finding reads: a text never interned (also one sharing a hash with an
  // interned one) answers no id and adds nothing.
  EXPECT_EQ(store.Find("Aa"), aa);
  EXPECT_EQ(store.Find("BB"), bb);
  // "C#" also hashes to 2112 (67 * 31 + 35), so it meets the two held texts in a look-up and must
  // still be told apart from them.
  EXPECT_EQ(store.Find("C#"), kCardStyleNoId);
  EXPECT_EQ(store.Find("missing"), kCardStyleNoId);
  EXPECT_EQ(store.Find(""), kCardStyleNoId);
  EXPECT_EQ(store.StringCount(), 2u);
}

TEST(CardStyleDataStoreTest, LookUpsFallBackToTheParentWhereTheTableHasOne) {
  auto parent = std::make_shared<CardStyleDataStore>();
  CardStyleDataStore child;
  ASSERT_TRUE(child.SetParent(parent));

  auto element = vitrel::SmartPtr<CardStyleElement>::Adopt(new CardStyleElement("icon"));
  // Ids 1 to 6 are each used for one kind of entry, so a look-up that went to the wrong table
  // would find nothing.
  parent->AddObject(1, element);
  parent->SetBuffer(2, Buffer({2}));
  parent->SetRecord(3, Buffer({3}));
  parent->SetPairedRecord(4, Paired({4}, {}));
  parent->SetReference(5, element);
  parent->AddEncoded(6, MaterialWithKind(9, 2.0f));

  EXPECT_EQ(child.GetObject(1).Get(), element.Get());
  ASSERT_TRUE(child.GetBuffer(2));
  EXPECT_EQ(child.GetBuffer(2)->data, std::vector<uint8_t>{2});
  ASSERT_TRUE(child.GetRecord(3));
  EXPECT_EQ(child.GetRecord(3)->data, std::vector<uint8_t>{3});
  CardMaterialRef material = child.GetMaterial(6);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->kind, 9);
  // The same pointer shows that the child hands out the parent's decoded material and does not
  // decode a copy of its own.
  EXPECT_EQ(material.Get(), parent->GetMaterial(6).Get());

  // Paired records and references are this store's own.
  EXPECT_FALSE(child.GetPairedRecord(4));
  EXPECT_FALSE(child.GetReference(5));

  // Held nowhere: null, or the default material.
  EXPECT_FALSE(child.GetObject(7));
  EXPECT_FALSE(child.GetBuffer(7));
  CardMaterialRef fallback = child.GetMaterial(7);
  ASSERT_TRUE(fallback);
  // The fallback is the one shared default object, so callers can recognise it by pointer and need
  // no null check for an id that nobody holds.
  EXPECT_EQ(fallback.Get(), DefaultCardMaterial().Get());
  EXPECT_EQ(fallback->kind, kCardMaterialDefaultKind);
  EXPECT_FLOAT_EQ(fallback->scale, kCardMaterialDefaultScale);
}

// Covers a store as its own parent and a loop of two stores. With such a loop, a look-up for an id
// held nowhere would go from parent to parent without end. A refused call leaves the parent as it
// was, here null, and setting null is accepted.
TEST(CardStyleDataStoreTest, ParentChainsThatLeadBackAreRefused) {
  auto a = std::make_shared<CardStyleDataStore>();
  auto b = std::make_shared<CardStyleDataStore>();
  EXPECT_FALSE(a->SetParent(a));
  ASSERT_TRUE(b->SetParent(a));
  EXPECT_FALSE(a->SetParent(b));
  EXPECT_FALSE(a->Parent());
  EXPECT_TRUE(a->SetParent(nullptr));
}

TEST(CardStyleDataStoreTest, MaterialsDecodeOnceAndKeepAbsentFieldsAtTheirDefaults) {
  CardStyleDataStore store;
  // Only value2 and offset are present in the bytes. The other fields must come out at their
  // defaults, such as scale 1.0, and not at the zeros of this struct.
  CardStyle_CardMaterialMessage message = CardStyle_CardMaterialMessage_init_zero;
  message.has_material = true;
  message.material.has_value2 = true;
  message.material.value2 = -7;
  message.material.has_offset = true;
  message.material.offset = 0.5f;
  store.AddEncoded(1, EncodeMaterial(message));
  // A second record for the same id is dropped.
  store.AddEncoded(1, MaterialWithKind(1, 1.0f));

  CardMaterialRef material = store.GetMaterial(1);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->values[0], 0);
  EXPECT_EQ(material->values[2], -7);
  EXPECT_FLOAT_EQ(material->offset, 0.5f);
  EXPECT_FLOAT_EQ(material->scale, 1.0f);
  // The dropped second record carried kind 1, so the default kind here also proves that the first
  // record was the one decoded.
  EXPECT_EQ(material->kind, kCardMaterialDefaultKind);
  // A second request returns the same object, which shows that the decoded result is kept.
  EXPECT_EQ(store.GetMaterial(1).Get(), material.Get());
}

TEST(CardStyleDataStoreTest, FailedDecodesGiveNullAndAreNotRetried) {
  CardStyle_CardMaterialMessage noPart = CardStyle_CardMaterialMessage_init_zero;
  const std::vector<uint8_t> good = MaterialWithKind(5, 1.0f);
  // In the second case 0x0a opens field 1 as a length-delimited part and 0x7f claims 127 bytes,
  // but one byte follows. The last case is one byte over the accepted size.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"length past the end", {0x0a, 0x7f, 0x40}},
      {"no material part", EncodeMaterial(noPart)},
      {"oversized", std::vector<uint8_t>(kCardMaterialMaxEncodedBytes + 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto parent = std::make_shared<CardStyleDataStore>();
    // The parent holds a good record under the same id. An id that the child holds but cannot
    // decode must answer null, and falling back would wrongly show the parent's kind 5.
    parent->AddEncoded(1, good);
    CardStyleDataStore store;
    ASSERT_TRUE(store.SetParent(parent));
    store.AddEncoded(1, c.bytes);
    EXPECT_FALSE(store.GetMaterial(1));
    // Still null: neither decoded again nor answered by the parent.
    EXPECT_FALSE(store.GetMaterial(1));
  }
}

TEST(CardStyleDataStoreTest, RecordRemovalWaitsForTheGuard) {
  CardStyleDataStore store;
  store.SetRecord(1, Buffer({1}));
  CardStyleBufferRef held = store.GetRecord(1);
  // While the guard is not zero, RemoveRecord leaves the record in place. The test asks again once
  // the guard is back to zero, and that second call is the one it relies on.
  store.SetRemovalGuard(1);
  store.RemoveRecord(1);
  EXPECT_TRUE(store.GetRecord(1));
  store.SetRemovalGuard(0);
  store.RemoveRecord(1);
  EXPECT_FALSE(store.GetRecord(1));
  // A reader's reference outlives the removal.
  ASSERT_TRUE(held);
  EXPECT_EQ(held->data, std::vector<uint8_t>{1});
}

// The presence bits are a 32-bit summary in which an id sets bit id % 32, so ids 1, 33 and 65 all
// share bit 1. Setting the no-id value changes nothing.
TEST(CardStyleDataStoreTest, PresenceBitsFollowEveryChangeAndTheTableAnswersPresence) {
  CardStyleDataStore store;
  store.SetPairedRecord(kCardStyleNoId, Paired({1}, {}));
  EXPECT_EQ(store.PresenceBits(), 0u);

  store.SetPairedRecord(1, Paired({1}, {}));
  store.SetPairedRecord(33, Paired({33}, {}));
  EXPECT_EQ(store.PresenceBits(), 1u << 1);
  EXPECT_TRUE(store.HasPairedRecord(1));
  EXPECT_TRUE(store.HasPairedRecord(33));
  // Same bit, not in the table.
  EXPECT_FALSE(store.HasPairedRecord(65));

  // Id 33 and id 1 share bit 1: removing 33 clears the bit of 1 too, and 1
  // stays in the table.
  store.RemovePairedRecord(33);
  EXPECT_FALSE(store.HasPairedRecord(33));
  // A zero bit therefore does not prove that an id is absent. HasPairedRecord has to ask the
  // table, or id 1 would be lost here.
  EXPECT_EQ(store.PresenceBits(), 0u);
  EXPECT_TRUE(store.HasPairedRecord(1));
  ASSERT_TRUE(store.GetPairedRecord(1));
  EXPECT_EQ(store.GetPairedRecord(1)->first, std::vector<uint8_t>{1});
  // Setting 1 again sets the bit again; removing an id never held clears
  // its bit as well.
  store.SetPairedRecord(1, Paired({2}, {}));
  EXPECT_EQ(store.PresenceBits(), 1u << 1);
  store.RemovePairedRecord(65);
  EXPECT_EQ(store.PresenceBits(), 0u);
  EXPECT_TRUE(store.HasPairedRecord(1));
  store.RemovePairedRecord(1);
  EXPECT_FALSE(store.HasPairedRecord(1));
  // Removing the no-id value only has to return; nothing is checked after it.
  store.RemovePairedRecord(kCardStyleNoId);
}

// Plain records are replaced by the new store's, while paired records are joined. For id 3 the
// held first buffer {3} stays, the new first {30} becomes its second, and the new second {31} is
// not kept. Id 5 was not held before and comes over with both buffers.
TEST(CardStyleDataStoreTest, AdoptMergesRecordsAndPairsAndEmptiesTheNewStore) {
  CardStyleDataStore store;
  store.SetRecord(1, Buffer({1}));
  store.SetRecord(2, Buffer({2}));
  store.SetPairedRecord(3, Paired({3}, {}));

  CardStyleDataStore fresh;
  fresh.SetRecord(2, Buffer({20}));
  fresh.SetRecord(4, Buffer({40}));
  fresh.SetPairedRecord(3, Paired({30}, {31}));
  fresh.SetPairedRecord(5, Paired({50}, {51}));

  store.Adopt(fresh);
  EXPECT_EQ(store.GetRecord(1)->data, std::vector<uint8_t>{1});
  EXPECT_EQ(store.GetRecord(2)->data, std::vector<uint8_t>{20});
  EXPECT_EQ(store.GetRecord(4)->data, std::vector<uint8_t>{40});
  // A held id takes the new first buffer as its second.
  ASSERT_TRUE(store.GetPairedRecord(3));
  EXPECT_EQ(store.GetPairedRecord(3)->first, std::vector<uint8_t>{3});
  EXPECT_EQ(store.GetPairedRecord(3)->second, std::vector<uint8_t>{30});
  ASSERT_TRUE(store.GetPairedRecord(5));
  EXPECT_EQ(store.GetPairedRecord(5)->second, std::vector<uint8_t>{51});
  EXPECT_TRUE(store.HasPairedRecord(5));

  EXPECT_FALSE(fresh.GetRecord(2));
  EXPECT_FALSE(fresh.GetPairedRecord(5));
  EXPECT_FALSE(fresh.HasPairedRecord(5));
}

TEST(CardStyleDataStoreTest, ObjectsKeepTheFirstAndReferencesTheLast) {
  CardStyleDataStore store;
  auto first = vitrel::SmartPtr<CardStyleElement>::Adopt(new CardStyleElement("a"));
  auto second = vitrel::SmartPtr<CardStyleElement>::Adopt(new CardStyleElement("b"));
  store.AddObject(1, first);
  store.AddObject(1, second);
  EXPECT_EQ(store.GetObject(1).Get(), first.Get());
  store.SetReference(1, first);
  store.SetReference(1, second);
  EXPECT_EQ(store.GetReference(1).Get(), second.Get());
  // The store holds one reference of each kept object.
  EXPECT_EQ(first->GetRefCount(), vitrel::kRefCountBias + 1);
  EXPECT_EQ(second->GetRefCount(), vitrel::kRefCountBias + 1);

  store.SetBuffer(2, Buffer({1}));
  store.SetBuffer(2, Buffer({2}));
  EXPECT_EQ(store.GetBuffer(2)->data, std::vector<uint8_t>{2});
}

}  // namespace
}  // namespace veld
