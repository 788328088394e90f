/*
 * Holds a fixed table of built-in kernels and fills a registry from it, keyed by kernel id. For a
 * given adapter and context the build walks the table once, drops the rows that the hardware
 * generation or a forced kernel id rules out, makes a record for each remaining row and moves it
 * into its place. The shared registry is created empty on first use, so it has to be built before
 * a kernel can be found in it.
 */
#include "mlss/KernelRegistry.h"

#include "metacommands/MetaCommandValidation.h"
#include "mlss/KernelTexts.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace MLSS {

namespace {

// One table row; everything but forcible ends up in the kernel's registry record. sourceLength is
// also handed to the look-up of the embedded text, so it has to go with the text of that id.
struct BuiltInKernel {
    std::uint32_t id;
    const char* name;
    const char* entry;
    std::uint32_t sourceLength;
    std::uint64_t sourceHash;
    std::uint32_t minRenderCoreFamily;
    bool forcible;   // the context's forced kernel id applies
    std::uint8_t capabilities[16];
};

// Sixteen bytes of 0xFF, the length of the capabilities array. The rows that use it are the ones
// with forcible false, ids 20 to 27.
#define MLSS_ALL_FF {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}

// In registration order (ascending ids).
constexpr BuiltInKernel kBuiltInKernels[] = {
    {1, "Convolution_gpu_bfyx_os_iyx_osv16", "convolution_gpu_bfyx_os_iyx_osv16", 39820, 0xDF5FBDD33C378FEAull, 12, true,
     {0x00, 0x1F, 0x1F, 0x00, 0x01, 0xFF, 0xFF, 0x03, 0x03, 0x03, 0x03, 0x03, 0xB6, 0x6D, 0x19, 0x00}},
    {2, "Convolution_gpu_bfyx_gemm_like", "convolution_f32", 70202, 0xDFDDDBDEE8D032A2ull, 15, true,
     {0x00, 0x1F, 0x00, 0x00, 0x01, 0xFF, 0x01, 0x03, 0x01, 0x01, 0x01, 0x01, 0x26, 0x6C, 0x09, 0x00}},
    {3, "Convolution_gpu_bfyx_gemm_like_fp16", "convolution_f16", 48992, 0xFC63F7FF3C164658ull, 15, true,
     {0x00, 0x1B, 0x00, 0x00, 0x01, 0xFF, 0x01, 0x03, 0x02, 0x02, 0x02, 0x02, 0x26, 0x6C, 0x11, 0x00}},
    {4, "Convolution_gpu_fused_winograd_2x3", "fused_winograd_conv_2x3", 26450, 0xCA3FED7CB9708BCAull, 15, true,
     {0x00, 0x1B, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x03, 0x01, 0x01, 0x01, 0x01, 0x06, 0x6C, 0x08, 0x00}},
    {5, "Convolution_gpu_fused_winograd_6x3_simd8", "fused_winograd_conv_6x3", 41738, 0xCE4FFDD72605ADBAull, 15, true,
     {0x00, 0x1B, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x03, 0x01, 0x01, 0x01, 0x01, 0x06, 0x6C, 0x08, 0x00}},
    {7, "GemmGenericNN", "orvexblas_gemm_buffer_NN", 21337, 0xFFFC39A210243136ull, 12, true,
     {0x00, 0x00, 0x10, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xF4, 0x01, 0x00, 0x00}},
    {8, "GemmGenericNNsp", "orvexblas_gemm_buffer_NNsp", 13933, 0xFF3D1D6FDDF40A1Dull, 12, true,
     {0x00, 0x00, 0x10, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xF4, 0x01, 0x00, 0x00}},
    {9, "GemmGenericNT", "orvexblas_gemm_buffer_NT", 19141, 0xDDFD3F3A0D3CC042ull, 15, true,
     {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xF6, 0x01, 0x00, 0x00}},
    {10, "GemmGenericTN", "orvexblas_gemm_buffer_TN", 18720, 0xF67FCDCFA9421C0Bull, 12, true,
     {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xF5, 0x01, 0x00, 0x00}},
    {11, "GemmGenericTT", "orvexblas_gemm_buffer_TT", 20695, 0xFC3AF7CFD8786FECull, 12, true,
     {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xF3, 0x01, 0x00, 0x00}},
    {12, "GemmGenericNN_4x4x8_hhx", "GemmGenericNN_4x4x8_hhx", 24210, 0xEFCBDFDEA5730C87ull, 12, true,
     {0x00, 0x00, 0x10, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x02, 0xF4, 0x02, 0x00, 0x00}},
    {13, "Gemm_NN_1x16_ffx", "gemm_NN_1x16_ffx", 20352, 0xFC127AE95847AD72ull, 12, true,
     {0x00, 0x00, 0x10, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xF4, 0x01, 0x00, 0x00}},
    {14, "Gemm_NN_2x16_ff", "gemm_NN_2x16_ff", 17249, 0xFF2FFE3F7AB685C3ull, 12, true,
     {0x00, 0x00, 0x10, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xF4, 0x01, 0x00, 0x00}},
    {15, "Gemm_NN_2x16x4_ff", "gemm_NN_2x16x4_ff", 17331, 0xF2FF2FFF8E545F27ull, 12, true,
     {0x00, 0x00, 0x10, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xF4, 0x01, 0x00, 0x00}},
    {16, "gemv_T_subgroup16x2_ff_SIMD16_Cterm", "gemv_T_subgroup16x2_ff_SIMD16", 10097, 0x2EDC6F1B6E66C41Bull, 12, true,
     {0x00, 0x00, 0x1F, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xC6, 0x01, 0x00, 0x00}},
    {17, "gemv_N_subgroup1x64_ff_SIMD16_CTerm", "gemv_N_subgroup1x64_ff_SIMD16", 13589, 0x5DFC96891D12BC65ull, 12, true,
     {0x00, 0x00, 0x1F, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xE6, 0x01, 0x00, 0x00}},
    {18, "gemv_N_subgroup1x64Odd_hh_SIMD16_Cterm", "gemv_N_subgroup1x64Odd_hh_SIMD16", 12509, 0x4F5EEFBF1364DBE5ull, 12, true,
     {0x00, 0x00, 0x1F, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x02, 0xC6, 0x02, 0x00, 0x00}},
    {20, "Copy", "copy", 1528, 0xAFCFE9900D7508A1ull, 12, false, MLSS_ALL_FF},
    {21, "MaskVector", "vector_mask", 1721, 0x7CBFB4FD4EBDF41Bull, 12, false, MLSS_ALL_FF},
    {22, "Expand2Col", "expand2col", 2999, 0xEFE37EFE29C78D7Aull, 12, false, MLSS_ALL_FF},
    {23, "Padding", "padding", 3475, 0x7573F7DC2F21F6E1ull, 12, false, MLSS_ALL_FF},
    {24, "Reorder_weights", "reorder_weights", 29889, 0x3F2F9F3F1ED557CAull, 12, false, MLSS_ALL_FF},
    {25, "WinogradParams", "winograd_params", 3545, 0x73F5D50710BA2F1Eull, 15, false, MLSS_ALL_FF},
    {26, "Reorder_weights_winograd_fused", "reorder_weights_winograd", 4854, 0x7F7FEEDE23F10968ull, 15, false, MLSS_ALL_FF},
    {27, "Reorder_weights_kelp", "Reorder_weights_kelp", 3385, 0x3BDE6F76FC406F8Full, 15, false, MLSS_ALL_FF},
};

#undef MLSS_ALL_FF

// Ids run from 1 to 27 with 6 and 19 unassigned, which makes 25 rows. Adding or removing a row
// stops the build until this count is updated.
static_assert(std::size(kBuiltInKernels) == 25);

}  // namespace

KernelRegistry& GetKernelRegistry()
{
    static KernelRegistry registry;
    return registry;
}

// Keeps the source as a pointer, so the text has to outlive the record; the names and the
// capability bytes are copied. capabilities must point to at least as many bytes as the record's
// array holds, since the copy's length comes from there.
KernelRegistryRecord MakeKernelRegistryRecord(std::string name, std::string entry, std::uint32_t id,
                                              const char* source, std::uint32_t sourceLength,
                                              std::uint64_t sourceHash, std::uint32_t reserved,
                                              std::uint32_t minRenderCoreFamily, const std::uint8_t* capabilities)
{
    KernelRegistryRecord record;
    record.source = source;
    record.sourceLength = sourceLength;
    record.sourceHash = sourceHash;
    record.reserved = reserved;
    record.minRenderCoreFamily = minRenderCoreFamily;
    record.id = id;
    record.name = name;
    record.entry = entry;
    std::memcpy(record.capabilities.bytes, capabilities, sizeof record.capabilities.bytes);
    return record;
}

// Moves the strings and copies the rest, which is why source is not const. Target and source must
// be two different records: given the same one, the clearing below would leave it without name and
// entry.
KernelRegistryRecord& AssignKernelRegistryRecord(KernelRegistryRecord& target, KernelRegistryRecord& source)
{
    target.source = source.source;
    target.sourceLength = source.sourceLength;
    target.sourceHash = source.sourceHash;
    target.reserved = source.reserved;
    target.minRenderCoreFamily = source.minRenderCoreFamily;
    target.id = source.id;
    target.name = std::move(source.name);
    target.entry = std::move(source.entry);
    // A moved-from string has an unspecified value; clearing makes the source's names definitely
    // empty.
    source.name.clear();
    source.entry.clear();
    target.capabilities = source.capabilities;
    return target;
}

// A null adapter switches the hardware test off, and a forced id of -1 the other one; with both,
// all 25 rows are registered.
void BuildKernelRegistry(KernelRegistry& registry, const VANTO::Adapter* adapter, const MlssContext& context)
{
    const std::int32_t forcedId = context.ForcedKernelId;
    for (const BuiltInKernel& k : kBuiltInKernels) {
        // Tested before the forced id, so forcing cannot bring in a kernel that needs a newer
        // family. On family 12 the eight rows that ask for 15 drop out (2 to 5, 9 and 25 to 27)
        // and 17 remain.
        if (adapter && VANTO::RenderCoreFamilyOf(*adapter) < std::int32_t(k.minRenderCoreFamily)) continue;
        // A forced id of 13 keeps row 13 and rows 20 to 27, which are not forcible; an id that no
        // forcible row has, such as 6, leaves just those helpers.
        if (k.forcible && forcedId != -1 && forcedId != std::int32_t(k.id)) continue;
        KernelRegistryRecord built =
            MakeKernelRegistryRecord(k.name, k.entry, k.id, EmbeddedKernelText(k.id, k.sourceLength), k.sourceLength,
                                     k.sourceHash, 0, k.minRenderCoreFamily, k.capabilities);
        // Stored by id, so building again replaces a row's record. A row skipped this time leaves
        // an older record under its id in place, as nothing is erased first.
        AssignKernelRegistryRecord(registry[k.id], built);
    }
}

}  // namespace MLSS
