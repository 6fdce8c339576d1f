// ElementaryAny: the small tagged value that database code passes as
// statement arguments, column values and record fields. Scalars need no
// release; text and object values own storage (possibly through a shared
// holder with a reference count); custom-typed values are released through a
// process-wide registry of custom types.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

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

// An object owned by one unshared object value (type code 12). Its first
// virtual operation releases it; it is passed the value being released.
class ElementaryObject {
 public:
  virtual void ReleaseValue(ElementaryAny* value) = 0;

 protected:
  ~ElementaryObject() = default;
};

// Callbacks of a custom type (type code 127).
struct ElementaryCustomType {
  void (*release)(ElementaryAny* value);
};

struct ElementaryAny {
  static constexpr uint32_t kTypeMask = 0x3FFFFFFFu;
  static constexpr uint32_t kSharedBit = 0x40000000u;
  static constexpr uint32_t kEmptyBit = 0x80000000u;
  static constexpr uint32_t kEmptyTag = kEmptyBit;
  // Type codes 0..10 are scalars without storage.
  static constexpr uint32_t kLastScalarType = 10;
  // Text: payload is an owned heap std::string*, or with the shared bit an
  // ElementaryTextHolder* (both created with new).
  static constexpr uint32_t kTypeText = 11;
  // Object: payload is an ElementaryObject*, or with the shared bit an
  // ElementaryObjectHolder* (created with new).
  static constexpr uint32_t kTypeObject = 12;
  // Custom type: released by its registered release callback. With the
  // shared bit the payload points to a holder whose first field is a
  // std::atomic<int32_t> count.
  static constexpr uint32_t kTypeCustom = 127;

  // A scalar, or a pointer to the value's storage or to a shared holder.
  union Payload {
    int64_t i64;
    uint64_t u64;
    double f64;
    void* ptr;
  } payload = {0};
  // Bits 0-29 type code, bit 30 shared holder, bit 31 empty.
  uint32_t tag = kEmptyTag;
  // Custom type id (type code 127 only).
  uint64_t custom_type_id = 0;

  uint32_t TypeCode() const { return tag & kTypeMask; }
  bool IsShared() const { return (tag & kSharedBit) != 0; }
  bool IsEmpty() const { return (tag & kEmptyBit) != 0; }

  // Releases the value's storage (or its reference to a shared holder) and
  // leaves it empty. Scalars are left as they are; an empty value is left
  // alone.
  static void Release(ElementaryAny* value);

  // Custom-type registry (guarded by a spin lock). Id 0 is never registered.
  static bool RegisterCustomType(uint64_t id, const ElementaryCustomType& type);
  static void UnregisterCustomType(uint64_t id);
};

namespace qtk {
using ::ElementaryAny;
}  // namespace qtk
