# Shared by the program's e2e scripts in a headless sway session (sourced
# after common.sh, inside with-wayland-session --outputs 2): a keyboard for the
# seat, an unlocked keyring with a stored session, the program (as built, with
# its real screenshot tool) and its tray, a known desktop, and a pointer.

# The session starts without input devices: a virtual keyboard that stays,
# so that the seat has one before the program's windows open.
start_helper keyboard wtype -s 600000


# The known desktop: each 1920 x 1080 output a background of its own colour
# with a panel of another at 100,50 (200 x 120) of that output. The colours
# as ImageMagick names pixels, and as "R G B".
red="srgb(192,32,48)" green="srgb(16,176,64)" blue="srgb(32,64,192)" yellow="srgb(224,208,32)"
paint_desktop() {
  convert -size 1920x1080 "xc:#c02030" -fill "#10b040" -draw "rectangle 100,50 299,169" "$work/left.png" ||
    fail "cannot draw the desktop"
  convert -size 1920x1080 "xc:#2040c0" -fill "#e0d020" -draw "rectangle 100,50 299,169" "$work/right.png" ||
    fail "cannot draw the desktop"
  chmod 755 "$work" && chmod 644 "$work/left.png" "$work/right.png"
  swaymsg -q output HEADLESS-1 bg "$work/left.png" stretch || fail "sway refused the first background"
  swaymsg -q output HEADLESS-2 bg "$work/right.png" stretch || fail "sway refused the second background"
  painted() { [[ $(pixel 150 100) == "$(rgb "$green")" && $(pixel 2070 100) == "$(rgb "$yellow")" ]]; }
  until_true painted || fail "the desktop did not show its backgrounds: $(pixel 150 100) / $(pixel 2070 100)"
}

# pixel X Y: "R G B" of the layout as the compositor shows it.
pixel() { grim -g "$1,$2 1x1" -t ppm - 2>/dev/null | tail -c 3 | od -An -tu1 | xargs; }

# point STEP...: the virtual pointer over the two outputs' 3840 x 1080 layout
# (move X Y, press/release left|right, wait MS).
point() { "$build/tests/e2e/wayland-screencapture/virtual-pointer" 3840 1080 "$@" || fail "the pointer did not move: $*"; }
# drag X1 Y1 X2 Y2: press at one point, release at the other, with moves between.
drag_from_to() {
  point move "$1" "$2" wait 50 press left wait 50 move $((($1 + $3) / 2)) $((($2 + $4) / 2)) wait 50 \
    move "$3" "$4" wait 50 release left
}

# The program's toplevel as sway lists it (a Wayland one by its app id, an X11
# one by its instance name): "SHELL X Y WIDTH HEIGHT FOCUSED".
main_toplevel() {
  swaymsg -t get_tree -r | python3 -c '
import json, sys
def walk(node):
    ours = node.get("app_id") == "davodo-ruvo" or (node.get("window_properties") or {}).get("instance") == "davodo-ruvo"
    if ours and node.get("visible"):
        r = node["rect"]
        print(node.get("shell"), r["x"], r["y"], r["width"], r["height"], node.get("focused"))
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
found_toplevel() { read -r shell X Y WIDTH HEIGHT _ < <(main_toplevel) && [[ -n $shell ]]; }
# Whether the program's window has sway's focus.
program_focused() {
  local focused
  read -r _ _ _ _ _ focused < <(main_toplevel) && [[ $focused == True ]]
}
# The footer shows something once the page has the program's view.
wayland_footer_rendered() {
  local colours
  colours=$(grim -g "$X,$((Y + HEIGHT - 44)) 400x44" - 2>/dev/null | convert png:- -format %k info: 2>/dev/null)
  [[ -n $colours && $colours -gt 12 ]]
}

# start_signed_in_program [SHELL]: the program signed in from the keyring, its
# main page rendered as a native Wayland window (or one of SHELL, as sway
# names it: xwayland) (X Y WIDTH HEIGHT set) on the second output, where sway puts
# a new window while that output has the focus; its tray found. Then the focus
# goes to the first output's empty workspace: no window of the program has it
# (a capture from the tray or a bound command starts like that).
start_signed_in_program() {
  prepare_signed_in_program
  swaymsg -q focus output HEADLESS-2 || fail "sway did not focus the second output"
  start_program "$build/davodo-ruvo"
  until_true found_toplevel || fail "no main window appeared: $(swaymsg -t get_tree)"
  [[ $shell == "${1:-xdg_shell}" ]] || fail "the main window is not a ${1:-xdg_shell} window (shell: $shell)"
  until_true wayland_footer_rendered || fail "the main page did not render the program's view"
  say "$shell window at $X,$Y ${WIDTH}x$HEIGHT, its page rendered"
  refreshed() { [[ $(cloud_requests POST /oauth2/token 200) -ge 1 ]]; }
  until_true refreshed || fail "the program did not refresh the stored session"
  find_tray
  swaymsg -q focus output HEADLESS-1 || fail "sway did not focus the first output"
  ! program_focused || fail "a window of the program keeps the focus"
}

clipboard() { wl-paste --no-newline 2>/dev/null; }
# link_on_clipboard [OLD]: a share link, other than OLD, is on the clipboard.
link_on_clipboard() { [[ $(clipboard) =~ ^$cloud/c/[0-9a-f]+$ && $(clipboard) != "${1:-}" ]]; }
