#!/usr/bin/env bash
# Each run of scripts/test.sh draws on the driver it names even where the
# machine's environment chooses another: zink is exported here as if it were
# the machine's own driver, and glvnd is pointed at a vendor that does not
# exist. The runs' namings must still hold through EGL (SDL's offscreen
# driver, as the drawing tests) and through GLX in a window on a private Xvfb
# started under the llvmpipe pinning (as the end-to-end players).
# Usage: gl_drivers_check.sh SOURCE_DIR GFX_RENDERER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR GFX_RENDERER" >&2; exit 2; }
source "$1/scripts/gl-drivers.sh"
gfx_renderer="$2"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvelan-gl-drivers.XXXXXX")
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

command -v Xvfb >/dev/null 2>&1 || { echo "gl drivers: Xvfb is missing (package xvfb)" >&2; exit 1; }
# The X server picks a free display and writes its number (-displayfd).
(
  pin_llvmpipe
  exec Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1
) &
xvfb=$!
number=""
for _ in $(seq 200); do
  if read -r number <"$work/display" 2>/dev/null; then
    break
  fi
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "gl drivers: Xvfb gave no display" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

icd=$(lavapipe_icd)
mkdir -m 0700 "$work/runtime"
export MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=zink \
  VK_ICD_FILENAMES="$icd" XDG_RUNTIME_DIR="$work/runtime" \
  __EGL_VENDOR_LIBRARY_FILENAMES="$work/10_other.json" LIBGL_ALWAYS_INDIRECT=1
export DISPLAY=":$number"

status=0
# pinning | run | driver | SDL video driver
while read -r pinning run driver video; do
  if ! "$pinning" name_renderer "$run" "$driver" "$video" </dev/null; then
    status=1
  fi
done <<'CASES'
on_llvmpipe release llvmpipe offscreen
on_zink zink zink offscreen
on_llvmpipe end-to-end llvmpipe x11
on_zink end-to-end-zink zink x11
CASES
exit "$status"
