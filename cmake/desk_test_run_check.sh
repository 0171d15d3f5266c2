#!/bin/sh
# desk_test_run with a test whose private X server goes away before the test
# fails: the failure says that the server ended, with its exit status, and the
# test's own exit code stays the test's.
#   desk_test_run_check.sh DESK_TEST_RUN
set -u
runner=$1
# The test ends its server (desk_test_run's child Xvfb), waits until it has
# gone and fails.
out=$("$runner" --xvfb sh -c '
  server=$(ps -o pid=,comm= --ppid "$PPID" | awk "\$2 == \"Xvfb\" { print \$1 }")
  [ -n "$server" ] || { echo "no X server found"; exit 4; }
  kill "$server"
  while ps -o stat= -p "$server" | grep -qv Z; do sleep 0.1; done
  exit 3' 2>&1)
status=$?
[ "$status" = 3 ] || { echo "FAIL: desk_test_run ended with $status, not the test's 3"; echo "$out"; exit 1; }
echo "$out" | grep -q "the X server of display :[0-9]* ended during the test (status [0-9]*)" ||
  { echo "FAIL: the lost X server was not reported"; echo "$out"; exit 1; }
echo "ok: the lost X server is reported"
