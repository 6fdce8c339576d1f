// Dynamic values and JSON text: tree walker, tree builder, RapidJSON reader
// and writer adapters, Dyobj::ParseJson and Dyobj::ToJson.
#include "qtk/dyobj_json.h"

#include <string.h>

#include <limits>
#include <string>
#include <string_view>

#include <rapidjson/reader.h>

#include "qtk/checksum.h"
#include "qtk/dyobj_internal.h"

namespace qtk {
namespace dyobj {

// ---------------------------------------------------------------------------
// Tree walker

namespace {

void DyobjJsonWalk(const details::DyobjNode* node, ISerializeSax& sink) {
  switch (node->kind) {
    case kDyobjObject: {
      const details::DyobjObject* object = node->payload.object;
      sink.StartObject(object->count);
      for (const details::DyobjMember* m = object->first; m != nullptr; m = m->next) {
        sink.Key(m->key, strlen(m->key));
        DyobjJsonWalk(m->value, sink);
      }
      sink.EndObject();
      break;
    }
    case kDyobjArray: {
      const details::DyobjArray* array = node->payload.array;
      sink.StartArray(array->count);
      for (const details::DyobjElement* e = array->first; e != nullptr; e = e->next) {
        DyobjJsonWalk(e->value, sink);
      }
      sink.EndArray();
      break;
    }
    case kDyobjString:
      if (node->payload.text != nullptr) {
        sink.String(node->payload.text, strlen(node->payload.text));
      } else {
        sink.String(nullptr, 0);
      }
      break;
    case kDyobjBool:
      sink.Bool(node->payload.boolean);
      break;
    case kDyobjInt64:
      sink.Int64(node->payload.i64);
      break;
    case kDyobjUint64:
      sink.Uint64(node->payload.u64);
      break;
    case kDyobjDouble:
      sink.Double(node->payload.f64);
      break;
    case kDyobjBlob: {
      details::DyobjBlob* blob = node->payload.blob;
      if (blob != nullptr) {
        sink.Binary(details::DyobjBlobBytes(blob), static_cast<size_t>(blob->length));
      } else {
        sink.Binary(nullptr, 0);
      }
      break;
    }
    default:
      sink.Null();
      break;
  }
}

}  // namespace

bool DyobjReader::Accept(ISerializeSax& sink) {
  DyobjJsonWalk(value_.node_, sink);
  return true;
}

// ---------------------------------------------------------------------------
// JSON text reader

namespace {

// RapidJSON handler forwarding to an ISerializeSax, with a nesting limit.
class DyobjJsonHandler {
 public:
  explicit DyobjJsonHandler(ISerializeSax* sink) : sink_(sink) {}

  bool Null() {
    sink_->Null();
    return true;
  }
  bool Bool(bool value) {
    sink_->Bool(value);
    return true;
  }
  bool Int(int value) {
    sink_->Int64(value);
    return true;
  }
  bool Uint(unsigned value) {
    sink_->Uint64(value);
    return true;
  }
  bool Int64(int64_t value) {
    sink_->Int64(value);
    return true;
  }
  bool Uint64(uint64_t value) {
    sink_->Uint64(value);
    return true;
  }
  bool Double(double value) {
    sink_->Double(value);
    return true;
  }
  // Only called with kParseNumbersAsStringsFlag, which is not used.
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    sink_->String(text, length);
    return true;
  }
  bool StartObject() {
    if (++depth_ > kDyobjJsonMaxDepth) return false;
    sink_->StartObject(0);
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    sink_->Key(text, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    sink_->EndObject();
    return true;
  }
  bool StartArray() {
    if (++depth_ > kDyobjJsonMaxDepth) return false;
    sink_->StartArray(0);
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    sink_->EndArray();
    return true;
  }

 private:
  ISerializeSax* sink_;
  int32_t depth_ = 0;
};

}  // namespace

bool RapidJSONReader::Accept(ISerializeSax& sink) {
  if (text_ == nullptr) return false;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text_);
  DyobjJsonHandler handler(&sink);
  const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseDefaultFlags>(stream, handler);
  return !result.IsError();
}

// ---------------------------------------------------------------------------
// JSON text writer

namespace {

constexpr size_t kDyobjJsonMaxText = std::numeric_limits<rapidjson::SizeType>::max();

}  // namespace

template <class WriterT>
void RapidJSONSAX<WriterT>::Null() {
  if (ok_) ok_ = writer_->Null();
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Bool(bool value) {
  if (ok_) ok_ = writer_->Bool(value);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Int64(int64_t value) {
  if (ok_) ok_ = writer_->Int64(value);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Uint64(uint64_t value) {
  if (ok_) ok_ = writer_->Uint64(value);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Double(double value) {
  if (ok_) ok_ = writer_->Double(value);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::String(const char* text, size_t length) {
  if (!ok_) return;
  if (text == nullptr) {
    ok_ = writer_->Null();
  } else if (length > kDyobjJsonMaxText) {
    ok_ = false;
  } else {
    ok_ = writer_->String(text, static_cast<rapidjson::SizeType>(length), true);
  }
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Binary(const uint8_t* bytes, size_t length) {
  if (!ok_) return;
  if (bytes == nullptr || length == 0) {
    ok_ = writer_->String("", 0, true);
    return;
  }
  const uint64_t groups = length / 3 + (length % 3 != 0 ? 1 : 0);
  if (groups > kDyobjJsonMaxText / 4) {
    ok_ = false;
    return;
  }
  std::string encoded(static_cast<size_t>(groups * 4 + 1), '\0');
  const int64_t written = qtk::Base64Encode(bytes, length, &encoded[0], encoded.size());
  if (written < 0) {
    ok_ = false;
    return;
  }
  ok_ = writer_->String(encoded.data(), static_cast<rapidjson::SizeType>(written), true);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::StartObject(int32_t count) {
  counts_.push_back(count);
  if (ok_) ok_ = writer_->StartObject();
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Key(const char* text, size_t length) {
  if (!ok_) return;
  if (text == nullptr) {
    text = "";
    length = 0;
  }
  if (length > kDyobjJsonMaxText) {
    ok_ = false;
    return;
  }
  ok_ = writer_->Key(text, static_cast<rapidjson::SizeType>(length), true);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::EndObject() {
  if (counts_.empty()) {
    // An end without a start: the writer would be left inconsistent.
    ok_ = false;
    return;
  }
  const int32_t count = counts_.back();
  counts_.pop_back();
  if (ok_) ok_ = writer_->EndObject(static_cast<rapidjson::SizeType>(count));
}

template <class WriterT>
void RapidJSONSAX<WriterT>::StartArray(int32_t count) {
  counts_.push_back(count);
  if (ok_) ok_ = writer_->StartArray();
}

template <class WriterT>
void RapidJSONSAX<WriterT>::EndArray() {
  if (counts_.empty()) {
    ok_ = false;
    return;
  }
  const int32_t count = counts_.back();
  counts_.pop_back();
  if (ok_) ok_ = writer_->EndArray(static_cast<rapidjson::SizeType>(count));
}

template class RapidJSONSAX<DyobjJsonWriter>;
template class RapidJSONSAX<DyobjJsonPrettyWriter>;

// ---------------------------------------------------------------------------
// Tree builder

// The builder works on a plain handle of the root's node: the root is only
// ever changed in place, so a handle bound to a member or element keeps
// that slot pointing at the root even when the text turns out invalid.
DyobjSAX::DyobjSAX(const Dyobj& root) : current_(root.Unbound()) {}

bool DyobjSAX::AtRoot() const {
  const int32_t kind = current_.Kind();
  return !has_name_ && kind != kDyobjArray && kind != kDyobjObject;
}

void DyobjSAX::Attach(const Dyobj& value) {
  details::DyobjNodeAddRef(value.node_);
  Adopt(value.node_);
}

void DyobjSAX::Adopt(details::DyobjNode* node) {
  details::DyobjNode* container = current_.node_;
  if (container->kind == kDyobjArray) {
    details::DyobjAdoptElement(container, node);
  } else if (has_name_) {
    has_name_ = false;
    details::DyobjAdoptMember(container, reinterpret_cast<const char*>(name_.Data()),
                              static_cast<size_t>(name_.Size()), node);
  } else {
    // A value inside an object without a member name: an unbalanced event
    // stream. The value has no place and is dropped.
    details::DyobjNodeRelease(node);
  }
}

void DyobjSAX::AdoptScalar(int32_t kind, uint64_t bits) {
  Adopt(details::DyobjNewOwnedNode(current_.Allocator(), kind, bits));
}

void DyobjSAX::Null() {
  if (AtRoot()) {
    current_.SetKind(kDyobjNull);
  } else {
    AdoptScalar(kDyobjNull, 0);
  }
}

void DyobjSAX::Bool(bool value) {
  if (AtRoot()) {
    current_.Set(value);
  } else {
    AdoptScalar(kDyobjBool, value ? 1u : 0u);
  }
}

void DyobjSAX::Int64(int64_t value) {
  if (AtRoot()) {
    current_.Set(value);
  } else {
    AdoptScalar(kDyobjInt64, static_cast<uint64_t>(value));
  }
}

void DyobjSAX::Uint64(uint64_t value) {
  if (AtRoot()) {
    current_.Set(value);
  } else {
    AdoptScalar(kDyobjUint64, value);
  }
}

void DyobjSAX::Double(double value) {
  if (AtRoot()) {
    current_.Set(value);
  } else {
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    AdoptScalar(kDyobjDouble, bits);
  }
}

void DyobjSAX::String(const char* text, size_t length) {
  if (AtRoot()) {
    if (text == nullptr) {
      current_.Set(static_cast<const char*>(nullptr));
    } else {
      current_.Set(std::string_view(text, length));
    }
    return;
  }
  details::DyobjAllocator* allocator = current_.Allocator();
  details::DyobjNode* node = details::DyobjNewOwnedNode(allocator, kDyobjNull, 0);
  // A string without text stays one (a tree copy keeps writing null).
  node->payload.text = text != nullptr ? allocator->CopyString(text, length) : nullptr;
  node->kind = kDyobjString;
  Adopt(node);
}

void DyobjSAX::Binary(const uint8_t* bytes, size_t length) {
  if (AtRoot()) {
    current_.Set(qtk::Buffer(bytes, length));
    return;
  }
  details::DyobjAllocator* allocator = current_.Allocator();
  details::DyobjNode* node = details::DyobjNewOwnedNode(allocator, kDyobjNull, 0);
  node->payload.blob = allocator->NewBlob(bytes, length);
  node->kind = kDyobjBlob;
  Adopt(node);
}

void DyobjSAX::Key(const char* text, size_t length) {
  if (text == nullptr) length = 0;
  // A name that cannot be stored leaves no name pending (the value that
  // follows is dropped rather than filed under a stale name).
  has_name_ = name_.Assign(text, length) || length == 0;
}

void DyobjSAX::StartContainer(int32_t kind) {
  if (current_.Kind() == kDyobjNull) {
    // The root before anything was built: it becomes the container itself.
    current_.SetKind(kind);
    return;
  }
  Dyobj container(current_.Allocator());
  container.SetKind(kind);
  Attach(container);
  stack_.push_back(current_);
  current_ = container;
}

void DyobjSAX::EndContainer() {
  if (stack_.empty()) return;  // the root closes
  current_ = stack_.back();
  stack_.pop_back();
}

void DyobjSAX::StartObject(int32_t) { StartContainer(kDyobjObject); }
void DyobjSAX::EndObject() { EndContainer(); }
void DyobjSAX::StartArray(int32_t) { StartContainer(kDyobjArray); }
void DyobjSAX::EndArray() { EndContainer(); }

// ---------------------------------------------------------------------------
// Dyobj entry points

bool Dyobj::ParseJson(const char* text) {
  SetKind(kDyobjNull);
  if (text == nullptr) return false;
  DyobjSAX builder(*this);
  RapidJSONReader reader(text);
  return reader.Accept(builder);
}

bool Dyobj::ToJson(std::string& out, bool pretty) const {
  DyobjReader reader(*this);
  DyobjJsonBuffer buffer;  // starts at 256 bytes
  if (pretty) {
    DyobjJsonPrettyWriter writer(buffer);
    RapidJSONSAX<DyobjJsonPrettyWriter> sink(&writer);
    reader.Accept(sink);
    if (!sink.Ok()) return false;
  } else {
    DyobjJsonWriter writer(buffer);
    RapidJSONSAX<DyobjJsonWriter> sink(&writer);
    reader.Accept(sink);
    if (!sink.Ok()) return false;
  }
  out.assign(buffer.GetString(), buffer.GetSize());
  return true;
}

}  // namespace dyobj
}  // namespace qtk
