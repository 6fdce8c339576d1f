// The render item of a 3D model tile's inline building meshes (options
// GL3DTileMeshOptions): instance i is world position i with mesh part i;
// the instances are drawn in batches of as many as the "Orvo3DTileBuilding"
// program's arrays hold (70, fewer where the device's vertex uniform
// vectors do not reach), one draw command per batch over geometry merged
// once, each vertex carrying its instance's slot in the batch and each slot
// its placement matrix (rebuilt every frame, relative to the map centre).
// Buildings are coloured by category: the options' colours first, then the
// built-in table.
//
// Threads: made on the tile loader's thread before it is published; drawn
// on the GL thread.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/render/gl_draw_command.h"

// Mesh parts stand up from the map plane at this many times their size.
inline constexpr float kTileMeshScale = 8.0f;
// Metallic and roughness of a category without a material.
inline constexpr float kTileMeshDefaultMaterial = 0.5f;
// The light stands this many metres south of the map centre and above it.
inline constexpr double kTileLightSouthMetres = 1000.0;
inline constexpr double kTileLightUpMetres = 500.0;

// Consecutive runs of `size` (at least 1) of `count` items: their first
// item and length; none for no items.
std::vector<std::pair<size_t, size_t>> TileBatches(size_t count, size_t size);

class GL3DTileMeshItem : public GLOverlay {
 public:
  GL3DTileMeshItem();

  void Draw() override;
  // The options' colour of the category, else the built-in one; a category
  // in neither is added as (0, 0, 0, 0) and draws transparent.
  std::array<float, 4> CategoryColour(const std::string& category);
  // The options' (metallic, roughness), else (0.5, 0.5).
  std::array<float, 2> CategoryMaterial(const std::string& category) const;

  // Tests: the batches of the merged geometry, the slots of a batch's
  // vertices and the commands submitted so far.
  size_t BatchCount() const { return indexes_.size(); }
  const std::vector<float>& BatchSlots(size_t batch) const { return slots_[batch]; }
  int64_t Draws() const { return draws_; }
  const std::map<std::string, std::array<float, 4>>& CategoryColours() const { return colours_; }

 private:
  void Merge(const std::vector<std::pair<size_t, size_t>>& batches);

  DrawCommond command_;
  std::map<std::string, std::array<float, 4>> colours_;
  bool dirty_ = true;
  std::vector<std::shared_ptr<std::vector<uint32_t>>> indexes_;
  std::vector<std::vector<float>> positions_;
  std::vector<std::vector<float>> normals_;
  std::vector<std::vector<float>> slots_;
  std::vector<std::vector<float>> matrices_;
  std::vector<std::vector<float>> instancePositions_;
  int64_t draws_ = 0;
};
