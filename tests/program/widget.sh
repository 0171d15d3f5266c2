#!/usr/bin/env bash
# The widget skin through the real desk_client, on the private X server that
# desk_test_run started, against the demo broker, typing what a person would:
#
#   widget.sh certificate BUILD_DIR      Return on the warning about the
#       broker's certificate, then Escape in a second client, given the
#       address with its scheme in capitals ("HTTPS://"): each cancels; the
#       client never says hello to the broker and ends with status 0
#   widget.sh second-login BUILD_DIR     a login, a session that the host
#       ends, then the next run: the login dialog offers the remembered user
#       and domain with the keyboard in the password field, so the password
#       and Return log in
#   widget.sh brivane-expired BUILD_DIR  a Brivane server reports the password
#       expired: the user is told once, the client logs out and the address
#       dialog comes back with the address, which Return tries again
#   widget.sh message BUILD_DIR          nothing answers at the preset address:
#       the message stands alone, without the status window around it; Return,
#       then the broker's address, and the status window is back while the
#       client waits for the broker, which never answers; Escape cancels
#   widget.sh idle-broker BUILD_DIR      the user looks at the desktop list
#       until the broker has closed the idle connection, then Return: the
#       session starts all the same, without a message (the client is then
#       stopped)
#
# DESK_CLIENT names another client binary; DESK_SHOTS a folder that keeps the
# screenshots. No process is left behind, whatever happens.
set -euo pipefail
mode=$1 build_dir=$2
client_bin=${DESK_CLIENT:-$build_dir/desk_client/desk_client}
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_widget.XXXXXX")
shots=${DESK_SHOTS:-$work/shots}
mkdir -p "$shots"
source "$(dirname "$0")/drive.sh"

# ---------------------------------------------------------------- the broker
broker_args=()
case $mode in
  certificate | second-login) ;;
  brivane-expired) broker_args=(--kind brivane --password-expired) ;;
  message) broker_args=(--hello silent) ;;
  idle-broker) broker_args=(--idle-close 1000) ;;
  *) echo "widget.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac
start_demo_broker "$build_dir" "${broker_args[@]}"
# The password stays in a file only we can read; it is typed from there.
(umask 077; printf '%s' "$password" >"$work/secret")

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME/Vorlane" && mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ "$mode" = brivane-expired ]; then
  printf '[General]\nenable_zandrel_brivane=1\n' >"$XDG_CONFIG_HOME/Vorlane/Vorlane Kovra Client.conf"
fi
unset QT_QPA_PLATFORM
client_log=$HOME/.zorv_logs/desk_client.log

# ---------------------------------------------------------------- the screen
# The widget dialogs share one title and differ in size: a visible client
# window of that width (and height) is the dialog; its id in $found.
readonly ADDRESS=401x254 CERTIFICATE=512x LOGIN=398x331 DESKTOPS=411x395 STATUS=396x250
dialog_up() { # WIDTHxHEIGHT (height may be left out)
  local id want_w=${1%x*} want_h=${1#*x}
  for id in $(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Vorlane Kovra Client$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ "$WIDTH" = "$want_w" ] || continue
    [ -z "$want_h" ] || [ "$HEIGHT" = "$want_h" ] || continue
    found=$id
    return 0
  done
  return 1
}
certificate_or_login() { # which in $kind
  if dialog_up $CERTIFICATE; then kind=certificate; elif dialog_up $LOGIN; then kind=login; else return 1; fi
}
# A message: its title names its kind ("Vorlane Kovra Client - Alert").
message_up() {
  found=$(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Vorlane Kovra Client - ' 2>/dev/null | head -1)
  [ -n "$found" ]
}
# A window is drawn once its middle is no longer the X server's black.
drawn() { # id
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
  [ "$(pixel $((X + WIDTH / 2)) $((Y + HEIGHT / 2)))" != "000000" ]
}
# Waits for a window, gives it the keyboard and waits until it is drawn.
up() { # what, test...
  local what=$1
  shift
  wait_for 60 "$what" "$@"
  xdotool windowfocus --sync "$found" 2>/dev/null || true
  wait_for 10 "$what drawn" drawn "$found"
}
keys() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 30 "$1"; }
type_secret() { xdotool type --delay 30 --file "$work/secret"; }
served() { # fixed text: how many requests of that kind the broker served
  grep -c "^request [0-9]*: POST [^ ]* $1\$" "$work/broker.log" || true
}
start_client() {
  rm -f "$client_log"
  "$client_bin" --skin=qt --verification-mode=1 "$@" >"$work/client.out" 2>&1 &
  client_pid=$!
}
# The address (or the one given) typed over whatever the dialog offers,
# then Return.
give_address() { # [address]
  up "address dialog" dialog_up $ADDRESS
  keys ctrl+a BackSpace
  type_text "${1:-$address}"
  keys Return
}

# A whole login typed into the login dialog: the user name over what it
# offers, the password, Return.
log_in() {
  keys ctrl+a BackSpace
  type_text "$user"
  keys Tab
  type_secret
  keys Return
}

# ---------------------------------------------------------------- the runs
case $mode in
  certificate)
    for key in Return Escape; do
      start_client
      if [ "$key" = Return ]; then give_address; else give_address "HTTPS://$address"; fi
      up "certificate warning" dialog_up $CERTIFICATE
      shot "certificate-before-$key"
      keys "$key"
      ends_with_status_0
      [ "$(served hello)" = 0 ] || fail "$key on the certificate warning connected to the broker"
      ok "$key on the certificate warning cancels"
    done
    ;;
  second-login)
    start_client --sdk-init="disconnect=258@3000;trace=$work/sdk.trace"
    give_address
    up "certificate warning" dialog_up $CERTIFICATE
    keys alt+n
    up "login dialog" dialog_up $LOGIN
    shot login-first
    log_in
    up "desktop list" dialog_up $DESKTOPS
    keys Return
    up "the session's ending" message_up
    shot session-ended
    keys Return
    # The next run, in the same process.
    wait_for 60 "second run" logged 2 'Entered GettingUrl state'
    give_address
    # The certificate was accepted in this home once; the warning may come again.
    up "certificate warning or login dialog" certificate_or_login
    if [ "$kind" = certificate ]; then
      keys alt+n
      up "second login dialog" dialog_up $LOGIN
    fi
    shot login-second
    # Only the password: the user name and domain are offered, the keyboard
    # is in the password field.
    type_secret
    keys Return
    up "second desktop list" dialog_up $DESKTOPS
    [ "$(served authenticate)" = 2 ] || fail "the second login was not taken"
    ok "the second run's login took the password alone"
    keys Escape
    ends_with_status_0
    ;;
  brivane-expired)
    start_client
    give_address
    up "certificate warning" dialog_up $CERTIFICATE
    keys alt+n
    up "login dialog" dialog_up $LOGIN
    log_in
    up "the message" message_up
    shot expired-message
    keys Return
    wait_for 60 "address dialog again" logged 2 'Entered GettingUrl state'
    up "address dialog again" dialog_up $ADDRESS
    shot expired-address-again
    [ "$(served 'do-submit-authentication windows-password')" = 1 ] || fail "the login was sent again"
    [ "$(served do-logout)" = 1 ] || fail "the client did not log out"
    awk '/ do-submit-authentication windows-password$/ { login = NR } / do-logout$/ { out = NR }
         END { exit !(login && out > login) }' "$work/broker.log" || fail "the logout did not follow the login"
    [ "$(grep -c 'Unimplemented password expiration' "$client_log")" = 1 ] || fail "the expiry was not met once"
    ok "told once, logged out, back at the address"
    # The address is still there: Return tries the same server again.
    keys Return
    up "certificate warning again" dialog_up $CERTIFICATE
    ok "the address dialog kept the address"
    keys Escape
    ends_with_status_0
    ;;
  idle-broker)
    start_client --sdk-init="trace=$work/sdk.trace"
    give_address
    up "certificate warning" dialog_up $CERTIFICATE
    keys alt+n
    up "login dialog" dialog_up $LOGIN
    log_in
    up "desktop list" dialog_up $DESKTOPS
    # The user takes their time: the broker closes the connection meanwhile.
    wait_for 30 "idle close by the broker" closed_after_listing
    shot idle-desktop-list
    keys Return
    wait_for 30 "session" grep -qs 'Kovra_Connect' "$work/sdk.trace"
    [ "$(served allocate-resource)" = 1 ] || fail "the desktop was not allocated"
    grep -q 'communicating with connection server' "$client_log" && fail "the client reported a broker error"
    ok "the desktop chosen after the broker closed the idle connection starts its session"
    ;;
  message)
    # Port 1 of this machine: nothing listens there.
    start_client --server=https://127.0.0.1:1
    up "the message" message_up
    ! dialog_up $STATUS || fail "the status window shows around the message"
    shot message-alone
    ok "the message stands alone"
    keys Return
    give_address
    up "certificate warning" dialog_up $CERTIFICATE
    keys alt+n
    up "the status window while the broker is silent" dialog_up $STATUS
    shot status-again
    ok "the status window is back for the next wait"
    # Its Cancel ends the client.
    keys Escape
    ends_with_status_0
    ;;
esac
