// The style file parser: turns one style file into the style records, the
// shared style table (with the kinds that are not built at once kept raw),
// the state map, the special records of the lane kinds, the file's version
// text and the name of its style group file. The style framework makes one
// per style buffer; the style controller fills style managers from it and
// keeps parsed files in its cache (the parser is movable for that). A
// parser belongs to one thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_table.h"
#include "render/base/ref_counted.h"

struct _MapStyle_StyleFile;

namespace maco {
class StyleRecordComponent;
}

class CMapStylePBParser {
 public:
  // `eagerMask`: the kinds built at once (bit k for kind k); the others are
  // kept raw in the style table. `groupTable` (may be null) is linked to
  // the new style table.
  CMapStylePBParser(maco::StyleRecordComponent* recordSource, uint32_t eagerMask,
                    std::shared_ptr<maco::StyleGroupTable> groupTable);
  ~CMapStylePBParser();
  CMapStylePBParser(CMapStylePBParser&& other) noexcept;
  CMapStylePBParser& operator=(CMapStylePBParser&& other) noexcept;
  CMapStylePBParser(const CMapStylePBParser&) = delete;
  CMapStylePBParser& operator=(const CMapStylePBParser&) = delete;

  // Decodes the style file. With a group file in it, the group file name
  // becomes that name, "_" and the decimal suffix. False for a null buffer,
  // a length <= 0 or bytes that do not decode.
  bool Decode(uint16_t suffix, const uint8_t* buffer, int32_t length);
  // Builds the decoded file into records, the state map and the style
  // table. False without a decoded file. The decoded file stays until
  // Parse or the destructor frees it.
  bool Build();
  // Decode, then Build when decoding succeeded; the decoded file is freed
  // in both cases.
  bool Parse(uint16_t suffix, const uint8_t* buffer, int32_t length);

  // Links another group table to the parser's style table.
  void SetGroupTable(std::shared_ptr<maco::StyleGroupTable> table);
  const std::string& GetGroupFileName() const { return group_file_name_; }
  const std::string& GetVersion() const { return version_; }

  // The caller's stamp, copied into every special record by Build.
  void SetStamp(int32_t stamp) { stamp_ = stamp; }
  int32_t GetStamp() const { return stamp_; }

  uint32_t GetEagerMask() const { return eager_mask_; }
  uint32_t GetKindsPresent() const { return kinds_present_; }
  maco::StyleRecordComponent* GetRecordSource() const { return record_source_; }
  const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& GetRecords() const { return records_; }
  const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& GetSpecialRecords() const { return special_records_; }
  const maco::StyleStateMap& GetStateMap() const { return state_map_; }
  const std::shared_ptr<maco::StyleTable>& GetStyleTable() const { return style_table_; }

  // For the style managers that take the parser's content over.
  maco::StyleStateMap TakeStateMap();
  std::shared_ptr<maco::StyleTable> TakeStyleTable();

 private:
  void FreeDecoded();

  std::vector<vitrel::SmartPtr<maco::StyleRecord>> records_;
  maco::StyleStateMap state_map_;
  uint32_t kinds_present_ = 0;
  std::string version_;
  std::vector<vitrel::SmartPtr<maco::StyleRecord>> special_records_;
  int32_t stamp_ = 0;
  uint32_t eager_mask_ = 0;
  maco::StyleRecordComponent* record_source_ = nullptr;
  std::shared_ptr<maco::StyleTable> style_table_;
  std::string group_file_name_;
  std::unique_ptr<_MapStyle_StyleFile> decoded_;
};
