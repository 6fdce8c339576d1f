# Sourced by the build scripts: one compiler cache per machine, shared by
# every clone. Paths below the clone's root are hashed relative to it and the
# working directory is left out of the hash, so a fresh clone in another
# folder hits what an earlier build of the same sources left.
#
# A machine that starts every run with an empty cache (a fresh CI runner)
# gains nothing from it and pays for it: each miss runs the preprocessor
# once more to key the result, then stores it. Twelve units compiled one
# after the other took 39.6 to 40.3 processor seconds without the cache and
# 44.3 with an empty one (a tenth more; about 300 s of a cold CI run's
# compiling). The share depends on the units: with the precompiled headers
# that run takes 0.1 to 0.7 s a unit, and a sample of six -Og library units,
# three -O0 ones and three test units took 250 processor seconds without
# the cache and 253 with an empty one (the test units 49 and 52.5; three
# and two passes, loaded machine). Such a machine exports CCACHE_DISABLE=1
# before .ci/run. The cache's depend mode (no second preprocessor run:
# 41.7 s; 256 s for the second sample, 269 in a pass beside another build)
# is not used: it does no better on an empty cache, and the unity sources
# include each file by its absolute path, so a result stored that way is
# never found again from another clone (a second build in the same clone
# hits: the second sample's 12 units in 1.1 s).
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/mapengine-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd -P)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$CCACHE_DIR"
# The test programs reuse one precompiled header (ENGINE_TEST_PCH); the cache
# can keep their objects only with these relaxations.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
