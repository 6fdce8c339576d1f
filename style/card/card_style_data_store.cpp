/*
 * Fills and reads the tables of one store, holding its lock for each table access. Look-ups of
 * objects, buffers and records share one path, Inherited, which climbs from child to parent;
 * GetMaterial climbs by itself, because it may have to decode on the way. Strings, paired records
 * and references are answered from this store alone. Adopt merges the record tables of a freshly
 * parsed store, and SetParent checks the chain for a loop first, since both climbs end only at a
 * store without a parent.
 */
#include "style/card/card_style_data_store.h"

#include <pb_decode.h>

#include <cstring>
#include <mutex>

#include "style/card/card_material_message.pb.h"

namespace veld {

namespace {

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

// The unsigned cast gives negative ids a defined bit too: -2 masks to bit 30, as 33 masks to bit
// 1.
uint32_t PresenceBit(int32_t id) { return 1u << (static_cast<uint32_t>(id) & kCardPresenceMask); }

}  // namespace

CardMaterialRef DecodeCardMaterial(const uint8_t* data, size_t size) {
  // A null pointer with size 0 passes, because an empty vector may hand one out; it yields a
  // message without a material part and so ends in null as well.
  if (data == nullptr && size != 0) return nullptr;
  if (size > kCardMaterialMaxEncodedBytes) return nullptr;
  CardStyle_CardMaterialMessage message = CardStyle_CardMaterialMessage_init_default;
  pb_istream_t stream = pb_istream_from_buffer(data, size);
  if (!pb_decode(&stream, CardStyle_CardMaterialMessage_fields, &message)) return nullptr;
  if (!message.has_material) return nullptr;
  const CardStyle_CardMaterialPart& part = message.material;
  CardMaterialRef material = CardMaterialRef::Adopt(new CardMaterial());
  // Only fields the message carries overwrite the constructor's values: a message with just value1
  // = 7 gives values 0, 7, 0, 0, scale 1.0 and kind 4.
  if (part.has_value0) material->values[0] = part.value0;
  if (part.has_value1) material->values[1] = part.value1;
  if (part.has_value2) material->values[2] = part.value2;
  if (part.has_value3) material->values[3] = part.value3;
  if (part.has_extra) material->extra = part.extra;
  if (part.has_scale) material->scale = part.scale;
  if (part.has_offset) material->offset = part.offset;
  if (part.has_kind) material->kind = part.kind;
  return material;
}

const CardMaterialRef& DefaultCardMaterial() {
  // Built once, on the first call, and shared by all callers, so writing to it would change the
  // answer for each unknown id in the process.
  static const CardMaterialRef material = CardMaterialRef::Adopt(new CardMaterial());
  return material;
}

uint32_t CardStyleDataStore::StringHash(const char* text) {
  uint32_t h = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    // "ab" gives 98 + 31 * 97 = 3105; longer texts wrap modulo 2^32, which unsigned arithmetic
    // allows.
    h = *c + kCardStringHashMultiplier * h;
  }
  return h;
}

int32_t CardStyleDataStore::FindLocked(uint32_t hash, std::string_view text) const {
  auto range = string_index_.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    // The full comparison is needed because different texts can share a hash: "Aa" and "BB" both
    // give 2112.
    if (strings_[static_cast<size_t>(it->second)] == text) return it->second;
  }
  return kCardStyleNoId;
}

// Takes the table as a member pointer so that the same table can be asked in each parent. An entry
// found ends the search even if its value is null. The value is copied out under the lock, and
// this lock stays held during the parent's look-up.
template <class Table>
typename Table::mapped_type CardStyleDataStore::Inherited(Table CardStyleDataStore::*table, int32_t id) const {
  ReadLock lock(lock_);
  const Table& entries = this->*table;
  auto it = entries.find(id);
  if (it != entries.end()) return it->second;
  return parent_ ? parent_->Inherited(table, id) : typename Table::mapped_type();
}

int32_t CardStyleDataStore::Intern(const char* text) {
  if (text == nullptr || text[0] == '\0') return kCardStyleNoId;
  const uint32_t hash = StringHash(text);
  WriteLock lock(lock_);
  // Looked up under the write lock, so that two threads adding the same text cannot both miss and
  // append it twice. Ids are positions in strings_, which only grows, so an id once given keeps
  // its text.
  const int32_t held = FindLocked(hash, text);
  if (held != kCardStyleNoId) return held;
  strings_.emplace_back(text);
  const int32_t id = static_cast<int32_t>(strings_.size() - 1);
  string_index_.emplace(hash, id);
  return id;
}

int32_t CardStyleDataStore::Find(const std::string& text) const {
  if (text.empty()) return kCardStyleNoId;
  const uint32_t hash = StringHash(text.c_str());
  ReadLock lock(lock_);
  return FindLocked(hash, text);
}

std::string CardStyleDataStore::GetString(int32_t id) const {
  ReadLock lock(lock_);
  if (id < 0 || static_cast<size_t>(id) >= strings_.size()) return std::string();
  // Returned as a copy, since a later Intern may reallocate the vector once the lock is released.
  return strings_[static_cast<size_t>(id)];
}

size_t CardStyleDataStore::StringCount() const {
  ReadLock lock(lock_);
  return strings_.size();
}

void CardStyleDataStore::AddObject(int32_t id, CardStyleObjectRef object) {
  WriteLock lock(lock_);
  objects_.emplace(id, std::move(object));
}

CardStyleObjectRef CardStyleDataStore::GetObject(int32_t id) const {
  return Inherited(&CardStyleDataStore::objects_, id);
}

void CardStyleDataStore::SetBuffer(int32_t id, std::unique_ptr<CardStyleBuffer> record) {
  if (!record) return;
  WriteLock lock(lock_);
  buffers_[id] = std::move(record);
}

CardStyleBufferRef CardStyleDataStore::GetBuffer(int32_t id) const {
  return Inherited(&CardStyleDataStore::buffers_, id);
}

void CardStyleDataStore::AddEncoded(int32_t id, std::vector<uint8_t> bytes) {
  WriteLock lock(lock_);
  if (encoded_.count(id) != 0) return;
  EncodedRecord& record = encoded_[id];
  record.bytes = std::move(bytes);
}

CardMaterialRef CardStyleDataStore::GetMaterial(int32_t id) {
  // Exclusive even for a record already decoded: whether a decode is due is only known once the
  // entry is seen, and a shared lock cannot be upgraded in place.
  WriteLock lock(lock_);
  auto it = encoded_.find(id);
  if (it != encoded_.end()) {
    EncodedRecord& record = it->second;
    if (!record.isDecoded) {
      record.decoded = DecodeCardMaterial(record.bytes.data(), record.bytes.size());
      // Swapping with an empty vector frees the encoded bytes, which clear() would not; isDecoded
      // then keeps the emptied record from being decoded again.
      std::vector<uint8_t>().swap(record.bytes);
      record.isDecoded = true;
    }
    // A failed decode returns null here and does not fall through to the parent or to the default
    // material.
    return record.decoded;
  }
  if (parent_) return parent_->GetMaterial(id);
  return DefaultCardMaterial();
}

void CardStyleDataStore::SetRecord(int32_t id, std::unique_ptr<CardStyleBuffer> record) {
  if (!record) return;
  WriteLock lock(lock_);
  records_[id] = std::move(record);
}

CardStyleBufferRef CardStyleDataStore::GetRecord(int32_t id) const {
  return Inherited(&CardStyleDataStore::records_, id);
}

void CardStyleDataStore::RemoveRecord(int32_t id) {
  if (removal_guard_.load(std::memory_order_acquire) != 0) return;
  WriteLock lock(lock_);
  // Erases from this store only, so GetRecord may answer the id from a parent afterwards.
  records_.erase(id);
}

void CardStyleDataStore::SetPairedRecord(int32_t id, std::unique_ptr<CardStylePairedRecord> record) {
  if (id == kCardStyleNoId || !record) return;
  WriteLock lock(lock_);
  paired_[id] = std::move(record);
  presence_bits_.fetch_or(PresenceBit(id), std::memory_order_acq_rel);
}

CardStylePairedRef CardStyleDataStore::GetPairedRecord(int32_t id) const {
  ReadLock lock(lock_);
  auto it = paired_.find(id);
  return it != paired_.end() ? it->second : nullptr;
}

void CardStyleDataStore::RemovePairedRecord(int32_t id) {
  if (id == kCardStyleNoId) return;
  WriteLock lock(lock_);
  paired_.erase(id);
  presence_bits_.fetch_and(~PresenceBit(id), std::memory_order_acq_rel);
}

bool CardStyleDataStore::HasPairedRecord(int32_t id) const {
  ReadLock lock(lock_);
  return paired_.count(id) != 0;
}

void CardStyleDataStore::SetReference(int32_t id, CardStyleObjectRef object) {
  WriteLock lock(lock_);
  references_[id] = std::move(object);
}

CardStyleObjectRef CardStyleDataStore::GetReference(int32_t id) const {
  ReadLock lock(lock_);
  auto it = references_.find(id);
  return it != references_.end() ? it->second : CardStyleObjectRef();
}

void CardStyleDataStore::Adopt(CardStyleDataStore& fresh) {
  // Locking the same mutex twice below would be undefined, so a store given to itself is left as
  // it is.
  if (&fresh == this) return;
  // Our lock first, then the fresh store's: the fresh store is private to
  // the parser that made it, so no thread takes them the other way round.
  WriteLock lock(lock_);
  WriteLock freshLock(fresh.lock_);
  for (auto& entry : fresh.records_) records_[entry.first] = std::move(entry.second);
  fresh.records_.clear();
  for (auto& entry : fresh.paired_) {
    auto held = paired_.find(entry.first);
    if (held != paired_.end()) {
      // A new record is built instead of changing the held one, which readers may still be using.
      // Held buffers {A, B} and fresh buffers {C, D} become {A, C}; B and D are dropped.
      auto merged = std::make_shared<CardStylePairedRecord>();
      merged->first = held->second->first;
      merged->second = entry.second->first;
      held->second = std::move(merged);
    } else {
      paired_.emplace(entry.first, std::move(entry.second));
    }
    presence_bits_.fetch_or(PresenceBit(entry.first), std::memory_order_acq_rel);
  }
  fresh.paired_.clear();
  fresh.presence_bits_.store(0, std::memory_order_release);
}

bool CardStyleDataStore::SetParent(std::shared_ptr<CardStyleDataStore> parent) {
  // Walks up from the proposed parent, holding one lock at a time and not yet our own. A null
  // parent skips the walk and detaches the store.
  for (const CardStyleDataStore* p = parent.get(); p != nullptr;) {
    if (p == this) return false;
    ReadLock lock(p->lock_);
    p = p->parent_.get();
  }
  WriteLock lock(lock_);
  parent_ = std::move(parent);
  return true;
}

std::shared_ptr<CardStyleDataStore> CardStyleDataStore::Parent() const {
  ReadLock lock(lock_);
  return parent_;
}

}  // namespace veld
