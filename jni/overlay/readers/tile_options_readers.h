// The readers of the overlays whose content comes tile by tile from the
// app's Java tile provider: raster tiles (type code 8), terrain (9), 3D
// model tiles (24) and vector tiles (22).
#pragma once

#include <stdint.h>

#include <memory>

#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "jni/network/java_tile_provider_adaptor.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

struct TileProviderInnerProxy;

class TileOverlayOptionsReader : public OptionsReader {
 public:
  TileOverlayOptionsReader();
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

class TerrainTileOptionsReader : public OptionsReader {
 public:
  TerrainTileOptionsReader();
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

class Orvo3DModelTileOptionsReader : public OptionsReader {
 public:
  Orvo3DModelTileOptionsReader();
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

class MVTTileOptionsReader : public OptionsReader {
 public:
  MVTTileOptionsReader();
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

}  // namespace orvo_jni
