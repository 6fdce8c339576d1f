// The parse flow of the model entity base: data kept once, parsed by the
// entity's parser on its update, the result in the resource's state.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "model/model_entity.h"
#include "model/model_parser.h"
#include "model/model_parser_param.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/tests/render_system_stub.h"

namespace {

// Stands in for a real parser and records what the entity hands over, so a test can check the
// number of parses, the bytes and the options after the update has returned.
class CountingParser : public vitrel::Parser {
 public:
  explicit CountingParser(bool succeed) : succeed_(succeed) {}
  void* DoParse(vitrel::ParserParameter* param) override {
    ++calls;
    seen.assign(param->bytes, param->bytes + param->byte_count);
    // The auxiliary pointer is untyped, so the cast holds only while the caller passes a
    // ModelParserParam there. The options are copied by value and can be read after the call.
    if (param->auxiliary != nullptr) options = *static_cast<md::ModelParserParam*>(param->auxiliary);
    // A non-null result counts as a successful parse; null is what drives the entity to
    // kModelResourceParseFailed.
    return succeed_ ? param->resource : nullptr;
  }
  int calls = 0;
  std::vector<uint8_t> seen;
  md::ModelParserParam options;

 private:
  bool succeed_;
};

class Target : public vitrel::GraphicsResource {};

// An entity kind whose parser is given by the test.
class ParsingEntity : public renderer::ModelEntity {
 public:
  explicit ParsingEntity(CountingParser* parser) : parser_(parser) {}
  // Hands out the same parser on every call, so its count adds up over repeated updates.
  vitrel::SmartPtr<vitrel::Parser> CreateParser() override { return parser_; }

 private:
  vitrel::SmartPtr<vitrel::Parser> parser_;
};

// The block only borrows the bytes, and the vector dies when this function returns. A later parse
// can see them only if the entity took its own copy during SetData.
bool Give(renderer::ModelEntity* entity, std::vector<uint8_t> bytes) {
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
  return entity->SetData(nullptr, &block);
}

TEST(ModelEntityFlowTest, DataIsKeptOnceAndParsedOnTheUpdate) {
  struct Case {
    const char* what;
    bool succeed;
    bool async;
    int32_t state;
    int calls;
  };
  const Case cases[] = {
      {"parsed", true, false, renderer::kModelResourceParsed, 1},
      {"parse failed", false, false, renderer::kModelResourceParseFailed, 1},
      {"left to the asynchronous parse", true, true, renderer::kModelResourceDataReady, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parser = vitrel::MakeSmart<CountingParser>(c.succeed);
    auto entity = vitrel::MakeSmart<ParsingEntity>(parser.Get());
    entity->SetAsyncParse(c.async);
    entity->SetParseOptions(true, false);
    auto target = vitrel::MakeSmart<Target>();
    entity->SetResource(target.Get());
    EXPECT_TRUE(Give(entity.Get(), {}));  // nothing to keep
    EXPECT_EQ(renderer::kModelResourceNoData, target->GetState());
    EXPECT_TRUE(Give(entity.Get(), {1, 2, 3}));
    EXPECT_EQ(renderer::kModelResourceDataReady, target->GetState());
    // SetData still returns true here although the bytes are dropped; the check of seen against
    // {1, 2, 3} below proves that the first data stayed.
    EXPECT_TRUE(Give(entity.Get(), {9, 9}));  // past state 0: changes nothing
    entity->Update(nullptr);
    entity->Update(nullptr);  // a failed parse is not tried again
    EXPECT_EQ(c.state, target->GetState());
    EXPECT_EQ(c.calls, parser->calls);
    // With the asynchronous parse the parser never ran, so seen and options hold nothing to
    // compare.
    if (c.calls != 0) {
      EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), parser->seen);
      EXPECT_TRUE(parser->options.gpu_dequant);
      EXPECT_FALSE(parser->options.keep_compressed_textures);
    }
  }
}

TEST(ModelEntityFlowTest, ThreeComponentIntegersFollowTheRenderSystemVersion) {
  vitrel::testing_support::BareRenderSystem render_system;
  const renderer::ModelParser parser(true, true, nullptr, 3);
  EXPECT_TRUE(parser.Options(&render_system).gpu_support_integer3);
  EXPECT_EQ(3, parser.Options(&render_system).skip_root_transform);
  // The version named by the constant itself already lacks support, so the limit is inclusive. The
  // same const parser now answers differently because Options reads the render system on each
  // call.
  render_system.SetContextVersion(static_cast<vitrel::RenderSystemVersion>(renderer::kRenderSystemWithoutInteger3), 0);
  EXPECT_FALSE(parser.Options(&render_system).gpu_support_integer3);
  // Without data or parser nothing is done.
  auto target = vitrel::MakeSmart<Target>();
  target->SetState(renderer::kModelResourceDataReady);
  EXPECT_FALSE(parser.DoParse(nullptr, target.Get(), nullptr));
  EXPECT_EQ(renderer::kModelResourceDataReady, target->GetState());
}

// The entity's placement: scale, then the turn (x first, then y, then z),
// then the move; a glTF model (y up) stands on the map (z up) after a
// quarter turn about x. A turn that is not finite is refused.
TEST(ModelEntityFlowTest, ThePlacementScalesTurnsThenMoves) {
  struct Case {
    const char* what;
    vitrel::Vector3f degrees;
    double scale;
    double position[3];
    double point[3];
    double expected[3];
  };
  // The third case traced: {1, 0, 0} turns about z to {0, 1, 0}, doubles to {0, 2, 0} and moves to
  // {10, 22, 30}. The last two cases pin the order of turns: with z first, {0, 1, 0} would end at
  // {-1, 0, 0} instead of {0, 0, 1}.
  const Case cases[] = {
      {"no turn", {0, 0, 0}, 2.0, {10, 20, 30}, {1, 2, 3}, {12, 24, 36}},
      {"y up onto z up", {90, 0, 0}, 1.0, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"about z, doubled, moved", {0, 0, 90}, 2.0, {10, 20, 30}, {1, 0, 0}, {10, 22, 30}},
      {"x, then z", {90, 0, 90}, 1.0, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"x, then z (x axis)", {90, 0, 90}, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer::TransformController transform;
    ASSERT_TRUE(transform.Set(0, c.position));
    ASSERT_TRUE(transform.SetRotation(c.degrees));
    double m[16];
    transform.GetWorldMatrix(c.scale, m);
    for (int row = 0; row < 3; ++row) {
      // The matrix is stored by columns and the point has an implied w of 1, so elements 12 to 14
      // are the move.
      const double out = m[row] * c.point[0] + m[4 + row] * c.point[1] + m[8 + row] * c.point[2] + m[12 + row];
      EXPECT_NEAR(out, c.expected[row], 1e-5) << "row " << row;
    }
    EXPECT_DOUBLE_EQ(m[15], 1.0);
  }

  auto entity = vitrel::MakeSmart<renderer::ModelEntity>();
  ASSERT_TRUE(entity->SetRotation(vitrel::Vector3f{90, 0, 0}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(entity->SetRotation(vitrel::Vector3f{0, nan, 0}));
  ASSERT_NE(nullptr, entity->GetTransform());
  // The refused turn had x = 0, so finding 90 shows that the whole vector was rejected, not just
  // its NaN component.
  EXPECT_EQ(90.0f, entity->GetTransform()->GetRotation().x);
  EXPECT_EQ(0.0f, entity->GetTransform()->GetRotation().y);
}

}  // namespace
