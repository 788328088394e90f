// What the GEMM kernels run. Soft rules only mark the description and let the evaluation go on, so
// one description can print several texts; hard rules throw at once, so an empty tensor found after
// a soft rule fired still gives E_INVALIDARG. The query form runs the same rule body on its tensors.
#include "metacommands/MetaCommandValidation.h"

#include <iterator>

namespace VANTO {

namespace {

// The numeric values are also the indices into kTransformNames, so a change here needs the same
// change in that table.
constexpr std::uint64_t kNoTransform = 0;
constexpr std::uint64_t kTranspose = 1;

// Dimensions of a four-dimensional operand: H rows, W columns; 0 and 1 are batch dimensions.
constexpr unsigned kH = 2;
// W is the innermost dimension of a four-dimensional tensor, which is why the packing rule below
// reads its stride at this index.
constexpr unsigned kW = 3;

// In each of these tables a code is an index and the last entry is the fallback for codes without
// a name. A new name goes in front of the last entry, at the index equal to its code.
constexpr const char* kDataTypeNames[] = {"FLOAT32", "FLOAT16", "UINT32", "unknown"};
constexpr const char* kPrecisionNames[] = {"FLOAT32", "FLOAT16", "unknown"};
constexpr const char* kTransformNames[] = {"MATRIX_TRANSFORM_NONE", "MATRIX_TRANSFORM_TRANSPOSE", "Invalid"};
constexpr const char* kLayoutNames[] = {"NCHW", "NHCW", "NHWC", "Invalid"};

// The array is taken by reference so that N is its real length. For kPrecisionNames N is 3: code 1
// gives "FLOAT16", while 2 and everything above it give entry 2, "unknown". The code is unsigned,
// so no value can index outside the table.
template <std::size_t N>
std::string NameOf(const char* const (&names)[N], std::uint64_t code)
{
    return names[code < N - 1 ? code : N - 1];
}

// A row of height 1 is always a vector, a column of width 1 a matrix only untransposed; B the other
// way round.
bool IsMatrixA(const TensorDesc& a, const GemmAttributes& attr)
{
    // With H 5 and W 1 this is true untransposed and false transposed, where the product sees a
    // single row of 5. Any transform code other than 0 counts as transposed here.
    return a.Size[kH] != 1 && (a.Size[kW] != 1 || attr.ATransform == kNoTransform);
}

bool IsMatrixB(const TensorDesc& b, const GemmAttributes& attr)
{
    // With H 1 and W 5 this is true untransposed and false transposed; W 1 is false under either
    // transform.
    return b.Size[kW] != 1 && (b.Size[kH] != 1 || attr.BTransform == kNoTransform);
}

// Collects failures for one validation pass. Nothing but ThrowIfAnyFailed acts on the flag, so a
// function that creates one has to end with that call or its soft rules have no effect.
class SoftRules {
public:
    template <typename... V>
    void Fail(std::string text, const V&... values)
    {
        MlDebugPrint(std::move(text), values...);
        failed_ = true;
    }
    // For a rule without a text: the description is refused just the same, but nothing is printed
    // for it.
    void Fail() { failed_ = true; }
    void ThrowIfAnyFailed() const
    {
        // One failure or several give the same single error; only the printed texts tell them
        // apart.
        if (failed_) {
            Throw(DXGI_ERROR_UNSUPPORTED);
        }
    }

private:
    // Goes from false to true and is never reset, so a later rule that passes cannot undo an
    // earlier failure.
    bool failed_ = false;
};

// Rules on the pairing of transforms with matrix or vector operands. They depend on the shapes as
// classified by IsMatrixA and IsMatrixB, not on the raw sizes. A precision other than the two
// named meets no rule here.
void CheckTransforms(const GemmAttributes& attr, bool matrixA, bool matrixB, bool cPresent, SoftRules& soft)
{
    const std::uint64_t at = attr.ATransform;
    const std::uint64_t bt = attr.BTransform;
    if (attr.Precision == MlDataType::Float16) {
        // Two half-precision matrices pass only with both transforms 0 and C present. With a
        // vector on either side, C may be absent and the rules below decide about the transforms.
        if (matrixA && matrixB && (at != kNoTransform || bt != kNoTransform || !cPresent)) {
            soft.Fail("GEMM just supports NN & C != null for fp16. Attributes.ATransform = %s, "
                      "Attributes.BTransform = %s",
                      GetMatrixTransformName(at), GetMatrixTransformName(bt));
        }
        // These rules overlap the one above on purpose of no early exit: two matrices with A
        // transposed and B not print the text above and both texts below, and also trip the rule
        // without a text.
        if (at == kTranspose || bt == kTranspose) {
            if (matrixA && matrixB) {
                soft.Fail("GEMM just supports NN for fp16. isMatrixA = %d, isMatrixB = %d", matrixA, matrixB);
            }
            // Since one of the two is a transpose, B not being one means A is. This refuses a
            // transposed A with an untransposed matrix B even when A is a vector.
            if (matrixB && bt != kTranspose) {
                soft.Fail("BTransform is not a transpose. isMatrixB = %d, Attributes.BTransform = %s", matrixB,
                          GetMatrixTransformName(bt));
            }
            // Where B is a vector, this is the only rule here that stops a transposed matrix A.
            if (matrixA && at == kTranspose) {
                soft.Fail();   // no transposed A matrix in half precision
            }
        }
    } else if (attr.Precision == MlDataType::Float32) {
        // In full precision only this pairing of two matrices is refused; a transposed A passes
        // with B either way.
        if (at == kNoTransform && bt == kTranspose && matrixA && matrixB) {
            soft.Fail("GEMM Fp32 does not supported NT since slm is not supported. Attributes.ATransform = %s, "
                      "Attributes.BTransform = %s, isMatrixA = %d, isMatrixB = %d",
                      GetMatrixTransformName(at), GetMatrixTransformName(bt), matrixA, matrixB);
        }
    }
}

}  // namespace

// These four accept any 64-bit code, so a refusal text can print a field whose value is itself out
// of range.
std::string GetTensorDataTypeName(std::uint64_t dataType) { return NameOf(kDataTypeNames, dataType); }
std::string GetPrecisionName(std::uint64_t precision) { return NameOf(kPrecisionNames, precision); }
std::string GetMatrixTransformName(std::uint64_t transform) { return NameOf(kTransformNames, transform); }
std::string GetTensorLayoutName(std::uint64_t layout) { return NameOf(kLayoutNames, layout); }

// Returns nothing: an unsupported activation leaves through RefuseRule, and a normal return means
// that it passed.
void IsActivationSupported(const GemmAttributes& attributes)
{
    const ActivationDesc& activation = attributes.Activation;
    if (!PassesActivationRule(activation)) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported activation function.Desc.Activation.Function=%s, Softplus.steepness=%f. (Not "
                   "supported:: SOFTMAX=13, LOG_SOFTMAX=6, HARDMAX=1, SOFTPLUS=14)",
                   GetActivationFunctionName(activation.Function), activation.Params.first);
    }
}

// The rule body shared by ValidateGemmArgs and ValidateGemmDesc. A normal return is the only sign
// of support. It reads no strides itself; those are left to ValidateGemmDesc.
void CheckGemmKernelSupport(const TensorDesc& a, const TensorDesc& b, const OptionalTensorDesc& c,
                            const TensorDesc& output, const GemmAttributes& attr)
{
    // Comes before the soft rules, so an unsupported activation is refused before any of their
    // texts is printed.
    IsActivationSupported(attr);
    const bool matrixA = IsMatrixA(a, attr);
    const bool matrixB = IsMatrixB(b, attr);
    const bool cPresent = c.IsNull == 0;
    SoftRules soft;
    CheckTransforms(attr, matrixA, matrixB, cPresent, soft);

    // A transposed B of H 5 and W 1 is a vector whose H is above 1, so it fails; H 1 and W 5 is a
    // vector too and passes.
    if (!matrixB && ((attr.BTransform == kNoTransform && b.Size[kW] > 1) ||
                     (attr.BTransform == kTranspose && b.Size[kH] > 1))) {
        soft.Fail("B is a vector and it is not packed, so not supporting. Attributes.BTransform = %s, "
                  "BDesc.Size[ META_COMMAND_TENSOR_4D_W ] = %d, BDesc.Size[ META_COMMAND_TENSOR_4D_H ] = %d",
                  GetMatrixTransformName(attr.BTransform), b.Size[kW], b.Size[kH]);
    }

    // Precision and data type codes can be compared directly because FLOAT32 is 0 and FLOAT16 is 1
    // in both numberings. An absent C is left out of the comparison, though its type is still
    // printed.
    const std::uint64_t p = attr.Precision;
    if (a.DataType != p || b.DataType != p || output.DataType != p || (cPresent && c.DataType != p)) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "DataType and precision mismatch, not supporting. Attributes.Precision = %s, ADesc.DataType = %s, "
                   "BDesc.DataType = %s, CDesc.IsNull = %d, CDesc.DataType = %s, OutputDesc.DataType = %s",
                   GetPrecisionName(p), GetTensorDataTypeName(a.DataType), GetTensorDataTypeName(b.DataType), c.IsNull,
                   GetTensorDataTypeName(c.DataType), GetTensorDataTypeName(output.DataType));
    }
    // C is missing here because it may be broadcast under the condition of the next rule.
    if (a.IsBroadcasted() || b.IsBroadcasted() || output.IsBroadcasted()) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Broadcasting not supported. ADesc.IsBroadcasted() = %d, Desc.IsBroadcasted() = %d, "
                   "OutputDesc.IsBroadcasted() = %d",
                   a.IsBroadcasted(), b.IsBroadcasted(), output.IsBroadcasted());
    }
    if (cPresent && c.IsBroadcasted() && (attr.ATransform != kNoTransform || attr.BTransform != kNoTransform)) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Not a NN case, so not supporting. CDesc.IsNull = %d, CDesc.IsBroadcasted() = %d, "
                   "Attributes.ATransform = %s, Attributes.BTransform = %s",
                   c.IsNull, c.IsBroadcasted(), GetMatrixTransformName(attr.ATransform),
                   GetMatrixTransformName(attr.BTransform));
    }
    // Has to come before the batch loop, which takes its bound from A's count but indexes the
    // other tensors with it as well.
    if (a.DimensionCount != 4 || b.DimensionCount != 4 || output.DimensionCount != 4 ||
        (cPresent && c.DimensionCount != 4)) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Non-supported dimension count. ADesc.DimensionCount = %d, BDesc.DimensionCount = %d, "
                   "OutputDesc.DimensionCount = %d, CDesc.IsNull = %d, CDesc.DimensionCount = %d",
                   a.DimensionCount, b.DimensionCount, output.DimensionCount, c.IsNull, c.DimensionCount);
    }
    // An equality test, not a bit test. It concerns the output alone; managed inputs are not
    // refused here.
    if (output.Flags == kTensorFlagManaged) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Data managed for output, so not supporting. OutputDesc.Flags = TENSOR_FLAG_DATA_MANAGED");
    }
    // The last hard rule, so an empty tensor that also has a wrong data type or dimension count
    // gets DXGI_ERROR_UNSUPPORTED from above. Until here a size of 0 counts as "not 1" and makes
    // an operand look like a matrix.
    if (a.GetNumElements() == 0 || b.GetNumElements() == 0 || output.GetNumElements() == 0 ||
        (cPresent && c.GetNumElements() == 0)) {
        RefuseRule(E_INVALIDARG,
                   "Number of elements is 0 for one or more arguments, so not supporting. ADesc.GetNumElements() = "
                   "%d, BDesc.GetNumElements() = %d, CDesc.IsNull = %d, CDesc.GetNumElements() = %d, "
                   "OutputDesc.GetNumElements() = %d",
                   a.GetNumElements(), b.GetNumElements(), c.IsNull, c.GetNumElements(), output.GetNumElements());
    }

    // A vector times a transposed matrix takes batches; every other case only one. Four dimensions here.
    const bool vectorTimesTransposed =
        !matrixA && matrixB && attr.ATransform == kNoTransform && attr.BTransform == kTranspose;
    // For example, A of 3x1x1x8 and a transposed B of 3x1x4x8 skip the loop, so the batch of 3 is
    // accepted. With A of 3x1x2x8, a matrix, the loop fails at i = 0.
    if (!vectorTimesTransposed) {
        // With four dimensions i takes 0 and 1. Adding 2 on the left keeps the unsigned arithmetic
        // from wrapping, and a description with both batch dimensions above 1 prints two texts.
        for (std::uint64_t i = 0; i + 2 < a.DimensionCount; ++i) {
            if (a.Size[i] != 1 || b.Size[i] != 1 || output.Size[i] != 1 || (cPresent && c.Size[i] != 1)) {
                soft.Fail("Multiple batch not supported. ADesc.Size[ i ] = %d, BDesc.Size[ i ] = %d, CDesc.IsNull = "
                          "%d, CDesc.Size[ i ] = %d, OutputDesc.Size[ i ] = %d",
                          a.Size[i], b.Size[i], c.IsNull, c.Size[i], output.Size[i]);
            }
        }
    }
    // Has to stay behind the last soft rule; a failure recorded after it would be lost with the
    // local object.
    soft.ThrowIfAnyFailed();
}

void ValidateGemmArgs(const GemmQueryInput& query)
{
    // The conversion is what lets a query share the rule body. The stride rules of
    // ValidateGemmDesc are not applied to it.
    const GemmDesc d = ToCreationDesc(query);
    CheckGemmKernelSupport(d.ADesc, d.BDesc, d.CDesc, d.OutputDesc, d.Attributes);
}

namespace {

// The innermost dimension is packed: a size above 1 needs stride 1, a size of 1 at most 1.
bool InnermostPacked(const TensorDesc& t)
{
    const std::uint64_t size = t.Size[kW];
    const std::uint64_t stride = t.Stride[kW];
    // Size 8 passes with stride 1 but not with 0 or 2; size 1 passes with stride 0 or 1 but not
    // with 8.
    return size > 1 ? stride == 1 : size == 0 || stride <= 1;
}

// Looks at one vector at most: when both operands are vectors, only B is examined.
void CheckVectorPacking(const GemmDesc& desc, bool matrixA, bool matrixB, SoftRules& soft)
{
    const TensorDesc& a = desc.ADesc;
    const TensorDesc& b = desc.BDesc;
    const GemmAttributes& attr = desc.Attributes;
    if (!matrixB) {
        // The stride counts even where the size is 1, so an untransposed B of W 1 with W stride 2
        // fails.
        if ((attr.BTransform == kNoTransform && (b.Size[kW] > 1 || b.Stride[kW] > 1)) ||
            (attr.BTransform == kTranspose && (b.Size[kH] > 1 || b.Stride[kH] > 1))) {
            soft.Fail("B is a vector and it is not packed, so not supporting. Desc.Attributes.BTransform = %s, "
                      "Desc.BDesc.Size[ META_COMMAND_TENSOR_4D_W ] = %d, Desc.BDesc.Stride[ META_COMMAND_TENSOR_4D_W ] "
                      "= %d, Desc.BDesc.Size[ META_COMMAND_TENSOR_4D_H ] = %d, Desc.BDesc.Stride[ "
                      "META_COMMAND_TENSOR_4D_H ] = %d",
                      GetMatrixTransformName(attr.BTransform), b.Size[kW], b.Stride[kW], b.Size[kH], b.Stride[kH]);
        }
    } else if (!matrixA) {
        // An untransposed vector A runs along W, a transposed one along H, hence the different
        // stride in each branch. A stride of 0 passes both.
        if (attr.ATransform == kNoTransform) {
            if (a.Stride[kW] > 1) {
                soft.Fail("A is a vector and it is not packed, so not supporting. Desc.Attributes.ATransform = %s, "
                          "Desc.ADesc.Stride[ META_COMMAND_TENSOR_4D_W ] = %d",
                          GetMatrixTransformName(attr.ATransform), a.Stride[kW]);
            }
        } else if (a.Stride[kH] > 1) {
            soft.Fail("A is a vector and it is not packed, so not supporting. Desc.Attributes.ATransform = %s, "
                      "Desc.ADesc.Stride[ META_COMMAND_TENSOR_4D_H ] = %d",
                      GetMatrixTransformName(attr.ATransform), a.Stride[kH]);
        }
    }
}

}  // namespace

// The rules only a creation description, which carries strides, can answer. CheckGemmKernelSupport
// has made every operand four-dimensional.
void ValidateGemmDesc(const GemmDesc& desc)
{
    const TensorDesc& a = desc.ADesc;
    const TensorDesc& b = desc.BDesc;
    const OptionalTensorDesc& c = desc.CDesc;
    const TensorDesc& out = desc.OutputDesc;
    // Throws for any failure, soft ones included, so a description refused there prints none of
    // the texts below.
    CheckGemmKernelSupport(a, b, c, out, desc.Attributes);
    const bool cPresent = c.IsNull == 0;
    SoftRules soft;

    const bool nchw = a.GetLayout() == TensorLayout::NCHW && b.GetLayout() == TensorLayout::NCHW &&
                      out.GetLayout() == TensorLayout::NCHW && (!cPresent || c.IsNCHWLayout());
    // The three rules form a chain and print one text at most: packing is examined only for NCHW
    // tensors, and C's packing only once A, B and the output are packed.
    if (!nchw) {
        soft.Fail("Not NCHW, so not supporting. Desc.ADesc.GetLayout() = %s, Desc.BDesc.GetLayout() = %s, "
                  "Desc.CDesc.IsNull = %d, Desc.CDesc.IsNCHWLayout() = %d, Desc.OutputDesc.GetLayout() = %s",
                  GetTensorLayoutName(a.GetLayout()), GetTensorLayoutName(b.GetLayout()), c.IsNull, c.IsNCHWLayout(),
                  GetTensorLayoutName(out.GetLayout()));
    } else if (!InnermostPacked(a) || !InnermostPacked(b) || !InnermostPacked(out)) {
        soft.Fail("The case that Stride of W is greater than 1 is not supported. Desc.ADesc.Size[ "
                  "Desc.ADesc.DimensionCount - 1 ]  = %d, Desc.ADesc.Stride[ Desc.ADesc.DimensionCount - 1 ] = %d, "
                  "Desc.BDesc.Size[ Desc.BDesc.DimensionCount - 1 ] = %d, Desc.BDesc.Stride[ "
                  "Desc.BDesc.DimensionCount - 1 ] = %d",
                  a.Size[kW], a.Stride[kW], b.Size[kW], b.Stride[kW]);
    } else if (cPresent && !c.IsBroadcasted() && !InnermostPacked(c)) {
        // A broadcast C is exempt from packing. It can get this far only if neither operand is
        // transposed.
        soft.Fail("Non-supported parameter. Desc.CDesc.IsNull = %d, Desc.CDesc.IsBroadcasted() = %d, "
                  "Desc.CDesc.Size[ Desc.CDesc.DimensionCount - 1 ] = %d, Desc.CDesc.Stride[ "
                  "Desc.CDesc.DimensionCount - 1 ] = %d",
                  c.IsNull, c.IsBroadcasted(), c.Size[kW], c.Stride[kW]);
    }
    // Runs whatever the chain above found, so a description can print a vector text on top of a
    // layout or packing text.
    CheckVectorPacking(desc, IsMatrixA(a, desc.Attributes), IsMatrixB(b, desc.Attributes), soft);
    soft.ThrowIfAnyFailed();
}

}  // namespace VANTO
