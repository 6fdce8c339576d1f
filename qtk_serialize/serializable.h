// Serialisable records.
//
// A record type derives from Serialize::Serializable, puts
// SERIALIZE_RECORD(Type) in its body and declares its serialised members as
// field member objects that carry their JSON name:
//
//   struct Tile : Serialize::Serializable {
//     SERIALIZE_RECORD(Tile)
//     Serialize::Field<int32_t> x{"x"};
//     Serialize::Field<std::string> url{"url"};
//     Serialize::Array<uint32_t> ids{"ids"};
//     Serialize::Holder<Style> style{"style"};
//   };
//
// On first use the record type builds its table of field descriptors: it
// opens the process-wide registry, constructs one temporary instance whose
// field members register their address, kind and name, and closes the
// registry, which turns the addresses into offsets. Ordinary construction
// registers nothing. The generic walks below then hand every field to a
// Serialize::Hierarchy (a writer or reader of some tree format).
//
// SERIALIZE_RECORD leaves the members after it public. Record types must be
// default-constructible, smaller than 64 KiB (checked at compile time), and must
// not use another record type's table while being constructed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qtk/refcount.h"

namespace qtk {
struct SourceKey;
}

namespace Serialize {

// Kinds of fields; fixed values.
enum FieldKind : uint16_t {
  kFieldBool = 0,
  kFieldChar = 1,
  kFieldInt16 = 2,
  kFieldInt32 = 3,
  kFieldInt64 = 4,
  kFieldUint8 = 5,
  kFieldUint16 = 6,
  kFieldUint32 = 7,
  kFieldUint64 = 8,
  kFieldFloat = 9,
  kFieldDouble = 10,
  kFieldCString = 11,       // char*, heap text (malloc) owned by the record
  kFieldWideCString = 12,   // char16_t*, heap UTF-16 text (malloc) owned by the record
  kFieldString = 13,        // std::string
  kFieldWideString = 14,    // std::u16string
  kFieldCustomString = 15,  // a Serialize::StringObject
  kFieldRecord = 16,        // a Serialize::RecordHolder
  kFieldArray = 17,         // a Serialize::ArrayObject
  kFieldMap = 18,           // a Serialize::MapObject
};
// Kinds from this value on make a field fail.
constexpr uint16_t kFieldKindCount = 19;
// Kind of an element descriptor: the current node itself, not a member.
constexpr uint16_t kElementKind = 1000;

// Container types passed to Hierarchy::Enter.
enum ContainerType : int {
  kContainerObject = 0,
  kContainerArray = 1,
  kContainerMap = 2,  // an object whose keys are data
};

// Optional per-field settings.
struct FieldOptions {
  const char* alt_name;  // when not null, replaces the field's name
  uint8_t required;      // a failed read of this field fails the record
};

// Descriptor of one field of a record type.
struct FieldNode {
  FieldNode* next;
  uint16_t offset;        // from the start of the record (low half of the word)
  uint16_t kind;          // FieldKind, or kElementKind (high half)
  const char* name;       // static text, not owned
  FieldOptions* options;  // owned; null for none

  bool Required() const { return options != nullptr && options->required != 0; }

  // Frees a descriptor chain with all its options records.
  static void Destroy(FieldNode* head);
};

// The descriptor of an array element or a map value: offset 0, no name.
inline FieldNode ElementDescriptor(const char* name = nullptr) {
  return FieldNode{nullptr, 0, kElementKind, name, nullptr};
}

class Serializable;
class MapObject;

// The format side of the serialiser: a cursor moving into and out of nested
// objects and arrays.
class Hierarchy {
 public:
  virtual ~Hierarchy() {}
  // Moves into the container that the descriptor names (ContainerType).
  virtual bool Enter(const FieldNode* field, int type) = 0;
  // Moves back out one level.
  virtual bool Leave() = 0;
  // Moves into element `index` of the current array.
  virtual bool EnterIndex(const FieldNode* field, uint32_t index) = 0;
  // Moves into a member chosen by key (map entries).
  virtual bool EnterName(const FieldNode* field, const char* name) = 0;
  // Element count of the current node.
  virtual int ArraySize(const FieldNode* field) = 0;
  // Announces the count of an array about to be written.
  virtual bool BeginArray(uint32_t count) = 0;
  // Announces whether an optional nested record is present.
  virtual bool SetPresent(const FieldNode* field, bool present) = 0;
  // Whether the current object has the descriptor's member.
  virtual bool HasField(const FieldNode* field) = 0;
  // Whether a record under this descriptor is to be processed at all.
  virtual bool Accepts(const FieldNode* field) = 0;
};

// Reading direction: each read stores into the member only on success.
class Reader : public Hierarchy {
 public:
  virtual bool ReadBool(const FieldNode* field, bool* value) = 0;
  virtual bool ReadChar(const FieldNode* field, char* value) = 0;
  virtual bool ReadInt16(const FieldNode* field, int16_t* value) = 0;
  virtual bool ReadInt32(const FieldNode* field, int32_t* value) = 0;
  virtual bool ReadInt64(const FieldNode* field, int64_t* value) = 0;
  virtual bool ReadUint16(const FieldNode* field, uint16_t* value) = 0;
  virtual bool ReadUint32(const FieldNode* field, uint32_t* value) = 0;
  virtual bool ReadUint64(const FieldNode* field, uint64_t* value) = 0;
  virtual bool ReadFloat(const FieldNode* field, float* value) = 0;
  virtual bool ReadDouble(const FieldNode* field, double* value) = 0;
  virtual bool ReadCString(const FieldNode* field, char** value) = 0;
  virtual bool ReadWideCString(const FieldNode* field, char16_t** value) = 0;
  virtual bool ReadString(const FieldNode* field, std::string* value) = 0;
  virtual bool ReadWideString(const FieldNode* field, std::u16string* value) = 0;
  // Calls map->ReadItems(field, this, key) for every key of the current node.
  virtual bool ForEachKey(const FieldNode* field, MapObject* map) = 0;
};

// Writing direction.
class Writer : public Hierarchy {
 public:
  virtual bool WriteBool(const FieldNode* field, bool value) = 0;
  virtual bool WriteChar(const FieldNode* field, char value) = 0;
  virtual bool WriteInt16(const FieldNode* field, int16_t value) = 0;
  virtual bool WriteInt32(const FieldNode* field, int32_t value) = 0;
  virtual bool WriteInt64(const FieldNode* field, int64_t value) = 0;
  virtual bool WriteUint16(const FieldNode* field, uint16_t value) = 0;
  virtual bool WriteUint32(const FieldNode* field, uint32_t value) = 0;
  virtual bool WriteUint64(const FieldNode* field, uint64_t value) = 0;
  virtual bool WriteFloat(const FieldNode* field, float value) = 0;
  virtual bool WriteDouble(const FieldNode* field, double value) = 0;
  virtual bool WriteCString(const FieldNode* field, const char* value) = 0;
  virtual bool WriteWideCString(const FieldNode* field, const char16_t* value) = 0;
  virtual bool WriteString(const FieldNode* field, const std::string* value) = 0;
  virtual bool WriteWideString(const FieldNode* field, const std::u16string* value) = 0;
};

// The process-wide registry of the table being built. Only the thread that
// opened it (Clear) may add to it until it closes it (Take).
class FieldList {
 public:
  // Opens the registry: takes its spin lock (kept until Take) and frees any
  // list left over.
  static void Clear();
  // Appends a descriptor whose offset is the low 16 bits of `field`; the
  // options are copied and their alternative name, when set, replaces
  // `name`.
  static void Add(const void* field, uint16_t kind, const char* name, const FieldOptions* options);
  // Closes the registry: takes the list, releases the lock and makes every
  // offset relative to `base` (16-bit wrap-around). Returns the list head.
  static FieldNode* Take(const void* base);
  // True on the thread that holds the registry open.
  static bool Building();
  // What field member constructors call: Add while this thread builds a
  // table, nothing otherwise.
  static void Register(const void* field, uint16_t kind, const char* name, const FieldOptions* options) {
    if (Building()) Add(field, kind, name, options);
  }
};

// The interface of every serialisable record.
class Serializable {
 public:
  virtual ~Serializable() {}
  // First descriptor of the record type's table, and the end marker (null).
  virtual const FieldNode* FieldsBegin() const = 0;
  virtual const FieldNode* FieldsEnd() const = 0;
  // True to process the field.
  virtual bool ShouldSerialize(const FieldNode* field) const;
  // The record's size in bytes, the bound for field offsets.
  virtual size_t ObjectSize() const = 0;
  // Called after all fields were written / read.
  virtual void OnSerialized();
  virtual void OnDeserialized();
  // The record type's identity: a source-location key of its definition.
  virtual const qtk::SourceKey* TypeIdentity() const = 0;
};

// Custom string object (kind 15).
class StringObject {
 public:
  virtual void Assign(const char* text) = 0;
  virtual const char* CStr() const = 0;

 protected:
  StringObject() = default;
  // Registers the object as a field while a table is being built.
  StringObject(const char* name, const FieldOptions* options) {
    FieldList::Register(this, kFieldCustomString, name, options);
  }
  StringObject(const StringObject&) = default;
  StringObject& operator=(const StringObject&) = default;
  ~StringObject() = default;
};

// Nested record holder (kind 16).
class RecordHolder {
 public:
  // The held record or null. With `peek` false a new record is created and
  // held when none is.
  virtual Serializable* Get(bool peek) = 0;
  // Drops the held record.
  virtual void Reset() = 0;
  virtual ~RecordHolder() {}

 protected:
  RecordHolder() = default;
  RecordHolder(const char* name, const FieldOptions* options) {
    FieldList::Register(this, kFieldRecord, name, options);
  }
  RecordHolder(const RecordHolder&) = default;
  RecordHolder& operator=(const RecordHolder&) = default;
};

// Array object (kind 17).
class ArrayObject {
 public:
  // Reads the whole array at the reader's current node.
  virtual bool ReadItems(const FieldNode* field, Reader* reader) = 0;
  virtual bool WriteItems(const FieldNode* field, Writer* writer) = 0;
  virtual void Clear() = 0;
  virtual ~ArrayObject() {}

 protected:
  ArrayObject() = default;
  ArrayObject(const char* name, const FieldOptions* options) { FieldList::Register(this, kFieldArray, name, options); }
  ArrayObject(const ArrayObject&) = default;
  ArrayObject& operator=(const ArrayObject&) = default;
};

// Map object (kind 18).
class MapObject {
 public:
  // Reads the entry of `key` (called once per key by Reader::ForEachKey).
  virtual bool ReadItems(const FieldNode* field, Reader* reader, const char* key) = 0;
  virtual bool WriteItems(const FieldNode* field, Writer* writer) = 0;
  virtual void Clear() = 0;
  virtual ~MapObject() {}

 protected:
  MapObject() = default;
  MapObject(const char* name, const FieldOptions* options) { FieldList::Register(this, kFieldMap, name, options); }
  MapObject(const MapObject&) = default;
  MapObject& operator=(const MapObject&) = default;
};

// Leaves every level it entered when it goes out of scope.
class ScopedLevel {
 public:
  explicit ScopedLevel(Hierarchy* hierarchy) : hierarchy_(hierarchy), depth_(0) {}
  ~ScopedLevel() {
    for (; depth_ > 0; --depth_) hierarchy_->Leave();
  }
  ScopedLevel(const ScopedLevel&) = delete;
  ScopedLevel& operator=(const ScopedLevel&) = delete;

  bool Enter(const FieldNode* field, int type) { return Count(hierarchy_->Enter(field, type)); }
  bool EnterIndex(const FieldNode* field, uint32_t index) { return Count(hierarchy_->EnterIndex(field, index)); }
  bool EnterName(const FieldNode* field, const char* name) { return Count(hierarchy_->EnterName(field, name)); }

 private:
  bool Count(bool entered) {
    if (entered) ++depth_;
    return entered;
  }
  Hierarchy* hierarchy_;
  int depth_;
};

// Generic walks.
bool WriteObject(Writer* writer, const FieldNode* field, Serializable* record);
bool ReadObject(Reader* reader, const FieldNode* field, Serializable* record);
bool WriteRecord(Serializable* record, Writer* writer);
bool ReadRecord(Serializable* record, Reader* reader);
bool WriteFields(Writer* writer, const FieldNode* field, Serializable* record);
bool ReadFields(Reader* reader, const FieldNode* field, Serializable* record);

// One value of kinds 0 to 14 at `member` under the descriptor `field`
// through the kind's typed operation (false for other kinds).
bool WriteValue(Writer* writer, const FieldNode* field, uint16_t kind, const void* member);
bool ReadValue(Reader* reader, const FieldNode* field, uint16_t kind, void* member);

// Kind of a member type of kinds 0 to 14.
template <class T>
struct FieldKindOf;
#define SERIALIZE_FIELD_KIND_(Type, Kind)   \
  template <>                               \
  struct FieldKindOf<Type> {                \
    static constexpr uint16_t value = Kind; \
  }
SERIALIZE_FIELD_KIND_(bool, kFieldBool);
SERIALIZE_FIELD_KIND_(char, kFieldChar);
SERIALIZE_FIELD_KIND_(signed char, kFieldChar);
SERIALIZE_FIELD_KIND_(int16_t, kFieldInt16);
SERIALIZE_FIELD_KIND_(int32_t, kFieldInt32);
SERIALIZE_FIELD_KIND_(int64_t, kFieldInt64);
SERIALIZE_FIELD_KIND_(unsigned char, kFieldUint8);
SERIALIZE_FIELD_KIND_(uint16_t, kFieldUint16);
SERIALIZE_FIELD_KIND_(uint32_t, kFieldUint32);
SERIALIZE_FIELD_KIND_(uint64_t, kFieldUint64);
SERIALIZE_FIELD_KIND_(float, kFieldFloat);
SERIALIZE_FIELD_KIND_(double, kFieldDouble);
SERIALIZE_FIELD_KIND_(char*, kFieldCString);
SERIALIZE_FIELD_KIND_(char16_t*, kFieldWideCString);
SERIALIZE_FIELD_KIND_(std::string, kFieldString);
SERIALIZE_FIELD_KIND_(std::u16string, kFieldWideString);
#undef SERIALIZE_FIELD_KIND_

// A field member of kinds 0 to 14: the value itself (at the member's
// address) that registers under `name` while its record type's table is
// being built. Texts of kinds 11 and 12 are malloc'ed and owned by the
// record (reading replaces the pointer of kind 11 without freeing it).
template <class T>
class Field {
 public:
  explicit Field(const char* name, const FieldOptions* options = nullptr) : value_() {
    FieldList::Register(&value_, FieldKindOf<T>::value, name, options);
  }
  Field(const char* name, const FieldOptions& options) : Field(name, &options) {}
  Field(const Field& other) : value_(other.value_) {}
  Field& operator=(const Field& other) {
    value_ = other.value_;
    return *this;
  }
  Field& operator=(const T& value) {
    value_ = value;
    return *this;
  }

  T& get() { return value_; }
  const T& get() const { return value_; }
  operator T&() { return value_; }              // NOLINT
  operator const T&() const { return value_; }  // NOLINT
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_;
};

// A nested record holder keeping the record in a reference-counted pointer.
template <class T>
class Holder : public RecordHolder {
 public:
  explicit Holder(const char* name, const FieldOptions* options = nullptr) : RecordHolder(name, options) {}
  Holder(const char* name, const FieldOptions& options) : Holder(name, &options) {}
  Holder(const Holder& other) : RecordHolder(), record_(other.record_) {}
  Holder& operator=(const Holder& other) {
    record_ = other.record_;
    return *this;
  }

  Serializable* Get(bool peek) override {
    if (!record_ && !peek) record_ = qtk::shared_ptr<T>(new T());
    return record_.get();
  }
  void Reset() override { record_.reset(); }

  T* get() const { return record_.get(); }
  T* operator->() const { return record_.get(); }
  const qtk::shared_ptr<T>& ptr() const { return record_; }
  void set(qtk::shared_ptr<T> record) { record_ = std::move(record); }

 private:
  qtk::shared_ptr<T> record_;
};

// An array member: a vector of values of kinds 0 to 14 or of records.
template <class T>
class Array : public ArrayObject {
 public:
  explicit Array(const char* name, const FieldOptions* options = nullptr) : ArrayObject(name, options) {}
  Array(const char* name, const FieldOptions& options) : Array(name, &options) {}
  Array(const Array& other) : ArrayObject(), items_(other.items_) {}
  Array& operator=(const Array& other) {
    items_ = other.items_;
    return *this;
  }

  // Reads all elements of the current array; an empty array fails (the
  // member stays cleared), as does any element that fails.
  bool ReadItems(const FieldNode* field, Reader* reader) override {
    const int count = reader->ArraySize(field);
    if (count <= 0) return false;
    items_.resize(static_cast<size_t>(count));
    FieldNode element = ElementDescriptor();
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
      ScopedLevel level(reader);
      if (!level.EnterIndex(field, i)) return false;
      if constexpr (std::is_base_of<Serializable, T>::value) {
        if (!ReadObject(reader, &element, &items_[i])) return false;
      } else {
        T value{};
        if (!ReadValue(reader, &element, FieldKindOf<T>::value, &value)) return false;
        items_[i] = std::move(value);
      }
    }
    return true;
  }

  bool WriteItems(const FieldNode* field, Writer* writer) override {
    if (items_.size() > UINT32_MAX) return false;
    const uint32_t count = static_cast<uint32_t>(items_.size());
    if (!writer->BeginArray(count)) return false;
    FieldNode element = ElementDescriptor();
    for (uint32_t i = 0; i < count; ++i) {
      ScopedLevel level(writer);
      if (!level.EnterIndex(field, i)) return false;
      bool ok;
      if constexpr (std::is_base_of<Serializable, T>::value) {
        ok = WriteObject(writer, &element, &items_[i]);
      } else if constexpr (std::is_same<T, bool>::value) {
        const bool value = items_[i];  // std::vector<bool> has no addresses
        ok = WriteValue(writer, &element, kFieldBool, &value);
      } else {
        ok = WriteValue(writer, &element, FieldKindOf<T>::value, &items_[i]);
      }
      if (!ok) return false;
    }
    return true;
  }

  void Clear() override { items_.clear(); }

  std::vector<T>& items() { return items_; }
  const std::vector<T>& items() const { return items_; }
  std::vector<T>* operator->() { return &items_; }
  const std::vector<T>* operator->() const { return &items_; }

 private:
  std::vector<T> items_;
};

// Builds the descriptor table of record type T (see the top of this file).
template <class T>
FieldNode* BuildFieldTable() {
  FieldList::Clear();
  auto layout = std::make_unique<T>();
  return FieldList::Take(static_cast<const Serializable*>(layout.get()));
}

// The table of record type T: built on first use, kept for the life of the
// process. It is not freed at exit: the engine's worker threads (a tile
// service pumping its requests, say) may still read and write records while
// the exit handlers run, and a table freed under them is read after free.
template <class T>
class RecordTable {
 public:
  static const RecordTable& Get() {
    static const RecordTable table;
    return table;
  }
  ~RecordTable() = default;
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

  const FieldNode* first() const { return first_; }
  const FieldNode* end() const { return end_; }

 private:
  RecordTable() : first_(BuildFieldTable<T>()), end_(nullptr) {}
  FieldNode* first_;
  FieldNode* end_;
};

// A record type's identity key, made once from a source location.
class RecordIdentity {
 public:
  RecordIdentity(const char* file, int line);
  ~RecordIdentity();
  RecordIdentity(const RecordIdentity&) = delete;
  RecordIdentity& operator=(const RecordIdentity&) = delete;
  const qtk::SourceKey* key() const { return key_.get(); }

 private:
  std::unique_ptr<qtk::SourceKey> key_;
};

}  // namespace Serialize

// Put in the body of a record type derived from Serialize::Serializable.
#define SERIALIZE_RECORD(Type)                                                                                         \
 public:                                                                                                               \
  const ::Serialize::FieldNode* FieldsBegin() const override { return ::Serialize::RecordTable<Type>::Get().first(); } \
  const ::Serialize::FieldNode* FieldsEnd() const override { return ::Serialize::RecordTable<Type>::Get().end(); }     \
  size_t ObjectSize() const override {                                                                                 \
    static_assert(sizeof(Type) <= 0xFFFF, "field offsets of records are 16 bits");                                     \
    return sizeof(Type);                                                                                               \
  }                                                                                                                    \
  const ::qtk::SourceKey* TypeIdentity() const override {                                                              \
    static const ::Serialize::RecordIdentity identity(__FILE__, __LINE__);                                             \
    return identity.key();                                                                                             \
  }
