// Dynamic values: a JSON-shaped value tree (null, objects with named members,
// arrays, strings, booleans, signed and unsigned 64-bit integers, doubles and
// binary blobs).
//
// A Dyobj is a small handle; the data lives in reference-counted nodes made
// by an allocator object. Copying a handle shares the node (no copy-on-write,
// no deep copy): a change made through one handle is seen through every
// handle of that node. Every node holds a reference on its allocator; a whole
// document usually lives in one pooling allocator (details::DyobjAllocator)
// that is freed in one piece when its last node goes.
//
// Node and allocator counts are atomic, so handles may be copied and dropped
// on any thread; nothing else is locked: a document is modified by one thread
// at a time and never read while another thread modifies it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <string_view>

#include "qtk/dyobj_allocator.h"
#include "qtk/refcount.h"

namespace qtk {

class Buffer;

namespace dyobj {

// Kind codes stored in every node.
enum DyobjKind : int32_t {
  kDyobjNull = 0,
  kDyobjObject = 1,
  kDyobjArray = 2,
  kDyobjString = 3,
  kDyobjBool = 4,
  kDyobjInt64 = 5,
  kDyobjUint64 = 6,
  kDyobjDouble = 7,
  kDyobjBlob = 8,
};

class Dyobj;
class DyobjReader;
class DyobjSAX;

// Handle on a value node. A handle obtained from an object member or an
// array element (operator[], GetMember, At, MemberIterator::Value) remembers
// that slot in plain pointers: it must not outlive the member or element.
class Dyobj {
 public:
  // A new null value made by `allocator` (which must not be null).
  explicit Dyobj(details::DyobjAllocator* allocator);
  // A new value of the kind the type maps to, made by `allocator`.
  Dyobj(bool value, details::DyobjAllocator* allocator) : Dyobj(allocator, kDyobjBool, value ? 1u : 0u) {}
  Dyobj(int8_t value, details::DyobjAllocator* allocator) : Dyobj(static_cast<int64_t>(value), allocator) {}
  Dyobj(int16_t value, details::DyobjAllocator* allocator) : Dyobj(static_cast<int64_t>(value), allocator) {}
  Dyobj(int32_t value, details::DyobjAllocator* allocator) : Dyobj(static_cast<int64_t>(value), allocator) {}
  Dyobj(int64_t value, details::DyobjAllocator* allocator)
      : Dyobj(allocator, kDyobjInt64, static_cast<uint64_t>(value)) {}
  Dyobj(uint32_t value, details::DyobjAllocator* allocator) : Dyobj(static_cast<uint64_t>(value), allocator) {}
  Dyobj(uint64_t value, details::DyobjAllocator* allocator) : Dyobj(allocator, kDyobjUint64, value) {}
  Dyobj(float value, details::DyobjAllocator* allocator) : Dyobj(static_cast<double>(value), allocator) {}
  Dyobj(double value, details::DyobjAllocator* allocator);
  Dyobj(std::string_view text, details::DyobjAllocator* allocator);
  Dyobj(const std::string& text, details::DyobjAllocator* allocator) : Dyobj(std::string_view(text), allocator) {}
  // A NUL-terminated text (a null pointer gives a string without text).
  // Without this overload a string literal would become a boolean.
  Dyobj(const char* text, details::DyobjAllocator* allocator);
  // A blob holding a copy of the buffer's bytes.
  Dyobj(const qtk::Buffer& bytes, details::DyobjAllocator* allocator);

  // Shares the node and copies the back-pointers.
  Dyobj(const Dyobj& other);
  ~Dyobj();
  // Binds this handle to the other's node. When this handle was obtained
  // from an object member or an array element, that slot is rebound too, so
  // `obj["k"] = value` replaces the member. The back-pointers stay.
  Dyobj& operator=(const Dyobj& other);

  // ---- reading -------------------------------------------------------------

  int32_t Kind() const;
  // Member count of an object, element count of an array, else 0.
  int32_t Size() const;
  // The allocator that made this value's node.
  details::DyobjAllocator* Allocator() const;

  bool HasMember(const char* name) const;
  // The first member with this key, bound to the member; a fresh null value
  // (in an allocator of its own) when there is none.
  Dyobj GetMember(const char* name) const;
  // Element `index`, bound to the element; a fresh null value made by this
  // value's allocator when there is none (not inserted anywhere).
  Dyobj At(uint32_t index) const;
  // As At, but the null value for a missing element has its own allocator.
  Dyobj AtOrNull(uint32_t index) const;

  // Iterates over the members of an object in insertion order.
  class MemberIterator {
   public:
    explicit MemberIterator(details::DyobjMember* member = nullptr) : member_(member) {}
    // The member's key.
    const char* Name() const;
    // A handle bound to the member.
    Dyobj Value() const;
    MemberIterator& operator++();
    bool operator==(const MemberIterator& other) const { return member_ == other.member_; }
    bool operator!=(const MemberIterator& other) const { return member_ != other.member_; }

   private:
    details::DyobjMember* member_;
  };
  // The begin of a non-object is the end.
  MemberIterator MemberBegin() const;
  MemberIterator MemberEnd() const { return MemberIterator(); }
  // Iterates over the elements of an array in order (At walks the list
  // from its start for every index).
  class ElementIterator {
   public:
    explicit ElementIterator(details::DyobjElement* element = nullptr) : element_(element) {}
    // A handle bound to the element.
    Dyobj Value() const;
    ElementIterator& operator++();
    bool operator==(const ElementIterator& other) const { return element_ == other.element_; }
    bool operator!=(const ElementIterator& other) const { return element_ != other.element_; }

   private:
    details::DyobjElement* element_;
  };
  // The begin of a non-array is the end.
  ElementIterator ElementBegin() const;
  ElementIterator ElementEnd() const { return ElementIterator(); }

  // The first member with this key, MemberEnd() when there is none: a key
  // read only when present is looked up once, and nothing is allocated.
  MemberIterator FindMember(const char* name) const;

  // Typed reads: true and `out` written for booleans, integers and doubles;
  // false and `out` untouched for every other kind. Booleans read as 0 or 1,
  // integers convert by truncation, doubles toward zero (saturating at the
  // range of the target type; NaN reads as 0). A bool target follows IsTrue.
  bool Get(bool& out) const;
  bool Get(int8_t& out) const;
  bool Get(uint8_t& out) const;
  bool Get(int32_t& out) const;
  bool Get(uint32_t& out) const;
  bool Get(int64_t& out) const;
  bool Get(uint64_t& out) const;
  bool Get(float& out) const;
  bool Get(double& out) const;

  // Boolean with a default of false: booleans as they are, integers when
  // non-zero, doubles when their magnitude exceeds the single-precision 1e-8.
  bool IsTrue() const;
  // Get into a zero-initialised int32 / float.
  int32_t getInt() const;
  float getFloat() const;

  // The text of a string (a string without text reads as empty).
  bool GetString(std::string& out) const;
  // Scalar to text: "null", the string, "true"/"false", "%ld", "%lu",
  // "%lf". Objects, arrays and blobs give false and leave `out` untouched.
  bool ToText(std::string& out) const;
  // For an object: clears `out`, then sets out[key] = text for each member
  // that has a text (later duplicates win). False for other kinds.
  bool ToTextMap(std::map<std::string, std::string>& out) const;

  // ---- writing (changes the shared node) -----------------------------------

  // Frees the payload and gives the node an empty payload of `kind`: an
  // empty object or array, false, zero, a string without text or a blob
  // without record.
  void SetKind(int32_t kind);

  void Set(bool value) { SetScalar(kDyobjBool, value ? 1u : 0u); }
  void Set(int8_t value) { Set(static_cast<int64_t>(value)); }
  void Set(int16_t value) { Set(static_cast<int64_t>(value)); }
  void Set(int32_t value) { Set(static_cast<int64_t>(value)); }
  void Set(int64_t value) { SetScalar(kDyobjInt64, static_cast<uint64_t>(value)); }
  void Set(uint32_t value) { Set(static_cast<uint64_t>(value)); }
  void Set(uint64_t value) { SetScalar(kDyobjUint64, value); }
  void Set(float value) { Set(static_cast<double>(value)); }
  void Set(double value);
  void Set(std::string_view text);
  void Set(const std::string& text) { Set(std::string_view(text)); }
  void Set(const char* text);
  void Set(const qtk::Buffer& bytes);

  // The member with this key, appended (with a null value) when missing.
  // A value that is not an object becomes an empty object first.
  Dyobj operator[](const char* name);

  // Appends a member holding the given node; an existing member with the
  // same key is not replaced. A value that is not an object becomes an empty
  // object first.
  void SetMember(const char* name, const Dyobj& value);
  template <class T>
  void SetMember(const char* name, T value) {
    SetMember(name, Dyobj(value, Allocator()));
  }
  void SetMember(const char* name, const std::string& text) { SetMember(name, Dyobj(text, Allocator())); }
  void SetMember(const char* name, const qtk::Buffer& bytes) { SetMember(name, Dyobj(bytes, Allocator())); }

  // Appends an element holding the given node. A value that is not an array
  // becomes an empty array first.
  void Append(const Dyobj& value);
  void Append(bool value) { Append(Dyobj(value, Allocator())); }
  void Append(int64_t value) { Append(Dyobj(value, Allocator())); }
  void Append(uint64_t value) { Append(Dyobj(value, Allocator())); }
  void Append(double value) { Append(Dyobj(value, Allocator())); }
  void Append(std::string_view text) { Append(Dyobj(text, Allocator())); }
  void Append(const std::string& text) { Append(Dyobj(text, Allocator())); }
  void Append(const char* text) { Append(Dyobj(text, Allocator())); }
  void Append(const qtk::Buffer& bytes) { Append(Dyobj(bytes, Allocator())); }

  // ---- JSON text (dyobj_json.cpp) --------------------------------------------

  // Replaces the value with the contents of the NUL-terminated JSON text.
  // True when the whole text was valid JSON; on failure the value keeps what
  // was built before the error. A null text gives false and a null value.
  // Doubles are correctly rounded, so text written by ToJson reads back to
  // the same bits. Texts are stored NUL-terminated: a string or key holding
  // the escape \u0000 fails the parse rather than being cut short.
  bool ParseJson(const char* text);
  // Writes the value as JSON, compact or indented (4 spaces). On failure
  // (a NaN or infinite double) returns false and leaves `out` unchanged.
  bool ToJson(std::string& out, bool pretty) const;

 private:
  friend class DyobjReader;
  friend class DyobjSAX;

  // A new scalar node of `kind` with the raw 64-bit payload.
  Dyobj(details::DyobjAllocator* allocator, int32_t kind, uint64_t bits);
  // A handle on `node` (adds a reference) with the given back-pointers.
  Dyobj(details::DyobjNode* node, details::DyobjMember* member, details::DyobjElement* element);

  // A plain handle on the same node (no back-pointers).
  Dyobj Unbound() const { return Dyobj(node_, nullptr, nullptr); }
  void SetScalar(int32_t kind, uint64_t bits);

  details::DyobjNode* node_;
  details::DyobjMember* member_;
  details::DyobjElement* element_;
};

// Parses `text` into `root`; true when it is a JSON object (an empty text
// is not).
bool ParseObject(const std::string& text, Dyobj* root);

// The member `name` of `object` into `*out` when the object holds it and
// Get reads it; otherwise `*out` keeps its value.
template <class T>
void ReadMember(const Dyobj& object, const char* name, T* out) {
  if (!object.HasMember(name)) return;
  T value{};
  if (object.GetMember(name).Get(value)) *out = value;
}

}  // namespace dyobj
}  // namespace qtk
