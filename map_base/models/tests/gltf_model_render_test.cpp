// A glTF model drawn on Mesa through the model path: a small hand-written
// glTF asset (a box with a pyramid roof as a child node, buffers embedded as
// a data URI) is parsed by the glTF parser into a glTF resource, its GPU
// buffers are made on the render thread, the highlight effect lays it out
// under a light style (quantised colour layouts; the reflection pass on and
// off), and a render pipeline frame draws the items at a pitch of 50
// degrees. The image is compared with a checked-in reference (channel
// tolerance 8, at most 0.5 % of the pixels differing; a diff image is
// written next to the test binary on failure; ENGINE_UPDATE_REFERENCE_IMAGES
// rewrites the reference).
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/models/gltf_model_effects.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_renderers.h"
#include "map_base/models/tests/white_placeholder_textures.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_entity.h"
#include "model/model_half_resolution_pass.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

// The view is square, so the perspective aspect ratio is 1. The size is even, which makes the
// half-resolution targets checked below exactly 64 pixels wide.
constexpr int32_t kModelImageSize = 128;
constexpr int kModelChannelTolerance = 8;
// Of the 128 * 128 = 16384 pixels, 0.5 % is 81.92, so at most 81 may differ from the reference by
// more than the channel tolerance.
constexpr double kModelMaxDifferingShare = 0.005;
constexpr float kModelPitchDegrees = 50.0f;
constexpr float kModelFieldOfView = 3.14159265f / 4.0f;
constexpr float kModelNearPlane = 0.1f;
// Distance from the eye to the point looked at. The far plane is four times this, 13.6, so
// changing the distance moves the far plane as well.
constexpr float kModelViewDistance = 3.4f;
// Ties the laid-out record to its light style: the record carries this id and ModelRenderStyles
// answers to it alone. If the two differed, the lookup would give null and the reflection flag
// would not be seen.
constexpr int32_t kModelPickId = 9;

// Standard base64: three bytes become one 24-bit number, cut into four 6-bit digits. Bytes past
// the end count as zero and their digits are written as '='. The single byte 0x01 gives v =
// 0x010000, digits 0 and 16, hence "AQ==". Empty input gives an empty string.
std::string ModelBase64(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t b0 = bytes[i];
    const uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const uint32_t v = b0 << 16 | b1 << 8 | b2;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// The asset: mesh 0 a unit box (z 0 to 1, 24 vertices with face normals),
// mesh 1 a pyramid roof (z 0 to 0.6 over the box's top, 12 vertices);
// node 0 the house at the origin with node 1 (the roof, moved up by 1) as
// its child. Positions and normals are interleaved in one buffer view per
// mesh; indexes are 16-bit.
std::string MakeHouseGltf() {
  // Six floats per vertex, position then normal. A box corner belongs to three faces with
  // different normals, so it is stored three times, once per face, rather than shared.
  std::vector<float> box;
  std::vector<uint16_t> box_indexes;
  const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const float* n = faces[f];
    // Two axes across the face.
    const int axis = n[0] != 0 ? 0 : (n[1] != 0 ? 1 : 2);
    // Taking u and v as the next two axes in cyclic order makes u cross v point along the positive
    // axis. The corner order is therefore counter-clockwise seen from the positive side, which the
    // winding choice below relies on.
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const float sign = n[axis];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Number of vertices stored before this face, as there are six floats to a vertex. For the
    // third face 48 floats are present, so its indexes start at 8.
    const uint16_t base = static_cast<uint16_t>(box.size() / 6);
    for (int c = 0; c < 4; ++c) {
      float p[3];
      // The axes axis, u and v are a permutation of 0, 1 and 2, so these three writes fill p
      // completely before the z shift. For the top face, axis is 2, u is 0 and v is 1, and corner
      // 0 becomes (-0.5, -0.5, 0.5), then z 1.0 after the shift.
      p[axis] = 0.5f * sign;
      p[u] = 0.5f * corners[c][0];
      p[v] = 0.5f * corners[c][1];
      p[2] += 0.5f;  // the box stands on z = 0
      box.insert(box.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
    }
    // Counter-clockwise seen from outside.
    if (sign > 0) {
      box_indexes.insert(box_indexes.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                             base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
    } else {
      // On a negative face the same corners run clockwise seen from outside, so the last two
      // indexes of both triangles are swapped. Without the swap the two windings would disagree,
      // and back-face culling would treat opposite walls differently.
      box_indexes.insert(box_indexes.end(), {base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                                             base, static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2)});
    }
  }
  std::vector<float> roof;
  std::vector<uint16_t> roof_indexes;
  const float apex[3] = {0.0f, 0.0f, 0.6f};
  // The eaves go counter-clockwise seen from above and reach 0.6, so the roof overhangs the box
  // walls (at 0.5) by 0.1. The roof has four sloping sides and no underside.
  const float eaves[4][2] = {{0.6f, -0.6f}, {0.6f, 0.6f}, {-0.6f, 0.6f}, {-0.6f, -0.6f}};
  for (int s = 0; s < 4; ++s) {
    const float* a = eaves[s];
    const float* b = eaves[(s + 1) % 4];
    const float e1[3] = {b[0] - a[0], b[1] - a[1], 0.0f};
    const float e2[3] = {apex[0] - a[0], apex[1] - a[1], apex[2]};
    // Cross product of the eave edge and the edge to the apex; with this eaves order it points
    // outwards and up. For side 0, e1 is (0, 1.2, 0) and e2 is (-0.6, 0.6, 0.6), giving (0.72, 0,
    // 0.72), which normalises to about (0.707, 0, 0.707).
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n) c /= len;
    const uint16_t base = static_cast<uint16_t>(roof.size() / 6);
    roof.insert(roof.end(), {a[0], a[1], 0.0f, n[0], n[1], n[2]});
    roof.insert(roof.end(), {b[0], b[1], 0.0f, n[0], n[1], n[2]});
    roof.insert(roof.end(), {apex[0], apex[1], apex[2], n[0], n[1], n[2]});
    roof_indexes.insert(roof_indexes.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
  }
  std::vector<uint8_t> buffer;
  // Appends raw bytes and pads with zeros to a multiple of four, so that the next block starts
  // where floats may start. The present blocks (576, 72, 288 and 24 bytes) are multiples already,
  // so no padding is added; an odd number of 16-bit indexes would need two bytes.
  auto append = [&buffer](const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    buffer.insert(buffer.end(), p, p + bytes);
    while (buffer.size() % 4 != 0) buffer.push_back(0);
  };
  // The offsets are taken before the matching append, so they name the first byte of that block:
  // 0, 576, 648 and 936 in a buffer of 960 bytes. The buffer views below use the unpadded lengths.
  const size_t box_at = buffer.size();
  append(box.data(), box.size() * sizeof(float));
  const size_t box_index_at = buffer.size();
  append(box_indexes.data(), box_indexes.size() * sizeof(uint16_t));
  const size_t roof_at = buffer.size();
  append(roof.data(), roof.size() * sizeof(float));
  const size_t roof_index_at = buffer.size();
  append(roof_indexes.data(), roof_indexes.size() * sizeof(uint16_t));

  // Writes one bufferView object. A stride of 0 leaves byteStride out, which the index views need
  // because glTF allows that property for vertex data only. Target 34962 marks vertex data and
  // 34963 marks indexes.
  auto view = [](size_t offset, size_t length, int stride, int target) {
    std::string s =
        "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(length);
    if (stride > 0) s += ",\"byteStride\":" + std::to_string(stride);
    return s + ",\"target\":" + std::to_string(target) + "}";
  };
  // Writes one accessor object. `bounds` is either empty or a ready JSON fragment that must begin
  // with its own comma. Component type 5126 is a 32-bit float and 5123 an unsigned 16-bit integer.
  auto accessor = [](int view_index, int offset, int count, const char* type, int component, const char* bounds) {
    return "{\"bufferView\":" + std::to_string(view_index) + ",\"byteOffset\":" + std::to_string(offset) +
           ",\"componentType\":" + std::to_string(component) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" +
           type + "\"" + bounds + "}";
  };
  const int box_vertices = static_cast<int>(box.size() / 6);
  const int roof_vertices = static_cast<int>(roof.size() / 6);
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],";
  // The roof mesh keeps its base at z 0 in its own space and gets its height from the node
  // translation, so the test also covers the child transform: the apex is at 0.6 + 1 = 1.6 in the
  // scene.
  json += "\"nodes\":[{\"mesh\":0,\"children\":[1]},{\"mesh\":1,\"translation\":[0,0,1]}],";
  // The numbers are positions in the accessor array written below: 0 to 2 for the box's positions,
  // normals and indexes, 3 to 5 for the roof's. Reordering the accessors means changing them here
  // too.
  json += "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2,\"material\":0}]},";
  json += "{\"primitives\":[{\"attributes\":{\"POSITION\":3,\"NORMAL\":4},\"indices\":5,\"material\":1}]}],";
  json += "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.85,0.6,0.35,1.0]}},";
  json += "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.25,0.35,0.8,1.0]}}],";
  json += "\"accessors\":[";
  // The position accessors carry min and max because glTF requires them there. They are written by
  // hand, so they must follow any change to the box or roof sizes. The roof's bounds are in mesh
  // space, without the node's translation.
  json += accessor(0, 0, box_vertices, "VEC3", 5126, ",\"min\":[-0.5,-0.5,0],\"max\":[0.5,0.5,1]") + ",";
  // Byte offset 12 skips the three position floats, so normals are read from the same interleaved
  // view with the same 24-byte stride.
  json += accessor(0, 12, box_vertices, "VEC3", 5126, "") + ",";
  json += accessor(1, 0, static_cast<int>(box_indexes.size()), "SCALAR", 5123, "") + ",";
  json += accessor(2, 0, roof_vertices, "VEC3", 5126, ",\"min\":[-0.6,-0.6,0],\"max\":[0.6,0.6,0.6]") + ",";
  json += accessor(2, 12, roof_vertices, "VEC3", 5126, "") + ",";
  json += accessor(3, 0, static_cast<int>(roof_indexes.size()), "SCALAR", 5123, "") + "],";
  json += "\"bufferViews\":[" + view(box_at, box.size() * 4, 24, 34962) + "," +
          view(box_index_at, box_indexes.size() * 2, 0, 34963) + "," + view(roof_at, roof.size() * 4, 24, 34962) + "," +
          view(roof_index_at, roof_indexes.size() * 2, 0, 34963) + "],";
  // byteLength is the size of the decoded buffer, 960, not that of the base64 text, which has 1280
  // characters.
  json += "\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) +
          ",\"uri\":\"data:application/octet-stream;base64," + ModelBase64(buffer) + "\"}]}";
  return json;
}

// Collects the renderers that the layout commits, in commit order, and reports success. The test
// then counts them, reads their orders and passes them to the draw itself.
class ModelRenderCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit ModelRenderCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

class ModelRenderStyles : public maco::ModelLightStyleSource {
 public:
  // Returns a borrowed pointer; the style stays owned by this object, which must outlive the
  // layout that asks for it. An id other than kModelPickId gets null.
  maco::LightShadowStyle* GetPickResult(int32_t id, int32_t) override {
    return id == kModelPickId ? style.Get() : nullptr;
  }
  SmartPtr<maco::LightShadowStyle> style = vitrel::MakeSmart<maco::LightShadowStyle>();
};

class GltfModelRenderTest : public gl_image_test::GlFrameworkTest {
 protected:
  GltfModelRenderTest() : GlFrameworkTest(kModelImageSize) {}
  void SetUp() override {
    GlFrameworkTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the code below would run on a framework that was not set up.
    if (HasFatalFailure()) return;
    framework_.GetStateMachine()->SetInt(maco::kStateRenderEffectWord, maco::kRenderEffectLitBit);
    textures_ = vitrel::MakeSmart<model_image_test::WhitePlaceholderTextures>();
    ASSERT_NO_FATAL_FAILURE(model_image_test::InstallWhitePlaceholder(&framework_, textures_.Get()));
  }
  void TearDown() override {
    // The service entry goes first, while the textures still exist, then the fixture's reference,
    // and the base teardown comes last so that the textures are let go before the base fixture is
    // taken down.
    vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    textures_.Reset();
    GlFrameworkTest::TearDown();
  }

  // The asset parsed into a resource whose GPU objects exist (state 9).
  SmartPtr<md::GLTFResource> ParseHouse() {
    const std::string asset = MakeHouseGltf();
    auto resource = vitrel::MakeSmart<md::GLTFResource>();
    auto parser = vitrel::MakeSmart<md::GLTFParser>();
    vitrel::ParserParameter param;
    param.resource = resource.Get();
    // The parameter points into the local string without owning it, so `asset` has to stay alive
    // through DoParse.
    param.bytes = reinterpret_cast<const uint8_t*>(asset.data());
    param.byte_count = static_cast<int32_t>(asset.size());
    if (parser->DoParse(&param) == nullptr) return nullptr;
    vitrel::MemoryUsageParameter usage;
    // Creating the GPU objects needs both the framework and the render system. A failed parse or
    // create returns null, which DrawHouse reports before giving up on the frame.
    usage.framework = &framework_;
    usage.render_system = rs_.Get();
    if (!resource->Create(&usage)) return nullptr;
    // The ready state is set by hand, and only after Create has succeeded, so a resource returned
    // from here has its GPU objects.
    resource->SetState(maco::kModelStateReady);
    return resource;
  }

  SmartPtr<model_image_test::WhitePlaceholderTextures> textures_;
};

// The house laid out by the highlight effect as the model layer does it, in
// one frame of a view whose main pipeline is `pipeline` and whose camera is
// `camera` (the house seen from the south-west at pitch 50); with `reflect`
// the pick's light style asks for the reflection. The pipeline and camera
// are drawn and released; the read-back comes back (bottom row first).
struct HouseFrame {
  std::vector<uint8_t> pixels;
  size_t items = 0;
  size_t reflected = 0;
  int32_t reflection_width = 0;
  // Stays 0 unless exactly two items were reflected, so the value has meaning only once
  // `reflected` has been checked.
  float mirrored_apex_z = 0.0f;
  std::string color_layout;
  std::vector<int64_t> orders;
  bool half_pass_enabled = false;
  int32_t half_target_width = 0;
  // Items (laid out and reflected) that are the entity's own material
  // render effects.
  size_t material_effects = 0;
};

class GltfHouseFrameTest : public GltfModelRenderTest {
 protected:
  HouseFrame DrawHouse(bool reflect) {
    HouseFrame out;
    SmartPtr<md::GLTFResource> resource = ParseHouse();
    // EXPECT is used with an early return because gtest's ASSERT macros need a void function. The
    // caller still stops: the empty frame has no items and fails its first ASSERT.
    EXPECT_TRUE(resource);
    if (!resource) return out;
    EXPECT_EQ(resource->GetBatches().size(), 2u);
    auto entity = vitrel::MakeSmart<maco::MapGLTFEntity>();
    entity->SetResource(resource.Get());
    entity->Update(nullptr);

    vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
    vitrel::Camera* camera = gl_image_test::NewSquareCamera(kModelImageSize);
    camera->SetPerspective(kModelFieldOfView, 1.0f, kModelNearPlane, kModelViewDistance * 4);
    // The pitch is measured from the vertical, so 0 would look straight down. At 50 degrees
    // `ground` is about 2.60 and the eye about (-1.56, -2.08, 2.99). The factors 0.6 and 0.8 form
    // a unit vector, which keeps the eye 3.4 away from the target at z 0.8, half the house's
    // height.
    const float pitch = kModelPitchDegrees * 3.14159265f / 180.0f;
    const float ground = kModelViewDistance * sinf(pitch);
    const vitrel::Vector3f eye{-ground * 0.6f, -ground * 0.8f, kModelViewDistance * cosf(pitch) + 0.8f};
    camera->LookAt(eye, vitrel::Vector3f{0.0f, 0.0f, 0.8f}, vitrel::Vector3f{0, 0, 1});
    framework_.GetRenderView()->SetMainPipeline(pipeline);
    framework_.GetRenderView()->SetCamera(camera, nullptr);

    ModelRenderCommitter committer(&framework_);
    maco::TileBatchRecord record;
    record.id = kModelPickId;
    maco::ModelLayoutItem item;
    item.entity = entity.Get();
    item.view_value = 1;
    item.view_width = kModelImageSize;
    item.view_height = kModelImageSize;
    ModelRenderStyles styles;
    item.light_styles = &styles;
    // This flag is the one input that differs between the two runs; the intensity is set in both.
    // Differences between the two images can thus be put down to the reflection.
    styles.style->SetFlags(1, reflect ? maco::kLightStyleReflectionBit : 0u);
    styles.style->SetReflectionIntensity(0.6f);
    // These fields hold plain pointers to the locals above, so the committer, record, item and
    // styles must all live until LayoutItem has returned.
    maco::EffectLayoutFields fields;
    fields.framework = &framework_;
    fields.render_system = rs_.Get();
    fields.committer = &committer;
    fields.record = &record;
    fields.current_item = &item;
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    maco::SetEffectLayoutFields(&lp, &fields);
    auto effect = maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind);
    // The cast is unchecked and rests on the effect kind passed to the factory; another kind would
    // need another type here.
    auto* highlight = static_cast<maco::MapModelHighlightRenderEffect*>(effect.Get());
    maco::ModelBatchEffect* map_part = highlight;
    map_part->LayoutItem(&lp);

    out.items = committer.items.size();
    for (const auto& drawn : committer.items) out.orders.push_back(drawn->GetOrder());
    // Counts an item only if it is a pooled effect of the material type and comes from this
    // entity's own pool, so an effect from a different pool does not pass. It adds to the total,
    // which lets the committed and the reflected items be counted by two calls.
    auto count_material_effects = [&](const std::vector<SmartPtr<vitrel::Renderer>>& items) {
      for (const auto& drawn : items) {
        auto* pooled = dynamic_cast<renderer::PooledModelRenderEffect*>(drawn.Get());
        if (pooled != nullptr && pooled->GetEffectType() == renderer::kRenderEffectMaterial &&
            pooled->GetPool() == entity->GetRenderEffectPool()) {
          ++out.material_effects;
        }
      }
    };
    count_material_effects(committer.items);
    if (renderer::ReflectionPass* pass = map_part->GetReflectionPass()) count_material_effects(pass->Items());
    if (highlight->ColorLayout().Get() != nullptr) out.color_layout = highlight->ColorLayout().Get()->GetName();
    if (renderer::ReflectionPass* pass = map_part->GetReflectionPass()) {
      out.reflected = pass->Items().size();
      out.reflection_width = pass->GetWidth();
      if (out.reflected == 2) {
        // The roof's apex.
        auto* mirrored = static_cast<maco::ModelQuantRenderer*>(pass->Items()[1].Get());
        vitrel::Matrix4x4f m;
        memcpy(m.m, mirrored->GetQuantState()->world_matrix, sizeof m.m);
        vitrel::Vector4f apex;
        // The apex is given in mesh space, so the world matrix must supply both the node's lift of
        // 1 and the mirroring: 0.6 becomes 1.6 and then -1.6.
        vitrel::Matrix4x4f::MultiplyVector4f(apex, m, vitrel::Vector4f{0, 0, 0.6f, 1});
        out.mirrored_apex_z = apex.z;
      }
    }
    if (renderer::ModelHalfResolutionPass* half = highlight->GetHalfResolutionPass()) {
      out.half_pass_enabled = half->IsEnabled();
      if (half->GetColorTarget() != nullptr) out.half_target_width = half->GetColorTarget()->GetWidth();
    }
    camera->AddRef();  // the view's reference outlives the draw's release
    // Only the committed items are passed in. The reflected ones are not in this list and reach
    // the image through the effect's half-resolution pass, so the effect and entity must still be
    // alive here.
    out.pixels = gl_image_test::DrawAndReadBack(&egl_, pipeline, camera, &committer.items);
    // The view's pointers are cleared before the extra camera reference is dropped, so that the
    // view does not keep a camera that may be gone.
    framework_.GetRenderView()->SetMainPipeline(nullptr);
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    camera->Release();
    // Detaches the fields from the layout parameter before the locals they point to go out of
    // scope.
    maco::SetEffectLayoutFields(&lp, nullptr);
    return out;
  }
};

TEST_F(GltfHouseFrameTest, HouseThroughTheHighlightEffectWithAndWithoutReflection) {
  const HouseFrame plain = DrawHouse(false);
  ASSERT_EQ(plain.items, 2u) << "box and roof, colour layout, one pass each";
  EXPECT_EQ(plain.reflected, 0u);
  EXPECT_FALSE(plain.half_pass_enabled);
  // The expected name ends in the packed format twice with no separator; the asset's two
  // attributes, position and normal, are both three floats.
  EXPECT_EQ(plain.color_layout, "GLTF_COLOR_LIGHT_LAYOUT_QUANT" + std::to_string(maco::kPackedFloat3) +
                                    std::to_string(maco::kPackedFloat3));
  for (int64_t order : plain.orders) EXPECT_EQ(order, maco::kOrderGltfQuantColor);
  EXPECT_EQ(plain.material_effects, plain.items) << "drawn through the map entity's material effects";
  // The loops below index the pixels by this size, four bytes each (65536 in all), so a short
  // read-back has to stop the test here.
  ASSERT_EQ(plain.pixels.size(), static_cast<size_t>(kModelImageSize) * kModelImageSize * 4);

  // Both materials show: the box's warm colour and the roof's blue.
  uint64_t warm = 0, blue = 0;
  for (size_t at = 0; at < plain.pixels.size(); at += 4) {
    const uint8_t* p = &plain.pixels[at];
    // Red must lead blue by more than 40, which leaves out greys, and exceed 60, which leaves out
    // dark pixels. A pixel of (120, 90, 50) counts as warm, while (100, 100, 100) counts as
    // neither. The bytes are promoted to int, so adding 40 cannot wrap.
    warm += p[0] > p[2] + 40 && p[0] > 60 ? 1 : 0;
    blue += p[2] > p[0] + 40 && p[2] > 60 ? 1 : 0;
  }
  EXPECT_GT(warm, 200u) << "box walls";
  EXPECT_GT(blue, 100u) << "roof";
  gl_image_test::ExpectMatchesReference(gl_image_test::TopRowFirst(plain.pixels, kModelImageSize), kModelImageSize,
                                        std::string(MODEL_EFFECT_TEST_DATA_DIR) + "/gltf_house_highlight.png",
                                        kModelChannelTolerance, kModelMaxDifferingShare,
                                        std::string(MODEL_EFFECT_TEST_OUTPUT_DIR) + "/gltf_house_highlight_diff.png");

  // Reflection on: the mirrored house is drawn at half resolution into the
  // effect's half-resolution pass and blended over the view, below the
  // house; the house itself and the view away from the reflection stay.
  const HouseFrame mirrored = DrawHouse(true);
  // The reflected items are kept apart from the committed ones, so this count stays at 2 and the
  // material effects add up to 4.
  ASSERT_EQ(mirrored.items, 2u);
  ASSERT_EQ(mirrored.reflected, 2u);
  EXPECT_EQ(mirrored.material_effects, mirrored.items + mirrored.reflected);
  EXPECT_EQ(mirrored.reflection_width, kModelImageSize / 2);
  EXPECT_TRUE(mirrored.half_pass_enabled);
  EXPECT_EQ(mirrored.half_target_width, kModelImageSize / 2);
  EXPECT_NEAR(mirrored.mirrored_apex_z, -1.6f, 1e-4f) << "the roof's apex (z 1.6) is mirrored below the ground";
  ASSERT_EQ(mirrored.pixels.size(), plain.pixels.size());
  size_t changed = 0;
  // Counts changes in rows 96 to 127 (128 * 3 / 4 = 96), the top quarter of the image because the
  // read-back starts at the bottom row.
  size_t changed_above = 0;
  for (int32_t y = 0; y < kModelImageSize; ++y) {
    for (int32_t x = 0; x < kModelImageSize; ++x) {
      const size_t at = (static_cast<size_t>(y) * kModelImageSize + x) * 4;
      bool differs = false;
      // Compares red, green and blue but not alpha. A pixel counts once however many channels
      // differ, and a difference of exactly 8 is still accepted.
      for (int c = 0; c < 3; ++c)
        differs |= abs(mirrored.pixels[at + c] - plain.pixels[at + c]) > kModelChannelTolerance;
      if (!differs) continue;
      ++changed;
      // Rows are bottom first: the upper half of the image is the sky
      // above the house, where no reflection reaches.
      if (y >= kModelImageSize * 3 / 4) ++changed_above;
    }
  }
  // A lower bound on the changed area, about 1.8 % of the image, so a reflection pass that runs
  // but leaves the view untouched fails here even before the reference is compared.
  EXPECT_GT(changed, 300u) << "the reflection shows";
  EXPECT_EQ(changed_above, 0u) << "the composite leaves the rest of the view as it was";
  gl_image_test::ExpectMatchesReference(gl_image_test::TopRowFirst(mirrored.pixels, kModelImageSize), kModelImageSize,
                                        std::string(MODEL_EFFECT_TEST_DATA_DIR) + "/gltf_house_reflection.png",
                                        kModelChannelTolerance, kModelMaxDifferingShare,
                                        std::string(MODEL_EFFECT_TEST_OUTPUT_DIR) + "/gltf_house_reflection_diff.png");
}

}  // namespace
