// The particle technique set: twenty techniques the particle renderers draw
// with. Four draw camera-facing particle geometry (sprites, ribbons, rings,
// tracks), two of them distortion; sixteen draw particle models in lit,
// textured, normal-mapped and distortion variants, each in a single-instance
// form and an instanced "_SOFT" form (up to 20 instances per draw).
//
// Every technique is one pass over a vertex and a pixel stage described as
// data (render/shading/generated_technique.h) and built on the render thread
// the first time the render manager asks for its id. Stages shared by two
// techniques exist once per render manager. Each stage has a GLSL ES 1.00
// (level 2) and a GLSL ES 3.00 (level 3) text computing the same result;
// another language level gives empty texts, so no stage is registered and
// the techniques carry no program.
#pragma once

#include <stdint.h>

#include "render/shading/generated_technique.h"
#include "render/system/technique.h"

namespace particle {

// Technique ids, drawn at load time in this order.
extern const uint64_t PARTICLE_TECH_NOMAL;
extern const uint64_t PARTICLE_TECH_NOMAL_NO_TEX;
extern const uint64_t PARTICLE_TECH_DISTORTION;
extern const uint64_t PARTICLE_TECH_DISTORTION_NO_TEX;
extern const uint64_t MODEL_TECH_LTN;
extern const uint64_t MODEL_TECH_LTN_SOFT;
extern const uint64_t MODEL_TECH_LN;
extern const uint64_t MODEL_TECH_LN_SOFT;
extern const uint64_t MODEL_TECH_LT;
extern const uint64_t MODEL_TECH_LT_SOFT;
extern const uint64_t MODEL_TECH_L;
extern const uint64_t MODEL_TECH_L_SOFT;
extern const uint64_t MODEL_TECH_T;
extern const uint64_t MODEL_TECH_T_SOFT;
extern const uint64_t MODEL_TECH;
extern const uint64_t MODEL_TECH_SOFT;
extern const uint64_t MODEL_TECH_DIST_T;
extern const uint64_t MODEL_TECH_DIST_T_SOFT;
extern const uint64_t MODEL_TECH_DIST;
extern const uint64_t MODEL_TECH_DIST_SOFT;

inline constexpr uint32_t kParticleTechniqueCount = 20;
// The batch techniques are the first four rows: plain, plain untextured,
// distortion, distortion untextured.
inline constexpr uint32_t kBatchTechniqueCount = 4;
// The batch technique ids in row order.
const uint64_t* BatchTechniqueIds();

// Vertex sizes of the particle geometry and of a model vertex.
inline constexpr uint32_t kSpriteVertexBytes = 24;
inline constexpr uint32_t kDistortionVertexBytes = 48;
inline constexpr uint32_t kModelVertexBytes = 60;
// Instances of one instanced model draw.
inline constexpr int32_t kModelInstancesPerDraw = 20;

// Stage tags: 20 plus 4 per float component of the stage's varyings.
inline constexpr int32_t kTagSpriteVertex = 92;
inline constexpr int32_t kTagSpriteNoTexVertex = 84;
inline constexpr int32_t kTagSpritePixel = 44;
inline constexpr int32_t kTagSpriteNoTexPixel = 36;
inline constexpr int32_t kTagParticleDistortion = 92;
inline constexpr int32_t kTagModel = 100;
inline constexpr int32_t kTagModelDistortion = 116;

// The library's name; its id is the name's BKDR hash.
inline constexpr char kParticleLibraryName[] = "PARTICLE_EFFFECT_CREATOR";
uint32_t ParticleLibraryId();

class ParticleTechniqueLibrary : public vitrel::GeneratedTechniqueLibrary {
 public:
  ParticleTechniqueLibrary();
  ~ParticleTechniqueLibrary() override;

  // Builds the table technique of `id`; the two untextured model distortion
  // techniques then keep only their back-buffer sampler (slot 1).
  void CreateTechnique(uint64_t id) override;

 protected:
  const vitrel::GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override;
};

// The table rows in order (for the tests that walk the set).
const vitrel::GeneratedTechniqueEntry* GetParticleTechniqueTable(uint32_t* count);

}  // namespace particle
