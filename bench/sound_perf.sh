#!/usr/bin/env bash
# Measures the song as a sound server plays it, on a private X display (Xvfb)
# and a private sound server with a null sink whose monitor is recorded:
#   1. under load: the example intro (its timeline repeated) drawn at 1600 by
#      900 (vsync off, the driver's software rasteriser) with four busy
#      processes beside it, for 60 s; the recording is matched sample by
#      sample against the song and every gap (an underrun: silence, then the
#      song resumes where it stopped), skip (the song jumps ahead) and repeat
#      (it jumps back) is counted and listed.
#   2. in step: a small window (320 by 180, vsync off, no extra load) whose
#      timeline follows the music (F4) for 120 s; every caption's time is
#      set against the song heard when the caption was set: median offset,
#      and its drift from the first 30 s to the last 30 s.
# Before them two controls: the matching must find the breaks of a recording
# made up from the song, and the song's first 10 s played by paplay (a deep
# buffer) must come back with no break, or the recording itself is at fault.
# The server is PulseAudio (default) or PipeWire with pipewire-pulse
# (--pipewire), both at 44100 Hz, started as root in a private folder and
# stopped at the end. It is a benchmark: it reports, and asserts nothing.
#
# What "heard" means here: the sample the server says its sink is playing.
# The monitor's reads bring each sample when the sink takes it (sound_check
# bounds that moment from the reads that follow it). PulseAudio's null sink
# takes samples up to its configured latency ahead of playing them, as the
# server says of a monitor's latency (negative: "the captured samples are not
# yet played"), so that latency, printed as "configured", is taken off the
# monitor's time; pipewire-pulse reports none. The caption's own path is
# measured too, and left in: probes set by xdotool against the time xprop's
# line for them came.
#
# Where breaks come from is looked for beside the recording. The server's own
# account of the player's stream running dry is counted on PipeWire
# (pipewire-pulse logs each graph step it fills with silence for want of the
# player's data). Beside each run, a
# thread on each core at real-time priority wakes every millisecond and notes
# how late it came: on a loaded machine such a thread is still on time, so a
# late one means the core was taken away (in a virtual machine, by its host).
# On PipeWire the graph's own timing is profiled too (pw-profiler): a step
# that starts late, or whose nodes do not finish before the next, is lost
# for every stream.
#
# Usage: bench/sound_perf.sh [--pipewire] [--load-seconds N] [--follow-seconds N] [--record-latency MS]
#                            [--no-load-run] [--no-follow-run] [--keep DIR] [build-dir]   (default: build)
# --keep DIR leaves the recordings and logs there. The monitor is recorded
# twice at once, and a break found in one recording only is left out as that
# recorder's own; --record-latency is what each recorder asks of the server
# (5 ms on PulseAudio, where a deeper one delivers the samples in late bursts;
# 50 ms on PipeWire, where a smaller one makes the graph run in smaller steps
# than the player alone would, and the recorders themselves lose steps).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
server=pulseaudio recordLatency="" loadSeconds=60 followSeconds=120 loadRun=true followRun=true keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --pipewire) server=pipewire; shift ;;
    --pulseaudio) server=pulseaudio; shift ;;
    --load-seconds) loadSeconds="$2"; shift 2 ;;
    --record-latency) recordLatency="$2"; shift 2 ;;
    --follow-seconds) followSeconds="$2"; shift 2 ;;
    --no-load-run) loadRun=false; shift ;;
    --no-follow-run) followRun=false; shift ;;
    --keep) keep="$2"; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
build="${1:-$root/build}"
[ -n "$recordLatency" ] || { [ "$server" = pipewire ] && recordLatency=50 || recordLatency=5; }
player="$build/quorvelan"
check="$build/bench/sound_check"

missing=()
for tool in Xvfb xdotool xprop parec pactl stdbuf; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ "$server" = pulseaudio ]; then
  command -v pulseaudio >/dev/null || missing+=(pulseaudio)
else
  for tool in pipewire pw-record pw-profiler wireplumber pipewire-pulse; do command -v "$tool" >/dev/null || missing+=("$tool"); done
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (Debian: xvfb xdotool x11-utils pulseaudio-utils coreutils, and pulseaudio or" \
    "pipewire pipewire-bin pipewire-pulse wireplumber)" >&2
  exit 1
fi
[ -x "$player" ] || { echo "no player at $player (build the quorvelan target)" >&2; exit 1; }
[ -x "$check" ] || { echo "no $check (build the sound_check target)" >&2; exit 1; }

work="$(mktemp -d)"
chmod 700 "$work"
display=":$(( 500 + $$ % 400 ))"
pids=()       # everything started here, stopped in reverse order at the end
serverPids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#serverPids[@]} - 1; i >= 0; i--)); do kill "${serverPids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$work"/. "$keep"/ 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
mkdir -m 700 "$work/xdg"
export DISPLAY="$display" SDL_VIDEODRIVER=x11 XDG_RUNTIME_DIR="$work/xdg"
unset SDL_AUDIODRIVER
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

wait_for() {  # $1: what, $2: seconds, then a command that succeeds when ready
  local what="$1" tries=$(( $2 * 10 )); shift 2
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "$what did not start; its log:" >&2
  cat "$work"/*.server.log >&2 2>/dev/null || true
  exit 1
}

sink=quorvelan_bench
start_pulseaudio() {
  local dir="$work/pulse"
  mkdir -m 700 -p "$dir" "$dir/home"
  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=$sink format=s16le rate=44100 channels=2 norewinds=1
set-default-sink $sink
PA
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home" XDG_RUNTIME_DIR="$dir" \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    >"$work/pulseaudio.server.log" 2>&1 &
  serverPids+=($!)
  export PULSE_SERVER="unix:$dir/native"
  wait_for PulseAudio 10 pactl info
  echo "server: $(pulseaudio --version)"
}

start_pipewire() {
  local dir="$work/pipewire"
  mkdir -m 700 -p "$dir/run" "$dir/config/pipewire/pipewire.conf.d" "$dir/config/wireplumber/main.lua.d" \
    "$dir/config/wireplumber/bluetooth.lua.d" "$dir/state" "$dir/home"
  cat >"$dir/config/pipewire/pipewire.conf.d/bench.conf" <<PW
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
context.objects = [
    { factory = adapter
      args = {
          factory.name = support.null-audio-sink
          node.name = $sink
          media.class = Audio/Sink
          audio.rate = 44100
          audio.position = [ FL FR ]
          object.linger = true
      }
    }
]
PW
  # No session bus here: WirePlumber quits unless nothing of it asks for one
  # (the Flatpak portal, ALSA device reservation, Bluetooth with logind).
  printf '%s\n' 'default_access.properties["enable-flatpak-portal"] = false' \
    'alsa_monitor.properties["alsa.reserve"] = false' >"$dir/config/wireplumber/main.lua.d/90-bench.lua"
  echo 'bluez_monitor.enabled = false' >"$dir/config/wireplumber/bluetooth.lua.d/90-bench.lua"
  pwEnv=(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$dir/run" PIPEWIRE_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config"
    XDG_STATE_HOME="$dir/state" HOME="$dir/home")
  local env=("${pwEnv[@]}")
  "${env[@]}" pipewire >"$work/pipewire.server.log" 2>&1 &
  serverPids+=($!)
  wait_for PipeWire 10 test -S "$dir/run/pipewire-0"
  "${env[@]}" wireplumber >"$work/wireplumber.server.log" 2>&1 &
  serverPids+=($!)
  # Its debug log says when a stream runs dry: "[CLIENT] underrun read:INDEX ...".
  "${env[@]}" PIPEWIRE_DEBUG="mod.protocol-pulse:4" pipewire-pulse >"$work/pipewire-pulse.server.log" 2>&1 &
  serverPids+=($!)
  export PULSE_SERVER="unix:$dir/run/pulse/native"
  wait_for pipewire-pulse 10 pactl info
  wait_for "the null sink" 10 sh -c "pactl list short sinks | grep -q $sink"
  pactl set-default-sink "$sink"
  echo "server: PipeWire $(pipewire --version | sed -n 's/.*libpipewire \([0-9.]*\).*/\1/p'), pipewire-pulse," \
    "$(wireplumber --version | sed -n 's/.*libwireplumber \([0-9.]*\).*/WirePlumber \1/p')"
}

"start_$server"
echo "recorders: each asks for ${recordLatency} ms"
pactl info | grep -E '^(Server Name|Server Version|Default Sample)' | sed 's/^/server: /'
"$check" song "$work/song.pcm"
"$check" check "$work/song.pcm"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

# Records the sink's monitor twice (stereo; the left channel is matched), with
# the wall clock of every read: a break found in one recording only is its
# recorder's own. The first is parec; the second another parec on PulseAudio,
# and PipeWire's own pw-record on PipeWire, which does not pass through
# pipewire-pulse. $1: name.
record() {
  recordPids=()
  local r
  for r in "$1" "$1-b"; do
    mkfifo "$work/$r.fifo"
    "$check" stamp "$work/$r.pcm" "$work/$r.stamps" <"$work/$r.fifo" &
    pids+=($!)
    recordPids+=($!)
    if [ "$server" = pipewire ] && [ "$r" = "$1-b" ]; then
      "${pwEnv[@]}" pw-record --target "$sink" -P '{ stream.capture.sink = true }' --rate 44100 --channels 2 \
        --format s16 --latency "${recordLatency}ms" - >"$work/$r.fifo" 2>"$work/$r.log" &
    else
      parec -d "$sink.monitor" --rate=44100 --channels=2 --format=s16le --raw --latency-msec="$recordLatency" \
        >"$work/$r.fifo" &
    fi
    pids+=($!)
    recordParecs+=($!)
  done
}
stop_record() {
  kill "${recordParecs[@]}" 2>/dev/null || true
  wait "${recordParecs[@]}" "${recordPids[@]}" 2>/dev/null || true
  recordParecs=()
}
recordParecs=()

# Every caption of window $1 with the wall clock when it came, into $2.
spy_captions() {
  mkfifo "$2.fifo"
  (while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done <"$2.fifo" >"$2") &
  pids+=($!)
  stdbuf -oL xprop -spy -id "$1" _NET_WM_NAME >"$2.fifo" 2>/dev/null &
  pids+=($!)
}

start_player() {  # $1: folder with the intro; sets player_pid and window
  MESA_SHADER_CACHE_DIR="$(mktemp -d "$work/shader-cache.XXXXXX")" "$player" "$1/intro.quointro" >"$1/log" 2>&1 &
  player_pid=$!
  pids+=($player_pid)
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^Quorvelan' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    kill -0 "$player_pid" 2>/dev/null || { echo "the player ended; its log:" >&2; cat "$1/log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window of the player after 60 s" >&2; exit 1; }
}
stop_player() {
  kill "$player_pid" 2>/dev/null || true
  wait "$player_pid" 2>/dev/null || true
}

example() {  # $1: folder, $2: width, $3: height
  cp -r "$root/examples" "$1"
  # The example's timeline (28 s) six times over, so that scenes are drawn
  # for the whole run, not a magenta screen after the first half minute.
  local scenes
  scenes="$(sed -n '/^\[scene\]/,$p' "$1/intro.quointro")"
  for _ in 2 3 4 5 6; do printf '\n%s\n' "$scenes" >>"$1/intro.quointro"; done
  cat >"$1/config.quoconfig" <<CFG
[editor]
int2 windowSize = $2 $3;
int2 windowPosition = 0 0;
bool windowed = true;
bool vsync = false;
bool music = true;
bool startWhenLoaded = true;
CFG
}

# What the server reports of its latency while the player plays: five
# readings, half a second apart, in microseconds.
server_latency() {
  local sink=() configured="" buffer=() stream=() i
  for i in 1 2 3 4 5; do
    sink+=("$(pactl list sinks 2>/dev/null | sed -n -E 's/^\s*Latency: ([0-9]+) usec.*/\1/p' | head -1)")
    configured="$(pactl list sinks 2>/dev/null | sed -n -E 's/^\s*Latency: .*configured ([0-9]+) usec.*/\1/p' | head -1)"
    buffer+=("$(pactl list sink-inputs 2>/dev/null | sed -n -E 's/^\s*Buffer Latency: ([0-9]+) usec.*/\1/p' | head -1)")
    stream+=("$(pactl list sink-inputs 2>/dev/null | sed -n -E 's/^\s*Sink Latency: ([0-9]+) usec.*/\1/p' | head -1)")
    sleep 0.5
  done
  {
    echo "server reports (us): sink latency ${sink[*]} (configured ${configured:-?});" \
      "the player's stream: buffer ${buffer[*]}, sink ${stream[*]}"
    # On PipeWire the graph runs in steps of the smallest latency its nodes ask for.
    if [ "$server" = pipewire ]; then
      echo "nodes ask for (samples/rate): $("${pwEnv[@]}" pw-dump 2>/dev/null | sed -n 's/.*"node.latency": "\([^"]*\)".*/\1/p' |
        sort | uniq -c | awk '{ printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1 }')"
    fi
  } >"$work/latency"
}

fps_of() {  # median of the captions' frame rates in $1, the first left out
  sed -n 's/.*FPS: \([0-9]*\) .*/\1/p' "$1" | tail -n +2 | sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "?" }'
}

# The cores' stalls beside a run: start_stalls NAME, then stop_stalls NAME
# writes to NAME.stalls.summary how often a real-time thread woke more than
# 10 ms late, and later than the graph step the player's stream runs at on
# PipeWire.
start_stalls() {
  "$check" stalls "$work/$1.stalls" &
  stallsPid=$!
  pids+=($stallsPid)
}
stop_stalls() {
  kill "$stallsPid" 2>/dev/null || true
  wait "$stallsPid" 2>/dev/null || true
  awk -v step=46.44 'NR == 1 { sub(/^# /, ""); how = $0; next }
    { if ($2 > 10) ten++; if ($2 > step) over++; if ($2 > top) top = $2 }
    END { printf "machine: a thread on each core (%s) woke more than 10 ms late %d times, more than %.2f ms (a graph step of 2048 samples) %d times; at most %.1f ms late\n", how, ten, step, over, top }' \
    "$work/$1.stalls" >"$work/$1.stalls.summary"
}

# The player's stream running dry, by pipewire-pulse's log from line $1 on:
# graph steps filled with silence after the stream had begun (read index > 0).
# The bench's own clients (paplay, parec) are left out.
server_underruns() {
  tail -n +"$1" "$work/pipewire-pulse.server.log" |
    grep -E '\] underrun read:[1-9]' | grep -v -E '\[(parec|paplay)\]' | wc -l
}
log_lines() { wc -l <"$work/pipewire-pulse.server.log"; }

# Graph steps of the driver that came late (over 1.3 steps after the one
# before, pw-profiler's own mark) or whose nodes had not all finished.
late_steps() {
  awk -F'\t' '{ late = ($1 + 0 > 1.3 * ($4 + 0)); open = 0
      for (b = 5; b + 6 <= NF; b += 8) if ($b ~ /[0-9]/ && $(b + 6) + 0 != 3) open = 1
      n++; l += late; o += (open && !late) }
    END { printf "the graph (pw-profiler): %d steps; %d came late, %d more with a node not finished\n", n, l, o }' "$1"
}

# A check of the recording and the matching: the song's first 10 s played by
# paplay with its own deep buffer must come back whole.
echo
echo "== control: paplay, the song's first 10 s =="
head -c $(( 44100 * 2 * 10 )) "$work/song.pcm" >"$work/control-song.pcm"
record control
sleep 0.5
paplay --raw --rate=44100 --channels=1 --format=s16le "$work/control-song.pcm"
sleep 0.5
stop_record
"$check" match "$work/song.pcm" "$work/control.pcm" --also "$work/control-b.pcm" --stereo

if $loadRun; then
  echo
  echo "== under load: 1600x900, vsync off, four busy processes, ${loadSeconds} s =="
  example "$work/load" 1600 900
  record load
  for _ in 1 2 3 4; do
    (while :; do :; done) &
    pids+=($!)
  done
  busy=("${pids[@]: -4}")
  [ "$server" = pipewire ] && loadLogFrom=$(( $(log_lines) + 1 ))
  start_player "$work/load"
  spy_captions "$window" "$work/load.captions"
  start_stalls load
  if [ "$server" = pipewire ]; then
    (cd "$work" && exec "${pwEnv[@]}" pw-profiler -o "$work/load.profile" >"$work/profiler.log" 2>&1) &
    profilerPid=$!
    pids+=($profilerPid)
  fi
  sleep "$loadSeconds"
  server_latency
  sleep 1
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  stop_player
  kill "${busy[@]}" 2>/dev/null || true
  stop_stalls load
  if [ "$server" = pipewire ]; then
    kill -INT "$profilerPid" 2>/dev/null || true
    wait "$profilerPid" 2>/dev/null || true
    echo "the player's stream ran dry (pipewire-pulse's log): $(server_underruns "$loadLogFrom") graph steps" >"$work/load.server"
    late_steps "$work/load.profile" >>"$work/load.server"
  fi
  sleep 0.3
  stop_record
  echo "frames per second (median of the captions): $(fps_of "$work/load.captions")"
  cat "$work/latency"
  cat "$work/load.stalls.summary"
  [ "$server" != pipewire ] || cat "$work/load.server"
  "$check" match "$work/song.pcm" "$work/load.pcm" --also "$work/load-b.pcm" --stereo | tee "$work/load.result" || true
fi

if $followRun; then
  echo
  echo "== in step: 320x180, vsync off, following the music (F4), ${followSeconds} s =="
  example "$work/follow" 320 180
  record follow
  [ "$server" = pipewire ] && followLogFrom=$(( $(log_lines) + 1 ))
  start_player "$work/follow"
  spy_captions "$window" "$work/follow.captions"
  start_stalls follow
  sleep 2
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool keydown F4
  sleep 0.2
  xdotool keyup F4
  followFrom=$EPOCHREALTIME
  sleep "$followSeconds"
  server_latency
  # The caption path's own delay: a known caption set by xdotool, against the
  # time xprop's line for it came. It lies between the two bounds.
  : >"$work/probes"
  for k in $(seq 10); do
    before=$EPOCHREALTIME
    xdotool set_window --name "probe $k" "$window"
    after=$EPOCHREALTIME
    echo "$k $before $after" >>"$work/probes"
    sleep 0.37
  done
  sleep 0.5
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  stop_player
  stop_stalls follow
  [ "$server" != pipewire ] ||
    echo "the player's stream ran dry (pipewire-pulse's log): $(server_underruns "$followLogFrom") graph steps" >"$work/follow.server"
  sleep 0.3
  stop_record
  echo "frames per second (median of the captions): $(fps_of "$work/follow.captions")"
  cat "$work/follow.stalls.summary"
  [ "$server" != pipewire ] || cat "$work/follow.server"
  # The sink's configured latency while following: what its monitor leads by.
  monitorLead=$(sed -n 's/.*(configured \([0-9]*\)).*/\1/p' "$work/latency")
  monitorLead=$(awk -v us="${monitorLead:-0}" 'BEGIN { printf "%.3f", us / 1000 }')
  # Captions from one second after F4 on: the seek is done and the timeline follows.
  awk -v from="$followFrom" '$1 > from + 1' "$work/follow.captions" >"$work/follow.followed"
  "$check" match "$work/song.pcm" "$work/follow.pcm" --also "$work/follow-b.pcm" --stereo --stamps "$work/follow.stamps" --also-stamps "$work/follow-b.stamps" \
    --captions "$work/follow.followed" --monitor-lead "$monitorLead" | tee "$work/follow.result" || true
  awk 'NR == FNR { before[$1] = $2; after[$1] = $3; next }
       match($0, /"probe [0-9]+"/) {
         k = substr($0, RSTART + 7, RLENGTH - 8)
         if (k in before) { printf "%.3f %.3f\n", ($1 - after[k]) * 1000, ($1 - before[k]) * 1000; delete before[k] }
       }' "$work/probes" "$work/follow.captions" >"$work/probe-delays"
  if [ -s "$work/probe-delays" ]; then
    n=$(wc -l <"$work/probe-delays")
    lo=$(cut -d' ' -f1 "$work/probe-delays" | sort -g | sed -n "$(( (n + 1) / 2 ))p")
    hi=$(cut -d' ' -f2 "$work/probe-delays" | sort -g | sed -n "$(( (n + 1) / 2 ))p")
    top=$(cut -d' ' -f2 "$work/probe-delays" | sort -g | tail -1)
    echo "caption delay (a caption set by xdotool to xprop's line for it), $n probes: median between $lo and $hi ms," \
      "at most $top ms"
  else
    echo "caption delay: no probe seen"
  fi
  cat "$work/latency"
fi

echo
echo "== summary ($server) =="
if $loadRun; then
  echo "under load, $(fps_of "$work/load.captions") frames per second: $(grep '^breaks' "$work/load.result" | cut -d: -f2- |
    sed 's/; [0-9]* samples neither.*//')"
  [ "$server" != pipewire ] || sed 's/^/under load, /' "$work/load.server"
  sed 's/^machine:/under load, the machine:/' "$work/load.stalls.summary"
fi
if $followRun; then
  echo "in step, $(fps_of "$work/follow.captions") frames per second: $(grep '^offset: [0-9]* captions' "$work/follow.result" |
    sed 's/.*caption - heard: //'); $(grep '^offset: median of the first' "$work/follow.result" | sed 's/.*: drift/drift/')"
  echo "in step, the song heard is the monitor's less ${monitorLead} ms (the sink's configured latency)"
  [ "$server" != pipewire ] || sed 's/^/in step, /' "$work/follow.server"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
