/*
 * Checks how shader parameters are laid out, written and looked up, and who holds references to
 * passes, programs and bound objects. Small rows are turned into parameter blocks and added to
 * tables, either packed or with declared offsets, and the resulting offsets, bytes and dirty flags
 * are compared with worked values. The later tests build on such tables: stages sort blocks into
 * them, passes link to them, and compute passes take one from their program. Ownership is followed
 * through reference counts, where kRefCountBias means that one holder is left.
 */
#include "render/system/technique.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/system/shader.h"

namespace vitrel {
namespace {

// A pooled GPU object stand-in: bound textures and buffers are recycle objects.
class TechTestBoundObject : public RecycleObject {
 public:
  // There is no GPU object to free, so the tests can watch the reference count alone.
  void Destroy() override {}
};

// A block description from (type, name, count, declared offset) rows.
struct TechTestMember {
  // One of the shader parameter codes; a table treats a code it does not know as having no size.
  int32_t type;
  const char* name;
  // Number of array elements, 1 for a single value.
  uint16_t count;
  // Byte offset inside the block. It is used only by tables with an explicit layout; packed tables
  // work out their own.
  int32_t offset;
};

// Turns the rows into a block in the same order, so a row's position is also its member index in
// the first block of a table. Packed tests pass 0 as the size, because there the table sums the
// members itself.
ShaderParamBlock TechTestBlock(int32_t kind, uint32_t size, const std::vector<TechTestMember>& rows) {
  ShaderParamBlock block("TEST_PARA", kind);
  block.size = size;
  // The members must exist before the loop fills them by index.
  block.Resize(static_cast<uint32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    block.members[i].type = rows[i].type;
    block.members[i].name = rows[i].name;
    block.members[i].array_count = rows[i].count;
    block.members[i].offset = rows[i].offset;
  }
  return block;
}

// The smallest stage that can be created: it compiles nothing and counts as valid, leaving the
// inherited handling of tables to be tested.
class TechTestPixelShader : public PixelShader {
 public:
  GPUOperateResult Create(const char*, int32_t, ShaderCodeType, const char*) override { return 0; }
  bool IsValid() const override { return true; }
};

// --- parameter tables -----------------------------------------------------------------------

TEST(ShaderParameterTest, PackedLayoutSumsElementSizes) {
  // Members follow each other without padding: 4 bytes for f, 2 x 12 = 24 for v3, 48 for m3, 64
  // for m4 and 16 for i4, which gives 156. Textures and buffers take no bytes and are numbered
  // within their own kind, so tex1 gets index 1 and buf gets 0.
  ShaderParameter table(nullptr, kShaderSetOwn);
  ShaderParamBlock block = TechTestBlock(kShaderSetOwn, 0,
                                         {{kShaderParamFloat, "f", 1, 0},
                                          {kShaderParamTexture, "tex0", 1, 0},
                                          {kShaderParamVec3, "v3", 2, 0},
                                          {kShaderParamMat3, "m3", 1, 0},
                                          {kShaderParamBuffer, "buf", 1, 0},
                                          {kShaderParamMat4, "m4", 1, 0},
                                          {kShaderParamTexture, "tex1", 1, 0},
                                          {kShaderParamInt4, "i4", 1, 0},
                                          {77, "unknown", 3, 0}});
  // A buffer member carries the name and binding of its block, which the table has to copy along
  // with it.
  block.members[4].block_name = "Lights";
  block.members[4].binding = 3;
  ASSERT_TRUE(table.AddParameterBlock(block));

  struct Expect {
    uint16_t size;
    uint16_t offset;
    // Position among the textures or among the buffers, and -1 for members that hold plain data.
    int32_t object_index;
  };
  const Expect expect[] = {{4, 0, -1},   {0, 0, 0}, {24, 4, -1},   {48, 28, -1}, {0, 0, 0},
                           {64, 76, -1}, {0, 0, 1}, {16, 140, -1}, {0, 156, -1}};
  ASSERT_EQ(table.GetMemberCount(), 9u);
  for (uint32_t i = 0; i < 9; ++i) {
    const ShaderMember& m = table.GetMember(i);
    EXPECT_EQ(m.byte_size, expect[i].size) << m.name;
    // An offset has no meaning for a member without bytes, so only members with a size are
    // compared.
    if (m.byte_size != 0) {
      EXPECT_EQ(m.byte_offset, expect[i].offset) << m.name;
    }
    EXPECT_EQ(m.object_index, expect[i].object_index) << m.name;
  }
  EXPECT_EQ(table.GetMember(4).block_name, "Lights");
  EXPECT_EQ(table.GetMember(4).binding, 3u);
  EXPECT_EQ(table.GetDataSize(), 156u);
  EXPECT_EQ(table.GetTextureMemberCount(), 2u);
  EXPECT_EQ(table.GetBufferMemberCount(), 1u);
  // New storage is filled with 0x7F, not with zero. Other tests use this to recognize bytes that
  // were never written.
  for (uint32_t i = 0; i < table.GetDataSize(); ++i) ASSERT_EQ(table.GetData()[i], 0x7F) << i;
  EXPECT_EQ(table.FindMember("m4"), 5);
  EXPECT_EQ(table.FindMember("nothing"), -1);

  ShaderParamBlock empty("EMPTY", kShaderSetOwn);
  // A block without members is refused and leaves the table as it was.
  EXPECT_FALSE(table.AddParameterBlock(empty));
  EXPECT_EQ(table.GetMemberCount(), 9u);
}

// Lookups by name across blocks: whole names only (no prefix of a member,
// no member that is a prefix of the name), the first member of a repeated
// name, members of a block added later.
TEST(ShaderParameterTest, FindMemberMatchesWholeNamesAcrossBlocks) {
  // Indices continue across blocks: the first block has four members, so u_color in the second is
  // number 4. The repeated g_alpha at index 3 cannot be reached by name, because the first match
  // wins.
  ShaderParameter table(nullptr, kShaderSetOwn);
  ASSERT_TRUE(table.AddParameterBlock(TechTestBlock(kShaderSetOwn, 0,
                                                    {{kShaderParamFloat, "g_alpha", 1, 0},
                                                     {kShaderParamVec4, "g_alphaRatio", 1, 0},
                                                     {kShaderParamMat4, "g_mvp", 1, 0},
                                                     {kShaderParamFloat, "g_alpha", 1, 0}})));
  ASSERT_TRUE(table.AddParameterBlock(
      TechTestBlock(kShaderSetOwn, 0, {{kShaderParamVec4, "u_color", 1, 0}, {kShaderParamFloat, "", 1, 0}})));
  // An empty string is an ordinary name and finds member 5, while a null name finds nothing.
  const struct {
    const char* name;
    int32_t index;
  } cases[] = {{"g_alpha", 0}, {"g_alphaRatio", 1},   {"g_mvp", 2},  {"u_color", 4}, {"", 5},
               {"g_alph", -1}, {"g_alphaRatio2", -1}, {"g_MVP", -1}, {"u_colo", -1}, {nullptr, -1}};
  for (const auto& c : cases) {
    // Streaming a null char pointer is not allowed, so the failure message needs a replacement
    // text.
    EXPECT_EQ(table.FindMember(c.name), c.index) << (c.name != nullptr ? c.name : "(null)");
  }
}

TEST(ShaderParameterTest, ExplicitLayoutUsesDeclaredOffsetsAndSize) {
  ShaderParameter table(nullptr, kShaderSetOwn);
  // The layout mode is chosen before the first block is added, because offsets are fixed while a
  // block is being added.
  table.SetExplicitLayout(true);
  ASSERT_TRUE(table.AddParameterBlock(
      TechTestBlock(kShaderSetOwn, 96, {{kShaderParamVec4, "a", 1, 32}, {kShaderParamFloat, "b", 1, 0}})));
  // The declared offsets stand even against the order of the members; a packed table would have
  // given 0 and 16. The data size is the declared 96, although the two members need only 20 bytes.
  EXPECT_EQ(table.GetMember(0).byte_offset, 32);
  EXPECT_EQ(table.GetMember(1).byte_offset, 0);
  EXPECT_EQ(table.GetDataSize(), 96u);
}

// Each block runs in a child process that must end with the given text in its error output. The
// cases break one limit each: 32 bytes of members in 16, a member that ends at byte 64 of 32, and
// 1100 matrices of 64 bytes, whose 70,400 bytes pass the 65,535 that a 16-bit offset can reach.
TEST(ShaderParameterDeathTest, ExplicitBlockSmallerThanItsMembersStops) {
  // Declared size below the sum of the members.
  EXPECT_DEATH(
      {
        ShaderParameter table(nullptr, kShaderSetOwn);
        table.SetExplicitLayout(true);
        table.AddParameterBlock(
            TechTestBlock(kShaderSetOwn, 16, {{kShaderParamVec4, "a", 1, 0}, {kShaderParamVec4, "b", 1, 16}}));
      },
      "declared size");
  // Sum fits, but a member lies past the declared end.
  EXPECT_DEATH(
      {
        ShaderParameter table(nullptr, kShaderSetOwn);
        table.SetExplicitLayout(true);
        table.AddParameterBlock(TechTestBlock(kShaderSetOwn, 32, {{kShaderParamVec4, "a", 1, 48}}));
      },
      "declared size");
  // A packed table whose 16-bit offsets cannot address the data.
  EXPECT_DEATH(
      {
        ShaderParameter table(nullptr, kShaderSetOwn);
        table.AddParameterBlock(TechTestBlock(kShaderSetOwn, 0, {{kShaderParamMat4, "big", 1100, 0}}));
      },
      "exceed");
}

TEST(ShaderParameterTest, SetMemberCopiesOnlyChangedBytes) {
  ShaderParameter table(nullptr, kShaderSetOwn);
  ASSERT_TRUE(table.AddParameterBlock(
      TechTestBlock(kShaderSetOwn, 0, {{kShaderParamVec2, "a", 1, 0}, {kShaderParamFloat, "b", 1, 0}})));
  const float a[2] = {1.0f, 2.0f};
  // The stored bytes are still the 0x7F fill, so the first write counts as a change and marks the
  // table dirty.
  table.SetMember(0, a, sizeof a);
  EXPECT_TRUE(table.IsDirty());
  EXPECT_EQ(memcmp(table.GetMemberData(0), a, sizeof a), 0);

  table.ClearDirty();  // as after an upload
  table.SetMember(0, a, sizeof a);
  // In a packed table equal bytes are detected and leave both the table and the member unmarked,
  // which spares an upload.
  EXPECT_FALSE(table.IsDirty());
  EXPECT_EQ(table.GetMember(0).dirty, 0);

  // A longer source is cut at the member's size: the neighbour keeps its
  // bytes.
  const float longer[3] = {3.0f, 4.0f, 5.0f};
  // Member a holds 8 bytes and the source has 12. Without the cut the third float would land in b,
  // which starts at byte 8.
  table.SetMember(0, longer, sizeof longer);
  EXPECT_TRUE(table.IsDirty());
  EXPECT_EQ(memcmp(table.GetMemberData(0), longer, 8), 0);
  const uint8_t untouched[4] = {0x7F, 0x7F, 0x7F, 0x7F};
  EXPECT_EQ(memcmp(table.GetMemberData(1), untouched, 4), 0);

  // Out of range: nothing.
  table.ClearDirty();
  // The table has members 0 and 1, so 2 is the first index out of range.
  table.SetMember(2, a, sizeof a);
  EXPECT_FALSE(table.IsDirty());
}

// With an explicit layout each array element starts on a 16-byte boundary, while the caller's
// array stays tightly packed. The write must therefore copy element by element.
TEST(ShaderParameterTest, ExplicitArraysSpreadToSixteenByteStrides) {
  ShaderParameter table(nullptr, kShaderSetOwn);
  table.SetExplicitLayout(true);
  ASSERT_TRUE(table.AddParameterBlock(
      TechTestBlock(kShaderSetOwn, 128,
                    {{kShaderParamFloat, "f", 4, 0}, {kShaderParamVec3, "v", 2, 64}, {kShaderParamVec4, "w", 1, 96}})));
  const float f[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  table.SetMember(0, f, sizeof f);
  const float* data = reinterpret_cast<const float*>(table.GetData());
  // Element i lies at byte 16 x i, which is float 4 x i of the data.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i * 4], f[i]) << i;

  const float v[6] = {5, 6, 7, 8, 9, 10};
  table.SetMember(1, v, sizeof v);
  // Member v starts at byte 64, which is float 16, and its second vector at byte 80, which is
  // float 20. Float 19 between them belongs to neither.
  EXPECT_EQ(data[16], 5.0f);
  EXPECT_EQ(data[18], 7.0f);
  EXPECT_EQ(data[20], 8.0f);
  EXPECT_EQ(data[22], 10.0f);
  EXPECT_EQ(table.GetData()[19 * 4], 0x7F);  // padding left alone

  // Explicit layouts never compare: the same bytes dirty the table again.
  table.ClearDirty();
  table.SetMember(0, f, sizeof f);
  // A caller that sets the same array each frame through an explicit layout therefore causes an
  // upload each time.
  EXPECT_TRUE(table.IsDirty());

  // An array member that would spread past the block stops at its end.
  ShaderParameter tight(nullptr, kShaderSetOwn);
  tight.SetExplicitLayout(true);
  ASSERT_TRUE(tight.AddParameterBlock(TechTestBlock(kShaderSetOwn, 20, {{kShaderParamFloat, "f", 4, 0}})));
  // The declared 20 bytes cover the 16 bytes of plain floats, so the block is accepted. Spread
  // out, element 1 would take the slot from byte 16 to 31, past the end, so only element 0 is
  // written.
  tight.SetMember(0, f, sizeof f);
  EXPECT_EQ(reinterpret_cast<const float*>(tight.GetData())[0], 1.0f);
  EXPECT_EQ(tight.GetData()[16], 0x7F);
}

// A texture member has no bytes in the data; its object is bound through SetBoundTexture. Writing
// a value to it is treated as a programming error and ends the process.
TEST(ShaderParameterDeathTest, WritingATextureMemberStops) {
  EXPECT_DEATH(
      {
        ShaderParameter table(nullptr, kShaderSetOwn);
        table.AddParameterBlock(TechTestBlock(kShaderSetOwn, 0, {{kShaderParamTexture, "tex", 1, 0}}));
        const int value = 1;
        table.SetMember(0, &value, sizeof value);
      },
      "texture member");
}

TEST(ShaderParameterTest, TextureSlotsSplitByKind) {
  ShaderParameter table(nullptr, kShaderSetOwn);
  ShaderTextureTable tex("T_TEX", kShaderSetOwn);
  // Kinds 0 and 1 go to the texture slots, 2 and 3 to lists of their own, and 9 is dropped without
  // making the call fail.
  for (int32_t kind : {0, 2, 1, 3, 9, 3}) {
    ShaderTextureEntry e;
    e.texture_name = "t" + std::to_string(kind);
    e.slot_kind = kind;
    tex.entries.push_back(e);
  }
  EXPECT_TRUE(table.AddTextureSlots(tex));
  ASSERT_EQ(table.GetTextureSlotCount(), 2u);
  EXPECT_EQ(table.GetTextureSlots()[1].texture_name, "t1");
  // The slot number counts within the texture slots: t1 is third in the source but second among
  // the accepted textures, so it gets 1.
  EXPECT_EQ(table.GetTextureSlots()[1].slot, 1);
  EXPECT_EQ(table.GetSlots2().size(), 1u);
  EXPECT_EQ(table.GetSlots3().size(), 2u);
  EXPECT_EQ(table.GetSlot3Records().size(), 6u);
}

TEST(ShaderParameterTest, BoundObjectsHoldAReferenceUntilReleased) {
  ShaderParameter table(nullptr, kShaderSetOwn);
  table.AddParameterBlock(TechTestBlock(kShaderSetOwn, 0, {{kShaderParamTexture, "tex", 1, 0}}));
  RecycleObject* texture = new TechTestBoundObject();
  table.SetBoundTexture(0, texture);
  // Had this call taken a reference, nothing would ever release it, so the count below must show
  // only one binding.
  table.SetBoundTexture(5, texture);  // no such member
  EXPECT_EQ(texture->GetRefCount(), kRefCountBias + 1);
  EXPECT_EQ(table.GetBoundTexture(0), texture);
  table.ReleaseBoundObjects();
  EXPECT_EQ(texture->GetRefCount(), kRefCountBias);
  EXPECT_EQ(table.GetBoundTexture(0), nullptr);
  // Bound again so that two tables hold the texture at once, each with its own reference.
  table.SetBoundTexture(0, texture);
  {
    // The table's destructor lets go as well.
    ShaderParameter other(nullptr, kShaderSetOwn);
    other.AddParameterBlock(TechTestBlock(kShaderSetOwn, 0, {{kShaderParamTexture, "tex", 1, 0}}));
    other.SetBoundTexture(0, texture);
    EXPECT_EQ(texture->GetRefCount(), kRefCountBias + 2);
  }
  // Only the reference of the inner table is gone; the binding in the outer one is untouched by
  // it.
  EXPECT_EQ(texture->GetRefCount(), kRefCountBias + 1);
  table.ReleaseBoundObjects();
  // Gives up the creator's reference, the last one after the table has let go.
  texture->Release();
}

TEST(ShaderStageTest, BlocksGoToTheTableOfTheirKind) {
  TechTestPixelShader* stage = new TechTestPixelShader();
  // The layout mode is set on the stage before it has tables. Each table is made when the first
  // block of its kind arrives and must then take the mode over.
  stage->SetExplicitLayout(true);
  EXPECT_FALSE(stage->AddParameterBlock(ShaderParamBlock("EMPTY", kShaderSetOwn)));
  // A refused block must not leave an empty table behind, since callers read null as having no
  // parameters of that kind.
  EXPECT_EQ(stage->GetParameter(kShaderSetOwn), nullptr);
  EXPECT_TRUE(stage->AddParameterBlock(TechTestBlock(kShaderSetPipeline, 16, {{kShaderParamVec4, "p", 1, 0}})));
  ShaderParameter* pipeline = stage->GetParameter(kShaderSetPipeline);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_TRUE(pipeline->IsExplicitLayout());
  // A table made by a stage points back to it, unlike the free-standing tables in the other tests,
  // which are given null.
  EXPECT_EQ(pipeline->GetOwner(), stage);
  EXPECT_EQ(stage->GetParameter(kShaderSetOwn), nullptr);
  stage->Release();
}

// --- techniques and passes ------------------------------------------------------------------------

TEST(TechniqueTest, AddPassReplacesOrKeepsByName) {
  Technique* t = new Technique();
  EXPECT_EQ(t->GetId(), -1);
  TechniquePass* a = new TechniquePass("PassA");
  TechniquePass* b = new TechniquePass("PassB");
  // The raw-pointer form takes over the creator's reference instead of adding one, so the test
  // does not release a or b itself. The result is the position of the pass.
  EXPECT_EQ(t->AddPass(a, true), 0);
  EXPECT_EQ(t->AddPass(b, false), 1);
  EXPECT_EQ(b->GetField(), -1);

  // An extra reference keeps the pass alive after the technique drops it, so that its count can
  // still be read.
  a->AddRef();  // watch it
  TechniquePass* a2 = new TechniquePass("PassA");
  a2->AddRef();
  // The name is taken and replacing is off, so the old position is returned and the reference
  // handed in is released. Only the watching reference on a2 is left.
  EXPECT_EQ(t->AddPass(a2, false), 0);  // kept: a2 handed back to nobody
  EXPECT_EQ(t->GetPass(0), a);
  EXPECT_EQ(a2->GetRefCount(), kRefCountBias);

  // This passes on the watching reference of a2, which then belongs to the technique. The new pass
  // takes the place of the old one, so the number of passes stays at 2.
  EXPECT_EQ(t->AddPass(a2, true), 0);  // replaced: a loses the technique's reference
  EXPECT_EQ(t->GetPass(0), a2);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  EXPECT_EQ(t->GetPassCount(), 2u);
  EXPECT_EQ(t->AddPass(nullptr, true), -1);
  EXPECT_EQ(t->GetPass(2), nullptr);

  // Destroys the technique along with a2 and b. The replaced pass is no longer listed, so its
  // count does not change.
  t->Release();
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  a->Release();
}

// With a smart pointer the caller keeps its reference and the technique adds one, in contrast to
// the raw-pointer form. Mixing up the two would either leak a pass or release it twice.
TEST(TechniqueTest, AddPassOfAHeldPassTakesAReferenceOfItsOwn) {
  SmartPtr<Technique> t = MakeSmart<Technique>();
  SmartPtr<TechniquePass> a = MakeSmart<TechniquePass>("PassA");
  EXPECT_EQ(t->AddPass(a, true), 0);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
  // Adding the listed pass again with replace on must not release it as the old pass or count it
  // twice.
  EXPECT_EQ(t->AddPass(a, true), 0);  // listed already: no second reference
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
  SmartPtr<TechniquePass> other = MakeSmart<TechniquePass>("PassA");
  EXPECT_EQ(t->AddPass(other, false), 0);  // kept: `other` stays the caller's alone
  EXPECT_EQ(other->GetRefCount(), kRefCountBias);
  EXPECT_EQ(t->AddPass(other, true), 0);  // replaced: `a` loses the technique's reference
  EXPECT_EQ(t->GetPass(0), other.Get());
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  // Destroys the technique, which gives back its reference to the listed pass and leaves the
  // caller's.
  t.Reset();
  EXPECT_EQ(other->GetRefCount(), kRefCountBias);
}

TEST(TechniqueTest, PassLinksAndSamplers) {
  TechniquePass* pass = new TechniquePass("PassX");
  EXPECT_EQ(pass->GetStageParameter(0), nullptr);
  EXPECT_EQ(pass->GetStageParameter(1), nullptr);
  ShaderParameter table(nullptr, kShaderSetOwn);
  // The table lives on the stack, so the pass may only point to it and must not delete it. Stage
  // indices are 0 and 1; any other is ignored when set and gives null when read.
  pass->SetStageParameter(1, &table);
  pass->SetStageParameter(2, &table);  // ignored
  EXPECT_EQ(pass->GetStageParameter(1), &table);
  EXPECT_EQ(pass->GetStageParameter(2), nullptr);
  // The first entry is a made-up address used for comparison only. The test works because the pass
  // stores and returns sampler pointers without touching the objects.
  SamplerState* samplers[2] = {reinterpret_cast<SamplerState*>(0x10), nullptr};
  pass->SetSamplerStates(samplers, 2);
  EXPECT_EQ(pass->GetSamplerCount(), 2u);
  EXPECT_EQ(pass->GetSamplerState(0), samplers[0]);
  EXPECT_EQ(pass->GetSamplerState(2), nullptr);
  pass->Release();
}

TEST(UniformBlockDescTest, SettersFillMembers) {
  UniformBlockDesc none;
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.size, 0u);
  // The second argument is the block size; a default description has size 0 and counts as invalid.
  UniformBlockDesc desc(9, 96);
  EXPECT_TRUE(desc.IsValid());
  desc.Resize(6);
  desc.SetInt(0, 0);
  desc.SetFloat(1, 4);
  desc.SetVec2(2, 8);
  desc.SetVec3(3, 16);
  desc.SetVec4(4, 32, 2);
  // The optional third argument is the array count. Two vectors of 16 bytes from offset 32 end at
  // 64, where the matrix begins.
  desc.SetMat4(5, 64);
  desc.SetMat4(6, 128);  // no such member
  // The codes are spelled out as numbers, so a change to a constant's value is noticed here even
  // if the setters follow it.
  const int32_t types[] = {1281, 513, 514, 515, 516, 2564};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(desc.members[i].type, types[i]) << i;
  EXPECT_EQ(desc.members[4].count, 2);
  EXPECT_EQ(desc.members[3].offset, 16);
}

// --- compute passes ---------------------------------------------------------------------------------

class TechTestComputeShader : public ComputeShader {
 public:
  GPUOperateResult Create(const char*, int32_t, ShaderCodeType, const char*) override { return 0; }
  bool IsValid() const override { return true; }
};

// Lets a test choose the validity freely, so that the same stage can be tried behind a usable and
// an unusable program.
class TechTestComputeProgram : public ComputeProgram {
 public:
  explicit TechTestComputeProgram(bool valid) : ComputeProgram(nullptr), valid_(valid) {}
  GPUOperateResult Create(ComputeShader* shader) override {
    // The pass reaches the stage's table and slots through this pointer, so Create must run before
    // a pass is built on the program.
    compute_shader_ = shader;
    return 0;
  }
  bool IsValid() const override { return valid_; }

 private:
  bool valid_;
};

TEST(ComputePassTest, TakesTheStageTableAndResetReleasesBindings) {
  TechTestComputeShader* stage = new TechTestComputeShader();
  ShaderTextureTable tex("C_TEX", kShaderSetOwn);
  tex.entries.resize(2);
  stage->AddTextureSlots(tex);
  stage->AddParameterBlock(TechTestBlock(kShaderSetOwn, 0, {{kShaderParamTexture, "img", 1, 0}}));
  TechTestComputeProgram* program = new TechTestComputeProgram(true);
  program->Create(stage);

  ComputePass* pass = new ComputePass("PassCOMP", program);
  // The pass uses the stage's own table, not a copy. Values or textures set through the pass are
  // therefore seen by every user of that stage.
  EXPECT_EQ(pass->GetParameter(), stage->GetParameter(kShaderSetOwn));
  ASSERT_EQ(pass->GetSlotCount(), 2u);
  RecycleObject* texture = new TechTestBoundObject();
  pass->SetTexture(1, texture);
  pass->SetTexture(2, texture);  // no such slot
  pass->GetParameter()->SetBoundTexture(0, texture);
  // The two references come from two places, slot 1 of the pass and member 0 of the shared table.
  // The call for slot 2 added none, as only slots 0 and 1 exist.
  EXPECT_EQ(texture->GetRefCount(), kRefCountBias + 2);
  // Clears both the slots and the textures bound in the stage's table, which brings the count back
  // to the creator's reference.
  pass->Reset();
  EXPECT_EQ(texture->GetRefCount(), kRefCountBias);
  EXPECT_EQ(pass->GetTexture(1), nullptr);
  pass->SetTexture(0, texture);
  pass->Release();  // the destructor lets go too
  EXPECT_EQ(texture->GetRefCount(), kRefCountBias);

  // An invalid program gives no table and no slots.
  TechTestComputeProgram* invalid = new TechTestComputeProgram(false);
  // The stage is the same as before, so only the program's validity can explain the missing table
  // and slots.
  invalid->Create(stage);
  ComputePass* empty = new ComputePass("PassBAD", invalid);
  EXPECT_EQ(empty->GetParameter(), nullptr);
  EXPECT_EQ(empty->GetSlotCount(), 0u);
  // Reset has to cope with a pass that has no table.
  empty->Reset();
  empty->Release();

  texture->Release();
  invalid->Release();
  program->Release();
  stage->Release();
}

// --- libraries ------------------------------------------------------------------------------------------

class TechTestLibrary : public TechniqueLibrary {
 public:
  // Gives the test a way to run the inherited Initialize; the id is not used.
  void CreateTechnique(uint64_t) override { Initialize(); }
};

TEST(TechniqueLibraryTest, InitializeCopiesTheLanguageLevelOnce) {
  // Ids come from one counter that other code may have advanced already, so the test compares two
  // neighbouring values and not fixed ones.
  const uint32_t first = NextUniqueId();
  EXPECT_EQ(NextUniqueId(), first + 1);
  TechTestLibrary* lib = new TechTestLibrary();
  // Building a library does not draw an id, so it stays 0.
  EXPECT_EQ(lib->GetLibraryId(), 0u);
  EXPECT_FALSE(lib->IsInitialized());
  EXPECT_EQ(lib->GetLanguageLevel(), 2);
  lib->CreateTechnique(1);  // no render system yet: the level stays
  EXPECT_TRUE(lib->IsInitialized());
  EXPECT_EQ(lib->GetLanguageLevel(), 2);
  // The block is handed over to the library's data, and the test keeps no pointer with which to
  // delete it.
  lib->GetData().blocks.emplace_back(new ShaderParamBlock("KEPT", kShaderSetOwn));
  lib->Release();
}

}  // namespace
}  // namespace vitrel
