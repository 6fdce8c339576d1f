#!/usr/bin/env bash
# Checks that the shipped library carries no development scaffolding: no
# symbol of the loopback tile server, the host network proxy stand-in, libcurl
# or cpp-httplib, the fixture city or the bmd encoder, the headless EGL helper
# or the PNG writer, the FreeType/ICU host font loader stand-in, the Lottie
# tests' reference renderer (rlottie), and no libcurl or librlottie among the
# libraries it needs.
#
#   scripts/check_library.sh [build-dir]   (default build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
lib="${1:-build-asan}/libmapengine.so"
if [ ! -f "$lib" ]; then
  echo "check_library: $lib not found" >&2
  exit 2
fi
pattern='host_network::|LoopbackTileServer|HostNetworkProxy|httplib::|\bcurl_|FixtureCity|MakeFixture|bmd::EncodeTile|bmd::EncodeNames|bmd::DecodeTile|devkit::|HeadlessEgl|WritePngRgba|FreeTypeFontLoader|IcuBreakIteractorFactory|RegisterHostFontLoader|rlottie::|lottie_animation_from_data'
found=$(nm -C "$lib" | grep -E "$pattern" || true)
needed=$(readelf -d "$lib" | grep NEEDED | grep -E 'libcurl|libhttplib|librlottie' || true)
if [ -n "$found" ] || [ -n "$needed" ]; then
  echo "check_library: $lib ships development scaffolding:" >&2
  [ -n "$found" ] && echo "$found" | head -20 >&2
  [ -n "$needed" ] && echo "$needed" >&2
  exit 1
fi
echo "check_library: $lib ships no development scaffolding ($(nm -C --defined-only "$lib" | wc -l) symbols checked)"
