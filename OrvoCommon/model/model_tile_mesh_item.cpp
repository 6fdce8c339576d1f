/*
 * Draws the inline building meshes of one item in batches no larger than the shader program's
 * capacity. Draw checks visibility and zoom, splits the instances with TileBatches, lets Merge
 * join the mesh parts of a batch into shared vertex and index arrays, and issues one draw call per
 * batch. Merged geometry is kept between frames and rebuilt when dirty_ is set or the number of
 * batches changes, while the matrices follow the map centre and are computed on every draw.
 */
#include "OrvoCommon/model/model_tile_mesh_item.h"

#include <algorithm>
#include <cmath>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/model/model_tile_items.h"
#include "OrvoCommon/render/gl_model_programs.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"
#include "app/geo_conversions.h"

namespace {

constexpr size_t kItemMatrixFloats = 16;
constexpr int32_t kFloat3Stride = 12;
constexpr float kUprightDegrees = 90.0f;

}  // namespace

// Splits count items into runs given as (first, length): 10 items in runs of 4 give (0, 4), (4, 4)
// and (8, 2). A size of 0 is raised to 1, as the loop would otherwise never advance; no items give
// no runs.
std::vector<std::pair<size_t, size_t>> TileBatches(size_t count, size_t size) {
  std::vector<std::pair<size_t, size_t>> batches;
  size = std::max<size_t>(size, 1);
  for (size_t first = 0; first < count; first += size) batches.emplace_back(first, std::min(size, count - first));
  return batches;
}

GL3DTileMeshItem::GL3DTileMeshItem() {
  for (const auto& [code, text] : BuiltinCategoryColours()) {
    std::array<float, 4> colour{};
    if (CategoryColourOf(text, &colour)) colours_[code] = colour;
  }
}

std::array<float, 4> GL3DTileMeshItem::CategoryColour(const std::string& category) {
  if (const auto* options = dynamic_cast<const GL3DTileMeshOptions*>(GetOptions())) {
    auto custom = options->BuildingColours().find(category);
    if (custom != options->BuildingColours().end()) return custom->second;
  }
  // emplace leaves an existing entry alone, so a built-in colour decoded by the constructor is
  // returned as it is. An unknown category is entered as transparent black and found again next
  // time, which is why this method is not const.
  return colours_.emplace(category, std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}).first->second;
}

std::array<float, 2> GL3DTileMeshItem::CategoryMaterial(const std::string& category) const {
  if (const auto* options = dynamic_cast<const GL3DTileMeshOptions*>(GetOptions())) {
    auto found = options->BuildingMaterials().find(category);
    if (found != options->BuildingMaterials().end()) return found->second;
  }
  return {kTileMeshDefaultMaterial, kTileMeshDefaultMaterial};
}

// Needs mesh options and batches that stay within MeshParts(): the cast and the part lookup are
// unchecked here. Draw ensures both before calling.
void GL3DTileMeshItem::Merge(const std::vector<std::pair<size_t, size_t>>& batches) {
  const auto& options = *static_cast<const GL3DTileMeshOptions*>(GetOptions());
  indexes_.clear();
  positions_.clear();
  normals_.clear();
  slots_.clear();
  for (const auto& [first, count] : batches) {
    auto indexes = std::make_shared<std::vector<uint32_t>>();
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> slots;
    uint32_t offset = 0;
    for (size_t k = 0; k < count; ++k) {
      const TileMeshPart& part = options.MeshParts()[first + k];
      const size_t vertexes = part.positions.size();
      for (const auto& p : part.positions) {
        positions.insert(positions.end(), p.begin(), p.end());
        // The first float repeats the instance's place in its batch for every vertex, the same k
        // under which Draw stores that instance's matrix and position.
        slots.insert(slots.end(), {static_cast<float>(k), 0.0f, 0.0f});
      }
      // A normal for every position (missing ones point up the part).
      for (size_t v = 0; v < vertexes; ++v) {
        const std::array<float, 3> n = v < part.normals.size() ? part.normals[v] : std::array<float, 3>{0, 1, 0};
        normals.insert(normals.end(), n.begin(), n.end());
      }
      // Indexes that name no vertex of their part are dropped with their
      // triangle.
      for (size_t i = 0; i + 2 < part.indexes.size(); i += 3) {
        if (part.indexes[i] >= vertexes || part.indexes[i + 1] >= vertexes || part.indexes[i + 2] >= vertexes) continue;
        for (size_t c = 0; c < 3; ++c) indexes->push_back(part.indexes[i + c] + offset);
      }
      // Indexes count from the start of their own part, so they are shifted by the vertexes merged
      // before it: after a part of 4 vertexes, index 2 of the next becomes 6.
      offset += static_cast<uint32_t>(vertexes);
    }
    indexes_.push_back(std::move(indexes));
    positions_.push_back(std::move(positions));
    normals_.push_back(std::move(normals));
    slots_.push_back(std::move(slots));
  }
  dirty_ = false;
}

void GL3DTileMeshItem::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  const auto* options = dynamic_cast<const GL3DTileMeshOptions*>(GetOptions());
  if (context == nullptr || IsHidden() || options == nullptr) return;
  const float zoom = context->GetZoom();
  // Written as a negated range so that a NaN zoom is rejected too.
  if (!(zoom >= options->MinZoom() && zoom <= options->MaxZoom()) || options->MeshParts().empty()) return;
  GLRenderContext* renderContext = context->GetRenderContext();
  if (renderContext == nullptr || renderContext->GetRenderDevice() == nullptr ||
      renderContext->GetShaderManager() == nullptr) {
    return;
  }
  std::shared_ptr<GLShaderProgram> program =
      renderContext->GetShaderManager()->GetProgram(gl_program_name::kTileBuilding3D);
  auto* batched = dynamic_cast<GLBatchedModelProgram*>(program.get());
  if (batched == nullptr) return;
  program->Use();
  // The floor of 1 is applied while the value is still signed; a negative capacity converted to
  // size_t would become a huge batch size.
  const size_t capacity = static_cast<size_t>(std::max(batched->PieceCapacity(), 1));
  // An instance without a mesh part is not drawn.
  const size_t instances = std::min(options->WorldPositions().size(), options->MeshParts().size());
  const std::vector<std::pair<size_t, size_t>> batches = TileBatches(instances, capacity);
  if (dirty_ || indexes_.size() != batches.size()) Merge(batches);

  const double* centre = context->GetMapCenter();
  matrices_.resize(batches.size());
  if (instancePositions_.size() != batches.size()) {
    instancePositions_.assign(batches.size(), {});
    for (size_t b = 0; b < batches.size(); ++b) {
      for (size_t k = 0; k < batches[b].second; ++k) {
        const WorldPosition& p = options->WorldPositions()[batches[b].first + k];
        instancePositions_[b].insert(instancePositions_[b].end(),
                                     {static_cast<float>(p.first), static_cast<float>(p.second), 0.0f, 0.0f});
      }
    }
  }
  for (size_t b = 0; b < batches.size(); ++b) {
    std::vector<float>& matrices = matrices_[b];
    matrices.resize(batches[b].second * kItemMatrixFloats);
    for (size_t k = 0; k < batches[b].second; ++k) {
      const WorldPosition& p = options->WorldPositions()[batches[b].first + k];
      float* m = &matrices[k * kItemMatrixFloats];
      GLMatrixArray::SetIdentity(m, 0);
      // The centre is subtracted in double and only the small difference is narrowed. As floats,
      // 200000001 and 200000000 are the same number, so narrowing first would turn an offset of 1
      // into 0 and make buildings jump.
      GLMatrixArray::Translate(m, 0, static_cast<float>(p.first - centre[0]), static_cast<float>(p.second - centre[1]),
                               0.0f);
      GLMatrixArray::Rotate(m, 0, kUprightDegrees, 1.0f, 0.0f, 0.0f);
      // The opposite sign of the third factor mirrors the mesh compared with an even scale, which
      // reverses the winding of its triangles. The face culling set below depends on that winding,
      // so change the two together.
      GLMatrixArray::Scale(m, 0, kTileMeshScale, kTileMeshScale, -kTileMeshScale);
    }
  }
  // Colour and material are looked up once, since an item has a single category for all its
  // batches.
  const std::array<float, 4> colour = CategoryColour(options->Category());
  const std::array<float, 2> material = CategoryMaterial(options->Category());
  const float a = GetAlpha();
  const orvo_app::LatLonDegrees here = orvo_app::P20ToLonLat(centre[0], centre[1]);
  // World units per metre vary with latitude, so the factor is taken at the map centre; this keeps
  // the light at the same distance in metres wherever the map is.
  const double u = orvo_app::P20PerMetre(here.latitude);
  for (size_t b = 0; b < batches.size(); ++b) {
    // The command is a member reused for every batch, so the entries of the previous one are
    // removed first.
    command_.attributes.clear();
    command_.uniforms.clear();
    command_.programName = gl_program_name::kTileBuilding3D;
    command_.primitive = kGLPrimitiveTriangles;
    command_.vertexCount = static_cast<int32_t>(positions_[b].size() / 3);
    command_.cullFace = true;
    command_.cullBack = 1;
    command_.depthTest = true;
    command_.depthWrite = true;
    command_.indexKind = kGLIndex32;
    command_.indices32 = indexes_[b];
    // Only an address and a stride of 12 bytes (three floats) are passed, without a length, so the
    // merged vectors must stay unchanged until the draw call is made.
    command_.SetAttribute("inVertex", positions_[b].data(), kFloat3Stride);
    command_.SetAttribute("inNormal", normals_[b].data(), kFloat3Stride);
    command_.SetAttribute("inExtra", slots_[b].data(), kFloat3Stride);
    command_.SetMat4("inViewMatrix", context->GetViewMatrix());
    command_.SetMat4("inProjectionMatrix", context->GetProjectionMatrix());
    command_.SetVec4("inAlpha", a, a, a, a);
    command_.SetVec4("inViewPos", static_cast<float>(centre[0]), static_cast<float>(centre[1]), 0.0f, 0.0f);
    // The count is in instances, not floats: a batch of 3 passes 3 here and for inPositions,
    // though the arrays hold 48 and 12 floats.
    command_.SetUniform("inTranslateMatrix",
                        GLUniformValue::Array(matrices_[b].data(), static_cast<int32_t>(batches[b].second)));
    command_.SetUniform("inPositions",
                        GLUniformValue::Array(instancePositions_[b].data(), static_cast<int32_t>(batches[b].second)));
    command_.SetVec4("inLightPos", static_cast<float>(centre[0]),
                     static_cast<float>(centre[1] - kTileLightSouthMetres * u),
                     static_cast<float>(kTileLightUpMetres * u), 0.0f);
    command_.SetVec4("inMaterialOption", 1.0f, 0.0f, material[0], material[1]);
    command_.SetVec4("inMaterialBaseColor", colour[0], colour[1], colour[2], colour[3]);
    command_.SetVec4("inMaterialEmissiveColor", 0.0f, 0.0f, 0.0f, 0.0f);
    renderContext->GetRenderDevice()->draw(command_);
    ++draws_;
  }
}
