// Stored POI layouts as the layout cache reads them back from its store
// file. Whatever the bytes, a value is refused or gives a layout with both
// parts; a layout that packs again reads back, and that second reading
// packs to the very same bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "labels/poi_layout/poi_layout.h"
#include "labels/poi_layout/poi_layout_pack.h"
#include "qtk/codec/data_block.h"

namespace {

constexpr size_t kFuzzPoiLayoutMaxBytes = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzPoiLayoutMaxBytes) return 0;
  vitrel::SmartPtr<veld::PoiLayout> layout = veld::UnpackPoiLayout(data, size);
  if (!layout) return 0;
  if (!layout->templatePart || !layout->dataPart) __builtin_trap();

  vitrel::DataBlock once(vitrel::kDataBlockTakeOver);
  if (!veld::PackPoiLayout(*layout, &once)) return 0;  // e.g. a slot without a root
  vitrel::SmartPtr<veld::PoiLayout> back = veld::UnpackPoiLayout(once.data(), once.size());
  if (!back) __builtin_trap();
  vitrel::DataBlock twice(vitrel::kDataBlockTakeOver);
  if (!veld::PackPoiLayout(*back, &twice)) __builtin_trap();
  if (once.size() != twice.size() || memcmp(once.data(), twice.data(), once.size()) != 0) __builtin_trap();
  return 0;
}
