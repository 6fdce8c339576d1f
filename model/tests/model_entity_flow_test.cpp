// The parse flow of the model entity base: data kept once, parsed by the
// entity's parser on its update, the result in the resource's state.
#include <gtest/gtest.h>

#include <vector>

#include "model/model_entity.h"
#include "model/model_parser.h"
#include "model/model_parser_param.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/tests/render_system_stub.h"

namespace {

class CountingParser : public vitrel::Parser {
 public:
  explicit CountingParser(bool succeed) : succeed_(succeed) {}
  void* DoParse(vitrel::ParserParameter* param) override {
    ++calls;
    seen.assign(param->bytes, param->bytes + param->byte_count);
    if (param->auxiliary != nullptr) options = *static_cast<md::ModelParserParam*>(param->auxiliary);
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
  vitrel::SmartPtr<vitrel::Parser> CreateParser() override { return parser_; }

 private:
  vitrel::SmartPtr<vitrel::Parser> parser_;
};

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
    EXPECT_TRUE(Give(entity.Get(), {9, 9}));  // past state 0: changes nothing
    entity->Update(nullptr);
    entity->Update(nullptr);  // a failed parse is not tried again
    EXPECT_EQ(c.state, target->GetState());
    EXPECT_EQ(c.calls, parser->calls);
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
  EXPECT_EQ(3, parser.Options(&render_system).extra_option);
  render_system.SetContextVersion(static_cast<vitrel::RenderSystemVersion>(renderer::kRenderSystemWithoutInteger3), 0);
  EXPECT_FALSE(parser.Options(&render_system).gpu_support_integer3);
  // Without data or parser nothing is done.
  auto target = vitrel::MakeSmart<Target>();
  target->SetState(renderer::kModelResourceDataReady);
  EXPECT_FALSE(parser.DoParse(nullptr, target.Get(), nullptr));
  EXPECT_EQ(renderer::kModelResourceDataReady, target->GetState());
}

}  // namespace
