// The cards scene on a map of the demo host: four point items around the
// camera's centre, three showing a card drawn from a fixture layout text
// (tools/card_fixtures.py): the deep-info card (rounded, bordered, a
// clipping body with an underlined title, a nine-patch frame, a gradient
// band), the two-sided POI card (its left and right layouts behind one
// marker, the right one shown) and the row card drawn through its frame
// buffer; the fourth the name-and-icon card of a cafe (the engine's
// built-in layout of a name and an icon, its icon an overlay texture the
// card's icon slot shows). Below them a point style item shows a POI whose
// card the style file gives: the card rules of the fixture style's card
// styles choose it for the POI's name, with the tip of the zoom and a
// rating pendant. The scene is settled once that card was built.
//
// The card components scene on a map of the demo host: the map's card
// components around the camera's centre. Above it, a card whose layout
// holds a Lottie animation in a "render://lottie" place; below it, a card
// holding a skeletal model in a "render://skeleton" place (both places
// made by the engine's card place factory, the skeleton one sharing its
// component through the view's skeleton component cache); left and right
// of it, two standard cards of a point style overlay, built from their
// style records by the overlay's items.
//
// The scene is settled once both places were made and both standard cards
// were built, which the picture waits for.
#pragma once

#include "demo/host/demo_host.h"

namespace demo_host {

// How far (degrees) the side cards stand from the centre one.
inline constexpr double kDemoCardSpacing = 0.0012;

// Sets the scene up on the map's view at (longitude, latitude); false
// (reported on stderr) when the view, its overlays or a fixture layout are
// missing. The overlay is taken off before the map goes.
bool DemoSetUpCardScene(DemoMap* map, double longitude, double latitude);

// How far (degrees) the cards stand from the centre.
inline constexpr double kDemoCardComponentSpacing = 0.0012;
// The resources the places name; the host files them (the fixture Lottie
// document and the skeleton fixture model, zipped) in the view's resource
// cache.
inline constexpr char kDemoCardLottieUri[] = "http://demo.cards/wave.zip";
inline constexpr char kDemoCardSkeletonUri[] = "http://demo.cards/walker.zip";

// Sets the card components scene up on the map's view at (longitude,
// latitude) (demo_card_components_scene.cpp); false (reported on stderr)
// when the view, its overlays or a card item are
// missing. The overlays are taken off before the map goes.
bool DemoSetUpCardComponentsScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
