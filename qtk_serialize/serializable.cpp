/*
 * Builds lists of field descriptors and walks them to write or read a record's members in list
 * order. A list is made by FieldList::Clear, then Add for the fields, then Take; one spin lock is
 * held from Clear to Take because the list under construction is global. WriteRecord and
 * ReadRecord enter a root object and go on to WriteFields or ReadFields, which locate a member by
 * its offset from the record's address. The member's kind then selects a plain value call or a
 * nested container, and nested records return to the same walks.
 */
#include "qtk_serialize/serializable.h"

#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "qtk/lock.h"
#include "qtk/strings.h"

namespace Serialize {

namespace {

// The list being built and its spin lock; all zero at start-up.
FieldNode* g_serializable_head = nullptr;
FieldNode* g_serializable_tail = nullptr;
volatile int32_t g_serializable_lock = 0;
// Set on the thread that holds the registry open.
thread_local bool t_serializable_building = false;

// The root descriptor of WriteRecord / ReadRecord: offset 0, kind 16, no name.
const FieldNode kSerializableRoot = {nullptr, 0, kFieldRecord, nullptr, nullptr};

// Add has no result to report a failure with, so running out of memory ends the process; a skipped
// descriptor would leave its field out of the table unnoticed.
[[noreturn]] void SerializableOutOfMemory() {
  fprintf(stderr, "Serialize: out of memory while building a field table\n");
  abort();
}

// Address of field `f` in `record`, or null when its offset or kind is
// outside the record's bounds.
char* SerializableFieldAddress(const FieldNode* f, Serializable* record) {
  if (f->offset >= record->ObjectSize() || f->kind >= kFieldKindCount) return nullptr;
  return reinterpret_cast<char*>(record) + f->offset;
}

bool SerializableWriteField(Writer* writer, const FieldNode* f, Serializable* record) {
  char* member = SerializableFieldAddress(f, record);
  if (member == nullptr) return false;
  switch (f->kind) {
    case kFieldCustomString:
      return writer->WriteCString(f, reinterpret_cast<StringObject*>(member)->CStr());
    case kFieldRecord: {
      Serializable* nested = reinterpret_cast<RecordHolder*>(member)->Get(true);
      // An absent nested record counts as success: the writer is told through SetPresent, no level
      // is entered, and the walk goes on with the next field.
      if (nested == nullptr) {
        writer->SetPresent(f, false);
        return true;
      }
      writer->SetPresent(f, true);
      ScopedLevel level(writer);
      if (!level.Enter(f, kContainerObject)) return false;
      return WriteFields(writer, f, nested);
    }
    case kFieldArray: {
      ScopedLevel level(writer);
      // Items are never written into the parent when the array could not be
      // entered.
      if (!level.Enter(f, kContainerArray)) return false;
      return reinterpret_cast<ArrayObject*>(member)->WriteItems(f, writer);
    }
    case kFieldMap: {
      ScopedLevel level(writer);
      if (!level.Enter(f, kContainerMap)) return false;
      return reinterpret_cast<MapObject*>(member)->WriteItems(f, writer);
    }
    default:
      return WriteValue(writer, f, f->kind, member);
  }
}

bool SerializableReadField(Reader* reader, const FieldNode* f, Serializable* record) {
  char* member = SerializableFieldAddress(f, record);
  if (member == nullptr) return false;
  switch (f->kind) {
    case kFieldCustomString: {
      std::string text;
      if (!reader->ReadString(f, &text)) return false;
      // Reached after a successful read, so a failure leaves the old text in place. Assign
      // receives a bare C string, which ends at the first NUL in the text.
      reinterpret_cast<StringObject*>(member)->Assign(text.c_str());
      return true;
    }
    case kFieldRecord: {
      RecordHolder* holder = reinterpret_cast<RecordHolder*>(member);
      // Reset comes before the presence test, so a field missing from the input does not keep the
      // nested record of an earlier read.
      holder->Reset();
      if (!reader->HasField(f)) return true;  // stays absent
      ScopedLevel level(reader);
      if (!level.Enter(f, kContainerObject)) return false;
      Serializable* nested = holder->Get(false);
      if (nested == nullptr) return false;
      return ReadFields(reader, f, nested);
    }
    case kFieldArray: {
      ArrayObject* array = reinterpret_cast<ArrayObject*>(member);
      array->Clear();
      ScopedLevel level(reader);
      if (!level.Enter(f, kContainerArray)) return false;
      return array->ReadItems(f, reader);
    }
    case kFieldMap: {
      MapObject* map = reinterpret_cast<MapObject*>(member);
      map->Clear();
      ScopedLevel level(reader);
      if (!level.Enter(f, kContainerMap)) return false;
      return reader->ForEachKey(f, map);
    }
    default:
      return ReadValue(reader, f, f->kind, member);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Descriptors and the registry

void FieldNode::Destroy(FieldNode* head) {
  while (head != nullptr) {
    FieldNode* next = head->next;
    delete head->options;
    delete head;
    head = next;
  }
}

void FieldList::Clear() {
  // The lock taken here stays held after the return and is given back by Take, so each Clear needs
  // its Take on the same thread, with the Add calls between them. Other threads wait here
  // meanwhile.
  qtk::SpinLock(&g_serializable_lock);
  FieldNode::Destroy(g_serializable_head);
  g_serializable_head = nullptr;
  g_serializable_tail = nullptr;
  t_serializable_building = true;
}

void FieldList::Add(const void* field, uint16_t kind, const char* name, const FieldOptions* options) {
  FieldNode* node = new (std::nothrow) FieldNode;
  if (node == nullptr) SerializableOutOfMemory();
  node->next = nullptr;
  node->offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(field) & 0xFFFF);
  node->kind = kind;
  node->name = name;
  node->options = nullptr;
  if (options != nullptr) {
    node->options = new (std::nothrow) FieldOptions(*options);
    if (node->options == nullptr) SerializableOutOfMemory();
    // The copied options keep the same alt_name pointer, and neither name is duplicated, so the
    // text in use must outlive the list.
    if (options->alt_name != nullptr) node->name = options->alt_name;
  }
  if (g_serializable_tail == nullptr) {
    g_serializable_head = node;
  } else {
    g_serializable_tail->next = node;
  }
  g_serializable_tail = node;
}

FieldNode* FieldList::Take(const void* base) {
  FieldNode* head = g_serializable_head;
  // Detaching the list before the unlock makes it private to the caller, so the offsets below can
  // be fixed without the lock. The caller then owns the nodes, which FieldNode::Destroy frees.
  g_serializable_head = nullptr;
  g_serializable_tail = nullptr;
  t_serializable_building = false;
  qtk::SpinUnlock(&g_serializable_lock);
  const uint16_t base_low = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(base) & 0xFFFF);
  for (FieldNode* node = head; node != nullptr; node = node->next) {
    // The subtraction wraps at 65536, which gives the right offset even when the record straddles
    // a 64 KiB boundary: a field at 0x20010 in a record at 0x1FFF0 gives 0x0010 - 0xFFF0 = 0x20.
    // Real offsets must therefore stay below 65536.
    node->offset = static_cast<uint16_t>(node->offset - base_low);
  }
  return head;
}

// The flag is per thread, so it is false on a thread that is still waiting for the lock in Clear.
bool FieldList::Building() { return t_serializable_building; }

// ---------------------------------------------------------------------------
// Records

bool Serializable::ShouldSerialize(const FieldNode*) const { return true; }
void Serializable::OnSerialized() {}
void Serializable::OnDeserialized() {}

RecordIdentity::RecordIdentity(const char* file, int line) : key_(std::make_unique<qtk::SourceKey>()) {
  qtk::MakeSourceKey(key_.get(), file, line);
}

RecordIdentity::~RecordIdentity() { qtk::ReleaseSourceKey(key_.get()); }

// ---------------------------------------------------------------------------
// Walks

bool WriteObject(Writer* writer, const FieldNode* field, Serializable* record) {
  ScopedLevel level(writer);
  if (!level.Enter(field, kContainerObject)) return false;
  return WriteFields(writer, field, record);
}

bool ReadObject(Reader* reader, const FieldNode* field, Serializable* record) {
  ScopedLevel level(reader);
  if (!level.Enter(field, kContainerObject)) return false;
  return ReadFields(reader, field, record);
}

bool WriteRecord(Serializable* record, Writer* writer) {
  if (record == nullptr || writer == nullptr) return false;
  return WriteObject(writer, &kSerializableRoot, record);
}

bool ReadRecord(Serializable* record, Reader* reader) {
  if (record == nullptr || reader == nullptr) return false;
  return ReadObject(reader, &kSerializableRoot, record);
}

bool WriteFields(Writer* writer, const FieldNode* field, Serializable* record) {
  if (!writer->Accepts(field)) return false;
  const FieldNode* end = record->FieldsEnd();
  for (const FieldNode* f = record->FieldsBegin(); f != nullptr && f != end; f = f->next) {
    if (!record->ShouldSerialize(f)) continue;
    if (!SerializableWriteField(writer, f, record)) return false;
  }
  // Runs after a complete walk only; a failed field returns earlier, and what already went to the
  // writer is not taken back here.
  record->OnSerialized();
  return true;
}

bool ReadFields(Reader* reader, const FieldNode* field, Serializable* record) {
  if (!reader->Accepts(field)) return false;
  const FieldNode* end = record->FieldsEnd();
  for (const FieldNode* f = record->FieldsBegin(); f != nullptr && f != end; f = f->next) {
    // The question is asked while reading too, when just the fields earlier in the list have been
    // handled, so an answer that depends on another member needs that member listed first.
    if (!record->ShouldSerialize(f)) continue;
    // A failure is passed up only for required fields. If a nested record lacks a required field
    // but is itself optional in its parent, the nested walk returns false without its
    // OnDeserialized, and the parent carries on with the next field.
    if (!SerializableReadField(reader, f, record) && f->Required()) return false;
  }
  record->OnDeserialized();
  return true;
}

// The kind comes from the argument and not from the descriptor, so an element can be written under
// its container's field. Records, arrays, maps and custom strings have no case here and give
// false.
bool WriteValue(Writer* writer, const FieldNode* field, uint16_t kind, const void* member) {
  switch (kind) {
    case kFieldBool:
      return writer->WriteBool(field, *static_cast<const bool*>(member));
    case kFieldChar:
    case kFieldUint8:
      // Both kinds pass the same byte: a uint8 of 200 reaches the writer as -56 where char is
      // signed.
      return writer->WriteChar(field, *static_cast<const char*>(member));
    case kFieldInt16:
      return writer->WriteInt16(field, *static_cast<const int16_t*>(member));
    case kFieldInt32:
      return writer->WriteInt32(field, *static_cast<const int32_t*>(member));
    case kFieldInt64:
      return writer->WriteInt64(field, *static_cast<const int64_t*>(member));
    case kFieldUint16:
      return writer->WriteUint16(field, *static_cast<const uint16_t*>(member));
    case kFieldUint32:
      return writer->WriteUint32(field, *static_cast<const uint32_t*>(member));
    case kFieldUint64:
      return writer->WriteUint64(field, *static_cast<const uint64_t*>(member));
    case kFieldFloat:
      return writer->WriteFloat(field, *static_cast<const float*>(member));
    case kFieldDouble:
      return writer->WriteDouble(field, *static_cast<const double*>(member));
    case kFieldCString:
      return writer->WriteCString(field, *static_cast<char* const*>(member));
    case kFieldWideCString:
      return writer->WriteWideCString(field, *static_cast<char16_t* const*>(member));
    case kFieldString:
      return writer->WriteString(field, static_cast<const std::string*>(member));
    case kFieldWideString:
      return writer->WriteWideString(field, static_cast<const std::u16string*>(member));
    default:
      return false;
  }
}

bool ReadValue(Reader* reader, const FieldNode* field, uint16_t kind, void* member) {
  switch (kind) {
    case kFieldBool:
      return reader->ReadBool(field, static_cast<bool*>(member));
    case kFieldChar:
    case kFieldUint8:
      return reader->ReadChar(field, static_cast<char*>(member));
    case kFieldInt16:
      return reader->ReadInt16(field, static_cast<int16_t*>(member));
    case kFieldInt32:
      return reader->ReadInt32(field, static_cast<int32_t*>(member));
    case kFieldInt64:
      return reader->ReadInt64(field, static_cast<int64_t*>(member));
    case kFieldUint16:
      return reader->ReadUint16(field, static_cast<uint16_t*>(member));
    case kFieldUint32:
      return reader->ReadUint32(field, static_cast<uint32_t*>(member));
    case kFieldUint64:
      return reader->ReadUint64(field, static_cast<uint64_t*>(member));
    case kFieldFloat:
      return reader->ReadFloat(field, static_cast<float*>(member));
    case kFieldDouble:
      return reader->ReadDouble(field, static_cast<double*>(member));
    case kFieldCString:
      // The reader gets the address of the pointer and can replace it, while for std::string it
      // gets the object to fill.
      return reader->ReadCString(field, static_cast<char**>(member));
    case kFieldWideCString:
      return reader->ReadWideCString(field, static_cast<char16_t**>(member));
    case kFieldString:
      return reader->ReadString(field, static_cast<std::string*>(member));
    case kFieldWideString:
      return reader->ReadWideString(field, static_cast<std::u16string*>(member));
    default:
      return false;
  }
}

}  // namespace Serialize
