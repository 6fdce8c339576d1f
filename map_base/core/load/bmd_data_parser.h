// The driver of the plugins' tile parsers: runs the bmd reader over a loaded
// tile data record with the plugin's observer list (its expanders), with the
// hooks that the plugin parsers override.
//
//  - CZvBmdCommonDataParser: the common driver (Parse, ParseBody,
//    ParseHeader) of one request kind.
//  - CZvBmdMultiNameDataParser: kind 1 (road); reads the tile's
//    multi-language names before the body and lets the line observer's
//    builder finish after it.
//
// Parsers run on the worker thread of the tile's expansion task and touch
// only the record, the observers and the resource of that task.
#pragma once

#include <stdint.h>

#include "map_data/bmd/bmd_reader.h"

class CZvCommonGridData;

namespace maco {

// What the parser reads of a record.
struct BmdDataDesc {
  const uint8_t* buffer = nullptr;
  uint32_t length = 0;
  int32_t data_type = 0;
  int32_t second_version = 0;
  int32_t bmd_version = 0;
  uint64_t grid_key = 0;
};

// The parser's view of a line observer that gathers its lines in a builder:
// after the body the builder is told to finish (with a flag, 0 here).
class BmdLineBuilderHost {
 public:
  virtual ~BmdLineBuilderHost() = default;
  virtual void FinishLineBuilder(int32_t flag) = 0;
};

class CZvBmdCommonDataParser {
 public:
  // `observers` are not owned and outlive the parser; `parse_kind` is the
  // reader's request kind.
  CZvBmdCommonDataParser(bmd::ObserverList* observers, int32_t parse_kind);
  virtual ~CZvBmdCommonDataParser();
  CZvBmdCommonDataParser(const CZvBmdCommonDataParser&) = delete;
  CZvBmdCommonDataParser& operator=(const CZvBmdCommonDataParser&) = delete;

  // Reads the record: nothing (null, no hook runs) without a main buffer;
  // with `full` BeforeBody then ParseBody, else ParseHeader; then OnParsed.
  // Answers the result of the read: the buffer, or null.
  const uint8_t* Parse(CZvCommonGridData* record, bool full);
  // Runs the reader over the described buffer: the buffer on success, null
  // otherwise (every code but "no usable header" is logged and reported).
  const uint8_t* ParseBody(const BmdDataDesc& desc);
  // Reads the header only (6 bytes at least): on success the header result
  // is set from the flags byte and the buffer answered; null otherwise.
  const uint8_t* ParseHeader(const BmdDataDesc& desc);

  virtual BmdDataDesc GetDataDesc(CZvCommonGridData* record);
  // After every parse; nothing here.
  virtual void OnParsed();
  // Before the body; nothing here.
  virtual void BeforeBody(CZvCommonGridData* record);

  bmd::ObserverList* GetObservers() const { return observers_; }
  int32_t GetParseKind() const { return parse_kind_; }
  // The header result: bits 7-4 of the flags byte, bit 3, bit 2.
  uint32_t GetHeaderHighNibble() const { return header_high_nibble_; }
  uint8_t GetHeaderBit3() const { return header_bit3_; }
  uint8_t GetHeaderBit2() const { return header_bit2_; }
  // The reader's code of the last ParseBody (0 before).
  int32_t GetLastCode() const { return last_code_; }

 private:
  bmd::ObserverList* observers_;
  int32_t parse_kind_;
  uint32_t header_high_nibble_ = 0;
  uint8_t header_bit3_ = 0;
  uint8_t header_bit2_ = 1;
  int32_t last_code_ = 0;
};

class CZvBmdMultiNameDataParser : public CZvBmdCommonDataParser {
 public:
  // Kind 1.
  explicit CZvBmdMultiNameDataParser(bmd::ObserverList* observers);
  ~CZvBmdMultiNameDataParser() override;

  // The line observer's builder finishes (when the observer has one).
  void OnParsed() override;
  // ParseMultiName with the parser's observers.
  void BeforeBody(CZvCommonGridData* record) override;

  // Hands the multi-language names of the record's secondary buffer to the
  // point and line observers (request kind 6): the secondary buffer on
  // success; null without observers or secondary data, or when the read
  // fails (logged and reported unless the header was unusable).
  static const uint8_t* ParseMultiName(bmd::ObserverList* observers, CZvCommonGridData* record);
};

}  // namespace maco
