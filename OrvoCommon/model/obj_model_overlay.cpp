/*
 * Turns OBJ text into a flat triangle list and draws it as one textured model. Draw does the work
 * each frame: it gets the texture, has ObjMesh parse the text if that is new, derives a scale from
 * the mesh's extent, builds the transform and fills the reused command for the render device. A
 * missing piece or unusable number ends the frame early, and the next Draw tries again. The
 * setters only store values that Draw reads.
 */
#include "OrvoCommon/model/obj_model_overlay.h"

#include <math.h>

#include <algorithm>
#include <cmath>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"
#include "app/geo_conversions.h"
#include "model/obj_text.h"
#include "platform/log.h"

namespace {

constexpr int32_t kObjVertexStride = static_cast<int32_t>(sizeof(ObjVertex));
constexpr size_t kTexCoordOffsetFloats = 3;

void PrintLines(const char* prefix, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s%s", prefix, line.c_str());
}

}  // namespace

void ObjMesh::Parse(const std::string& text) {
  positions_.clear();
  texCoords_.clear();
  normals_.clear();
  vertices_.clear();
  if (text.empty()) return;
  md::ObjText read;
  md::ReadObjText(text.data(), text.size(), &read);
  PrintLines(kObjMsgVertexLine, read.badPositionLines);
  PrintLines(kObjMsgTexcoordLine, read.badTexcoordLines);
  PrintLines(kObjMsgNormalLine, read.badNormalLines);
  positions_ = std::move(read.positions);
  texCoords_ = std::move(read.texcoords);
  normals_ = std::move(read.normals);
  // The first position seeds both bounds, so zero does not stretch the range: x from 5 to 7 gives
  // 2, not 7. Positions that no face uses count too.
  for (size_t p = 0; p + 2 < positions_.size(); p += 3) {
    for (size_t i = 0; i < 3; ++i) {
      const float v = positions_[p + i];
      maximum_[i] = p == 0 ? v : std::max(maximum_[i], v);
      minimum_[i] = p == 0 ? v : std::min(minimum_[i], v);
    }
  }
  // Corner indexes count from zero: position 2 starts at float 6. A negative texcoord or normal
  // means none and leaves zeros; position has no such check and must be in range.
  auto vertex = [this](const md::ObjTextCorner& c) {
    ObjVertex v;
    std::copy_n(&positions_[static_cast<size_t>(c.position) * 3], 3, v.position);
    if (c.texcoord >= 0) std::copy_n(&texCoords_[static_cast<size_t>(c.texcoord) * 2], 2, v.texCoord);
    if (c.normal >= 0) std::copy_n(&normals_[static_cast<size_t>(c.normal) * 3], 3, v.normal);
    return v;
  };
  // One face line is enough to rule out the fallback below, even if no face yields a triangle.
  if (read.hasFaceLines) {
    static constexpr size_t kTriangle[] = {0, 1, 2};
    // Splits along the diagonal 0-2 and keeps the corner order, which face culling depends on; a
    // quad becomes six vertices.
    static constexpr size_t kQuad[] = {0, 1, 2, 0, 2, 3};
    for (const md::ObjTextFace& face : read.faces) {
      if (face.corners.size() == 3) {
        for (size_t k : kTriangle) vertices_.push_back(vertex(face.corners[k]));
      } else if (face.corners.size() == 4) {
        for (size_t k : kQuad) vertices_.push_back(vertex(face.corners[k]));
      }
    }
    return;
  }
  // No faces: the positions with their texture coordinates, three by three.
  const size_t count = positions_.size() / 3;
  // Pairing by index needs equal counts: 7 positions with 7 texture coordinates give two
  // triangles, and the seventh is left out.
  if (count == 0 || count != texCoords_.size() / 2) return;
  for (size_t i = 0; i + 2 < count; i += 3) {
    for (size_t k = i; k < i + 3; ++k) {
      vertices_.push_back(vertex({static_cast<int32_t>(k), static_cast<int32_t>(k), -1}));
    }
  }
}

float ObjMesh::Extent() const {
  if (positions_.empty()) return 0.0f;
  // Height (z) is left out: a model 2 by 5 and 30 tall has extent 5.
  return std::max(std::fabs(maximum_[0] - minimum_[0]), std::fabs(maximum_[1] - minimum_[1]));
}

GLObjModelOverlay::~GLObjModelOverlay() { Release(); }

// The mesh and its text stay, so drawing on a map again needs only the texture anew.
void GLObjModelOverlay::Release() {
  texture_.reset();
  SetMapContext(nullptr);
}

void GLObjModelOverlay::GetPosition(double* x, double* y) const {
  const auto* options = dynamic_cast<const GL3DModelOptions*>(GetOptions());
  *x = options != nullptr ? options->WorldX() : 0.0;
  *y = options != nullptr ? options->WorldY() : 0.0;
}

void GLObjModelOverlay::SetFixedDisplaySizeEnabled(bool enabled) {
  Note("SetFixedDisplaySizeEnabled");
  fixedSizeEnabled_ = enabled;
}

void GLObjModelOverlay::SetFixedDisplaySize(double x, double y) {
  Note("SetFixedDisplaySize");
  fixedSizeX_ = x;
  fixedSizeY_ = y;
}

void GLObjModelOverlay::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  auto* options = dynamic_cast<GL3DModelOptions*>(GetOptions());
  if (context == nullptr || IsHidden() || options == nullptr || options->TypeCode() != orvo_common::kTypeModel) return;
  GLRenderContext* renderContext = context->GetRenderContext();
  if (renderContext == nullptr || renderContext->GetRenderDevice() == nullptr ||
      renderContext->GetShaderManager() == nullptr) {
    return;
  }
  // Asked for on every frame until there is one, then kept until Release. Without it the text is
  // not parsed either.
  if (texture_ == nullptr) {
    std::shared_ptr<GLTextureManager> textures = renderContext->GetTextureManager();
    if (textures != nullptr && options->Texture() != nullptr) texture_ = textures->GetImageTexture(options->Texture());
  }
  if (texture_ == nullptr) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s", kObjMsgTextureFailed);
    return;
  }
  // Text the mesh was not read from is read (again).
  if (options->ModelData() != nullptr && options->ModelData() != meshText_) {
    meshText_ = options->ModelData();
    mesh_ = std::make_unique<ObjMesh>();
    mesh_->Parse(*meshText_);
  }
  if (mesh_ == nullptr || mesh_->vertices().empty()) return;
  // A model without extent has no scale.
  const float extent = mesh_->Extent();
  // Written as a negation so that NaN is refused too; the extent is a divisor below.
  if (!(extent > 0.0f) || !std::isfinite(extent)) return;
  const double u = orvo_app::P20PerMetre(options->Latitude());
  if (!std::isfinite(u)) return;
  const double* centre = context->GetMapCenter();
  // Subtract in double, then narrow: near 1e8 floats are 8 apart, so an offset of 3.5 would be
  // lost if the coordinates were narrowed first.
  const auto dx = static_cast<float>(options->WorldX() - centre[0]);
  const auto dy = static_cast<float>(options->WorldY() - centre[1]);
  const auto h = static_cast<float>(u * options->Altitude());
  // With u = 4, a length of 10 and an extent of 2, k is 20: the model spans 40 world units, which
  // is 10 metres.
  double k = u * options->FixedLength() / extent;
  if (fixedSizeEnabled_) {
    // The larger side counts, so (-1, 120) gives 120. If both are negative, the options' length is
    // taken as pixels. Zero is not negative and shrinks the model to a point.
    double pixels = std::fmax(fixedSizeX_, fixedSizeY_);
    if (pixels < 0.0) pixels = options->FixedLength();
    k = pixels * context->GetGLUnitWithWin(1.0f, 0.0f) / extent;
  }
  // Checked before transform_ is touched, so a refused frame keeps the last placement.
  if (!std::isfinite(k)) return;
  GLMatrixArray::SetIdentity(transform_, 0);
  GLMatrixArray::Translate(transform_, 0, dx, dy, h);
  GLMatrixArray::Rotate(transform_, 0, static_cast<float>(options->Rotation()), 0.0f, 0.0f, 1.0f);
  const auto scale = static_cast<float>(k);
  // One factor for all axes keeps the proportions, so the height follows the horizontal fit.
  GLMatrixArray::Scale(transform_, 0, scale, scale, scale);

  renderContext->GetShaderManager()->GetProgram(gl_program_name::kObjModel);
  const std::vector<ObjVertex>& vertices = mesh_->vertices();
  // The command is reused between frames, so inputs of the previous one are dropped first.
  command_.attributes.clear();
  command_.uniforms.clear();
  command_.primitive = kGLPrimitiveTriangles;
  command_.indexKind = kGLIndexNone;
  command_.vertexCount = static_cast<int32_t>(vertices.size());
  command_.programName = gl_program_name::kObjModel;
  command_.depthTest = true;
  command_.depthWrite = true;
  command_.cullFace = true;
  command_.blend = true;
  command_.texture0 = texture_.get();
  const auto* first = reinterpret_cast<const float*>(vertices.data());
  command_.SetAttribute("aVertex", first, kObjVertexStride);
  // Texture coordinates start 12 bytes into each 32-byte vertex. The normals are not bound.
  command_.SetAttribute("aTextureCoord", first + kTexCoordOffsetFloats, kObjVertexStride);
  command_.SetMat4("aViewMatrix", context->GetViewMatrix());
  command_.SetMat4("aProjectionMatrix", context->GetProjectionMatrix());
  command_.SetMat4("aTransformMatrix", transform_);
  const float a = GetAlpha();
  // Alpha fills all four components: 0.5 gives (0.5, 0.5, 0.5, 0.5), white premultiplied by that
  // alpha.
  command_.SetVec4("inColor", a, a, a, a);
  command_.SetSampler("aTextureUnit0", 0);
  renderContext->GetRenderDevice()->draw(command_);
  ++draws_;
}
