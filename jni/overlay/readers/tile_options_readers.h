// The readers of the overlays whose content comes tile by tile from the
// app's Java tile provider: raster tiles (type code 8), terrain (9), 3D
// model tiles (24) and vector tiles (22).
#pragma once

#include <stdint.h>

#include <memory>

#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "jni/network/java_tile_provider_adaptor.h"
#include "jni/overlay/readers/bound_options_reader.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/values/java_ref_holders.h"

// These classes are named below just as pointers and template arguments, so declarations are
// enough. Code that touches their members has to include the full definitions.
class GLTileOverlay;
class GL3DModelTileOptions;
class GLMVTTileOptions;

namespace orvo_jni {

// The bindings stay incomplete in this header, yet deriving from BoundOptionsReader instantiates
// that template with them. The base's class body must therefore not need their size or members;
// code that does belongs where the binding is defined.
struct TileOverlayOptionsBinding;
struct TerrainTileOverlayOptionsBinding;
struct Orvo3DModelTileOptionsBinding;
struct MVTTileOptionsBinding;

struct TileProviderInnerProxy;

class TileOverlayOptionsReader : public BoundOptionsReader<TileOverlayOptionsBinding, GLOverlayOptions, GLTileOverlay> {
 public:
  TileOverlayOptionsReader();

 protected:
  void ReadBound(TileOverlayOptionsBinding& java, GLOverlayOptions* options, GLTileOverlay* overlay) override;
};

// Works on the same options and overlay types as the raster reader above, so the binding type
// alone sets the two base classes apart.
class TerrainTileOptionsReader
    : public BoundOptionsReader<TerrainTileOverlayOptionsBinding, GLOverlayOptions, GLTileOverlay> {
 public:
  TerrainTileOptionsReader();

 protected:
  void ReadBound(TerrainTileOverlayOptionsBinding& java, GLOverlayOptions* options, GLTileOverlay* overlay) override;
};

// Unlike the two readers above, ReadBound receives a specific options type here, so fields
// peculiar to model tiles need no cast.
class Orvo3DModelTileOptionsReader
    : public BoundOptionsReader<Orvo3DModelTileOptionsBinding, GL3DModelTileOptions, GLTileOverlay> {
 public:
  Orvo3DModelTileOptionsReader();

 protected:
  void ReadBound(Orvo3DModelTileOptionsBinding& java, GL3DModelTileOptions* options, GLTileOverlay* overlay) override;
};

class MVTTileOptionsReader : public BoundOptionsReader<MVTTileOptionsBinding, GLMVTTileOptions, GLTileOverlay> {
 public:
  MVTTileOptionsReader();

 protected:
  void ReadBound(MVTTileOptionsBinding& java, GLMVTTileOptions* options, GLTileOverlay* overlay) override;
};

}  // namespace orvo_jni
