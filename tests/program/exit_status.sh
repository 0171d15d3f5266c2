#!/usr/bin/env bash
# The real desk_client's answers before any window opens: help and version
# (status 0), a bad option, a password on the command line and a password
# file that others may read (status 2, with a message naming the cause).
#
#   exit_status.sh DESK_CLIENT
set -euo pipefail
client=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

expect() { # status, output pattern, arguments...
  local want=$1 pattern=$2; shift 2
  local got=0 output
  output=$("$client" "$@" </dev/null 2>&1) || got=$?
  if [ "$got" != "$want" ] || ! grep -qE -- "$pattern" <<<"$output"; then
    echo "FAIL: desk_client $* -> status $got (want $want), output: $output"
    failures=$((failures + 1))
  else
    echo "ok: desk_client $* -> $got"
  fi
}

expect 0 '^Usage: desk_client' --help
expect 0 '^desk_client .* 1\.0' --version
expect 2 "unrecognized option '--colour'" --colour=red
expect 2 "^Try 'desk_client --help'" --colour=red
expect 2 'never taken from the command line' --password=hunter2
expect 2 '--skin must be qt or qml' --skin=gtk

printf 'loose-secret\n' >"$scratch/pw"
chmod 644 "$scratch/pw"
expect 2 "pw' may be read or changed by others" --password-file="$scratch/pw"
expect 2 'cannot open' --password-file="$scratch/absent"
expect 2 'nothing to read on standard input' --password-stdin

# Nothing that was refused is repeated back.
if "$client" --password=hunter2 2>&1 | grep -q hunter2; then
  echo "FAIL: the refused password was printed"
  failures=$((failures + 1))
fi
exit $((failures > 0))
