/*
 * A Kelp convolution is described by a heap object whose pointer sits in the first parameter word
 * of a kind-11 selection. The size helpers derive block counts, the aligned channel count and the
 * input mask's geometry from that object, and KelpFilterIndex places filter elements in the
 * matching weight layout. Creating the kernel turns the selection into an option string, finds or
 * compiles the kernel under that string, and then sets thread groups from the block counts. The
 * selection owns the object until DestroyConvolutionKernelSelection frees it and clears the word.
 */
#include "ml/KelpConvolution.h"

#include "metacommands/MlDebugPrint.h"
#include "core/Exception.h"
#include "ml/ConvolutionOptions.h"
#include "mlss/MlKernelCache.h"

#include <cstring>

namespace VANTO {

namespace {

// The pointer is stored in a single 32-bit parameter word, so this code builds only where pointers
// are 4 bytes.
static_assert(sizeof(KelpConvolutionParams*) == sizeof(std::uint32_t));

// Divisors the selection is to deliver non-zero: 0 counts as 1, so nothing divides by 0.
std::uint64_t Divisor(std::uint64_t v) { return v == 0 ? 1 : v; }
// With a zero alignment the value comes back unchanged, and CeilDiv by zero returns its dividend.
std::uint64_t AlignUp(std::uint64_t v, std::uint64_t to) { return (v + Divisor(to) - 1) / Divisor(to) * Divisor(to); }
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + Divisor(b) - 1) / Divisor(b); }

// The front and back padding of a mask segment.
std::uint64_t SegmentPadding(const KelpConvolutionParams& p) { return 2 * std::uint64_t{p.Pad} + (p.Pad == 0 ? 2 : 0); }

// A missing or zero entry counts as a local size of 1, so LocalSizes may be shorter than three and
// can still be used as a divisor.
std::uint32_t LocalSize(const KelpConvolutionParams& p, std::size_t i)
{
    return i < p.LocalSizes.size() && p.LocalSizes[i] != 0 ? p.LocalSizes[i] : 1;
}

}  // namespace

// The kind is checked first because for other kinds the word is an ordinary parameter and must not
// be read as a pointer. The result is also null for a kind-11 selection whose object has been
// destroyed.
KelpConvolutionParams* KelpParamsOf(const ConvolutionKernelSelection& selection)
{
    if (selection.Kind != ConvolutionAlgorithm::Kelp) {
        return nullptr;
    }
    KelpConvolutionParams* p;
    // The copy goes through memcpy because the storage is an array of integer words, not a pointer
    // object.
    std::memcpy(&p, &selection.Params[0], sizeof p);
    return p;
}

// Only the word is overwritten: the kind is not checked, and an object already held there is not
// freed.
void SetKelpParams(ConvolutionKernelSelection& selection, KelpConvolutionParams* params)
{
    std::memcpy(&selection.Params[0], &params, sizeof params);
}

std::uint64_t GetKelpBlocksX(const KelpConvolutionParams& p) { return CeilDiv(p.OutputWidth, p.BlockWidth); }
std::uint64_t GetKelpBlocksY(const KelpConvolutionParams& p) { return CeilDiv(p.OutputHeight, p.BlockHeight); }
std::uint64_t GetKelpAlignedOutputChannels(const KelpConvolutionParams& p)
{
    return AlignUp(p.OutputChannels, p.OcBlock);
}

// The width is rounded up to whole blocks before padding is added: 30 with BlockWidth 8 and Pad 1
// gives 32 + 2 = 34. Pad 0 gives 34 too, because a segment without padding still gets 2 extra
// entries.
std::uint64_t GetKelpPaddedWidth(const KelpConvolutionParams& p)
{
    return AlignUp(p.InputWidth, p.BlockWidth) + SegmentPadding(p);
}

// The mask is one array with the X segment first and the Y segment after it. Continuing the
// example, a height of 20 with BlockHeight 8 adds 24 + 2, making 60.
std::uint64_t GetKelpMaskSize(const KelpConvolutionParams& p)
{
    return GetKelpPaddedWidth(p) + AlignUp(p.InputHeight, p.BlockHeight) + SegmentPadding(p);
}

// The ends are exclusive and use the real input size, not the rounded one. With the 30 x 20 input
// above and Pad 1, yStart is 34 + 1 = 35 and the result is {60, 1, 31, 35, 55, 0}.
void GetConvolutionBufferOffsets(const KelpConvolutionParams& p, std::uint32_t (&out)[6])
{
    const std::uint64_t yStart = GetKelpPaddedWidth(p) + p.Pad;
    out[0] = static_cast<std::uint32_t>(GetKelpMaskSize(p));
    out[1] = p.Pad;
    out[2] = static_cast<std::uint32_t>(p.InputWidth + p.Pad);
    out[3] = static_cast<std::uint32_t>(yStart);
    out[4] = static_cast<std::uint32_t>(p.InputHeight + yStart);
    out[5] = 0;
}

// Input channels are split into blocks of b, then into groups of n that lie side by side; output
// channels are split into runs of pd. With InputType 1, b = 16, pd = 8, 32 aligned outputs and
// KernelSize 1, element o = 9, i = 5 lands at 1 + 2 * 16 + 1 * 2 + 1 * 128 = 163 past
// WeightOffset.
std::uint64_t KelpFilterIndex(const KelpConvolutionParams& p, std::uint32_t o, std::uint32_t i, std::uint32_t h,
                              std::uint32_t w)
{
    const std::uint64_t k = p.KernelSize, b = Divisor(p.WeightIcBlock), pd = Divisor(p.DpasDepth);
    const std::uint64_t n = p.InputType == 1 ? 2 : 4;   // INT_BLOCK
    const std::uint64_t a = GetKelpAlignedOutputChannels(p);
    const std::uint64_t lanes = Divisor(b / n);
    return p.WeightOffset + i / b * k * k * a * b + h * k * a * b + w * b * a + i % n + i / n % lanes * pd * n +
           o % pd * n + o / pd * b * pd;
}

void CreateKelpConvolutionKernel(Device& device, ConvolutionKernelRecord& convKernel,
                                 const ConvolutionKernelSelection& selection)
{
    const KelpConvolutionParams* p = KelpParamsOf(selection);
    if (p == nullptr) {
        throw Exception(E_INVALIDARG);   // a kind-11 selection always holds its object
    }
    std::string options;
    // The options must be complete before the lookup, since their bytes are part of the cache key
    // together with the source's hash and length. A lookup result of 0 is a miss.
    BuildConvolutionKernelOptions(selection, options);
    const auto keyLength = static_cast<std::uint32_t>(options.size());
    if (LookupMlKernelInCache(device, convKernel.SourceHashLow(), convKernel.SourceHashHigh(), convKernel.sourceLength,
                              options.data(), keyLength, convKernel) == 0) {
        MlDebugPrint("Build Option String for KELP Conv shader= %s", options.c_str());
        CompileAndCacheMlKernel(device, convKernel.SourceHashLow(), convKernel.SourceHashHigh(), convKernel.source,
                                convKernel.sourceLength, convKernel.sourceKind, options, options.data(), keyLength,
                                convKernel);
    }
    // Group counts are blocks divided by local size: an output 64 wide with BlockWidth 8 has 8
    // blocks, so a local size of 4 gives 2 groups.
    convKernel.threadGroupsX = static_cast<std::uint32_t>(GetKelpBlocksX(*p)) / LocalSize(*p, 0);
    convKernel.threadGroupsY = static_cast<std::uint32_t>(GetKelpBlocksY(*p)) / LocalSize(*p, 1);
    const std::uint32_t blocks = static_cast<std::uint32_t>(GetKelpAlignedOutputChannels(*p)) /
                                 static_cast<std::uint32_t>(Divisor(p->OcBlock));
    // Z runs over the channel blocks of the whole batch: 40 channels with OcBlock 16 align to 48,
    // so 3 blocks, and a Batch of 2 makes 6 before the local size divides them.
    convKernel.threadGroupsZ = blocks * p->Batch / LocalSize(*p, 2);
}

// Swapping with an empty temporary releases the memory at once, where clear() may keep the
// capacity.
void DestroyConvolutionKernelParams(KelpConvolutionParams& p)
{
    for (std::string& t : p.texts) {
        std::string().swap(t);
    }
    std::vector<std::uint32_t>().swap(p.ReorderDispatch);
    std::vector<std::uint32_t>().swap(p.GlobalSizes);
    std::vector<std::uint32_t>().swap(p.LocalSizes);
    std::string().swap(p.name);
}

void DestroyConvolutionKernelSelection(ConvolutionKernelSelection& selection)
{
    KelpConvolutionParams* p = KelpParamsOf(selection);
    if (p == nullptr) {
        return;
    }
    p->Options.clear();
    DestroyConvolutionKernelParams(*p);
    delete p;
    // Clearing the word makes a second call return early instead of freeing the object twice. The
    // kind stays as it was.
    SetKelpParams(selection, nullptr);
}

}  // namespace VANTO
