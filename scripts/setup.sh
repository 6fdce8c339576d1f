#!/usr/bin/env bash
# Installs the build and test dependencies on Debian 12. Idempotent: only
# missing packages are installed, and the package lists are refreshed only
# when something is missing. clang and its sanitizer and libFuzzer runtimes
# are always installed: the sanitizer builds (scripts/test.sh) and the fuzz
# targets (scripts/fuzz.sh) compile with it.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld python3
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  default-jdk-headless
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libprotobuf-dev protobuf-compiler libnanopb-dev nanopb libflatbuffers-dev flatbuffers-compiler
  zlib1g-dev libzstd-dev liblz4-dev libminizip-dev libdeflate-dev
  libpng-dev libjpeg62-turbo-dev libturbojpeg0-dev libstb-dev
  libharfbuzz-dev libfreetype-dev libicu-dev libssl-dev
  libcjson-dev rapidjson-dev nlohmann-json3-dev libtinyxml-dev libtinyxml2-dev libtinygltf-dev libmeshoptimizer-dev libmsgpack-cxx-dev libmsgpack-dev
  libglu1-mesa-dev libcurl4-openssl-dev libcpp-httplib-dev libglm-dev libboost-dev librlottie-dev
  fonts-dejavu-core fonts-wqy-microhei fonts-noto-color-emoji fonts-thai-tlwg fonts-lohit-deva fontconfig
  unicode-data libicu4j-java
  junit4
  universal-ctags clang-format
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
