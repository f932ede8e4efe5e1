#!/usr/bin/env python3
"""Prints the table of ui/lower_case.cpp: the simple lower-case mapping of
Python's Unicode database, one character to one character, as runs of code
points that share one offset and step (1 or 2)."""
import unicodedata

maps = []
for cp in range(0x110000):
    if 0xD800 <= cp <= 0xDFFF:
        continue
    lower = chr(cp).lower()
    if len(lower) == 1 and lower != chr(cp):
        maps.append((cp, ord(lower)))
    elif len(lower) > 1:
        # Full mappings of more than one character (U+0130) keep their first
        # character, which is the simple mapping.
        maps.append((cp, ord(lower[0])))

runs = []  # [first, last, offset, step]
for cp, lower in maps:
    offset = lower - cp
    if runs:
        run = runs[-1]
        step = cp - run[1]
        if run[2] == offset and ((run[3] == 0 and step in (1, 2)) or step == run[3]):
            run[1] = cp
            run[3] = step
            continue
    runs.append([cp, cp, offset, 0])

print(f"// Unicode {unicodedata.unidata_version}: {len(maps)} characters in {len(runs)} runs.")
for first, last, offset, step in runs:
    print(f"    {{0x{first:05X}, 0x{last:05X}, {offset}, {max(step, 1)}}},")
