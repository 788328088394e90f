"""Plain references of what the metacommands compute, from their descriptions alone (tensors by their
sizes and strides, attributes by their fields), in double precision, and the tolerance each result is
held to.

A result r of a reference value v passes when |r - v| <= t * (m + 1), m being the same computation
over the magnitudes of its terms (for a sum of products the sum of the products' magnitudes; for
the normalizations and the LSTM |v|), with t by data type:
  f32: 2^-14; 2^-11 where a Winograd transform scales the terms or the filter is kept in half
  f16: 2^-8 (inputs that half holds exactly, the result rounded to half as the device stores it)
"""
import numpy as np

TOLERANCE = {"f32": 2.0 ** -14, "f32 winograd": 2.0 ** -11, "f16": 2.0 ** -8}


def element_type(name, widen):
    """The numpy type of a kernel type name; half is float when the case widens it."""
    types = {"float": np.float32, "half": np.float32 if widen else np.float16, "uint": np.uint32,
             "ushort": np.uint16, "int": np.int32, "short": np.int16, "uchar": np.uint8, "char": np.int8}
    return types[name]


def is_half(desc):
    """Half data: the tensors' type 1, whatever the precision the kernels sum in."""
    return any(isinstance(t, dict) and t.get("DataType") == 1 and not t.get("IsNull", 0) for t in desc.values())


def dims(t):
    return int(t["DimensionCount"])


def element_span(t):
    n = dims(t)
    if any(t["Size"][i] == 0 for i in range(n)):
        return 0
    return 1 + sum((t["Size"][i] - 1) * t["Stride"][i] for i in range(n))


def offsets(t):
    n = dims(t)
    sizes = [int(s) for s in t["Size"][:n]]
    index = np.indices(sizes, dtype=np.int64)
    return np.tensordot(np.array(t["Stride"][:n], dtype=np.int64), index, axes=1)


def gather(t, flat):
    """The tensor's elements, in its size order, from the flat elements of its buffer."""
    return flat[offsets(t)]


def activation(a, x):
    """The metacommand activation a ({Function, First, Second, IsNull}) of x."""
    if a is None or a.get("IsNull", 0):
        return x
    f, p, q = int(a["Function"]), a["First"], a["Second"]
    with np.errstate(over="ignore"):
        if f == 0:
            return np.where(x > 0, x, p * (np.exp(x) - 1))
        if f == 2:
            return np.clip(p * x + q, 0, 1)
        if f in (4, 7):
            return np.where(x > 0, x, p * x)
        if f == 5:
            return p * x + q
        if f == 8:
            return p * np.log1p(np.exp(q * x))
        if f == 9:
            return np.maximum(x, 0)
        if f == 10:
            return q * np.where(x > 0, x, p * (np.exp(x) - 1))
        if f == 11:
            return p * np.tanh(q * x)
        if f == 12:
            return 1 / (1 + np.exp(-x))
        if f == 14:
            return np.log1p(np.exp(p * x)) / p
        if f == 15:
            return x / (1 + np.abs(x))
        if f == 16:
            return np.tanh(x)
        if f == 17:
            return np.where(x > p, x, 0)
    return x


def slope(a):
    """A bound of how much the activation can scale a difference of its argument."""
    if a is None or a.get("IsNull", 0):
        return 1.0
    p, q = abs(a["First"]), abs(a["Second"])
    return max(1.0, p, q, p * q)


def present(t):
    return t is not None and not t.get("IsNull", 0)


def convolution(desc, x, w, b):
    """The output of the convolution and the magnitude of its terms."""
    out = desc["OutputDesc"]["Size"][:4]
    n, k, oh, ow = (int(v) for v in out)
    groups = int(desc["GroupCount"]) or 1
    sy, sx = desc["Stride"][0], desc["Stride"][1]
    dy, dx = desc["Dilation"][0], desc["Dilation"][1]
    py, px = desc["StartPadding"][0], desc["StartPadding"][1]
    if desc["Mode"] == 0:
        w = w[:, :, ::-1, ::-1]
    c_in, fh, fw = x.shape[1], w.shape[2], w.shape[3]
    cg, kg = c_in // groups, k // groups
    h, wd = x.shape[2], x.shape[3]
    need_y = (oh - 1) * sy + (fh - 1) * dy + 1
    need_x = (ow - 1) * sx + (fw - 1) * dx + 1
    padded = np.zeros((n, c_in, max(need_y, py + h), max(need_x, px + wd)))
    padded[:, :, py:py + h, px:px + wd] = x
    result = np.zeros((n, k, oh, ow))
    magnitude = np.zeros((n, k, oh, ow))
    for g in range(groups):
        xs = padded[:, g * cg:(g + 1) * cg]
        ws = w[g * kg:(g + 1) * kg]
        for fy in range(fh):
            for fx in range(fw):
                y0, x0 = fy * dy, fx * dx
                window = xs[:, :, y0:y0 + (oh - 1) * sy + 1:sy, x0:x0 + (ow - 1) * sx + 1:sx]
                tap = ws[:, :, fy, fx]
                result[:, g * kg:(g + 1) * kg] += np.einsum("nchw,kc->nkhw", window, tap)
                magnitude[:, g * kg:(g + 1) * kg] += np.einsum("nchw,kc->nkhw", np.abs(window), np.abs(tap))
    if b is not None:
        result = result + b
        magnitude = magnitude + np.abs(b)
    return result, magnitude


# The Winograd transforms along the filter's rows: F(2,3) and F(6,3), (output rows, B^T, A^T, G).
WINOGRAD = {
    "2x3": (2, np.array([[1, 0, -1, 0], [0, 1, 1, 0], [0, -1, 1, 0], [0, 1, 0, -1]]),
            np.array([[1, 1, 1, 0], [0, 1, -1, -1]]),
            np.array([[1, 0, 0], [0.5, 0.5, 0.5], [0.5, -0.5, 0.5], [0, 0, 1]])),
    "6x3": (6, np.array([[1, 0, -5.25, 0, 5.25, 0, -1, 0], [0, 1, 1, -4.25, -4.25, 1, 1, 0],
                         [0, -1, 1, 4.25, -4.25, -1, 1, 0], [0, 0.5, 0.25, -2.5, -1.25, 2, 1, 0],
                         [0, -0.5, 0.25, 2.5, -1.25, -2, 1, 0], [0, 2, 4, -2.5, -5, 0.5, 1, 0],
                         [0, -2, 4, 2.5, -5, -0.5, 1, 0], [0, -1, 0, 5.25, 0, -5.25, 0, 1]]),
            np.array([[1, 1, 1, 1, 1, 1, 1, 0], [0, 1, -1, 2, -2, 0.5, -0.5, 0], [0, 1, 1, 4, 4, 0.25, 0.25, 0],
                      [0, 1, -1, 8, -8, 0.125, -0.125, 0], [0, 1, 1, 16, 16, 0.0625, 0.0625, 0],
                      [0, 1, -1, 32, -32, 0.03125, -0.03125, 1]]),
            np.array([[1, 0, 0], [-2 / 9, -2 / 9, -2 / 9], [-2 / 9, 2 / 9, -2 / 9], [1 / 90, 2 / 90, 4 / 90],
                      [1 / 90, -2 / 90, 4 / 90], [32 / 45, 16 / 45, 8 / 45], [32 / 45, -16 / 45, 8 / 45],
                      [0, 0, 1]])),
}


def winograd_magnitude(desc, x, w, tile):
    """The magnitude of the terms a unit-step Winograd convolution along the filter's rows sums: for
    output row r of a tile, sum over j of |A^T[r, j]| times the sum over input channels and filter
    columns of |U_j| (U = G g) times (|B^T| |d|)_j."""
    m, bt, at, g = WINOGRAD[tile]
    rows = bt.shape[0]
    n, k, oh, ow = (int(v) for v in desc["OutputDesc"]["Size"][:4])
    py, px = desc["StartPadding"][0], desc["StartPadding"][1]
    c, h, wd, fw = x.shape[1], x.shape[2], x.shape[3], w.shape[3]
    tiles = (oh + m - 1) // m
    padded = np.zeros((n, c, tiles * m + rows, max(ow + fw, px + wd)))
    padded[:, :, py:py + h, px:px + wd] = np.abs(x)
    u = np.abs(np.einsum("jr,kcrf->kcfj", g, w))
    d = np.stack([padded[:, :, t * m:t * m + rows] for t in range(tiles)], axis=2)       # n c t i X
    v = np.einsum("ji,nctiX->nctjX", np.abs(bt), d)
    terms = np.zeros((n, k, tiles, rows, ow))
    for fx in range(fw):
        terms += np.einsum("kcj,nctjx->nktjx", u[:, :, fx], v[..., fx:fx + ow])
    out = np.einsum("rj,nktjx->nktrx", np.abs(at), terms).reshape(n, k, tiles * m, ow)
    return out[:, :, :oh]


def gemm(desc, a, b, c):
    attr = desc
    op_a = np.swapaxes(a, -1, -2) if attr["ATransform"] == 1 else a
    op_b = np.swapaxes(b, -1, -2) if attr["BTransform"] == 1 else b
    alpha, beta = attr["Alpha"], attr["Beta"]
    result = alpha * np.matmul(op_a, op_b)
    magnitude = abs(alpha) * np.matmul(np.abs(op_a), np.abs(op_b))
    if c is not None:
        result = result + beta * c
        magnitude = magnitude + abs(beta) * np.abs(c)
    return result, magnitude


def mvn(desc, x, scale, bias):
    axes = (1, 2, 3) if desc["CrossChannel"] else (2, 3)
    mean = x.mean(axis=axes, keepdims=True)
    y = x - mean
    if desc["NormalizeVariance"]:
        y = y / np.sqrt((y * y).mean(axis=axes, keepdims=True) + desc["Epsilon"])
    if scale is not None:
        y = y * scale
    if bias is not None:
        y = y + bias
    return y, np.abs(y)


def pooling(desc, x):
    n, c, oh, ow = (int(v) for v in desc["OutputDesc"]["Size"][:4])
    h, w = x.shape[2], x.shape[3]
    wy, wx = desc["WindowSize"][0], desc["WindowSize"][1]
    sy, sx = desc["Stride"][0], desc["Stride"][1]
    py, px = desc["StartPadding"][0], desc["StartPadding"][1]
    result = np.zeros((n, c, oh, ow))
    for y in range(oh):
        for xo in range(ow):
            y0, x0 = y * sy - py, xo * sx - px
            window = x[:, :, max(y0, 0):max(min(y0 + wy, h), 0), max(x0, 0):max(min(x0 + wx, w), 0)]
            if window.size == 0:
                continue
            if desc["Function"] == 2:
                result[:, :, y, xo] = window.max(axis=(2, 3))
            elif desc["Function"] == 0:
                result[:, :, y, xo] = window.mean(axis=(2, 3))
            else:
                result[:, :, y, xo] = np.sqrt((window * window).sum(axis=(2, 3)))
    return result, np.abs(result)


def tensor(desc, tensors, name):
    t = desc.get(name)
    if not present(t):
        return None
    return gather(t, tensors[name].astype(np.float64))


def expected(case, tensors):
    """The reference of each output tensor: {description name: (values, magnitude, tolerance key)}."""
    desc, kind = case["desc"], case["kind"]
    half = is_half(desc)
    key = "f16" if half else "f32"
    if kind in (0, 3):
        x, w = tensor(desc, tensors, "InputDesc"), tensor(desc, tensors, "FilterDesc")
        b = tensor(desc, tensors, "BiasDesc")
        values, magnitude = convolution(desc, x, w, b)
        a = desc["Activation"]
        texts = [d["text"] for s in case["stages"] for d in s["dispatches"] if d["text"]]
        winograd = [t for t in texts if t.startswith("fused_winograd_conv_")]
        if winograd:
            tile = "2x3" if winograd[0].startswith("fused_winograd_conv_2x3") else "6x3"
            magnitude = np.maximum(magnitude, winograd_magnitude(desc, x, w, tile))
            key = "f16" if half else "f32 winograd"
        return {"OutputDesc": (activation(a, values), magnitude * slope(a), key)}
    if kind in (1, 4):
        values, magnitude = gemm(desc, tensor(desc, tensors, "ADesc"), tensor(desc, tensors, "BDesc"),
                                 tensor(desc, tensors, "CDesc"))
        a = desc["Activation"]
        return {"OutputDesc": (activation(a, values), magnitude * slope(a), key)}
    if kind == 5:
        values, magnitude = mvn(desc, tensor(desc, tensors, "InputDesc"), tensor(desc, tensors, "ScaleDesc"),
                                tensor(desc, tensors, "BiasDesc"))
        a = desc["Activation"]
        return {"OutputDesc": (activation(a, values), magnitude * slope(a), key)}
    if kind in (2, 6):
        values, magnitude = pooling(desc, tensor(desc, tensors, "InputDesc"))
        return {"OutputDesc": (values, magnitude, key)}
    if kind == 7:
        import lstm_reference

        return {name: (v, np.abs(v), key) for name, v in lstm_reference.lstm(desc, tensors).items()}
    raise ValueError(f"no reference for kind {kind}")


def check_operator(case, tensors, outputs, half):
    failures = []
    for name, (values, magnitude, key) in expected(case, tensors).items():
        t = case["desc"][name]
        got = gather(t, outputs[name].view(np.float32)).astype(np.float64)
        if half:
            got = got.astype(np.float16).astype(np.float64)
        shape = tuple(int(s) for s in t["Size"][:dims(t)])
        values = np.broadcast_to(values, shape)
        magnitude = np.broadcast_to(magnitude, shape)
        bound = TOLERANCE[key] * (magnitude + 1)
        wrong = ~(np.abs(got - values) <= bound)
        if wrong.any():
            where = np.argwhere(wrong)
            first = tuple(int(i) for i in where[0])
            failures.append(f"{name}: {int(wrong.sum())} of {wrong.size} elements off ({key} tolerance); "
                            f"first at {first}: {got[first]!r}, expected {values[first]!r}")
    return failures
