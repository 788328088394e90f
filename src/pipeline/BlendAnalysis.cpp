// The blend analyses of the link description. The classification evaluates the blend equation on a
// few small integers instead of reasoning about factors: a factor's value for a source colour c and
// alpha a is a + b*c + d*a from a table, with destination colour 3 and destination alpha 5.
#include "pipeline/BlendAnalysis.h"

#include <algorithm>
#include <array>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

// Values of D3D12_BLEND, which start at 1; the factor table further down is therefore indexed by
// factor minus one.
constexpr std::uint32_t kZero = 1;
constexpr std::uint32_t kOne = 2;
constexpr std::uint32_t kSourceAlpha = 5;
constexpr std::uint32_t kInverseSourceAlpha = 6;
constexpr std::uint32_t kSourceAlphaSaturate = 11;
constexpr std::uint32_t kSecondSourceColour = 16;
constexpr std::uint32_t kInverseSecondSourceColour = 17;
constexpr std::uint32_t kSecondSourceAlpha = 18;
constexpr std::uint32_t kInverseSecondSourceAlpha = 19;
constexpr std::uint32_t kOpAdd = 1;
constexpr unsigned kTargets = 8;

// The source samples used below are colours 0, 1, 2 and alphas 0, 1, 4. None equals 3 or 5, so a
// source value passed through unchanged cannot be mistaken for the destination.
constexpr int kDestinationColour = 3;
constexpr int kDestinationAlpha = 5;

// Formats with fewer than four channels, by ranges of DXGI format values.
struct ChannelRange {
    // Both ends are inclusive.
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t channels;
};
// A format in none of these ranges counts as having all four channels, as 28 (R8G8B8A8_UNORM)
// does, while 65 (A8_UNORM) has alpha alone.
constexpr ChannelRange kChannelRanges[] = {
    {16, 18, channel::kRed | channel::kGreen},   {34, 38, channel::kRed | channel::kGreen},
    {49, 52, channel::kRed | channel::kGreen},   {26, 26, channel::kColour},
    {85, 85, channel::kColour},                  {41, 43, channel::kRed},
    {54, 54, channel::kRed},                     {56, 59, channel::kRed},
    {61, 64, channel::kRed},                     {65, 65, channel::kAlpha},
};

// Factor value = constant + colour x c + alpha x a, for the factors zero (1) .. inverse destination
// colour (10).
struct FactorValue {
    int constant;
    int colour;
    int alpha;
};
constexpr std::array<FactorValue, 10> kFactorValues = {{
    {0, 0, 0},                      // zero
    {1, 0, 0},                      // one
    {0, 1, 0},                      // source colour
    {1, -1, 0},                     // inverse source colour
    {0, 0, 1},                      // source alpha
    {1, 0, -1},                     // inverse source alpha
    {kDestinationAlpha, 0, 0},      // destination alpha
    {1 - kDestinationAlpha, 0, 0},  // inverse destination alpha
    {kDestinationColour, 0, 0},     // destination colour
    {1 - kDestinationColour, 0, 0}, // inverse destination colour
}};

bool Evaluate(std::uint32_t factor, int c, int a, int& value)
{
    // Source alpha saturate, the constant blend factors and the second-source factors have no
    // entry, so a blend using one in a tested term matches no sample. Testing for 0 first also
    // keeps the index below from wrapping.
    if (factor < 1 || factor > kFactorValues.size()) {
        return false;
    }
    // Inverse source alpha with a = 4 gives 1 + 0 - 4 = -3. The samples are plain integers, not
    // colours in 0 to 1, so negative values are normal here.
    const FactorValue& v = kFactorValues[factor - 1];
    value = v.constant + v.colour * c + v.alpha * a;
    return true;
}

// term = base x value(factor); false for a factor without a value.
bool Term(std::uint32_t factor, int base, int c, int a, int& term)
{
    int value = 0;
    if (!Evaluate(factor, c, a, value)) {
        return false;
    }
    term = base * value;
    return true;
}

// Saturate belongs here because it reads source alpha, even though Evaluate has no value for it.
bool IsSourceAlphaFactor(std::uint32_t factor)
{
    return factor == kSourceAlpha || factor == kInverseSourceAlpha || factor == kSourceAlphaSaturate;
}

// Relies on the four second-source factors being consecutive, 16 to 19.
bool IsSecondSource(std::uint32_t factor) { return factor >= kSecondSourceColour && factor <= kInverseSecondSourceAlpha; }
bool IsSecondSourceColour(std::uint32_t f) { return f == kSecondSourceColour || f == kInverseSecondSourceColour; }
bool IsSecondSourceAlpha(std::uint32_t f) { return f == kSecondSourceAlpha || f == kInverseSecondSourceAlpha; }

template <typename Test>
bool AnyFactor(const BlendFactors& f, Test test)
{
    return test(f.source) || test(f.destination) || test(f.sourceAlpha) || test(f.destinationAlpha);
}

// Source x 1 + destination x 0 is a plain overwrite, the same result as with blending off.
bool Identity(std::uint32_t source, std::uint32_t destination, std::uint32_t op)
{
    return source == kOne && destination == kZero && op == kOpAdd;
}

std::uint8_t WriteMask(const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target)
{
    return static_cast<std::uint8_t>(target.RenderTargetWriteMask);
}

// Without independent blend every target blends as target 0 does.
const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& SettingsOf(const pd::D3D12DDI_BLEND_DESC& blend, unsigned i)
{
    return blend.RenderTarget[blend.IndependentBlendEnable != 0 ? i : 0];
}

}  // namespace

// The mask holds the channels that matter to the caller. With no colour channel in it the colour
// equation has no visible effect, whatever its factors are.
bool BlendColourIsNoOp(const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target, std::uint8_t mask)
{
    return (mask & channel::kColour) == 0 || Identity(target.SrcBlend, target.DestBlend, target.BlendOp);
}

bool BlendAlphaIsNoOp(const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target, std::uint8_t mask)
{
    return (mask & channel::kAlpha) == 0 ||
           Identity(target.SrcBlendAlpha, target.DestBlendAlpha, target.BlendOpAlpha);
}

std::uint8_t FormatChannels(std::uint32_t format)
{
    for (const ChannelRange& range : kChannelRanges) {
        if (format >= range.first && format <= range.last) {
            return range.channels;
        }
    }
    return channel::kAll;
}

// Tests one sample, not the equation in general. Source alpha with inverse source alpha at c = 2,
// a = 0 gives s = 2 x 0 = 0 and d = 3 x 1 = 3, so the destination colour survives. A factor
// without a value makes the answer false.
bool BlendKeepsDestination(const BlendFactors& f, bool alphaFlag, int c, int a)
{
    int s = 0, d = 0;
    if (!Term(f.source, c, c, a, s) || !Term(f.destination, kDestinationColour, c, a, d)) {
        return false;
    }
    // The terms are checked one by one, not by their sum: 1 + 2 also makes 3 but is a real mix.
    if (!((s == 0 && d == kDestinationColour) || (s == kDestinationColour && d == 0))) {
        return false;
    }
    // The caller already knows that alpha is unwritten or kept, so the alpha factors need no test
    // and may even lack a value.
    if (alphaFlag) {
        return true;
    }
    int sa = 0, da = 0;
    if (!Term(f.sourceAlpha, a, c, a, sa) || !Term(f.destinationAlpha, kDestinationAlpha, c, a, da)) {
        return false;
    }
    return (sa == 0 && da == kDestinationAlpha) || (sa == kDestinationAlpha && da == 0);
}

// The counterpart of BlendKeepsDestination: the source must arrive unscaled and the destination
// must drop out. It takes no alpha flag, so the alpha equation is tested even when alpha is not
// written.
bool BlendPassesSource(const BlendFactors& f, int a)
{
    constexpr int c = 2;
    int s = 0, d = 0, sa = 0, da = 0;
    return Term(f.source, c, c, a, s) && Term(f.destination, kDestinationColour, c, a, d) &&
           Term(f.sourceAlpha, a, c, a, sa) && Term(f.destinationAlpha, kDestinationAlpha, c, a, da) && s == c &&
           sa == a && d == 0 && da == 0;
}

// Turns the behaviour at a few samples into a code; 0 means that no test matched. The order of the
// tests is part of the result, since one blend can satisfy several.
std::uint32_t ClassifyBlend(std::uint32_t source, std::uint32_t sourceAlpha, std::uint32_t destination,
                            std::uint32_t destinationAlpha, bool alphaFlag)
{
    const BlendFactors f{source, destination, sourceAlpha, destinationAlpha};
    const auto keeps = [&](int c, int a) { return BlendKeepsDestination(f, alphaFlag, c, a); };
    const auto passes = [&](int a) { return BlendPassesSource(f, a); };
    // Ordinary transparency, source alpha with inverse source alpha for colour and one with
    // inverse source alpha for alpha, ends here: a = 0 keeps the destination and a = 1 passes the
    // source.
    if (keeps(2, 0) && passes(1)) {
        return 1;
    }
    if (keeps(2, 1) && passes(0)) {
        return 2;
    }
    // Source alpha with one as destination factor, under the alpha flag, keeps the destination at
    // (2, 0) and also at (0, 4), so it gets 9.
    if (keeps(2, 0)) {
        return keeps(0, 4) ? 9 : 3;
    }
    // One with one under the alpha flag adds nothing for a black source and reads no source alpha,
    // so it gets 11. The factor check covers the alpha equation too, even when the flag is set.
    if (keeps(0, 4)) {
        return AnyFactor(f, IsSourceAlphaFactor) ? 5 : 11;
    }
    // The first test that holds names the code.
    struct Case {
        int c;
        int a;
        std::uint32_t code;
    };
    // Multiplying, zero with source colour, under the alpha flag holds at (1, 4) and at (1, 1) and
    // gets 6 because that entry is first. Premultiplied alpha, one with inverse source alpha in
    // both equations, gets 7.
    constexpr Case kKeeps[] = {{1, 4, 6}, {0, 0, 7}, {1, 1, 8}, {0, 1, 10}};
    for (const Case& k : kKeeps) {
        if (keeps(k.c, k.a)) {
            return k.code;
        }
    }
    // A plain overwrite fails each keep test and ends as 4.
    return passes(1) ? 4 : 0;
}

// Switches blending off where it equals an overwrite and returns whether the description changed.
// It edits blend in place and reads one format per target, for at most eight targets.
bool SimplifyBlend(pd::D3D12DDI_BLEND_DESC& blend, const std::uint32_t* formats, std::uint32_t count)
{
    const unsigned n = std::min<std::uint32_t>(count, kTargets);
    bool changed = false;
    // With a single target the settings used are those of entry 0 in either mode, so it can be
    // handled as independent.
    if (blend.IndependentBlendEnable != 0 || count == 1) {
        for (unsigned i = 0; i < n; ++i) {
            pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[i];
            const std::uint8_t mask = WriteMask(target) & FormatChannels(formats[i]);
            if (target.BlendEnable != 0 && BlendColourIsNoOp(target, mask) && BlendAlphaIsNoOp(target, mask)) {
                target.BlendEnable = 0;
                changed = true;
            }
        }
        return changed;
    }
    // A copy, because the last loop may clear entry 0's enable before the other targets are filled
    // from it.
    const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC first = blend.RenderTarget[0];
    if (first.BlendEnable == 0 || n == 0) {
        return false;
    }
    // Target 0's blend, with its own write mask, on each target's format.
    const std::uint8_t mask = WriteMask(first);
    std::array<bool, kTargets> noOp{};
    unsigned noOps = 0;
    for (unsigned i = 0; i < n; ++i) {
        const std::uint8_t channels = FormatChannels(formats[i]);
        // A format without alpha needs just the colour test and an alpha-only format just the
        // alpha test. If colour overwrites but alpha adds, format 26 gains nothing from blending
        // while format 28 still needs it.
        noOp[i] = (channels & channel::kAlpha) == 0
                      ? BlendColourIsNoOp(first, mask)
                      : BlendAlphaIsNoOp(first, mask) && (channels == channel::kAlpha || BlendColourIsNoOp(first, mask));
        noOps += noOp[i] ? 1 : 0;
    }
    // While blending is not independent, entry 0's enable speaks for all the targets.
    if (noOps == n) {
        blend.RenderTarget[0].BlendEnable = 0;
        return true;
    }
    if (noOps == 0) {
        return false;
    }
    // Some targets gain nothing from the blend: each target gets its own settings.
    blend.IndependentBlendEnable = 1;
    // Entries past 0 were ignored until now and may hold anything, so each one in use is
    // overwritten with the shared settings, write mask included.
    for (unsigned i = 0; i < n; ++i) {
        blend.RenderTarget[i] = first;
        if (noOp[i]) {
            blend.RenderTarget[i].BlendEnable = 0;
        }
    }
    return true;
}

// Computes which channels of each pixel shader output are needed. Entries from count on are not
// assigned, just added to, so the caller must have initialised masks[0] and masks[1] whatever the
// count.
void AnalysePixelOutputs(std::uint8_t* masks, const pd::D3D12DDI_BLEND_DESC& blend, const std::uint32_t* formats,
                         std::uint32_t count)
{
    const bool alphaToCoverage = blend.AlphaToCoverageEnable != 0;
    const unsigned n = std::min<std::uint32_t>(count, kTargets);
    for (unsigned i = 0; i < n; ++i) {
        const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target = SettingsOf(blend, i);
        std::uint8_t written = WriteMask(target) & FormatChannels(formats[i]);
        // Alpha can be needed as a colour factor even if the target does not store it. The alpha
        // factors are not checked: they matter only when alpha is written, and then it is in the
        // mask already.
        const bool readsAlpha =
            target.BlendEnable != 0 && (IsSourceAlphaFactor(target.SrcBlend) || IsSourceAlphaFactor(target.DestBlend));
        if (readsAlpha || alphaToCoverage) {
            written |= channel::kAlpha;
        }
        masks[i] = written;
    }
    // With no target bound, coverage still takes its value from the alpha of output 0.
    if (count == 0 && alphaToCoverage) {
        masks[0] |= channel::kAlpha;
    }
    // The second source output: what target 0's second-source factors read of it.
    const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& first = blend.RenderTarget[0];
    const BlendFactors f = BlendFactors::Of(first);
    if (first.BlendEnable == 0 || !AnyFactor(f, IsSecondSource)) {
        return;
    }
    // Read after the loop, so it is the final mask of output 0.
    const std::uint8_t colour = masks[0] & channel::kColour;
    const bool colourReads = IsSecondSourceColour(f.source) || IsSecondSourceColour(f.destination);
    const bool colourReadsAlpha = IsSecondSourceAlpha(f.source) || IsSecondSourceAlpha(f.destination);
    const bool alphaReads = IsSecondSource(f.sourceAlpha) || IsSecondSource(f.destinationAlpha);
    // A second-source colour factor works channel by channel, so output 1 needs the colour
    // channels output 0 writes: with a red-only format, just red.
    if (colour != 0 && colourReads) {
        masks[1] |= colour;
    }
    // Alpha of output 1 is needed by the colour equation if some colour is written, or by the
    // alpha equation if output 0's alpha is needed.
    if ((colour != 0 && colourReadsAlpha) || ((masks[0] & channel::kAlpha) != 0 && alphaReads)) {
        masks[1] |= channel::kAlpha;
    }
}

// Writes all eight codes and reads all eight formats, with no count to limit it, so both arrays
// must be that long.
void ClassifyRenderTargetBlends(const pd::D3D12DDI_BLEND_DESC& blend, const std::uint32_t* formats, std::uint32_t* codes)
{
    bool secondSourceAlpha = false;
    for (unsigned i = 0; i < kTargets; ++i) {
        const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target = SettingsOf(blend, i);
        codes[i] = 0;
        // The samples assume that the two terms are added, so any other operation is left at 0.
        if (target.BlendEnable == 0 || target.BlendOp != kOpAdd || target.BlendOpAlpha != kOpAdd) {
            continue;
        }
        const bool writesAlpha = (WriteMask(target) & FormatChannels(formats[i]) & channel::kAlpha) != 0;
        // Zero with one keeps the destination alpha for any input, which is as good as not writing
        // it.
        const bool alphaFlag = !writesAlpha || (target.SrcBlendAlpha == kZero && target.DestBlendAlpha == kOne);
        codes[i] = ClassifyBlend(target.SrcBlend, target.SrcBlendAlpha, target.DestBlend, target.DestBlendAlpha,
                                 alphaFlag);
        secondSourceAlpha = secondSourceAlpha || AnyFactor(BlendFactors::Of(target), IsSecondSourceAlpha);
    }
    // Done after the loop because any of the eight targets, also one after target 1, can set the
    // flag.
    if (secondSourceAlpha && codes[1] == 11) {
        codes[1] = 5;
    }
}

}  // namespace VANTO
