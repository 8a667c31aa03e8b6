#!/usr/bin/env bash
# tools/slowest_tests.sh on a made-up ctest run: counters of one and of two
# digits, a parameterised name (its limit is listed under its long name), a
# failure, a time-out and a test missing from the limits.
set -u
tool=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.log" <<'LOG'
      Start  1: a.Quick
 1/12 Test  #1: a.Quick .........................   Passed    0.12 sec
10/12 Test  #3: p.Sweep/Stable.Noise/Distortion ..   Passed   52.60 sec
11/12 Test  #2: c.Broken ........................***Failed    3.40 sec
12/12 Test  #4: e.Stuck .........................***Timeout 120.05 sec
12/12 Test  #5: f.Unlisted ......................   Passed    7.00 sec
LOG
printf 'a.Quick\t120\np.Sweep/Stable.Noise/Distortion  # GetParam() = 0\t120\nc.Broken\t300\ne.Stuck\t120\n' >"$dir/limits"
cat >"$dir/want" <<'WANT'
    120.05 s of  120 s 100%  e.Stuck  over a quarter of its limit
     52.60 s of  120 s  43%  p.Sweep/Stable.Noise/Distortion  over a quarter of its limit
      7.00 s of    ? s    ?  f.Unlisted
      3.40 s of  300 s   1%  c.Broken
WANT
"$tool" "$dir/run.log" "$dir/limits" 4 >"$dir/got" || exit 1
diff "$dir/want" "$dir/got"
