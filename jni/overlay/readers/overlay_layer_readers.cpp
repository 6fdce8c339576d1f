/*
 * Fills a registry with one new reader per overlay kind, 19 in all. Each reader carries its own
 * type code, so the order here affects lookup only if two share a code, when the first one stays.
 * The results of Register are not looked at, so a reader whose code is taken is dropped silently,
 * and a second run on the same registry changes nothing.
 */
#include "jni/overlay/readers/overlay_layer_readers.h"

#include <memory>

#include "jni/overlay/readers/building_contour_readers.h"
#include "jni/overlay/readers/gltf_options_reader.h"
#include "jni/overlay/readers/ground_overlay_options_reader.h"
#include "jni/overlay/readers/heat_map_options_readers.h"
#include "jni/overlay/readers/marker_options_reader.h"
#include "jni/overlay/readers/particle_options_reader.h"
#include "jni/overlay/readers/point_kind_options_readers.h"
#include "jni/overlay/readers/polyline_options_reader.h"
#include "jni/overlay/readers/shape_options_readers.h"
#include "jni/overlay/readers/tile_options_readers.h"

namespace orvo_jni {

void RegisterDefaultReaders(OptionsReaderRegistry* registry) {
  if (registry == nullptr) return;
  // Each call locks the registry separately, so an Apply running on another thread meanwhile may
  // find only some of the readers.
  registry->Register(std::make_shared<MarkerOptionsReader>());
  registry->Register(std::make_shared<PolylineOptionsReader>());
  registry->Register(std::make_shared<ArcOptionsReader>());
  registry->Register(std::make_shared<CircleOptionsReader>());
  registry->Register(std::make_shared<PolygonOptionsReader>());
  registry->Register(std::make_shared<GroundOverlayOptionsReader>());
}

void RegisterOverlayLayerReaders(OptionsReaderRegistry& registry) {
  // The shape readers (marker, polyline, arc, circle, polygon, ground)
  // first, then the other kinds.
  RegisterDefaultReaders(&registry);
  // A new overlay kind needs a line here or in RegisterDefaultReaders; without a reader for its
  // code, Apply returns false.
  registry.Register(std::make_shared<MultiPointOptionsReader>());
  registry.Register(std::make_shared<TileOverlayOptionsReader>());
  registry.Register(std::make_shared<BuildingOverlayOptionsReader>());
  registry.Register(std::make_shared<GL3DModelOptionsReader>());
  registry.Register(std::make_shared<HeatMapLayerOptionsReader>());
  registry.Register(std::make_shared<HeatMapGridLayerOptionsReader>());
  registry.Register(std::make_shared<NavigateArrowOptionsReader>());
  registry.Register(std::make_shared<ParticleOptionsReader>());
  registry.Register(std::make_shared<TerrainTileOptionsReader>());
  registry.Register(std::make_shared<MVTTileOptionsReader>());
  registry.Register(std::make_shared<GLTFOverlayOptionsReader>());
  registry.Register(std::make_shared<Orvo3DModelTileOptionsReader>());
  registry.Register(std::make_shared<ContourLineOptionsReader>());
}

}  // namespace orvo_jni
