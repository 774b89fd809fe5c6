# Sourced by the build scripts: `compiler_launchers ROOT` sets the array `launchers` to CMake's
# compiler-launcher arguments for ccache, or to nothing when ccache is not installed.
# Objects live outside the clone (~/.cache/ccache). Paths below ROOT count from it, and the
# build folder stays out of the hash (debug info would put it there), so a clone in another
# folder builds from the objects of this one.
compiler_launchers() {
  launchers=()
  if command -v ccache >/dev/null 2>&1; then
    local launcher="env;CCACHE_BASEDIR=$1;CCACHE_NOHASHDIR=1;ccache"
    launchers=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
  fi
}
