#!/usr/bin/env python3
"""Compares two outputs of tlxscan_request_log: before.txt and after.txt.

The answers (every line that is not a request) must be the same, and within
each stage the requests of after.txt must be the requests of before.txt in
the same order with some left out. Prints, per stage, how many requests each
log has and which kinds of request were left out.

    python3 bench/compare_request_logs.py before.txt after.txt
"""
import collections
import re
import sys


def stages(path):
    """[(stage name, [request without its sequence number]), ...] and the answer lines."""
    result, answers = [], []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("== "):
                result.append((line[3:], []))
                answers.append(line)
            elif re.match(r"^\d+ ", line):
                result[-1][1].append(line.split(" ", 1)[1])
            else:
                answers.append(line)
    return result, answers


def kind(request):
    """The request's function and device, with drive and letter numbers kept."""
    api, target = request.split(" ")[:2]
    code = re.search(r"code=(\w+)", request).group(1)
    return f"{api} {re.sub(r'[0-9]+', 'N', target)} code={code}"


def main(before_path, after_path):
    before, before_answers = stages(before_path)
    after, after_answers = stages(after_path)
    ok = before_answers == after_answers
    print("answers:", "identical" if ok else "DIFFERENT")
    for (name, old), (name2, new) in zip(before, after):
        left_out = collections.Counter()
        i = 0
        for request in old:
            if i < len(new) and new[i] == request:
                i += 1
            else:
                left_out[kind(request)] += 1
        subsequence = name == name2 and i == len(new)
        ok = ok and subsequence
        print(f"{name}: {len(old)} -> {len(new)} requests, "
              f"{'a subsequence' if subsequence else 'NOT A SUBSEQUENCE'}")
        for k, n in left_out.most_common():
            print(f"    left out {n:6d}  {k}")
    if len(before) != len(after):
        ok = False
        print("the logs have different stages")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
