// Functions several parts of the smart map share: the posture message
// content of a scene data item and the unpacking of a scene's resource
// package (a zip of a JSON description and PNG images). They hold no state.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "qtk/refcount.h"
#include "render/base/value.h"

namespace zrc {
class CZvMapImage;
}  // namespace zrc

namespace smartmap {

using SmartImageList = std::vector<std::shared_ptr<zrc::CZvMapImage>>;

class SmartMapHelper {
 public:
  // The largest zip entry read whole (the rest of a package is skipped).
  static constexpr uint32_t kMaxEntryBytes = uint32_t{32} << 20;

  // The 23-value posture content for `data`: its points (a point's list, a
  // line's parts, an area's second then first ring of each polygon) give
  // the overview area.
  static qtk::shared_ptr<vitrel::Variants> BuildPostureMsgContent(uint32_t engineID, const std::string& sceneKey,
                                                                  int32_t nPostureAttr, bool flag,
                                                                  const veld::MapDataPtr& data);

  // Unpacks a resource package. Without `scanAll` the first entry that
  // opens is read into `json`; with it, the last ".json" entry is, and each
  // ".png" entry (not under "__MACOSX/.", its file name neither empty nor
  // starting with ".") is decoded and appended to `images` when given.
  // False when there are no bytes or the archive does not open.
  static bool UnzipResourcePackage(const uint8_t* data, int32_t size, std::string& json, SmartImageList* images,
                                   bool scanAll);

  // The file name of an entry path: the piece after its last '/' or '\'.
  static std::string EntryFileName(const std::string& path);

  // Scene keys and guids. A fresh scene guid: the next engine-wide id plus
  // 47.
  static int32_t NextSceneGuid();
  // The 32-bit key hash of a scene key: h * 131 + byte over its unsigned
  // bytes.
  static uint32_t SceneKeyHash(const std::string& key);
  static std::string GlobalSceneKey();
  // One mode scene serves every map time of a mode and state (time 0).
  static std::string ModeSceneKey(int32_t mapMode, int32_t mapState, bool service);
  static std::string MapActiveSceneKey();
};

// A text of 16-bit code units for the message proxy's text conversion: its
// units start in inline storage of kInlineUnits and move to the heap when
// it grows past them.
class SmartUnitBuffer {
 public:
  static constexpr int32_t kInlineUnits = 1024;

  SmartUnitBuffer() : m_units(m_inline) {}
  virtual ~SmartUnitBuffer() = default;
  SmartUnitBuffer(const SmartUnitBuffer&) = delete;
  SmartUnitBuffer& operator=(const SmartUnitBuffer&) = delete;

  // Moves the text into room for `capacity` units (a negative capacity is
  // taken as 0), keeping its first units; a text longer than the new room
  // is cut to it, so that the length never exceeds the capacity.
  void Grow(int32_t capacity);
  // Sets the length (clamped to 0 and the capacity).
  void SetLength(int32_t length);

  uint16_t* units() { return m_units; }
  const uint16_t* units() const { return m_units; }
  int32_t capacity() const { return m_capacity; }
  int32_t length() const { return m_length; }

 private:
  uint16_t* m_units;
  int32_t m_capacity = kInlineUnits;
  int32_t m_length = 0;
  std::unique_ptr<uint16_t[]> m_heap;
  uint16_t m_inline[kInlineUnits] = {};
};

}  // namespace smartmap
