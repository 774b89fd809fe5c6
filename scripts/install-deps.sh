#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tavix needs; with the
# argument `windows`, those that cross-building it for Windows and running it under Wine need
# instead (scripts/build-windows.sh).
# Idempotent and non-interactive; installs only what is missing, as root or through sudo.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format ccache
  # core libraries
  libasio-dev nlohmann-json3-dev libssl-dev libicu-dev
  # credential store
  libsecret-1-dev libglib2.0-dev gnome-keyring dbus libsecret-tools
  # window shell and embedded front end
  libgtk-3-dev libwebkit2gtk-4.1-dev libcpp-httplib-dev libbrotli-dev zlib1g-dev
  # tests
  libgtest-dev libgmock-dev python3 xvfb xauth xdotool x11-utils webkit2gtk-driver chromium
  clang-14 libclang-rt-14-dev  # serato files
  libcurl4-openssl-dev python3 ca-certificates  # account
  libtag1-dev  # sync engine
  python3-mutagen gstreamer1.0-plugins-good  # duplicates
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libmp3lame-dev  # conversion
  lame ffmpeg yt-dlp  # conversion tests and the YouTube sidecar
  libarchive-tools openssl  # Soulseek daemon: bsdtar unpacks its zip; openssl makes a test certificate
)

# The front end builds with Node.js 18 or newer; keep one that is already there.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

if [ "${1:-}" = windows ]; then
  packages=(
    # cross compilers with posix threads (std::thread and std::mutex need them) and Wine
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
    # building the dependency prefix from Debian's source packages (ICU builds its data tools
    # natively first, FFmpeg's assembly needs nasm)
    build-essential dpkg-dev cmake ninja-build pkg-config make perl python3 autoconf automake
    libtool nasm xz-utils bzip2 ca-certificates
    # the tests: GoogleTest's sources (built by the cross compiler) and the stand-ins' Python
    googletest
  )
fi

# Only what is not installed yet; with nothing missing, apt (and sudo) are not called at all.
# (dpkg-query fails when it knows a package not at all, which only means that one is missing.)
installed=" $({ dpkg-query -W -f='${db:Status-Abbrev}|${Package}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/^ii *|//p' | tr '\n' ' ')"
missing=()
for package in "${packages[@]}"; do
  if [[ "$installed" != *" $package "* ]]; then missing+=("$package"); fi
done
if [ "${#missing[@]}" -eq 0 ]; then exit 0; fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
