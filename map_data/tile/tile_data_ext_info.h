// The read-result record: passed (as an untyped pointer) with a store read or
// write by a caller that wants to learn more than the result: how long the
// read took, the store's failure code and the state the operation ended in.
// A null record means that nothing is wanted; callers test for null before
// calling the setters and getters.
#pragma once

#include <stdint.h>

namespace veld {

class TileDataExtInfo {
 public:
  virtual ~TileDataExtInfo() = default;

  // Kind 1 gives a new record with all values 0; any other kind gives null.
  static TileDataExtInfo* create(int32_t kind);
  // Deletes a record of kind 1; null or another kind is ignored.
  static void release(TileDataExtInfo* info);

  // Store the value and answer true for a record of kind 1; else false.
  static bool setReadCost(TileDataExtInfo* info, int32_t ms);
  static bool setErrorCode(TileDataExtInfo* info, int32_t code);
  static bool setState(TileDataExtInfo* info, int32_t state);
  // The value for a record of kind 1, else 0.
  static int32_t getReadCost(const TileDataExtInfo* info);
  static int32_t getErrorCode(const TileDataExtInfo* info);
  static int32_t getState(const TileDataExtInfo* info);

  TileDataExtInfo(const TileDataExtInfo&) = delete;
  TileDataExtInfo& operator=(const TileDataExtInfo&) = delete;

 private:
  explicit TileDataExtInfo(int32_t kind) : kind_(kind) {}
  static bool isKnown(const TileDataExtInfo* info);

  int32_t kind_;
  int32_t readCost_ = 0;   // milliseconds, rounded to nearest
  int32_t errorCode_ = 0;  // the store's code of a refused write
  int32_t state_ = 0;      // how the operation ended
};

}  // namespace veld
