// Dynamic values and JSON text. Both directions run through one event
// interface, ISerializeSax: a reader walks its source (a value tree or JSON
// text) and calls the events; a sink turns them into its target (JSON text
// through RapidJSON's writers, or a new tree). Any reader can feed any sink:
// RapidJSONReader into RapidJSONSAX reformats JSON text, DyobjReader into
// DyobjSAX copies a tree.
//
// Most callers only need Dyobj::ParseJson and Dyobj::ToJson (qtk/dyobj.h).
#pragma once

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "qtk/buffer.h"
#include "qtk/dyobj.h"

namespace qtk {
namespace dyobj {

// Deepest nesting of objects and arrays that RapidJSONReader accepts; deeper
// text fails to parse (recursion in the parser, the tree walk and the tree's
// destruction stays bounded for untrusted text).
constexpr int32_t kDyobjJsonMaxDepth = 512;

// Events of a value stream.
class ISerializeSax {
 public:
  virtual ~ISerializeSax() = default;
  virtual void Null() = 0;
  virtual void Bool(bool value) = 0;
  virtual void Int64(int64_t value) = 0;
  virtual void Uint64(uint64_t value) = 0;
  virtual void Double(double value) = 0;
  // `text` may be null (a string without text).
  virtual void String(const char* text, size_t length) = 0;
  virtual void Binary(const uint8_t* bytes, size_t length) = 0;
  // `count` is the number of members or elements, 0 when unknown.
  virtual void StartObject(int32_t count) = 0;
  virtual void Key(const char* text, size_t length) = 0;
  virtual void EndObject() = 0;
  virtual void StartArray(int32_t count) = 0;
  virtual void EndArray() = 0;
};

class ISerializeReader {
 public:
  virtual ~ISerializeReader() = default;
  // Feeds the source to `sink`; false when the source could not be read.
  virtual bool Accept(ISerializeSax& sink) = 0;
};

// Walks a value tree. Always returns true: sinks record their own failures.
class DyobjReader : public ISerializeReader {
 public:
  explicit DyobjReader(const Dyobj& value) : value_(value) {}
  bool Accept(ISerializeSax& sink) override;

 private:
  Dyobj value_;
};

// Parses NUL-terminated JSON text (not owned; must outlive Accept) with
// RapidJSON's reader and default (strict) flags. Non-negative integers
// arrive as Uint64, negative ones as Int64, other numbers as the correctly
// rounded Double; objects and arrays start with a count of 0. Strings and
// keys arrive with their length and may hold NUL bytes (the escape \u0000).
// Accept is true only when the whole text was valid JSON nested at most
// kDyobjJsonMaxDepth deep.
class RapidJSONReader : public ISerializeReader {
 public:
  explicit RapidJSONReader(const char* text) : text_(text) {}
  bool Accept(ISerializeSax& sink) override;

 private:
  const char* text_;
};

using DyobjJsonBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator>;
using DyobjJsonWriter =
    rapidjson::Writer<DyobjJsonBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>;
using DyobjJsonPrettyWriter =
    rapidjson::PrettyWriter<DyobjJsonBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>;

// Writes events as JSON through a RapidJSON writer (not owned). The first
// event the writer refuses (a NaN or infinite double, an unbalanced end)
// clears the ok flag; later events are ignored. A string without text is
// written as null; a blob as a string holding its base64 text.
// Instantiated for DyobjJsonWriter and DyobjJsonPrettyWriter.
template <class WriterT>
class RapidJSONSAX : public ISerializeSax {
 public:
  explicit RapidJSONSAX(WriterT* writer) : writer_(writer) {}
  bool Ok() const { return ok_; }

  void Null() override;
  void Bool(bool value) override;
  void Int64(int64_t value) override;
  void Uint64(uint64_t value) override;
  void Double(double value) override;
  void String(const char* text, size_t length) override;
  void Binary(const uint8_t* bytes, size_t length) override;
  void StartObject(int32_t count) override;
  void Key(const char* text, size_t length) override;
  void EndObject() override;
  void StartArray(int32_t count) override;
  void EndArray() override;

 private:
  WriterT* writer_;
  std::vector<int32_t> counts_;  // one per open object or array
  bool ok_ = true;
};

extern template class RapidJSONSAX<DyobjJsonWriter>;
extern template class RapidJSONSAX<DyobjJsonPrettyWriter>;

// Builds a tree from events into the node of `root` (changed in place: a
// scalar root is set, an object or array root is made from a null root).
// Values are made by the allocator of the container they go into. Texts are
// stored NUL-terminated: a member whose key holds a NUL is dropped, and a
// string holding one reads only up to it.
class DyobjSAX : public ISerializeSax {
 public:
  explicit DyobjSAX(const Dyobj& root);

  void Null() override;
  void Bool(bool value) override;
  void Int64(int64_t value) override;
  void Uint64(uint64_t value) override;
  void Double(double value) override;
  void String(const char* text, size_t length) override;
  void Binary(const uint8_t* bytes, size_t length) override;
  void StartObject(int32_t count) override;
  void Key(const char* text, size_t length) override;
  void EndObject() override;
  void StartArray(int32_t count) override;
  void EndArray() override;

 private:
  // True when a scalar goes to the root itself (no array, no pending name,
  // no object being built).
  bool AtRoot() const;
  // Appends to the current array or sets the pending member; Adopt takes
  // over the caller's reference on the node.
  void Attach(const Dyobj& value);
  void Adopt(details::DyobjNode* node);
  void AdoptScalar(int32_t kind, uint64_t bits);
  void StartContainer(int32_t kind);
  void EndContainer();

  std::vector<Dyobj> stack_;  // enclosing containers
  Dyobj current_;             // container being built (or the root)
  qtk::Buffer name_;          // pending member name
  bool has_name_ = false;     // a name is pending (it may be empty)
};

}  // namespace dyobj
}  // namespace qtk
