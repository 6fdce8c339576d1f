// The smart-map scene on a map of the demo host: the fixture city's scene,
// served by the host's loopback map service under "ws/mps/scene" as a
// checked envelope, opened in map 0's framework through the view's
// smart-map scenes; its load and content are reported when the map goes.
//
// As an app does with its smart map, the host installs the view's card,
// smart-map event and record services, writes the smart-map highlight
// settings, highlights one scene POI of a fixture category once the labels
// are shown (the GIS state business message naming the POI by its
// placemark id) and taps the highlighted label; the tap's answer is
// printed when the map goes.
#pragma once

#include <stdint.h>

#include <string>

#include "demo/host/demo_host.h"
#include "demo/host/sdk/demo_scene_services.h"

namespace demo_host {

// The extend configuration of the map that shows the scene: a view that
// asks for a smart map of its own, through which its taps reach the
// smart-map touch selection and the label set's picker (a view without one
// answers no smart-map tap).
inline constexpr char kDemoSmartMapViewConfig[] = "{\"needSmartMap\":true}";
// The key and id of the demo's scene.
inline constexpr char kDemoSmartSceneKey[] = "fixture_city";
inline constexpr int64_t kDemoSmartSceneId = 77;
// The scene id of the "dynamic" scene in the view's configuration.
inline constexpr int32_t kDemoDynamicSceneId = 34;

// Opens the scene on `map`'s view (on its logic thread); `serviceUrl` is
// the map service's base address with its trailing "/". False when the
// view, its dynamic scene or the logic thread do not answer.
// With `heat` the view's heat switch is turned on, so the scene's heat
// points show.
bool DemoSetUpSmartScene(DemoMap* map, const std::string& serviceUrl, bool heat = true);
// The category of fixture POIs the host highlights (the first word of their
// names).
inline constexpr char kDemoHighlightCategory[] = "Cafe";
// Installs the host's smart-map services and highlight settings on `map`'s
// view and, once the map's labels are shown, highlights the scene POI of
// kDemoHighlightCategory nearest the camera's centre among those the
// scene shows (any shown scene POI when none of the category shows),
// named by its placemark id: the smart-map label of its card answers to
// that name. With `tap` the host then taps the kept label once the frame
// shows it, and the picture waits for the answer (map->sceneSettled).
// What was highlighted (with the kept label's frame key), what the services
// heard, the tap's answer and the label it picked (its frame key and POI
// id) are printed when the map goes. False when the view does not answer.
bool DemoSetUpSmartHighlight(DemoMap* map, bool tap = true);
// Highlights the smart-map POI whose placemark id is `placemarkId` on
// `map`'s view as an app does: the host's smart-map services and highlight
// settings go to the view (and leave it before the map goes), then the GIS
// state business message names the POI; the map's shown labels are listed
// from then on. False when the view does not answer or refused a setting.
bool DemoHighlightPlacemark(DemoMap* map, const std::string& placemarkId);
// Where a host taps the label the view's label set keeps for the POI
// `placemarkId`: the centre of the label's first rectangle as the newest
// committed frame shows it. False while the set keeps no such label or the
// frame does not show it.
bool DemoKeptLabelTapPoint(DemoMap* map, const std::string& placemarkId, float* x, float* y);
// The label of `map`'s smart-POI selection, which the answer of a tap that
// reached the label picker leaves: its POI id and frame key. False when the
// view holds none.
bool DemoPickedSmartLabel(DemoMap* map, std::string* poiId, uint64_t* key);

}  // namespace demo_host
