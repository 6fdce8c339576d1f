#include "map_base/models/custom_model_parser.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/image_decoder.h"
#include "map_base/models/custom_model_resource.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/mqo_model_resource.h"
#include "model/model_log.h"
#include "model/model_parser_param.h"
#include "render/base/log.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

// The two bytes a gzip stream starts with.
constexpr uint8_t kGzipMagic0 = 0x1F;
constexpr uint8_t kGzipMagic1 = 0x8B;
// zlib window bits that read a gzip header.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;
// Largest inflated image file accepted.
constexpr size_t kMaxInflatedImageBytes = 32u * 1024 * 1024;
constexpr size_t kInflateStep = 64u * 1024;

// Inflates a gzip-wrapped image file; false for a damaged stream or one that
// inflates beyond the limit.
bool InflateGzipImage(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  int status = Z_OK;
  while (status == Z_OK) {
    if (out->size() >= kMaxInflatedImageBytes) break;
    const size_t used = out->size();
    out->resize(std::min(used + kInflateStep, kMaxInflatedImageBytes));
    stream.next_out = out->data() + used;
    stream.avail_out = static_cast<uInt>(out->size() - used);
    status = inflate(&stream, Z_NO_FLUSH);
    out->resize(out->size() - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END;
}

// Decodes one image record in place: its encoded bytes (gzip-wrapped ones
// are inflated first) are replaced by RGBA pixels, or the record gets size 0
// when they do not decode.
void DecodeModelImage(md::GModelImage* image) {
  if (image == nullptr) return;
  md::ModelBlock encoded = std::move(image->bytes);
  const int32_t size = image->byte_size;
  image->byte_size = 0;
  image->width = 0;
  image->height = 0;
  if (!encoded || size <= 0) return;
  const uint8_t* file = encoded.get();
  size_t file_size = static_cast<size_t>(size);
  std::vector<uint8_t> inflated;
  if (file_size >= 2 && file[0] == kGzipMagic0 && file[1] == kGzipMagic1) {
    if (!InflateGzipImage(file, file_size, &inflated) || inflated.empty()) return;
    file = inflated.data();
    file_size = inflated.size();
  }
  std::unique_ptr<orvo_app::IDecodedImage> decoded(
      orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(file, file_size));
  if (!decoded || decoded->pixels() == nullptr || decoded->byteSize() == 0) return;
  image->bytes = std::make_unique<uint8_t[]>(decoded->byteSize());
  if (decoded->copyPixels(image->bytes.get(), decoded->byteSize()) != 0) {
    image->bytes.reset();
    return;
  }
  image->byte_size = static_cast<int32_t>(decoded->byteSize());
  image->width = static_cast<int16_t>(decoded->width());
  image->height = static_cast<int16_t>(decoded->height());
}

}  // namespace

bool ObjParserObserver::OnModelDataList(md::GModelData* model, int32_t count) {
  if (model == nullptr || resource_ == nullptr) {
    MD_LOGI(maco::kModelLogModule, maco::kModelLogTagMaps, "[this=%p]m_modelResource=%p return false",
            static_cast<void*>(this), static_cast<void*>(resource_));
    return false;
  }
  (void)framework_;
  if (!resource_->Objects().empty()) {
    // The holder already has a model (a second "obj" segment of one
    // container): its objects and its vertex and index blocks stay together.
    // Taking the new blocks under the old objects would leave group ranges
    // pointing into an index block they were not made for.
    for (size_t i = 0; i < model->objects.size(); ++i) {
      MD_LOGI(maco::kModelLogModule, maco::kModelLogTagMaps,
              "[this=%p][checkbug] OnModelDataList, object index error:index=%d has exist\n", static_cast<void*>(this),
              static_cast<int32_t>(i));
    }
    return true;
  }
  md::GModelVertexDesc& target = resource_->VertexDesc();
  md::GModelVertexDesc& source = model->vertex;
  target.vertex_size = source.vertex_size;
  target.index_size = source.index_size;
  target.extra_size = source.extra_size;
  target.vertex_count = source.vertex_count;
  // Moving the blocks leaves the model's pointers null: one owner only.
  target.vertex_data = std::move(source.vertex_data);
  target.index_data = std::move(source.index_data);
  target.extra_data = std::move(source.extra_data);
  source.vertex_size = 0;
  source.index_size = 0;
  source.extra_size = 0;
  MD_LOGI(maco::kModelLogModule, maco::kModelLogTagMaps,
          "[this=%p]m_modelResource=%p nModelCont=%d, m_vertexData=%p, m_nVertexSize=%d", static_cast<void*>(this),
          static_cast<void*>(resource_), count, static_cast<void*>(target.vertex_data.get()), target.vertex_size);

  for (md::GModelImage& image : model->images) {
    DecodeModelImage(&image);
    if (image.byte_size == 0) continue;
    auto& textures = resource_->Textures();
    if (textures.count(image.image_id) != 0) {
      // The first entry stays; the duplicate's pixels are freed with the
      // model's image record.
      continue;
    }
    // The sampler follows the image: see ModelImageSamplerFor.
    const ModelImageSampler sampler = ModelImageSamplerFor(image.width, image.height);
    MqoTextureEntry entry;
    entry.byte_size = image.byte_size;
    entry.width = image.width;
    entry.height = image.height;
    entry.desc = vitrel::TextureDesc(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height),
                                     vitrel::TextureDesc::kDefaultFormat);
    if (sampler.mipmaps) entry.desc.usage |= vitrel::TextureDesc::kUsageMipmaps;
    entry.sampler_preset = sampler.preset;
    entry.pixels = std::move(image.bytes);
    textures.emplace(image.image_id, std::move(entry));
  }
  model->images.clear();

  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float min_height = maco::kModelNoObjectMinHeight;
  float max_height = maco::kModelNoObjectMaxHeight;
  if (!model->objects.empty()) {
    const md::GModelObject& first = model->objects.front();
    rect[0] = first.min[0];
    rect[1] = first.min[1];
    rect[2] = first.max[0];
    rect[3] = first.max[1];
    min_height = first.min[2];
    max_height = first.max[2];
  }
  auto& objects = resource_->Objects();
  for (size_t i = 0; i < model->objects.size(); ++i) {
    const md::GModelObject& object = model->objects[i];
    const int32_t index = static_cast<int32_t>(i);
    if (objects.count(index) != 0) {
      MD_LOGI(maco::kModelLogModule, maco::kModelLogTagMaps,
              "[this=%p][checkbug] OnModelDataList, object index error:index=%d has exist\n", static_cast<void*>(this),
              index);
    } else {
      objects.emplace(index, object);
    }
    rect[0] = std::min(rect[0], object.min[0]);
    rect[1] = std::min(rect[1], object.min[1]);
    rect[2] = std::max(rect[2], object.max[0]);
    rect[3] = std::max(rect[3], object.max[1]);
    min_height = std::min(min_height, object.min[2]);
    max_height = std::max(max_height, object.max[2]);
  }
  resource_->SetBoundsRect(rect);
  const double box[6] = {rect[0], rect[1], min_height, rect[2], rect[3], max_height};
  resource_->SetBoundsBox(box);
  return true;
}

void* CustomModelParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr || param->bytes == nullptr || param->byte_count < 1 || param->resource == nullptr) {
    return nullptr;
  }
  auto* resource = dynamic_cast<maco::CustomModelResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  md::ModelParserParam local;
  void* const caller_options = param->auxiliary;
  auto* options = caller_options != nullptr ? static_cast<md::ModelParserParam*>(caller_options) : &local;
  const int32_t mode = resource->GetModelMode();
  if (mode == 1 || mode == 2) options->model_mode = mode;
  CZvMqoModelResource* model = resource->EnsureModelResource();
  model->SetModelKey(resource->GetKey());
  ObjParserObserver observer(param->framework, model);
  md::ObjParser parser(&observer);
  param->auxiliary = options;
  void* result = parser.Parse(param);
  param->auxiliary = caller_options;
  // A block the OBJ parser refused is a failed parse: the caller must not
  // take the resource as parsed.
  return result != nullptr ? static_cast<void*>(resource) : nullptr;
}
