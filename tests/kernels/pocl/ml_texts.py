"""The texts the harness runs: each one's kernel function, the work-group sizes of the kernels that fix
none, and a worker's OpenCL context with the programs it built."""
import hashlib
import os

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
