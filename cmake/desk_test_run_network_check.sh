#!/bin/sh
# desk_test_run --own-network: the test has a loopback of its own, where a
# port that another program holds on the machine's is free, and its private
# X server answers it there. Skipped (status 77) where no network namespace
# can be had.
#   desk_test_run_network_check.sh DESK_TEST_RUN
set -u
runner=$1
held=$(mktemp -d "${TMPDIR:-/tmp}/desk_network_check.XXXXXX") || exit 1
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$held"' EXIT
# Another program on the machine: it listens on a port the system picks.
python3 -c '
import signal, socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
signal.pause()' >"$held/port" &
holder=$!
tries=0
until [ -s "$held/port" ]; do
  [ $tries -lt 300 ] && kill -0 "$holder" 2>/dev/null || { echo "FAIL: the listener did not start"; exit 1; }
  tries=$((tries + 1))
  sleep 0.1
done
port=$(cat "$held/port")
# shellcheck disable=SC2016 # expanded by the inner shell
in_test='python3 -c "import socket, sys; socket.socket().bind((\"127.0.0.1\", int(sys.argv[1])))" "$1" &&
  xdpyinfo >/dev/null && echo "listened on 127.0.0.1:$1 and reached $DISPLAY"'
rows="required"
[ "$(id -u)" = 0 ] && rows="required preferred"
for need in $rows; do
  out=$("$runner" --own-network=$need --xvfb sh -c "$in_test" sh "$port" 2>&1)
  status=$?
  if [ $status = 77 ]; then
    echo "$out"
    exit 77
  fi
  [ $status = 0 ] || { echo "FAIL: --own-network=$need: status $status"; echo "$out"; exit 1; }
  echo "ok: --own-network=$need: $out"
done
