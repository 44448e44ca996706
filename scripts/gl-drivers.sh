# shellcheck shell=bash
# The GL drivers that the tests draw on, whatever the machine's own driver is
# and whatever its environment chooses. Sourced by scripts/test.sh and by the
# check of tests/platform/gfx/gl_drivers_check.sh; a run's pixel
# expectations hold on these drivers.
#
#   on_llvmpipe COMMAND...        COMMAND on Mesa's llvmpipe (EGL and GLX)
#   pin_llvmpipe                  the same for the calling shell
#   on_zink COMMAND...            COMMAND on Mesa's zink over lavapipe, with a
#                                 private XDG_RUNTIME_DIR made and removed here
#   lavapipe_icd                  prints lavapipe's ICD file for this machine
#   name_renderer RUN DRIVER [VIDEO]
#                                 names the renderer that a device gets under
#                                 the caller's environment and fails unless it
#                                 is DRIVER (SDL's VIDEO driver, offscreen
#                                 unless given; $gfx_renderer is the program)
#
# COMMAND may be a shell function; it runs in a subshell.

: "${gfx_renderer:=build/tests/gfx_renderer}"

# Every variable that can turn Mesa, glvnd or the Vulkan loader to another
# driver than the one a run names.
gl_driver_choices=(
  LIBGL_ALWAYS_SOFTWARE LIBGL_ALWAYS_INDIRECT LIBGL_DRIVERS_PATH LIBGL_KOPPER_DISABLE
  GALLIUM_DRIVER MESA_LOADER_DRIVER_OVERRIDE DRI_PRIME
  __EGL_VENDOR_LIBRARY_FILENAMES __EGL_VENDOR_LIBRARY_DIRS __GLX_VENDOR_LIBRARY_NAME
  VK_ICD_FILENAMES VK_DRIVER_FILES VK_ADD_DRIVER_FILES MESA_VK_DEVICE_SELECT
)

# Mesa's vendor under glvnd, for EGL and GLX: another vendor's (NVIDIA's) may
# otherwise come first.
mesa_vendor() {
  export __GLX_VENDOR_LIBRARY_NAME=mesa
  local vendor=/usr/share/glvnd/egl_vendor.d/50_mesa.json
  if [ -e "$vendor" ]; then
    export __EGL_VENDOR_LIBRARY_FILENAMES="$vendor"
  fi
}

# In the calling shell itself.
pin_llvmpipe() {
  unset "${gl_driver_choices[@]}"
  mesa_vendor
  export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
}

on_llvmpipe() (
  pin_llvmpipe
  "$@"
)

lavapipe_icd() {
  local name dir dirs=(/usr/share/vulkan/icd.d /usr/local/share/vulkan/icd.d /etc/vulkan/icd.d)
  name="lvp_icd.$(uname -m).json"
  for dir in "${dirs[@]}"; do
    if [ -e "$dir/$name" ]; then
      echo "$dir/$name"
      return 0
    fi
  done
  echo "test: no lavapipe for zink: $name is in none of ${dirs[*]} (package mesa-vulkan-drivers)" >&2
  return 1
}

# Without LIBGL_ALWAYS_SOFTWARE neither EGL nor GLX gets a zink screen; Mesa's
# Vulkan layer wants a private XDG_RUNTIME_DIR (0700).
on_zink() (
  icd=$(lavapipe_icd) || exit 1
  unset "${gl_driver_choices[@]}"
  mesa_vendor
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorvelan-zink.XXXXXX") || exit 1
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  export XDG_RUNTIME_DIR MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1 \
    VK_ICD_FILENAMES="$icd" VK_DRIVER_FILES="$icd"
  "$@"
)

name_renderer() {
  local renderer
  if ! renderer=$(SDL_VIDEODRIVER="${3:-offscreen}" "$gfx_renderer"); then
    echo "test: no OpenGL 4.5 device for the $1 run (above: why)" >&2
    return 1
  fi
  echo "test: the $1 run draws on: ${renderer#renderer: }"
  case "$renderer" in
    "renderer: $2"*) ;;
    *)
      echo "test: the $1 run should draw on $2" >&2
      return 1
      ;;
  esac
}
