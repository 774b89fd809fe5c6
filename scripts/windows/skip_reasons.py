#!/usr/bin/env python3
"""Prints how many tests of a CTest JUnit file skipped, by the reason each one gave."""
import collections
import sys
import xml.etree.ElementTree as ElementTree


def reason_of(case):
    output = case.find("system-out")
    lines = (output.text or "").splitlines() if output is not None else []
    # GoogleTest prints "file:line: Skipped" and then the reason; other programs say only why.
    for index, line in enumerate(lines):
        if line.rstrip().endswith("Skipped") and index + 1 < len(lines):
            return lines[index + 1].strip()
    for line in reversed(lines):
        if line.strip():
            return line.strip()
    return "(no reason given)"


def main(path):
    reasons = collections.Counter()
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.find("skipped") is not None:
            reasons[reason_of(case)] += 1
    print(f"skipped: {sum(reasons.values())}")
    for reason, count in reasons.most_common():
        print(f"{count:5}  {reason}")


if __name__ == "__main__":
    main(sys.argv[1])
