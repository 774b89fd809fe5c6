#!/usr/bin/env bash
# Runs the Node test files under the given folders one after another (they share the test
# keyring). Node 18's runner has no --test-concurrency, so each file gets its own run.
set -uo pipefail
node=$1
shift
status=0
while IFS= read -r file; do
  "$node" --test "$file" || status=1
done < <(find "$@" -name '*.test.mjs' | sort)
exit "$status"
