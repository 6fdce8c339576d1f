/*
 * Defines the technique id variables by expanding the header's lists, and builds two tables that
 * map those ids back to names. A U or B entry draws a fresh counter value and records it as the
 * current family; the M entries after it derive their ids from that record, so list order decides
 * family membership. The tables hold addresses, so lookups read whatever values were drawn at
 * load.
 */
#include "render/shading/technique_ids.h"

#include "render/system/render_manager.h"

namespace vitrel {

namespace {

// The family being drawn: its base value (light field included). Written
// only by the dynamic initialisers below, which run in definition order on
// one thread before main.
uint64_t g_technique_ids_family = 0;

uint64_t TechniqueIdsDrawFamily(uint32_t light) {
  uint64_t base = static_cast<uint64_t>(AllocTechniqueId());
  // Widened before the shift, since shifting a 32-bit value by 40 is undefined. Light 8 on counter
  // value 0x15 gives 0x0000080000000015.
  if (light != 0) base = SetTechniqueLightField(base, static_cast<uint64_t>(light) << 40);
  g_technique_ids_family = base;
  return base;
}

uint64_t TechniqueIdsMember(uint32_t pass) {
  // Leaves the family record untouched, so consecutive members share one base: pass 0x08 on
  // 0x0000080000000015 gives 0x0000080800000015.
  return SetTechniquePassField(g_technique_ids_family, static_cast<uint64_t>(pass) << 32);
}

}  // namespace

namespace renderer_tech {

#define VITREL_TECH_ID_DEFINE_U(name) extern const uint64_t name = TechniqueIdsDrawFamily(0);
#define VITREL_TECH_ID_DEFINE_B(name, light) extern const uint64_t name = TechniqueIdsDrawFamily(light);
#define VITREL_TECH_ID_DEFINE_M(name, pass) extern const uint64_t name = TechniqueIdsMember(pass);
VITREL_RENDERER_UNLIT_TECHNIQUES(VITREL_TECH_ID_DEFINE_U, VITREL_TECH_ID_DEFINE_B, VITREL_TECH_ID_DEFINE_M)
VITREL_RENDERER_FAKE_LIGHT_TECHNIQUES(VITREL_TECH_ID_DEFINE_U, VITREL_TECH_ID_DEFINE_B, VITREL_TECH_ID_DEFINE_M)
VITREL_RENDERER_DEFAULT_LIGHT_TECHNIQUES(VITREL_TECH_ID_DEFINE_U, VITREL_TECH_ID_DEFINE_B, VITREL_TECH_ID_DEFINE_M)
VITREL_SKELETON_PBR_TECHNIQUES(VITREL_TECH_ID_DEFINE_U, VITREL_TECH_ID_DEFINE_B, VITREL_TECH_ID_DEFINE_M)
#undef VITREL_TECH_ID_DEFINE_U
#undef VITREL_TECH_ID_DEFINE_B
#undef VITREL_TECH_ID_DEFINE_M

extern const uint64_t ColorPaletteBlock = AllocTechniqueId();
// The similar names below are separate variables with separate draws, so their ids are not
// interchangeable.
extern const uint64_t m_g_boneMatrixBlock = AllocTechniqueId();
extern const uint64_t BoneMatrixBlock = AllocTechniqueId();
extern const uint64_t m_BoneMatrixBlock = AllocTechniqueId();
extern const uint64_t TileOriginBlock = AllocTechniqueId();

}  // namespace renderer_tech

namespace {

// Techniques only (lit base ids name none).
#define VITREL_TECH_ID_ENTRY_U(name) {&renderer_tech::name, #name},
// Empty so that a lit base adds no row: TECH_COLOR_INDEX yields two rows, its PASSPREZ and
// PASSLIGHTPS members.
#define VITREL_TECH_ID_ENTRY_B(name, light)
#define VITREL_TECH_ID_ENTRY_M(name, pass) {&renderer_tech::name, #name},

const TechniqueIdEntry kTechniqueIdsRenderer[] = {
    VITREL_RENDERER_UNLIT_TECHNIQUES(VITREL_TECH_ID_ENTRY_U, VITREL_TECH_ID_ENTRY_B, VITREL_TECH_ID_ENTRY_M)
        VITREL_RENDERER_FAKE_LIGHT_TECHNIQUES(VITREL_TECH_ID_ENTRY_U, VITREL_TECH_ID_ENTRY_B, VITREL_TECH_ID_ENTRY_M)
            VITREL_RENDERER_DEFAULT_LIGHT_TECHNIQUES(VITREL_TECH_ID_ENTRY_U, VITREL_TECH_ID_ENTRY_B,
                                                     VITREL_TECH_ID_ENTRY_M)};
const TechniqueIdEntry kTechniqueIdsSkeletonPbr[] = {
    VITREL_SKELETON_PBR_TECHNIQUES(VITREL_TECH_ID_ENTRY_U, VITREL_TECH_ID_ENTRY_B, VITREL_TECH_ID_ENTRY_M)};

#undef VITREL_TECH_ID_ENTRY_U
#undef VITREL_TECH_ID_ENTRY_B
#undef VITREL_TECH_ID_ENTRY_M

// 91 unlit + 29 fake-light + 40 default-light rows = 160. GetTechniqueIdTable reports the
// constant, so a list change must update it too.
static_assert(sizeof(kTechniqueIdsRenderer) / sizeof(kTechniqueIdsRenderer[0]) == kRendererTechniqueCount,
              "renderer technique list");
static_assert(sizeof(kTechniqueIdsSkeletonPbr) / sizeof(kTechniqueIdsSkeletonPbr[0]) == kSkeletonPbrTechniqueCount,
              "skeleton PBR technique list");

}  // namespace

// Any kind other than skeleton PBR gets the renderer table; count may be null.
const TechniqueIdEntry* GetTechniqueIdTable(TechniqueLibraryKind library, uint32_t* count) {
  if (library == kTechniqueLibrarySkeletonPbr) {
    if (count != nullptr) *count = kSkeletonPbrTechniqueCount;
    return kTechniqueIdsSkeletonPbr;
  }
  if (count != nullptr) *count = kRendererTechniqueCount;
  return kTechniqueIdsRenderer;
}

// Compares all 64 bits, pass field included, so a lit family's base id returns null while an unlit
// base returns its name.
const char* FindTechniqueName(uint64_t id) {
  for (const TechniqueIdEntry& e : kTechniqueIdsRenderer) {
    if (*e.id == id) return e.name;
  }
  for (const TechniqueIdEntry& e : kTechniqueIdsSkeletonPbr) {
    if (*e.id == id) return e.name;
  }
  return nullptr;
}

}  // namespace vitrel
