# Optimisation of the AddressSanitizer build's libraries, module by module.
# The libraries compile at -Og (cmake/Toolchain.cmake) but for the modules
# below, which compile at -O0: code the tests spend little of their time in
# (data, storage, configuration and service modules, off the frame path of
# the demo, view framework and glyph layout tests), so that the compile time
# saved is not spent again running the tests.
# Measured on a loaded machine: the libraries' units below compiled side by
# side (8 at once) in 333 processor seconds at -Og and 156 at -O0; the whole
# ASan test run (ctest -j8, grouped) took 813 processor seconds instead of
# 738 (the demo runs 15 s more, the fuzz corpus replay 6 s, the Java VM map
# tests 5 s; one run each), about 100 s less for build and tests together.
# The demo, view framework, glyph, render, label, overlay and engine modules
# stay at -Og: at -O0 their tests run half as long again.
# Added later: the JNI bridge's libraries, the canvas, the glTF model and
# model overlay libraries, the lane data, junction and card toolkit modules
# (among the slowest library units at -Og, and their code is a small share
# of any test's time). Their units compiled in 67 s instead of 160 s (8 at
# once, loaded machine); the tests that run them (the Java VM, demo host,
# demo, canvas, model, lane, junction and card toolkit tests, ctest -j16)
# took 409 processor seconds instead of 371: about 40 s less in all, a
# small gain within the machine's noise.
# Added after a profile of the whole ASan test run (perf, 97 samples a
# processor second, 2 cores): the lane render, business, map controller
# and device libraries, and the overlay core, point, arrow and navigation
# ones, with collision core. Their own functions took 0.2 to 2.1 processor
# seconds of the run's 1,096 each (6.3 s in all; the sanitizer runtime,
# the kernel, the GL driver and the dynamic loader take most of it), and
# their units compiled in 68.7 s instead of 139.4 s (one after the other,
# loaded machine). Left at -Og, though large: the demo, view, view
# framework and engine libraries and the test fixtures (7 s of the run).
# The same profile took the tile library (orvo_tile) back to -Og: at -O0
# the functions of its contour line builder (a thread of every process
# that draws contour lines) took 16.8 processor seconds, beside 5.4 s of
# vector element calls that -Og inlines (shared with other -O0 libraries);
# its unit compiles in 14.1 s at -Og instead of 6.3 s.
set(ENGINE_ASAN_O0_MODULES
  adcode_fixture
  canvas
  collision_core
  jni_engine
  jni_map
  jni_overlay
  jni_values
  junction
  lottie
  map_base_building
  map_base_config
  map_base_indoor
  map_base_subway
  map_base_traffic
  map_business
  map_card
  map_card_toolkit
  map_config
  map_controller
  map_data
  map_data_adcode
  map_data_online
  map_data_online_data
  map_data_profile
  map_data_sqlite
  map_data_vfs
  map_device
  map_lane_data
  map_lane_render
  model
  network
  orvo_common
  orvo_model
  overlay_arrow
  overlay_core
  overlay_navi
  overlay_point
  smartmap
  smartmap_records
  storage
  telemetry
  telemetry_opt
  telemetry_stream
)
