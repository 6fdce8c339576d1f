// The actions of a skeleton item's model: the model's action list, the play
// list of actions the host hands it, and the animation nodes (tracks of
// animations) added to and removed from the model. Each operation takes the
// item's lock and answers false (or nothing) while the item has no model
// component.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace veld {

class CMapSkeletonComponent;
class MapBaseOverlayItem;

// The play list type removePlaylist handles.
inline constexpr int32_t kSkeletonPlaylistTypeNode = 5;

// One action: its name and a value (the repeat count in a play list, the
// action's value in an action list).
struct SkeletonActionItem {
  std::string name;
  int32_t value = 0;
};

struct SkeletonAnimationItem {
  std::string name;
  int32_t type = 0;
  int32_t mode = 0;
  int32_t times = 0;
};

struct SkeletonTrackItem {
  std::vector<SkeletonAnimationItem> animations;
  int32_t finishMode = 0;
  int32_t playMode = 0;
  int32_t times = 0;
};

class SkeletonItemActions {
 public:
  // `component` is the item's model component holder (empty while the item
  // has no model); both outlive the actions.
  SkeletonItemActions(MapBaseOverlayItem& item, const std::unique_ptr<CMapSkeletonComponent>& component);
  SkeletonItemActions(const SkeletonItemActions&) = delete;
  SkeletonItemActions& operator=(const SkeletonItemActions&) = delete;

  void getActionList(std::vector<SkeletonActionItem>& out) const;
  bool setActionPlayList(const std::vector<SkeletonActionItem>& list);
  void stopActionPlayList();
  // The action list once the model has read it; false before, or empty.
  bool queryActionList(std::vector<SkeletonActionItem>& out) const;
  // Only the node play lists (type kPlaylistTypeNode of the item).
  bool removePlaylist(int32_t nodeId, int32_t type);
  // The new node's id, -1 without a model.
  int32_t addAnimationNode(const std::vector<SkeletonTrackItem>& tracks, int32_t nodeType, int32_t nodeParam);
  bool removeAnimationNode(int32_t typeGroup, int32_t statusGroup);

 private:
  MapBaseOverlayItem& m_item;
  const std::unique_ptr<CMapSkeletonComponent>& m_component;
};

}  // namespace veld
