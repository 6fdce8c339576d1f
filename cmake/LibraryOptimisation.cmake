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
set(ENGINE_ASAN_O0_MODULES
  adcode_fixture
  lottie
  map_base_building
  map_base_config
  map_base_indoor
  map_base_subway
  map_base_traffic
  map_card
  map_config
  map_data
  map_data_adcode
  map_data_online
  map_data_online_data
  map_data_profile
  map_data_sqlite
  map_data_vfs
  network
  orvo_common
  smartmap
  storage
  telemetry
  telemetry_opt
  telemetry_stream
)
