# Sourced by the build scripts: one compiler cache per machine, shared by
# every clone. Paths below the clone's root are hashed relative to it and the
# working directory is left out of the hash, so a fresh clone in another
# folder hits what an earlier build of the same sources left.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/mapengine-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd -P)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$CCACHE_DIR"
# The test programs reuse one precompiled header (ENGINE_TEST_PCH); the cache
# can keep their objects only with these relaxations.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
