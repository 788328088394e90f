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
import hashlib
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile
import traceback

sys.dont_write_bytecode = True   # nothing written beside the sources

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
TEXT_FOLDER = os.path.join(ROOT, "src", "kernels", "ml")

# Each text's kernel function, by the names the driver's kernel table gives them.
FUNCTIONS = {
    "convolution_gpu_bfyx_os_iyx_osv16.cl": "convolution_gpu_bfyx_os_iyx_osv16",
    "convolution_f32.cl": "convolution_f32",
    "convolution_f16.cl": "convolution_f16",
    "fused_winograd_conv_2x3.cl": "fused_winograd_conv_2x3",
    "fused_winograd_conv_6x3.cl": "fused_winograd_conv_6x3",
    "orvexblas_gemm_buffer_NN.cl": "orvexblas_gemm_buffer_NN",
    "orvexblas_gemm_buffer_NN_sp.cl": "orvexblas_gemm_buffer_NN_sp",
    "orvexblas_gemm_buffer_NT.cl": "orvexblas_gemm_buffer_NT",
    "orvexblas_gemm_buffer_TN.cl": "orvexblas_gemm_buffer_TN",
    "orvexblas_gemm_buffer_TT.cl": "orvexblas_gemm_buffer_TT",
    "DLGemmGenericNN_4x4x8_hhx.cl": "DLGemmGenericNN_4x4x8_hhx",
    "gemm_NN_1x16_ffx.cl": "gemm_NN_1x16_ffx",
    "gemm_NN_2x16_ff.cl": "gemm_NN_2x16_ff",
    "gemm_NN_2x16x4_ff.cl": "gemm_NN_2x16x4_ff",
    "gemv_T_subgroup16x2_ff_SIMD16.cl": "gemv_T_subgroup16x2_ff_SIMD16",
    "gemv_N_subgroup1x64_ff_SIMD16.cl": "gemv_N_subgroup1x64_ff_SIMD16",
    "gemv_N_subgroup1x64Odd_hh_SIMD16.cl": "gemv_N_subgroup1x64Odd_hh_SIMD16",
    "copy.cl": "copy",
    "vector_mask.cl": "vector_mask",
    "expand2col.cl": "expand2col",
    "padding.cl": "padding",
    "reorder_weights.cl": "reorder_weights",
    "winograd_params.cl": "winograd_params",
    "reorder_weights_winograd.cl": "reorder_weights_winograd",
    "Reorder_weights_kelp_1x1.cl": "Reorder_weights_kelp_1x1",
    "pooling_gpu.cl": "pooling_gpu",
    "mvn_gpu_bfyx_opt.cl": "mvn_gpu_bfyx_opt",
    "lstm_elt.cl": "lstm_elt",
    "lstm_gemm.cl": "lstm_gemm",
    "fused_winograd_conv_6x3_second.cl": "fused_winograd_conv_6x3",
    "fused_winograd_conv_6x3_third.cl": "fused_winograd_conv_6x3",
}
# Texts that hold no kernel, and why.
NOT_RUN = {"gemm_NN_4x8x8_ff.cl": "a comment block: no kernel is written"}

# The work-group of a kernel that does not fix its own: the tile widths the driver chose the GEMM
# kernels with (its thread groups count tiles of these), 16 lanes a GEMV or copy group, 8 x 1 x 8 a
# Winograd group.
LOCAL_SIZES = {
    "orvexblas_gemm_buffer_NN": (8, 4, 1),
    "orvexblas_gemm_buffer_NN_sp": (8, 4, 1),
    "orvexblas_gemm_buffer_NT": (8, 16, 1),
    "orvexblas_gemm_buffer_TN": (8, 4, 1),
    "orvexblas_gemm_buffer_TT": (8, 4, 1),
    "DLGemmGenericNN_4x4x8_hhx": (16, 4, 1),
    "gemm_NN_1x16_ffx": (16, 1, 1),
    "gemm_NN_2x16_ff": (8, 1, 1),
    "gemm_NN_2x16x4_ff": (8, 4, 1),
    "gemv_T_subgroup16x2_ff_SIMD16": (16, 1, 1),
    "gemv_N_subgroup1x64_ff_SIMD16": (16, 1, 1),
    "gemv_N_subgroup1x64Odd_hh_SIMD16": (16, 1, 1),
    "fused_winograd_conv_2x3": (8, 1, 8),
    "fused_winograd_conv_6x3": (8, 1, 8),
    "copy": (16, 1, 1),
}

GUARD_BYTES = 4096


def parse_options(options):
    """The -D definitions of an option string, the last one of a name winning, as the compiler takes them."""
    defined = {}
    for word in options.split():
        if word.startswith("-D"):
            name, _, value = word[2:].partition("=")
            defined[name] = value if _ else "1"
    return defined


def case_seed(name):
    return int.from_bytes(hashlib.sha256(name.encode()).digest()[:4], "little")


class Runner:
    """One worker's OpenCL context, its built programs and the texts."""

    def __init__(self):
        import pyopencl as cl

        self.cl = cl
        platform = cl.get_platforms()[0]
        self.device = platform.get_devices()[0]
        self.context = cl.Context([self.device])
        self.queue = cl.CommandQueue(self.context)
        self.programs = {}
        self.sources = {}

    def kernel(self, text, options, widen):
        key = (text, options, widen)
        if key not in self.programs:
            if text not in self.sources:
                with open(os.path.join(TEXT_FOLDER, text), encoding="latin-1") as f:
                    self.sources[text] = f.read()
            build = options + " -cl-kernel-arg-info" + (" -Dhalf=float" if widen else "")
            program = self.cl.Program(self.context, self.sources[text]).build(options=build)
            names = [k.function_name for k in program.all_kernels()]
            function = FUNCTIONS[text]
            if function not in names:
                raise RuntimeError(f"{text} defines {names}, not {function}")
            self.programs[key] = getattr(program, function)
        return self.programs[key]


def worker_init():
    global RUNNER
    import warnings

    warnings.filterwarnings("ignore")
    RUNNER = Runner()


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
    sys.path.insert(0, HERE)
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
    for text in sorted(FUNCTIONS):
        count = len(built.get(text, ()))
        print(f"  {count:4}  {text}")
        if count < 2:
            short.append(text)
    for text, why in NOT_RUN.items():
        print(f"     -  {text}: {why}")
    if whole and short:
        print("texts run with fewer than two option strings:", ", ".join(short))
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
