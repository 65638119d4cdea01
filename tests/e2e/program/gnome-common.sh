# Shared by the program's e2e scripts in a headless GNOME 43 session (sourced
# after common.sh, inside with-wayland-session --desktop gnome): the seat's
# keyboard and pointer, the shell's own screenshots and the clipboard through
# gnome-remote, a known desktop, an unlocked keyring with a stored session,
# and the program (as built, with its real screenshot tool) with its tray.

# gnome-remote runs beside the test and takes one command a line.
coproc REMOTE { "$build/tests/e2e/wayland-session/gnome-remote" 2>"$work/gnome-remote.err"; }
pids+=("$REMOTE_PID")
# remote COMMAND...: gnome-remote does it; its answer (after "ok") in
# $remote_answer. Fails with the answer in $remote_answer when it did not.
remote() {
  local left=$((test_deadline - SECONDS))
  ((left > 0)) || left=1
  echo "$*" >&"${REMOTE[1]}" || { remote_answer="gnome-remote is gone"; return 1; }
  IFS= read -r -t "$left" remote_answer <&"${REMOTE[0]}" || { remote_answer="no answer"; return 1; }
  [[ $remote_answer == ok || $remote_answer == "ok "* ]] || return 1
  remote_answer=${remote_answer#ok}
  remote_answer=${remote_answer# }
}
IFS= read -r -t 120 remote_answer <&"${REMOTE[0]}"
[[ $remote_answer == ready ]] ||
  fail "gnome-remote did not start: $remote_answer $(cat "$work/gnome-remote.err" 2>/dev/null)"

# The known desktop: a 1920 x 1080 background of one colour with a panel of
# another at 1500,600 (200 x 120), away from the top bar, the shell's
# notifications at the top and the program's window, which GNOME places at
# the left.
red="srgb(192,32,48)" green="srgb(16,176,64)"
# screen: the shell's picture of the screen now, in $work/screen.png.
screen() { remote shot "$work/screen.png"; }
# pixel X Y: "R G B" of the screen now.
pixel() { screen && rgb "$(image_pixel "$work/screen.png" "$1" "$2")"; }
paint_desktop() {
  convert -size 1920x1080 "xc:#c02030" -fill "#10b040" -draw "rectangle 1500,600 1699,719" "$work/desktop.png" ||
    fail "cannot draw the desktop"
  chmod 755 "$work" && chmod 644 "$work/desktop.png"
  local key
  for key in picture-uri picture-uri-dark; do
    gsettings set org.gnome.desktop.background "$key" "file://$work/desktop.png" || fail "gsettings refused $key"
  done
  gsettings set org.gnome.desktop.background picture-options stretched || fail "gsettings refused picture-options"
  painted() { [[ $(pixel 1600 650) == "$(rgb "$green")" && $(pixel 1900 1060) == "$(rgb "$red")" ]]; }
  until_true painted || fail "the desktop did not show its background: $(pixel 1600 650) / $(pixel 1900 1060)"
}


# The program signed in from the keyring, its main page drawn (its accent
# colour on screen: the box of its largest patch in $accent_box) and its tray
# found.
start_signed_in_program() {
  prepare_signed_in_program
  start_program "$build/davodo-ruvo"
  page_drawn() { remote patch 5b4bff && accent_box=$remote_answer; }
  until_true page_drawn || fail "no main page appeared"
  say "the main page is drawn (its accent at $accent_box)"
  refreshed() { [[ $(cloud_requests POST /oauth2/token 200) -ge 1 ]]; }
  until_true refreshed || fail "the program did not refresh the stored session"
  find_tray
}

# clipboard: the clipboard's text, as another program pastes it.
clipboard() {
  remote clipboard 'text/plain;charset=utf-8' "$work/clipboard.txt" && cat "$work/clipboard.txt"
}
# link_on_clipboard [OLD]: a share link, other than OLD, is on the clipboard.
link_on_clipboard() {
  local text
  text=$(clipboard 2>/dev/null) && [[ $text =~ ^$cloud/c/[0-9a-f]+$ && $text != "${1:-}" ]]
}

# drag X1 Y1 X2 Y2: press at one point, release at the other, with moves between.
drag_from_to() {
  remote move "$1" "$2" && remote press left && remote move $((($1 + $3) / 2)) $((($2 + $4) / 2)) &&
    remote move "$3" "$4" && remote release left || fail "the pointer did not drag: $remote_answer"
}

# The portal's requests for the shell's own area selection, from when this is
# called; area_selection_asked is true once there was one.
watch_area_selection() {
  start_helper area-calls dbus-monitor --session \
    "type='method_call',interface='org.gnome.Shell.Screenshot',member='SelectArea'"
}
area_selection_asked() { grep -q "member=SelectArea\$" "$work/area-calls.out" 2>/dev/null; }
