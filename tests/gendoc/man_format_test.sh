#!/usr/bin/env bash
# Every page formats without a single warning, in groff and through man.
set -euo pipefail
dir=$1
pages=("$dir"/*.1)
[ -e "${pages[0]}" ] || { echo "no pages in $dir" >&2; exit 1; }
failed=0
for page in "${pages[@]}"; do
  warnings=$(groff -ww -man -z "$page" 2>&1)
  shown=$(MANWIDTH=80 man --warnings -l -P cat "$page" 2>&1 >/dev/null) || shown="man failed: $shown"
  if [ -n "$warnings$shown" ]; then
    printf '%s:\n%s\n%s\n' "$(basename "$page")" "$warnings" "$shown" >&2
    failed=1
  fi
done
echo "${#pages[@]} pages checked"
exit $failed
