// The bounded decoder of smart-map scene record files: one pass of nanopb
// over the generated field tables of scene_records.proto into a record tree
// (SceneRecordTree). Strings and byte arrays stay views into the caller's
// buffer; repeated fields and their messages live in the tree's own storage.
// A tree is valid while the buffer it was decoded from is.
//
// Outside bytes: the file size, every field's byte count, every repeated
// field's count, the nesting depth of messages and the total storage of one
// decode are capped (SceneRecordLimits); nanopb checks every length against
// the bytes left, required fields, wire types of fixed fields and varints
// that do not fit their width. Any failure rejects the whole file.
//
// Threads: a decode runs on its caller's thread; a tree belongs to one
// thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "smartmap/records/scene_records.pb.h"

namespace smartmap {

// The record types by the names their readers use.
using KmlProtoFile = smartmap_rec_KmlProtoFile;
using smartmap_proto_kml_Document = smartmap_rec_smartmap_proto_kml_Document;
using smartmap_proto_kml_placemark_Placemark = smartmap_rec_smartmap_proto_kml_placemark_Placemark;

// Caps of one decode.
struct SceneRecordLimits {
  // The largest scene file accepted.
  static constexpr size_t kMaxFileBytes = size_t{16} << 20;
  // The largest string or bytes value of one field.
  static constexpr size_t kMaxFieldBytes = size_t{8} << 20;
  // The most values one repeated field may hold.
  static constexpr size_t kMaxRepeatedCount = size_t{1} << 20;
  // The deepest nesting of messages decoded through repeated fields.
  static constexpr int kMaxDepth = 32;
  // The most storage (message blocks and value lists) one decode may take.
  static constexpr size_t kMaxStorageBytes = size_t{384} << 20;
};

// What a callback field holds once decoded: its texts (strings, bytes),
// its messages (blocks of the element struct), or its numbers.
struct SceneRecordValues {
  std::vector<std::string_view> texts;
  std::vector<const void*> messages;
  std::vector<int64_t> integers;
  std::vector<double> reals;
};

class SceneRecordTree {
 public:
  SceneRecordTree();
  ~SceneRecordTree();
  SceneRecordTree(const SceneRecordTree&) = delete;
  SceneRecordTree& operator=(const SceneRecordTree&) = delete;

  // Decodes `length` bytes; false (with the reason in `error`) rejects the
  // file and leaves the tree empty.
  bool Decode(const uint8_t* data, size_t length, std::string* error);
  // Frees everything a decode made.
  void Release();

  const KmlProtoFile& file() const { return *m_file; }
  size_t storageBytes() const { return m_storageBytes; }

  // Storage of the field callback (scene_record_decoder.cpp).
  struct Context;

 private:
  friend struct Context;
  std::unique_ptr<KmlProtoFile> m_file;
  std::deque<SceneRecordValues> m_values;
  // Message structs: chunks carved in turn, and blocks of large structs.
  std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
  uint8_t* m_chunkAt = nullptr;
  size_t m_chunkLeft = 0;
  size_t m_storageBytes = 0;
};

// Readers of callback fields; an absent field reads as empty.
std::string_view RecordText(const smartmap_pb_slot& slot);
std::string RecordString(const smartmap_pb_slot& slot);
bool RecordHas(const smartmap_pb_slot& slot);
const std::vector<int64_t>& RecordIntegers(const smartmap_pb_slot& slot);
const std::vector<double>& RecordReals(const smartmap_pb_slot& slot);
const std::vector<std::string_view>& RecordTexts(const smartmap_pb_slot& slot);

// The messages of a repeated message field, as their struct type.
template <typename T>
class RecordList {
 public:
  explicit RecordList(const smartmap_pb_slot& slot)
      : m_items(slot.values != nullptr ? &static_cast<const SceneRecordValues*>(slot.values)->messages : nullptr) {}
  size_t size() const { return m_items != nullptr ? m_items->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](size_t i) const { return *static_cast<const T*>((*m_items)[i]); }

  class iterator {
   public:
    explicit iterator(const void* const* at) : m_at(at) {}
    const T& operator*() const { return *static_cast<const T*>(*m_at); }
    iterator& operator++() {
      ++m_at;
      return *this;
    }
    bool operator!=(const iterator& other) const { return m_at != other.m_at; }

   private:
    const void* const* m_at;
  };
  iterator begin() const { return iterator(m_items != nullptr ? m_items->data() : nullptr); }
  iterator end() const { return iterator(m_items != nullptr ? m_items->data() + m_items->size() : nullptr); }

 private:
  const std::vector<const void*>* m_items;
};

}  // namespace smartmap
