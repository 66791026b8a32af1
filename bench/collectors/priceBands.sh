#!/bin/bash
# Share of a 130-page catalogue collected, and requests per item, by a plain run (which stops at the
# marketplace's 100-page cap) and by a run in price bands. Run after scripts/build.
set -euo pipefail
bin="$(cd "$(dirname "$0")/../.." && pwd)/build/bin"
work="$(mktemp -d)"
trap 'kill "$market" 2>/dev/null; rm -rf "$work"' EXIT
"$bin/velmora-market" --port 0 > "$work/market.log" &
market=$!
for _ in $(seq 50); do grep -q "velmora-market on" "$work/market.log" && break; sleep 0.1; done
domain="$(sed -n 's/.*domain \([^ ]*\) .*/\1/p' "$work/market.log" | head -1)"
catalogue=$((130 * 44))
for mode in plain split; do
    before=$(grep -c ' GET ' "$work/market.log" || true)
    extra=()
    [ "$mode" = split ] && extra=(--split-prices)
    start=$(date +%s.%N)
    "$bin/velmora-cli" --market-domain "$domain" --pages 200 "${extra[@]}" --output "$work/$mode.csv" \
        "pages130 bench" 2>/dev/null || true
    end=$(date +%s.%N)
    sleep 0.2
    requests=$(( $(grep -c ' GET ' "$work/market.log") - before ))
    rows=$(( $(wc -l < "$work/$mode.csv") - 1 ))
    awk -v m="$mode" -v r="$rows" -v c="$catalogue" -v q="$requests" -v s="$start" -v e="$end" 'BEGIN {
        printf "%-6s items %5d of %d (%.1f %%), requests %5d, %.3f per item, %.2f s\n", m, r, c, 100 * r / c, q, q / r, e - s }'
done
