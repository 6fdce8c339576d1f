// Effect files read from memory: the container by version, name tables,
// the node tree, and files that end early or break a limit.
#include "particle/runtime/effect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace {

using test::EffectFile;
using test::TreeNode;
using test::WriteEffect;

class EffectFileTexture : public vitrel::RefCounted {};

// Stands in for disk loading: it notes the path of each request and makes a new texture object
// each time, so two equal texture pointers in a test mean one shared texture, not two loads of the
// same name.
class EffectFileTextureLoader : public TextureLoader {
 public:
  explicit EffectFileTextureLoader(std::vector<std::u16string>* loads) : loads_(loads) {}
  TextureRef Load(const char16_t* path) override {
    loads_->push_back(path);
    return vitrel::MakeSmart<EffectFileTexture>();
  }
  void Unload(const TextureRef&) override {}

 private:
  // Not owned. The caller's vector must outlive the loader, and with it the settings that hold the
  // loader.
  std::vector<std::u16string>* loads_;
};

// Loads from a copy of exactly the file's size, so that ASan sees overruns.
EffectRef Load(const std::string& bytes, EffectSettingsRef settings = CreateEffectSettings(),
               const std::u16string* path = nullptr, float magnification = 1.0f) {
  // The bytes move to a vector because a string's buffer has a terminator and may have spare room,
  // where a short overrun would go unnoticed.
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  return LoadEffect(std::move(settings), exact.data(), exact.size(), path, magnification, 0);
}

TEST(EffectTest, TheContainerFollowsTheVersion) {
  struct Case {
    int32_t version;
    float magnification;
    int32_t seed;
    int32_t layers;
  } cases[] = {
      {0, 1.0f, -1, 0},  // no magnification, seed or layers
      {8, 2.0f, -1, 0},
      {10, 2.0f, -1, 0},
      {13, 2.0f, 7, 2},
  };
  for (const Case& c : cases) {
    EffectFile f;
    f.version = c.version;
    // The writer gets the same content for each version; the table above says what a reader of
    // that version should get out of it.
    f.magnification = 2.0f;
    f.colourImages = {u"a.png", u"b.png"};
    f.normalImages = {u"n.png"};
    f.models = {u"m.efkmodel"};
    const EffectRef effect = Load(WriteEffect(f), CreateEffectSettings(), nullptr, 1.5f);
    ASSERT_TRUE(effect) << c.version;
    EXPECT_EQ(effect->GetVersion(), c.version);
    // The file's magnification multiplies the caller's: version 8 gives 2 * 1.5 = 3, while version
    // 0 counts as 1 and gives 1.5.
    EXPECT_FLOAT_EQ(effect->GetMagnification(), c.magnification * 1.5f) << c.version;
    EXPECT_EQ(effect->GetRandomSeed(), c.seed) << c.version;
    EXPECT_EQ(effect->GetLayerCount(), c.layers) << c.version;
    EXPECT_EQ(effect->GetColourImageCount(), 2);
    EXPECT_EQ(effect->GetNormalImageCount(), c.version >= kVersionImageKinds ? 1 : 0) << c.version;
    EXPECT_EQ(effect->GetModelCount(), c.version >= kVersionModelTable ? 1 : 0) << c.version;
    ASSERT_TRUE(effect->GetRoot());
    EXPECT_EQ(effect->GetRoot()->GetKind(), kNodeRoot);
  }
}

TEST(EffectTest, NameTablesAndImagesOfOlderVersions) {
  // Two names of one and two letters: 4 + (4 + 2 * 2) + (4 + 3 * 2) bytes.
  std::string table;
  bmd::ByteWriter w(&table);
  test::WriteNameTable(w, {u"a", u"bc"});
  // Each name takes one unit more than its letters, so the sum is 4 + 8 + 10 = 22.
  EXPECT_EQ(table.size(), 22u);

  EffectFile f;
  f.version = 8;
  f.colourImages = {u"a.png", u"tex/b.png"};
  // Declared before the settings so that it is destroyed after the loader that points to it.
  std::vector<std::u16string> loads;
  EffectSettingsRef settings = CreateEffectSettings();
  settings->SetTextureLoader(std::make_unique<EffectFileTextureLoader>(&loads));
  const std::u16string base = u"fx";
  const EffectRef effect = Load(WriteEffect(f), settings, &base);
  ASSERT_TRUE(effect);
  // Comparing the whole list also checks the order and that each name is requested just once, with
  // no second request for the normal images.
  EXPECT_EQ(loads, (std::vector<std::u16string>{u"fx/a.png", u"fx/tex/b.png"}));
  EXPECT_EQ(effect->resources().colourImages.names[1], u"tex/b.png");
  // Before version 9 the normal image is the colour image.
  EXPECT_TRUE(effect->GetNormalImage(1));
  EXPECT_EQ(effect->GetNormalImage(1), effect->GetColourImage(1));
  // Two images are loaded, so 2 is the first index past the end; indices out of range on either
  // side give null.
  EXPECT_EQ(effect->GetColourImage(2), nullptr);
  EXPECT_EQ(effect->GetColourImage(-1), nullptr);
  EXPECT_EQ(effect->GetBasePath(), base);
}

TEST(EffectTest, TheNodeTreeIsReadDepthFirst) {
  EffectFile f;
  TreeNode carrier;
  carrier.record.translation = Vector3{1, 2, 3};
  TreeNode grandChild;
  grandChild.record.translation = Vector3{4, 5, 6};
  // Children are stored by value, so a node must be complete before it is added: the grandchild
  // here, then the carrier in the root's list below.
  carrier.children.push_back(grandChild);
  f.root.children = {carrier, TreeNode()};
  f.magnification = 2.0f;
  const EffectRef effect = Load(WriteEffect(f));
  ASSERT_TRUE(effect);
  EmitterNode* root = effect->GetRoot();
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(root->GetChild(2), nullptr);
  EXPECT_EQ(root->GetChild(-1), nullptr);
  EmitterNode* child = root->GetChild(0);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->GetKind(), kNodeEmitter);
  EXPECT_EQ(child->GetEffect(), effect.Get());
  EXPECT_FLOAT_EQ(child->params.translation.fixed.z, 6.0f);  // magnified
  ASSERT_EQ(child->GetChildCount(), 1);
  // 4 * 2 = 8: the magnification applies once to each node and does not build up with depth, which
  // would give 16.
  EXPECT_FLOAT_EQ(child->GetChild(0)->params.translation.fixed.x, 8.0f);
  // The grandchild lies between the two children in the file; had it been taken for a child of the
  // root, the counts here and above would differ.
  EXPECT_EQ(root->GetChild(1)->GetChildCount(), 0);

  // A root alone.
  EffectFile alone;
  const EffectRef single = Load(WriteEffect(alone));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->GetRoot()->GetChildCount(), 0);
}

TEST(EffectTest, FadeAlphaAndRenderCommonOfANode) {
  EmitterNode node(nullptr);
  RenderCommon& r = node.params.renderCommon;
  r.fadeInKind = kFadeOn;
  r.fadeIn.length = 30;
  // With these coefficients the fade is linear: 15 of 30 gives 0.5, and times past the length stay
  // at 1.
  r.fadeIn.easing = EasingCoefficients{0, 0, 1};
  struct Case {
    float t, life, alpha;
  } cases[] = {{0, 100, 0}, {15, 100, 0.5f}, {30, 100, 1}, {60, 100, 1}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(node.GetFadeAlpha(FadeTimes{c.t, c.life}), c.alpha) << c.t;
  r.fadeOutKind = kFadeOn;
  r.fadeOut.length = 10;
  r.fadeOut.easing = EasingCoefficients{0, 0, 1};
  // Five units of life are left out of a fade of 10, and the fade in is long over.
  EXPECT_FLOAT_EQ(node.GetFadeAlpha(FadeTimes{95, 100}), 0.5f);
  // The two fades multiply: 15 / 30 = 0.5 in, (20 - 15) / 10 = 0.5 out, together 0.25.
  EXPECT_FLOAT_EQ(node.GetFadeAlpha(FadeTimes{15, 20}), 0.25f);  // both at once
  r.fadeOut.length = 0;
  EXPECT_FLOAT_EQ(node.GetFadeAlpha(FadeTimes{50, 20}), 1.0f);  // no length, no fade, no NaN

  // Node option 1 keeps distortion off.
  RenderCommonValues v;
  v.textureIndex = 3;
  v.distortion = true;
  v.distortionIntensity = 2;
  node.nodeOption = kNodeOptionPlain;
  node.SetRenderCommon(v);
  // The option drops the distortion alone; the other values still come through.
  EXPECT_EQ(node.GetRenderCommon().textureIndex, 3);
  EXPECT_FALSE(node.GetRenderCommon().distortion);
}

TEST(EffectTest, BrokenFilesLoadAsNull) {
  EffectFile f;
  f.colourImages = {u"a.png"};
  f.root.children = {TreeNode(), TreeNode()};
  const std::string good = WriteEffect(f);
  // The undamaged bytes must load, or the failures expected below would prove nothing.
  ASSERT_TRUE(Load(good));
  // Every truncation fails, reading nothing past its end.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(Load(good.substr(0, n))) << n;

  // Overwrites four bytes, lowest first, in a copy, so each case starts from the good file. The
  // cast to unsigned keeps the shifts well defined for negative values: -2 becomes FE FF FF FF.
  auto patched = [&](size_t at, int32_t value) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return s;
  };
  std::string magic = good;
  magic[0] = 'X';
  EXPECT_FALSE(Load(magic));
  // At four bytes or more per name this count needs at least 2^31 bytes, which no longer fits in
  // an int32_t, so a size check done in 32 bits could wrap and let it pass.
  EXPECT_FALSE(Load(patched(8, 1 << 29))) << "name count beyond the bytes";
  EXPECT_FALSE(Load(patched(12, 1 << 29))) << "name length beyond the bytes";
  EXPECT_FALSE(Load(patched(12, -2))) << "negative name length";

  // A kind outside the table rejects the file; so do counts beyond the
  // bytes left and trees nested deeper than the limit.
  EffectFile alone;
  const std::string single = WriteEffect(alone);
  std::string badKind = single;
  // A file with a lone root ends in the root's kind and its child count, four bytes each; this
  // changes the lowest byte of the kind.
  badKind[single.size() - 8] = 1;
  EXPECT_FALSE(Load(badKind));
  std::string manyChildren = single;
  // Promises 100 children where no bytes follow.
  manyChildren[single.size() - 4] = 100;
  EXPECT_FALSE(Load(manyChildren));
  std::string deep = single.substr(0, single.size() - 8);
  bmd::ByteWriter w(&deep);
  // Replaces the root with a chain of nodes holding one child each. Root nodes serve because they
  // take just a kind and a count, with no record.
  for (int32_t i = 0; i <= kMaxNodeDepth + 1; ++i) {
    w.I32(kNodeRoot);
    w.I32(1);
  }
  // A childless node closes the chain, so the file is complete and its depth is what must reject
  // it.
  w.I32(kNodeRoot);
  w.I32(0);
  EXPECT_FALSE(Load(deep));
  // A null pointer must be refused even when the size claims there are bytes to read.
  EXPECT_FALSE(LoadEffect(CreateEffectSettings(), nullptr, 10, nullptr, 1, 0));
}

TEST(EffectTest, DirectoryOfTakesThePartBeforeTheLastSeparator) {
  EXPECT_EQ(DirectoryOf(u"a/b/c.efk"), u"a/b");
  // Either slash separates, the last one of any sort wins, and those before it stay as written.
  EXPECT_EQ(DirectoryOf(u"a\\b/c\\d.efk"), u"a\\b/c");
  EXPECT_EQ(DirectoryOf(u"c.efk"), u"");
}

}  // namespace
}  // namespace particle
