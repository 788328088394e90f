// The kernels of the GEMM, MVN, pooling and LSTM metacommands, and which kernels each kind announces.
#include "metacommands/MetaCommandKernels.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "metacommands/MetaCommandValidation.h"
#include "metacommands/MlDebugPrint.h"
#include "mlss/GemmKernel.h"
#include "mlss/HelperKernels.h"
#include "mlss/MlKernelCache.h"
#include "mlss/MvnKernel.h"
#include "mlss/PoolingKernel.h"

#include <cstring>
#include <string>

namespace VANTO {

namespace {

// Lowest render core family that MVN and LSTM creation accept. The GEMM and pooling functions here
// do not test it.
constexpr std::uint32_t kMinMlRenderCoreFamily = 15;

// Turns a failed check into DXGI_ERROR_UNSUPPORTED, so the creation functions can list their
// preconditions as plain statements and stop at the first that does not hold.
void Require(bool condition)
{
    if (!condition) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

void PrintDispatch(const MlKernelRecord& record)
{
    MlDebugPrint("DispatchParams global TG=[%d,%d,%d]", record.threadGroupsX, record.threadGroupsY,
                 record.threadGroupsZ);
    MlDebugPrint("CompileOutput Shader Hash=%X", record.SourceHashLow());
}

bool Managed(const TensorDesc& t) { return t.Flags == kTensorFlagManaged; }

// Decides both whether the copy kernel is built and whether it is announced. The two places must
// keep using the same test, or a record that was never built would be announced. C is optional, so
// its flags count only when it is present.
bool GemmHasManagedOperand(const GemmDesc& d)
{
    return Managed(d.ADesc) || Managed(d.BDesc) || (d.CDesc.IsNull == 0 && Managed(d.CDesc));
}

// Views the caller's block in place, without a copy or a check for null or size. The pointer must
// lead to a complete Block and stay valid while the reference is used.
template <typename Block>
const Block& BlockOf(const void* params)
{
    return *static_cast<const Block*>(params);
}

}  // namespace

// ---- GEMM ----

void CreateGemmMetaCommandKernels(GemmMetaCommand& m)
{
    Device& device = *m.device;
    GemmKernelSelection selection;
    // Fills the kernel record, the selection the option string is built from, and the flag for
    // swapped operands. A result of 0 means no kernel fits the description.
    if (CreateGemmKernel(m.Desc, m.GemmKernel, selection, m.GemmOperandsSwapped, 0) == 0) {
        MlDebugPrint("No Shader code available");
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    // The whole description is the cache key, so any differing byte in it gives another key. The
    // lambda borrows the local selection and must not be kept beyond this call.
    LookUpOrCompileMlKernel(device, m.GemmKernel, &m.Desc, sizeof m.Desc, [&](std::string& options) {
        BuildGemmKernelOptions(selection, options);
        MlDebugPrint("Build Option String for GEMM shader= %s", options);
    });
    PrintDispatch(m.GemmKernel);

    // One copy kernel serves A, B and C, with its source chosen from A's description even if only
    // B or C is managed. This look-up takes its option string ready made and no description as
    // key.
    if (GemmHasManagedOperand(m.Desc)) {
        std::string options;
        if (SetCopyKernelSource(m.Desc.ADesc, m.GemmCopyKernel, options) != 0) {
            LookUpOrCompileMlKernel(device, m.GemmCopyKernel, options);
        }
    }
}

void AnnounceGemmKernels(GemmMetaCommand& m)
{
    // Runs after creation, since it hands on the records built there.
    if (GemmHasManagedOperand(m.Desc)) {
        PrepareAndAnnounceKernels(m, {&m.GemmKernel, &m.GemmCopyKernel});
    } else {
        PrepareAndAnnounceKernels(m, {&m.GemmKernel});
    }
}

// ---- Mean-variance normalization ----

void CreateMvnMetaCommandKernels(MvnMetaCommand& m, const void* params)
{
    // The stride checks read the caller's block directly. Everything after CopyMvnDesc works on
    // m.Desc, which is also the cache key. An absent scale or bias skips its stride check.
    const MvnDesc& block = BlockOf<MvnDesc>(params);
    Require(block.InputDesc.CheckStrides() && block.OutputDesc.CheckStrides());
    Require(block.ScaleDesc.IsNull != 0 || block.ScaleDesc.CheckStrides());
    Require(block.BiasDesc.IsNull != 0 || block.BiasDesc.CheckStrides());
    CopyMvnDesc(m.Desc, params);
    const Adapter& adapter = m.device->GetAdapter();
    // The cast keeps the comparison signed. Against an unsigned 15, a negative family would
    // convert to a huge value and pass.
    Require(RenderCoreFamilyOf(adapter) >= std::int32_t(kMinMlRenderCoreFamily) && MvnOffered(adapter));
    ValidateMvnDesc(m.Desc);
    MvnCreatorOutput output;
    Require(CreateMvnKernel(m.Desc, m.MvnKernel, output, adapter) == 1);
    LookUpOrCompileMlKernel(*m.device, m.MvnKernel, &m.Desc, sizeof m.Desc,
                            [&](std::string& options) { BuildMvnKernelOptions(output, options); });
    PrepareAndAnnounceKernels(m, {&m.MvnKernel});
}

// ---- Pooling ----

void CreatePoolingMetaCommandKernels(PoolingMetaCommand& m)
{
    PoolingCreatorOutput output;
    Require(CreatePoolingKernel(m.Desc, m.PoolingKernel, output, m.device->GetAdapter()) != 0);
    // Status 2 ends creation without a look-up or compile, and PoolingKernelForm records that
    // outcome in the object.
    if (output.status == 2) {
        m.PoolingKernelForm = 2;
        return;
    }
    LookUpOrCompileMlKernel(*m.device, m.PoolingKernel, &m.Desc, sizeof m.Desc,
                            [&](std::string& options) { BuildPoolingKernelOptions(output, options); });
}

// Kept apart from creation, unlike MVN and LSTM, whose creation functions announce at their end.
void AnnouncePoolingKernels(PoolingMetaCommand& m) { PrepareAndAnnounceKernels(m, {&m.PoolingKernel}); }

// ---- LSTM ----

LstmEltKeyData BuildLstmEltKeyData(const LstmKernelDesc& copy)
{
    const LstmDesc& d = copy.desc;
    const LstmAttributes& a = d.Attributes;
    LstmEltKeyData key;
    // The key is handed to the cache as raw bytes, so the reserved fields must hold a fixed value
    // too. Without the memset, equal descriptions could yield different keys.
    std::memset(&key, 0, sizeof key);
    key.InputDesc = d.InputDesc;
    key.HiddenInitDesc = d.HiddenInitDesc;
    key.CellMemInitDesc = d.CellMemInitDesc;
    key.SingleOutputDesc = d.SingleOutputDesc;
    key.SequenceOutputDesc = d.SequenceOutputDesc;
    key.CellSingleOutputDesc = d.CellSingleOutputDesc;
    key.Precision = a.Precision;
    // The reverse pass of a bidirectional LSTM takes activations 3 to 5.
    if (copy.reversePass == 1 && a.Direction == 2) {
        // With Direction 2 the array holds both passes: 0 to 2 forward, 3 to 5 reverse. With
        // Direction 1 the single reverse pass falls to the next branch and takes 0 to 2.
        std::memcpy(key.Activation, a.Activation + 3, sizeof key.Activation);
    } else if (copy.reversePass == 0 || copy.reversePass == 1) {
        std::memcpy(key.Activation, a.Activation, sizeof key.Activation);
    }
    // An unused threshold must not split the cache: with UseClipThreshold 0, thresholds of 0.5 and
    // 0.9 both enter the key as 0.
    key.ClipThreshold = a.UseClipThreshold == 1 ? a.ClipThreshold : 0.0f;
    key.UseClipThreshold = a.UseClipThreshold;
    key.CoupleInputForget = a.CoupleInputForget;
    key.BindFlags = a.BindFlags;
    key.reversePass = copy.reversePass;
    key.Direction = a.Direction;
    key.firstStep = copy.firstStep;
    return key;
}

void BuildLstmGemmKernel(LstmMetaCommand& m, LstmKernelDesc& copy, MlKernelRecord& record, LstmCreatorOutput& output)
{
    if (CreateLstmGemmKernel(copy, record, output) == 0) {
        MlDebugPrint("Invalid Parameter");
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    // The key is the whole copy including firstStep, so the first-step and later-step kernels of
    // one description get different keys.
    if (LookUpOrCompileMlKernel(*m.device, record, &copy, sizeof copy, [&](std::string& options) {
            BuildLstmKernelOptions(output, options);
            MlDebugPrint("Build Option String for LstmGemm shader= %s", options);
        })) {
        PrintDispatch(record);
    }
}

void BuildLstmEltKernel(LstmMetaCommand& m, LstmKernelDesc& copy, MlKernelRecord& record, LstmCreatorOutput& output)
{
    if (CreateLstmEltKernel(copy, record, output) == 0) {
        MlDebugPrint("Invalid Parameter");
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    // Narrower than the GEMM kernel's key: descriptions that differ only in fields left out of it
    // share one element-wise kernel.
    const LstmEltKeyData key = BuildLstmEltKeyData(copy);
    if (LookUpOrCompileMlKernel(*m.device, record, &key, sizeof key, [&](std::string& options) {
            BuildLstmKernelOptions(output, options);
            MlDebugPrint("Build Option String for EtlGemm shader= %s", options);
        })) {
        PrintDispatch(record);
    }
}

void CreateLstmMetaCommandKernels(LstmMetaCommand& m, const void* params)
{
    const LstmDesc& block = BlockOf<LstmDesc>(params);
    Require(block.InputDesc.CheckStrides() && block.SequenceOutputDesc.CheckStrides());
    // Two copies of the same block, differing only in firstStep. Validating the first therefore
    // covers both.
    CopyLstmDesc(m.LstmFirstStepDesc.desc, params);
    CopyLstmDesc(m.LstmLaterStepDesc.desc, params);
    m.LstmFirstStepDesc.firstStep = 1;
    m.LstmLaterStepDesc.firstStep = 0;
    m.LstmFirstStepDesc.reversePass = 0;
    m.LstmLaterStepDesc.reversePass = 0;
    Require(RenderCoreFamilyOf(m.device->GetAdapter()) >= std::int32_t(kMinMlRenderCoreFamily));
    ValidateLstmDesc(m.LstmFirstStepDesc.desc);
    ValidateLstmCounts(m.LstmFirstStepDesc.desc);

    LstmCreatorOutput first;
    LstmCreatorOutput later;
    BuildLstmGemmKernel(m, m.LstmFirstStepDesc, m.LstmFirstGemmKernel, first);
    BuildLstmGemmKernel(m, m.LstmLaterStepDesc, m.LstmLaterGemmKernel, later);
    const std::uint64_t direction = m.LstmFirstStepDesc.desc.Attributes.Direction;
    // Direction 0 builds the forward pair, 1 the backward pair and 2 both, which makes six kernels
    // with the two GEMM ones.
    if (direction == 0 || direction == 2) {
        BuildLstmEltKernel(m, m.LstmFirstStepDesc, m.LstmFirstEltForwardKernel, first);
        BuildLstmEltKernel(m, m.LstmLaterStepDesc, m.LstmLaterEltForwardKernel, later);
    }
    if (direction == 1 || direction == 2) {
        // Set only after the GEMM and forward builds, because reversePass enters their keys. Set
        // earlier with Direction 2, it would give the forward kernels activations 3 to 5.
        m.LstmFirstStepDesc.reversePass = 1;
        m.LstmLaterStepDesc.reversePass = 1;
        BuildLstmEltKernel(m, m.LstmFirstStepDesc, m.LstmFirstEltBackwardKernel, first);
        BuildLstmEltKernel(m, m.LstmLaterStepDesc, m.LstmLaterEltBackwardKernel, later);
    }
    // The list is fixed, so with Direction 0 or 1 it includes two records that no build has
    // filled.
    PrepareAndAnnounceKernels(m, {&m.LstmFirstGemmKernel, &m.LstmLaterGemmKernel, &m.LstmFirstEltForwardKernel,
                                  &m.LstmLaterEltForwardKernel, &m.LstmFirstEltBackwardKernel,
                                  &m.LstmLaterEltBackwardKernel});
}

// ---- Convolution ----

void AnnounceConvolutionKernels(ConvolutionMetaCommand& m)
{
    const ConvolutionKernelRecord& conv = m.ConvKernel;
    const ConvolutionDesc& d = m.Desc;
    const bool copy = ConvolutionNeedsCopyKernel(m);
    // The two input transforms exclude each other, so at most six of the seven slots are filled.
    MlKernelRecord* records[7] = {};
    unsigned n = 0;
    records[n++] = &m.ConvKernel;
    if (conv.inputTransformKind == 1) {
        records[n++] = &m.Expand2ColKernel;
    } else if (conv.inputTransformKind == 2) {
        records[n++] = &m.PaddingKernel;
    }
    if (conv.reorderKind != 0) {
        records[n++] = &m.ReorderKernel;
    }
    // Can accompany the reorder kernel: a filter that is reordered does not stop a managed bias
    // from needing the copy.
    if (copy) {
        records[n++] = &m.CopyKernel;
    }
    if (d.MaskRequired != 0) {
        records[n++] = &m.MaskKernel;
    }
    if (d.WinogradParamsRequired != 0) {
        records[n++] = &m.WinogradParamsKernel;
    }
    for (unsigned i = 0; i < n; ++i) {
        PrepareAndAnnounceKernels(m, {records[i]});
    }
}

}  // namespace VANTO
