# Sourced by the scripts: builds the project and runs Windows programs under Wine with a
# virtual X display. Everything started here is stopped on exit, also on failure or interrupt.

ZP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ZP_BUILD=${ZP_BUILD_DIR:-$ZP_ROOT/build}
ZP_JOBS=${ZP_JOBS:-$(nproc)}

export WINEPREFIX=$ZP_BUILD/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

zp_xvfb_pid=""

zp_stop_session() {
    if [ -n "${WINEPREFIX:-}" ] && command -v wineserver >/dev/null; then
        wineserver -k 2>/dev/null || true
    fi
    if [ -n "$zp_xvfb_pid" ]; then
        kill "$zp_xvfb_pid" 2>/dev/null || true
        wait "$zp_xvfb_pid" 2>/dev/null || true
        zp_xvfb_pid=""
    fi
}

zp_setup() {
    "$ZP_ROOT/scripts/setup" "$@"
}

zp_build() {
    cmake -S "$ZP_ROOT" -B "$ZP_BUILD" -DCMAKE_TOOLCHAIN_FILE="$ZP_ROOT/cmake/mingw-i686.cmake" >"$ZP_BUILD.configure.log" 2>&1 \
        || { cat "$ZP_BUILD.configure.log" >&2; return 1; }
    cmake --build "$ZP_BUILD" -j "$ZP_JOBS" "$@"
}

# Starts a virtual display on a free number and one persistent wineserver for the prefix.
zp_start_session() {
    trap zp_stop_session EXIT
    trap 'exit 130' INT TERM
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    zp_xvfb_pid=$!
    local n=0
    while [ ! -s "$fdfile" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
    [ -s "$fdfile" ] || { echo "could not start Xvfb" >&2; rm -f "$fdfile"; return 1; }
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    mkdir -p "$WINEPREFIX"
    wineserver -p
    # Creates or updates the prefix and starts its desktop process before any test program
    # runs: programs that start at once on a cold prefix can otherwise hang at exit.
    wineboot -u >/dev/null 2>&1 || true
    wine cmd.exe /c exit 0 >/dev/null 2>&1 || true
}
