#!/usr/bin/env python3
"""The card latency bench's figures: median and p95 of each path, and, given Brevane's log with its
latency trace, where each card's time went.

    card_latency_report.py <name>=<cards file> ... [--trace <brevane log>]

A cards file holds bench/card_latency's lines ("card <i> call <monotonic µs> damage <ms> screen <ms>
pixel <ms>").
The trace lines ("Brevane latency: <stage> <monotonic µs>") share the probe's clock; each stage is
given to the latest call before it.
"""
import re
import statistics
import sys


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * (len(ordered) - 1) + 0.5))]


def read_cards(path):
    cards = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.split()
            if len(fields) % 2 or not fields or fields[0] != "card":
                continue
            values = dict(zip(fields[::2], fields[1::2]))
            if {"call", "damage", "screen", "pixel"} <= values.keys():
                cards.append({"call": int(values["call"]), "damage": float(values["damage"]),
                              "screen": float(values["screen"]), "pixel": float(values["pixel"])})
    return cards


def spread(label, values):
    if not values:
        return f"{label} -"
    return f"{label} median {statistics.median(values):5.1f} p95 {quantile(values, 0.95):5.1f}"


def summary(name, cards):
    if not cards:
        return f"{name:<15} no card shown"
    pixels = [c["pixel"] for c in cards]
    damages = [c["damage"] for c in cards if c["damage"] >= 0]
    screens = [c["screen"] for c in cards if c["screen"] >= 0]
    return (f"{name:<15} {len(cards):3d} cards   pixel median {statistics.median(pixels):5.1f} "
            f"p95 {quantile(pixels, 0.95):5.1f} (min {min(pixels):.1f}, max {max(pixels):.1f})   "
            f"{spread('window damage', damages)}   {spread('screen damage', screens)}"
            f" ({len(screens)} cards)")


def trace(log, named_cards):
    stages = []
    pattern = re.compile(r"Brevane latency: (.+) (\d+)$")
    with open(log, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            found = pattern.search(line.strip())
            if found:
                stages.append((int(found.group(2)), found.group(1)))
    stages.sort()
    calls = sorted((card["call"], name, card) for name, cards in named_cards for card in cards)
    by_path = {}
    for index, (call, name, card) in enumerate(calls):
        end = calls[index + 1][0] if index + 1 < len(calls) else None
        offsets = {}
        for at, stage in stages:
            if at >= call and (end is None or at < end) and stage not in offsets:
                offsets[stage] = (at - call) / 1000
        offsets["X server: damage"] = card["damage"] if card["damage"] >= 0 else None
        offsets["X server: screen damage (compositor drew)"] = card["screen"] if card["screen"] >= 0 else None
        offsets["screen: first changed pixel"] = card["pixel"]
        by_path.setdefault(name, []).append(offsets)
    for name, cards in by_path.items():
        order = []
        for offsets in cards:
            for stage in offsets:
                if stage not in order:
                    order.append(stage)
        timeline = []
        for stage in order:
            values = [c[stage] for c in cards if c.get(stage) is not None]
            if values:
                timeline.append((statistics.median(values), stage, len(values)))
        print(f"{name}: where the time goes (median ms after the call, of {len(cards)} cards)")
        for median, stage, count in sorted(timeline):
            print(f"  {median:7.2f}  {stage}" + ("" if count == len(cards) else f"  ({count} cards)"))


def main(args):
    log = None
    if "--trace" in args:
        at = args.index("--trace")
        log = args[at + 1]
        del args[at:at + 2]
    named_cards = []
    for arg in args:
        name, _, path = arg.partition("=")
        named_cards.append((name, read_cards(path)))
    for name, cards in named_cards:
        print(summary(name, cards))
    if log:
        trace(log, [(name, cards) for name, cards in named_cards if name.startswith("brevane")])


if __name__ == "__main__":
    main(sys.argv[1:])
