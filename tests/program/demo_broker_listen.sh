#!/usr/bin/env bash
# The demo broker serves on loopback addresses only: it hands its demo
# password to whoever connects. Each row starts it with one --listen or
# --direct-host address; a loopback address serves, anything else (every
# interface, a LAN address, a name) ends it at once with status 2 and a
# message, before it listens or shows the password. The ::1 rows are skipped
# where ::1 cannot be listened on.
#
#   demo_broker_listen.sh DEMO_BROKER
set -euo pipefail
broker=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/demo_listen.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
ipv6=yes
python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null || ipv6=""
failures=0

# Starts the broker and waits until it serves or ends, 30 s at most; says
# which in `state` ("serves", "status N" or "neither"), its output in
# $out (a file of the row's own). A broker that serves is stopped.
start() { # row name, demo_broker arguments...
  out=$work/$1.out
  shift
  "$broker" "$@" >"$out" 2>&1 &
  pid=$!
  local deadline=$((SECONDS + 30)) status
  until grep -qs '^Press Ctrl+C' "$out"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      pid=""
      state="status $status"
      return
    fi
    if [ $SECONDS -ge $deadline ]; then
      state="neither"
      return
    fi
    sleep 0.1
  done
  state="serves"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

row() { # name, serves|refused, option, address
  local name=$1 want=$2 option=$3 address=$4
  if [[ $address == *:* && -z $ipv6 ]]; then
    echo "skipped: $name (no IPv6 loopback)"
    return
  fi
  start "$name" "$option" "$address"
  local why=""
  if [ "$want" = serves ]; then
    # The direct host's port is fixed: another program may hold it.
    if [ "$state" != serves ] && ! { [ "$option" = --direct-host ] && grep -q 'cannot listen on' "$out"; }; then
      why="it did not serve ($state)"
    fi
  elif [ "$state" != "status 2" ]; then
    why="it was not refused ($state)"
  elif ! grep -qF "demo_broker: $option must be a loopback address, not '$address'" "$out"; then
    why="the message does not say why"
  elif grep -q 'password:' "$out"; then
    why="the password was shown"
  fi
  if [ -n "$why" ]; then
    echo "FAIL: $name: demo_broker $option $address: $why; it wrote:"
    sed 's/^  password: .*/  password: (hidden)/' "$out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

row listen_ipv4_loopback serves --listen 127.0.0.1
row listen_other_ipv4_loopback serves --listen 127.0.0.2
row listen_ipv6_loopback serves --listen ::1
row listen_ipv6_loopback_bracketed serves --listen '[::1]'
row listen_every_ipv4_interface refused --listen 0.0.0.0
row listen_every_ipv6_interface refused --listen ::
row listen_lan_address refused --listen 192.168.1.10
row listen_ipv6_lan_address refused --listen fd00::10
row listen_name refused --listen localhost
# An address of 127.0.0.0/8 that no other run is likely to use at once.
row direct_other_ipv4_loopback serves --direct-host "127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
row direct_every_ipv4_interface refused --direct-host 0.0.0.0
row direct_every_ipv6_interface refused --direct-host ::
row direct_lan_address refused --direct-host 192.168.1.10
row direct_name refused --direct-host localhost
[ "$failures" = 0 ] || exit 1
