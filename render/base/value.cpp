/*
 * Packs small values into the 8 payload bytes and larger ones into an owned heap block; the size
 * in the tag decides how the payload is read. The old tag must therefore stay in place until the
 * old block has been reused or freed. Clear and FreePayload leave a large size with a null block,
 * a state that the readers and the copy path have to handle. Variants stores copies of such
 * values, three in the object and the rest in a vector.
 */
#include "render/base/value.h"

#include <string.h>

#include "render/base/memory.h"
#include "render/base/ref_counted.h"

namespace vitrel {

// The payload has 4-byte alignment, so the pointer is copied out and not read through a cast. The
// result is a pointer only when the size is above 8; otherwise these bytes are the value itself.
void* Value::HeapBlock() const {
  void* block;
  static_assert(sizeof block <= sizeof payload_, "pointer fits the payload");
  memcpy(&block, payload_, sizeof block);
  return block;
}

void Value::SetHeapBlock(void* block) {
  payload_[0] = payload_[1] = 0;
  memcpy(payload_, &block, sizeof block);
}

// Assignment looks at the old size to decide about freeing, so the tag must be set to empty first.
Value::Value(const Value& other) : payload_{0, 0}, tag_(kValueEmptyTag) { *this = other; }

Value& Value::operator=(const Value& other) {
  // Without this, an inline value would be cleared before it is copied, and a heap block zeroed.
  if (this == &other) return *this;
  if (other.GetSize() > kValueInlineSize) {
    SetBytes(other.HeapBlock(), other.GetSize(), other.GetKind());
  } else {
    Clear();
    payload_[0] = other.payload_[0];
    payload_[1] = other.payload_[1];
    tag_ = other.tag_;
  }
  return *this;
}

void Value::Clear() {
  if (GetSize() > kValueInlineSize) MemFree(HeapBlock());
  payload_[0] = payload_[1] = 0;
}

void Value::FreePayload() {
  // Only a value larger than 8 bytes holds a block; inline bytes are not a
  // pointer and must never reach free.
  if (GetSize() > kValueInlineSize) MemFree(HeapBlock());
  SetHeapBlock(nullptr);
}

bool Value::SetBytes(const void* src, uint32_t size, uint32_t kind) {
  if (size > kValueSizeMask || kind > kValueKindMax) return false;
  if (size > kValueInlineSize) {
    void* block = GetSize() > kValueInlineSize ? HeapBlock() : nullptr;
    // The tag's size counts as the capacity: a 16-byte block reused for 9 bytes is then taken as
    // 9, so storing 12 afterwards allocates anew. `src` must not point at this value's own bytes,
    // which are zeroed or freed before the copy.
    if (block != nullptr && GetSize() >= size) {
      // Reuse the block; a shorter value leaves zeros behind it.
      MemSet(block, 0, GetSize());
    } else {
      Clear();
      block = MemAlloc(size);
      if (src == nullptr) MemSet(block, 0, size);
      SetHeapBlock(block);
    }
    MemCopy(block, src, size);
  } else {
    Clear();
    MemCopy(payload_, src, size);
  }
  // Set last, because the steps above read the old size from the tag.
  tag_ = kind << kValueSizeBits | size;
  return true;
}

const void* Value::Data() const {
  if (GetSize() > kValueInlineSize) return HeapBlock();
  return payload_;
}

void Value::SetPointer(const void* p) {
  uint64_t word = reinterpret_cast<uintptr_t>(p);
  SetBytes(&word, sizeof word, kValuePointer);
}

bool Value::SetString(const char* text, size_t length) {
  // Checked before the cast to 32 bits, where a length of 2^32 + 5 would shrink to 5 and pass.
  if (length > kValueSizeMask) return false;
  return SetBytes(text, static_cast<uint32_t>(length), kValueString);
}

int32_t Value::AsInt32() const {
  int32_t v = 0;
  // A size of 4 also means that the bytes are inline, so payload_ can be read directly.
  if (GetKind() == kValueInt32 && GetSize() == sizeof v) memcpy(&v, payload_, sizeof v);
  return v;
}

int64_t Value::AsInt64() const {
  int64_t v = 0;
  if (GetKind() == kValueInt64 && GetSize() == sizeof v) memcpy(&v, payload_, sizeof v);
  return v;
}

void* Value::AsPointer() const {
  uint64_t word = 0;
  if (GetKind() == kValuePointer && GetSize() == sizeof word) memcpy(&word, payload_, sizeof word);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

float Value::AsFloat() const {
  float v = 0.0f;
  if (GetKind() == kValueFloat && GetSize() == sizeof v) memcpy(&v, payload_, sizeof v);
  return v;
}

std::string Value::ToString() const {
  const void* data = Data();
  // A cleared long string keeps its kind and size, so the null check is needed as well.
  if (GetKind() != kValueString || GetSize() == 0 || data == nullptr) return std::string();
  return std::string(static_cast<const char*>(data), GetSize());
}

bool Value::Equals(const Value& other) const {
  if (tag_ != other.tag_) return false;
  const void* a = Data();
  const void* b = other.Data();
  // Equal pointers include two cleared large values, both null. The comparison below is by bytes,
  // so 0.0f and -0.0f are unequal.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return memcmp(a, b, GetSize()) == 0;
}

// ---------------------------------------------------------------------------

Variants::Variants() : id_(-1), count_(0), ref_count_(kRefCountBias) {}

Variants::~Variants() {
  heap_.reset();
  ref_count_ = 0;
  for (Value& v : inline_) v.Clear();
}

bool Variants::Add(const Value& value) {
  if (count_ >= kMaxCount) return false;
  if (count_ < kInlineCount) {
    inline_[count_] = value;
  } else {
    // Made with the fourth value. A later push_back may move the vector's values, so pointers from
    // Get to index 3 and up must not be kept across an Add.
    if (heap_ == nullptr) heap_ = std::make_unique<std::vector<Value>>();
    heap_->push_back(value);
  }
  ++count_;
  return true;
}

const Value* Variants::Get(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  if (index < kInlineCount) return &inline_[index];
  // Index 3 is vector slot 0. The vector exists here, because Add makes it before the count can
  // pass 3.
  return &(*heap_)[static_cast<size_t>(index - kInlineCount)];
}

Value* Variants::Get(int index) { return const_cast<Value*>(static_cast<const Variants*>(this)->Get(index)); }

namespace {
void ValueVariantsDelete(void* list) { delete static_cast<Variants*>(list); }
}  // namespace

qtk::shared_ptr<Variants> Variants::MakeShared(Variants* list) {
  return qtk::shared_ptr<Variants>(list, &ValueVariantsDelete);
}

const float* Variants::GetType22Payload(const Value& value) {
  static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (value.GetKind() != kValueVec4f || value.GetSize() < sizeof kZero) return kZero;
  const void* data = value.Data();
  return data != nullptr ? static_cast<const float*>(data) : kZero;
}

float Variants::GetFloatPayload(const Value& value) {
  return value.GetKind() == kValueFloat && value.GetSize() == sizeof(float) ? value.AsFloat() : 0.0f;
}

}  // namespace vitrel
