// The renderer technique library: the techniques that map features draw
// with through their material renderers (colours, lines, textures,
// buildings, models). Like every library it follows the generated pattern
// of techniques/generated_technique.h: a technique is built the first time
// the render manager asks for its id.
//
// Technique ids are process-wide 64-bit values taken when the library is
// loaded (static initialisation, in declaration order). A plain id names one
// technique. A group id is a fresh id whose bits 40-43 hold the lighting
// kind of its family (8 fake light, 4 default light, 1 PBR-pro light); it
// has no technique of its own, and its pass variants are the group id with
// bits 32-39 set to the pass (1 PASSPREZ, 2 PASSSHADOW, 4 PASSLIGHTVS,
// 8 PASSLIGHTPS, 32 PASSLIGHTUNLIT).
//
// The library currently answers `TECH_COLOR` (one colour scaled by an hdr
// exponent); every other id builds nothing.
#pragma once

#include <stdint.h>

#include "techniques/generated_technique.h"

namespace vitrel {

namespace renderer_tech {

// Lighting kinds of group ids, already shifted into bits 40-43.
inline constexpr uint64_t kLightFake = 8ull << 40;
inline constexpr uint64_t kLightDefault = 4ull << 40;
inline constexpr uint64_t kLightPbrPro = 1ull << 40;

// Plain ids.
extern const uint64_t TECH_COLOR;
// Group ids (default light).
extern const uint64_t TECH_COLOR_LIGHT;

}  // namespace renderer_tech

class RendererTechniqueLibrary : public GeneratedTechniqueLibrary {
 public:
  RendererTechniqueLibrary();
  ~RendererTechniqueLibrary() override;

 protected:
  const GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override;
};

// A new renderer technique library holding the caller's reference (install
// it with InstallTechniqueLibrary).
TechniqueLibrary* CreateRendererTechniqueLibrary();

}  // namespace vitrel
