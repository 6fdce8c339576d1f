/*
 * Hands the Java options of plain, terrain, 3D model and vector tile layers to a GLTileOverlay.
 * The four ReadBound methods follow one order: take the tile provider, fill the options, call
 * ApplyOptions on the overlay, then set its visibility. ApplyOptions must come after the setters,
 * because it is the step that passes the filled options to the overlay. A null provider leaves the
 * one in the options alone, whereas the z index and visibility are written on every read.
 */
#include "jni/overlay/readers/tile_options_readers.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/overlay_kind_bindings.h"
#include "jni/overlay/readers/bound_options_reader.inc"
#include "jni/values/sdk_utils.h"

namespace orvo_jni {

// Emits the base's members for the four type triples; all of them share GLTileOverlay as the
// overlay type and differ in binding and options.
template class BoundOptionsReader<TileOverlayOptionsBinding, GLOverlayOptions, GLTileOverlay>;
template class BoundOptionsReader<TerrainTileOverlayOptionsBinding, GLOverlayOptions, GLTileOverlay>;
template class BoundOptionsReader<Orvo3DModelTileOptionsBinding, GL3DModelTileOptions, GLTileOverlay>;
template class BoundOptionsReader<MVTTileOptionsBinding, GLMVTTileOptions, GLTileOverlay>;

namespace {

// The provider of a bound TileProviderInner into the options; a null one
// keeps theirs.
void TakeTileProvider(const TileProviderInnerProxy& binding, GLOverlayOptions* options) {
  if (binding.isNull()) return;
  // Every read with a provider creates a new adaptor, also when the Java provider is the same as
  // before. The options receive it as a shared pointer.
  options->SetTileProvider(std::make_shared<JavaTileProviderAdaptor>(binding.object, binding.mTileSource));
}

}  // namespace

TileOverlayOptionsReader::TileOverlayOptionsReader() : BoundOptionsReader(orvo_common::kTypeTile) {}

void TileOverlayOptionsReader::ReadBound(TileOverlayOptionsBinding& java, GLOverlayOptions* options,
                                         GLTileOverlay* tiles) {
  TakeTileProvider(java.mTileProvider, options);
  options->SetZIndex(TruncToInt32(java.mZIndex));
  tiles->ApplyOptions(options);
  tiles->SetHidden(java.mVisible == 0);
}

TerrainTileOptionsReader::TerrainTileOptionsReader() : BoundOptionsReader(orvo_common::kTypeTerrain) {}

void TerrainTileOptionsReader::ReadBound(TerrainTileOverlayOptionsBinding& java, GLOverlayOptions* options,
                                         GLTileOverlay* terrain) {
  TakeTileProvider(java.mTileProvider, options);

  // The size is taken once; null elements are skipped.
  auto sources = std::make_shared<TileSourceList>();
  // Tells a list without elements from one whose elements were all unusable. The first keeps the
  // sources the options have; a list holding just a null replaces them with an empty list.
  bool anyElement = false;
  forEachListElement<TileOverlaySourceProxy>(
      getJniEnv(), java.mTileSource.get(), [&](const TileOverlaySourceProxy& source, int32_t) {
        anyElement = true;
        // Null elements reach the callback too, as a binding that was not read, and have already
        // counted for `anyElement`.
        if (!source.wasRead()) return;
        auto record = std::make_shared<TileSourceRecord>();
        record->values[0] = source.type;
        record->values[1] = source.id;
        // The elevation levels as the engine's own source list takes them.
        record->values[kTileSourceMinLevelValue] = std::min(std::max(source.minZoom, kTileMinLevel), kTileMaxLevel);
        record->values[kTileSourceMaxLevelValue] = std::min(std::max(source.maxZoom, kTileMinLevel), kTileMaxLevel);
        sources->push_back(std::move(record));
      });
  if (anyElement) options->SetTileSources(std::move(sources));
  // Runs after SetTileSources so that provider and sources reach the overlay in one go.
  terrain->ApplyOptions(options);
  terrain->SetHidden(java.mVisible == 0);
}

Orvo3DModelTileOptionsReader::Orvo3DModelTileOptionsReader() : BoundOptionsReader(orvo_common::kTypeModelTile) {}

void Orvo3DModelTileOptionsReader::ReadBound(Orvo3DModelTileOptionsBinding& java, GL3DModelTileOptions* modelOptions,
                                             GLTileOverlay* tiles) {
  TakeTileProvider(java.tileProviderInner, modelOptions);

  // The first entry of a type wins; a null element is the empty type with
  // colour 0 (or material 0, 0).
  ModelTileCustomStyles styles;
  JNIEnv* env = getJniEnv();
  forEachListElement<BuildingColorBinding>(
      env, java.customBuildingColors.get(), [&](const BuildingColorBinding& color, int32_t) {
        float alpha = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
        // The call gives alpha first, but the style array keeps it last: red, green, blue, alpha.
        ArgbToFloats(static_cast<uint32_t>(color.color), alpha, red, green, blue);
        // emplace leaves an existing key alone, which is what makes the first entry win; assigning
        // by key would let the last one win.
        styles.colors.emplace(color.type.str(), std::array<float, 4>{red, green, blue, alpha});
      });
  forEachListElement<BuildingMaterialBinding>(
      env, java.customBuildingMaterialOptions.get(), [&](const BuildingMaterialBinding& material, int32_t) {
        // The order within the pair is fixed: metallic factor first, roughness second.
        styles.materials.emplace(material.type.str(),
                                 std::array<float, 2>{material.metallicFactor, material.roughnessFactor});
      });
  // Called unconditionally, so when both Java lists are empty, empty styles are handed over.
  modelOptions->SetCustomStyles(styles);
  modelOptions->SetZoomRange(java.maxZoom, java.minZoom);
  modelOptions->SetZIndex(TruncToInt32(java.zIndex));
  tiles->ApplyOptions(modelOptions);
  tiles->SetHidden(java.visible == 0);
}

MVTTileOptionsReader::MVTTileOptionsReader() : BoundOptionsReader(orvo_common::kTypeVectorTile) {}

void MVTTileOptionsReader::ReadBound(MVTTileOptionsBinding& java, GLMVTTileOptions* mvtOptions, GLTileOverlay* tiles) {
  TakeTileProvider(java.tileProviderInner, mvtOptions);
  mvtOptions->SetZIndex(TruncToInt32(java.zIndex));
  // The layer id goes into the options before ApplyOptions, like the provider and the z index.
  mvtOptions->SetLayerId(java.layerId.str());
  tiles->ApplyOptions(mvtOptions);
  tiles->SetHidden(java.visible == 0);
}

}  // namespace orvo_jni
