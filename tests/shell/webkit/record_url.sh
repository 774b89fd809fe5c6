#!/bin/sh
# Stands in for the default browser: records the URL it was asked to open.
printf '%s\n' "$1" >> "$TAVIX_OPENED_URLS_FILE"
