/*
 * Manages the storage behind a tagged value: the kind tells whether the payload is a scalar in the
 * bits, an owned heap object or a borrowed blob pointer. Setters release the old payload through
 * reset before writing the new kind and payload. Copies duplicate owned storage but share blob
 * bytes, while moves hand the pointer over and leave the source empty. The typed readers check the
 * kind exactly and convert nothing.
 */
#include "app/elementary_any.h"

#include <utility>

namespace orvo_app {

using ValueArray = std::vector<ElementaryAny>;
using ValueMap = std::map<std::string, ElementaryAny>;

ElementaryAny::ElementaryAny(ElementaryAny&& other) noexcept
    : kind_(other.kind_), bits_(other.bits_), ptr_(other.ptr_) {
  // The source has to give up its pointer, or both destructors would delete the same storage.
  other.kind_ = kEmpty;
  other.bits_.i64 = 0;
  other.ptr_ = nullptr;
}

ElementaryAny& ElementaryAny::operator=(ElementaryAny&& other) noexcept {
  // Without this test a self-move would reset the value and lose its content.
  if (this != &other) {
    reset();
    kind_ = other.kind_;
    bits_ = other.bits_;
    ptr_ = other.ptr_;
    other.kind_ = kEmpty;
    other.bits_.i64 = 0;
    other.ptr_ = nullptr;
  }
  return *this;
}

// The untyped pointer must be cast back to the type it was allocated with, so a new owning kind
// needs a case here and in copyFrom. Deleting an array or map destroys its nested values, which
// reset themselves in turn. A blob takes the default branch because its bytes belong to someone
// else.
void ElementaryAny::reset() {
  switch (kind_) {
    case kString:
      delete static_cast<std::string*>(ptr_);
      break;
    case kArray:
      delete static_cast<ValueArray*>(ptr_);
      break;
    case kMap:
      delete static_cast<ValueMap*>(ptr_);
      break;
    default:
      break;
  }
  // Clearing the kind and pointer makes a second reset, or the destructor afterwards, delete
  // nothing.
  kind_ = kEmpty;
  bits_.i64 = 0;
  ptr_ = nullptr;
}

void ElementaryAny::assign(const ElementaryAny& other) {
  if (this == &other) return;
  // Copy first: `other` may live inside what this value owns.
  ElementaryAny copy(other);
  *this = std::move(copy);
}

// Expects a value that owns nothing, as in the copy constructor: the old pointer is overwritten
// without being deleted.
void ElementaryAny::copyFrom(const ElementaryAny& other) {
  kind_ = other.kind_;
  switch (other.kind_) {
    case kEmpty:
    case kNull:
      break;
    case kChar:
    case kInt32:
    case kInt64:
    case kFloat:
    case kDouble:
    case kByte:
      bits_ = other.bits_;
      break;
    case kString:
      if (other.ptr_) ptr_ = new std::string(*static_cast<const std::string*>(other.ptr_));
      break;
    case kArray:
      // Copies element by element through the copy constructor, so nested containers are
      // duplicated too, while blobs inside them still view the same bytes.
      if (other.ptr_) ptr_ = new ValueArray(*static_cast<const ValueArray*>(other.ptr_));
      break;
    case kMap:
      if (other.ptr_) ptr_ = new ValueMap(*static_cast<const ValueMap*>(other.ptr_));
      break;
    case kBlob:
      bits_ = other.bits_;
      ptr_ = other.ptr_;
      break;
    default:
      kind_ = kEmpty;
      break;
  }
}

void ElementaryAny::setNull() {
  reset();
  kind_ = kNull;
}

void ElementaryAny::setChar(char value) {
  reset();
  kind_ = kChar;
  bits_.c = value;
}

void ElementaryAny::setInt32(int32_t value) {
  reset();
  kind_ = kInt32;
  bits_.i32 = value;
}

void ElementaryAny::setInt64(int64_t value) {
  reset();
  kind_ = kInt64;
  bits_.i64 = value;
}

void ElementaryAny::setFloat(float value) {
  reset();
  kind_ = kFloat;
  bits_.f32 = value;
}

void ElementaryAny::setDouble(double value) {
  reset();
  kind_ = kDouble;
  bits_.f64 = value;
}

void ElementaryAny::setString(const std::string& value) {
  std::string* copy = new std::string(value);  // before reset: `value` may be our own text
  reset();
  kind_ = kString;
  ptr_ = copy;
}

void ElementaryAny::setByte(uint8_t value) {
  reset();
  kind_ = kByte;
  bits_.u8 = value;
}

void ElementaryAny::setBlob(const void* data, size_t length) {
  reset();
  kind_ = kBlob;
  ptr_ = const_cast<void*>(data);  // a view; never written through
  bits_.length = length;
}

void ElementaryAny::setArray(const std::vector<ElementaryAny>& values) {
  // Copied before reset because `values` may be this value's own array, obtained from array().
  ValueArray* copy = new ValueArray(values);
  reset();
  kind_ = kArray;
  ptr_ = copy;
}

void ElementaryAny::setMap(const std::map<std::string, ElementaryAny>& values) {
  ValueMap* copy = new ValueMap(values);
  reset();
  kind_ = kMap;
  ptr_ = copy;
}

bool ElementaryAny::asChar(char* out) const {
  if (kind_ != kChar) return false;
  *out = bits_.c;
  return true;
}

bool ElementaryAny::asInt32(int32_t* out) const {
  if (kind_ != kInt32) return false;
  *out = bits_.i32;
  return true;
}

// There is no widening: after setInt32(5) this returns false.
bool ElementaryAny::asInt64(int64_t* out) const {
  if (kind_ != kInt64) return false;
  *out = bits_.i64;
  return true;
}

bool ElementaryAny::asFloat(float* out) const {
  if (kind_ != kFloat) return false;
  *out = bits_.f32;
  return true;
}

bool ElementaryAny::asDouble(double* out) const {
  if (kind_ != kDouble) return false;
  *out = bits_.f64;
  return true;
}

bool ElementaryAny::asByte(uint8_t* out) const {
  if (kind_ != kByte) return false;
  *out = bits_.u8;
  return true;
}

// Not const, because a text without storage gets its empty string allocated here.
bool ElementaryAny::asString(std::string* out) {
  if (kind_ != kString) return false;
  if (ptr_ == nullptr) ptr_ = new std::string();
  *out = *static_cast<const std::string*>(ptr_);
  return true;
}

bool ElementaryAny::asBlob(const void** data, size_t* length) const {
  if (kind_ != kBlob) return false;
  *data = ptr_;
  *length = static_cast<size_t>(bits_.length);
  return true;
}

// The vector stays owned by this value, so the pointer dangles after the next setter or reset.
const std::vector<ElementaryAny>* ElementaryAny::array() const {
  return kind_ == kArray ? static_cast<const ValueArray*>(ptr_) : nullptr;
}

const std::map<std::string, ElementaryAny>* ElementaryAny::map() const {
  return kind_ == kMap ? static_cast<const ValueMap*>(ptr_) : nullptr;
}

}  // namespace orvo_app
