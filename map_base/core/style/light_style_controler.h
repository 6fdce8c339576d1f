// The view's light style controller, its style object registry: the light
// styles and the other style objects of the map configuration document by
// numeric style id (render kind), with per-feature overrides by 64-bit
// feature (primitive) key. The configuration builder and the light style
// parser register style records; render effects and layout rules read a
// kind's or a key's style for a zoom level through the core user parameters.
//
// Slot numbers are stable: slots and entries are never removed, so a slot
// number once handed out stays valid for the registry's life.
// kNoStyleSlot stands for "no slot" throughout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "map_base/core/style/style_object.h"
#include "map_base/core/style/style_record.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace maco {

inline constexpr int32_t kNoStyleSlot = 2147483647;

// Called when a slot's object is replaced.
using StyleSlotCallback = std::function<void()>;

// Style objects by numeric id. With a lock every operation runs under it;
// without one the table is used on one thread.
class StyleIdTable {
 public:
  explicit StyleIdTable(qtk::ISynchronizable* lock = nullptr) : lock_(lock) {}
  StyleIdTable(const StyleIdTable&) = delete;
  StyleIdTable& operator=(const StyleIdTable&) = delete;

  // A valid slot of `id` has its object replaced (when it differs; the
  // slot's callback is then called); an invalid slot becomes valid with
  // `object`; a new id gets a new slot at the end. Answers the slot.
  int32_t Set(int32_t id, StyleObject* object);
  // The slot of `id`, or kNoStyleSlot when it has none or it is invalid.
  int32_t Find(int32_t id) const;
  // The object of the valid slot of `id`, or null (no new reference).
  StyleObject* Get(int32_t id) const;
  // Sets the change callback of the slot of `id`; false when it has none.
  bool SetCallback(int32_t id, StyleSlotCallback callback);
  // Every slot becomes invalid; ids, slots, objects and callbacks stay.
  void Invalidate();
  bool Empty() const;
  size_t SlotCount() const;

 private:
  struct Slot {
    bool valid = false;
    vitrel::SmartPtr<StyleObject> object;
    StyleSlotCallback callback;
  };
  // Adds a slot for a new id; reuses an invalid slot of a known id;
  // kNoStyleSlot when the id's slot is valid. Called under the lock.
  int32_t InsertLocked(int32_t id, StyleObject* object);

  qtk::ISynchronizable* lock_;
  std::vector<Slot> slots_;
  std::unordered_map<int32_t, int32_t> index_;
};

// Style objects by 64-bit feature key, with the same optional lock.
class StyleKeyTable {
 public:
  explicit StyleKeyTable(qtk::ISynchronizable* lock = nullptr) : lock_(lock) {}
  StyleKeyTable(const StyleKeyTable&) = delete;
  StyleKeyTable& operator=(const StyleKeyTable&) = delete;

  // Replaces the entry of `key` or appends one; null is ignored.
  void Set(uint64_t key, StyleObject* object);
  // The object of `key`, or null (no new reference).
  StyleObject* Get(uint64_t key) const;
  void Clear();
  bool Empty() const;

 private:
  qtk::ISynchronizable* lock_;
  std::vector<vitrel::SmartPtr<StyleObject>> objects_;
  std::unordered_map<uint64_t, size_t> index_;
};

class LightStyleControler : public vitrel::RefCounted {
 public:
  // `lock` (not owned) guards the tables; without one the controller uses
  // a lock of its own.
  explicit LightStyleControler(qtk::ISynchronizable* lock = nullptr)
      : lock_(lock != nullptr ? lock : &own_lock_), ids_(lock_), keys_(lock_) {}
  ~LightStyleControler() override {}
  LightStyleControler(const LightStyleControler&) = delete;
  LightStyleControler& operator=(const LightStyleControler&) = delete;

  int32_t SetById(int32_t id, StyleObject* object) { return ids_.Set(id, object); }
  // Registers `object` under every key; a null object is ignored.
  void SetByKeys(const std::vector<uint64_t>& keys, StyleObject* object);
  int32_t FindId(int32_t id) const { return ids_.Find(id); }
  // The key's object while the key table has entries and holds a non-null
  // one for `key`; otherwise the object of the id's valid slot; otherwise
  // null. `sub_index` is not used by the object lookup itself.
  StyleObject* Lookup(uint64_t key, int32_t id, int32_t sub_index) const;
  // The looked-up object's sub-style for `sub_index`, or null.
  StyleObject* LookupSubStyle(uint64_t key, int32_t id, int32_t sub_index) const;
  // The sub-style of the id's object, or null.
  StyleObject* LookupById(int32_t id, int32_t sub_index) const;

  // Style records by render kind (a layer's id for the records of the
  // configuration document): the record is appended to the kind's records
  // and, when it is the kind's first since the last Clear, becomes the
  // object of the kind's id slot. Answers its index among the kind's
  // records; null gives -1.
  virtual int32_t AddRecordForKind(int32_t kind, StyleRecord* record);
  // Registers the record under each primitive key (SetByKeys).
  virtual void AddRecordForPrimitives(const std::vector<uint64_t>& keys, StyleRecord* record);
  // A new reference to the style of the kind's record for the zoom level,
  // or null.
  virtual vitrel::SmartPtr<vitrel::RefCounted> FindRecord(int32_t kind, int32_t level);
  // The kind's records (new references), in registration order.
  std::vector<vitrel::SmartPtr<StyleRecord>> GetRecordsForKind(int32_t kind);
  vitrel::SmartPtr<StyleRecord> GetRecordForPrimitive(uint64_t key);

  // Invalidates every id slot and empties the key table and the kinds'
  // records. Objects held in slots stay alive (slots are reused), so
  // pointers answered by the look-ups stay valid. Virtual so that the view's
  // switch can be tested against a recording registry.
  virtual void Clear();

  StyleIdTable& GetIdTable() { return ids_; }
  StyleKeyTable& GetKeyTable() { return keys_; }

 private:
  qtk::Mutex own_lock_;
  qtk::ISynchronizable* lock_;
  StyleIdTable ids_;
  StyleKeyTable keys_;
  std::unordered_map<int32_t, std::vector<vitrel::SmartPtr<StyleRecord>>> by_kind_;
};

}  // namespace maco
