#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tavix needs.
# Idempotent and non-interactive; run as root or through sudo.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # core libraries
  libasio-dev nlohmann-json3-dev libssl-dev libicu-dev
  # credential store
  libsecret-1-dev libglib2.0-dev gnome-keyring dbus libsecret-tools
  # tests
  libgtest-dev libgmock-dev
  clang-14 libclang-rt-14-dev  # serato files
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"
