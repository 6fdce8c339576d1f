// The route line renderers: the functions that draw a route line item's
// uploaded mesh with the distance-driven broad-line techniques, the passed
// part (distance below the split position) in the pass's side colour and
// the rest in the pass colour, white (plain lines), the vertex colour
// (colour routes) or a status colour from the palette table (status
// routes).
//
// The pass record's three route values carry floats (bit copies, see
// RouteValue): the split position, the flowing arrow's texture offset and
// the flow state. The mesh record must hold ready GPU buffers or CPU
// arrays whose sizes cover the vertex count; indexes of CPU arrays are
// checked against the vertices.
#pragma once

#include <stdint.h>

#include "overlay/line/overlay_line_renderer.h"
#include "techniques/materials/route_line_technique_renderers.h"

namespace veld {

// The three route values of a pass record.
inline constexpr int32_t kRouteValueSplit = 0;
inline constexpr int32_t kRouteValueFlowOffset = 1;
inline constexpr int32_t kRouteValueFlowState = 2;

// A float kept in one of the pass record's 32-bit route values.
int32_t RouteValueBits(float value);
float RouteValue(const OverlayLinePass& pass, int32_t which);

// Texture mode of the distance technique: the texture coordinates shifted
// along the line by the flow offset.
inline constexpr float kRouteTextureShifted = 2.0f;
// The distance techniques colour the passed side where the distance is
// below the split with this invert flag set.
inline constexpr float kRoutePassedBeforeSplit = 1.0f;

// What the route renderers write per frame besides the technique record:
// the model matrix, the width ratio and world units per pixel (from a
// shared parameter buffer when attached).
struct RouteLineFrameValues {
  float model[16];
  float widthRatio = 1.0f;
  float unitsPerPixel = 1.0f;
  RouteLineFrameValues();
};

// Before the technique binds its record: the shared block's matrices and
// units per pixel (when `shared` is attached), then the model matrix and
// width ratio into the record (`mvp`, `world`, `width` are its fields).
void ApplyRouteFrame(maco::EffectParamBufferBase* shared, RouteLineFrameValues* frame, float* mvp, float* world,
                     float* width);
// Where a record takes the world units per pixel.
inline float& RouteUnitsSlot(maco::DistanceLineMaterialParam* line) { return line->factor; }
inline float& RouteUnitsSlot(vitrel::DistanceStatusLineMaterialParam* line) { return line->width_param[1]; }

// A route renderer: `Technique` drawing its `Record` with the frame values
// the route functions set (or a shared parameter buffer's).
template <class Technique, class Record>
class RouteLineRenderer : public Technique {
 public:
  void AttachParameters(maco::EffectParamBufferBase* buffer) { m_shared = buffer; }
  RouteLineFrameValues& Frame() { return m_frame; }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    auto* line = static_cast<Record*>(param);
    ApplyRouteFrame(m_shared.Get(), &m_frame, line->mvp_matrix, line->world_matrix, line->width_param);
    RouteUnitsSlot(line) = m_frame.unitsPerPixel;
    Technique::BindMaterial(pass, param);
  }

 private:
  vitrel::SmartPtr<maco::EffectParamBufferBase> m_shared;
  RouteLineFrameValues m_frame;
};

// The four-stream route renderer (TECH_BROADLINE_3D_DISTANCE: positions,
// line attributes, texture coordinates, distances from mesh entry 5).
using OverlayLineRenderer =
    RouteLineRenderer<vitrel::BroadLine3DDistanceMaterialRenderer, maco::DistanceLineMaterialParam>;
// The five-stream route renderer (TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS:
// the three streams, the status from mesh entry 7 and the distance from
// entry 5), with the pass's palette as its status colour table.
using OverlayStatusRouteLineRenderer =
    RouteLineRenderer<vitrel::BroadLine3DDistanceArrayStatusMaterialRenderer, vitrel::DistanceStatusLineMaterialParam>;
// The alternate-stream route renderer (TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR:
// the three streams, the vertex colour from mesh entry 3, or 4 for the
// border pass, and the distance from entry 5).
using OverlayColorRouteLineRenderer =
    RouteLineRenderer<vitrel::BroadLine3DDistanceArrayColorMaterialRenderer, maco::DistanceLineMaterialParam>;

// The palette of a status route: `count` RGBA entries (not owned).
struct RouteLinePalette {
  const float* colors = nullptr;
  int32_t count = 0;
};

// The five-stream route renderer when mesh entry 7 holds data (with the
// palette), else the four-stream route renderer. Nothing is drawn without
// a texture or a sound mesh. True when a renderer was queued.
bool DrawRouteMesh(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                   const OverlayLineMesh& mesh, const OverlayLinePass& pass, const vitrel::CommandToken& token,
                   const RouteLinePalette& palette);
// The alternate-stream route renderer when the pass's alternate stencil is
// clear and mesh entry 3 holds data (`second`: the colour of entry 4), else
// the four-stream route renderer.
bool DrawRouteMeshAlternate(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                            const OverlayLineMesh& mesh, const OverlayLinePass& pass, const vitrel::CommandToken& token,
                            bool second);

}  // namespace veld
