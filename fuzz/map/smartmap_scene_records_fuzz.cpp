// Smart-map scene record files as the scene loader hands them over: decoded
// within the decoder's caps and walked into a data cache (resources,
// images, styles, placemarks, objects, features), every item registered
// with a view's scene item registry.
#include <stddef.h>
#include <stdint.h>

#include <limits>

#include "smartmap/kml_parser.h"
#include "smartmap/scene/scene_item_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  auto cache = vitrel::MakeSmart<smartmap::CZvSmartMapDataCache>();
  auto registry = vitrel::MakeSmart<smartmap::SceneItemStore>();
  smartmap::KmlParser parser(cache.Get(), registry.Get(), 0, 0, smartmap::KmlParseSceneContext());
  parser.setCurrentPosition([](std::vector<double>& values) {
    values = {116.0, 39.0, 0.0};
    return true;
  });
  parser.Parser(data, static_cast<int32_t>(size), "fuzz");
  return 0;
}
