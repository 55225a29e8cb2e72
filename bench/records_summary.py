#!/usr/bin/env python3
"""The records bench's reference: what `tarvex-cli records --summary`, `--yield` or `--failures`
prints, read a line at a time with Python's json module.

    python3 records_summary.py summary|yield|failures FILE
"""
import json
import sys
from collections import Counter, defaultdict


def main():
    mode, path = sys.argv[1], sys.argv[2]
    days = defaultdict(Counter)
    units = defaultdict(dict)  # (day, station) -> unit -> [first done, last done]
    failures = defaultdict(Counter)
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            record = json.loads(line)
            day = record["time"][:10]
            station = "-" if record.get("station") is None else record["station"]
            if mode == "summary":
                days[day][record["outcome"]] += 1
            elif mode == "yield":
                unit = record.get("unit")
                if record["operation"] == "program" and unit is not None:
                    done = record["outcome"] == "done"
                    tries = units[(day, station)].setdefault(unit, [done, done])
                    tries[1] = done
            elif record.get("failure") is not None:
                failures[(day, station)][record["failure"]] += 1
    out = sys.stdout
    if mode == "summary":
        for day in sorted(days):
            c = days[day]
            out.write(f"{day} done {c['done']} partial {c['partial']} failed {c['failed']}\n")
    elif mode == "yield":
        for (day, station), seen in sorted(units.items()):
            first = sum(1 for t in seen.values() if t[0])
            final = sum(1 for t in seen.values() if t[1])
            out.write(f"{day} {station} units {len(seen)} first_pass {first} final {final}\n")
    else:
        for (day, station), counts in sorted(failures.items()):
            for word, n in sorted(counts.items(), key=lambda item: (-item[1], item[0])):
                out.write(f"{day} {station} {word} {n}\n")


if __name__ == "__main__":
    main()
