// JSON writer and reader of serialisable records, over the cJSON trees of
// qtk_serialize/json_tree.h (numbers keep exact 64-bit integers).
//
// Writing a record: construct a JsonWriter, Serialize::WriteRecord, then
// GetText(false). Reading: construct a JsonReader over the text and
// Serialize::ReadRecord; the root must be an object and fields are looked up
// by name, ignoring the case of ASCII letters. A writer or reader is used by
// one thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "qtk_serialize/serializable.h"

struct cJSON;

namespace Serialize {

class JsonWriter : public Writer {
 public:
  JsonWriter();
  ~JsonWriter() override;
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // An object (types 0 and 2) or array (type 1) added to the current node
  // under the descriptor's name, or, with nothing entered, the new root
  // (the previous tree and text are dropped).
  bool Enter(const FieldNode* field, int type) override;
  bool Leave() override;
  // Kinds 16 and 18 append and enter a new object; any other descriptor
  // enters the current array again so that the next value is appended.
  bool EnterIndex(const FieldNode* field, uint32_t index) override;
  bool EnterName(const FieldNode* field, const char* name) override;
  int ArraySize(const FieldNode* field) override;
  bool BeginArray(uint32_t count) override;
  bool SetPresent(const FieldNode* field, bool present) override;
  bool HasField(const FieldNode* field) override;
  bool Accepts(const FieldNode* field) override;

  // Each appends the value to the current array or adds it to the current
  // object under the descriptor's name. 8-, 16- and 32-bit values are
  // widened; unsigned 64-bit values keep their bits (2^63 and more print as
  // negative numbers). A null C string adds nothing and succeeds.
  bool WriteBool(const FieldNode* field, bool value) override;
  bool WriteChar(const FieldNode* field, char value) override;
  bool WriteInt16(const FieldNode* field, int16_t value) override;
  bool WriteInt32(const FieldNode* field, int32_t value) override;
  bool WriteInt64(const FieldNode* field, int64_t value) override;
  bool WriteUint16(const FieldNode* field, uint16_t value) override;
  bool WriteUint32(const FieldNode* field, uint32_t value) override;
  bool WriteUint64(const FieldNode* field, uint64_t value) override;
  bool WriteFloat(const FieldNode* field, float value) override;
  bool WriteDouble(const FieldNode* field, double value) override;
  bool WriteCString(const FieldNode* field, const char* value) override;
  bool WriteWideCString(const FieldNode* field, const char16_t* value) override;
  bool WriteString(const FieldNode* field, const std::string* value) override;
  bool WriteWideString(const FieldNode* field, const std::u16string* value) override;

  // The printed tree (compact, or indented when `formatted`), owned by the
  // writer. Printed on the first call after a new root; later calls return
  // the same text. Null when nothing was written.
  const char* GetText(bool formatted);

 private:
  cJSON* Current() const;
  bool AddValue(const FieldNode* field, cJSON* node);

  cJSON* root_;
  std::vector<cJSON*> stack_;
  char* text_;
};

class JsonReader : public Reader {
 public:
  // Parses `text`; a null, empty or invalid text leaves the reader without
  // a root, so every read fails.
  explicit JsonReader(const char* text);
  ~JsonReader() override;
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  bool Enter(const FieldNode* field, int type) override;
  bool Leave() override;
  bool EnterIndex(const FieldNode* field, uint32_t index) override;
  bool EnterName(const FieldNode* field, const char* name) override;
  int ArraySize(const FieldNode* field) override;
  bool BeginArray(uint32_t count) override;
  bool SetPresent(const FieldNode* field, bool present) override;
  bool HasField(const FieldNode* field) override;
  bool Accepts(const FieldNode* field) override;

  // The value is the current object's member of the descriptor's name, or
  // the current node itself when it is not an object. A missing value or a
  // value of the wrong JSON type fails and leaves the member unchanged.
  // Integers of every width come from the exact 64-bit integer, truncated.
  bool ReadBool(const FieldNode* field, bool* value) override;
  bool ReadChar(const FieldNode* field, char* value) override;
  bool ReadInt16(const FieldNode* field, int16_t* value) override;
  bool ReadInt32(const FieldNode* field, int32_t* value) override;
  bool ReadInt64(const FieldNode* field, int64_t* value) override;
  bool ReadUint16(const FieldNode* field, uint16_t* value) override;
  bool ReadUint32(const FieldNode* field, uint32_t* value) override;
  bool ReadUint64(const FieldNode* field, uint64_t* value) override;
  bool ReadFloat(const FieldNode* field, float* value) override;
  bool ReadDouble(const FieldNode* field, double* value) override;
  // The member becomes a new malloc'ed copy; the previous pointer is not
  // freed (the record owns its texts).
  bool ReadCString(const FieldNode* field, char** value) override;
  // The member's buffer is reallocated (malloc'ed when null) to hold the text.
  bool ReadWideCString(const FieldNode* field, char16_t** value) override;
  bool ReadString(const FieldNode* field, std::string* value) override;
  bool ReadWideString(const FieldNode* field, std::u16string* value) override;
  bool ForEachKey(const FieldNode* field, MapObject* map) override;

 private:
  cJSON* Current() const;
  cJSON* ValueNode(const FieldNode* field) const;

  cJSON* root_;
  std::vector<cJSON*> stack_;
  // Last child entered by EnterIndex (the tree does not change while read).
  cJSON* last_parent_;
  cJSON* last_child_;
  uint32_t last_index_;
};

}  // namespace Serialize
