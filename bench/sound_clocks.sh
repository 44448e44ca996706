#!/usr/bin/env bash
# The song and the followed time (F4) when the sound server's wall clock is
# not the player's, on a private X display (Xvfb) and a private PulseAudio
# with a null sink (norewinds=1, 44100 Hz stereo) whose monitor is recorded.
# libfaketime sets the wall clocks; the monotonic clock stays real, and the
# measuring side (xprop, xdotool, parec, this script) runs on the real clock.
#   --offset S  the server alone runs S seconds off (0: no libfaketime, a
#               normal server). F4, Backspace 6 s later, Backspace again 11 s
#               after that, 11 s more. Per stretch between keys: the monitor's
#               RMS, the seconds heard, when sound first came after the key,
#               the longest silence, the caption time's rate against real
#               time (least squares, leaving out 2.5 s after the key) and how
#               long it held after the key (where that line meets the time
#               the key set).
#   --step S    server and player read one wall-clock offset from a file at
#               every call (+0); 5 s after F4 it becomes S. Backspace 8 s after
#               the step, 5 s more. The largest |Δcaption time - Δreal time|
#               between consecutive captions (none within 2.5 s after a key),
#               and the seconds heard after the step and after the seek.
# Both report the player's waveOut lines with their times after F4. It is a
# benchmark: it reports, and asserts nothing; it stops when libfaketime did
# not take in a process it was meant for.
#
# Usage: bench/sound_clocks.sh [--offset SECONDS | --step SECONDS] [--runs N] [--keep DIR] [build-dir...]
# (default: --offset 3, one run, build). With several build folders the runs
# alternate between them. --keep DIR leaves every run's recordings and logs there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# libfaketime for this machine's architecture.
faketime=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/faketime/libfaketime.so.1
mode=offset amount=3 runs=1 keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --offset) mode=offset; amount="$2"; shift 2 ;;
    --step) mode=step; amount="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[[ "$amount" =~ ^[-+]?[0-9]+(\.[0-9]+)?$ ]] || { echo "not a number of seconds: $amount" >&2; exit 2; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "not a number of runs: $runs" >&2; exit 2; }
[[ "$amount" =~ ^[-+] ]] || amount="+$amount"
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$root/build")

missing=()
for tool in Xvfb xdotool xprop parec pactl pulseaudio perl stdbuf strace; do command -v "$tool" >/dev/null || missing+=("$tool"); done
[ -e "$faketime" ] || missing+=("$faketime")
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (Debian: xvfb xdotool x11-utils pulseaudio pulseaudio-utils perl coreutils strace libfaketime)" >&2
  exit 1
fi
for b in "${builds[@]}"; do [ -x "$b/quorvelan" ] || { echo "no player at $b/quorvelan" >&2; exit 1; }; done

work="$(mktemp -d)"
chmod 700 "$work"
pids=()     # the display, stopped last
runPids=()  # everything of one run, stopped in reverse order at its end
cleanup() {
  local i
  for ((i = ${#runPids[@]} - 1; i >= 0; i--)); do kill "${runPids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$work"/. "$keep"/ 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

die() { echo "$*" >&2; exit 1; }

# Xvfb takes a free display number itself and writes it to descriptor 3.
start_display() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfbPid=$!
  pids+=($xvfbPid)
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfbPid" 2>/dev/null || die "Xvfb ended at its start"
    sleep 0.1
  done
  [ -s "$work/display" ] || die "Xvfb gave no display in 10 s"
  export DISPLAY=":$(head -1 "$work/display")"
}
mkdir -m 700 "$work/xdg" "$work/shader-cache"
export SDL_VIDEODRIVER=x11 XDG_RUNTIME_DIR="$work/xdg"
unset SDL_AUDIODRIVER FAKETIME FAKETIME_TIMESTAMP_FILE LD_PRELOAD
start_display

wait_for() {  # $1: what, $2: seconds, then a command that succeeds when ready
  local what="$1" tries=$(( $2 * 10 )); shift 2
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  die "$what did not come up"
}
sleep_until() {  # $1: a wall-clock time of this script's
  local d
  d=$(awk -v t="$1" -v now="$EPOCHREALTIME" 'BEGIN { d = t - now; printf "%.3f", (d > 0 ? d : 0) }')
  sleep "$d"
}
later() { awk -v t="$1" -v d="$2" 'BEGIN { printf "%.6f", t + d }'; }
hold() {  # a key held long enough for a frame to see it; sets keyAt
  xdotool keydown "$1" || die "the display $DISPLAY went away during the run"
  keyAt=$EPOCHREALTIME
  sleep 0.15
  xdotool keyup "$1"
}
has_faketime() { grep -q 'faketime/libfaketime' "/proc/$1/maps" 2>/dev/null; }

sink=quorvelan_clocks
start_server() {  # $1: run folder; the environment of libfaketime in ftEnv
  local dir="$1/pulse"
  mkdir -m 700 -p "$dir" "$dir/home"
  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=$sink format=s16le rate=44100 channels=2 norewinds=1
set-default-sink $sink
PA
  env "${ftEnv[@]}" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home" XDG_RUNTIME_DIR="$dir" \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    >"$1/server.log" 2>&1 &
  serverPid=$!
  runPids+=($serverPid)
  export PULSE_SERVER="unix:$dir/native"
  wait_for PulseAudio 10 pactl info
}

# The monitor, mono, with the wall clock of every read: "bytes so far, time".
record() {  # $1: run folder
  mkfifo "$1/rec.fifo"
  perl -MTime::HiRes=time -e '
    open(my $pcm, ">:raw", $ARGV[0]) or die; open(my $st, ">", $ARGV[1]) or die; $st->autoflush(1);
    my $n = 0;
    while ((my $r = sysread(STDIN, my $buf, 65536)) > 0) { my $t = time; syswrite($pcm, $buf); $n += $r; printf $st "%d %.6f\n", $n, $t }
  ' "$1/rec.pcm" "$1/rec.stamps" <"$1/rec.fifo" &
  runPids+=($!)
  parec -d "$sink.monitor" --rate=44100 --channels=1 --format=s16le --raw --latency-msec=5 >"$1/rec.fifo" &
  recPid=$!
  runPids+=($recPid)
}

# RMS of every 10 ms of the recording, with the time of its first sample
# (each read's last sample taken as arriving with the read).
blocks() {  # $1: run folder, $2: time of F4
  perl -e '
    my ($pcmFile, $stampFile, $zero) = @ARGV;
    open(my $p, "<:raw", $pcmFile) or die; local $/; my $data = <$p>; my @s = unpack("s<*", $data);
    open(my $f, "<", $stampFile) or die; my (@cum, @t);
    for (split /\n/, do { local $/; <$f> }) { my ($b, $t) = split; push @cum, int($b / 2); push @t, $t }
    my $k = 0;
    for (my $i = 0; $i + 441 <= @s; $i += 441) {
      $k++ while $k < $#cum && $cum[$k] <= $i;
      my $at = $t[$k] - ($cum[$k] - 1 - $i) / 44100 - $zero;
      my $sum = 0; $sum += $_ * $_ for @s[$i .. $i + 440];
      printf "%.4f %.1f\n", $at, sqrt($sum / 441);
    }' "$1/rec.pcm" "$1/rec.stamps" "$2" >"$1/blocks"
}

# Every caption with the wall clock when it came.
spy_captions() {  # $1: window, $2: file
  mkfifo "$2.fifo"
  (while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done <"$2.fifo" >"$2") &
  runPids+=($!)
  stdbuf -oL xprop -spy -id "$1" _NET_WM_NAME >"$2.fifo" 2>/dev/null &
  runPids+=($!)
}

example() {  # $1: folder
  cp -r "$root/examples" "$1"
  # The example's timeline (28 s) six times over: scenes drawn for the whole run.
  local scenes
  scenes="$(sed -n '/^\[scene\]/,$p' "$1/intro.quointro")"
  for _ in 2 3 4 5 6; do printf '\n%s\n' "$scenes" >>"$1/intro.quointro"; done
  cat >"$1/config.quoconfig" <<CFG
[editor]
int2 windowSize = 320 180;
int2 windowPosition = 0 0;
bool windowed = true;
bool vsync = false;
bool music = true;
bool startWhenLoaded = true;
CFG
}

start_player() {  # $1: build, $2: run folder; libfaketime's environment in playerEnv
  example "$2/intro"
  mkfifo "$2/player.fifo"
  (while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done <"$2/player.fifo" >"$2/player.log") &
  runPids+=($!)
  env "${playerEnv[@]}" MESA_SHADER_CACHE_DIR="$work/shader-cache" "$1/quorvelan" "$2/intro/intro.quointro" \
    >"$2/player.fifo" 2>&1 &
  playerPid=$!
  runPids+=($playerPid)
  window=""
  for _ in $(seq 900); do
    window=$(xdotool search --onlyvisible --name '^Quorvelan' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    kill -0 "$playerPid" 2>/dev/null || { cat "$2/player.log" >&2; die "the player ended"; }
    sleep 0.1
  done
  [ -n "$window" ] || die "no window of the player after 90 s"
}

stop_run() {
  local i
  # The player first, so that its log is whole, then the recorder before its reader.
  kill "$playerPid" 2>/dev/null || true
  wait "$playerPid" 2>/dev/null || true
  kill "$recPid" 2>/dev/null || true
  wait "$recPid" 2>/dev/null || true
  for ((i = ${#runPids[@]} - 1; i >= 0; i--)); do kill "${runPids[i]}" 2>/dev/null || true; done
  for i in "${runPids[@]}"; do wait "$i" 2>/dev/null || true; done
  runPids=()
}

# How often a process read the clock file in 0.4 s, and how often it read $2 there.
clock_reads() {  # $1: pid, $2: offset text, $3: output
  timeout 0.4 strace -f -qq -s 16 -e trace=openat,read -o "$3" -p "$1" 2>/dev/null || true
  local opens steps
  opens=$(grep -c "openat(.*/clock\"" "$3" || true)
  steps=$(grep -c "\"$2\\\\n\"" "$3" || true)
  echo "$opens reads, $steps of them $2"
}

# Caption times after F4: "seconds after F4, caption time".
caption_times() {  # $1: captions, $2: time of F4
  awk -v zero="$2" 'match($0, /time: -?[0-9.]+ seconds/) {
      printf "%.4f %s\n", $1 - zero, substr($0, RSTART + 6, RLENGTH - 14) }' "$1"
}

# One stretch, [a, b) seconds after F4, of captions ($1) and blocks ($2):
# target is the caption time the key set ("pre": the line of the captions
# before the key, at the key).
silenceRms=1
stretch() {  # $1: caption times, $2: blocks, $3: a, $4: b, $5: target, $6: where the captions before the key start
  awk -v a="$3" -v b="$4" -v target="$5" -v pre="${6:-}" -v quiet="$silenceRms" -v skip=2.5 '
    FILENAME == ARGV[1] { ct[++nc] = $1; cv[nc] = $2; next }
    $1 >= a && $1 < b {
      nb++; ss += $2 * $2
      if ($2 > quiet) { heard++; if (first == "") first = $1 - a; run = 0 }
      else { if (run++ == 0) from = $1; if (run > longest) { longest = run; longestAt = from - a } }
    }
    function fit(lo, hi,   i, x) {
      n = sx = sy = sxx = sxy = 0
      for (i = 1; i <= nc; i++) if (ct[i] >= lo && ct[i] < hi) { n++; x = ct[i] - a; sx += x; sy += cv[i]; sxx += x * x; sxy += x * cv[i] }
      if (n < 2 || n * sxx - sx * sx <= 0) return 0
      slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); at0 = (sy - slope * sx) / n
      return 1
    }
    END {
      if (target == "pre") {
        target = "?"
        if (fit(pre == "" ? a - 5 : pre, a)) target = at0
      }
      rate = "?"; held = "?"; used = 0
      if (fit(a + skip, b)) { rate = sprintf("%.3f", slope); used = n
        if (target != "?" && slope > 0.1) held = sprintf("%.2f", (target - at0) / slope) }
      for (i = 1; i <= nc && ct[i] < a; i++); firstCaption = i <= nc && ct[i] < b ? sprintf("%s at +%.2f", cv[i], ct[i] - a) : "none"
      printf "%.1f s: RMS %.0f, heard %.2f s, first sound %s, longest silence %.2f s%s; caption rate %s (%d captions), held %s s (caption %s)\t",
        nb * 0.01, nb ? sqrt(ss / nb) : 0, heard * 0.01, first == "" ? "never" : sprintf("+%.2f s", first),
        longest * 0.01, longest ? sprintf(" at +%.2f", longestAt) : "", rate, used, held, firstCaption
      printf "heard %.2f/%.1f s, RMS %.0f, first %s, rate %s, held %s\n", heard * 0.01, nb * 0.01, nb ? sqrt(ss / nb) : 0,
        first == "" ? "never" : sprintf("+%.2f", first), rate, held
    }' "$1" "$2"
}

# Consecutive captions in [F4 + 2.5, seek) and [seek + 2.5, end): the largest
# |Δcaption - Δreal|, where it was (after the step), and that of the pair across the step.
step_errors() {  # $1: caption times, $2: step, $3: seek, $4: end
  awk -v step="$2" -v seek="$3" -v end="$4" -v skip=2.5 '
    { w = ($1 >= skip && $1 < seek) ? 1 : ($1 >= seek + skip && $1 < end) ? 2 : 0 }
    w && w == pw {
      e = ($2 - pv) - ($1 - pt); if (e < 0) e = -e
      if (e >= top) { top = e; topAt = $1 - step }
      if (pt < step && $1 >= step) across = ($2 - pv) - ($1 - pt)
      pairs++
    }
    { pw = w; pt = $1; pv = $2 }
    END { printf "max |dcaption - dreal| %.3f s over %d pairs (at %+.2f s from the step); across the step %s\n",
      top, pairs, topAt, across == "" ? "no pair" : sprintf("%+.3f", across) }' "$1"
}

waveout_lines() {  # $1: player log, $2: time of F4
  awk -v zero="$2" '/waveOut/ { t = $1; $1 = ""; printf "  %+.2f s after F4:%s\n", t - zero, $0 }' "$1"
}

results=()
run_once() {  # $1: build, $2: run number
  local build="$1" k="$2" dir="$work/run-$2" tF4 t1 t2 tEnd tStep load
  load=$(cut -d" " -f1-3 /proc/loadavg)
  mkdir -p "$dir"
  runPids=()
  ftEnv=() playerEnv=()
  kill -0 "$xvfbPid" 2>/dev/null || { echo "the display $DISPLAY went away; a new one"; start_display; }
  echo
  echo "== run $k: $mode $amount s, $build; load average $load at the start =="
  if [ "$mode" = offset ]; then
    if awk -v v="$amount" 'BEGIN { exit !(v == 0) }'; then
      echo "server: no libfaketime"
    else
      ftEnv=(LD_PRELOAD="$faketime" FAKETIME="$amount" FAKETIME_DONT_FAKE_MONOTONIC=1)
    fi
  else
    echo "+0" >"$dir/clock"
    ftEnv=(LD_PRELOAD="$faketime" FAKETIME_TIMESTAMP_FILE="$dir/clock" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1)
    playerEnv=("${ftEnv[@]}")
  fi
  start_server "$dir"
  if [ ${#ftEnv[@]} -gt 0 ]; then
    has_faketime "$serverPid" || die "libfaketime is not in the server (pid $serverPid)"
    echo "server: libfaketime in pid $serverPid; a process started like it reads its clock" \
      "$(env "${ftEnv[@]}" date +%s.%N | awk -v now="$EPOCHREALTIME" '{ printf "%+.3f", $1 - now }') s off"
  fi
  if [ "$mode" = step ]; then
    # A process on the same clock file, which notes its wall clock every 50 ms.
    mkfifo "$dir/probe.fifo"
    (while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done <"$dir/probe.fifo" >"$dir/probe") &
    runPids+=($!)
    env "${ftEnv[@]}" perl -MTime::HiRes=time -e '$| = 1; while (1) { printf "%.3f\n", time; select(undef, undef, undef, 0.05) }' >"$dir/probe.fifo" &
    runPids+=($!)
  fi
  record "$dir"
  start_player "$build" "$dir"
  if [ "$mode" = step ]; then
    has_faketime "$playerPid" || die "libfaketime is not in the player (pid $playerPid)"
    echo "player: libfaketime in pid $playerPid"
  fi
  spy_captions "$window" "$dir/captions"
  local c
  for _ in $(seq 600); do
    c=$(grep -c "time:" "$dir/captions" 2>/dev/null || true)
    [ "${c:-0}" -ge 3 ] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  hold F4
  tF4=$keyAt
  if [ "$mode" = offset ]; then
    sleep_until "$(later "$tF4" 6)"
    hold BackSpace; t1=$keyAt
    sleep_until "$(later "$t1" 11)"
    hold BackSpace; t2=$keyAt
    sleep_until "$(later "$t2" 11)"
    tEnd=$EPOCHREALTIME
  else
    sleep_until "$(later "$tF4" 5)"
    echo "$amount" >"$dir/clock.new"
    mv "$dir/clock.new" "$dir/clock"
    tStep=$EPOCHREALTIME
    sleep_until "$(later "$tStep" 8)"
    hold BackSpace; t1=$keyAt
    sleep_until "$(later "$t1" 5)"
    tEnd=$EPOCHREALTIME
    echo "clock file, server: $(clock_reads "$serverPid" "$amount" "$dir/strace.server")"
    echo "clock file, player: $(clock_reads "$playerPid" "$amount" "$dir/strace.player")"
  fi
  sleep 0.3
  stop_run
  unset PULSE_SERVER

  caption_times "$dir/captions" "$tF4" >"$dir/caption-times"
  blocks "$dir" "$tF4"
  local rel1 rel2 relEnd relStep lines count
  rel1=$(awk -v t="$t1" -v z="$tF4" 'BEGIN { printf "%.4f", t - z }')
  relEnd=$(awk -v t="$tEnd" -v z="$tF4" 'BEGIN { printf "%.4f", t - z }')
  lines="$(waveout_lines "$dir/player.log" "$tF4")"
  count=$(grep -c waveOut "$dir/player.log" || true)
  echo "waveOut lines: $count"
  [ -z "$lines" ] || echo "$lines"
  local times summary
  times=$(grep waveOut "$dir/player.log" | awk -v zero="$tF4" '{ printf "%s%+.2f", (NR > 1 ? "," : ""), $1 - zero }' || true)
  summary="$mode $amount | $build | run $k | load ${load%% *} | waveOut $count${times:+ ($times s)}"
  if [ "$mode" = offset ]; then
    rel2=$(awk -v t="$t2" -v z="$tF4" 'BEGIN { printf "%.4f", t - z }')
    local s0 s1 s2
    s0=$(stretch "$dir/caption-times" "$dir/blocks" 0 "$rel1" pre)
    s1=$(stretch "$dir/caption-times" "$dir/blocks" "$rel1" "$rel2" 0)
    s2=$(stretch "$dir/caption-times" "$dir/blocks" "$rel2" "$relEnd" 0)
    echo "F4 -> seek 1, ${s0%%$'\t'*}"
    echo "seek 1 -> seek 2, ${s1%%$'\t'*}"
    echo "seek 2 -> end, ${s2%%$'\t'*}"
    summary+=" | F4: ${s0#*$'\t'} | seek 1: ${s1#*$'\t'} | seek 2: ${s2#*$'\t'}"
  else
    relStep=$(awk -v t="$tStep" -v z="$tF4" 'BEGIN { printf "%.4f", t - z }')
    local e h0 h1 h2 probe
    e=$(step_errors "$dir/caption-times" "$relStep" "$rel1" "$relEnd")
    h0=$(stretch "$dir/caption-times" "$dir/blocks" 0 "$relStep" pre)
    h1=$(stretch "$dir/caption-times" "$dir/blocks" "$relStep" "$rel1" pre 2.5)
    h2=$(stretch "$dir/caption-times" "$dir/blocks" "$rel1" "$relEnd" 0)
    probe=$(awk -v step="$tStep" -v d="$amount" '
        { off = $2 - $1 }
        $1 < step { before = off; next }
        seen == "" && (off - before) * d > d * d / 2 { seen = $1 - step; after = off }
        END { printf "a process on the clock file: %+.3f s off before the step, %s", before,
          seen == "" ? "never stepped" : sprintf("%+.3f s off %.3f s after it", after, seen) }' "$dir/probe")
    echo "$probe"
    echo "captions: $e"
    echo "F4 -> step, ${h0%%$'\t'*}"
    echo "step -> seek, ${h1%%$'\t'*}"
    echo "seek -> end, ${h2%%$'\t'*}"
    summary+=" | ${e} | step -> seek: ${h1#*$'\t'} | seek -> end: ${h2#*$'\t'}"
  fi
  results+=("$summary")
}

echo "server: $(pulseaudio --version); libfaketime $(dpkg-query -W -f '${Version}' libfaketime 2>/dev/null || echo '?')"
echo "machine: $(nproc) cores; the song is silent where 10 ms of the monitor have an RMS of $silenceRms or less"
k=0
for ((r = 1; r <= runs; r++)); do
  for b in "${builds[@]}"; do
    k=$(( k + 1 ))
    run_once "$b" "$k"
  done
done

echo
echo "== summary: $mode $amount s =="
printf '%s\n' "${results[@]}"
