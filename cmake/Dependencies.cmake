# System libraries (installed by scripts/setup.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
# Zip archives (the codecs, download extraction, cloud bundles) are read by
# minizip (Debian's libminizip-dev).
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(ICU REQUIRED COMPONENTS uc)
# FreeType renders glyphs for the host font loader stand-in and the glyph
# tests and benchmarks.
find_package(Freetype REQUIRED)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
# The Lottie tests' reference renderer (test programs only).
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
# GLU's tessellator triangulates contours (render/geometry) for the map core's
# polygons and the vector paths.
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
# RapidJSON is header-only (/usr/include/rapidjson).
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
if(ENGINE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # GLM checks the float-array matrix functions (tests only).
  find_package(glm CONFIG REQUIRED)
endif()
if(ENGINE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # The image decoding benchmark compares against libjpeg-turbo's own
  # decompressor interface.
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
endif()
# meshoptimizer decodes the compressed buffer views of glTF models
# (EXT_meshopt_compression); Debian's libmeshoptimizer-dev.
find_path(MESHOPT_INCLUDE_DIR meshoptimizer.h REQUIRED)
find_library(MESHOPT_LIBRARY meshoptimizer REQUIRED)
# TinyXML-2 reads the map configuration documents.
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
# nanopb decodes the small protobuf messages of tiles (its runtime library;
# message descriptors are generated into the tree with nanopb_generator.py).
find_package(nanopb CONFIG REQUIRED)
# The custom map style file is read with full protobuf classes (descriptors
# and reflection): Debian's libprotobuf, the classes made by its protoc at
# build time.
find_package(Protobuf REQUIRED)
# FlatBuffers holds the lane tiles: the runtime headers, and flatc, which
# generates the lane tile schema's reader and builder at build time.
find_package(FlatBuffers CONFIG REQUIRED)
find_program(FLATC_EXECUTABLE flatc REQUIRED)
# The host network stand-in performs HTTP with libcurl; the tests' tile
# server on loopback is cpp-httplib; online tile payloads are LZ4 blocks.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
# CRC-32 of checked reads: libdeflate folds with carry-less multiplication
# where the processor has it.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# Map-data stores: SQLite, the compression modules and the record cipher.
find_package(SQLite3 REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
# Tagged records of the stores (glyph store): msgpack-c packs and unpacks
# their MessagePack values.
pkg_check_modules(MSGPACK REQUIRED IMPORTED_TARGET msgpack)
# Text layout shapes with HarfBuzz (an empty face with the glyph engine's
# own font functions: no font file is parsed).
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
# The JNI bridge compiles against the JDK's jni.h (the library itself never
# links libjvm: the VM that loads it hands it its function tables); the Java
# host classes are built with javac, and the JVM test programs start a VM
# through libjvm. JUnit 4 runs the Java-side tests.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)
find_package(JNI REQUIRED COMPONENTS JVM)
# The Java glyph host's line and character iterators are ICU4J's (the
# platform ICU a phone serves its apps); every VM that loads the host has it
# on its class path.
find_jar(ICU4J_JAR NAMES icu4j PATHS /usr/share/java)
if(NOT ICU4J_JAR)
  message(FATAL_ERROR "ICU4J is missing (scripts/setup.sh installs libicu4j-java)")
endif()
if(ENGINE_BUILD_TESTS OR ENGINE_BUILD_BENCH)
  find_jar(JUNIT4_JAR NAMES junit4 PATHS /usr/share/java)
  find_jar(HAMCREST_JAR NAMES hamcrest-core hamcrest PATHS /usr/share/java)
  if(NOT JUNIT4_JAR OR NOT HAMCREST_JAR)
    message(FATAL_ERROR "JUnit 4 and Hamcrest are missing (scripts/setup.sh installs junit4)")
  endif()
endif()
