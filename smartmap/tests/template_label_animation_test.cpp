// Template animations converted into label animations: the parameter
// block by type, defaults of missing names and the refused types.
#include "smartmap/animation/template_label_animation.h"

#include <gtest/gtest.h>

#include "smartmap/animation/json_animation_parser.h"

namespace smartmap {
namespace {

// The timing fields get values that differ from one another, so a timing value landing in the
// wrong slot of the converted block shows up in the comparisons below.
vitrel::SmartPtr<CZvSmartMapAnimationData> Template(int32_t kind) {
  auto animation = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  animation->m_nAnimKind = kind;
  animation->m_strName = "pop";
  animation->m_nDuration = 300;
  animation->m_nStartOffset = 1;
  animation->m_nRepeatCount = 2;
  animation->m_nDelay = 3;
  animation->m_nRepeatMode = 4;
  animation->m_nCurve = 6;
  animation->m_nFillMode = 2;
  return animation;
}

TEST(TemplateLabelAnimationTest, PopInScalesFromItsStartAtFullAlpha) {
  auto pop = Template(kTemplateAnimationPopIn);
  pop->setParam("fromScale", 0.9);
  pop->setParam("toScale", 1.0);
  // No alpha parameter is set on this template, so the two alpha checks below cover the default of
  // 1.
  auto animation = BuildTemplateLabelAnimation(pop);
  ASSERT_TRUE(animation);
  EXPECT_TRUE(animation->initialised());
  EXPECT_FLOAT_EQ(0.9f, animation->fromScale());
  EXPECT_FLOAT_EQ(1.0f, animation->toScale());
  EXPECT_FLOAT_EQ(1.0f, animation->fromAlpha());
  EXPECT_FLOAT_EQ(1.0f, animation->toAlpha());
  const TemplateLabelAnimationParams& params = animation->params();
  // The timing block is ordered duration, start offset, repeat count, delay, repeat mode, which is
  // why 300 comes first and the repeat mode's 4 last.
  EXPECT_EQ((std::vector<int32_t>{300, 1, 2, 3, 4}), std::vector<int32_t>(params.timing, params.timing + 5));
  EXPECT_EQ(kTemplateLabelFrameRate, params.frameRate);
  // The config's first value comes from the curve (6) and its third from the fill mode (2).
  EXPECT_EQ(6, animation->config().first);
  EXPECT_EQ(kTemplateAnimationPopIn, animation->config().type);
  EXPECT_EQ(2, animation->config().third);
  EXPECT_EQ("pop", animation->config().name);
}

TEST(TemplateLabelAnimationTest, ValuesAndTranslationsTakeTheirNamedParameters) {
  auto fade = Template(kTemplateAnimationValue);
  fade->setParam("toAlpha", 0.25);
  auto animation = BuildTemplateLabelAnimation(fade);
  ASSERT_TRUE(animation);
  // Only toAlpha was named, so the start falls back to 1 and the fade runs from 1 to 0.25.
  EXPECT_FLOAT_EQ(1.0f, animation->fromAlpha());
  EXPECT_FLOAT_EQ(0.25f, animation->toAlpha());

  auto move = Template(kTemplateAnimationTranslate);
  move->setParam("fromPosX", 1.5);
  move->setParam("fromPosY", 2.5);
  move->setParam("toPosX", 3.5);
  animation = BuildTemplateLabelAnimation(move);
  ASSERT_TRUE(animation);
  EXPECT_TRUE(animation->isTranslation());
  const double* t = animation->params().translate;
  // Three start values are followed by three end values. Just 1.5, 2.5 and 3.5 were named, and the
  // remaining slots must read 0.
  EXPECT_EQ((std::vector<double>{1.5, 2.5, 0.0, 3.5, 0.0, 0.0}), std::vector<double>(t, t + 6));
}

TEST(TemplateLabelAnimationTest, OtherTypesGiveNoAnimation) {
  // An unsupported kind yields a null animation even though the other template fields are filled
  // in.
  for (int32_t kind : {1001, 0, 3000}) EXPECT_FALSE(BuildTemplateLabelAnimation(Template(kind))) << kind;
  // A null template is valid input and also gives null.
  EXPECT_FALSE(BuildTemplateLabelAnimation(vitrel::SmartPtr<CZvSmartMapAnimationData>()));
}

}  // namespace
}  // namespace smartmap
