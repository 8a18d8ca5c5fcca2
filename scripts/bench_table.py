#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the table of scripts/bench.sh from the results folder: one row for each target of each
benchmark, with the median, its spread over the pairs (or runs), the target and whether the median
meets it; then the benchmarks that could not run. Exits 1 when any could not run.

    bench_table.py [--timeout SECONDS] RESULTS_FOLDER NAME...

For each NAME the folder holds NAME.status ("EXIT_CODE SECONDS", or "not-built"), NAME.json
(Google Benchmark's JSON output) and NAME.log. The counters are those bench/BenchSupport.h
describes: for every counter named P"target", P"target_ms" or NAME"_target" there is a row."""
import argparse
import json
import math
import os
import sys

# Keys of Google Benchmark's own in a benchmark's entry; every other key is a counter.
OWN_KEYS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
    "error_occurred", "error_message", "aggregate_name", "aggregate_unit", "label",
}


def rows_of(entry):
    """The (label, base counter, target counter, count counter) of each target in an entry."""
    counters = {k: v for k, v in entry.items() if k not in OWN_KEYS}
    rows = []
    # The main ratio first, then the others by name.
    for key in sorted(counters, key=lambda k: (k not in ("target", "target_ms"), k)):
        if key.endswith("target_ms"):
            prefix = key[: -len("target_ms")]
            base = prefix + "ms"
            count = prefix + "runs"
        elif key.endswith("target"):
            prefix = key[: -len("target")]
            base = prefix + "ratio" if prefix + "ratio" in counters else prefix.rstrip("_")
            count = prefix + "pairs" if prefix + "pairs" in counters else prefix + "runs"
        else:
            continue
        label = base[: -len("ratio")].rstrip("_") if base.endswith("ratio") else base
        rows.append((label, base, key, count))
    return counters, rows


def number(value, unit):
    if unit == "ms":
        if value >= 100:
            return f"{value:.0f} ms"
        return f"{value:.3g} ms"
    return f"{value:.3g}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=int, default=0)
    # With a filter, a program none of whose benchmarks it matches ran nothing, rightly.
    parser.add_argument("--filtered", action="store_true")
    parser.add_argument("folder")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()

    table = []  # benchmark, median, spread, target, met
    failures = []  # (name, why, the end of its output)
    unmatched = []
    met = missed = 0
    for name in args.names:
        def fail(why):
            log = os.path.join(args.folder, name + ".log")
            tail = ""
            if os.path.exists(log):
                with open(log, encoding="utf-8", errors="replace") as f:
                    lines = [line.rstrip() for line in f if line.strip()]
                tail = "\n".join("      " + line for line in lines[-6:])
            failures.append((name, why, tail))

        status_path = os.path.join(args.folder, name + ".status")
        status = open(status_path).read().split() if os.path.exists(status_path) else []
        if not status:
            fail("did not run")
            continue
        if status[0] == "not-built":
            fail("its program was not built")
            continue
        code, seconds = int(status[0]), status[1]
        if code == 124 or code == 137:
            fail(f"ran out of its {args.timeout} s" if args.timeout else "ran out of time")
            continue
        if code != 0:
            fail(f"exited with {code} after {seconds} s" if code < 128
                 else f"was killed by signal {code - 128} after {seconds} s")
            continue
        json_path = os.path.join(args.folder, name + ".json")
        if args.filtered and (not os.path.exists(json_path) or os.path.getsize(json_path) == 0):
            unmatched.append(name)
            continue
        try:
            with open(json_path, encoding="utf-8") as f:
                benchmarks = json.load(f).get("benchmarks", [])
        except (OSError, ValueError) as error:
            fail(f"gave no JSON figures ({error})")
            continue
        if not benchmarks:
            if args.filtered:
                unmatched.append(name)
            else:
                fail("ran no benchmark")
            continue
        for entry in benchmarks:
            title = f"{name[len('bench_'):] if name.startswith('bench_') else name} " \
                    f"{entry.get('run_name', entry.get('name', '?')).split('/')[0]}"
            if entry.get("error_occurred"):
                fail(f"{title}: {entry.get('error_message', 'error')}")
                continue
            counters, rows = rows_of(entry)
            if not rows:
                fail(f"{title}: no figure with a target")
                continue
            for label, base, target_key, count_key in rows:
                values = [counters.get(k) for k in (base, base + "_min", base + "_max")]
                target = counters[target_key]
                if any(v is None or not math.isfinite(v) for v in values):
                    fail(f"{title}: no figure for {base}")
                    continue
                unit = "ms" if base.endswith("ms") else ""
                median, low, high = values
                count = counters.get(count_key)
                spread = f"{number(low, unit)} – {number(high, unit)}"
                if count is not None:
                    spread += f"  ({count:.0f} {'pairs' if count_key.endswith('pairs') else 'runs'})"
                ok = median <= target
                met += ok
                missed += not ok
                table.append((f"{title} {label}".rstrip(), number(median, unit), spread,
                              "≤ " + number(target, unit), "yes" if ok else "NO"))

    header = ("benchmark", "median", "spread (min – max)", "target", "met")
    widths = [max(len(row[i]) for row in table + [header]) for i in range(len(header))]
    line = lambda row: "  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip()
    print()
    print(line(header))
    print(line(tuple("-" * w for w in widths)))
    for row in table:
        print(line(row))
    print()
    print("The median is that of the pairs' ratios, or of the runs for a target in ms; for samples")
    print("dropped, the worst run. A target is met when the median is at most the target.")
    print()
    print(f"{met} of {met + missed} targets met.")
    if unmatched:
        print(f"The filter matched nothing in: {', '.join(unmatched)}.")
    if failures:
        print()
        print(f"{len({name for name, _, _ in failures})} benchmark program(s) could not run:")
        for name, why, tail in failures:
            print(f"  {name}: {why}")
            if tail:
                print(tail)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
