#!/bin/sh
# Runs one test in its own scratch folder and machine instance, and removes
# the instance afterwards. OS2_INSTANCE names both; OS2_TEST_SCRATCH is the
# folder that holds the scratch folders. The overflow files of extended
# attributes go to a folder beside the scratch folder (OS2_EA_STORE).
set -u
dir="${OS2_TEST_SCRATCH:?}/${OS2_INSTANCE:?}"
rm -rf "$dir" "$dir.eas" && mkdir -p "$dir" && cd "$dir" || exit 1
rm -f "/dev/shm/os2-$(id -u)-${OS2_INSTANCE}"
export OS2_EA_STORE="${OS2_EA_STORE:-$dir.eas}"
"$@"
rc=$?
rm -f "/dev/shm/os2-$(id -u)-${OS2_INSTANCE}"
rm -rf "$dir.eas"
exit $rc
