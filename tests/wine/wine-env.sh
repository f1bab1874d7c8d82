# Sourced by the Wine scripts of the tests and the demo: one prefix per run.
# Needs: wine (wine, wineboot, wineserver), xvfb (Xvfb).

# Quiet Wine, and no offer to install Mono or Gecko into a fresh prefix.
orvalis_wine_env() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Creates a 64-bit prefix at $1 (about 10 s) and leaves a persistent
# wineserver running for the programs that follow, until orvalis_kill_prefix.
orvalis_make_prefix() {
  orvalis_wine_env "$1"
  rm -rf "$1"
  mkdir -p "$1"
  WINEARCH=win64 wineboot -i >/dev/null 2>&1
  # The registry files are written when the server exits.
  wineserver -w
  wineserver -p >/dev/null 2>&1
  # Start Wine's services now, detached from any test's output.
  wine wineboot >/dev/null 2>&1 </dev/null
}

orvalis_kill_prefix() {
  [[ -d "$1" ]] || return 0
  WINEPREFIX="$1" wineserver -k 2>/dev/null || true
  WINEPREFIX="$1" wineserver -w 2>/dev/null || true
  rm -rf "$1"
}
