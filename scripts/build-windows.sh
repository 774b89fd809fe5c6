#!/usr/bin/env bash
# Cross-builds Tavix for Windows x64 with Debian's mingw-w64 and runs it under Wine, in stages:
#   deps   installs the cross tools if missing and builds the dependency prefix from Debian's
#          source packages into a cache outside the clone; prints the prefix's folder
#   smoke  cross-builds a tiny program that calls each library of the prefix once and runs it
#          under Wine
#   build  configures build-windows/ (or $TAVIX_WINDOWS_BUILD_DIR) with the toolchain file and
#          the prefix, and builds the core libraries, tavix-invoke.exe and the test programs
#   test   runs the test programs under Wine through CTest, in a Wine prefix of the build
#          folder's own (build-windows/wine, made once)
# With no stage named, runs them all in order.
#
# The prefix lives in ${TAVIX_WINDOWS_DEPS_CACHE:-~/.cache/tavix/windows-deps}/<key>, the key
# made from the packages' versions, the recipes (scripts/windows/deps.sh), the toolchain file and
# the compiler, so a second run finds it and takes seconds. TAVIX_BUILD_JOBS compile jobs run at
# once (one a core unless set), and TAVIX_TEST_JOBS test programs (three a core unless set). The
# prefix's recipes run two at a time, each with TAVIX_BUILD_JOBS compile jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache_root="${TAVIX_WINDOWS_DEPS_CACHE:-$HOME/.cache/tavix/windows-deps}"
jobs="${TAVIX_BUILD_JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
recipes="$root/scripts/windows/deps.sh"
# shellcheck source=windows/deps.sh
source "$recipes"
# shellcheck source=compiler-launcher.sh
source "$root/scripts/compiler-launcher.sh"

say() { echo "build-windows: $*" >&2; }
fail() {
  say "$*"
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
# A signal ends the script through its EXIT traps, which remove the half-built folders.
trap 'exit 130' INT TERM HUP

# The newest of the Debian versions read on standard input, one a line.
newest_debian_version() {
  local newest="" version
  while read -r version; do
    if [ -z "$newest" ] || dpkg --compare-versions "$version" gt "$newest"; then newest=$version; fi
  done
  echo "$newest"
}

# Every version of a source package the archive lists, newest first.
source_versions() {
  local versions
  versions=$(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  while [ -n "$versions" ]; do
    local newest
    newest=$(newest_debian_version <<<"$versions")
    echo "$newest"
    versions=$(grep -vxF "$newest" <<<"$versions" || true)
  done
}

# `apt-get source` needs deb-src entries: where the machine has only deb entries for Debian's
# own archives, adds the matching deb-src ones and reads the package lists again.
ensure_source_lists() {
  if [ -n "$(source_versions "${windows_deps_sources[0]}")" ]; then return; fi
  local stanzas="" lines="" file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    stanzas+=$(awk -v RS= '{
      n = split($0, line, "\n"); types = ""; uris = ""
      for (i = 1; i <= n; i++) {
        if (line[i] ~ /^Types:/) types = line[i]
        if (line[i] ~ /^URIs:/) uris = line[i]
      }
      if ((types " ") ~ /[: ]deb / && uris ~ /debian/) {
        for (i = 1; i <= n; i++) print (line[i] ~ /^Types:/ ? "Types: deb-src" : line[i])
        print ""
      }
    }' "$file")$'\n\n'
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$file" ] || continue
    lines+=$(sed -n 's/^[[:space:]]*deb\([[:space:]].*debian.*\)$/deb-src\1/p' "$file")$'\n'
  done
  if [ -z "${stanzas//[[:space:]]/}" ] && [ -z "${lines//[[:space:]]/}" ]; then
    fail "no Debian archive in the apt sources to take source packages from"
  fi
  say "adding deb-src entries for Debian's archives (/etc/apt/sources.list.d/tavix-deb-src.*)"
  if [ -n "${stanzas//[[:space:]]/}" ]; then
    printf '%s' "$stanzas" | "${as_root[@]}" tee /etc/apt/sources.list.d/tavix-deb-src.sources >/dev/null
  fi
  if [ -n "${lines//[[:space:]]/}" ]; then
    printf '%s' "$lines" | "${as_root[@]}" tee /etc/apt/sources.list.d/tavix-deb-src.list >/dev/null
  fi
  "${as_root[@]}" apt-get update -q >/dev/null
  [ -n "$(source_versions "${windows_deps_sources[0]}")" ] ||
    fail "apt still lists no source package ${windows_deps_sources[0]}"
}

# One line per input of the prefix: what the key is made from.
deps_inputs() {
  local package
  for package in "${windows_deps_sources[@]}"; do
    echo "source $package $(source_versions "$package" | head -n1)"
  done
  local headers
  for headers in "${windows_deps_headers[@]}"; do
    echo "headers ${headers#*:} $(source_versions "${headers%%:*}" | head -n1)"
  done
  echo "recipes $(cat "$recipes" "$toolchain" | sha256sum | cut -c1-16)"
  echo "compiler $("$triple-g++-posix" --version | head -n1)"
}

deps_prefix() {
  echo "$cache_root/$(deps_inputs | sha256sum | cut -c1-16)"
}

# Runs a recipe with its output in a log, shown only when it fails.
run_logged() {
  local name=$1
  shift
  local log="$work/$name.log"
  local started=$SECONDS
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    fail "$name failed (the end of its log above)"
  fi
  say "$name built in $((SECONDS - started)) s"
}

# Downloads and unpacks a source package, falling back to older versions the archive lists
# when a mirror lacks the newest one's files. Prints the version it got.
fetch_source() {
  local package=$1 version
  for version in $(source_versions "$package"); do
    if (cd "$work/downloads" && apt-get source -q --download-only "$package=$version") \
      >>"$work/downloads.log" 2>&1; then
      dpkg-source -x "$work/downloads/${package}_${version#*:}.dsc" "$work/src/$package" \
        >>"$work/downloads.log" 2>&1
      echo "$version"
      return
    fi
  done
  tail -n 20 "$work/downloads.log" >&2
  fail "no version of the source package $package could be downloaded"
}

# Installs the headers of a source:binary entry; prints the version.
install_headers() {
  local package=${1#*:} version
  version=$(source_versions "${1%%:*}" | head -n1)
  (cd "$work/downloads" && apt-get download -q "$package=$version") >>"$work/downloads.log" 2>&1 ||
    fail "could not download $package $version"
  dpkg-deb -x "$work/downloads/${package}_"*.deb "$work/debs/$package"
  cp -r "$work/debs/$package/usr/include/." "$prefix/include/"
  if [ -d "$work/debs/$package/usr/share/cmake" ]; then
    cp -r "$work/debs/$package/usr/share/cmake" "$prefix/share/"
  fi
  if [ -d "$work/debs/$package/usr/share/pkgconfig" ]; then
    cp -r "$work/debs/$package/usr/share/pkgconfig" "$prefix/share/"
  fi
  echo "$version"
}

# The .pc files name the folder they were installed into, which is only the prefix's temporary
# name: they name their own place instead, so the prefix holds wherever it is. Libtool's
# archives hold absolute paths too and nothing here needs them.
make_prefix_relocatable() {
  local pc
  while IFS= read -r -d '' pc; do
    sed -i -e 's|^prefix *=.*|prefix=${pcfiledir}/../..|' -e "s|$prefix|\${prefix}|g" "$pc"
  done < <(find "$prefix" -name '*.pc' -print0)
  find "$prefix" -name '*.la' -delete
}

# A prefix is built in a .partial.* folder whose .building file its builder keeps locked (flock)
# until it ends, however it ends: a SIGKILL skips the EXIT trap but still frees the lock. Such a
# folder whose lock is free is what a killed build left; one without the file (from before the
# lock) is taken as left once nothing in it has changed for a day. Runs under the cache's lock,
# which a builder holds from making its folder until it has locked it.
remove_stale_partials() {
  local dir
  for dir in "$cache_root"/.partial.*; do
    [ -d "$dir" ] || continue
    if [ -e "$dir/.building" ]; then
      flock -n "$dir/.building" true || continue
    elif [ -n "$(find "$dir" -mmin -1440 -print -quit)" ]; then
      continue
    fi
    say "removing $dir, left by a build that was stopped"
    rm -rf "$dir"
  done
}

# Ends the recipes still running, whose process groups are the background jobs', and waits for
# them, so none writes into the prefix once it is removed.
stop_recipes() {
  local pid
  for pid in $(jobs -p); do kill -TERM -- -"$pid" 2>/dev/null || true; done
  wait || true
}

stage_deps() {
  "$root/scripts/install-deps.sh" windows >&2
  ensure_source_lists
  local final
  final=$(deps_prefix)
  mkdir -p "$cache_root"
  local cache_lock
  exec {cache_lock}>"$cache_root/.lock"
  flock "$cache_lock"
  remove_stale_partials
  if [ -d "$final" ]; then
    exec {cache_lock}>&-
    say "dependency prefix ready: $final"
    echo "$final"
    return
  fi

  say "building the dependency prefix $final with $jobs jobs (takes a while once)"
  local started=$SECONDS
  work=$(mktemp -d "${TMPDIR:-/tmp}/tavix-windows-deps.XXXXXX")
  # Built under a temporary name beside its final one: a prefix is there only when complete.
  prefix=$(mktemp -d "$cache_root/.partial.XXXXXX")
  trap 'stop_recipes; rm -rf "$work" "$prefix"' EXIT
  local building
  exec {building}>"$prefix/.building"
  flock -n "$building"
  exec {cache_lock}>&-
  mkdir -p "$work/downloads" "$work/src" "$work/debs" "$prefix/include" "$prefix/share"
  local manifest="$prefix/tavix-deps.txt" package version
  deps_inputs >"$manifest"
  for package in "${windows_deps_headers[@]}"; do
    version=$(install_headers "$package")
    echo "installed headers ${package#*:} $version" >>"$manifest"
  done
  local -A versions=()
  for package in "${windows_deps_sources[@]}"; do
    versions[$package]=$(fetch_source "$package")
  done
  # Two recipes at a time: none links another, and while one configures, on a single core, the
  # other's compile jobs keep the rest busy. Each runs in a process group of its own (set -m),
  # which the EXIT trap ends.
  local running=0
  for package in "${windows_deps_sources[@]}"; do
    if [ "$running" -eq 2 ]; then
      wait -n || fail "the dependency prefix was not built"
      running=$((running - 1))
    fi
    say "building $package ${versions[$package]}"
    set -m
    run_logged "$package" "build_$package" "$work/src/$package" </dev/null &
    set +m
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || fail "the dependency prefix was not built"
    running=$((running - 1))
  done
  for package in "${windows_deps_sources[@]}"; do
    echo "built source $package ${versions[$package]}" >>"$manifest"
  done
  make_prefix_relocatable
  rm "$prefix/.building"
  mv -T "$prefix" "$final"
  rm -rf "$work"
  trap - EXIT
  say "dependency prefix built in $((SECONDS - started)) s, $(du -sh "$final" | cut -f1): $final"
  echo "$final"
}

# Wine with its own prefix beside the cache, quiet and headless; DLLs come from the dependency
# prefix and mingw-w64's runtime.
run_under_wine() {
  local deps=$1
  shift
  local runtime winepath=""
  local dir
  for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    dir=$(realpath "$(dirname "$("$triple-g++-posix" -print-file-name="$runtime")")")
    winepath+="Z:${dir//\//\\};"
  done
  winepath+="Z:${deps//\//\\}\\bin"
  local status=0
  env -u DISPLAY WINEPREFIX="$cache_root/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    WINEPATH="$winepath" timeout 300 wine "$@" || status=$?
  WINEPREFIX="$cache_root/wine" timeout 30 wineserver -k 2>/dev/null || true
  return "$status"
}

stage_smoke() {
  local deps
  deps=$(stage_deps)
  local build
  build=$(mktemp -d "${TMPDIR:-/tmp}/tavix-windows-smoke.XXXXXX")
  trap 'rm -rf "$build"' EXIT
  cmake -S "$root/scripts/windows/smoke" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTAVIX_WINDOWS_DEPS="$deps" >"$build/configure.log" ||
    {
      cat "$build/configure.log" >&2
      fail "configuring the smoke program failed"
    }
  cmake --build "$build" --parallel "$jobs" >"$build/build.log" ||
    {
      cat "$build/build.log" >&2
      fail "building the smoke program failed"
    }
  run_under_wine "$deps" "$build/windows-smoke.exe" || fail "the smoke program failed under Wine"
  rm -rf "$build"
  trap - EXIT
}

build_dir="${TAVIX_WINDOWS_BUILD_DIR:-$root/build-windows}"

stage_build() {
  local deps
  deps=$(stage_deps)
  local launchers
  compiler_launchers "$root"
  local started=$SECONDS
  mkdir -p "$build_dir"
  # The Linux build's tavix-invoke, when there is one, for the test that compares the two.
  local linux_invoke="${TAVIX_BUILD_DIR:-$root/build}/src/shell/tavix-invoke"
  [ -x "$linux_invoke" ] || linux_invoke=""
  # CTest runs every test program through scripts/windows/wine-run.sh, with the prefix's DLLs
  # and the build folder's Wine prefix.
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTAVIX_WINDOWS_DEPS="$deps" "${launchers[@]}" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-run.sh;$deps;$build_dir/wine" \
    -DTAVIX_LINUX_INVOKE="$linux_invoke" \
    >"$build_dir/configure.log" 2>&1 ||
    {
      cat "$build_dir/configure.log" >&2
      fail "configuring $build_dir failed"
    }
  cmake --build "$build_dir" --parallel "$jobs" || fail "building $build_dir failed"
  say "built $build_dir in $((SECONDS - started)) s"
}

stage_test() {
  [ -f "$build_dir/CTestTestfile.cmake" ] || fail "no build in $build_dir: run the build stage first"
  local wineprefix="$build_dir/wine" started=$SECONDS
  # The Wine server the test programs share ends with this script whatever happens.
  mkdir -p "$wineprefix"
  trap 'WINEPREFIX="$wineprefix" timeout 30 wineserver -k 2>/dev/null || true' EXIT
  # Made before CTest starts, so no test program's listing waits for it.
  "$root/scripts/windows/wine-run.sh" "" "$wineprefix" --prepare || fail "could not make $wineprefix"
  # What the last run recycled (wine-run.sh keeps Wine's trash beside the prefix).
  rm -rf "$wineprefix.data/Trash"
  # One Wine server for the whole run: each test program starts in a second, where a server
  # started anew for it (after a quiet moment) would take many.
  WINEPREFIX="$wineprefix" wineserver -p </dev/null >/dev/null 2>&1
  # Wine's own services start with the first program and keep its output streams open; started
  # here on /dev/null, they hold no pipe that CTest waits on when a listing or a test ends.
  "$root/scripts/windows/wine-run.sh" "" "$wineprefix" cmd /c exit </dev/null >/dev/null 2>&1 ||
    fail "could not start Wine's services in $wineprefix"
  # A program under Wine mostly waits while it starts, so more run at once than there are cores.
  local test_jobs="${TAVIX_TEST_JOBS:-$(($(nproc) * 3))}"
  local status=0
  ctest --test-dir "$build_dir" --output-on-failure -j "$test_jobs" --timeout 600 \
    --output-junit "$build_dir/wine-tests.xml" || status=$?
  # CTest counts a skip as a pass: say how many skipped, and why.
  if [ -f "$build_dir/wine-tests.xml" ]; then
    python3 "$root/scripts/windows/skip_reasons.py" "$build_dir/wine-tests.xml" >&2 || true
  fi
  WINEPREFIX="$wineprefix" timeout 30 wineserver -k 2>/dev/null || true
  trap - EXIT
  say "tests under Wine took $((SECONDS - started)) s"
  return "$status"
}

stages=("$@")
if [ "${#stages[@]}" -eq 0 ]; then stages=(deps smoke build test); fi
for stage in "${stages[@]}"; do
  case "$stage" in
    deps) stage_deps ;;
    smoke) stage_smoke ;;
    build) stage_build ;;
    test) stage_test ;;
    *) fail "unknown stage $stage (known: deps, smoke, build, test)" ;;
  esac
done
