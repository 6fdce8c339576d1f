/*
 * Implements a tagged value whose tag picks the kind and may carry a shared bit, while the payload
 * holds a scalar or a pointer. Content is given up through Release, which either drops one count
 * of a shared holder or destroys the storage. Setters and moves go through reset first, so old
 * content is gone before new fields are written. Copies duplicate text, arrays and maps, and turn
 * object and custom values into empty ones. Custom kinds are destroyed by callbacks looked up by
 * id in a locked registry.
 */
#include "qtk/elementary_any.h"

#include <utility>

#include "qtk/lock.h"

namespace {

using ValueArray = std::vector<ElementaryAny>;
using ValueMap = std::map<std::string, ElementaryAny>;

// Process-wide registry of custom types, guarded by a spin lock.
volatile int32_t g_elementary_registry_lock = 0;

// The map is created on first use and never deleted, so values destroyed during static destruction
// can still look up their type. Call it with g_elementary_registry_lock held.
std::map<uint64_t, ElementaryCustomType>& ElementaryRegistry() {
  static std::map<uint64_t, ElementaryCustomType>* registry = new std::map<uint64_t, ElementaryCustomType>();
  return *registry;
}

// The kinds whose storage the value owns.
bool OwnsStorage(uint32_t code) {
  return code == ElementaryAny::kString || code == ElementaryAny::kArray || code == ElementaryAny::kMap;
}

// The kinds that may point to a shared holder.
bool MayShare(uint32_t code) {
  return code == ElementaryAny::kString || code == ElementaryAny::kObject || code == ElementaryAny::kCustom;
}

// Overwrites the fields without freeing anything, so the content must already be released or
// handed to another value.
void MakeEmpty(ElementaryAny* value) {
  value->payload.u64 = 0;
  value->tag = ElementaryAny::kEmptyTag;
  value->custom_type_id = 0;
  value->length = 0;
}

// Frees the content without looking at any count; for a shared value the caller must have dropped
// the last reference. The value ends up empty.
void ElementaryDestroy(ElementaryAny* value) {
  switch (value->TypeCode()) {
    case ElementaryAny::kCustom: {
      // The entry is copied under the lock, so a concurrent unregister cannot invalidate it while
      // the callback runs. With id 0 or an unknown id no callback runs and the value just becomes
      // empty.
      ElementaryCustomType type = {nullptr};
      bool found = false;
      if (value->custom_type_id != 0) {
        qtk::SpinLockGuard guard(&g_elementary_registry_lock);
        auto& registry = ElementaryRegistry();
        auto it = registry.find(value->custom_type_id);
        if (it != registry.end()) {
          type = it->second;
          found = true;
        }
      }
      // The callback runs outside the spin lock: it may take time or touch
      // the registry itself.
      if (found && type.release != nullptr) type.release(value);
      break;
    }
    case ElementaryAny::kObject:
      if (value->IsShared()) {
        delete static_cast<ElementaryObjectHolder*>(value->payload.ptr);
        value->tag &= ~ElementaryAny::kSharedBit;
      } else if (value->payload.ptr != nullptr) {
        static_cast<ElementaryObject*>(value->payload.ptr)->ReleaseValue(value);
      }
      break;
    case ElementaryAny::kString:
      if (value->IsShared()) {
        delete static_cast<ElementaryTextHolder*>(value->payload.ptr);
        value->tag &= ~ElementaryAny::kSharedBit;
      } else {
        delete static_cast<std::string*>(value->payload.ptr);
      }
      break;
    case ElementaryAny::kArray:
      delete static_cast<ValueArray*>(value->payload.ptr);
      break;
    case ElementaryAny::kMap:
      delete static_cast<ValueMap*>(value->payload.ptr);
      break;
    default:
      break;
  }
  // Clears the pointer that was just freed, so a second Release returns at its IsEmpty test.
  MakeEmpty(value);
}

// Drops one reference of the shared holder behind `value`; true when it was
// the last one.
bool ElementaryDropShared(ElementaryAny* value) {
  void* holder = value->payload.ptr;
  // A null holder has no count to drop; reporting it as the last reference sends the value on to
  // ElementaryDestroy, where deleting null does nothing.
  if (holder == nullptr) return true;
  switch (value->TypeCode()) {
    case ElementaryAny::kString:
      // fetch_sub returns the count before the decrement: from 2, the first drop sees 2 and
      // returns false, the next sees 1 and returns true. The acquire-release order makes work done
      // through other copies visible before the holder is deleted.
      return static_cast<ElementaryTextHolder*>(holder)->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1;
    case ElementaryAny::kObject:
      return static_cast<ElementaryObjectHolder*>(holder)->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1;
    default:
      // A shared custom value: its holder, too, starts with the count.
      return static_cast<std::atomic<int32_t>*>(holder)->fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
}

// The text of a text value: its own string or its shared holder's; null
// when it has none yet.
const std::string* TextOf(const ElementaryAny& value) {
  if (value.payload.ptr == nullptr) return nullptr;
  if (value.IsShared()) return &static_cast<const ElementaryTextHolder*>(value.payload.ptr)->text;
  return static_cast<const std::string*>(value.payload.ptr);
}

}  // namespace

void ElementaryAny::Release(ElementaryAny* value) {
  if (value == nullptr || value->IsEmpty()) return;
  const uint32_t code = value->TypeCode();
  if (value->IsShared() && MayShare(code)) {
    if (ElementaryDropShared(value)) {
      ElementaryDestroy(value);
    } else {
      // Other copies still hold the content: this copy lets go of it.
      MakeEmpty(value);
    }
    return;
  }
  // Kinds matching neither test keep their tag and payload, which is why reset calls MakeEmpty
  // after Release.
  if (OwnsStorage(code) || code >= kObject) ElementaryDestroy(value);
}

bool ElementaryAny::RegisterCustomType(uint64_t id, const ElementaryCustomType& type) {
  // Id 0 marks a value without a registered type, so it cannot be used as a key. Registering an
  // existing id replaces its entry.
  if (id == 0) return false;
  qtk::SpinLockGuard guard(&g_elementary_registry_lock);
  ElementaryRegistry()[id] = type;
  return true;
}

void ElementaryAny::UnregisterCustomType(uint64_t id) {
  qtk::SpinLockGuard guard(&g_elementary_registry_lock);
  ElementaryRegistry().erase(id);
}

ElementaryAny::ElementaryAny(ElementaryAny&& other) noexcept
    : payload(other.payload), tag(other.tag), custom_type_id(other.custom_type_id), length(other.length) {
  // Ownership moves with the raw pointer and a shared count stays unchanged; emptying the source
  // keeps both values from releasing the same content.
  MakeEmpty(&other);
}

ElementaryAny& ElementaryAny::operator=(ElementaryAny&& other) noexcept {
  if (this != &other) {
    // Frees the old content before `other` is read, so `other` must not live inside it; assign
    // makes a copy first for that case.
    reset();
    payload = other.payload;
    tag = other.tag;
    custom_type_id = other.custom_type_id;
    length = other.length;
    MakeEmpty(&other);
  }
  return *this;
}

void ElementaryAny::reset() {
  Release(this);
  MakeEmpty(this);
}

void ElementaryAny::assign(const ElementaryAny& other) {
  if (this == &other) return;
  // Copy first: `other` may live inside what this value owns.
  ElementaryAny copy(other);
  *this = std::move(copy);
}

// Sets fields without releasing old ones, so this value must be empty on entry. Storing the bare
// code leaves out the shared bit: a copy of shared text gets its own std::string and does not
// touch the holder's count.
void ElementaryAny::CopyFrom(const ElementaryAny& other) {
  if (other.IsEmpty()) return;
  const uint32_t code = other.TypeCode();
  switch (code) {
    case kNull:
      tag = code;
      break;
    case kChar:
    case kInt32:
    case kInt64:
    case kFloat:
    case kDouble:
    case kByte:
      tag = code;
      payload = other.payload;
      break;
    case kString: {
      tag = code;
      const std::string* text = TextOf(other);
      if (text != nullptr) payload.ptr = new std::string(*text);
      break;
    }
    case kArray:
      tag = code;
      if (other.payload.ptr != nullptr)
        payload.ptr = new ValueArray(*static_cast<const ValueArray*>(other.payload.ptr));
      break;
    case kMap:
      tag = code;
      if (other.payload.ptr != nullptr) payload.ptr = new ValueMap(*static_cast<const ValueMap*>(other.payload.ptr));
      break;
    // Only the pointer and length are copied, so both values view the same bytes.
    case kBlob:
      tag = code;
      payload = other.payload;
      length = other.length;
      break;
    default:
      break;  // copied as empty
  }
}

namespace {

// A zeroed payload with `value` in its member `member`.
template <typename T>
ElementaryAny::Payload ScalarPayload(T ElementaryAny::Payload::*member, T value) {
  ElementaryAny::Payload payload = {0};
  payload.*member = value;
  return payload;
}

}  // namespace

// The payload arrives by value and is stored after reset, which also leaves length and
// custom_type_id at 0.
void ElementaryAny::SetScalar(Kind kind, Payload value) {
  reset();
  tag = static_cast<uint32_t>(kind);
  payload = value;
}

void ElementaryAny::setNull() {
  reset();
  tag = kNull;
}

void ElementaryAny::setChar(char value) { SetScalar(kChar, ScalarPayload(&Payload::c, value)); }

void ElementaryAny::setInt32(int32_t value) { SetScalar(kInt32, ScalarPayload(&Payload::i32, value)); }

void ElementaryAny::setInt64(int64_t value) { SetScalar(kInt64, ScalarPayload(&Payload::i64, value)); }

void ElementaryAny::setFloat(float value) { SetScalar(kFloat, ScalarPayload(&Payload::f32, value)); }

void ElementaryAny::setDouble(double value) { SetScalar(kDouble, ScalarPayload(&Payload::f64, value)); }

void ElementaryAny::setByte(uint8_t value) { SetScalar(kByte, ScalarPayload(&Payload::u8, value)); }

void ElementaryAny::setString(const std::string& value) {
  std::string* copy = new std::string(value);  // before reset: `value` may be our own text
  reset();
  tag = kString;
  payload.ptr = copy;
}

void ElementaryAny::setBlob(const void* data, size_t byteCount) {
  // Nothing is copied, so `data` must stay alive while the blob is in use and must not point into
  // content this reset frees.
  reset();
  tag = kBlob;
  payload.ptr = const_cast<void*>(data);  // a view; never written through
  length = byteCount;
}

void ElementaryAny::setArray(const std::vector<ElementaryAny>& values) {
  // Copied before reset because `values` may be this value's own array, as returned by array().
  ValueArray* copy = new ValueArray(values);
  reset();
  tag = kArray;
  payload.ptr = copy;
}

void ElementaryAny::setMap(const std::map<std::string, ElementaryAny>& values) {
  ValueMap* copy = new ValueMap(values);
  reset();
  tag = kMap;
  payload.ptr = copy;
}

bool ElementaryAny::asChar(char* out) const {
  // The getters match the exact kind and never convert: after setInt32(5), asInt64 returns false
  // and leaves `out` untouched.
  if (kind() != kChar) return false;
  *out = payload.c;
  return true;
}

bool ElementaryAny::asInt32(int32_t* out) const {
  if (kind() != kInt32) return false;
  *out = payload.i32;
  return true;
}

bool ElementaryAny::asInt64(int64_t* out) const {
  if (kind() != kInt64) return false;
  *out = payload.i64;
  return true;
}

bool ElementaryAny::asFloat(float* out) const {
  if (kind() != kFloat) return false;
  *out = payload.f32;
  return true;
}

bool ElementaryAny::asDouble(double* out) const {
  if (kind() != kDouble) return false;
  *out = payload.f64;
  return true;
}

bool ElementaryAny::asByte(uint8_t* out) const {
  if (kind() != kByte) return false;
  *out = payload.u8;
  return true;
}

bool ElementaryAny::asString(std::string* out) {
  if (kind() != kString) return false;
  if (payload.ptr == nullptr) {
    // The new pointer is a plain std::string; with the shared bit still set, TextOf and Release
    // would treat it as an ElementaryTextHolder.
    tag &= ~kSharedBit;
    payload.ptr = new std::string();
  }
  *out = *TextOf(*this);
  return true;
}

bool ElementaryAny::asBlob(const void** data, size_t* byteCount) const {
  if (kind() != kBlob) return false;
  *data = payload.ptr;
  *byteCount = static_cast<size_t>(length);
  return true;
}

const std::vector<ElementaryAny>* ElementaryAny::array() const {
  // Null means either another kind or an array without storage. The pointer is borrowed and
  // dangles once this value is reset or set again.
  return kind() == kArray ? static_cast<const ValueArray*>(payload.ptr) : nullptr;
}

const std::map<std::string, ElementaryAny>* ElementaryAny::map() const {
  return kind() == kMap ? static_cast<const ValueMap*>(payload.ptr) : nullptr;
}
