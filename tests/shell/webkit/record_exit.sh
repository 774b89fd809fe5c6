#!/bin/sh
# Runs the harness as WebKitWebDriver's browser and records its exit code for the test.
"$TAVIX_HARNESS" "$@"
code=$?
echo "$code" > "$TAVIX_HARNESS_EXIT_FILE"
exit "$code"
