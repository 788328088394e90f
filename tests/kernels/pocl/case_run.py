"""One dispatch case: the application's resources made and filled, every dispatch run in order with the
arguments the driver wrote, the helper kernels checked after their dispatch and the operator's outputs
checked at the end."""
import numpy as np

import kernel_checks
import ml_references as refs
import ml_texts

GUARD = 0xA5
OUTPUTS = {"OutputResource", "SingleOutputResource", "SequenceOutputResource", "CellSingleOutputResource"}


def desc_of(resource):
    return resource[: -len("Resource")] + "Desc"


class Resource:
    def __init__(self, runner, name, word, data):
        self.name, self.word, self.nbytes = name, word, len(data)
        self.host = np.concatenate([data, np.full(ml_texts.GUARD_BYTES, GUARD, np.uint8)])
        cl = runner.cl
        self.buffer = cl.Buffer(runner.context, cl.mem_flags.READ_WRITE | cl.mem_flags.COPY_HOST_PTR,
                                hostbuf=self.host)

    def read(self, runner):
        runner.cl.enqueue_copy(runner.queue, self.host, self.buffer)
        return self.host[: self.nbytes].copy()

    def guard_intact(self):
        return bool(np.all(self.host[self.nbytes:] == GUARD))


class Dispatch:
    """What a helper kernel's check reads: the options, the scalars and buffers by the text's parameter
    names, each buffer's bytes before and after the dispatch."""

    def __init__(self, function, options, widen, global_size):
        self.function, self.options, self.widen, self.global_size = function, options, widen, global_size
        self.scalars, self.buffers, self.before, self.after = {}, {}, {}, {}

    def type_of(self, macro, default="float"):
        return refs.element_type(self.options.get(macro, default), self.widen)

    def option(self, name, default=None):
        value = self.options.get(name, default)
        if value is None:
            raise KeyError(f"{self.function} is built without {name}")
        return int(value)


def run(runner, case):
    cl = runner.cl
    desc = case["desc"]
    half = refs.is_half(desc)
    widen = half
    rng = np.random.default_rng(ml_texts.case_seed(case["name"]))
    failures, dispatched = [], []
    resources, by_word, tensors = {}, {}, {}
    for r in case["resources"]:
        name = r["name"]
        if "bytes" in r:
            nbytes = r["bytes"] * (2 if widen else 1)
            data = np.full(nbytes, 0xFF, np.uint8)   # NaN wherever a kernel reads what nothing wrote
        else:
            t = desc[desc_of(name)]
            span = refs.element_span(t) if not t["IsNull"] else 0
            if name in OUTPUTS:
                values = np.full(span, np.nan, np.float32)
            else:
                values = rng.uniform(-1.0, 1.0, span)
                if half:
                    values = values.astype(np.float16)
                values = values.astype(np.float32)
                tensors[desc_of(name)] = values
            data = values.view(np.uint8)
        res = Resource(runner, name, r["word"], data)
        resources[name] = res
        by_word[r["word"]] = res

    runnable = True
    for stage in case["stages"]:
        for index, d in enumerate(stage["dispatches"]):
            where = f"{stage['stage']} dispatch {index}"
            if d["text"] is None:
                runnable = False
                continue
            text, options = d["text"], d["options"]
            dispatched.append({"text": text, "options": options})
            kernel = runner.kernel(text, options, widen)
            function = ml_texts.FUNCTIONS[text]
            local = tuple(kernel.get_work_group_info(cl.kernel_work_group_info.COMPILE_WORK_GROUP_SIZE,
                                                     runner.device))
            if not any(local):
                local = ml_texts.LOCAL_SIZES[function]
            global_size = tuple(int(g) * l for g, l in zip(d["groups"], local))
            view = Dispatch(function, ml_texts.parse_options(options), widen, global_size)
            arguments, words = [], d["arguments"]
            for i in range(kernel.num_args):
                if i >= len(words):
                    failures.append(f"{where} ({text}): the payload holds {len(words)} words, the kernel "
                                    f"{kernel.num_args} arguments")
                    return {"name": case["name"], "failures": failures, "dispatches": dispatched}
                arg = kernel.get_arg_info(i, cl.kernel_arg_info.NAME)
                type_name = kernel.get_arg_info(i, cl.kernel_arg_info.TYPE_NAME)
                qualifier = kernel.get_arg_info(i, cl.kernel_arg_info.ADDRESS_QUALIFIER)
                if qualifier == cl.kernel_arg_address_qualifier.GLOBAL:
                    if words[i] == 0:
                        arguments.append(None)
                        continue
                    res = by_word.get(words[i])
                    if res is None:
                        failures.append(f"{where} ({text}): argument {arg} is word {words[i]:#x}, no resource")
                        return {"name": case["name"], "failures": failures, "dispatches": dispatched}
                    view.buffers[arg] = res
                    arguments.append(res.buffer)
                else:
                    value = np.uint32(words[i])
                    if type_name == "float":
                        value = value.view(np.float32)
                    elif type_name == "int":
                        value = value.view(np.int32)
                    view.scalars[arg] = int(words[i])
                    arguments.append(value)
            check = kernel_checks.CHECKS.get(function)
            if check is not None:
                for arg, res in view.buffers.items():
                    view.before[arg] = res.read(runner)
            if all(global_size):
                kernel(runner.queue, global_size, local, *arguments)
                runner.queue.finish()
            for res in resources.values():
                res.read(runner)
                if not res.guard_intact():
                    failures.append(f"{where} ({text}) wrote past the end of {res.name} ({res.nbytes} bytes)")
            if check is not None:
                for arg, res in view.buffers.items():
                    view.after[arg] = res.host[: res.nbytes].copy()
                for f in check(view):
                    failures.append(f"{where} ({text}): {f}")

    # The operator's result: when every dispatch ran and the case executed it.
    if runnable and any(s["stage"] == "execute" for s in case["stages"]):
        outputs = {desc_of(n): res.read(runner) for n, res in resources.items() if n in OUTPUTS}
        failures += refs.check_operator(case, tensors, outputs, half)
    return {"name": case["name"], "failures": failures, "dispatches": dispatched}
