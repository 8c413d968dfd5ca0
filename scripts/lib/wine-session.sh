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

# Configures once; later builds configure again by themselves when a CMakeLists.txt changed.
zp_build() {
    if [ ! -f "$ZP_BUILD/CMakeCache.txt" ]; then
        cmake -S "$ZP_ROOT" -B "$ZP_BUILD" -DCMAKE_TOOLCHAIN_FILE="$ZP_ROOT/cmake/mingw-i686.cmake" >"$ZP_BUILD.configure.log" 2>&1 \
            || { cat "$ZP_BUILD.configure.log" >&2; return 1; }
    fi
    cmake --build "$ZP_BUILD" -j "$ZP_JOBS" "$@"
}

# Whether the prefix exists and is as current as the installed Wine: Wine's own stamp holds the
# modification time of its wine.inf.
zp_prefix_ready() {
    local inf=/usr/share/wine/wine.inf
    [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.update-timestamp" ] && [ -f "$inf" ] &&
        [ "$(tr -d '\r' <"$WINEPREFIX/.update-timestamp" | cut -d' ' -f1)" = "$(stat -c %Y "$inf")" ]
}

# The session scripts/demo keeps for a program it launched: "Xvfb-pid display".
ZP_KEPT_SESSION=$ZP_BUILD/demo-session

# Ends a session scripts/demo kept, if its display still runs.
zp_stop_kept_session() {
    [ -f "$ZP_KEPT_SESSION" ] || return 0
    local pid
    read -r pid _ <"$ZP_KEPT_SESSION" || true
    rm -f "$ZP_KEPT_SESSION"
    wineserver -k 2>/dev/null || true
    if [ -n "${pid:-}" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then kill "$pid" 2>/dev/null || true; fi
}

# Starts a virtual display on a free number and one persistent wineserver for the prefix.
zp_start_session() {
    zp_stop_kept_session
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
    # Creates or updates the prefix (about 6 s, so only when it is not ready) and starts its
    # desktop process before any test program runs: programs that start at once on a cold
    # prefix can otherwise hang at exit.
    zp_prefix_ready || wineboot -u >/dev/null 2>&1 || true
    wine cmd.exe /c exit 0 >/dev/null 2>&1 || true
}
