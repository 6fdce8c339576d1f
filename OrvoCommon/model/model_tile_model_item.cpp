/*
 * Draws many instances of one glTF model with few draw commands. Draw moves the item along by the
 * scene's state: a new scene gets its bytes and is queued, a scene in any other state but loaded
 * draws nothing, and a loaded one is animated, placed and submitted. Merge copies a primitive's
 * vertices once per instance of a batch, and that geometry is kept between frames. What changes
 * per frame goes into matrices, first one placement per instance, then that placement times the
 * node transform of the primitive about to be drawn.
 */
#include "OrvoCommon/model/model_tile_model_item.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_steady_clock.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "OrvoCommon/model/model_tile_items.h"
#include "OrvoCommon/model/model_tile_mesh_item.h"
#include "OrvoCommon/render/gl_model_programs.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"
#include "app/geo_conversions.h"

namespace {

// Floats in one 4 x 4 matrix, so instance k of a batch starts at k * 16.
constexpr size_t kModelItemMatrixFloats = 16;
// Strides are in bytes: 3 floats of 4 bytes here, 2 floats below.
constexpr int32_t kModelItemStride3 = 12;
constexpr int32_t kModelItemStride2 = 8;

}  // namespace

GL3DTileModelItem::GL3DTileModelItem()
    : loader_(std::make_shared<GLTFModelLoader>(GLTFLoadQueueKind::kTileModels)),
      clock_(orvo_common::SteadyClockMillis) {}

GL3DTileModelItem::~GL3DTileModelItem() { loader_->MarkDestroyed(); }

// A null clock falls back to the steady one, because Draw calls clock_ without a check and an
// empty std::function would throw.
void GL3DTileModelItem::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock(orvo_common::SteadyClockMillis);
}

// Runs from Draw's texture look-up, on the GL thread. The image gets its new id before the texture
// manager sees it. Without a manager or an image the entry is left as it was.
void GL3DTileModelItem::Upload(GLTFTextureEntry& entry, GLRenderContext* renderContext) {
  std::shared_ptr<GLTextureManager> textures = renderContext->GetTextureManager();
  if (textures == nullptr || entry.image == nullptr) return;
  entry.image->id = orvo_common::NextOverlayImageId();
  entry.texture = textures->GetImageTexture(entry.image);
  if (entry.texture != nullptr && entry.wrapS == kGltfWrapRepeat) entry.texture->SetRepeat(true);
}

// Rebuilds all merged geometry, keyed by the primitive's index in the scene. With 120 instances
// and a capacity of 55 the batches are (0, 55), (55, 55) and (110, 10), so a primitive gets three
// entries, the last holding 10 copies of its vertices.
void GL3DTileModelItem::Merge(const std::vector<std::pair<size_t, size_t>>& batches) {
  const std::vector<GLTFPrimitiveRecord>& records = loader_->scene().primitives();
  merged_.clear();
  for (size_t p = 0; p < records.size(); ++p) {
    const GLTFPrimitiveRecord& record = records[p];
    const size_t vertexes = record.positions.size() / 3;
    // Normals must match the positions float for float or they are left out. Texture coordinates
    // may be longer than needed and are then cut to two floats per vertex.
    const bool withNormals = record.normals.size() == record.positions.size();
    const bool withTexCoords = record.texCoords.size() / 2 >= vertexes;
    std::vector<Batch>& out = merged_[p];
    // The run's length is enough here: instances differ by their matrix, not by their vertices.
    for (const auto& [first, count] : batches) {
      (void)first;
      Batch batch;
      batch.indexes = std::make_shared<std::vector<uint32_t>>();
      // First vertex of the current copy. With 4 vertexes per copy, index 2 of instance 3 becomes
      // 2 + 12 = 14.
      uint32_t offset = 0;
      for (size_t k = 0; k < count; ++k) {
        batch.positions.insert(batch.positions.end(), record.positions.begin(),
                               record.positions.begin() + static_cast<std::ptrdiff_t>(vertexes * 3));
        if (withNormals) batch.normals.insert(batch.normals.end(), record.normals.begin(), record.normals.end());
        if (withTexCoords) {
          batch.texCoords.insert(batch.texCoords.end(), record.texCoords.begin(),
                                 record.texCoords.begin() + static_cast<std::ptrdiff_t>(vertexes * 2));
        }
        // The slot k is also the place of the instance's matrix in matrices_ and of its position
        // in instancePositions_, so the three must keep the same order.
        for (size_t v = 0; v < vertexes; ++v) batch.slots.insert(batch.slots.end(), {static_cast<float>(k), 0, 0});
        if (record.indexes != nullptr && !record.indexes->empty()) {
          for (uint32_t index : *record.indexes) {
            // An index past the primitive's own vertexes would, once offset, point into the next
            // instance's copy or beyond the end of the arrays.
            if (index < vertexes) batch.indexes->push_back(index + offset);
          }
        } else {
          // A primitive without indexes gets 0, 1, 2 and so on, so that the command can be an
          // indexed one in both cases.
          for (uint32_t v = 0; v < vertexes; ++v) batch.indexes->push_back(v + offset);
        }
        offset += static_cast<uint32_t>(vertexes);
      }
      // Whole triangles only (an index that named no vertex dropped one).
      batch.indexes->resize(batch.indexes->size() / 3 * 3);
      out.push_back(std::move(batch));
    }
  }
  dirty_ = false;
}

void GL3DTileModelItem::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  auto* options = static_cast<GL3DTileModelOptions*>(GetOptions());
  if (options == nullptr || context == nullptr || IsHidden()) return;
  const float zoom = context->GetZoom();
  // Written as a negated range so that a NaN zoom is turned away too.
  if (!(zoom >= options->MinZoom() && zoom <= options->MaxZoom())) return;
  if (options->ModelData() == nullptr || options->ModelData()->empty()) return;
  GLTFScene& scene = loader_->scene();
  // The format is set before the load is queued below, so it is in place when the worker reads the
  // scene.
  scene.SetBinary(options->GlbFormat());
  const int32_t state = scene.GetState();
  if (state == kGltfSceneNew) {
    // The bytes are taken once: the model loads once per item.
    loader_->SetSource(std::string(options->ModelData()->view()), options->Resources());
    loader_->Enqueue();
    return;
  }
  if (state != kGltfSceneLoaded) return;
  GLRenderContext* renderContext = context->GetRenderContext();
  if (renderContext == nullptr || renderContext->GetRenderDevice() == nullptr ||
      renderContext->GetShaderManager() == nullptr) {
    return;
  }
  frames_.Step(scene, options->AnimationIndex(), clock_());

  std::shared_ptr<GLShaderProgram> program =
      renderContext->GetShaderManager()->GetProgram(gl_program_name::kAssembleGltf);
  auto* batched = dynamic_cast<GLBatchedModelProgram*>(program.get());
  if (batched == nullptr || scene.primitives().empty()) return;
  program->Use();
  // TileBatches needs a size of at least 1.
  const size_t capacity = static_cast<size_t>(std::max(batched->PieceCapacity(), 1));
  const std::vector<WorldPosition>& world = options->WorldPositions();
  const std::vector<GeoPosition>& geo = options->Positions();
  // Instance i reads both lists, so the shorter one sets the count.
  const size_t instances = std::min(world.size(), geo.size());
  const std::vector<std::pair<size_t, size_t>> batches = TileBatches(instances, capacity);
  // The size of matrices_ still tells the batch count of the previous frame here, so this test has
  // to come before the resize below.
  if (dirty_ || matrices_.size() != batches.size()) Merge(batches);

  const double* centre = context->GetMapCenter();
  const auto s = static_cast<float>(kGltfOverlayScaleFactor * options->Scale());
  const std::array<double, 3>& turn = options->Rotation();
  placements_.resize(batches.size());
  matrices_.resize(batches.size());
  // Four floats per instance (x, y, 0, 0), in absolute world units, unlike the placements, which
  // are relative to the map centre.
  if (instancePositions_.size() != batches.size()) {
    instancePositions_.assign(batches.size(), {});
    for (size_t b = 0; b < batches.size(); ++b) {
      for (size_t k = 0; k < batches[b].second; ++k) {
        const WorldPosition& p = world[batches[b].first + k];
        instancePositions_[b].insert(instancePositions_[b].end(),
                                     {static_cast<float>(p.first), static_cast<float>(p.second), 0.0f, 0.0f});
      }
    }
  }
  // Each instance's placement relative to the map centre, the model's z
  // turned to the map's; each primitive adds its own node transform below.
  for (size_t b = 0; b < batches.size(); ++b) {
    std::vector<float>& placed = placements_[b];
    placed.resize(batches[b].second * kModelItemMatrixFloats);
    matrices_[b].resize(placed.size());
    for (size_t k = 0; k < batches[b].second; ++k) {
      const size_t i = batches[b].first + k;
      // Altitude is in metres; the factor turns it into world units at the instance's own
      // latitude.
      const double h = orvo_app::P20PerMetre(geo[i].first) * options->Altitude();
      float* m = &placed[k * kModelItemMatrixFloats];
      GLMatrixArray::SetIdentity(m, 0);
      // The centre is subtracted in double and the small difference is then cast. Casting first
      // would lose detail: a float near 200,000,000 moves in steps of 16.
      GLMatrixArray::Translate(m, 0, static_cast<float>(world[i].first - centre[0]),
                               static_cast<float>(world[i].second - centre[1]), static_cast<float>(h));
      // These calls build on the matrix left by the one before, so the order of move, turns and
      // scale is part of the result.
      GLMatrixArray::Rotate(m, 0, static_cast<float>(turn[0]), 1.0f, 0.0f, 0.0f);
      GLMatrixArray::Rotate(m, 0, static_cast<float>(turn[1]), 0.0f, 1.0f, 0.0f);
      GLMatrixArray::Rotate(m, 0, static_cast<float>(turn[2]), 0.0f, 0.0f, 1.0f);
      GLMatrixArray::Scale(m, 0, s, s, -s);
    }
  }

  const orvo_app::LatLonDegrees here = orvo_app::P20ToLonLat(centre[0], centre[1]);
  // World units per metre at the map centre, used to place the light.
  const double u = orvo_app::P20PerMetre(here.latitude);
  const float a = GetAlpha();
  const std::vector<GLTFPrimitiveRecord>& records = scene.primitives();
  for (size_t p = 0; p < records.size(); ++p) {
    const GLTFPrimitiveRecord& record = records[p];
    const int32_t t = record.material.baseColorTexture;
    std::shared_ptr<GLTexture> texture;
    if (t != -1) texture = scene.GetTexture(t, [&](GLTFTextureEntry& entry) { Upload(entry, renderContext); });
    const float lit = t == -1 ? 1.0f : 0.0f;
    const std::vector<Batch>& merged = merged_[p];
    const std::vector<float>& node = record.nodeTransform;
    for (size_t b = 0; b < batches.size() && b < merged.size(); ++b) {
      const Batch& batch = merged[b];
      if (batch.indexes->empty()) continue;
      // matrices_ is overwritten for each primitive while placements_ stays untouched, so a batch
      // must be drawn before the next primitive takes its turn.
      for (size_t k = 0; k < batches[b].second; ++k) {
        const float* placed = &placements_[b][k * kModelItemMatrixFloats];
        float* m = &matrices_[b][k * kModelItemMatrixFloats];
        // A node transform that does not have 16 floats counts as none, and the placement is used
        // alone.
        if (node.size() == kModelItemMatrixFloats) {
          GLMatrixArray::Multiply(m, 0, placed, 0, node.data(), 0);
        } else {
          GLMatrixArray::Copy(placed, m);
        }
      }
      // The command object is reused. Without clearing, a primitive lacking normals or texture
      // coordinates would keep those of the one drawn before it.
      command_.attributes.clear();
      command_.uniforms.clear();
      command_.programName = gl_program_name::kAssembleGltf;
      command_.primitive = kGLPrimitiveTriangles;
      command_.vertexCount = static_cast<int32_t>(batch.positions.size() / 3);
      command_.depthTest = true;
      command_.depthWrite = true;
      command_.cullFace = !record.material.doubleSided;
      command_.cullBack = 1;
      command_.indexKind = kGLIndex32;
      command_.indices32 = batch.indexes;
      // A plain pointer: the shared pointer above keeps the texture alive across the draw calls of
      // this primitive, and it is null when there is none.
      command_.texture0 = texture.get();
      command_.SetAttribute("inVertex", batch.positions.data(), kModelItemStride3);
      if (batch.normals.size() == batch.positions.size())
        command_.SetAttribute("inNormal", batch.normals.data(), kModelItemStride3);
      command_.SetAttribute("inExtra", batch.slots.data(), kModelItemStride3);
      if (t != -1 && !batch.texCoords.empty())
        command_.SetAttribute("inTextureCoord", batch.texCoords.data(), kModelItemStride2);
      command_.SetMat4("inViewMatrix", context->GetViewMatrix());
      command_.SetMat4("inProjectionMatrix", context->GetProjectionMatrix());
      command_.SetVec4("inAlpha", a, a, a, a);
      command_.SetVec4("inViewPos", static_cast<float>(centre[0]), static_cast<float>(centre[1]), 0.0f, 0.0f);
      // South is the smaller y, so the metres are subtracted there, while the height adds the
      // light's own to the model's altitude.
      command_.SetVec4("inLightPos", static_cast<float>(centre[0]),
                       static_cast<float>(centre[1] - kGltfLightSouthMetres * u),
                       static_cast<float>(u * (options->Altitude() + kGltfLightUpMetres)), 0.0f);
      command_.SetVec4("inMaterialOption", lit, 0.0f, record.material.metallicFactor, record.material.roughnessFactor);
      SetGltfMaterialUniforms(&command_, record.material);
      // The count is in instances, not floats, so a last batch of 10 passes 10 matrices.
      command_.SetUniform("inTranslateMatrix",
                          GLUniformValue::Array(matrices_[b].data(), static_cast<int32_t>(batches[b].second)));
      command_.SetUniform("inPositions",
                          GLUniformValue::Array(instancePositions_[b].data(), static_cast<int32_t>(batches[b].second)));
      renderContext->GetRenderDevice()->draw(command_);
      ++draws_;
    }
  }
}
