#!/usr/bin/python3
"""Runs the ML kernels' OpenCL C texts (src/kernels/ml) on an OpenCL implementation (pocl on the CPU)
as the driver dispatches them, and checks what they compute against plain references.

The dispatches come from the i386 test program test_kernels: each of its cases creates metacommands
through the runtime's tables, initializes and executes them on command lists and writes, per dispatch
the command stream holds, the text, the option string the driver compiled it with, its argument words
(the resources bound, then the scalar words) and its thread groups. Nothing of the option strings is
written here. This program fills the application's resources with data, runs every dispatch in order,
checks the helper kernels' outputs against references of what each is given (kernel_checks.py) and
the operator's outputs against a reference of the description (ml_references.py).

pocl here has no cl_khr_fp16: a case in half precision builds its texts with half widened to float
(-Dhalf=float), fills its resources with values that half holds exactly and rounds what it reads back
to half, as a device storing half would.

Usage: run_ml_texts.py --writer build/bin/test_kernels [--jobs N] [--filter TEXT] [--skip REASON]
"""
import argparse
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile
import traceback

sys.dont_write_bytecode = True   # nothing written beside the sources

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import ml_texts  # noqa: E402


def worker_init():
    global RUNNER
    import warnings

    warnings.filterwarnings("ignore")
    RUNNER = ml_texts.Runner()


def run_case(case):
    import case_run

    try:
        return case_run.run(RUNNER, case)
    except Exception:
        return {"name": case["name"], "failures": ["the harness failed:\n" + traceback.format_exc()], "dispatches": []}


def write_cases(writer, folder, jobs):
    env = dict(os.environ, VANTO_ML_DISPATCH_DIR=folder, VANTO_JOBS=str(jobs))
    done = subprocess.run([writer, "--gtest_filter=*Dispatch*"], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.stdout.write(done.stdout)
        sys.exit(f"{writer} failed ({done.returncode})")
    cases = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as f:
            for c in json.load(f)["cases"]:
                c["name"] = name[:-5] + ": " + c["name"]
                cases.append(c)
    return cases


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--writer", required=True, help="the test program that writes the dispatches")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("VANTO_JOBS", "4")))
    parser.add_argument("--filter", default="", help="run the cases whose name holds this text")
    parser.add_argument("--skip", default="", help="skip, saying why (exit code 77)")
    args = parser.parse_args()
    if args.skip:
        print("skipped:", args.skip)
        return 77
    try:
        import numpy  # noqa: F401
        import pyopencl  # noqa: F401
    except ImportError as e:
        sys.exit(f"{sys.executable} has no {e.name}: scripts/setup installs python3-pyopencl and python3-numpy")
    os.environ.setdefault("POCL_MAX_PTHREAD_COUNT", "2")
    with tempfile.TemporaryDirectory(prefix="vanto_ml_") as folder:
        cases = write_cases(args.writer, folder, args.jobs)
    cases = [c for c in cases if args.filter in c["name"]]
    if not cases:
        sys.exit("no dispatch cases were written")
    with multiprocessing.Pool(max(1, args.jobs), initializer=worker_init) as pool:
        results = pool.map(run_case, cases, chunksize=1)
    return report(results, whole=not args.filter)


def report(results, whole):
    failed = [r for r in results if r["failures"]]
    built = {}
    for r in results:
        for d in r["dispatches"]:
            built.setdefault(d["text"], set()).add(d["options"])
    for r in failed:
        print(f"FAILED {r['name']}")
        for f in r["failures"][:8]:
            print("   ", f.replace("\n", "\n    "))
    print(f"{len(results) - len(failed)} of {len(results)} cases match their references")
    print("option strings each text ran with:")
    short = []
    for text in sorted(ml_texts.FUNCTIONS):
        count = len(built.get(text, ()))
        print(f"  {count:4}  {text}")
        if count < 2:
            short.append(text)
    for text, why in ml_texts.NOT_RUN.items():
        print(f"     -  {text}: {why}")
    if whole and short:
        print("texts run with fewer than two option strings:", ", ".join(short))
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
