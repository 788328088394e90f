"""References of the helper kernels, each from what its dispatch hands it (scalar arguments and option
values) by the rule the kernel implements: the elements it writes and their values. A check compares
the whole output buffer after the dispatch with the buffer before it with those writes done, so a
write anywhere else fails too. Copies and layout changes must be exact (after the conversion to the
output type); the Winograd filter transform is held to 2^-20 of its terms' magnitude in single
precision and to half's rounding when it writes half values."""
import numpy as np


def compare(view, arg, dtype, index, values, tolerance=None):
    """The buffer of arg after the dispatch against its bytes before with values written at index."""
    before, after = view.before[arg], view.after[arg]
    usable = len(before) // np.dtype(dtype).itemsize * np.dtype(dtype).itemsize
    expected = before[:usable].view(dtype).copy()
    got = after[:usable].view(dtype)
    index = np.asarray(index, dtype=np.int64).ravel()
    values = np.asarray(values).ravel()
    if index.size and (index.min() < 0 or index.max() >= expected.size):
        return [f"{arg}: the reference writes element {int(index.max())}, beyond the {expected.size} the "
                f"buffer holds"]
    if len(np.unique(index)) != index.size:
        return [f"{arg}: the reference writes one element twice"]
    expected[index] = values.astype(dtype)
    if tolerance is None:
        wrong = expected.view(np.uint8).reshape(expected.size, -1) != got.view(np.uint8).reshape(got.size, -1)
        wrong = wrong.any(axis=1)
    else:
        wrong = ~(np.abs(got.astype(np.float64) - expected.astype(np.float64)) <= tolerance(expected))
        untouched = np.ones(expected.size, bool)
        untouched[index] = False
        bitwise = expected.view(np.uint8).reshape(expected.size, -1) != got.view(np.uint8).reshape(got.size, -1)
        wrong = np.where(untouched, bitwise.any(axis=1), wrong)
    if not wrong.any():
        return []
    first = int(np.argmax(wrong))
    return [f"{arg}: {int(wrong.sum())} of {wrong.size} elements differ from the reference; first element "
            f"{first}: {got[first]!r}, expected {expected[first]!r}"]


def check_copy(view):
    s = view.scalars
    gid = np.arange(s["size"])
    source = view.before["input"].view(view.type_of("INPUT0_TYPE"))[gid + s["input_offset"]]
    return compare(view, "output", view.type_of("OUTPUT_TYPE"), gid + s["output_offset"], source)


def check_vector_mask(view):
    s = view.scalars
    i = np.arange(s["mask_size"])
    inside = ((s["mask_x_start"] <= i) & (i < s["mask_x_end"])) | ((s["mask_y_start"] <= i) & (i < s["mask_y_end"]))
    return compare(view, "mask", view.type_of("MASK_TYPE", "uint"), i + s["output_offset"], inside.astype(np.uint32))


def check_winograd_params(view):
    s = view.scalars
    words = [s[n] for n in ("IDEPTH", "ODEPTH", "OWIDTH", "inputOffsetX", "inputOffsetY", "inputFeatureSliceOffset",
                            "outputOffsetX", "outputOffsetY", "outputFeatureSliceOffset", "activ_func", "activ_a",
                            "activ_b")]
    first = s["output_offset"] * np.dtype(view.type_of("OUTPUT_TYPE")).itemsize
    if first % 4:
        return ["the parameter block does not start on a 32-bit word"]
    return compare(view, "output", np.uint32, first // 4 + np.arange(12), np.array(words, np.uint32))


def check_padding(view):
    s = view.scalars
    source = view.before["input"].view(view.type_of("INPUT0_TYPE"))
    g = np.arange(s["output_batch"] * s["output_batch_pitch"])
    width, height, features = s["output_width"], s["output_height"], s["output_feature"]
    # z counts features and batches: feature z % features of batch z // features.
    if s["layout_byxf"]:
        x, y = (g // features) % width, (g // (width * features)) % height
        z = g % features + g // (width * features * height) * features
    else:
        x, y, z = g % width, (g // width) % height, g // (width * height)
    ox, oy = s["output_offset_x"], s["output_offset_y"]
    inside = (x >= ox) & (x < ox + s["input0_width"]) & (y >= oy) & (y < oy + s["input0_height"])
    frm = ((x - ox) * s["input0_pitch_x"] + (y - oy) * s["input0_pitch_y"] + (z % features) * s["input0_feature_pitch"] +
           (z // features) * s["input0_batch_pitch"] + s["input_offset"])
    values = np.where(inside, source[np.where(inside, frm, 0)], 0)
    to = (x * s["output_pitch_x"] + y * s["output_pitch_y"] + (z % features) * s["output_feature_pitch"] +
          (z // features) * s["output_batch_pitch"] + s["output_offset"])
    return compare(view, "output", view.type_of("OUTPUT_TYPE"), to, values)


def check_expand2col(view):
    s = view.scalars
    t = view.type_of("UNIT_TYPE")
    source = view.before["input"].view(t)
    oh_, ow_, ih_, iw_ = s["output_height"], s["output_width"], s["input_height"], s["input_width"]
    fh, fw = s["kernel_height"], s["kernel_width"]
    c, oh, ow, kh, kw = np.meshgrid(np.arange(s["input_feature"]), np.arange(oh_), np.arange(ow_), np.arange(fh),
                                    np.arange(fw), indexing="ij")
    ih = oh * s["stride_height"] - s["start_pad_height"] + kh * s["dilation_height"]
    iw = ow * s["stride_width"] - s["start_pad_width"] + kw * s["dilation_width"]
    inside = (ih >= 0) & (ih < ih_) & (iw >= 0) & (iw < iw_)
    frm = (c * ih_ + ih) * iw_ + iw + s["input_offset"]
    values = np.where(inside, source[np.where(inside, frm, 0)], 0)
    to = ((c * fh * fw + kh * fw + kw) * oh_ + oh) * ow_ + ow + s["output_offset"]
    return compare(view, "output", t, to, values)


LAYOUTS = ["OS_IYX_OSV16", "OS_I_OSV16", "OS_I_OSV8__AI8", "OS_I_OSV16__AI8", "OS_IYX_OSV16_ROTATE_180",
           "I_YXS_OS_YXSV2_OSV16", "IY_XS_OS_XSV2_OSV8__AO32", "IY_XS_OS_XSV2_OSV16__AO32"]


def reorder_target(view, o, i, y, x):
    """The output element of filter element (o, i, y, x) by the layout the options name."""
    opt = view.option
    off = opt("OUTPUT_OFFSET", 0)
    X, Y, I, O = opt("OUTPUT_X_PITCH"), opt("OUTPUT_Y_PITCH"), opt("OUTPUT_IFM_PITCH"), opt("OUTPUT_OFM_PITCH")
    sx, sy, s = opt("OUTPUT_SIZE_X"), opt("OUTPUT_SIZE_Y"), opt("SUB_GROUP_SIZE")
    if int(view.options.get("OUTPUT_SIMPLE", "0")):
        return off + x * X + y * Y + i * I + o * O
    named = [n for n in LAYOUTS if "OUTPUT_LAYOUT_" + n in view.options]
    if len(named) != 1:
        raise ValueError(f"the options name the layouts {named}")
    layout = named[0]
    if layout == "OS_IYX_OSV16_ROTATE_180":
        x, y = sx - x - 1, sy - y - 1
    if layout.startswith("OS_"):
        return off + o % s + s * (x * X + y * Y + i * I + (o // s) * O)
    if layout == "I_YXS_OS_YXSV2_OSV16":
        h = i * (I // X) + y * sx + x
        p = (y * sx + x) % 2
        return off + (h & ~1) * X + 2 * s * (o // s) + s * p + o % s
    h = i * (I // X) + y * (Y // X) + x
    p = x % 2
    wide = (x == sx - 1) & (p == 0)
    return np.where(wide, off + (h & ~1) * X + 64 * (o // 32) + o % 32,
                    off + (h & ~1) * X + 2 * s * (o // s) + s * p + o % s)


def check_reorder_weights(view):
    if int(view.options.get("OUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX", "0")):
        return []   # the image form writes no buffer
    opt = view.option
    o, i, y, x = np.meshgrid(np.arange(opt("OUTPUT_FEATURE_NUM")), np.arange(opt("INPUT0_FEATURE_NUM")),
                             np.arange(opt("INPUT0_SIZE_Y")), np.arange(opt("INPUT0_SIZE_X")), indexing="ij")
    frm = (opt("INPUT0_OFFSET", 0) + x * opt("INPUT0_X_PITCH") + y * opt("INPUT0_Y_PITCH") +
           i * opt("INPUT0_IFM_PITCH") + o * opt("INPUT0_OFM_PITCH"))
    source = view.before["input"].view(view.type_of("INPUT0_TYPE"))
    return compare(view, "output", view.type_of("OUTPUT_TYPE"), reorder_target(view, o, i, y, x), source[frm])


# The Winograd filter transforms G g of a column of three taps: F(2,3) and F(6,3).
WINOGRAD_G = {
    4: np.array([[1, 0, 0], [0.5, 0.5, 0.5], [0.5, -0.5, 0.5], [0, 0, 1]]),
    8: np.array([[1, 0, 0], [-2 / 9, -2 / 9, -2 / 9], [-2 / 9, 2 / 9, -2 / 9], [1 / 90, 2 / 90, 4 / 90],
                 [1 / 90, -2 / 90, 4 / 90], [32 / 45, 16 / 45, 8 / 45], [32 / 45, -16 / 45, 8 / 45], [0, 0, 1]]),
}


def check_reorder_weights_winograd(view):
    s = view.scalars
    t = 8 if s["sep_type"] == 8 else 4
    source = view.before["input"].view(view.type_of("INPUT0_TYPE")).astype(np.float64)
    out_type = view.type_of("OUTPUT_TYPE")
    sy, k, c = s["output_size_y"], s["output_feature_num"], s["input0_feature_num"]
    o, i, x = np.meshgrid(np.arange(k), np.arange(c), np.arange(s["output_size_x"]), indexing="ij")
    first = o * s["input0_ofm_pitch"] + i * s["input0_ifm_pitch"] + x * s["input0_x_pitch"]
    taps = np.stack([source[first + r * s["input0_y_pitch"]] for r in range(3)], axis=-1)
    values = np.einsum("jr,...r->...j", WINOGRAD_G[t], taps)
    magnitude = np.einsum("jr,...r->...j", np.abs(WINOGRAD_G[t]), np.abs(taps))
    d = 2 * t
    q = k // d
    # F(2,3): a block of D channels holds T values of each of its SY rows for each column; F(6,3): the
    # values of one index j lie a whole filter apart.
    if t == 4:
        base = o % d + x * d + (o // d) * d * t * sy + i * d * t * sy * q
        step = d * sy
    else:
        base = o % d + x * d + (o // d) * d * sy + i * d * sy * q
        step = d * sy * q * c
    start = s["output_offset"] * np.dtype(view.type_of("INPUT0_TYPE")).itemsize
    if start % np.dtype(out_type).itemsize:
        return ["the transformed filter does not start on an element of its type"]
    index = start // np.dtype(out_type).itemsize + base[..., None] + step * np.arange(t)
    half_out = np.dtype(out_type) == np.float16
    scale = 2.0 ** -10 if half_out else 2.0 ** -20
    bound = scale * (magnitude.ravel() + 1e-3)

    def tolerance(expected):
        allowed = np.zeros(expected.size)
        allowed[index.ravel()] = bound
        return allowed

    return compare(view, "output", out_type, index, values, tolerance)


def check_reorder_weights_kelp_1x1(view):
    s = view.scalars
    b, n, p = s["WEIGHT_IC_BLOCK"] or 1, s["INT_BLOCK"] or 1, s["DPAS_DEPTH"] or 1
    ocb, ksize = s["OC_BLOCK"] or 1, s["K_SIZE"]
    a = (s["OC"] + ocb - 1) // ocb * ocb
    oc, ic, h, w = np.meshgrid(np.arange(s["OC"]), np.arange(s["IC"]), np.arange(ksize), np.arange(ksize),
                               indexing="ij")
    frm = ((oc * s["IC"] + ic) * ksize + h) * ksize + w
    to = (s["WEI_OFFSET"] + (ic // b) * ksize * ksize * a * b + h * ksize * a * b + w * b * a + ic % n +
          ((ic // n) % max(b // n, 1)) * p * n + (oc % p) * n + (oc // p) * b * p)
    source = view.before["input"].view(view.type_of("INPUT_TYPE"))
    return compare(view, "output", view.type_of("OUTPUT_TYPE"), to, source[frm])


CHECKS = {
    "copy": check_copy,
    "vector_mask": check_vector_mask,
    "winograd_params": check_winograd_params,
    "padding": check_padding,
    "expand2col": check_expand2col,
    "reorder_weights": check_reorder_weights,
    "reorder_weights_winograd": check_reorder_weights_winograd,
    "Reorder_weights_kelp_1x1": check_reorder_weights_kelp_1x1,
}
