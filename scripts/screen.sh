# What the scripts that drive the client on an X server read off the screen
# (sourced; DISPLAY names the server).

# Writes a screenshot of the whole screen to the file once the screen has
# stopped changing (keys just typed are still being drawn), or after five
# seconds when it keeps moving (a session's frames).
screenshot_when_still() { # file
  local previous="" current deadline=$((SECONDS + 5))
  while :; do
    import -window root "$1"
    current=$(md5sum <"$1")
    [ "$current" = "$previous" ] || [ $SECONDS -ge $deadline ] && break
    previous=$current
    sleep 0.3
  done
}

pixel() { # x y: the colour there as RRGGBB
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -1
}
