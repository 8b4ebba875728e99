#!/usr/bin/env python3
"""Ratios from a bench_json JSON report (medians of repetitions).

    bench_json --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
               --benchmark_format=json > report.json
    bench/json/ratios.py report.json
"""
import json
import sys

times = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"]
        times[name] = b["real_time"]

shapes = sorted({n.split("/")[1] for n in times}, key=lambda s: int(s.split("_")[1][:-1]))
print(f"{'':<18} {'ours':>10} {'RapidJSON':>10} {'QJsonDoc':>10} {'ours/RJ':>8} {'QJD/ours':>9}")
for op in ("Parse", "Write"):
    for enc in ("Utf8", "QString"):
        for shape in shapes:
            ours = times.get(f"{op}Velmora{enc}/{shape}")
            rapid = times.get(f"{op}RapidJson/{shape}")
            qt = times.get(f"{op}QJsonDocument/{shape}")
            if ours is None:
                continue
            print(f"{op + ' ' + enc + ' ' + shape:<28} {ours:>10.0f} {rapid:>10.0f} {qt:>10.0f} "
                  f"{ours / rapid:>8.2f} {qt / ours:>9.2f}")
for shape in shapes:
    floor = times.get(f"AllocationFloor/{shape}")
    if floor is not None:
        print(f"{'allocation floor ' + shape:<28} {floor:>10.0f} "
              f"(RapidJSON parse {times[f'ParseRapidJson/{shape}']:.0f}, "
              f"QJsonDocument/4 {times[f'ParseQJsonDocument/{shape}'] / 4:.0f})")
