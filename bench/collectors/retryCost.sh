#!/bin/bash
# usage: bench/collectors/retryCost.sh clean|faulted
# A 5-page keyword run against the simulator, fault-free or with one 500 on every result page, so that
# the cost of the retries is the ratio of two timings taken in one sitting, for example
#   hyperfine 'bench/collectors/retryCost.sh clean' 'bench/collectors/retryCost.sh faulted'
# Runs from any checkout, after scripts/build; exits with velmora-cli's status.
set -euo pipefail
case "${1:-}" in
clean | faulted) ;;
*)
    echo "usage: $0 clean|faulted" >&2
    exit 2
    ;;
esac
bin="$(cd "$(dirname "$0")/../.." && pwd)/build/bin"
work="$(mktemp -d)"
trap 'kill "$market" 2>/dev/null; wait "$market" 2>/dev/null; rm -rf "$work"' EXIT
faults=()
if [ "$1" = faulted ]; then
    for s in 0 44 88 132 176; do
        faults+=(--fault "server-error,kind=result-page,path=/search?q=pages5+x&tab=all&promote=0&bcoffset=-4&s=$s,count=1")
    done
fi
"$bin/velmora-market" --port 0 "${faults[@]}" >"$work/market.log" 2>&1 &
market=$!
for _ in $(seq 50); do grep -q "velmora-market on" "$work/market.log" && break; sleep 0.1; done
domain="$(sed -n 's/.*domain \([^ ]*\) .*/\1/p' "$work/market.log" | head -1)"
rc=0
"$bin/velmora-cli" --market-domain "$domain" --pages 5 "pages5 x" >"$work/rows.csv" 2>"$work/log.txt" || rc=$?
exit "$rc"
