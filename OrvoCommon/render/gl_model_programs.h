// The model programs whose vertex sources are formatted at build time: the
// glTF model program ("GltfShader", optionally skinned, its joint-matrix
// array sized by the model) and the two batched-mesh programs of 3D model
// tiles ("AssembleGltfShader", textured, and "Orvo3DTileBuilding"), whose
// per-piece arrays fix how many pieces one draw holds. Every array is cut to
// what the device's vertex uniform vectors hold, so a program always links;
// the drawing code asks the capacity and splits its batches by it.
//
// Threads: the render thread only, with the owning context current (the
// capacities read the GL limit when none was set).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/render/gl_shader_program.h"

// Array sizes the programs ask for.
inline constexpr int32_t kGltfDefaultJointCount = 200;
inline constexpr int32_t kAssembleGltfPieceCount = 55;
inline constexpr int32_t kTileBuildingPieceCount = 70;

// Vertex uniform vectors: one matrix takes four; a batched piece its matrix
// and its offset; the other vertex uniforms of a model program stay within
// the reserve.
inline constexpr int32_t kVectorsPerMatrix = 4;
inline constexpr int32_t kVectorsPerBatchedPiece = 5;
inline constexpr int32_t kModelReservedVertexVectors = 16;
// The least GL_MAX_VERTEX_UNIFORM_VECTORS an OpenGL ES 3.0 device has.
inline constexpr int32_t kGles3MinVertexUniformVectors = 256;

// The array size for `wanted` elements (at least one) of
// `vectorsPerElement` vectors each under a device limit of `limit` vectors
// (a limit below the ES 3.0 minimum counts as that minimum).
int32_t FitUniformArray(int32_t wanted, int32_t vectorsPerElement, int32_t limit);

// GL_MAX_VERTEX_UNIFORM_VECTORS of the current context.
int32_t QueryVertexUniformVectors();

class GltfShaderProgram : public GLShaderProgram {
 public:
  GltfShaderProgram();
  // The model's joint count: the declared array count follows it (16-bit);
  // the source array takes it at the next build (0 and 1 give one element).
  void SetJointCount(int32_t count);
  int32_t JointCount() const { return jointCount_; }
  // The device limit the array must fit; 0 (the default) reads it from GL.
  void SetVertexVectorLimit(int32_t limit) { vectorLimit_ = limit; }
  // The size of the source's joint-matrix array: the most joints a draw may
  // feed (once built, the size the program was compiled with).
  int32_t JointCapacity() const;

  const char* GetVertexSource() const override;
  const char* GetFragmentSource() const override;

 private:
  int32_t jointCount_ = kGltfDefaultJointCount;
  int32_t vectorLimit_ = 0;
  mutable int32_t formattedJoints_ = 0;
  mutable std::string vertexSource_;
};

class GLBatchedModelProgram : public GLShaderProgram {
 public:
  // The assembled glTF program reads a texture coordinate and samples a
  // texture when unlit; the building program has neither.
  enum class Kind { AssembledGltf, TileBuilding };
  explicit GLBatchedModelProgram(Kind kind);
  void SetVertexVectorLimit(int32_t limit);
  // The size of the per-piece arrays: `inExtra`.x of a vertex must stay
  // below it.
  int32_t PieceCapacity() const;
  Kind kind() const { return kind_; }

  void Build() override;
  const char* GetVertexSource() const override;
  const char* GetFragmentSource() const override;

 private:
  int32_t WantedPieces() const;

  Kind kind_;
  int32_t vectorLimit_ = 0;
  mutable std::string vertexSource_;
};

// A new, unbuilt program of the three names above; empty for other names.
std::shared_ptr<GLShaderProgram> CreateModelProgram(const std::string& name);

// The names CreateModelProgram makes.
std::vector<std::string> ModelProgramNames();
