/*
 * Works out the dispatch sizes and block dimensions for a convolution kernel.
 * InitConvDispatchDefaults sets a plain one-element-per-item dispatch, and TuneBfyxOsIyxOsv16
 * starts from it, picks an output block from a table by stride and filter, then derives the input
 * block and the thread groups from that choice. In the filter, stride and dilation pairs, index 0
 * goes with the width and index 1 with the height.
 */
#include "ml/ConvolutionTerms.h"

#include <algorithm>
#include <span>

namespace VANTO {

using namespace convterms;

namespace {

enum class StrideClass { Unit, Two, Other };
enum class FilterTest { Any, OneByOne, RowFitsBlock, Small };

// One row of the output-block choice: bw = base + W·fromWidth − fx·fromFilter.
struct BlockRow {
    StrideClass strides;
    FilterTest filter;
    std::uint32_t base;
    std::uint32_t fromWidth;
    std::uint32_t fromFilter;
    std::uint32_t bh;
    std::uint32_t prefetch;
    float priority;
};

// The first matching row wins, so narrower tests must stay above wider ones. Each stride class
// ends with an Any row; the search result is dereferenced unchecked and relies on that.
constexpr BlockRow kBlockRows[] = {
    {StrideClass::Unit, FilterTest::OneByOne, 16, 0, 0, 1, 4, 3.0f},
    {StrideClass::Unit, FilterTest::RowFitsBlock, 0, 1, 0, 1, 4, 3.0f},
    {StrideClass::Unit, FilterTest::Small, 17, 0, 1, 2, 4, 3.0f},
    {StrideClass::Unit, FilterTest::Any, 4, 0, 0, 3, 4, 3.0f},
    {StrideClass::Two, FilterTest::Any, 5, 0, 0, 4, 4, 3.0f},
    {StrideClass::Other, FilterTest::Any, 4, 0, 0, 3, 5, 7.0f},
};

StrideClass ClassOf(const std::uint32_t (&s)[2])
{
    if (s[0] == 1 && s[1] == 1) {
        return StrideClass::Unit;
    }
    // Mixed strides such as 1 and 2 fall under Other.
    return s[0] == 2 && s[1] == 2 ? StrideClass::Two : StrideClass::Other;
}

bool Passes(FilterTest test, std::uint32_t w, const std::uint32_t (&f)[2], const std::uint32_t (&d)[2])
{
    switch (test) {
    case FilterTest::OneByOne:
        return f[0] == 1 && f[1] == 1;
    case FilterTest::RowFitsBlock:
        // The dilated filter reach plus the output width must stay below 16; the row then makes
        // the block as wide as the whole output. Filter 3, dilation 1 and width 10 give 12, so the
        // block is 10 wide.
        return (f[0] - 1) * d[0] + w < 16;
    case FilterTest::Small:
        return f[0] < 5 && f[1] < 5;
    default:
        return true;
    }
}

}  // namespace

ConvDispatch InitConvDispatchDefaults(const ConvOutputSizes& sizes, std::uint64_t dataType)
{
    const std::uint32_t p = sizes.c * sizes.n;
    std::uint32_t d = std::min<std::uint32_t>(p, 32);
    // Finds the largest divisor of p up to 32, so that whole groups cover it exactly: p = 48 gives
    // groups of 24 and two of them.
    while (d > 1 && p % d != 0) {
        --d;
    }
    d = std::max<std::uint32_t>(d, 1);   // an empty output (kept out by validation) divides by 1
    ConvDispatch r{};
    r.globalSize[0] = p;
    r.globalSize[1] = sizes.w;
    r.globalSize[2] = sizes.h;
    r.threadGroups[0] = p / d;
    r.threadGroups[1] = sizes.w;
    r.threadGroups[2] = sizes.h;
    r.localSize[0] = d;
    r.localSize[1] = r.localSize[2] = 1;
    r.priority = 0.0f;
    r.fp16 = dataType == 1 ? 1 : 0;
    r.one[0] = r.one[1] = 1;
    r.outputBlockWidth = r.outputBlockHeight = 1;
    return r;
}

ConvDispatch TuneBfyxOsIyxOsv16(std::uint64_t dataType, const ConvOutputSizes& sizes, const std::uint32_t (&f)[2],
                                const std::uint32_t (&s)[2], const std::uint32_t (&d)[2])
{
    ConvDispatch r = InitConvDispatchDefaults(sizes, dataType);
    const std::uint32_t c16 = AlignUp(sizes.c, 16);
    r.leftovers = c16 - sizes.c;
    const StrideClass strides = ClassOf(s);
    const BlockRow& row = *std::find_if(std::begin(kBlockRows), std::end(kBlockRows), [&](const BlockRow& b) {
        return b.strides == strides && Passes(b.filter, sizes.w, f, d);
    });
    // A 3-wide filter in the Small row gives 17 - 3 = 14. The floor of 1 keeps the divisions by bw
    // below valid when the output width is 0.
    const std::uint32_t bw = std::max<std::uint32_t>(row.base + sizes.w * row.fromWidth - f[0] * row.fromFilter, 1);
    r.outputBlockWidth = bw;
    r.outputBlockHeight = row.bh;
    r.prefetch = row.prefetch;
    r.priority = row.priority;

    const std::uint32_t a = r.fp16 != 0 ? 16 : 8;
    // Input columns one block reads, rounded up to a multiple of a. Filter 3, dilation 1, stride 1
    // and bw 14 need 2 + 13 + 1 = 16 columns, which stays 16.
    const std::uint32_t ibw = ((f[0] - 1) * d[0] + (bw - 1) * s[0] + a) / a * a;
    r.inputBlockWidth = std::max<std::uint32_t>(ibw, 16);
    // Rows read times the block width, in units of 16 elements rounded up. The same 3x3 case with
    // bh 2 reads 1 + 2 + 1 = 4 rows, giving 4.
    r.inputBlockArraySize = (((row.bh - 1) * s[1] + (f[1] - 1) * d[1] + 1) * r.inputBlockWidth + 15) / 16;

    r.threadGroups[0] = r.globalSize[0] = CeilDiv(sizes.w, bw);
    r.threadGroups[1] = r.globalSize[1] = CeilDiv(sizes.h, row.bh);
    // The third dimension counts padded channels over all batches, in groups of 16 to match
    // localSize[2].
    r.threadGroups[2] = sizes.n * c16 / 16;
    r.globalSize[2] = sizes.n * c16;
    r.localSize[0] = r.localSize[1] = 1;
    r.localSize[2] = 16;
    return r;
}

}  // namespace VANTO
