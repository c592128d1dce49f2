#!/usr/bin/env python3
"""Prints the benchmark's summary table.

usage: table.py RESULTS.tsv WRONG.txt

RESULTS.tsv has one line per timed run: workload, command, round, wall seconds, peak RSS in KiB,
exit status, CPU seconds (user + sys). The command "piped" is brellix writing the joined file to
standard output into `wc -c`; its note compares its wall time with brellix's file join. WRONG.txt names the workloads on which brellix failed or
wrote a wrong output; their brellix figures are flagged and not judged against the targets.
The spread is the lowest and highest wall time of the successful runs. When two neighbouring scale
workloads ran, a last line compares brellix's time on 100,000 entries with 100 times its time on
1,000, and one its time on 1,000,000 entries with 11 times its time on 100,000.
"""

import statistics
import sys

TARGETS = {"big": 1.05, "many": 1.1, "huge": 1.05, "scale-1m": 1.2}
# (fewer entries, more entries, the most the time may grow by)
SCALE_STEPS = [("scale-1k", "scale-100k", 100), ("scale-100k", "scale-1m", 11)]
RSS_TARGET_MIB = 16
RSS_TARGETS_MIB = {"scale-1m": 64}
COUNTS = {"scale-1k": "1,000", "scale-100k": "100,000", "scale-1m": "1,000,000"}
ORDER = ["brellix", "piped", "cat", "sox", "ffmpeg", "shntool"]
# brellix writing to standard output, piped into wc -c, against brellix writing the file.
PIPED_TARGET = 1.10


def main():
    rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
    wrong = set(open(sys.argv[2]).read().split())
    print("median wall time and median CPU time (user + sys) of the successful runs;"
          " x cat = ratio of the medians")
    print(f"{'workload':<11} {'command':<8} {'runs':>5} {'wall s':>8} {'spread s':>15} {'x cat':>6}"
          f" {'cpu s':>7} {'x cat':>6} {'peak RSS':>10}  note")
    brellix_wall = {}
    for workload in dict.fromkeys(r[0] for r in rows):
        mine = [r for r in rows if r[0] == workload]

        def median(cmd, column):
            values = [float(r[column]) for r in mine if r[1] == cmd and r[5] == "0"]
            return statistics.median(values) if values else None

        def ratio(a, b):
            return f"{a / b:6.2f}" if a is not None and b else "     -"

        def num(value, width, digits):
            return f"{value:{width}.{digits}f}" if value is not None else "-".rjust(width)

        base_wall, base_cpu = median("cat", 3), median("cat", 6)
        for cmd in ORDER:
            runs = [r for r in mine if r[1] == cmd]
            if not runs:
                continue
            ok = [r for r in runs if r[5] == "0"]
            wall, cpu = median(cmd, 3), median(cmd, 6)
            walls = [float(r[3]) for r in ok]
            spread = f"{min(walls):.3f}-{max(walls):.3f}" if walls else "-"
            rss = max(int(r[4]) for r in runs) / 1024
            notes = []
            if len(ok) < len(runs):
                notes.append(f"{len(runs) - len(ok)} failed")
            if cmd == "brellix":
                target = TARGETS.get(workload, TARGETS.get(workload.split("-")[0]))
                rss_target = RSS_TARGETS_MIB.get(workload, RSS_TARGET_MIB)
                if workload in wrong:
                    notes.append("OUTPUT WRONG: figures do not count")
                else:
                    brellix_wall[workload] = (wall, rss)
                    if wall is not None and base_wall and target is not None:
                        met = wall / base_wall <= target
                        notes.append(f"wall <= {target}x cat: {'met' if met else 'MISSED'}")
                    notes.append(f"RSS < {rss_target} MiB: "
                                 f"{'met' if rss < rss_target else 'MISSED'}")
            if cmd == "piped" and workload not in wrong:
                file_wall = median("brellix", 3)
                if wall is not None and file_wall:
                    met = wall / file_wall <= PIPED_TARGET
                    notes.append(f"{wall / file_wall:.2f} x the file join (<= {PIPED_TARGET}: "
                                 f"{'met' if met else 'MISSED'})")
            print(f"{workload:<11} {cmd:<8} {len(ok):>2}/{len(runs):<2} {num(wall, 8, 3)} "
                  f"{spread:>15} {ratio(wall, base_wall)} {num(cpu, 7, 2)} {ratio(cpu, base_cpu)} "
                  f"{rss:6.1f} MiB  {'; '.join(notes)}")
    for fewer, more, factor in SCALE_STEPS:
        few, many = brellix_wall.get(fewer), brellix_wall.get(more)
        if few and many and few[0] and many[0] is not None:
            times = many[0] / few[0]
            verdict = "met" if times <= factor else "MISSED"
            print(f"\nscale: brellix on {COUNTS[more]} entries {many[0]:.3f} s = {times:.1f} x its"
                  f" {few[0]:.3f} s on {COUNTS[fewer]} (<= {factor} x: {verdict});"
                  f" peak RSS {few[1]:.1f} MiB and {many[1]:.1f} MiB")


if __name__ == "__main__":
    main()
