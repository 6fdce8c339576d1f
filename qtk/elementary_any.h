// ElementaryAny: the small tagged value that database code passes as
// statement arguments, column values and record fields: the values of an
// insert or update (a map from column name to value), the arguments bound to
// "?" placeholders and the column values a cursor returns.
//
// The tag holds the type code in bits 0-29, bit 30 when the payload points
// to a shared holder with a reference count, bit 31 when the value is empty
// (an empty value has the tag 0x80000000, type code 0). Scalars need no
// release. Text, arrays and maps own their storage; an object is released
// through itself or its shared holder; custom-typed values are released
// through a process-wide registry of custom types. A blob is a view of bytes
// that someone else keeps alive.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "qtk/buffer.h"

struct ElementaryAny;

// Text held by several values: count, then the string.
struct ElementaryTextHolder {
  std::atomic<int32_t> ref_count{1};
  std::string text;
};

// Object bytes held by several values: count, then the buffer.
struct ElementaryObjectHolder {
  std::atomic<int32_t> ref_count{1};
  qtk::Buffer buffer;
};

// An object owned by one unshared object value. Its first virtual operation
// releases it; it is passed the value being released.
class ElementaryObject {
 public:
  virtual void ReleaseValue(ElementaryAny* value) = 0;

 protected:
  ~ElementaryObject() = default;
};

// Callbacks of a custom type.
struct ElementaryCustomType {
  void (*release)(ElementaryAny* value);
};

struct ElementaryAny {
  // Type codes.
  enum Kind : int32_t {
    kEmpty = 0,
    kNull = 1,
    kChar = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat = 5,
    kDouble = 6,
    // Text: an owned heap std::string* (none until first read), or with the
    // shared bit an ElementaryTextHolder*.
    kString = 7,
    kByte = 8,
    // A view: `payload.ptr` and `length`; the bytes are not owned.
    kBlob = 9,
    // An owned std::vector<ElementaryAny>*, or none.
    kArray = 10,
    // An owned std::map<std::string, ElementaryAny>* (ordered by key), or none.
    kMap = 11,
    // An ElementaryObject*, or with the shared bit an ElementaryObjectHolder*.
    kObject = 12,
    // Released by the release callback registered under `custom_type_id`.
    // With the shared bit the payload points to a holder whose first field
    // is a std::atomic<int32_t> count.
    kCustom = 127,
  };
  static constexpr uint32_t kTypeMask = 0x3FFFFFFFu;
  static constexpr uint32_t kSharedBit = 0x40000000u;
  static constexpr uint32_t kEmptyBit = 0x80000000u;
  static constexpr uint32_t kEmptyTag = kEmptyBit;

  // A scalar, or a pointer to the value's storage, its blob bytes or a
  // shared holder.
  union Payload {
    int64_t i64;
    uint64_t u64;
    double f64;
    void* ptr;
    int32_t i32;
    float f32;
    char c;
    uint8_t u8;
  } payload = {0};
  // Type code, shared bit, empty bit (above).
  uint32_t tag = kEmptyTag;
  // Custom type id (kCustom only).
  uint64_t custom_type_id = 0;
  // Byte count of a blob view (kBlob only).
  uint64_t length = 0;

  ElementaryAny() = default;
  // Copies by the source's type code: empty and null copy the code; the
  // other scalars and the blob view (pointer and length: both values then
  // view the same bytes) copy the payload; text, arrays and maps are copied
  // deeply into storage of the copy's own (none when the source has none);
  // any other code is copied as empty.
  ElementaryAny(const ElementaryAny& other) { CopyFrom(other); }
  // Takes over the payload; `other` is left empty.
  ElementaryAny(ElementaryAny&& other) noexcept;
  ~ElementaryAny() { reset(); }
  ElementaryAny& operator=(const ElementaryAny& other) {
    assign(other);
    return *this;
  }
  ElementaryAny& operator=(ElementaryAny&& other) noexcept;

  // A copy as above (self-assignment changes nothing).
  void assign(const ElementaryAny& other);
  // Releases what the value holds; the value is empty afterwards.
  void reset();

  uint32_t TypeCode() const { return tag & kTypeMask; }
  Kind kind() const { return static_cast<Kind>(TypeCode()); }
  bool IsShared() const { return (tag & kSharedBit) != 0; }
  bool IsEmpty() const { return (tag & kEmptyBit) != 0 || TypeCode() == kEmpty; }

  // Each first releases what the value held.
  void setNull();
  void setChar(char value);
  void setInt32(int32_t value);
  void setInt64(int64_t value);
  void setFloat(float value);
  void setDouble(double value);
  void setString(const std::string& value);
  void setByte(uint8_t value);
  // `data` must stay alive as long as any value views it.
  void setBlob(const void* data, size_t byteCount);
  void setArray(const std::vector<ElementaryAny>& values);
  void setMap(const std::map<std::string, ElementaryAny>& values);

  // Typed readers: true and the payload when the value is of that kind;
  // false and `out` untouched otherwise (a NULL column read as a number, for
  // instance). asString gives a text without storage an empty one first.
  bool asChar(char* out) const;
  bool asInt32(int32_t* out) const;
  bool asInt64(int64_t* out) const;
  bool asFloat(float* out) const;
  bool asDouble(double* out) const;
  bool asByte(uint8_t* out) const;
  bool asString(std::string* out);
  bool asBlob(const void** data, size_t* byteCount) const;
  // The owned containers of kArray and kMap; null for another kind or none.
  const std::vector<ElementaryAny>* array() const;
  const std::map<std::string, ElementaryAny>* map() const;

  // Releases the value's storage (or its reference to a shared holder) and
  // leaves it empty. Scalars and blob views are left as they are; an empty
  // value is left alone.
  static void Release(ElementaryAny* value);

  // Custom-type registry (guarded by a spin lock). Id 0 is never registered.
  static bool RegisterCustomType(uint64_t id, const ElementaryCustomType& type);
  static void UnregisterCustomType(uint64_t id);

 private:
  void CopyFrom(const ElementaryAny& other);
  void SetScalar(Kind kind, Payload value);
};

namespace qtk {
using ::ElementaryAny;
}  // namespace qtk
