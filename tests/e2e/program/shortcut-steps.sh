# Steps shared by the shortcut scripts (sourced after common.sh): the fake
# screenshot tool's log, and the main window's shortcut panel driven from the
# keyboard as a user would.
tool_log=$work/tool.log
export RUVO_E2E_TOOL_LOG=$tool_log
runs() { [[ -f $tool_log ]] && wc -l <"$tool_log" || echo 0; }
runs_are() { [[ $(runs) == "$1" ]]; }
last_run() { tail -1 "$tool_log"; }
# expect_runs N WHAT: the tool has run N times in all, soon; and stays so.
expect_runs() {
  until_true runs_are "$1" || fail "$2: the screenshot tool ran $(runs) times, not $1"
  sleep 0.7
  runs_are "$1" || fail "$2: the screenshot tool ran $(runs) times, not $1: $(cat "$tool_log")"
}
area_run='^[0-9]+ -x -t png -i /.*/screen-ruvo-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\.png$'
full_run='^[0-9]+ -x -t png -m /.*/screen-ruvo-[0-9a-f-]{36}\.png$'

# stored SLOT VALUE: state.json holds VALUE (a JSON string) for SLOT's shortcut.
stored() { state_file | tr -d '\n' | grep -q "\"$1_shortcut\": *\"$2\""; }
expect_stored() {
  until_true stored "$1" "$2" || fail "$3: state.json does not hold $2 for $1: $(state_file)"
}

# focus_area_change: the keyboard focus on the area row's "Change". A click on
# the header's empty corner puts the focus back at the page's start; "Change
# shortcuts" is then the sixth stop in tab order (it opens the panel once),
# the area row's "Change" the next.
panel_open=0
focus_area_change() {
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool mousemove --window "$window" 6 6 click 1
  sleep 0.2
  xdotool key --delay 80 Tab Tab Tab Tab Tab Tab
  if ((!panel_open)); then
    xdotool key space
    panel_open=1
  fi
  xdotool key --delay 80 Tab
  sleep 0.2
}
# listen_on_area: the area row waits for a new shortcut.
listen_on_area() {
  focus_area_change
  xdotool key space
  sleep 0.5
}
