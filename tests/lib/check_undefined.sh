#!/bin/sh
# Every symbol a module leaves undefined must be defined by one of the
# allowed modules.
#   check_undefined.sh module allowed-module...
set -u
module=$1; shift
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
nm -D --undefined-only "$module" | awk '$1 == "U" || $1 == "w" { print $2 }' | sed 's/@.*//' | sort -u > "$tmp/undefined"
: > "$tmp/defined"
for m in "$@"; do
  nm -D --defined-only "$m" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' >> "$tmp/defined"
done
sort -u -o "$tmp/defined" "$tmp/defined"
comm -23 "$tmp/undefined" "$tmp/defined" > "$tmp/stray"
if [ -s "$tmp/stray" ]; then
  echo "$module needs symbols that only other libraries define:"
  cat "$tmp/stray"
  exit 1
fi
echo "$module: $(wc -l < "$tmp/undefined") undefined symbols, all from the allowed modules"
