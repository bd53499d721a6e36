#!/usr/bin/env bash
# Reads one long log feed from the stand-in API server in a single run, once
# with curl (bytes only, to /dev/null) and once through the client (every
# entry decoded), and shows the client's peak memory for a feed a tenth as
# long, which must be about the same.
#
#   bench/client/logstream.sh <build-dir> [entries]
#
# <build-dir> must hold tools/devserver/quarn-devserver and
# bench/client/client_logstream_read (a Release build gives fair figures).
set -euo pipefail

build=${1:?usage: logstream.sh <build-dir> [entries]}
entries=${2:-1000000}
server=$build/tools/devserver/quarn-devserver
reader=$build/bench/client/client_logstream_read
for f in "$server" "$reader"; do
  [[ -x $f ]] || { echo "missing $f" >&2; exit 1; }
done

work=$(mktemp -d)
"$server" --listen 127.0.0.1:0 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

for _ in $(seq 100); do
  grep -q '^app-domain:' "$work/server.out" && break
  sleep 0.1
done
url=$(sed -n 's/^url: //p' "$work/server.out")
token=$(sed -n 's/^operator-token: //p' "$work/server.out")
[[ -n $url && -n $token ]] || { echo "the stand-in server did not start:" >&2; cat "$work/server.err" >&2; exit 1; }
app=web

# curl: the same request, the bytes thrown away.
read -r bytes curl_seconds < <(curl -s -o /dev/null -w '%{size_download} %{time_total}\n' \
  -H "Authorization: Bearer $token" -H 'Accept: application/x-ndjson' \
  "$url/v1/apps/$app/logs?lines=$entries")

# The client, under /usr/bin/time for its peak resident memory (KiB).
run_client() {
  /usr/bin/time -f '%M' -o "$work/rss" "$reader" "$url" "$token" "$app" "$1" >"$work/result"
  sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$work/result"
  cat "$work/rss"
}
{ read -r client_seconds; read -r client_rss; } < <(run_client "$entries")
got=$(sed -n 's/^entries=\([0-9]*\).*/\1/p' "$work/result")
{ read -r _; read -r small_rss; } < <(run_client $((entries / 10)))

[[ $got == "$entries" ]] || { echo "the client read $got entries, not $entries" >&2; exit 1; }

awk -v n="$entries" -v b="$bytes" -v cs="$curl_seconds" -v qs="$client_seconds" \
    -v rss="$client_rss" -v small="$small_rss" -v tenth=$((entries / 10)) 'BEGIN {
  printf "feed: %d entries, %.1f MB\n", n, b / 1e6
  printf "curl -s:  %7.3f s  %8.1f MB/s\n", cs, b / 1e6 / cs
  printf "client:   %7.3f s  %8.1f MB/s  %10.0f entries/s  (%.2f x curl time)\n", qs, b / 1e6 / qs, n / qs, qs / cs
  printf "client peak memory: %d KiB for %d entries, %d KiB for %d entries\n", rss, n, small, tenth
}'
