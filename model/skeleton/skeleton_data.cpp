#include "model/skeleton/skeleton_data.h"

#include "model/skeleton/skeleton_log.h"

namespace Skeleton {

void DataImageContent::setImgSize(int32_t n) {
  if (n == byte_count) return;
  byte_count = n;
  std::vector<uint8_t>().swap(bytes);
  if (n > 0) {
    bytes.assign(static_cast<size_t>(n), 0);
  } else {
    SKELETON_LOGE("DataImageContent分配内存失败");
  }
}

void DataImageContent::clear() {
  name.clear();
  id = -1;
  std::vector<uint8_t>().swap(bytes);
  byte_count = 0;
  has_bytes = 0;
}

int32_t DataNode::findChannelIndex(const DataAnimation& animation) const {
  for (size_t i = 0; i < animation.channels.size(); ++i) {
    if (animation.channels[i].node_name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void DataSegment::clear() {
  header.tag = kTagSegmentHeader;
  header.source_format = kSourceFbx;
  header.box_min = Vec3{kHeaderBoxMin, kHeaderBoxMin, kHeaderBoxMin};
  header.box_max = Vec3{kHeaderBoxMax, kHeaderBoxMax, kHeaderBoxMax};
  header.current_animation = 0;
  images.clear();
  animations.clear();
  nodes.clear();
  meshes.clear();
}

const DataAnimation* DataSegment::currentAnimation() const {
  const int32_t at = header.current_animation;
  if (at < 0 || static_cast<size_t>(at) >= animations.size()) return nullptr;
  return &animations[static_cast<size_t>(at)];
}

DataAnimation* DataSegment::currentAnimation() {
  return const_cast<DataAnimation*>(static_cast<const DataSegment*>(this)->currentAnimation());
}

bool DataSegment::selectAnimationByName(const std::string& name) {
  for (size_t i = 0; i < animations.size(); ++i) {
    if (animations[i].name == name) {
      header.current_animation = static_cast<int16_t>(i);
      return true;
    }
  }
  return false;
}

void DataSegment::setCurrentClips(const std::vector<DataActionClip>& clips) {
  DataAnimation* animation = currentAnimation();
  if (animation != nullptr) animation->clips = clips;
}

const DataMesh* DataSegment::findMeshByName(const std::string& name) const {
  for (const DataMesh& mesh : meshes) {
    if (mesh.name == name) return &mesh;
  }
  return nullptr;
}

const DataImage* DataSegment::findImageByName(const std::string& name) const {
  for (const DataImage& image : images) {
    if (image.name == name) return &image;
  }
  return nullptr;
}

bool DataSegment::updateNodeInfoMultiActionAnimNodeId() {
  if (animations.size() < 2) SKELETON_LOGI("动画数量不足,不支持多动画播放");
  for (DataNode& node : nodes) {
    node.channel_per_animation.clear();
    for (const DataAnimation& animation : animations) {
      node.channel_per_animation[animation.name] = node.findChannelIndex(animation);
    }
  }
  return true;
}

const DataImage* DataSegment::materialOf(const DataMesh& mesh) const {
  if (mesh.material < 0 || static_cast<size_t>(mesh.material) >= images.size()) return nullptr;
  return &images[static_cast<size_t>(mesh.material)];
}

void SceneInfo::reset() {
  lead_word = kCurrentFormLeadWord;
  header_tag = 0;
  header_length = kFileHeaderLength;
  total_size = 0;
  header_words[0] = header_words[1] = 0;
  for (DataSegment& segment : segments) segment.clear();
  segments.clear();
}

}  // namespace Skeleton
