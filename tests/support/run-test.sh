#!/bin/sh
# Runs one test in its own scratch folder and machine instance, and removes
# the instance afterwards. OS2_INSTANCE names both; OS2_TEST_SCRATCH is the
# folder that holds the scratch folders.
set -u
dir="${OS2_TEST_SCRATCH:?}/${OS2_INSTANCE:?}"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
rm -f "/dev/shm/os2-$(id -u)-${OS2_INSTANCE}"
"$@"
rc=$?
rm -f "/dev/shm/os2-$(id -u)-${OS2_INSTANCE}"
exit $rc
