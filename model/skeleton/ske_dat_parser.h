// The skeleton model file reader. Inflated skeleton data comes in one of two
// forms: the current chunked form (lead word -1), read here into a
// SceneInfo, and the older flat ".dat" form, converted into a one-segment
// SceneInfo whose root node is named "RootNode(oldDat2This)". The reader
// also answers the two geometry questions of segment 0 that the
// parse and the runtime need: the root transform and the model's bounds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "model/skeleton/skeleton_data.h"
#include "render/math/math.h"

namespace Skeleton {

enum DatVersionEnum : int32_t {
  kDatVersionOld = 0,
  kDatVersionCurrent = 1,
  kDatVersionUnknownSuffix = 2,
};

class SKEDatParser {
 public:
  // Keeps `scene` (borrowed) and resets it.
  explicit SKEDatParser(SceneInfo* scene);
  ~SKEDatParser() = default;
  SKEDatParser(const SKEDatParser&) = delete;
  SKEDatParser& operator=(const SKEDatParser&) = delete;

  // A file name decides by its suffix (".dat" old, ".ske" current, else
  // logged and kDatVersionUnknownSuffix); without one the lead word does
  // (-1 current, anything else old). Fewer than 4 bytes count as old.
  DatVersionEnum checkDatVersion(const uint8_t* data, size_t length);
  // Resets the scene and reads `data` by its version. True in every case;
  // data that could not be read leaves the scene without segments.
  bool parseData(const uint8_t* data, size_t length);
  void setFileName(const std::string& name) { file_name_ = name; }
  // Reads the old form and converts it: true when everything converted,
  // false when the conversion stopped at a mesh without vertices (what was
  // converted stays) or the data ends early (no segment).
  bool parseOldDat(const uint8_t* data, size_t length);

  // The root transform of segment 0 (identity without a segment or for an
  // unknown order), column-major for column vectors.
  static vitrel::Matrix4x4f getRootNodeSRT(const SceneInfo* scene);
  // The box of segment 0's vertices reachable from node 0 under the root
  // transform; false (outputs untouched) when no vertex is reachable.
  static bool getModelBound(const SceneInfo* scene, Vec3* min, Vec3* max);

 private:
  SceneInfo* scene_;
  int32_t version_ = -1;
  std::string file_name_;
};

}  // namespace Skeleton
