#!/usr/bin/env bash
# Sets up the machine, builds the demo host and runs it. Arguments are passed
# to mapdemo (see `mapdemo --help`): it serves the fixture city on loopback,
# renders each map until every visible tile is on the GPU and its POI, area
# and road names are placed and settled, prints the shown label counts and
# writes out/map-<m>.png (--no-labels: the POI layer off); with
# --offline it draws from the stores of the previous run in the same output
# folder. The maps read the demo's day configuration (written into the data
# folder's map directory): lit tables, the sun's shadow, ambient occlusion
# and fog; --effects LIST|all|none (LIST of shadow, ssao, fog, reflection
# and the post effects, see `mapdemo --help`) overrides them. --map-profile
# FILE gives the maps a map profile of the host's (the content they show:
# one listing the indoor maps turns them on). The demo's own lines go to stdout; the
# engine's log lines go to stderr from warnings up: --log-level
# <verbose|debug|info|warn|error>, or MAPENGINE_LOG_LEVEL=<level> in the
# environment, shows more (info and below: thousands of lines per run).
#
# With --scene telemetry the run logs through the log-collection service and
# records typed streams and operation records through the stream recorder:
# their uploads reach a loopback server of their own, which writes them,
# deciphered (streams decoded: file header, unscrambled frames, in
# out/telemetry/stream_upload_N.txt), to out/telemetry/ (map 0's picture also
# out/scenes/telemetry.png).
#
# With --scene models map 0 shows the skinned glTF fixture (a bar standing
# upright) at its camera centre and a blue OBJ block east of it, drawn by
# model overlay items through the custom scene's model layer (map 0's
# picture also out/scenes/models.png; with --java the Java host makes the
# same scene through its demo natives, out/java/scenes/models.png).
#
# With --scene lottie map 0 shows the fixture's shapes animation as a Lottie
# overlay item at its centre, held at frame 30 (map 0's picture also
# out/scenes/lottie.png).
#
# With --scene canvas map 0 carries a screen widget drawn through the 2D
# canvas: a star with a hole, strokes with each cap and join, gradients, a
# clip and a picture (map 0's picture also out/scenes/canvas.png).
#
# With --scene sdk-overlays map 0 shows the SDK overlay engine's point kinds
# over the fixture city: three markers, a turned and faded ground image, a
# field of mass points and the first marker's info window, made in the
# map's overlay container and drawn in the host's own GL slot of each frame
# (map 0's picture also out/scenes/sdk-overlays.png).
#
# With --scene sdk-shapes map 0 shows the SDK overlay engine's lines and
# shapes over the fixture city: a dashed polyline, a polyline of three
# colour runs, a polygon with a hole and an outline, a circle, a heat map and
# rising sparks (map 0's picture also out/scenes/sdk-shapes.png; with --java
# the Java host makes the same scene through the overlay layer's natives, the
# line images from its own layer, out/java/scenes/sdk-shapes.png).
#
# With --scene sdk-tiles map 0 shows the SDK overlay engine's vector tiles:
# a tile provider of the host answers every tile with a park, an outlined
# block and a road, styled by a layer style document, over image tiles from
# another (a frame along each tile's edges and a pond the road crosses)
# (map 0's picture also out/scenes/sdk-tiles.png; with --java through the
# overlay layer's natives, the style document from the Java host and the
# tiles from its tile providers, which download them from the Java host's
# tile server on 127.0.0.1, out/java/scenes/sdk-tiles.png).
#
# With --scene terrain map 0 shows the SDK overlay engine's terrain: a tile
# provider of the host answers every elevation tile with a hill and every
# surface tile with a meadow, lifted over the hill and shaded by its slopes,
# with height lines over it (at zooms 12 to 14; zoom 13 unless --zoom) and
# POI sprites: a peak icon and name on each hill, a hut on its slope
# (map 0's picture also out/scenes/terrain.png; with --java the elevation
# tiles come from the Java host's terrain options and their tile provider,
# which downloads them from the Java host's tile server on 127.0.0.1, the
# sprites' names and icons from its text generator and the sky's faces from
# its engine callback, out/java/scenes/terrain.png).
# Above the terrain's far edge the sky box shows the host's sky (pitch 65
# unless --pitch; the maps take a map profile whose pitch limit is 65 below
# zoom 16 unless --map-profile).
#
# With --scene sdk-models map 0 shows the SDK overlay engine's models over
# the fixture city: the skinned glTF bar bending through its animation, a
# textured OBJ tile and 3D model tiles (two rows of buildings in their
# categories' colours, copies of the bar by URL) (map 0's picture also
# out/scenes/sdk-models.png; with --java the Java host makes the same scene
# through the overlay layer's natives, the tiles from its own tile provider
# and the bar's file through its resource answers,
# out/java/scenes/sdk-models.png).
#
# With --scene smart-map map 0 opens the fixture city's smart-map scene: the
# loopback map service serves it under ws/mps/scene, the view loads, checks
# and expands it into its dynamic scene, and the run prints the scene's load
# status and content when the map closes (map 0's picture also
# out/scenes/smart-map.png).
#
# With --scene open-layer map 0 is the engine's main view (as an app's first
# map is) and adds the fixture city's tiled smart layer through its smart
# map as the host adds an open layer: its tiles come from the loopback map
# service as one tile stream under ws/mps/opentile, the camera looks at the
# layer's first placemark and, once the placemark is placed, a single tap
# goes to its icon; the run prints the POI the map answers with as JSON
# and what the layer loaded when the map closes (map 0's picture also
# out/scenes/open-layer.png). With --java the smart map takes the layer
# through nativeInitOpenLayer and the tap goes through
# nativeAddGestureSingleTapMessage (out/java/scenes/open-layer.png).
#
# With --scene custom-poi map 0 takes the host's custom POIs as business
# data (three added around the centre, the second moved, the third taken
# away by its business id) and hides the buildings of a block south-east of
# the centre by a polygon; once the map settled the run prints the POIs
# shown, the screenshot business data against a direct read-back, the
# selection of all POIs at a city POI and the sun record (map 0's picture
# also out/scenes/custom-poi.png; with --java the same POIs and block
# through the Java host, out/java/scenes/custom-poi.png).
#
# With --scene skeleton map 0 shows the skeleton fixture (an orange bar of
# three bones) in a skeleton overlay item at its centre, held bent after
# playing its "bend" clip once (map 0's picture also
# out/scenes/skeleton.png).
#
# With --scene lanes map 0 shows the east arm of the fixture city's centre
# crossing lane by lane: the fixture's lane tiles (lane surfaces with their
# edge, dashed divider and centre lines, the crossing's ground, a zebra, the
# median and sidewalks) are attached to its lane scenes as a host's lane data
# and the camera looks at the arm at zoom 18 (map 0's picture also
# out/scenes/lanes.png; with --java the Java host attaches the same lane
# data through its demo natives, out/java/scenes/lanes.png). --scene
# lanes-low shows the same in
# the low-level navigation mode: the low-level lane scene alone, with the
# carriageways' navigation road lines over the lanes and painted zones over
# the outer lanes; the road's name along a carriageway shows to a camera over
# the lanes' middle (--lon 116.414008 --lat 60.007324 --zoom 18 --pitch 0)
# (out/scenes/lanes-low.png; also with --java, out/java/scenes/lanes-low.png).
#
# With --scene junction map 0's junction-view overlay takes the fixture
# junction (junction/tests/fixture/: roads, lanes, guide arrow, a model, a
# card, a guide board, sky and camera keys) as a host's junction data, and
# the view's junction scene draws it over the map's top half in the colours
# of the map style's junction records: the backdrop, the grey road of the
# route with its blue turn arrow, the raised crossing, a lane marker, the
# card and the guide board (map 0's picture also out/scenes/junction.png;
# with --java the Java host hands the same buffer over through its demo
# natives, out/java/scenes/junction.png).
#
# With --scene cards map 0 shows point items with the fixture cards around
# its centre: the deep-info card, the two-sided POI card, the row card
# drawn through its frame buffer and a name-and-icon card (map 0's picture
# also out/scenes/cards.png; C++ host only).
#
# With --scene card-components map 0 shows the map's card components around
# its centre: a card holding a Lottie place above it, a card holding a
# skeleton place below it and two standard cards of a point style overlay
# beside it, showing their names (the overlay takes part in the view's
# collision, which builds the cards' labels); the places draw the fixture's
# shapes animation at a held frame and the bent skeleton bar, and the
# picture waits until both have drawn and the standard cards are built and
# placed (map 0's picture also
# out/scenes/card-components.png; C++ host only).
#
# With --scene particles map 0 shows the fixture's sprite effect (orange
# sparks flying out of a box) in a particle overlay item over its centre,
# drawn in screen mode through the item's particle component and held at
# effect frame 30 (map 0's picture also out/scenes/particles.png; C++ host
# only).
#
# With --scene scene-components map 0 shows the fixture city's smart-map
# scene with the objects a scene carries: the park's surface, border lines
# and ground image (a checker), the sprite effect, the glTF bar as a scene
# model and raindrops, made by the view's own component factory (map 0's
# picture also out/scenes/scene-components.png; C++ host only).
#
# With --scene scene-lines map 0 shows style lines along the city's main
# roads from its centre: a plain line (west), a road with its border under
# its fill (east), a wide road-like line (north) and a textured road
# (south), each a style item of a polyline style overlay (its points and a
# style key) drawn by its line component in the look of the fixture
# city's line styles, and beyond the plain line a route of the view's
# scene coloured per point by its points' statuses (map 0's picture also
# out/scenes/scene-lines.png; with --java the Java host sets the same scene
# up through its demo natives, out/java/scenes/scene-lines.png).
#
# With --scene json-animation a JSON animation document plays on map 0: the
# camera flies north-east, turns and zooms in while a marker at the centre
# scales up, on a clock held at --animation-time MS (default 2000, the end
# of the two-second step), so a run shows the same frame every time (map
# 0's picture also out/scenes/json-animation.png; C++ host only).
#
# With --scene style-elements a host business (the recommendation module)
# places three point labels in the park west of the centre crossing of maps
# 0 and 1 (straight down at zoom 17 unless the options say otherwise) through the
# view's style-elements facet, each with its icon and made from the label
# style of the style its map shows (map 0's picture also
# out/scenes/style-elements.png; C++ host only).
#
# --scene all runs the demo once per scene (telemetry, models, lottie,
# sdk-overlays, sdk-shapes, sdk-tiles, terrain, sdk-models, smart-map, open-layer, custom-poi, canvas,
# skeleton, particles, lanes, lanes-low, junction, scene-components, scene-lines, cards,
# card-components, json-animation, style-elements), with the other options as given, each writing
# out/scenes/NAME.png.
#
# With --java (the other options as above) the same run goes through the
# SDK's natives from Java instead: the jar's HeadlessMapDemo starts the
# engine, performs the tile requests with java.net.http, renders the maps on
# one Java GL thread until their tiles are ready and their labels have
# settled, prints the shown label counts (--list-labels: each label as
# mapdemo lists it), taps map 0 at its first point name and prints the POI
# the engine calls back with ("tap callback: POI <id> "<name>" at (lon,
# lat), type <POI type>") and writes out/java/map-<m>.png (--out DIR sets the
# folder; its data folder is DIR/data, so --java --offline draws from the
# stores of the previous --java run).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
. scripts/ccache_env.sh
build="${BUILD_DIR:-build}"
# Unity batches, no debug information and clang: the fastest build of the
# demo's targets (on 2 cores with an empty compiler cache clang takes about
# 6.5 minutes where GCC takes about 9, and the maps come out the same).
# DEMO_BUILD_TYPE=RelWithDebInfo (or Debug) keeps debug information.
build_type="${DEMO_BUILD_TYPE:-Release}"
# The views' debug picture capture (--capture) is built in: a release build
# of the library leaves it out by default.
cmake_args=(-G Ninja -DENGINE_BUILD_TESTS=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE="$build_type"
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_DEBUG_CAPTURE=ON)
if [ ! -f "$build/build.ninja" ]; then
  echo "demo: first build of the engine and the demo in $build/ (about 6.5 minutes on 2 cores with an empty" \
    "compiler cache, a few minutes on more; later runs rebuild only what changed)"
elif ! grep -Eq '^CMAKE_CXX_COMPILER:[A-Z]+=(.*/)?clang\+\+$' "$build/CMakeCache.txt"; then
  # A build folder of an earlier GCC build is configured afresh: CMake would
  # otherwise restart its configure on the compiler change and drop the
  # other options.
  cmake_args+=(--fresh)
fi
cmake -S . -B "$build" "${cmake_args[@]}" >/dev/null
# The scenes `--scene all` runs, in turn.
all_scenes=(telemetry models lottie sdk-overlays sdk-shapes sdk-tiles terrain sdk-models smart-map open-layer custom-poi canvas skeleton particles lanes lanes-low junction scene-components scene-lines cards card-components json-animation style-elements)
java=0
all=0
args=()
previous=""
for arg in "$@"; do
  if [ "$arg" = "--java" ]; then
    java=1
  elif [ "$previous" = "--scene" ] && [ "$arg" = "all" ]; then
    all=1
    unset 'args[${#args[@]}-1]'
  else
    args+=("$arg")
  fi
  previous="$arg"
done
if [ "$java" -eq 1 ]; then
  cmake --build "$build" -j "${ENGINE_JOBS:-$(nproc)}" --target mapengine mapengine_hostkit mapengine_demo
  out=out/java
else
  cmake --build "$build" -j "${ENGINE_JOBS:-$(nproc)}" --target mapdemo mapengine
  out=out
fi

for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = "--out" ] && [ $((i + 1)) -lt ${#args[@]} ]; then out="${args[$((i + 1))]}"; fi
done
# One run of the demo host with the arguments given; its exit status.
run_demo() {
  local rc=0
  if [ "$java" -eq 1 ]; then
    # The glyph host's iterators are ICU4J's: the jar the configuration found.
    local icu4j
    icu4j="$(sed -n 's/^ICU4J_JAR:FILEPATH=//p' "$build/CMakeCache.txt")"
    java -Djava.awt.headless=true -Djava.library.path="$build:$build/devkit/hostkit" \
      -cp "$build/java/mapengine_host.jar:$icu4j:$build/java/mapengine_demo.jar" com.tessarin.demo.HeadlessMapDemo \
      "$@" || rc=$?
  else
    "$build/demo/mapdemo" "$@" || rc=$?
  fi
  return "$rc"
}
status=0
if [ "$all" -eq 1 ]; then
  for scene in "${all_scenes[@]}"; do
    # Scenes the C++ host alone draws.
    if [ "$java" -eq 1 ] && { [ "$scene" = "lottie" ] || [ "$scene" = "smart-map" ] || [ "$scene" = "canvas" ] || [ "$scene" = "skeleton" ] || [ "$scene" = "particles" ] || [ "$scene" = "scene-components" ] || [ "$scene" = "cards" ] || [ "$scene" = "card-components" ] || [ "$scene" = "json-animation" ] || [ "$scene" = "style-elements" ]; }; then continue; fi
    echo "demo: scene $scene"
    run_demo ${args[@]+"${args[@]}"} --scene "$scene" || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then break; fi
  done
else
  run_demo ${args[@]+"${args[@]}"} || status=$?
fi
# Only a run that drew says where its pictures are (not a refused argument).
if [ -d "$out" ] && { [ "$status" -eq 0 ] || [ "$status" -eq 3 ]; }; then echo "demo output: $(cd "$out" && pwd)"; fi
if [ "$status" -eq 3 ]; then
  echo "demo: the time-out came before every visible tile was on the GPU and the labels had settled (the PNGs show what was drawn)" >&2
fi
exit "$status"
