#!/usr/bin/env bash
# Runs a command with a throwaway, unlocked gnome-keyring on the current session bus, so the
# credential-store tests use a real Secret Service and never a user's own keyring.
# Call it inside dbus-run-session.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/run"
export XDG_RUNTIME_DIR="$scratch/run"
export XDG_DATA_HOME="$scratch/data"
printf 'tavix-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
export TAVIX_TEST_KEYRING=1
"$@"
