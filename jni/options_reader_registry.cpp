#include "jni/options_reader_registry.h"

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "jni/ground_overlay_options_reader.h"
#include "jni/marker_options_reader.h"
#include "jni/polyline_options_reader.h"
#include "jni/shape_options_readers.h"

namespace orvo_jni {
namespace {

// A reader whose Java options class is not read in this build.
class PendingOptionsReader : public OptionsReader {
 public:
  explicit PendingOptionsReader(int32_t typeCode) : OptionsReader(typeCode) {}
  // Placeholder: the reader of this kind is not in this build; it hands
  // nothing over, so the options keep what they were made with.
  void Read(jobject*, GLOverlayOptions*, GLOverlay*) override {}
};

}  // namespace

OptionsReaderRegistry::~OptionsReaderRegistry() {
  std::lock_guard<std::mutex> lock(mutex_);
  readers_.clear();
}

bool OptionsReaderRegistry::Register(std::shared_ptr<OptionsReader> reader) {
  if (!reader) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t code = reader->typeCode();
  return readers_.emplace(code, std::move(reader)).second;
}

bool OptionsReaderRegistry::Apply(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) {
  if (options == nullptr) return false;
  std::shared_ptr<OptionsReader> reader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(options->TypeCode());
    if (it != readers_.end()) reader = it->second;
  }
  if (overlay == nullptr || !reader) return false;
  reader->Read(javaOptions, options, overlay);
  return true;
}

void RegisterOverlayLayerReaders(OptionsReaderRegistry& registry) {
  using namespace orvo_common;
  // The shape readers (marker, polyline, arc, circle, polygon, ground) first;
  // the other kinds get least readers until their readers are built.
  RegisterDefaultReaders(&registry);
  constexpr int32_t kPendingKinds[] = {
      kTypeMultiPoint, kTypeTile,    kTypeBuilding,   kTypeModel, kTypeHeatMap,   kTypeHeatMapGrid, kTypeNavigateArrow,
      kTypeParticle,   kTypeTerrain, kTypeVectorTile, kTypeGltf,  kTypeModelTile, kTypeContourLine};
  for (int32_t code : kPendingKinds) registry.Register(std::make_shared<PendingOptionsReader>(code));
}

size_t OptionsReaderRegistry::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readers_.size();
}

void RegisterDefaultReaders(OptionsReaderRegistry* registry) {
  if (registry == nullptr) return;
  registry->Register(std::make_shared<MarkerOptionsReader>());
  registry->Register(std::make_shared<PolylineOptionsReader>());
  registry->Register(std::make_shared<ArcOptionsReader>());
  registry->Register(std::make_shared<CircleOptionsReader>());
  registry->Register(std::make_shared<PolygonOptionsReader>());
  registry->Register(std::make_shared<GroundOverlayOptionsReader>());
}

}  // namespace orvo_jni
