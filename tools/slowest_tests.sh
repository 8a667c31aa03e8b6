#!/usr/bin/env bash
# tools/slowest_tests.sh <ctest output> <limits> [count]
# Prints the `count` (5) slowest tests of a ctest run, each with its time and
# its time limit, slowest first. <limits> holds one "name<TAB>seconds" line per
# test (tools/check_timeouts.cmake writes it). A test that takes more than a
# quarter of its limit on a quiet machine may run out of it on a loaded one,
# so such a test is marked.
set -u
out=$1 limits=$2 count=${3:-5}
# ctest: "  12/250 Test  #34: Suite.Name ......   Passed   12.34 sec"
sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\2\t\1/p' "$out" \
  | sort -t$'\t' -k1,1 -g -r | head -n "$count" \
  | awk -F'\t' -v limits="$limits" '
      # A parameterised test is named "Suite.Name/Param  # GetParam() = 0"
      # in the list and by its first word in the run.
      BEGIN { while ((getline line < limits) > 0) { split(line, f, "\t"); split(f[1], w, " "); limit[w[1]] = f[2] } }
      {
        l = ($2 in limit) ? limit[$2] : 0
        share = l > 0 ? sprintf("%3d%%", 100 * $1 / l) : "   ?"
        mark = (l > 0 && $1 > l / 4) ? "  over a quarter of its limit" : ""
        printf "  %8.2f s of %4s s %s  %s%s\n", $1, (l > 0 ? l : "?"), share, $2, mark
      }'
