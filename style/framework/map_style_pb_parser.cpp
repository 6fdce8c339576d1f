/*
 * Decodes a serialized style file with nanopb and turns its containers into style records, or
 * keeps them raw in a shared style table when their kind is outside the eager mask. Parse runs
 * Decode, Build and FreeDecoded in that order, and Build works on the message Decode left in
 * decoded_. That message owns memory allocated by nanopb, so it must go through pb_release before
 * its struct is deleted. The results stay in the parser until a caller reads them or takes them
 * over.
 */
#include "style/framework/map_style_pb_parser.h"

#include <pb_decode.h>
#include <string.h>

#include <utility>

#include "map_base/core/style/map_style_file.pb.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"

CMapStylePBParser::CMapStylePBParser(maco::StyleRecordComponent* recordSource, uint32_t eagerMask,
                                     std::shared_ptr<maco::StyleGroupTable> groupTable)
    : eager_mask_(eagerMask), record_source_(recordSource), style_table_(std::make_shared<maco::StyleTable>()) {
  if (groupTable != nullptr) style_table_->SetGroupTable(std::move(groupTable));
}

CMapStylePBParser::~CMapStylePBParser() { FreeDecoded(); }

// A moved-to parser starts empty and takes everything as a move assignment
// does.
CMapStylePBParser::CMapStylePBParser(CMapStylePBParser&& other) noexcept { *this = std::move(other); }

CMapStylePBParser& CMapStylePBParser::operator=(CMapStylePBParser&& other) noexcept {
  if (this == &other) return *this;
  // Must run before decoded_ is overwritten below: the unique_ptr would delete only the struct,
  // not the strings and arrays nanopb allocated behind it.
  FreeDecoded();
  records_ = std::move(other.records_);
  state_map_ = std::move(other.state_map_);
  kinds_present_ = other.kinds_present_;
  version_ = std::move(other.version_);
  special_records_ = std::move(other.special_records_);
  stamp_ = other.stamp_;
  eager_mask_ = other.eager_mask_;
  record_source_ = other.record_source_;
  style_table_ = std::move(other.style_table_);
  group_file_name_ = std::move(other.group_file_name_);
  decoded_ = std::move(other.decoded_);
  // A moved-from container is valid but its content is unspecified, so the source is cleared
  // explicitly. Its style table and decoded file are already null, as moved smart pointers are.
  other.records_.clear();
  other.state_map_.clear();
  other.kinds_present_ = 0;
  other.version_.clear();
  other.special_records_.clear();
  other.stamp_ = 0;
  other.eager_mask_ = 0;
  other.record_source_ = nullptr;
  other.group_file_name_.clear();
  return *this;
}

void CMapStylePBParser::FreeDecoded() {
  if (decoded_ == nullptr) return;
  pb_release(MapStyle_StyleFile_fields, decoded_.get());
  decoded_.reset();
}

bool CMapStylePBParser::Decode(uint16_t suffix, const uint8_t* buffer, int32_t length) {
  // Checked before the cast to size_t below, where a negative length would turn into a huge one.
  if (buffer == nullptr || length <= 0) return false;
  FreeDecoded();
  decoded_ = std::make_unique<MapStyle_StyleFile>();
  *decoded_ = MapStyle_StyleFile_init_zero;
  pb_istream_t stream = pb_istream_from_buffer(buffer, static_cast<size_t>(length));
  // A file that does not decode stays owned (partly filled) and is freed
  // with the parser or by the next decode.
  if (!pb_decode(&stream, MapStyle_StyleFile_fields, decoded_.get())) return false;
  version_ = decoded_->version != nullptr ? std::string(decoded_->version) : std::string();
  if (decoded_->groupFile != nullptr) {
    // A group file "roads" with suffix 25 gives "roads_25".
    group_file_name_ = std::string(decoded_->groupFile) + "_" + std::to_string(suffix);
  } else {
    group_file_name_.clear();
  }
  return true;
}

bool CMapStylePBParser::Build() {
  if (decoded_ == nullptr) return false;
  const MapStyle_StyleFile& file = *decoded_;
  maco::BuildStateMap(file.stateMap, file.stateMap_count, &state_map_);

  // The context of the records that are resolved while building: a
  // manager on the record source that shares the parser's style table.
  vitrel::SmartPtr<maco::StyleManager> context = vitrel::MakeSmart<maco::StyleManager>(record_source_);
  context->TakeStyleTable(style_table_);

  for (pb_size_t i = 0; file.styleDatas != nullptr && i < file.styleDatas_count; ++i) {
    const MapStyle_StyleContainerWrap& wrap = file.styleDatas[i];
    // The type is read as the integer the decoder stored: a file may carry
    // values the enum does not name.
    int32_t type = 0;
    static_assert(sizeof(wrap.type) == sizeof(type), "the style type is stored as 32 bits");
    // Copying the bytes avoids reading an out-of-range value through the enum type.
    memcpy(&type, &wrap.type, sizeof(type));
    const int32_t kind = maco::StyleKindOfType(type);
    if (kind == maco::kStyleKindNone || wrap.contents == nullptr || wrap.contents->size == 0) continue;
    // With an eager mask of 0x20 only kind 5 goes on to the decoding below; a kind 4 container
    // (bit 0x10) is kept raw. Raw kinds are marked present without decoding their contents, while
    // eager kinds must yield at least one record.
    if ((eager_mask_ & maco::StyleKindBit(kind)) == 0) {
      style_table_->SetRawContents(kind, wrap.contents->bytes, wrap.contents->size);
      kinds_present_ |= maco::StyleKindBit(kind);
      continue;
    }
    std::vector<vitrel::SmartPtr<maco::StyleRecord>> built;
    // Contents that do not decode contribute nothing.
    maco::DecodeContainerRecords(wrap.contents->bytes, wrap.contents->size, kind, style_table_.get(), &built);
    if (built.empty()) continue;
    if (kind == maco::kStyleKindLaneRender || kind == maco::kStyleKindLaneLabel) {
      for (vitrel::SmartPtr<maco::StyleRecord>& record : built) {
        maco::ResolveStyleRecord(record.Get(), context.Get());
        maco::StyleFileRecord* special = dynamic_cast<maco::StyleFileRecord*>(record.Get());
        // The stamp is read here, so SetStamp has to be called before Build or Parse to reach
        // these records.
        if (special != nullptr) special->SetStamp(stamp_);
        // Copied, not moved: the record also goes into records_ below, so both lists share one
        // object.
        special_records_.push_back(record);
      }
    }
    kinds_present_ |= maco::StyleKindBit(kind);
    for (vitrel::SmartPtr<maco::StyleRecord>& record : built) records_.push_back(std::move(record));
  }
  return true;
}

bool CMapStylePBParser::Parse(uint16_t suffix, const uint8_t* buffer, int32_t length) {
  bool ok = Decode(suffix, buffer, length);
  if (ok) ok = Build();
  FreeDecoded();
  return ok;
}

void CMapStylePBParser::SetGroupTable(std::shared_ptr<maco::StyleGroupTable> table) {
  if (style_table_ == nullptr) style_table_ = std::make_shared<maco::StyleTable>();
  style_table_->SetGroupTable(std::move(table));
}

maco::StyleStateMap CMapStylePBParser::TakeStateMap() {
  maco::StyleStateMap taken = std::move(state_map_);
  state_map_.clear();
  return taken;
}

// Leaves style_table_ null, so GetStyleTable returns null until SetGroupTable makes a new table or
// another parser is moved in.
std::shared_ptr<maco::StyleTable> CMapStylePBParser::TakeStyleTable() { return std::move(style_table_); }
