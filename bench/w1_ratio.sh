#!/usr/bin/env bash
# The W1 speed ratios of ../shared/anchors/w1_ratio.sh, measured in one run on this machine
# (absolute times are noisy here), with a one-core mode:
#   vxbatchrun against ReportLab at 10,000 rows and against the plain libharu program at 100,000.
#
#   bench/w1_ratio.sh build-release/tests/vxbatchrun [REPEAT] [--one-core[=CPU]]
#
# REPEAT (default 3) runs of each program, interleaved round by round (vxbatchrun 10k, ReportLab
# 10k, vxbatchrun 100k, libharu 100k in each round), medians printed: ReportLab's is the median of
# its REPEAT runs, never its first. --one-core runs every program on one processor (taskset -c
# CPU, default 0), where the engine starts no helper thread. vxbatchrun's peak resident size at
# 100k is the median of its timed runs. Needs python3-reportlab, libhpdf-dev and bc (installed
# when missing).
set -euo pipefail
exe=$(readlink -f "$1"); shift
rep=3
pin=()
for a in "$@"; do
    case "$a" in
        --one-core) pin=(taskset -c 0) ;;
        --one-core=*) pin=(taskset -c "${a#--one-core=}") ;;
        *) rep=$a ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
# The anchors folder: ../shared/anchors beside the repository (W1_ANCHORS names another).
anchors=$(cd "${W1_ANCHORS:-$here/../../shared/anchors}" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
command -v bc >/dev/null || apt-get install -y -q bc >/dev/null
/usr/bin/python3 -c 'import reportlab' 2>/dev/null || apt-get install -y -q python3-reportlab >/dev/null
[ -f /usr/include/hpdf.h ] || apt-get install -y -q libhpdf-dev >/dev/null
cc -O2 -o "$work/w1_hpdf" "$anchors/w1_hpdf.c" -lhpdf -lz -lm
/usr/bin/python3 "$anchors/gen_data.py" --out "$work" 10000 100000 >/dev/null 2>&1
med() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# One run: "wall-seconds peak-KB" of the command, its output dropped.
t() {
    local s e
    s=$(date +%s.%N)
    /usr/bin/time -f %M -o "$work/kb" "${pin[@]}" "$@" >/dev/null 2>&1
    e=$(date +%s.%N)
    echo "$(echo "$e - $s" | bc) $(tail -1 "$work/kb")"
}
: >"$work/vx10"; : >"$work/rl10"; : >"$work/vx100"; : >"$work/hp100"
for i in $(seq "$rep"); do
    t "$exe" -gen_full "$anchors/w1.vxf" "$work/w1-10000.xml" "$work/v10.pdf" pdf >>"$work/vx10"
    t /usr/bin/python3 "$anchors/w1_reportlab.py" "$work/w1-10000.xml" "$work/r10.pdf" >>"$work/rl10"
    t "$exe" -gen_full "$anchors/w1.vxf" "$work/w1-100000.xml" "$work/v100.pdf" pdf >>"$work/vx100"
    t "$work/w1_hpdf" "$work/w1-100000.xml" "$work/h100.pdf" >>"$work/hp100"
done
vx10=$(cut -d' ' -f1 "$work/vx10" | med)
rl10=$(cut -d' ' -f1 "$work/rl10" | med)
vx100=$(cut -d' ' -f1 "$work/vx100" | med)
hp100=$(cut -d' ' -f1 "$work/hp100" | med)
rss=$(cut -d' ' -f2 "$work/vx100" | med)
where="all cores"
[ ${#pin[@]} -gt 0 ] && where="one core (${pin[*]})"
echo "W1, $rep interleaved runs each, $where, medians"
echo "10k: vxbatchrun ${vx10}s, ReportLab ${rl10}s: $(echo "scale=1; $rl10 / $vx10" | bc)x"
echo "100k: vxbatchrun ${vx100}s, libharu ${hp100}s: $(echo "scale=2; $hp100 / $vx100" | bc)x; vxbatchrun peak $((rss / 1024)) MB"
