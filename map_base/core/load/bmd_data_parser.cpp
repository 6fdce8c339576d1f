/*
 * Runs a grid record's bytes through the bmd parser, which reports to the observer list, and
 * returns the input pointer on success or null on failure. Parse copies the record into a
 * descriptor, then takes either the full path (BeforeBody, ParseBody) or the header-only path, and
 * ends with OnParsed. The multi-name parser uses the two hooks to feed the record's extra data to
 * the same observers ahead of the body and to finish the line builder afterwards.
 */
#include "map_base/core/load/bmd_data_parser.h"

#include <inttypes.h>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_data/bmd/bmd_constants.h"

namespace maco {

CZvBmdCommonDataParser::CZvBmdCommonDataParser(bmd::ObserverList* observers, int32_t parse_kind)
    : observers_(observers), parse_kind_(parse_kind) {}

CZvBmdCommonDataParser::~CZvBmdCommonDataParser() = default;

BmdDataDesc CZvBmdCommonDataParser::GetDataDesc(CZvCommonGridData* record) {
  BmdDataDesc desc;
  if (record == nullptr) return desc;
  desc.buffer = record->GetData();
  // A negative size becomes 0; cast directly, -1 would turn into 4294967295 bytes.
  desc.length = record->GetDataSize() > 0 ? static_cast<uint32_t>(record->GetDataSize()) : 0u;
  desc.data_type = record->GetDataType();
  desc.second_version = static_cast<int32_t>(record->GetContentHash());
  desc.bmd_version = record->GetVersion();
  desc.grid_key = record->GetGuid();
  return desc;
}

void CZvBmdCommonDataParser::OnParsed() {}

void CZvBmdCommonDataParser::BeforeBody(CZvCommonGridData* record) { (void)record; }

const uint8_t* CZvBmdCommonDataParser::Parse(CZvCommonGridData* record, bool full) {
  const BmdDataDesc desc = GetDataDesc(record);
  // Without a buffer neither hook runs.
  if (desc.buffer == nullptr) return nullptr;
  const uint8_t* result = nullptr;
  if (full) {
    BeforeBody(record);
    result = ParseBody(desc);
  } else {
    result = ParseHeader(desc);
  }
  // Runs after header-only and failed parses too, so an override can't assume that the body was
  // decoded.
  OnParsed();
  return result;
}

const uint8_t* CZvBmdCommonDataParser::ParseBody(const BmdDataDesc& desc) {
  // Empty input keeps this code and so returns null without a log report, just like a bad header.
  int32_t code = bmd::kResultBadHeader;
  if (desc.buffer != nullptr && desc.length > 0) {
    code = bmd::DataParse(desc.buffer, desc.length, observers_, parse_kind_);
  }
  // Stored for success and failure alike; the header-only path leaves it unchanged.
  last_code_ = code;
  if (code == bmd::kResultOk) return desc.buffer;
  if (code == bmd::kResultBadHeader) return nullptr;
  MACO_LOAD_REPORT(kLoadLogTagExpand, "[this=%p]parse failed. %" PRIu64 ", %d, %d, %d, %d, %d",
                   static_cast<void*>(this), desc.grid_key, desc.data_type, static_cast<int32_t>(desc.length),
                   desc.bmd_version, desc.second_version, code);
  return nullptr;
}

const uint8_t* CZvBmdCommonDataParser::ParseHeader(const BmdDataDesc& desc) {
  if (desc.buffer == nullptr || desc.length < static_cast<uint32_t>(kParseHeaderMinBytes)) return nullptr;
  bmd::HeaderInfo header;
  if (bmd::ReadHeader(desc.buffer, desc.length, &header) != bmd::kResultOk) return nullptr;
  // Reached only once the header was read, so a failed read keeps the values of the previous one.
  header_high_nibble_ = static_cast<uint32_t>(header.flags >> bmd::kFlagsHighNibbleShift);
  header_bit3_ = (header.flags & bmd::kFlagBit3) != 0 ? 1 : 0;
  header_bit2_ = (header.flags & bmd::kFlagBit2) != 0 ? 1 : 0;
  return desc.buffer;
}

// ---------------------------------------------------------------------------

CZvBmdMultiNameDataParser::CZvBmdMultiNameDataParser(bmd::ObserverList* observers)
    : CZvBmdCommonDataParser(observers, bmd::kKindRoad) {}

CZvBmdMultiNameDataParser::~CZvBmdMultiNameDataParser() = default;

void CZvBmdMultiNameDataParser::OnParsed() {
  bmd::ObserverList* observers = GetObservers();
  if (observers == nullptr || observers->line == nullptr) return;
  // A line observer that is not a BmdLineBuilderHost is passed over.
  if (auto* host = dynamic_cast<BmdLineBuilderHost*>(observers->line)) host->FinishLineBuilder(0);
}

// The result is dropped, so missing or malformed names don't stop the body from being parsed.
void CZvBmdMultiNameDataParser::BeforeBody(CZvCommonGridData* record) { ParseMultiName(GetObservers(), record); }

const uint8_t* CZvBmdMultiNameDataParser::ParseMultiName(bmd::ObserverList* observers, CZvCommonGridData* record) {
  if (observers == nullptr || record == nullptr) return nullptr;
  const uint8_t* names = record->GetExtraData();
  const int32_t length = record->GetExtraDataSize();
  if (names == nullptr || length <= 0) return nullptr;
  // The code stays local: a names failure is logged but never reaches last_code_.
  const int32_t code = bmd::DataParse(names, static_cast<size_t>(length), observers, bmd::kKindMultiNames);
  if (code == bmd::kResultOk) return names;
  if (code == bmd::kResultBadHeader) return nullptr;
  MACO_LOAD_REPORT(kLoadLogTagExpand, "parse multiNaming failed. %" PRIu64 ", %d, %d, %d, %d, %d", record->GetGuid(),
                   record->GetDataType(), length, record->GetVersion(), static_cast<int32_t>(record->GetContentHash()),
                   code);
  return nullptr;
}

}  // namespace maco
