#!/bin/sh
# Stands in for a test whose tool is missing: says what to install and ends as skipped
# (status 77), or as failed under CI=true, where everything is installed.
echo "**************************************************************"
echo "SKIPPED: $1"
echo "**************************************************************"
if [ "${CI:-}" = true ]; then
  echo "FAIL: CI=true: nothing may be skipped" >&2
  exit 1
fi
exit 77
