# Shared by the whole-process benchmarks; sourced, not run.
#
#   QUARN_BENCH_BUILD  build folder (default build/release), configured and
#                      built here unless QUARN_BENCH_BUILT=1
#   QUARN              the program to measure (default: the one of that build)
#   ROUNDS, RUNS       rounds of the comparison and runs per command in each
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

build=${QUARN_BENCH_BUILD:-build/release}
rounds=${ROUNDS:-20}
runs=${RUNS:-20}
compare=$PWD/bench/process/compare

work=$(mktemp -d)
background_pids=()
cleanup() {
  for pid in "${background_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Builds the named targets in a release build.
build_targets() {
  [ "${QUARN_BENCH_BUILT:-0}" = 1 ] && return
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF \
    -DQUARN_BENCH=ON >"$work/build.log"
  if ! cmake --build "$build" --target "$@" >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
  fi
}

# The programs run as the linker wrote them, which costs the same page faults
# as after a restart; a freshly copied file starts faster than either and
# would flatter the figures.
quarn_program() {
  echo "${QUARN:-$PWD/$build/src/quarn}"
}

# A C program that only prints one line: the floor of any process start.
make_floor() {
  printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$work/floor.c"
  cc -O2 -o "$work/floor" "$work/floor.c"
  echo "$work/floor"
}

# Starts the stand-in API server; sets server_url and server_token (an
# organisation token).
start_devserver() {
  "$PWD/$build/tools/devserver/quarn-devserver" --listen 127.0.0.1:0 \
    >"$work/server.out" 2>"$work/server.err" &
  background_pids+=($!)
  for _ in $(seq 100); do
    grep -q '^org-token:' "$work/server.out" && break
    sleep 0.1
  done
  server_url=$(sed -n 's/^url: //p' "$work/server.out")
  server_token=$(sed -n 's/^org-token: //p' "$work/server.out")
  [ -n "$server_url" ] && [ -n "$server_token" ] || { cat "$work/server.err" >&2; exit 1; }
}
