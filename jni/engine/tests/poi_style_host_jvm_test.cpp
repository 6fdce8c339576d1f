// The POI icon and text style table served by the Java text generator in a
// real Java VM: the library load installs the host service, and the
// process-wide table's first use asks Java for the custom style file.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "OrvoCommon/style/style_rule_cards.h"
#include "OrvoCommon/style/tests/style_rule_wire.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"

namespace {

// Builds a custom style file in memory, hands it to native code through a scripted Java text
// generator, and checks the tables that come out. The fixture loads the runtime, swaps the Java
// singleton for the scripted generator and puts the original back afterwards. Each test stores its
// bytes in the Java class before it first touches its process-wide table, because that first use
// is what asks Java for the file. One test reads the icon style table and the other the card
// rules, so neither depends on the other's load.
constexpr char kTextStyle[] = R"j({"style":"font-size:30;color:#FF8800;text-stroke:2 #FFFFFF;font-weight:bold"})j";

// Categories 19999 and 20000 over one styled record.
std::string StyleFileBytes() {
  // The lookup runs backwards through what is built here: a map's main and sub key lead to record
  // 1, the record to style wrap 1, and the wrap's card to property 1, which holds the JSON text.
  // If one of these ids stops matching, the chain breaks.
  CustomMapStyle::StyleContainer c;
  CustomMapStyle::Property* p = c.add_styleproperties();
  p->set_index(1);
  p->set_name("name");
  p->set_value(kTextStyle);
  CustomMapStyle::StyleWrap* wrap = c.add_styles();
  wrap->set_id(1);
  CustomMapStyle::Style* style = wrap->add_style();
  style->set_type(CustomMapStyle::StyleTypeCard);
  // Zooms 10 to 20 bound the style: the test finds it at 15 and gets null at 9.
  style->mutable_basestyle()->mutable_layout()->set_minzoom(10);
  style->mutable_basestyle()->mutable_layout()->set_maxzoom(20);
  style->mutable_cardpaint()->set_ruleid(1);
  CustomMapStyle::CardProperty* card = style->mutable_cardpaint()->add_cardproperty();
  card->set_key("poi");
  card->add_stylepropertyindexes(1);
  CustomMapStyle::StyleRecord* record = c.add_stylerecords();
  record->set_recordid(1);
  record->add_styleids(1);
  // Both keys share one record, so a different result for 20000 can come only from the key itself.
  for (int32_t mainKey : {19999, 20000}) {
    CustomMapStyle::StyleMap* map = c.add_stylemap();
    map->set_mainkey(mainKey);
    map->set_subkey(0);
    CustomMapStyle::StylePair* pair = map->add_stylepair();
    pair->set_state(0);
    pair->set_dim(CustomMapStyle::StyleDim2D);
    pair->set_recordid(1);
  }
  CustomMapStyle::StyleFile file;
  CustomMapStyle::StyleContainerWrap* container = file.add_styledatas();
  container->set_type(CustomMapStyle::StyleTypeCard);
  // The container travels as serialized bytes inside the outer file message, so it must be
  // complete before this line.
  container->set_contents(c.SerializeAsString());
  return file.SerializeAsString();
}

// Keeps JNI local references in its members, which stay valid only while the local frame pushed in
// SetUp is open.
class PoiStyleHostJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(32));
    scriptedClass_ = env_->FindClass("com/tessarin/base/hostkit/ScriptedTextGenerate");
    ASSERT_NE(nullptr, scriptedClass_);
    generatorClass_ = env_->FindClass("com/tessarin/base/qx/tarn/bean/NativeTextGenerate");
    ASSERT_NE(nullptr, generatorClass_);
    jmethodID get = env_->GetStaticMethodID(generatorClass_, "getInstance",
                                            "()Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate;");
    original_ = env_->CallStaticObjectMethod(generatorClass_, get);
    ASSERT_FALSE(env_->ExceptionCheck());
    Install(env_->NewObject(scriptedClass_, env_->GetMethodID(scriptedClass_, "<init>", "()V")));
  }
  void TearDown() override {
    // Must run before the frame is popped, since original_ and generatorClass_ are local
    // references of that frame.
    Install(original_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }
  void Install(jobject instance) {
    jmethodID set = env_->GetStaticMethodID(generatorClass_, "setInstance",
                                            "(Lcom/tessarin/base/qx/tarn/bean/NativeTextGenerate;)V");
    env_->CallStaticVoidMethod(generatorClass_, set, instance);
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  // Sets static fields of the scripted class. The bytes are copied into a Java array, so the
  // caller's string may go afterwards.
  void ServeStyleFile(const std::string& name, const std::string& bytes) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    env_->SetStaticObjectField(scriptedClass_, env_->GetStaticFieldID(scriptedClass_, "styleFile", "[B"), array);
    env_->SetStaticObjectField(scriptedClass_,
                               env_->GetStaticFieldID(scriptedClass_, "styleFileName", "Ljava/lang/String;"),
                               env_->NewStringUTF(name.c_str()));
  }

  jclass scriptedClass_ = nullptr;
  jclass generatorClass_ = nullptr;
  jobject original_ = nullptr;
};

TEST_F(PoiStyleHostJvmTest, TheStyleFileFromJavaFillsTheTable) {
  ASSERT_NE(GetGLHostIconSource(), nullptr);
  ServeStyleFile(orvo_common::kPoiStyleFileName, StyleFileBytes());
  const orvo_common::PoiIconStyleTable& table = orvo_common::poiIconStyleTable();
  // The file does hold 20000 with a valid record, yet the lookup must give null, while 19999 just
  // below it is found.
  EXPECT_EQ(orvo_common::findPoiIconStyle(table, 20000, 0), nullptr);
  std::shared_ptr<const orvo_common::PoiIconStyleEntry> entry = orvo_common::findPoiIconStyle(table, 19999, 0);
  ASSERT_NE(entry, nullptr);
  const orvo_common::PoiIconStyle* style = entry->styleAt(15);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->fontSize, 30);
  // Colours come out as 0xRRGGBB with no alpha byte: "#FF8800" gives 0xFF8800.
  EXPECT_EQ(style->textColor, 0xFF8800u);
  EXPECT_EQ(style->textStrokeColor, 0xFFFFFFu);
  EXPECT_EQ(style->bold, 1);
  EXPECT_EQ(entry->styleAt(9), nullptr);
  EXPECT_FALSE(env_->ExceptionCheck());
}

// The style-rule file from Java gives the process-wide card rules (loaded
// once, at first use).
TEST_F(PoiStyleHostJvmTest, TheStyleRuleFileFromJavaGivesTheCardRules) {
  ASSERT_NE(GetGLHostIconSource(), nullptr);
  // Both rules carry the id 77, so the lookup below also settles duplicates: the first one, 1001
  // with sub key 3, wins.
  const std::vector<uint8_t> bytes = orvo_common::testing::styleRuleFileBytes({{1001, 3, 77}, {2002, 4, 77}});
  // Building the string from iterators keeps zero bytes, where a C string would end at the first.
  ServeStyleFile(orvo_common::kStyleRuleFileName, std::string(bytes.begin(), bytes.end()));
  const orvo_common::StyleRuleFile& rules = orvo_common::styleRuleFile();
  ASSERT_EQ(rules.cardRules.size(), 2u);
  int32_t mainKey = 0;
  int32_t subKey = 0;
  ASSERT_TRUE(orvo_common::findCardRule(rules, orvo_common::kStyleRuleKindCard, 77, &mainKey, &subKey));
  EXPECT_EQ(mainKey, 1001);
  EXPECT_EQ(subKey, 3);
  EXPECT_FALSE(env_->ExceptionCheck());
}

}  // namespace
