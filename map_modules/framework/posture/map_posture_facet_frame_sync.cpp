/*
 * Takes a posture through a logic frame in two halves: cloneMapPostureInner fills and hands out
 * the frame copy, and updatePostureInner later merges the result into the view's posture and the
 * working copy. Both comparisons of the merge go through diffPosture, which measures against the
 * view's posture as it stands at that moment, so the order of diffs and syncs decides what counts
 * as a change. setViewportAndSync and syncWorkingFromView bypass the frame copy and overwrite the
 * working copy without writing anything back.
 */
#include "map_modules/framework/posture/map_posture_facet_frame_sync.h"

#include <math.h>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_viewport_param.h"
#include "map_modules/framework/posture/map_posture_facet_copies.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "qtk/lock.h"

namespace veld {

namespace {

constexpr double kPostureFacetDiffEpsilon = 1e-8;
// Camera type of the views whose frame copy is not merged back.
constexpr int32_t kPostureFacetSkipCameraType = 4;

// Single-precision absolute difference above the threshold.
bool PostureFacetDiffers(double a, double b) {
  // Both values are narrowed to float before subtracting, so differences finer than float
  // precision at that size vanish: 100000000 and 100000001 compare as equal.
  return fabsf(static_cast<float>(a) - static_cast<float>(b)) > kPostureFacetDiffEpsilon;
}

}  // namespace

// The returned pointer stays owned by the facet's copies, and the lock is released on return.
// Without a view posture the frame copy is handed out as it is.
CMapPostureImpl* PostureFacetFrameSync::cloneMapPostureInner() {
  qtk::AutoLock lock(m_copies.lock());
  CMapPostureImpl* view = m_copies.viewPosture();
  m_copies.ensureFrameHasCamera();
  CMapPostureImpl* frame = m_copies.frame();
  if (view == nullptr) return frame;
  MapPostureState& frameState = frame->state();
  frameState.copyFrom(&view->state(), true);
  // Set explicitly because diffPosture later reads the frame's zoom from this value, not from its
  // current level.
  frameState.setRequestedZoom(view->state().getRequestedZoom());
  // The frame bookkeeping the message functors read.
  if (frame->getFramework() == nullptr && view->getFramework() != nullptr) {
    // Filled in only while the frame copy has no framework; one already set is kept.
    frameState.framework = view->getFramework();
  }
  frame->frameRecord().state = view->getState();
  frame->frameRecord().mode = view->getMode();
  return frame;
}

// The values stored in the diff are those of the given posture; the view supplies only the other
// side of each comparison. A null argument or a missing view posture returns false and leaves the
// diff untouched.
bool PostureFacetFrameSync::diffPosture(const CMapPostureImpl* posture, PostureDiff* diff) const {
  const CMapPostureImpl* view = m_copies.viewPosture();
  if (posture == nullptr || diff == nullptr || view == nullptr) return false;
  int32_t l = 0, t = 0, w = 0, h = 0, vl = 0, vt = 0, vw = 0, vh = 0;
  posture->getViewport(l, t, w, h);
  view->getViewport(vl, vt, vw, vh);
  diff->viewportLeft = static_cast<float>(l);
  diff->viewportTop = static_cast<float>(t);
  diff->viewportWidth = static_cast<float>(w);
  diff->viewportHeight = static_cast<float>(h);
  diff->viewportChanged = PostureFacetDiffers(l, vl) || PostureFacetDiffers(t, vt) || PostureFacetDiffers(w, vw) ||
                          PostureFacetDiffers(h, vh);

  diff->minZoomLevel = posture->getMinZoomLevel();
  diff->maxZoomLevel = posture->getMaxZoomLevel();
  diff->zoomLimitsChanged = PostureFacetDiffers(diff->minZoomLevel, view->getMinZoomLevel()) ||
                            PostureFacetDiffers(diff->maxZoomLevel, view->getMaxZoomLevel());

  // The posture's requested zoom is compared with the view's current level, not with the view's
  // own request.
  diff->zoomLevel = posture->state().getRequestedZoom();
  diff->zoomChanged = PostureFacetDiffers(diff->zoomLevel, view->getZoomLevel());

  float px = 0.0f, py = 0.0f, vpx = 0.0f, vpy = 0.0f;
  posture->getProjectionCenterPercent(px, py);
  view->getProjectionCenterPercent(vpx, vpy);
  diff->projectionCenterX = px;
  diff->projectionCenterY = py;
  diff->projectionCenterChanged = PostureFacetDiffers(px, vpx) || PostureFacetDiffers(py, vpy);

  double cx = 0.0, cy = 0.0, cz = 0.0, vcx = 0.0, vcy = 0.0, vcz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  view->getMapCenter(vcx, vcy, vcz);
  diff->centerX = cx;
  diff->centerY = cy;
  diff->centerZ = cz;
  // Only x and y decide whether the centre changed; z is carried along for the write-back.
  diff->centerChanged = PostureFacetDiffers(cx, vcx) || PostureFacetDiffers(cy, vcy);

  diff->roll = posture->getRollAngle();
  diff->rollChanged = PostureFacetDiffers(diff->roll, view->getRollAngle());
  diff->pitch = posture->getPitchAngle();
  diff->pitchChanged = PostureFacetDiffers(diff->pitch, view->getPitchAngle());

  return diff->viewportChanged || diff->zoomLimitsChanged || diff->zoomChanged || diff->projectionCenterChanged ||
         diff->centerChanged || diff->rollChanged || diff->pitchChanged;
}

// Works group by group, and the frame wins a conflict: if the host set the pitch while the frame
// changed only the zoom, the pitch is written back, but if the frame changed the pitch too, the
// frame's value stays. The limits go in before the zoom, so the zoom meets the host's own limits,
// and the pitch follows the zoom, because a zoom change may refit the pitch.
void PostureFacetFrameSync::reapplyPendingChanges(const PostureDiff& frame, const PostureDiff& pending) {
  CMapPostureImpl* working = m_copies.working();
  if (pending.viewportChanged && !frame.viewportChanged) {
    MapPostureViewport viewport;
    viewport.left = static_cast<int32_t>(static_cast<uint32_t>(pending.viewportLeft));
    viewport.top = static_cast<int32_t>(static_cast<uint32_t>(pending.viewportTop));
    viewport.width = static_cast<int32_t>(static_cast<uint32_t>(pending.viewportWidth));
    viewport.height = static_cast<int32_t>(static_cast<uint32_t>(pending.viewportHeight));
    int32_t windowWidth = 0, windowHeight = 0;
    working->getWindowSize(windowWidth, windowHeight);
    const float scale = m_copies.view() != nullptr ? m_copies.view()->getScreenScale() : 1.0f;
    working->controls().setMapViewport(viewport, windowWidth, windowHeight, scale);
  }
  if (pending.zoomLimitsChanged && !frame.zoomLimitsChanged) {
    working->setMaxMinZoomLevel(pending.maxZoomLevel, pending.minZoomLevel);
  }
  if (pending.projectionCenterChanged && !frame.projectionCenterChanged) {
    working->setProjectionCenterPercent(pending.projectionCenterX, pending.projectionCenterY);
  }
  if (pending.centerChanged && !frame.centerChanged) {
    working->setMapCenter(pending.centerX, pending.centerY, pending.centerZ);
  }
  if (pending.zoomChanged && !frame.zoomChanged) working->setZoomLevel(pending.zoomLevel);
  if (pending.pitchChanged && !frame.pitchChanged) working->setPitchAngle(pending.pitch);
  if (pending.rollChanged && !frame.rollChanged) working->setRollAngle(pending.roll);
}

void PostureFacetFrameSync::updatePostureInner(CMapPostureImpl* framePosture) {
  qtk::AutoLock lock(m_copies.lock());
  CMapPostureImpl* view = m_copies.viewPosture();
  if (view == nullptr || framePosture == nullptr) return;
  // What the frame changed against the view.
  PostureDiff frameDiff;
  // Has to run before the sync below, after which view and frame agree and no change could be
  // found.
  diffPosture(framePosture, &frameDiff);
  // The view takes the frame.
  PostureFacetCopies::syncPosture(framePosture, view);
  // The change flags live in the frame record, which is handed over separately from the posture
  // state.
  view->frameRecord().changeFlags = framePosture->frameRecord().changeFlags;
  view->recalculate();
  // The view has already taken the frame here; what this camera type leaves out is the refresh of
  // the working copy and the write-back.
  if (view->state().getCurrentCameraType() == kPostureFacetSkipCameraType) return;
  // What the working copy holds that no frame has applied yet.
  PostureDiff pendingDiff;
  // Measured after the view took the frame, so it also flags groups that only the frame changed.
  // If the frame moves the zoom from 15 to 16 and the working copy still holds 15, zoom is flagged
  // here, and frameDiff keeps the old 15 from being written back.
  const bool pending = diffPosture(m_copies.working(), &pendingDiff);
  // The camera types of both, then the working copy takes the view's posture.
  const int32_t viewType = view->state().getCurrentCameraType();
  // Read before the sync, which hands the working copy the view's camera set. Pending values are
  // written back only if both had the same camera type.
  const int32_t workingType = m_copies.working()->state().getCurrentCameraType();
  PostureFacetCopies::syncPosture(view, m_copies.working());
  // Observers of view event codes would hear of the sync here (boolean
  // engine parameter 320); the view's observer manager has no event codes.
  if (pending && viewType == workingType) reapplyPendingChanges(frameDiff, pendingDiff);
}

// Goes straight to the view's posture and recalculates before the sync, so the working copy
// receives the recalculated state. Pending host writes in the working copy are overwritten.
void PostureFacetFrameSync::setViewportAndSync(const MapViewportParam& viewport, float scale) {
  qtk::AutoLock lock(m_copies.lock());
  CMapPostureImpl* view = m_copies.viewPosture();
  if (view == nullptr) return;
  MapPostureViewport rect;
  rect.left = viewport.x;
  rect.top = viewport.y;
  rect.width = viewport.width;
  rect.height = viewport.height;
  view->controls().setMapViewport(rect, viewport.screenWidth, viewport.screenHeight, scale);
  m_copies.recalculate();
  PostureFacetCopies::syncPosture(view, m_copies.working());
}

// Replaces the working copy's state in one step; unlike updatePostureInner it compares nothing and
// restores no pending values.
void PostureFacetFrameSync::syncWorkingFromView() {
  qtk::AutoLock lock(m_copies.lock());
  CMapPostureImpl* view = m_copies.viewPosture();
  if (view == nullptr) return;
  PostureFacetCopies::syncPosture(view, m_copies.working());
}

}  // namespace veld
