#!/usr/bin/env bash
# The real desk_client's answers before any window opens: help and version
# (status 0), a bad option, a password on the command line and a password
# file that others may read or replace (status 2, with a message naming the
# cause).
#
#   exit_status.sh DESK_CLIENT
set -euo pipefail
client=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

expect() { # status, output pattern, arguments...
  expect_from /dev/null "$@"
}

expect_from() { # standard input, status, output pattern, arguments...
  local input=$1 want=$2 pattern=$3; shift 3
  local got=0 output
  output=$("$client" "$@" <"$input" 2>&1) || got=$?
  if [ "$got" != "$want" ] || ! grep -qE -- "$pattern" <<<"$output"; then
    echo "FAIL: desk_client $* -> status $got (want $want), output: $output"
    failures=$((failures + 1))
  else
    echo "ok: desk_client $* -> $got"
  fi
}

expect 0 '^Usage: desk_client' --help
expect 0 '^desk_client \(Vorlane Kovra Client\) 1\.0\.0\.25113$' --version
expect 2 "unrecognized option '--colour'" --colour=red
expect 2 "^Try 'desk_client --help'" --colour=red
expect 2 'never taken from the command line' --password=hunter2
expect 2 '--skin must be qt or qml' --skin=gtk

printf 'loose-secret\n' >"$scratch/pw"
chmod 644 "$scratch/pw"
expect 2 "pw' may be read or changed by others" --password-file="$scratch/pw"
expect 2 'cannot open' --password-file="$scratch/absent"
expect 2 'nothing to read on standard input' --password-stdin

# A secret has one length limit and no control characters, whatever its source.
head -c 200000 /dev/zero | tr '\0' x >"$scratch/long"
chmod 600 "$scratch/long"
expect_from "$scratch/long" 2 'standard input holds a line longer than 1024 bytes' --password-stdin
expect 2 "long' holds a line longer than 1024 bytes" --password-file="$scratch/long"
printf 's3c\0ret\n' >"$scratch/nul"
chmod 600 "$scratch/nul"
expect_from "$scratch/nul" 2 'standard input holds a control character' --password-stdin
expect 2 "nul' holds a control character" --password-file="$scratch/nul"
# Never through a symbolic link, nor from a folder others may change.
ln -s "$scratch/nul" "$scratch/link"
expect 2 "link' is a symbolic link" --password-file="$scratch/link"
mkdir -m 777 "$scratch/open"
printf 'secret\n' >"$scratch/open/pw"
chmod 600 "$scratch/open/pw"
expect 2 "open' of '.*' may be changed by others" --password-file="$scratch/open/pw"
# A folder with the sticky bit may hold it, but not under a second name.
mkdir -m 1777 "$scratch/sticky"
ln "$scratch/nul" "$scratch/sticky/pw"
expect 2 "pw' has more than one name" --password-file="$scratch/sticky/pw"

# Nothing that was refused is repeated back.
if "$client" --password=hunter2 2>&1 | grep -q hunter2; then
  echo "FAIL: the refused password was printed"
  failures=$((failures + 1))
fi
exit $((failures > 0))
