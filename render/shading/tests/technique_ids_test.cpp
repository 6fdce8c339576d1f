// The technique ids of the renderer and skeleton PBR libraries: distinct,
// fields as their names say, families sharing their low bits, and the
// uniform-block ids apart from all of them.
#include "render/shading/technique_ids.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/pipeline_uniform_blocks.h"

namespace vitrel {
namespace {

struct TiTechnique {
  uint64_t id;
  std::string name;
  TechniqueLibraryKind library;
};

std::vector<TiTechnique> TiAllTechniques() {
  std::vector<TiTechnique> all;
  for (TechniqueLibraryKind kind : {kTechniqueLibraryRenderer, kTechniqueLibrarySkeletonPbr}) {
    uint32_t count = 0;
    const TechniqueIdEntry* table = GetTechniqueIdTable(kind, &count);
    for (uint32_t i = 0; i < count; ++i) all.push_back({*table[i].id, table[i].name, kind});
  }
  return all;
}

bool TiEndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The pass value that a technique name's suffix stands for.
uint32_t TiPassOfName(const std::string& name) {
  static const std::pair<const char*, uint32_t> kSuffixes[] = {
      {"_PASSPREZ", 0x01},    {"_PASSSHADOW", 0x02},     {"_PASSLIGHTVS", 0x04},
      {"_PASSLIGHTPS", 0x08}, {"_PASSLIGHTUNLIT", 0x20},
  };
  for (const auto& s : kSuffixes) {
    if (TiEndsWith(name, s.first)) return s.second;
  }
  return 0;
}

TEST(TechniqueIdsTest, AllIdsAreDistinctAndListedOnce) {
  const std::vector<TiTechnique> all = TiAllTechniques();
  ASSERT_EQ(all.size(), 165u);
  std::set<uint64_t> ids;
  std::set<std::string> names;
  size_t renderer = 0;
  for (const TiTechnique& t : all) {
    EXPECT_TRUE(ids.insert(t.id).second) << t.name;
    EXPECT_TRUE(names.insert(t.name).second) << t.name;
    if (t.library == kTechniqueLibraryRenderer) ++renderer;
  }
  EXPECT_EQ(renderer, 160u);
}

// Every id carries the pass field of its name's suffix, the light field of
// its list, and nothing above bit 43; the members of one family share bits
// 0-31 and nothing else shares them.
TEST(TechniqueIdsTest, FieldsFollowNamesAndFamilies) {
  const std::vector<TiTechnique> all = TiAllTechniques();
  std::map<uint32_t, std::set<uint32_t>> lights_by_low;  // low 32 bits -> light fields seen
  for (const TiTechnique& t : all) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.id >> 44, 0u);
    EXPECT_EQ(TechniquePassOf(t.id), TiPassOfName(t.name));
    EXPECT_NE(static_cast<uint32_t>(t.id), 0u);
    lights_by_low[static_cast<uint32_t>(t.id)].insert(TechniqueLightOf(t.id));
    if (t.library == kTechniqueLibrarySkeletonPbr) {
      EXPECT_EQ(TechniqueLightOf(t.id), kTechniqueLightPbrPro);
    }
  }
  // 87 + 23 + 30 renderer families and 2 skeleton PBR families, each with
  // one light field.
  EXPECT_EQ(lights_by_low.size(), 142u);
  std::map<uint32_t, int> families_by_light;
  for (const auto& f : lights_by_low) {
    ASSERT_EQ(f.second.size(), 1u);
    ++families_by_light[*f.second.begin()];
  }
  EXPECT_EQ(families_by_light[0], 87);
  EXPECT_EQ(families_by_light[8], 23);
  EXPECT_EQ(families_by_light[4], 30);
  EXPECT_EQ(families_by_light[1], 2);
}

// Pass variants are found by replacing the pass field of the base id.
TEST(TechniqueIdsTest, PassVariantsOfBaseIds) {
  using namespace renderer_tech;
  struct Case {
    const char* what;
    uint64_t base;
    uint32_t pass;
    uint64_t expected;
  };
  const Case cases[] = {
      {"TECH_COLOR pre-pass", TECH_COLOR, 0x01, TECH_COLOR_PASSPREZ},
      {"TECH_COLOR itself", TECH_COLOR_PASSPREZ, 0x00, TECH_COLOR},
      {"building colour light pass", TECH_BUILD_COLOR, 0x08, TECH_BUILD_COLOR_PASSLIGHTPS},
      {"building colour pre-pass", TECH_BUILD_COLOR, 0x01, TECH_BUILD_COLOR_PASSPREZ},
      {"skinned PBR shadow", TECH_PIPELINE_SKELETON_UBO_PBR, 0x02, TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW},
      {"PBR-pro SH unlit", TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH, 0x20,
       TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTUNLIT},
      {"wall window per vertex", TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS, 0x04, TECH_WALL_WINDOW_LIGHT_PASSLIGHTVS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetTechniquePassField(c.base, static_cast<uint64_t>(c.pass) << 32), c.expected) << c.what;
  }
  // Lit base ids carry their light field, pass 0, and name no technique.
  const uint64_t lit_bases[] = {TECH_BUILD_COLOR, TECH_COLOR_LIGHT, TECH_PIPELINE_SKELETON_UBO_PBR_PRO};
  for (uint64_t base : lit_bases) {
    EXPECT_NE(TechniqueLightOf(base), 0u);
    EXPECT_EQ(TechniquePassOf(base), 0u);
    EXPECT_EQ(FindTechniqueName(base), nullptr);
  }
  EXPECT_EQ(TechniqueLightOf(TECH_BUILD_COLOR), kTechniqueLightFake);
  EXPECT_EQ(TechniqueLightOf(TECH_COLOR_LIGHT), kTechniqueLightDefault);
  EXPECT_STREQ(FindTechniqueName(TECH_COLOR), "TECH_COLOR");
  EXPECT_STREQ(FindTechniqueName(IMMERSIVE_MULTI_STYLE), "IMMERSIVE_MULTI_STYLE");
  EXPECT_STREQ(FindTechniqueName(TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS),
               "TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS");
}

TEST(TechniqueIdsTest, FieldSettersReplaceOnlyTheirField) {
  const uint64_t id = 0x0000012345678ABCull | (0x5ull << 40) | (0x77ull << 32);
  EXPECT_EQ(SetTechniquePassField(id, 0x08ull << 32), (id & ~0xFF00000000ull) | (0x08ull << 32));
  EXPECT_EQ(SetTechniquePassField(id, 0), id & ~0xFF00000000ull);
  EXPECT_EQ(SetTechniqueLightField(id, 0x1ull << 40), (id & ~0xF0000000000ull) | (0x1ull << 40));
  // Bits of the field outside its place are ignored.
  EXPECT_EQ(SetTechniquePassField(id, 0x08), id & ~0xFF00000000ull);
  EXPECT_EQ(TechniqueFamilyBase(renderer_tech::TECH_COLOR_PASSPREZ), renderer_tech::TECH_COLOR);
}

// The 14 block ids come from the same counter: distinct from each other
// and from every technique family.
TEST(TechniqueIdsTest, UniformBlockIdsStandApart) {
  std::set<uint32_t> lows;
  for (const TiTechnique& t : TiAllTechniques()) lows.insert(static_cast<uint32_t>(t.id));
  std::set<uint64_t> blocks;
  for (int32_t i = 0; i < kUniformBlockCount; ++i) {
    const uint64_t id = GetPipelineUniformBlockId(static_cast<PipelineUniformBlock>(i));
    SCOPED_TRACE(GetPipelineUniformBlockName(static_cast<PipelineUniformBlock>(i)));
    EXPECT_EQ(id >> 32, 0u);
    EXPECT_NE(id, UniformBlockDesc::kInvalidId);
    EXPECT_TRUE(blocks.insert(id).second);
    EXPECT_EQ(lows.count(static_cast<uint32_t>(id)), 0u);
  }
  EXPECT_EQ(renderer_tech::PipelineSHParams, GetPipelineUniformBlockId(kUniformBlockPipelineSHParams));
  EXPECT_EQ(renderer_tech::m_BoneMatrixBlock, GetPipelineUniformBlockId(kUniformBlockPbrBoneMatrix));
  EXPECT_EQ(GetPipelineUniformBlockId(kUniformBlockCount), UniformBlockDesc::kInvalidId);
}

}  // namespace
}  // namespace vitrel
