/*
 * Turns record fields into a cJSON tree and JSON text back into field values, as one format behind
 * the generic walks. The writer and the reader each keep a stack of borrowed node pointers whose
 * top is the current node, while root_ owns the tree. Enter has to come first because it creates
 * or selects the root; each successful Enter, EnterIndex or EnterName pushes one node and needs
 * one matching Leave. Values are then added to or looked up in the top node, by name in an object
 * and without a name for an array element. GetText prints the finished tree, whereas the reader
 * parses its text once, on construction.
 */
#include "qtk_serialize/serialize_json.h"

#include <cjson/cJSON.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "qtk/strings.h"
#include "qtk_serialize/json_tree.h"

namespace Serialize {

namespace {

// Null both for a missing descriptor and for an unnamed one, such as that of an array element.
inline const char* SerializeJsonName(const FieldNode* field) { return field != nullptr ? field->name : nullptr; }

inline bool SerializeJsonValidType(int type) {
  return type == kContainerObject || type == kContainerArray || type == kContainerMap;
}

// double -> float without undefined behaviour: magnitudes beyond the float
// range become infinities, as an IEEE conversion gives.
float SerializeJsonNarrow(double value) {
  // Casting a double outside the float range is undefined in C++, so 1e300 becomes +infinity and
  // -1e300 becomes -infinity here. NaN and infinities skip the test, as the plain cast carries
  // them over.
  if (isfinite(value) && fabs(value) > static_cast<double>(FLT_MAX)) {
    return value > 0 ? HUGE_VALF : -HUGE_VALF;
  }
  return static_cast<float>(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// JsonWriter

JsonWriter::JsonWriter() : root_(nullptr), text_(nullptr) {}

JsonWriter::~JsonWriter() {
  // Deleting the root frees the nodes attached beneath it, so the pointers in stack_ must not be
  // deleted separately.
  if (root_ != nullptr) cJSON_Delete(root_);
  JsonFreeText(text_);
}

cJSON* JsonWriter::Current() const { return stack_.empty() ? nullptr : stack_.back(); }

// Takes ownership of `node` whether or not it succeeds: the tree owns it on success and it is
// deleted on failure, so callers must not free it. A null node means that its creation failed,
// which lets callers pass the result of a cJSON_Create call straight in.
bool JsonWriter::AddValue(const FieldNode* field, cJSON* node) {
  if (node == nullptr) return false;
  if (!JsonAdd(Current(), SerializeJsonName(field), node)) {
    cJSON_Delete(node);
    return false;
  }
  return true;
}

bool JsonWriter::Enter(const FieldNode* field, int type) {
  cJSON* node = nullptr;
  if (type == kContainerObject || type == kContainerMap) {
    node = cJSON_CreateObject();
  } else if (type == kContainerArray) {
    node = cJSON_CreateArray();
  } else {
    return false;
  }
  if (node == nullptr) return false;
  // An empty stack means a new document: the previous tree and its printed text are dropped, and
  // the descriptor's name is not used for the root. Clearing text_ is what makes GetText print
  // again instead of returning the old document's text.
  if (stack_.empty()) {
    if (root_ != nullptr) cJSON_Delete(root_);
    JsonFreeText(text_);
    text_ = nullptr;
    // AddValue has already deleted the node when it fails, so the branch below only returns. The
    // push comes last, so a failed Enter leaves the depth unchanged.
    root_ = node;
  } else if (!AddValue(field, node)) {
    return false;
  }
  stack_.push_back(node);
  return true;
}

bool JsonWriter::Leave() {
  if (stack_.empty()) return false;
  // Only the cursor moves. After the root is left, root_ still holds the tree for GetText.
  stack_.pop_back();
  return true;
}

bool JsonWriter::EnterIndex(const FieldNode* field, uint32_t) {
  cJSON* current = Current();
  if (current == nullptr || !cJSON_IsArray(current)) return false;
  // Array::WriteItems passes the array's own descriptor, so its elements normally take the path
  // below, where the array is pushed a second time. The element's later write or Enter then
  // appends to that array, and the extra entry gives Leave something to pop. Only a record or map
  // descriptor gets a fresh object as the element here.
  if (field != nullptr && (field->kind == kFieldRecord || field->kind == kFieldMap)) {
    cJSON* node = cJSON_CreateObject();
    if (node == nullptr) return false;
    if (!cJSON_AddItemToArray(current, node)) {
      cJSON_Delete(node);
      return false;
    }
    stack_.push_back(node);
    return true;
  }
  stack_.push_back(current);
  return true;
}

// The key is not used: the same node is pushed again to keep Leave balanced, and the entry's value
// goes in under the name carried by the descriptor of the write that follows.
bool JsonWriter::EnterName(const FieldNode*, const char*) {
  if (stack_.empty()) return false;
  stack_.push_back(stack_.back());
  return true;
}

int JsonWriter::ArraySize(const FieldNode*) { return 0; }
// cJSON arrays grow as items are added, so the count is not needed. The result must still be true,
// because Array::WriteItems gives up when it is false.
bool JsonWriter::BeginArray(uint32_t) { return true; }
bool JsonWriter::SetPresent(const FieldNode*, bool) { return true; }
bool JsonWriter::HasField(const FieldNode*) { return false; }
bool JsonWriter::Accepts(const FieldNode*) { return true; }

bool JsonWriter::WriteBool(const FieldNode* field, bool value) {
  // Checked before a node is created, because a value needs an enclosing container and only Enter
  // can start a document.
  if (stack_.empty()) return false;
  return AddValue(field, cJSON_CreateBool(value ? 1 : 0));
}

bool JsonWriter::WriteChar(const FieldNode* field, char value) {
  // Going through unsigned char gives the same number whether char is signed or not: the byte 0xFF
  // is written as 255, and the cast in ReadChar restores the byte.
  return WriteInt64(field, static_cast<unsigned char>(value));
}

bool JsonWriter::WriteInt16(const FieldNode* field, int16_t value) { return WriteInt64(field, value); }

bool JsonWriter::WriteInt32(const FieldNode* field, int32_t value) { return WriteInt64(field, value); }

bool JsonWriter::WriteInt64(const FieldNode* field, int64_t value) {
  if (stack_.empty()) return false;
  return AddValue(field, JsonCreateInt64(value));
}

bool JsonWriter::WriteUint16(const FieldNode* field, uint16_t value) { return WriteUint64(field, value); }

bool JsonWriter::WriteUint32(const FieldNode* field, uint32_t value) { return WriteUint64(field, value); }

bool JsonWriter::WriteUint64(const FieldNode* field, uint64_t value) {
  // The 64 bits are reinterpreted, not range-checked: 2^64-1 is passed on as -1, and ReadUint64
  // casts -1 back to 2^64-1.
  return WriteInt64(field, static_cast<int64_t>(value));
}

bool JsonWriter::WriteFloat(const FieldNode* field, float value) {
  return WriteDouble(field, static_cast<double>(value));
}

bool JsonWriter::WriteDouble(const FieldNode* field, double value) {
  if (stack_.empty()) return false;
  return AddValue(field, cJSON_CreateNumber(value));
}

bool JsonWriter::WriteCString(const FieldNode* field, const char* value) {
  if (stack_.empty()) return false;
  // A null text counts as written but adds no member, so it differs from an empty text, which is
  // stored as "".
  if (value == nullptr) return true;
  return AddValue(field, cJSON_CreateString(value));
}

bool JsonWriter::WriteWideCString(const FieldNode* field, const char16_t* value) {
  const size_t units = qtk::Utf16Length(value);
  // Keeps units * 3 + 1 within int, the type in which the buffer size is passed on. The largest
  // accepted count, 715827882, needs exactly 2147483647 bytes.
  if (units > (static_cast<size_t>(INT_MAX) - 1) / 3) return false;
  // One UTF-16 unit needs at most 3 UTF-8 bytes, and a surrogate pair needs 4 for its two units.
  // Two units therefore get 2 * 3 + 1 = 7 bytes, terminator included.
  std::vector<char> buffer(units * 3 + 1, '\0');
  qtk::Utf16ToUtf8(value, buffer.data(), static_cast<int>(buffer.size()));
  // Guarantees a terminator inside the buffer, which the string construction below relies on.
  buffer.back() = '\0';
  const std::string text(buffer.data());
  return WriteString(field, &text);
}

bool JsonWriter::WriteString(const FieldNode* field, const std::string* value) {
  return WriteCString(field, value != nullptr ? value->c_str() : nullptr);
}

bool JsonWriter::WriteWideString(const FieldNode* field, const std::u16string* value) {
  if (value == nullptr) return WriteWideCString(field, nullptr);
  return WriteWideCString(field, value->c_str());
}

const char* JsonWriter::GetText(bool formatted) {
  // Printed once and kept until a new root is started, so `formatted` matters only for the call
  // that prints. The text belongs to the writer; callers must not free it or use it after the next
  // root Enter or the writer's destruction.
  if (text_ == nullptr && root_ != nullptr) text_ = JsonPrint(root_, formatted);
  return text_;
}

// ---------------------------------------------------------------------------
// JsonReader

JsonReader::JsonReader(const char* text)
    : root_(JsonParse(text)), last_parent_(nullptr), last_child_(nullptr), last_index_(0) {}

JsonReader::~JsonReader() {
  if (root_ != nullptr) cJSON_Delete(root_);
}

cJSON* JsonReader::Current() const { return stack_.empty() ? nullptr : stack_.back(); }

// In an object the value is the named member; otherwise the current node is itself the value. For
// {"ids":[7,8]}, Enter pushes the array, EnterIndex(1) pushes the node 8, and a read with the
// nameless element descriptor gets that node.
cJSON* JsonReader::ValueNode(const FieldNode* field) const {
  cJSON* current = Current();
  if (current == nullptr) return nullptr;
  if (cJSON_IsObject(current)) return JsonMember(current, SerializeJsonName(field));
  return current;
}

bool JsonReader::Enter(const FieldNode* field, int type) {
  if (!SerializeJsonValidType(type)) return false;
  cJSON* node = nullptr;
  if (stack_.empty()) {
    if (root_ == nullptr) return false;
    // The root has no name to be looked up by, so its shape is checked instead: an array for
    // kContainerArray, an object for the object and map types.
    const bool shape_ok = type == kContainerArray ? cJSON_IsArray(root_) : cJSON_IsObject(root_);
    if (!shape_ok) return false;
    node = root_;
  } else if (field != nullptr && field->kind == kElementKind) {
    // EnterIndex or EnterName has already moved to the element, so it is pushed again rather than
    // searched for by name; the second entry is there for the matching Leave.
    node = Current();
  } else {
    node = JsonMember(Current(), SerializeJsonName(field));
  }
  if (node == nullptr) return false;
  stack_.push_back(node);
  return true;
}

bool JsonReader::Leave() {
  if (stack_.empty()) return false;
  stack_.pop_back();
  return true;
}

bool JsonReader::EnterIndex(const FieldNode*, uint32_t index) {
  cJSON* current = Current();
  if (current == nullptr || index > static_cast<uint32_t>(INT32_MAX)) return false;
  // Children are a linked list. Arrays are read with rising indices, so
  // continue from the child found last when possible instead of walking
  // from the start each time.
  cJSON* child = nullptr;
  // The remembered parent, index and child must describe the same position, so they are updated
  // together and only on success. Going from index 4 to 5 takes one step. Entering an element of a
  // nested array replaces the memory, after which the outer array's next element is found from the
  // start again.
  if (current == last_parent_ && last_child_ != nullptr && index >= last_index_) {
    child = last_child_;
    for (uint32_t i = last_index_; child != nullptr && i < index; ++i) child = child->next;
  } else {
    child = current->child;
    for (uint32_t i = 0; child != nullptr && i < index; ++i) child = child->next;
  }
  if (child == nullptr) return false;
  last_parent_ = current;
  last_index_ = index;
  last_child_ = child;
  stack_.push_back(child);
  return true;
}

bool JsonReader::EnterName(const FieldNode*, const char* name) {
  cJSON* node = JsonMember(Current(), name);
  if (node == nullptr) return false;
  stack_.push_back(node);
  return true;
}

int JsonReader::ArraySize(const FieldNode*) {
  cJSON* current = Current();
  return current == nullptr ? 0 : cJSON_GetArraySize(current);
}

// These two belong to the writing direction, so they fail on a reader.
bool JsonReader::BeginArray(uint32_t) { return false; }
bool JsonReader::SetPresent(const FieldNode*, bool) { return false; }
bool JsonReader::Accepts(const FieldNode*) { return true; }

bool JsonReader::HasField(const FieldNode* field) { return JsonMember(Current(), SerializeJsonName(field)) != nullptr; }

bool JsonReader::ReadBool(const FieldNode* field, bool* value) {
  cJSON* node = ValueNode(field);
  // Only the JSON literals true and false are accepted; the number 1 or the string "true" fails
  // and leaves the member as it was.
  if (node == nullptr || !cJSON_IsBool(node)) return false;
  *value = JsonInt64(node) != 0;
  return true;
}

bool JsonReader::ReadInt64(const FieldNode* field, int64_t* value) {
  cJSON* node = ValueNode(field);
  if (node == nullptr || !cJSON_IsNumber(node)) return false;
  *value = JsonInt64(node);
  return true;
}

// The narrower integers go through ReadInt64 and keep the low bits.
template <class T>
static bool SerializeJsonReadNarrow(JsonReader* reader, const FieldNode* field, T* value) {
  // There is no range check, so an oversized number still succeeds: 70000 read into a uint16_t
  // gives 70000 - 65536 = 4464, and -1 read into a uint32_t gives 4294967295.
  int64_t wide = 0;
  if (!reader->ReadInt64(field, &wide)) return false;
  *value = static_cast<T>(static_cast<uint64_t>(wide));
  return true;
}

bool JsonReader::ReadChar(const FieldNode* field, char* value) { return SerializeJsonReadNarrow(this, field, value); }
bool JsonReader::ReadInt16(const FieldNode* field, int16_t* value) {
  return SerializeJsonReadNarrow(this, field, value);
}
bool JsonReader::ReadInt32(const FieldNode* field, int32_t* value) {
  return SerializeJsonReadNarrow(this, field, value);
}
bool JsonReader::ReadUint16(const FieldNode* field, uint16_t* value) {
  return SerializeJsonReadNarrow(this, field, value);
}
bool JsonReader::ReadUint32(const FieldNode* field, uint32_t* value) {
  return SerializeJsonReadNarrow(this, field, value);
}
bool JsonReader::ReadUint64(const FieldNode* field, uint64_t* value) {
  return SerializeJsonReadNarrow(this, field, value);
}

bool JsonReader::ReadDouble(const FieldNode* field, double* value) {
  cJSON* node = ValueNode(field);
  if (node == nullptr || !cJSON_IsNumber(node)) return false;
  *value = JsonDouble(node);
  return true;
}

bool JsonReader::ReadFloat(const FieldNode* field, float* value) {
  double wide = 0;
  if (!ReadDouble(field, &wide)) return false;
  *value = SerializeJsonNarrow(wide);
  return true;
}

bool JsonReader::ReadCString(const FieldNode* field, char** value) {
  cJSON* node = ValueNode(field);
  if (node == nullptr || !cJSON_IsString(node) || node->valuestring == nullptr) return false;
  // The node's text is freed with the tree, so the record needs its own copy; strdup allocates
  // with malloc, as the field kind requires.
  char* copy = strdup(node->valuestring);
  if (copy == nullptr) return false;
  *value = copy;
  return true;
}

bool JsonReader::ReadString(const FieldNode* field, std::string* value) {
  cJSON* node = ValueNode(field);
  if (node == nullptr || !cJSON_IsString(node) || node->valuestring == nullptr) return false;
  value->assign(node->valuestring);
  return true;
}

bool JsonReader::ReadWideCString(const FieldNode* field, char16_t** value) {
  std::string text;
  if (!ReadString(field, &text)) return false;
  if (text.size() >= static_cast<size_t>(INT_MAX)) return false;
  // UTF-16 never needs more units than the UTF-8 text has bytes, so the byte count plus a
  // terminator is enough: a 3-byte character takes 1 unit and a 4-byte one takes 2.
  const size_t units = text.size() + 1;
  // Reuses the member's old buffer, so *value must be null or come from malloc; with null, realloc
  // acts as malloc. On success the old pointer may be invalid, hence the immediate store below.
  char16_t* buffer = static_cast<char16_t*>(realloc(*value, units * sizeof(char16_t)));
  if (buffer == nullptr) return false;  // the old buffer stays with the member
  *value = buffer;
  qtk::Utf8Decode(text.c_str(), buffer, static_cast<int>(units));
  return true;
}

bool JsonReader::ReadWideString(const FieldNode* field, std::u16string* value) {
  std::string text;
  if (!ReadString(field, &text)) return false;
  if (text.size() >= static_cast<size_t>(INT_MAX)) return false;
  std::u16string wide(text.size() + 1, u'\0');
  int produced = qtk::Utf8Decode(text.c_str(), &wide[0], static_cast<int>(wide.size()));
  // Limits the count to 0 through text.size(), so the resize can only shorten the string and cuts
  // off at least the spare unit kept for the terminator.
  if (produced < 0) produced = 0;
  if (static_cast<size_t>(produced) > text.size()) produced = static_cast<int>(text.size());
  wide.resize(static_cast<size_t>(produced));
  *value = std::move(wide);
  return true;
}

bool JsonReader::ForEachKey(const FieldNode* field, MapObject* map) {
  cJSON* current = Current();
  if (current == nullptr) return false;
  for (cJSON* child = current->child; child != nullptr; child = child->next) {
    // The map's node stays current, so ReadItems can look up its entry by key, and it must leave
    // whatever levels it enters. Its result is not used: a failed entry neither stops the walk nor
    // changes the return value, and an empty map succeeds.
    map->ReadItems(field, this, child->string);
  }
  return true;
}

}  // namespace Serialize
