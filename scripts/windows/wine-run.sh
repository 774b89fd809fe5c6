#!/usr/bin/env bash
# Runs a Windows program under Wine; CTest's emulator for the cross-built tests:
#   wine-run.sh DEPS-PREFIX WINEPREFIX PROGRAM.exe [ARGS...]
#   wine-run.sh DEPS-PREFIX WINEPREFIX --prepare    (only makes the Wine prefix)
# The prefix has the drives M: and S: (folders of its own) besides Wine's C: and Z:.
# DLLs come from DEPS-PREFIX/bin. The Wine prefix is made once with `wineboot -i`. No window, no
# Wine debug output. Every wait is bounded: the program by TAVIX_WINE_TIMEOUT seconds (1800
# unless set; CTest's own timeout ends it sooner), making the prefix by 300.
set -euo pipefail
if [ "$#" -lt 3 ]; then
  echo "usage: wine-run.sh DEPS-PREFIX WINEPREFIX PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
deps=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# The Wine prefix is the build's own, so its Credential Manager is the tests' to use.
export TAVIX_TEST_KEYRING=wine
# Wine keeps the recycle bin in the freedesktop trash under XDG_DATA_HOME, and its menu entries
# beside it: a folder of the prefix's own, on the prefix's file system, so that nothing a test
# recycles reaches the user's ~/.local/share.
export XDG_DATA_HOME="$WINEPREFIX.data"
mkdir -p "$XDG_DATA_HOME"

wine=$(command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
if [ -z "$wine" ]; then wine=$(command -v wine); fi

# Made under a lock, so programs started at once wait for the first one to make it.
if [ ! -f "$WINEPREFIX/.tavix-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock -w 320 9 || exit 1
    if [ ! -f "$WINEPREFIX/.tavix-ready" ]; then
      timeout 300 "$wine" wineboot -i >/dev/null 2>&1
      WINEPREFIX=$WINEPREFIX timeout 60 wineserver -w || true
      touch "$WINEPREFIX/.tavix-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# Two drive letters besides C: and Z:, each a folder of the prefix's own, for the tests of
# music on another drive than the Serato folder. Made anew when missing, whenever the prefix
# was made; a link another run makes at the same moment is as good.
for letter in m s; do
  if [ ! -L "$WINEPREFIX/dosdevices/$letter:" ]; then
    mkdir -p "$WINEPREFIX/drives/$letter"
    ln -s "../drives/$letter" "$WINEPREFIX/dosdevices/$letter:" 2>/dev/null || true
  fi
done

if [ "$1" = --prepare ]; then exit 0; fi
# The prefix's own DLLs (TagLib's, curl's) need mingw-w64's C++ and thread runtime DLLs.
winepath=""
for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  dir=$(realpath "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name="$runtime")")")
  winepath+="Z:${dir//\//\\};"
done
export WINEPATH="${winepath}Z:${deps//\//\\}\\bin"
exec timeout -k 10 "${TAVIX_WINE_TIMEOUT:-1800}" "$wine" "$@"
