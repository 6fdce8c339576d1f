// What the decoded models of a 3D model tile become before they are drawn:
// groups of instances that share a mesh and a placement, and the options of
// the two item kinds a group turns into (GL3DTileModelOptions, type code
// 14, for a mesh named by a glTF or GLB URL; GL3DTileMeshOptions, type code
// 25, for inline building meshes), with the built-in colours of the
// buildings' categories.
//
// Threads: groups and options are made on the tile loader's thread and then
// only read (the model bytes of the model options are set once, on the GL
// thread, before the item reads them).
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/model/model_tile_decoding.h"

class GLByteString;

// The level of the mesh items; the separator of a mesh type's category.
inline constexpr int32_t kTileMeshLevel = 4;
inline constexpr char kTileCategorySeparator[] = "::";
// The placement of instances whose model has no altitudes.
inline constexpr float kTileDefaultRotationX = 90.0f;
inline constexpr float kTileDefaultScale = 10.0f;
// The visible zoom range of an item until the overlay's replaces it.
inline constexpr float kTileItemMaxZoom = 20.0f;
inline constexpr float kTileItemMinZoom = 3.0f;

// Latitude and longitude in degrees; level-20 world x and y.
using GeoPosition = std::pair<double, double>;
using WorldPosition = std::pair<double, double>;

// Where an item's instances stand and the zoom range it shows in: what the
// two item kinds' options share.
class TileItemPlacement {
 public:
  // Stores the positions and their world positions, in order.
  void SetPositions(std::vector<GeoPosition> positions);
  const std::vector<GeoPosition>& Positions() const { return positions_; }
  const std::vector<WorldPosition>& WorldPositions() const { return worldPositions_; }
  void SetZoomRange(float maxZoom, float minZoom);
  float MaxZoom() const { return maxZoom_; }
  float MinZoom() const { return minZoom_; }

 private:
  std::vector<GeoPosition> positions_;
  std::vector<WorldPosition> worldPositions_;
  float maxZoom_ = kTileItemMaxZoom;
  float minZoom_ = kTileItemMinZoom;
};

class GL3DTileModelOptions : public GLOverlayOptions, public TileItemPlacement {
 public:
  GL3DTileModelOptions();
  void SetModelData(std::shared_ptr<const GLByteString> data) { modelData_ = std::move(data); }
  const std::shared_ptr<const GLByteString>& ModelData() const { return modelData_; }
  std::map<std::string, std::string>& Resources() { return resources_; }
  void SetAnimationIndex(int32_t index) { animationIndex_ = index; }
  int32_t AnimationIndex() const { return animationIndex_; }
  void SetAltitude(double altitude) { altitude_ = altitude; }
  double Altitude() const { return altitude_; }
  void SetRotation(double x, double y, double z) { rotation_ = {x, y, z}; }
  const std::array<double, 3>& Rotation() const { return rotation_; }
  void SetScale(double scale) { scale_ = scale; }
  double Scale() const { return scale_; }
  void SetGlbFormat(bool glb) { glb_ = glb; }
  bool GlbFormat() const { return glb_; }

 private:
  std::shared_ptr<const GLByteString> modelData_;
  std::map<std::string, std::string> resources_;
  int32_t animationIndex_ = 0;
  double altitude_ = 0.0;
  std::array<double, 3> rotation_ = {0.0, 0.0, 0.0};
  double scale_ = 1.0;
  bool glb_ = false;
};

class GL3DTileMeshOptions : public GLOverlayOptions, public TileItemPlacement {
 public:
  GL3DTileMeshOptions();
  // The category is what follows the first "::" (empty without one).
  void SetMeshType(const std::string& meshType);
  const std::string& MeshType() const { return meshType_; }
  const std::string& Category() const { return category_; }
  void SetMeshParts(std::vector<TileMeshPart> parts) { parts_ = std::move(parts); }
  const std::vector<TileMeshPart>& MeshParts() const { return parts_; }
  void SetBuildingColours(std::map<std::string, std::array<float, 4>> colours) { colours_ = std::move(colours); }
  const std::map<std::string, std::array<float, 4>>& BuildingColours() const { return colours_; }
  void SetBuildingMaterials(std::map<std::string, std::array<float, 2>> materials) {
    materials_ = std::move(materials);
  }
  const std::map<std::string, std::array<float, 2>>& BuildingMaterials() const { return materials_; }

 private:
  std::string meshType_;
  std::string category_;
  std::vector<TileMeshPart> parts_;
  std::map<std::string, std::array<float, 4>> colours_;
  std::map<std::string, std::array<float, 2>> materials_;
};

// The default colours of the buildings' categories (AARRGGBB texts), by
// category code compared as text.
const std::map<std::string, std::string>& BuiltinCategoryColours();
// An AARRGGBB text as (red, green, blue, alpha) in 0..1; false for text
// that is no hexadecimal number.
bool CategoryColourOf(const std::string& text, std::array<float, 4>* out);

// Instances of one mesh with one placement, from one list of records.
struct TileItemGroup {
  int32_t mesh = 0;
  std::string meshType;
  std::array<float, 3> rotation = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> scale = {0.0f, 0.0f, 0.0f};
  float altitude = 0.0f;
  // Longitude and latitude.
  std::vector<std::array<float, 2>> positions;
  std::vector<TileMeshPart> parts;
};

// The groups of one list of records (a message or a bundle part), in the
// order they are first met. Instances whose data is incomplete are skipped:
// a batch id without a mesh index entry, a mesh without a mesh type (or
// without parts while the record has meshes), or lists of placements or
// positions shorter than the batch ids. The records' mesh parts move into
// the groups (a mesh of several groups is copied for the later ones).
std::vector<TileItemGroup> GroupTileInstances(std::vector<TileModelRecord> records);
// Whether a group's mesh type names a model file (".gltf" or ".glb", as
// written) rather than inline meshes.
bool IsModelFileMeshType(const std::string& meshType);
