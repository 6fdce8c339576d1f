// The parsed data of one card style file: an interned string table and the
// keyed tables of records that the style parser fills and that card
// expansion, the style-material code and the style framework read.
//
// A store may have a parent; look-ups of objects, buffers, materials and
// records that miss here ask the parent. Material records arrive encoded and
// are decoded on first read, once.
//
// Threads: one read-write lock guards every table. Look-ups read, except
// Intern and GetMaterial (which may decode) that write. A parent look-up
// takes the parent's lock while this store's lock is held, so locks are
// always taken from child to parent; SetParent refuses a parent chain that
// leads back to the store. Records are handed out as shared references, so
// a record replaced or removed meanwhile stays valid for its reader.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"
#include "style/card/card_style_constants.h"

namespace veld {

// Base of the objects a style parser adds to a store (card elements among
// them).
class CardStyleObject : public vitrel::RefCounted {
 public:
  ~CardStyleObject() override = default;
};

// An element of a card: its name and its attributes in key order.
class CardStyleElement : public CardStyleObject {
 public:
  CardStyleElement() = default;
  explicit CardStyleElement(std::string elementName) : name(std::move(elementName)) {}

  std::string name;
  std::map<std::string, std::string> attributes;
};

using CardStyleObjectRef = vitrel::SmartPtr<CardStyleObject>;

// A decoded card material; a field the encoded message does not carry
// keeps its default.
class CardMaterial : public vitrel::RefCounted {
 public:
  int32_t values[4] = {kCardMaterialDefaultValue, kCardMaterialDefaultValue, kCardMaterialDefaultValue,
                       kCardMaterialDefaultValue};
  int32_t extra = kCardMaterialDefaultExtra;
  float scale = kCardMaterialDefaultScale;
  float offset = kCardMaterialDefaultOffset;
  int32_t kind = kCardMaterialDefaultKind;
};

using CardMaterialRef = vitrel::SmartPtr<CardMaterial>;

// Decodes an encoded material message. Null when the bytes do not decode,
// are longer than kCardMaterialMaxEncodedBytes, or carry no material part.
CardMaterialRef DecodeCardMaterial(const uint8_t* data, size_t size);

// The process-wide material with the default values, answered for an id
// that no store holds.
const CardMaterialRef& DefaultCardMaterial();

// A record holding one buffer (buffer and record tables).
struct CardStyleBuffer {
  std::vector<uint8_t> data;
};

// A record holding two buffers (paired-record table).
struct CardStylePairedRecord {
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
};

using CardStyleBufferRef = std::shared_ptr<const CardStyleBuffer>;
using CardStylePairedRef = std::shared_ptr<const CardStylePairedRecord>;

class CardStyleDataStore {
 public:
  CardStyleDataStore() = default;
  CardStyleDataStore(const CardStyleDataStore&) = delete;
  CardStyleDataStore& operator=(const CardStyleDataStore&) = delete;
  ~CardStyleDataStore() = default;

  // The id of the text, added when new; kCardStyleNoId for null or empty
  // text. Texts are compared in full: the hash only picks the bucket.
  int32_t Intern(const char* text);
  int32_t Intern(const std::string& text) { return Intern(text.c_str()); }
  // The id of an interned text; kCardStyleNoId when the text was never
  // interned (nothing is added: a reader's miss never grows the table).
  int32_t Find(const std::string& text) const;
  // The text of an id; empty when out of range.
  std::string GetString(int32_t id) const;
  size_t StringCount() const;

  // Shared objects: the first object of an id stays (a later one is
  // dropped). GetObject asks the parent on a miss; null when nowhere.
  void AddObject(int32_t id, CardStyleObjectRef object);
  CardStyleObjectRef GetObject(int32_t id) const;

  // Buffers: replaced or inserted; GetBuffer asks the parent on a miss.
  void SetBuffer(int32_t id, std::unique_ptr<CardStyleBuffer> record);
  CardStyleBufferRef GetBuffer(int32_t id) const;

  // Encoded materials: the first record of an id stays. GetMaterial
  // decodes a record on first read (a failed decode stays failed: null on
  // every read, never decoded again); asks the parent on a miss; the
  // default material when no store holds the id.
  void AddEncoded(int32_t id, std::vector<uint8_t> bytes);
  CardMaterialRef GetMaterial(int32_t id);

  // Records: replaced or inserted; GetRecord asks the parent on a miss.
  // RemoveRecord does nothing while the removal guard is set.
  void SetRecord(int32_t id, std::unique_ptr<CardStyleBuffer> record);
  CardStyleBufferRef GetRecord(int32_t id) const;
  void RemoveRecord(int32_t id);
  void SetRemovalGuard(uint64_t value) { removal_guard_.store(value, std::memory_order_release); }

  // Paired records (no parent look-up). kCardStyleNoId stores and removes
  // nothing. Setting a record sets the presence bit (id & kCardPresenceMask);
  // removing one clears its bit in any case, also while another id of the
  // same bit is held (ids 1 and 33 share bit 1): the bits say which ids were
  // changed, not which are held.
  void SetPairedRecord(int32_t id, std::unique_ptr<CardStylePairedRecord> record);
  CardStylePairedRef GetPairedRecord(int32_t id) const;
  void RemovePairedRecord(int32_t id);
  // Whether the table holds a paired record of the id (the table is asked,
  // not the bits).
  bool HasPairedRecord(int32_t id) const;
  uint32_t PresenceBits() const { return presence_bits_.load(std::memory_order_acquire); }

  // References (no parent look-up): inserted or reassigned.
  void SetReference(int32_t id, CardStyleObjectRef object);
  CardStyleObjectRef GetReference(int32_t id) const;

  // Takes over the records and paired records of a store just parsed from
  // a new style file (emptying those tables of `fresh`): records replace
  // ours; a paired record of an id we hold gives its first buffer as the
  // held record's second buffer, a new id is inserted.
  void Adopt(CardStyleDataStore& fresh);

  // False (and no change) when `parent` is this store or has it among its
  // own parents.
  bool SetParent(std::shared_ptr<CardStyleDataStore> parent);
  std::shared_ptr<CardStyleDataStore> Parent() const;

 private:
  struct EncodedRecord {
    std::vector<uint8_t> bytes;
    CardMaterialRef decoded;
    bool isDecoded = false;
  };

  static uint32_t StringHash(const char* text);
  // The id of `text` in the bucket of `hash`, kCardStyleNoId when none; the
  // caller holds the lock.
  int32_t FindLocked(uint32_t hash, std::string_view text) const;
  // The entry of `id` in `table`, else the parent's, else an empty value.
  template <class Table>
  typename Table::mapped_type Inherited(Table CardStyleDataStore::*table, int32_t id) const;

  mutable std::shared_mutex lock_;
  std::vector<std::string> strings_;
  std::unordered_multimap<uint32_t, int32_t> string_index_;
  std::unordered_map<int32_t, CardStyleObjectRef> objects_;
  std::unordered_map<int32_t, CardStyleBufferRef> buffers_;
  std::unordered_map<int32_t, EncodedRecord> encoded_;
  std::shared_ptr<CardStyleDataStore> parent_;
  std::unordered_map<int32_t, CardStyleBufferRef> records_;
  std::unordered_map<int32_t, CardStylePairedRef> paired_;
  std::atomic<uint32_t> presence_bits_{0};
  std::unordered_map<int32_t, CardStyleObjectRef> references_;
  std::atomic<uint64_t> removal_guard_{0};
};

}  // namespace veld
