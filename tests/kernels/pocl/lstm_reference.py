"""The LSTM of a description: gates in the order i, o, f, z (cell) in the weight, recurrence and bias
rows, the bias row the weight bias followed by the recurrence bias, activations f, g, h (entries 0-2,
entries 3-5 for the reverse direction of a bidirectional LSTM), the clip applied to each gate's
argument, an optional coupled forget gate (f = 1 - i)."""
import numpy as np

import ml_references as refs


def lstm(desc, tensors):
    def get(name):
        return refs.tensor(desc, tensors, name)

    x = get("InputDesc")            # [1, seq, batch, input]
    w = get("WeightDesc")           # [1, dirs, 4H, input]
    r = get("RecurrenceDesc")       # [1, dirs, 4H, H]
    bias = get("BiasDesc")          # [1, 1, dirs, 8H]
    h0, c0 = get("HiddenInitDesc"), get("CellMemInitDesc")   # [1, dirs, batch, H]
    seq, batch = x.shape[1], x.shape[2]
    dirs, gates, hidden = w.shape[1], w.shape[2], r.shape[3]
    direction = desc["Direction"]
    clip = desc["ClipThreshold"] if desc["UseClipThreshold"] == 1 else None
    sequence_out = np.zeros((seq, dirs, batch, hidden))
    single_out = np.zeros((1, dirs, batch, hidden))
    cell_out = np.zeros((1, dirs, batch, hidden))
    for d in range(dirs):
        backward = d == 1 or direction == 1
        acts = desc["Activation"][3:6] if (d == 1 and direction == 2) else desc["Activation"][0:3]
        f1, f2, f3 = ({"Function": a["Function"], "First": a["First"], "Second": a["Second"]} for a in acts)
        h = h0[0, d] if h0 is not None else np.zeros((batch, hidden))
        c = c0[0, d] if c0 is not None else np.zeros((batch, hidden))
        order = range(seq - 1, -1, -1) if backward else range(seq)
        for t in order:
            g = x[0, t] @ w[0, d].T + h @ r[0, d].T
            if bias is not None:
                g = g + bias[0, 0, d, :gates] + bias[0, 0, d, gates:2 * gates]
            if clip is not None:
                g = np.clip(g, -clip, clip)
            gi, go, gf, gz = (g[:, k * hidden:(k + 1) * hidden] for k in range(4))
            i = refs.activation(f1, gi)
            o = refs.activation(f1, go)
            f = 1 - i if desc["CoupleInputForget"] else refs.activation(f1, gf)
            z = refs.activation(f2, gz)
            c = f * c + i * z
            h = o * refs.activation(f3, c)
            sequence_out[t, d] = h
        single_out[0, d] = h
        cell_out[0, d] = c
    out = {}
    if refs.present(desc["SequenceOutputDesc"]):
        out["SequenceOutputDesc"] = sequence_out
    if refs.present(desc["SingleOutputDesc"]):
        out["SingleOutputDesc"] = single_out
    if refs.present(desc["CellSingleOutputDesc"]):
        out["CellSingleOutputDesc"] = cell_out
    return out
