#!/bin/bash
# usage: bench12.sh clean|faulted — a 5-page keyword run, fault-free or with one 500 on every result page
cd /work/main/build/bin
faults=()
if [ "$1" = faulted ]; then
  for s in 0 44 88 132 176; do faults+=(--fault "server-error,kind=result-page,path=/search?q=pages5+x&tab=all&promote=0&bcoffset=-4&s=$s,count=1"); done
fi
./velmora-market --port 18125 "${faults[@]}" >/dev/null 2>&1 & pid=$!; sleep 0.2
./velmora-cli --market-domain market.localhost:18125 --pages 5 "pages5 x" > /tmp/bench-$1.csv 2>/tmp/bench-$1.err; rc=$?
kill $pid; wait $pid 2>/dev/null; exit $rc
