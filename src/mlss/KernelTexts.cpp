/*
 * Maps a registry id to its embedded text through a constant table that is searched from the
 * front. The caller passes the length it recorded, and the text comes back only when both the id
 * and the length agree.
 */
#include "mlss/KernelTexts.h"

#include "kernels/MlTexts.h"

namespace MLSS {

namespace {

namespace text = VANTO::kernels::ml_text;

struct RegistryText {
    std::uint32_t id;
    // A reference, so a row points at the embedded text and its recorded length without copying
    // either.
    const VANTO::kernels::MlText& text;
};

// The registry's kernels by id, each with the driver's embedded text of its entry function.
constexpr RegistryText kRegistryTexts[] = {
    {1, text::ConvolutionBfyxOsIyxOsv16}, {2, text::ConvolutionF32},     {3, text::ConvolutionF16},
    {4, text::FusedWinogradConv2x3},      {5, text::FusedWinogradConv6x3}, {7, text::GemmBufferNN},
    {8, text::GemmBufferNNSp},            {9, text::GemmBufferNT},       {10, text::GemmBufferTN},
    {11, text::GemmBufferTT},             {12, text::DLGemmGenericNN4x4x8Hhx}, {13, text::GemmNN1x16Ffx},
    {14, text::GemmNN2x16Ff},             {15, text::GemmNN2x16x4Ff},    {16, text::GemvTSubgroup16x2FfSimd16},
    {17, text::GemvNSubgroup1x64FfSimd16}, {18, text::GemvNSubgroup1x64OddHhSimd16}, {20, text::Copy},
    {21, text::VectorMask},               {22, text::Expand2Col},        {23, text::Padding},
    {24, text::ReorderWeights},           {25, text::WinogradParams},    {26, text::ReorderWeightsWinograd},
    {27, text::ReorderWeightsKelp1x1},
};

}  // namespace

const char* EmbeddedKernelText(std::uint32_t id, std::uint32_t length)
{
    for (const RegistryText& entry : kRegistryTexts) {
        if (entry.id == id) {
            // The first row with the id settles the answer: a differing length gives null at once,
            // without trying later rows.
            return entry.text.recordedLength == length ? entry.text.data : nullptr;
        }
    }
    // Reached for ids that have no row, such as 6 or 19.
    return nullptr;
}

}  // namespace MLSS
