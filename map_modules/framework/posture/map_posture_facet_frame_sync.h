// The frame side of a posture facet, on the view's logic thread: hands the
// frame copy to the frame filled from the view's posture, and afterwards
// copies the processed frame copy into the view's posture and refreshes the
// working copy from it, writing back the host's changes that no frame has
// applied yet unless the frame changed the same group itself.
#pragma once

#include <stdint.h>

namespace veld {

class CMapPostureImpl;
class PostureFacetCopies;
struct MapViewportParam;

// Scratch record of the frame synchronisation: what a posture holds and
// which groups differ from the view's posture.
struct PostureDiff {
  bool viewportChanged = false;
  bool zoomLimitsChanged = false;
  bool zoomChanged = false;
  bool centerChanged = false;
  bool projectionCenterChanged = false;
  bool rollChanged = false;
  bool pitchChanged = false;
  float viewportLeft = 0.0f;
  float viewportTop = 0.0f;
  float viewportWidth = 0.0f;
  float viewportHeight = 0.0f;
  float minZoomLevel = 3.0f;
  float maxZoomLevel = 22.0f;
  float zoomLevel = 16.0f;
  double centerX = 0.0;
  double centerY = 0.0;
  double centerZ = 0.0;
  float projectionCenterX = 0.0f;
  float projectionCenterY = 0.0f;
  float roll = 0.0f;
  float pitch = 0.0f;
};

class PostureFacetFrameSync {
 public:
  explicit PostureFacetFrameSync(PostureFacetCopies& copies) : m_copies(copies) {}
  PostureFacetFrameSync(const PostureFacetFrameSync&) = delete;
  PostureFacetFrameSync& operator=(const PostureFacetFrameSync&) = delete;

  // The frame copy, filled from the view's posture.
  CMapPostureImpl* cloneMapPostureInner();
  // Copies the processed frame copy into the view's posture and refreshes
  // the working copy, re-applying the host's writes still under way.
  void updatePostureInner(CMapPostureImpl* framePosture);
  // The view's viewport changed: applies it to the view's posture and
  // refreshes the working copy.
  void setViewportAndSync(const MapViewportParam& viewport, float scale);
  // The working copy takes all of the view's posture.
  void syncWorkingFromView();

 private:
  // Fills `diff` from `posture` and flags each group that differs from the
  // view's posture; true when any does.
  bool diffPosture(const CMapPostureImpl* posture, PostureDiff* diff) const;
  // Writes the working copy's pending groups (flagged in `pending`, not in
  // `frame`) back into the working copy.
  void reapplyPendingChanges(const PostureDiff& frame, const PostureDiff& pending);

  PostureFacetCopies& m_copies;
};

}  // namespace veld
