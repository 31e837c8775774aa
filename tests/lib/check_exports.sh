#!/bin/sh
# Every name given after the module is a symbol the module exports.
#   check_exports.sh module name...
set -u
module=$1; shift
exported=$(nm -D --defined-only "$module" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//')
missing=0
for name in "$@"; do
  if ! printf '%s\n' "$exported" | grep -qxF "$name"; then
    echo "$module does not export $name"
    missing=1
  fi
done
[ $missing -eq 0 ] && echo "$module exports all $# names"
exit $missing
