#!/usr/bin/env python3
"""Turns one run of tlxscan_bench (its --benchmark_out JSON) into the tables of
docs/performance.md: every time as the least CPU time of the repetitions, and
as a multiple of the floor measured in the same run.

Usage: report.py RUN.json [OTHER.json...]

With OTHER runs (runs of other builds of the same benchmarks) a last table sets
the key figures of all runs side by side, each as a multiple of its own floor.
"""
import json
import re
import sys

TREES = [1, 4, 16, 64, 256]
ROLL_UP_UNITS = [1, 2, 4, 8]
RECORD_TARGET = 3.0  # a whole record, times the floor
FIELD_TARGET = 2.0  # a single field, times the floor
TARGET_TREES = [1, 256]
ROLL_UP_TARGET_NS = 10.0  # per logical unit
LARGE_MACHINE = "Discovery/Requests/ports:16/targets:1/luns:8/drives:64/volumes:24"
LARGE_MACHINE_REQUESTS = 4000


def load(path):
    with open(path) as f:
        run = json.load(f)
    figures = {}
    for b in run["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        figures.setdefault(b["run_name"], {})[b["aggregate_name"]] = b
    return run["context"], figures


def ns(entry):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]
    return entry["cpu_time"] * scale


def least(figures, name):
    return ns(figures[name]["min"]) if name in figures else None


def median(figures, name):
    return ns(figures[name]["median"]) if name in figures else None


def units(count):
    return f"{count} unit" if count == 1 else f"{count} units"


def cell(value, floor):
    if value is None:
        return "–"
    return f"{value:.0f} ({value / floor:.1f}×)" if floor else f"{value:.0f}"


def slope(xs, ys):
    mx = sum(xs) / len(xs)
    my = sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def context_table(context):
    print("| | |")
    print("|---|---|")
    for key in ["date", "host_name", "num_cpus", "mhz_per_cpu", "load_average_at_start",
                "library_build_type"]:
        if key in context:
            print(f"| {key} | {context[key]} |")
    if "load_avg" in context:
        print(f"| load_avg (benchmark library) | {', '.join(f'{x:.2f}' for x in context['load_avg'])} |")
    print()


def floor_of(figures):
    """The floor measured first or at the end of the run, whichever is less."""
    return min(v for v in (least(figures, "BM_Floor"), least(figures, "BM_FloorAtEnd"))
               if v is not None)


def floor_table(figures):
    print("| figure | least CPU time, ns | median, ns |")
    print("|---|---|---|")
    for name, text in [("BM_Floor", "floor: lock + simulator time() + 121-byte copy, first"),
                       ("BM_FloorAtEnd", "the same, at the end of the run"),
                       ("BM_FloorCRuntimeTime", "the same with the C time()"),
                       ("BM_FloorLock", "CriticalSection Enter + Leave"),
                       ("BM_FloorSimulatorTime", "Time() of the installed SimMachine"),
                       ("BM_FloorCRuntimeTimeAlone", "C time()"),
                       ("BM_FloorCopy121", "memcpy of 121 bytes")]:
        if name in figures:
            print(f"| {text} | {least(figures, name):.1f} | {median(figures, name):.1f} |")
    print()
    print(f"The floor of this run: {floor_of(figures):.1f} ns.")
    print()


def query_table(figures, floor):
    names = sorted({re.sub(r"/units:\d+$", "", n) for n in figures if n.startswith("Query/")})
    print("| query / slice | " + " | ".join(units(u) for u in TREES) + " |")
    print("|---|" + "---|" * len(TREES))
    for base in names:
        row = [cell(least(figures, f"{base}/units:{u}"), floor) for u in TREES]
        print(f"| {base[len('Query/'):]} | " + " | ".join(row) + " |")
    print()
    print("Figures: least CPU time in ns per call, and in parentheses the multiple of the floor. "
          "AllControllerConditions is one call per controller of the tree.")
    print()


def roll_up_table(figures, floor):
    print("| clock | " + " | ".join(units(u) for u in ROLL_UP_UNITS) +
          " | ns per unit (fit) | LunRecord of unit 8 |")
    print("|---|" + "---|" * (len(ROLL_UP_UNITS) + 2))
    verdicts = []
    for clock in ["sim", "crt"]:
        times = [least(figures, f"RollUp/GetScsiControllerEx/Condition/clock:{clock}/units:{u}")
                 for u in ROLL_UP_UNITS]
        if None in times:
            continue
        per_unit = slope(ROLL_UP_UNITS, times)
        lun = least(figures, f"RollUp/GetScsiLunEx/record/clock:{clock}/units:8")
        print(f"| {clock} | " + " | ".join(cell(t, floor) for t in times) +
              f" | {per_unit:.1f} | {cell(lun, floor)} |")
        verdicts.append((clock, per_unit))
    print()
    return verdicts


def requests_table(figures):
    print("| ports | targets/port | LUNs/target | units | drives | volumes | requests counted "
          "| requests of the algorithms | drive search | drive letters | equal "
          "| before: requests | before: drive search | before: drive letters | fewer by |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name in sorted((n for n in figures if n.startswith("Discovery/Requests/")),
                       key=lambda n: [int(x) for x in re.findall(r":(\d+)", n)]):
        shape = dict(re.findall(r"(\w+):(\d+)", name))
        mean = figures[name]["mean"]
        counted, model = int(mean["requests"]), int(mean["model"])
        print(f"| {shape['ports']} | {shape['targets']} | {shape['luns']} | {int(mean['units'])} "
              f"| {shape['drives']} | {shape['volumes']} | {counted} | {model} "
              f"| {int(mean['drive_search'])} | {int(mean['drive_letters'])} "
              f"| {'yes' if counted == model else 'NO'} "
              f"| {int(mean['model_before'])} | {int(mean['drive_search_before'])} "
              f"| {int(mean['drive_letters_before'])} | {mean['model_before'] / counted:.1f}× |")
    print()


def build_table(figures):
    for name in (n for n in figures if n.startswith("Discovery/BuildTime/")):
        low, mid = least(figures, name), median(figures, name)
        mean = figures[name]["mean"]
        requests = int(mean["requests"])
        print(f"| {name} | least {low / 1e6:.1f} ms, median {mid / 1e6:.1f} ms CPU | "
              f"{requests} requests | {low / requests:.0f} ns per request |")
        print()


KEY_FIGURES = [
    "Query/GetScsiLunEx/record/units:1",
    "Query/GetScsiLunEx/VendorId/units:1",
    "Query/GetScsiBusEx/record/units:256",
    "Query/GetScsiLunEx/record/units:256",
    "Query/GetScsiDiskEx/record/units:1",
    "Query/GetScsiDiskEx/record/units:256",
    "Query/GetScsiDeviceEx/record/units:256",
    "Query/GetScsiControllerEx/record/units:256",
    "Query/GetScsiControllerEx/Condition/units:256",
    "Query/AllControllerConditions/units:256",
]


def comparison_table(names, runs):
    print("| figure | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(names))
    floors = [floor_of(run) for run in runs]
    print("| floor, ns | " + " | ".join(f"{f:.1f}" for f in floors) + " |")
    for name in KEY_FIGURES:
        print(f"| {name} | " +
              " | ".join(cell(least(run, name), f) for run, f in zip(runs, floors)) + " |")
    for clock in ["sim", "crt"]:
        slopes = []
        for run in runs:
            times = [least(run, f"RollUp/GetScsiControllerEx/Condition/clock:{clock}/units:{u}")
                     for u in ROLL_UP_UNITS]
            slopes.append("–" if None in times else f"{slope(ROLL_UP_UNITS, times):.1f}")
        print(f"| controller Condition, ns per unit ({clock}) | " + " | ".join(slopes) + " |")
    builds = [n for n in runs[0] if n.startswith("Discovery/BuildTime/")]
    for name in builds:
        print("| large machine build, ms CPU | " +
              " | ".join(f"{least(run, name) / 1e6:.1f}" if name in run else "–" for run in runs) +
              " |")
    print()


def main():
    context, figures = load(sys.argv[1])
    floor = floor_of(figures)
    print("### Machine and run\n")
    context_table(context)
    print("### The floor\n")
    floor_table(figures)
    print("### Cached queries\n")
    query_table(figures, floor)
    print("### Controller Condition by logical units below it\n")
    verdicts = roll_up_table(figures, floor)
    print("### Discovery: platform requests of a tree build\n")
    requests_table(figures)
    print("### Discovery: CPU time of a build of the large machine\n")
    build_table(figures)
    print("### Targets\n")
    if LARGE_MACHINE in figures:
        counted = int(figures[LARGE_MACHINE]["mean"]["requests"])
        print(f"- large machine build: {counted} requests "
              f"({'met' if counted <= LARGE_MACHINE_REQUESTS else 'missed'}; "
              f"target {LARGE_MACHINE_REQUESTS})")
    for name in sorted({re.sub(r"/units:\d+$", "", n) for n in figures if n.startswith("Query/")
                        and not n.startswith("Query/AllControllerConditions")}):
        whole = name.endswith("/record")
        target = RECORD_TARGET if whole else FIELD_TARGET
        for tree in TARGET_TREES:
            value = least(figures, f"{name}/units:{tree}")
            if value is None:
                continue
            ratio = value / floor
            print(f"- {name[len('Query/'):]}, {units(tree)}: {ratio:.1f}× the floor "
                  f"({'met' if ratio <= target else 'missed'}; target {target:.0f}×)")
    for clock, per_unit in verdicts:
        print(f"- controller Condition, clock {clock}: {per_unit:.1f} ns per unit "
              f"({'met' if per_unit <= ROLL_UP_TARGET_NS else 'missed'}; target {ROLL_UP_TARGET_NS:.0f} ns)")
    print()
    if len(sys.argv) > 2:
        names = [path.rsplit("/", 1)[-1].removesuffix(".json") for path in sys.argv[1:]]
        runs = [figures] + [load(path)[1] for path in sys.argv[2:]]
        print("### Side by side\n")
        comparison_table(names, runs)


if __name__ == "__main__":
    main()
