/*
 * Compiles graphics stages that arrive as byte containers in the calling thread's request record,
 * and looks up per-shader overrides by hash. The compile path walks a stage table, checks each
 * container against the record's bounds, hands its program to the adapter's compiler and keeps one
 * word of the result in the link description. If a stage throws, those already built are released
 * before the exception goes on. A forced width found by hash is written into the compute shader's
 * override record.
 */
#include "pipeline/ShaderOverrides.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/DxbcContainer.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/PipelineLinkDescription.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/ShaderObject.h"

#include <array>
#include <cstring>

namespace VANTO {

namespace {

using Compiler = ShaderCompiler<AdapterTraits_Ryl9>;

// A request-built stage: where the record keeps its container, how the compiler makes its record,
// and where the link description takes its results.
struct RequestedStage {
    std::uint32_t containerAt;   // offset, then size
    StageRecordKind record;
    std::uint32_t header;
    // The vertex and pixel calls take one argument fewer than the other three. The lambdas hide
    // that, and capture nothing so that they convert to this plain function pointer.
    std::int32_t (*create)(Compiler&, const void* program, const void* layout, void* record);
    unsigned compilerWord;       // in the link description's order
    StageHashSlot PipelineLinkDescription::*slot;
    std::uint32_t bit;
};

constexpr std::uint8_t kZeroHash[16] = {};

// Rows follow the request's field order, while compilerWord follows another: hull is the fourth
// row but goes to word 1, pixel the second row but goes to word 4.
constexpr RequestedStage kRequestedStages[] = {
    {44, StageRecordKind::Vertex, compiler_record::kLongHeader,
     [](Compiler& c, const void* p, const void* l, void* r) { return c.CreateVertexShader(p, kZeroHash, l, 0, r); }, 0,
     &PipelineLinkDescription::vertexSlot, substituted_stage::kVertex},
    {52, StageRecordKind::Pixel, compiler_record::kShortHeader,
     [](Compiler& c, const void* p, const void* l, void* r) { return c.CreatePixelShader(p, kZeroHash, l, 0, r); }, 4,
     &PipelineLinkDescription::pixelSlot, substituted_stage::kPixel},
    {60, StageRecordKind::Domain, compiler_record::kLongHeader,
     [](Compiler& c, const void* p, const void* l, void* r) { return c.CreateDomainShader(p, kZeroHash, l, 0, 0, r); },
     2, &PipelineLinkDescription::domainSlot, substituted_stage::kDomain},
    {68, StageRecordKind::Hull, compiler_record::kLongHeader,
     [](Compiler& c, const void* p, const void* l, void* r) { return c.CreateHullShader(p, kZeroHash, l, 0, 0, r); }, 1,
     &PipelineLinkDescription::hullSlot, substituted_stage::kHull},
    {76, StageRecordKind::Geometry, compiler_record::kLongHeader,
     [](Compiler& c, const void* p, const void* l, void* r) { return c.CreateGeometryShader(p, kZeroHash, l, 0, 0, r); },
     3, &PipelineLinkDescription::geometrySlot, substituted_stage::kGeometry},
};


// Returns false with nothing written when no graphics request is pending. True means the request
// was handled, even if it gave no stage at all.
bool CompileRequestedStages(Device& device, const RootSignature& root, PipelineLinkDescription& link,
                            std::uint32_t& substituted, bool keepHashes)
{
    const PendingRequest request = PendingThreadRequest();
    if (!IsGraphicsStagesRequest(request)) {
        return false;
    }
    Compiler& compiler = *device.GetAdapter().Compiler();
    // Kept apart from `substituted` until the loop is through, so a refused request adds no bits
    // to the caller's set.
    std::uint32_t created = 0;
    try {
        for (const RequestedStage& stage : kRequestedStages) {
            const std::uint32_t offset = request.U32(stage.containerAt);
            const auto size = static_cast<std::int32_t>(request.U32(stage.containerAt + 4));
            // The size is read as signed, so 0x80000000 and above count as a stage not given, like
            // zero.
            if (offset == 0 || size <= 0) {
                continue;
            }
            // Summed in 64 bits so that a large offset cannot wrap: 0xFFFFFFF0 plus a data start
            // of 32 gives 0x100000010, which the bounds check sees in full, not 16.
            const std::uint64_t at = std::uint64_t(RequestField::Data) + offset;
            // Has to come before the container is parsed, since the parser gets a raw pointer into
            // the record.
            RequireArgument(request.Holds(at, std::uint32_t(size)));
            const DxbcChunk program = ShaderProgramOf(request.record + at, std::uint32_t(size));
            std::array<std::uint8_t, ShaderObject::kLargestRecord> record{};
            InitCompiledStageRecord(stage.record, record.data());
            std::memset(record.data(), 0, TraitsOf(stage.record).size);
            stage.create(compiler, program.data, root.Layout(), record.data());
            link.compilerWords[stage.compilerWord] = ReadAt<std::uint32_t>(record.data(), stage.header);
            if (keepHashes) {
                (link.*stage.slot).programHash = ProgramTokenHash(program);
            }
            // Set last: if the create call or a later step throws, this stage is not in the set
            // handed to the release.
            created |= stage.bit;
        }
    } catch (...) {
        // A request refused part-way: the stages made from it so far would have no one to release their
        // compiler objects (the pipeline's compile never runs).
        try {
            ReleaseSubstitutedStages(compiler, link, created);
        } catch (...) {
            // The refusal stands; a fault in the release costs what the objects held.
        }
        // The inner handler has ended by now, so this rethrows the first exception, not one from
        // the release.
        throw;
    }
    substituted |= created;
    return true;
}

}  // namespace

bool IsGraphicsStagesRequest(const PendingRequest& request)
{
    // The emptiness test comes first, so that the kind is read only from a request that exists.
    return request && (request.Kind() == ThreadRequestKind::ElementLayout ||
                       request.Kind() == ThreadRequestKind::ElementLayoutAlt);
}

bool FindShaderReplacement(const ShaderReplacementTable& table, const ShaderHash128& hash,
                           const std::uint32_t*& replacement)
{
    replacement = nullptr;
    const auto found = table.replacements.find(hash);
    if (found == table.replacements.end()) {
        return false;
    }
    replacement = reinterpret_cast<const std::uint32_t*>(static_cast<std::uintptr_t>(found->second.replacementCode));
    return true;
}

// On a miss `width` keeps its value, so a caller that needs a defined one sets it beforehand.
bool FindForcedSimd(const ShaderSimdOverrideTable& table, const ShaderHash128& hash, std::uint32_t& width)
{
    const auto found = table.overrides.find(hash);
    if (found == table.overrides.end()) {
        return false;
    }
    width = found->second;
    return true;
}

void ForceShaderSimd(Device& device, ShaderObject& compute)
{
    const ShaderSimdOverrideTable& table = device.GetAdapter().AppProfile().shaderSimdOverrides;
    ShaderObject::ComputePart* part = compute.Compute();
    std::uint32_t width = 0;
    if (part == nullptr || !table.enabled || !FindForcedSimd(table, compute.ShaderHash(), width)) {
        return;
    }
    std::memcpy(part->overrides.shaderHash, compute.ShaderHash().bytes.data(), sizeof part->overrides.shaderHash);
    part->overrides.forcedSimdWidth = width;
}

bool CompileRequestedGraphicsStages(Device& device, const RootSignature& root, PipelineLinkDescription& link,
                                    std::uint32_t& substituted)
{
    return CompileRequestedStages(device, root, link, substituted, true);
}

bool CompileRequestedGraphicsStagesWithoutHashes(Device& device, const RootSignature& root,
                                                 PipelineLinkDescription& link, std::uint32_t& substituted)
{
    return CompileRequestedStages(device, root, link, substituted, false);
}

}  // namespace VANTO
