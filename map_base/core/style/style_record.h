// Style records: the drawing styles of a layer or render effect by zoom
// level. A record holds one style per level inside its level range under a
// 64-bit id and a type; the uniform record answers its single style for
// every level of the range; the record table merges the style items of the
// style files per style mode and answers them by level or in merge order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_object.h"
#include "render/base/ref_counted.h"

namespace maco {

class StyleRecord : public StyleObject {
 public:
  StyleRecord() { styles_.max_load_factor(1.0f); }
  ~StyleRecord() override;
  StyleRecord(const StyleRecord&) = delete;
  StyleRecord& operator=(const StyleRecord&) = delete;

  void SetId(uint64_t id) { id_ = id; }
  uint64_t GetId() const { return id_; }
  void SetType(int32_t type) { type_ = type; }
  int32_t GetType() const { return type_; }
  void SetMinLevel(int16_t level) { min_level_ = level; }
  int16_t GetMinLevel() const { return min_level_; }
  void SetMaxLevel(int16_t level) { max_level_ = level; }
  int16_t GetMaxLevel() const { return max_level_; }
  // The two halves of the id: style id (high) and sub-id (low).
  int32_t GetStyleId() const { return static_cast<int32_t>(id_ >> 32); }
  int32_t GetSubId() const { return static_cast<int32_t>(id_ & 0xFFFFFFFFu); }

  // Stores `style` for `level` (the record takes a reference). False when
  // the level lies outside [lowest, highest] or already has a style.
  virtual bool AddStyle(uint16_t level, vitrel::RefCounted* style);
  // The style of the level (borrowed), or null outside the range or when
  // the level has none.
  virtual vitrel::RefCounted* GetStyle(uint16_t level);
  // The style of the zoom level `sub_index` when it is a style object.
  StyleObject* LookupSubStyle(int32_t sub_index) override;
  virtual int32_t GetValue() { return 0; }

  size_t GetStyleCount() const { return styles_.size(); }

 protected:
  bool InRange(uint16_t level) const {
    return static_cast<int32_t>(level) >= min_level_ && static_cast<int32_t>(level) <= max_level_;
  }

  uint64_t id_ = kStyleRecordNoId;
  int32_t type_ = kStyleRecordNoType;
  int16_t min_level_ = kStyleRecordInitialMinLevel;
  int16_t max_level_ = kStyleRecordInitialMaxLevel;
  std::unordered_map<uint16_t, vitrel::SmartPtr<vitrel::RefCounted>> styles_;
};

// A record that answers its one style for every level of its range.
class UniformStyleRecord : public StyleRecord {
 public:
  UniformStyleRecord() = default;
  ~UniformStyleRecord() override {}
  // The first stored style when the level is inside the range, else null.
  vitrel::RefCounted* GetStyle(uint16_t level) override;
};

class StyleItem;

// Where style items get their textures and resources: a request names the
// asking item and an id (-1 for the item's own resource).
class StyleResourceLoader {
 public:
  virtual ~StyleResourceLoader() = default;
  virtual vitrel::SmartPtr<vitrel::RefCounted> Request(StyleItem* item, int32_t id) = 0;
};

// The resources already made, by id.
class StyleResourceSource {
 public:
  virtual ~StyleResourceSource() = default;
  virtual vitrel::SmartPtr<vitrel::RefCounted> GetResource(int32_t id) = 0;
};

// A style element of the style files with its level range.
class StyleItem : public vitrel::RefCounted {
 public:
  StyleItem() = default;
  StyleItem(int16_t minLevel, int16_t maxLevel) : min_level_(minLevel), max_level_(maxLevel) {}
  ~StyleItem() override {}
  StyleItem(const StyleItem&) = delete;
  StyleItem& operator=(const StyleItem&) = delete;

  int16_t GetMinLevel() const { return min_level_; }
  int16_t GetMaxLevel() const { return max_level_; }
  void SetLevels(int16_t minLevel, int16_t maxLevel) {
    min_level_ = minLevel;
    max_level_ = maxLevel;
  }

  virtual void Prepare(StyleResourceLoader* loader) { (void)loader; }
  virtual int32_t GetResourceId() { return kStyleNoResource; }
  virtual void SetResource(vitrel::RefCounted* resource) { (void)resource; }
  // The resource the item holds (null when none).
  vitrel::RefCounted* GetResource() const { return resource_.Get(); }

 protected:
  int16_t min_level_ = kStyleDefaultMinLevel;
  int16_t max_level_ = kStyleDefaultMaxLevel;
  vitrel::SmartPtr<vitrel::RefCounted> resource_;
};

// One texture slot of a textured item.
struct StyleTextureSlot {
  int32_t id = 0;
  vitrel::RefCounted* texture = nullptr;  // borrowed from the item
};

// A style item with three textures and a resource of its own.
class TexturedStyleItem : public StyleItem {
 public:
  TexturedStyleItem() = default;
  ~TexturedStyleItem() override {}

  void SetTextureId(int32_t index, int32_t id);
  void SetResourceId(int32_t id) { resource_id_ = id; }
  bool IsPrepared() const { return prepared_ != 0; }

  // Asks the loader for the texture of each slot whose id is above 0 and
  // which holds none yet; sets the prepared flag.
  void Prepare(StyleResourceLoader* loader) override;
  int32_t GetResourceId() override { return resource_id_; }
  void SetResource(vitrel::RefCounted* resource) override {
    resource_ = vitrel::SmartPtr<vitrel::RefCounted>(resource);
  }
  // Slot 0, 1 or 2; (0, null) for any other index.
  StyleTextureSlot GetTexture(int32_t index) const;

 private:
  int32_t texture_ids_[kStyleTextureSlots] = {0, 0, 0};
  vitrel::SmartPtr<vitrel::RefCounted> textures_[kStyleTextureSlots];
  uint8_t prepared_ = 0;
  int32_t resource_id_ = kStyleNoResource;
};

// A style item with three texture ids and references and no preparation of
// its own.
class TripleRefStyleItem : public StyleItem {
 public:
  TripleRefStyleItem() = default;
  ~TripleRefStyleItem() override {}

  void SetTexture(int32_t index, int32_t id, vitrel::RefCounted* texture);
  // Slot 0, 1 or 2; (0, null) for any other index.
  StyleTextureSlot GetTexture(int32_t index) const;

 private:
  int32_t texture_ids_[kStyleTextureSlots] = {0, 0, 0};
  vitrel::SmartPtr<vitrel::RefCounted> textures_[kStyleTextureSlots];
};

// A style mode key: mode as 16 bits, sub-mode as 8 bits, stored as
// mode | (sub-mode << 16).
inline uint32_t MakeStyleModeKey(int32_t mode, uint8_t subMode) {
  return (static_cast<uint32_t>(mode) & 0xFFFFu) | (static_cast<uint32_t>(subMode) << 16);
}

class StyleRecordTable : public StyleRecord {
 public:
  explicit StyleRecordTable(int32_t value = 0);
  ~StyleRecordTable() override;

  int32_t GetValue() override { return value_; }

  void SetMode(int32_t mode, uint8_t subMode, bool fallBack) {
    mode_ = mode;
    sub_mode_ = subMode;
    fall_back_ = fallBack ? 1 : 0;
  }
  int32_t GetMode() const { return mode_; }
  uint8_t GetSubMode() const { return sub_mode_; }
  bool GetFallBack() const { return fall_back_ != 0; }

  // Merges into the current mode; see MergeRecordForMode.
  void MergeRecord(StyleItem* item);
  // Widens the table's range, appends the item to the mode's list and
  // stores it for each of its levels that has no item yet (the first item
  // merged for a level wins). The item's range is clamped to 0..22 first;
  // an item whose range lies wholly outside or is empty is listed but
  // answers no level. Null: nothing.
  void MergeRecordForMode(StyleItem* item, int32_t mode, uint8_t subMode);
  // The item of the level for the current mode, falling back to mode 0
  // (borrowed; null when none).
  StyleItem* GetRecord(int32_t level);
  // The index-th merged item of the current mode, with the same fallback.
  StyleItem* GetRecordList(int32_t index);
  int32_t GetRecordCount();
  // The items listed for one mode key, without fallback: their count and
  // the index-th (borrowed; null outside the list).
  int32_t GetModeRecordCount(int32_t mode, uint8_t subMode) const;
  StyleItem* GetModeRecordAt(int32_t mode, uint8_t subMode, int32_t index) const;
  // The item of the level for one mode key, without fallback (borrowed;
  // null when none).
  StyleItem* GetModeRecord(int32_t level, int32_t mode, uint8_t subMode) const;

  // Stores a copy of the id list for the mode key when none is stored;
  // clears the cleared flag.
  void AddModeList(const std::vector<int32_t>& list, int32_t mode, uint8_t subMode);
  const std::vector<int32_t>* GetModeList(int32_t mode, uint8_t subMode) const;
  // Empty blob: nothing. Else clears the cleared flag and, for a new mode
  // key, keeps a copy of the blob; an existing entry stays.
  void SetModeBlob(const void* blob, size_t length, int32_t mode, uint8_t subMode);
  // The blob of the mode (null when none) and its length.
  const uint8_t* GetModeBlob(int32_t mode, uint8_t subMode, size_t* length) const;
  // Sets the cleared flag and drops every mode blob and mode list.
  void ClearData();
  bool IsCleared() const { return cleared_.load(std::memory_order_acquire) != 0; }
  void SetCleared(bool cleared) { cleared_.store(cleared ? 1 : 0, std::memory_order_release); }

  void BindResources(StyleResourceSource* source);
  void PrepareResources(StyleResourceLoader* loader);

  int32_t GetModeValue(int32_t mode, uint8_t subMode) const;
  void SetModeValue(int32_t mode, uint8_t subMode, int32_t value);

 private:
  struct ModeBlob {
    std::unique_ptr<uint8_t[]> data;  // null when the length is 0
    size_t length = 0;
  };
  using LevelTable = std::vector<StyleItem*>;  // borrowed from the record lists

  const std::vector<vitrel::SmartPtr<StyleItem>>* ListFor(uint32_t key) const;
  const std::vector<vitrel::SmartPtr<StyleItem>>* CurrentList() const;

  int32_t value_;
  std::unordered_map<uint32_t, ModeBlob> mode_blobs_;
  std::unordered_map<uint32_t, std::vector<int32_t>> mode_lists_;
  std::atomic<uint8_t> cleared_{0};
  std::unordered_map<uint32_t, std::vector<vitrel::SmartPtr<StyleItem>>> record_lists_;
  std::unordered_map<uint32_t, LevelTable> level_tables_;
  int32_t mode_ = 0;
  uint8_t sub_mode_ = 0;
  uint8_t fall_back_ = 0;
  std::unordered_map<uint32_t, int32_t> mode_values_;
};

}  // namespace maco
