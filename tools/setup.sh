# Shell functions shared by ./play, ./test and bench/run: install what is missing, start a
# virtual display, put large allocations in huge pages.
# Sourced, not run.

# install_packages FILE...: installs the Debian packages listed in the files (one a line,
# '#' comments) that are not installed yet; through sudo when not root; nothing when all are there.
install_packages() {
    local wanted missing=()
    wanted=$(cat "$@" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$')
    for package in $wanted; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq || { echo "FAILED: apt-get update"; return 1; }
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null \
        || { echo "FAILED: apt-get install ${missing[*]}"; return 1; }
}

# use_huge_pages: exports GLIBC_TUNABLES so that glibc puts its large allocations in
# transparent huge pages, keeping any tunables already set. The software GL driver zeroes every
# texture it allocates, page by page; this makes the game's 2048 x 2048 float targets about
# 0.15 to 0.25 s faster at start-up (docs/benchmark.md). A glibc without this setting ignores it.
use_huge_pages() {
    export GLIBC_TUNABLES="glibc.malloc.hugetlb=1${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}"
}

# have_display: true when a display is set for the game to use.
have_display() {
    [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}

# start_virtual_display GEOMETRY: starts Xvfb on a free display number, exports DISPLAY and
# sets XVFB_PID; the caller stops it with stop_virtual_display.
start_virtual_display() {
    local geometry="$1" number=99
    while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do
        number=$((number + 1))
    done
    Xvfb ":${number}" -screen 0 "$geometry" -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X${number}" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || { echo "FAILED: Xvfb did not start"; return 1; }
        sleep 0.1
    done
    export DISPLAY=":${number}"
}

stop_virtual_display() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    fi
}
