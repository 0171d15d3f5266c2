#!/usr/bin/env bash
# The real desk_client starts at once, whatever its settings files hold, in
# the skin given, on the private X server that desk_test_run started:
#
#   fifo_program, fifo_connection   a FIFO in place of the program's or the
#       connection-info settings file: the file is refused (one log line),
#       never waited on and left a FIFO
#   huge_count, huge_count_unsaved  a saved-connection list that claims
#       2147483647 entries and holds one (also with --no-saved-connections)
#
#   hostile_settings.sh SKIN BUILD_DIR
set -euo pipefail
skin=$1 build_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_settings.XXXXXX")
shots=$work
source "$here/drive.sh"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
client_log=$HOME/.zorv_logs/desk_client.log
program_file="$XDG_CONFIG_HOME/Vorlane/Vorlane Kovra Client.conf"
connection_file="$XDG_CONFIG_HOME/Vorlane/Kovra Client Connection Info.conf"

window_shows() {
  [ -n "$(xdotool search --onlyvisible --pid "$client_pid" --name '^Vorlane Kovra Client$' 2>/dev/null | head -1)" ]
}
end_client() {
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
}

for row in fifo_program fifo_connection huge_count huge_count_unsaved; do
  rm -rf "$HOME" && mkdir -p "$XDG_CONFIG_HOME/Vorlane"
  args=()
  case $row in
    fifo_program) mkfifo "$program_file"; fifo=$program_file ;;
    fifo_connection) mkfifo "$connection_file"; fifo=$connection_file ;;
    huge_count*)
      printf '[connection]\n1\\info=Work, broker.example, demo, DEMO, "", 0\nsize=2147483647\n' >"$connection_file"
      fifo=""
      [ $row = huge_count_unsaved ] && args=(--no-saved-connections)
      ;;
  esac
  # The window would never come while the program waits on the FIFO or
  # counts to the claimed size.
  "$build_dir/desk_client/desk_client" --skin="$skin" "${args[@]}" >"$work/client.out" 2>&1 &
  client_pid=$!
  wait_for 60 "window with $row" window_shows
  if [ -n "$fifo" ]; then
    [ -p "$fifo" ] || fail "$row: the FIFO was replaced"
    n=$(grep -cF "settings file refused ($fifo is not a regular file)" "$client_log" || true)
    [ "$n" = 1 ] || fail "$row: the refusal was logged $n times"
  fi
  end_client
  ok "$skin: the program starts at once with $row"
done
