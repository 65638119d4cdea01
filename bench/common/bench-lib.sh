# Shared by the benchmark scripts (sourced): medians, ratios, result lines for
# the summary table of bench/run, and memory over a whole process tree.

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# ratios FILE_OURS FILE_FLOOR [COLUMN]: the rounds' own ratios, one a line
# (column COLUMN, default 1, of line i of one file over that of the other).
ratios() { paste -d' ' "$1" "$2" | awk -v c="${3:-1}" '{n = NF / 2; if ($(c + n) > 0) print $c / $(c + n)}'; }

# paired_ratio FILE_OURS FILE_FLOOR [COLUMN]: the median of the rounds' ratios.
paired_ratio() { ratios "$@" | median; }

# ratio_range FILE_OURS FILE_FLOOR [COLUMN]: "MIN..MAX" of the rounds' ratios.
ratio_range() { ratios "$@" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f..%.2f", lo, hi}'; }

# column_median FILE COLUMN: the median of one column.
column_median() { awk -v c="$2" '{print $c}' "$1" | median; }

# result MEASUREMENT OURS FLOOR RATIO GOAL_RATIO [UNIT [RANGE]]: prints the
# summary line; GOAL_RATIO "-" for a figure without goal; RANGE the smallest
# and largest of the paired ratios ("-" for a single figure).
result() {
  local unit=${6:-} range=${7:--}
  awk -v m="$1" -v a="$2" -v b="$3" -v r="$4" -v g="$5" -v u="$unit" -v range="$range" 'BEGIN {
    goal = (g == "-") ? "none" : sprintf("<= %.2fx", g)
    met = (g == "-" || r <= g + 1e-9) ? "met" : "NOT met"
    printf "RESULT|%s|%s%s|%s%s|%.2fx|%s|%s|%s\n", m, a, u, b, u, r, range, goal, met }'
}

# paired_result MEASUREMENT FILE_OURS FILE_FLOOR COLUMN GOAL_RATIO UNIT [SCALE]:
# the result line of one column of two files of paired rounds: the medians
# (divided by SCALE, default 1), the median ratio and its range.
paired_result() {
  local scale=${7:-1} a b
  a=$(column_median "$2" "$4" | awk -v s="$scale" '{printf "%.2f", $1 / s}')
  b=$(column_median "$3" "$4" | awk -v s="$scale" '{printf "%.2f", $1 / s}')
  result "$1" "$a" "$b" "$(paired_ratio "$2" "$3" "$4")" "$5" "$6" "$(ratio_range "$2" "$3" "$4")"
}

# tree_pids PID: PID and all its descendants.
tree_pids() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree_pids "$child"; done
}

# tree_memory PID: "RSS_KIB PSS_KIB DIRTY_KIB" summed over PID and its
# descendants. PSS shares each library page among all processes on the
# computer that map it, so it falls when other WebKit programs run; the
# private dirty pages (heaps, stacks, relocated library data) are the
# processes' own whatever else runs.
tree_memory() {
  local rss=0 pss=0 own=0 p r s o
  for p in $(tree_pids "$1"); do
    read -r r s o < <(awk '/^Rss:/ {r = $2} /^Pss:/ {s = $2} /^Private_Dirty:/ {o = $2}
      END {print r + 0, s + 0, o + 0}' /proc/"$p"/smaps_rollup 2>/dev/null || echo "0 0 0")
    rss=$((rss + r)); pss=$((pss + s)); own=$((own + o))
  done
  echo "$rss $pss $own"
}

now_ns() { date +%s%N; }

# start_xvfb WIDTH HEIGHT DIR: a private virtual display of that size, for
# this shell (DISPLAY); stop_xvfb ends it. DIR holds its files.
start_xvfb() {
  local fd_file=$3/display i
  rm -f "$fd_file"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$1x$2x24" 3>"$fd_file" 2>"$3/xvfb.log" &
  XVFB_PID=$!
  for ((i = 0; i < 200; i++)); do
    [[ -s $fd_file ]] && break
    sleep 0.05
  done
  [[ -s $fd_file ]] || { echo "Xvfb did not start" >&2; cat "$3/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$fd_file")"
}
stop_xvfb() {
  if [[ -n ${XVFB_PID:-} ]]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  XVFB_PID=""
}
