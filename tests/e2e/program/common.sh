# Shared by the program's e2e scripts (sourced, inside with-x-session). The
# script sets `name` first; every script is called with the build folder, this
# folder's build folder and the capture API's and sign-in service's base
# addresses that the build compiled in.
set -uo pipefail
build=$1 helpers=$2 api_base=$3 sign_in_base=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-e2e.XXXXXX")
program_log=$work/program.stderr
pids=()

say() { echo "$name: $*"; }
fail() {
  echo "$name: FAILED: $*" >&2
  if [[ -s $program_log ]]; then
    echo "--- the program's standard error:" >&2
    cat "$program_log" >&2
  fi
  exit 1
}
stop_all() {  # in reverse order of starting
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
  return 0
}
trap stop_all EXIT

# Every wait of a test shares one deadline, generous enough for a machine busy
# with other work (RUVO_E2E_DEADLINE seconds, within ctest's time-out): a slow
# program passes, a broken one still ends, and the failure names what it
# waited for.
test_deadline=$((SECONDS + ${RUVO_E2E_DEADLINE:-300}))
until_true() {  # until_true COMMAND...: polls every 50 ms until the test's deadline
  until "$@"; do
    if ((SECONDS >= test_deadline)); then
      echo "$name: gave up at the test's deadline (${RUVO_E2E_DEADLINE:-300} s) waiting for: $*" >&2
      return 1
    fi
    sleep 0.05
  done
}

# The tests need one development cloud at the address the build points at,
# for the capture API and the sign-in service alike.
devcloud_port() {
  [[ $api_base =~ ^http://127\.0\.0\.1:([0-9]+)$ && $sign_in_base == "$api_base" ]] || return 1
  echo "${BASH_REMATCH[1]}"
}
cloud_port=$(devcloud_port) || {
  echo "$name: skipped: the build talks to $api_base and $sign_in_base, not to a development cloud on 127.0.0.1" >&2
  exit 77
}
cloud=$api_base

# start_helper NAME COMMAND...: runs COMMAND with its output in $work/NAME.out.
start_helper() {
  local out=$work/$1.out; shift
  "$@" >"$out" 2>&1 &
  pids+=($!)
}
helper_said() { grep -qx -- "$2" "$work/$1.out" 2>/dev/null; }
helper_lines() { cat "$work/$1.out" 2>/dev/null; }

start_devcloud() {
  mkdir -p "$work/cloud"
  start_helper devcloud "$build/tools/devcloud/devcloud" --data "$work/cloud" --port "$cloud_port"
  until_true helper_said devcloud "listening on 127.0.0.1:$cloud_port" ||
    fail "devcloud did not start: $(helper_lines devcloud)"
}

# A session for EMAIL minted by the cloud, its refresh token stored where the
# program keeps it (the keychain item of the program's own schema).
store_signed_in_session() {
  local answer token
  answer=$(curl -sf -X POST -H 'Content-Type: application/json' -d "{\"email\":\"$1\"}" "$cloud/__devcloud/session") ||
    fail "devcloud did not mint a session"
  token=$(sed -n 's/.*"refresh_token":"\([^"]*\)".*/\1/p' <<<"$answer")
  [[ -n $token ]] || fail "no refresh token in devcloud's answer: $answer"
  printf %s "$token" | secret-tool store --label "test session" xdg:schema app.ruvo.screenruvo.GenericPassword \
    service app.ruvo.screenruvo account session || fail "secret-tool could not store the session"
}
stored_session() { secret-tool lookup service app.ruvo.screenruvo account session 2>/dev/null; }

# How many requests devcloud answered for METHOD PATH with STATUS.
cloud_requests() {
  curl -sf "$cloud/__devcloud/requests" |
    grep -o "{[^{}]*\"method\":\"$1\",\"path\":\"$2\",[^{}]*\"status\":$3[^{}]*}" | wc -l
}

# start_program BINARY: the program, its standard error kept for the report.
start_program() {
  "$1" 2>>"$program_log" &
  program_pid=$!
  pids+=("$program_pid")
}
main_window() { xdotool search --onlyvisible --classname '^davodo-ruvo$' 2>/dev/null | head -1; }
found_main_window() { window=$(main_window); [[ -n $window ]]; }
# The page has rendered the program's view once its footer shows something
# (the footer stays empty until the first view arrives).
footer_rendered() {
  local colours
  colours=$(import -window "$window" -crop 400x44+0+554 +repage png:- 2>/dev/null | convert png:- -format %k info: 2>/dev/null)
  [[ -n $colours && $colours -gt 12 ]]
}
wait_for_main_page() {
  until_true found_main_window || fail "no main window appeared"
  until_true footer_rendered || fail "the main page did not render the program's view"
}
# The program's visible window of a label (its X window role).
window_of() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^davodo-ruvo$' 2>/dev/null); do
    [[ $(xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null) == *"= \"$1\"" ]] && { echo "$w"; return 0; }
  done
  return 1
}
# A drag over the screen from (200, 150) to (500, 400), as in a screenshot tool's area overlay.
drag() { xdotool mousemove 200 150 mousedown 1 mousemove 300 250 mousemove 500 400 mouseup 1; }
program_alive() { kill -0 "$program_pid" 2>/dev/null; }
# program_recordings: the program's own screenshot tools that are recording
# now, "PID COMMAND LINE" a line; fails when there is none. Its children
# only: every Wayland and GNOME test session on this computer, of every test
# run, runs as one test user, so a recording among that user's processes may
# be another session's.
program_recordings() { pgrep -a -P "$program_pid" -f -- 'screencapture -x -v '; }
program_recording() { program_recordings >/dev/null; }
# No GLib, GTK or GDK warning or critical on the program's standard error.
expect_quiet() {
  local warnings
  warnings=$(grep -E '(CRITICAL|WARNING) \*\*' "$program_log")
  [[ -z $warnings ]] || fail "GLib, GTK or GDK complained:
$warnings"
}
state_file() { cat "$HOME/.local/share/app.ruvo.screenruvo/state.json" 2>/dev/null; }

# The desktop's default browser, in the temporary HOME: a script that notes
# every address it is asked to open in $work/browser.log and then runs
# $work/browser-action with it, when a test has written one. Without it the
# program would open links in whatever browser the computer has.
use_test_browser() {
  local apps=$HOME/.local/share/applications
  mkdir -p "$apps" "$HOME/.config"
  cat >"$work/browser" <<SCRIPT
#!/usr/bin/env bash
echo "\$1" >>"$work/browser.log"
[[ -x "$work/browser-action" ]] && exec "$work/browser-action" "\$1"
exit 0
SCRIPT
  chmod +x "$work/browser"
  cat >"$apps/ruvo-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$work/browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
  cat >"$HOME/.config/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/http=ruvo-test-browser.desktop
x-scheme-handler/https=ruvo-test-browser.desktop
LIST
}
opened_urls() { cat "$work/browser.log" 2>/dev/null; }

# The program's tray as a desktop's tray host sees it, through the
# StatusNotifier watcher stand-in: start_tray_watcher before the program, then
# find_tray sets tray_bus, tray_item and tray_menu once the program has
# registered its item (a program started again registers a new one).
start_tray_watcher() {
  start_helper watcher "$helpers/sni-watcher"
  until_true helper_said watcher ready || fail "the StatusNotifier watcher did not start: $(helper_lines watcher)"
}
tray_item_property() {
  gdbus call --session --dest "$tray_bus" --object-path "$tray_item" \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
tray_items_seen=0
find_tray() {
  registered() { (($(grep -c '^item ' "$work/watcher.out") > tray_items_seen)); }
  until_true registered || fail "the program registered no tray item"
  tray_items_seen=$(grep -c '^item ' "$work/watcher.out")
  read -r _ tray_bus tray_item < <(grep '^item ' "$work/watcher.out" | tail -1)
  tray_menu=$(tray_item_property Menu | grep -o "'/[^']*'" | tr -d "'")
  [[ -n $tray_menu ]] || fail "the tray item has no menu: $(tray_item_property Menu)"
}
# The menu's layout as gdbus prints it.
tray_layout() {
  gdbus call --session --dest "$tray_bus" --object-path "$tray_menu" \
    --method com.canonical.dbusmenu.GetLayout 0 "int32 -1" "@as []"
}
# The entries of the menu's top level as "id label" lines ("id ---" for a separator).
tray_entries() {
  local layout entry id label
  layout=$(tray_layout) || return 1
  grep -oE "<\([0-9]+, \{[^}]*\}" <<<"$layout" | while read -r entry; do
    id=$(sed -E 's/^<\(([0-9]+),.*/\1/' <<<"$entry")
    if [[ $entry == *"'type': <'separator'>"* ]]; then
      label=---
    else
      label=$(sed -n "s/.*'label': <'\([^']*\)'>.*/\1/p" <<<"$entry")
    fi
    echo "$id $label"
  done
}
tray_click() {
  local id
  # A capture item's text goes on with its shortcut: "Capture an area — Alt+Shift+S".
  id=$(tray_entries | awk -v label="$1" '{ id = $1; $1 = ""; text = substr($0, 2)
    if (text == label || index(text, label " — ") == 1) print id }')
  [[ -n $id ]] || fail "the tray menu has no entry '$1'"
  gdbus call --session --dest "$tray_bus" --object-path "$tray_menu" \
    --method com.canonical.dbusmenu.Event "$id" clicked "<int32 0>" 0 >/dev/null ||
    fail "the menu did not take a click on '$1'"
}

# An unlocked keyring for the stored session, as with-x-session --keyring gives.
# The desktop portal may have started one already, locked: replaced by ours.
start_keyring() {
  eval "$(echo '' | gnome-keyring-daemon --replace --unlock --components=secrets 2>/dev/null)"
  [[ -n ${GNOME_KEYRING_CONTROL:-} ]] || fail "the keyring did not start"
  export GNOME_KEYRING_CONTROL
  [[ -n ${GNOME_KEYRING_PID:-} ]] && pids+=("$GNOME_KEYRING_PID")
  default_collection() {
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q "collection/"
  }
  until_true default_collection || fail "the keyring has no default collection"
}

# What a signed-in program finds at its start in a Wayland session: an
# unlocked keyring with a stored session, the test browser, the development
# cloud and a tray watcher.
prepare_signed_in_program() {
  start_keyring
  use_test_browser
  start_devcloud
  store_signed_in_session ann@example.com
  start_tray_watcher
}

# rgb "srgb(R,G,B)": "R G B".
rgb() { tr -c '0-9' ' ' <<<"$1" | xargs; }
# image_pixel FILE X Y: the colour as ImageMagick names it; an opaque pixel of
# a picture with alpha reads as one without.
image_pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info: 2>/dev/null | sed 's/^srgba(\(.*\),1)$/srgb(\1)/'; }
# captures: devcloud's list of captures, as JSON.
captures() { curl -sf "$cloud/__devcloud/captures"; }
# capture_record LINK: devcloud's record of the capture behind the link as
# "finished=... owner=... video=... size=WxH duration=MS poster=yes|no", or nothing.
capture_record() {
  captures | python3 -c '
import json, sys
for c in json.load(sys.stdin):
    if c["id"] == sys.argv[1]:
        print("finished={finished} owner={owner} video={video} size={width}x{height} duration={durationMs}".format(**c),
              "poster=" + ("no" if c["poster"] is None else "yes"))' "${1##*/}"
}
