#include "resources/ResourceInfo.h"


namespace VANTO {

namespace {

constexpr std::uint64_t k64K = 0x10000;
constexpr std::uint64_t k2M = 0x200000;

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

template <typename T>
T ReadAt(const void* base, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof(T));
    return value;
}

std::uint64_t SignExtend(std::uint64_t value, unsigned topBit)
{
    const unsigned shift = 63 - topBit;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value << shift) >> shift);
}

bool Has(std::uint32_t word, std::uint32_t bits) { return (word & bits) != 0; }

// Alignments of 4, 8 and 16 elements or rows give codes 1, 2 and 3; anything else counts as 4.
std::uint32_t ElementAlignmentCode(std::uint32_t align) { return align == 8 ? 2 : align == 16 ? 3 : 1; }

// Tiling bits of flag word 3 that mark the tiled-resource layouts with their own pitch and alignment rules.
constexpr std::uint32_t kTiledBits = 0x310;

}  // namespace

void ResourceInfo::Describe(LayoutDescriptionBlock& block) const
{
    block.blockSize = sizeof(block);
    Describe(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&block)));
}

// ---- library context and platform ----

std::uint32_t ResourceInfo::Feature() const
{
    const void* context = Read<const void*>(kOffContext);
    return context != nullptr ? ReadAt<std::uint32_t>(context, kCtxFeature) : 0;
}

const unsigned char* ResourceInfo::Record() const
{
    const LayoutPlatform* platform = Platform();
    return platform != nullptr ? static_cast<const unsigned char*>(platform->GetPlatformRecord()) : nullptr;
}

bool ResourceInfo::NewerTiling() const
{
    const LayoutPlatform* platform = Platform();
    const auto* record = platform != nullptr ? static_cast<const unsigned char*>(platform->GetTilingRecord()) : nullptr;
    return record != nullptr && (record[56] & 0x80) != 0;
}

std::uint32_t ResourceInfo::Generation() const
{
    const unsigned char* record = Record();
    return record != nullptr ? ReadAt<std::uint32_t>(record, kPlatRenderCore) : 0;
}

std::uint32_t ResourceInfo::TileWidth(std::uint32_t tileMode) const
{
    const unsigned char* record = Record();
    if (record == nullptr || tileMode >= (kPlatCapsValue - kPlatTileFacts) / 32) {
        return 0;   // no tile facts for this mode: treated as linear
    }
    return ReadAt<std::uint32_t>(record, kPlatTileFacts + 32 * std::size_t{tileMode});
}

ResourceInfo::FormatFacts ResourceInfo::FactsOf(std::uint32_t format) const
{
    const void* context = Read<const void*>(kOffContext);
    if (context == nullptr) {
        return {1, 1};
    }
    const auto* facts = ReadAt<const FormatFacts*>(context, kCtxFormatFacts);
    const auto count = ReadAt<std::uint32_t>(context, kCtxFormatCount);
    if (facts == nullptr || format >= count) {
        return {1, 1};
    }
    return facts[format];
}

// ---- accessors ----

std::uint64_t ResourceInfo::GetSize(std::uint32_t selector) const
{
    if (selector == 1) {
        return MainSize();
    }
    if (selector == kAuxiliarySizeQuery) {
        return GetAuxSurfaceSize(9);
    }
    if (selector != 3) {
        return 0;
    }
    const std::uint64_t total =
        MainSize() + Read<std::uint64_t>(kAuxSurface + kOffSize) + Read<std::uint64_t>(kSecondAuxSurface + kOffSize);
    if (Uses2MPages()) {
        return RoundUp(total, k2M);
    }
    if (Uses64KPages()) {
        return RoundUp(total, k64K);
    }
    return total;
}

std::uint64_t ResourceInfo::GetAuxSurfaceOffset(std::uint32_t kind) const
{
    const std::uint64_t main = MainSize();
    const std::uint32_t f0 = Flags(0);
    if (!Has(Flags(1), 1u << 5)) {
        if (kind != 4) {
            return 0;
        }
        if ((f0 & 0x1400) == 0x1400) {
            return main - 8;
        }
        return (f0 & 6) == 4 ? main : 0;
    }

    const std::uint32_t samples = SampleCount();
    const std::uint64_t auxSize = Read<std::uint64_t>(kAuxSurface + kOffSize);
    const std::uint32_t auxF1 = Read<std::uint32_t>(kAuxSurface + kOffFlags + 4);
    const bool separateSecond = HasSecondAuxSurface() && Has(f0, 1u << 1) && (samples > 1 || Has(f0, 1u << 6));
    std::uint64_t offset = 0;
    switch (kind) {
    case 1:
        offset = separateSecond ? main + auxSize : main;
        break;
    case 2:
    case 6:
    case 7:
    case 9:
        offset = main;
        break;
    case 3:
        if (Has(f0, 1u << 1) && Has(auxF1, 1u << 11)) {
            offset = main + Read<std::uint64_t>(kAuxSurface + kOff336);
        } else if (Has(f0, 1u << 16) && Has(auxF1, 1u << 11)) {
            offset = main + Read<std::uint64_t>(kAuxSurface + kOff328);
        } else {
            offset = main + Read<std::uint64_t>(kAuxSurface + kOff368) * Read<std::uint64_t>(kAuxSurface + kOffRowPitch);
        }
        break;
    case 4:
        if (!Has(f0, (1u << 2) | (1u << 12))) {
            offset = 0;
        } else if (Has(Feature(), 0x400) && samples >= 2) {
            offset = main;
        } else {
            offset = main + Read<std::uint64_t>(kAuxSurface + kOff296);
        }
        break;
    case 5:
        offset = Read<std::uint64_t>(kAuxSurface + kOff336) + Read<std::uint64_t>(kAuxSurface + kOff328) + main;
        break;
    case 8:
        offset = (Has(f0, 1u << 1) && Has(f0, 1u << 6) && HasSecondAuxSurface()) ? main + auxSize : 0;
        break;
    default:
        return 0;
    }
    const bool compressionOff = Has(Feature(), 0x200) && !Has(f0, 1u << 21);
    if (compressionOff && (kind == 1 || kind == 2 || kind == 3 || kind == 8)) {
        return 0;
    }
    return offset;
}

std::uint64_t ResourceInfo::GetAuxSurfaceSize(std::uint32_t kind) const
{
    const std::uint32_t f0 = Flags(0);
    const bool sharedAux = Has(Flags(1), 1u << 5);
    const std::uint64_t auxSize = Read<std::uint64_t>(kAuxSurface + kOffSize);
    const std::uint64_t secondSize = Read<std::uint64_t>(kSecondAuxSurface + kOffSize);
    const std::uint64_t aux296 = Read<std::uint64_t>(kAuxSurface + kOff296);
    switch (kind) {
    case 1:
        if (Has(Feature(), 0x200) && !Has(f0, 1u << 21)) {
            return 0;
        }
        if (HasSecondAuxSurface() && Has(f0, 1u << 1) && (SampleCount() > 1 || Has(f0, 1u << 6))) {
            return secondSize;
        }
        return aux296;
    case 4:
        if (!sharedAux && Has(f0, 1u << 10)) {
            return 8;
        }
        if (!Has(Feature(), 0x400)) {
            return Read<std::uint64_t>(kAuxSurface + kOff288);
        }
        return SampleCount() > 1 ? aux296 : 0;
    case 6:
    case 7:
        return aux296;
    case 5:
        return 64;
    case 8:
        return sharedAux && HasSecondAuxSurface() ? secondSize : 0;
    case 9:
        return auxSize + secondSize;
    default:
        return 0;
    }
}

std::uint32_t ResourceInfo::GetAuxSlicePitch() const
{
    if (!Has(Flags(1), 1u << 5)) {
        return GetQPitchRows();
    }
    const LayoutPlatform* platform = Platform();
    if (platform != nullptr && platform->IsMultiPlaneFormat(Format())) {
        return static_cast<std::uint32_t>(Read<std::uint64_t>(kAuxSurface + kOffPlaneOffset));
    }
    const std::uint32_t auxSliceRows = Read<std::uint32_t>(kAuxSurface + kOffSliceRows);
    if (Has(Read<std::uint32_t>(kAuxSurface + kOffFlags), 1u << 10)) {
        const unsigned char* record = Record();
        const std::uint32_t factor = record != nullptr ? record[kPlatHizFactor] : 1;
        return factor * auxSliceRows;
    }
    return auxSliceRows;
}

std::uint64_t ResourceInfo::GetPitchInTiles() const
{
    if (!Has(Flags(1), 1u << 5)) {
        return GetMainPitchInTiles();
    }
    const std::uint32_t width = TileWidth(Read<std::uint32_t>(kAuxSurface + kOffTileMode));
    return width == 0 ? 0 : Read<std::uint64_t>(kAuxSurface + kOffRowPitch) / width;
}

std::uint32_t ResourceInfo::GetMainPitchInTiles() const
{
    const std::uint32_t width = TileWidth(Read<std::uint32_t>(kOffTileMode));
    if (width == 0) {
        return 0;
    }
    // Multisampled depth and stencil in the tiled-resource layouts store samples side by side.
    std::uint32_t factor = 1;
    const std::uint32_t samples = SampleCount();
    if (Has(Flags(0), (1u << 6) | (1u << 29)) && samples > 1 && Has(Flags(3), kTiledBits)) {
        const bool f100 = Has(Feature(), 0x100);
        const bool f80 = Has(Feature(), 0x80);
        const std::uint32_t bpe = BitsPerElement();
        switch (samples) {
        case 2:
            factor = (f100 && bpe == 128) ? 1 : 2;
            break;
        case 4:
            factor = 2;
            break;
        case 8:
            if (f100) {
                factor = (bpe == 32 || bpe == 8) ? 2 : 4;
            } else {
                factor = f80 ? 4 : 2;
            }
            break;
        case 16:
            if (f100) {
                factor = bpe == 64 ? 8 : 4;
            } else {
                factor = f80 ? 4 : 2;
            }
            break;
        default:
            break;
        }
    }
    return static_cast<std::uint32_t>(RowPitch() / width) / factor;
}

std::uint32_t ResourceInfo::GetHorizontalAlignmentInElements() const
{
    const std::uint32_t align = Read<std::uint32_t>(kOffHAlign);
    if (Generation() >= 12 && !Has(Flags(3), kTiledBits)) {
        const std::uint32_t width = FactsOf(Format()).elementWidth;
        return width != 0 ? align / width : align;
    }
    return align;
}

std::uint32_t ResourceInfo::GetHorizontalAlignmentCode() const
{
    if (Generation() < 11) {
        return Read<std::uint32_t>(kOffHAlign) == 8 ? 1 : 0;
    }
    if (Has(Flags(3), kTiledBits)) {
        return 1;
    }
    const std::uint32_t h = GetHorizontalAlignmentInElements();
    if (NewerTiling()) {
        return ElementAlignmentCode(h);
    }
    const std::uint32_t bpe = BitsPerElement();
    const std::uint32_t bytes = (bpe == 24 || bpe == 48 || bpe == 96) ? h : h * bpe / 8;
    switch (bytes) {
    case 32:
        return 1;
    case 64:
        return 2;
    case 128:
    case 256:
        return 3;
    default:
        return 0;
    }
}

std::uint32_t ResourceInfo::GetVerticalAlignmentCode() const
{
    std::uint32_t align = Read<std::uint32_t>(kOffVAlign);
    if (Generation() < 11) {
        return align == 4 ? 1 : 0;
    }
    if (Has(Flags(3), kTiledBits)) {
        return 1;
    }
    if (Generation() >= 12) {
        const std::uint32_t height = FactsOf(Format()).elementHeight;
        align = height != 0 ? align / height : align;
    }
    return ElementAlignmentCode(align);
}

std::uint32_t ResourceInfo::GetSurfaceTileMode() const
{
    const std::uint32_t f3 = Flags(3);
    if (NewerTiling()) {
        if (Has(Flags(2), 1u << 19)) {
            return 0;
        }
        if (Has(f3, 0x20)) {
            return 1;
        }
        return Has(f3, 0x40) ? 2 : 3;
    }
    if (Has(f3, 0x08 | 0x80)) {
        return 3;
    }
    if (Has(f3, 0x10 | 0x200)) {
        return 1;
    }
    return Has(f3, 0x40) ? 2 : 0;
}

std::uint32_t ResourceInfo::GetTiledResourceMode() const
{
    if (!NewerTiling()) {
        return 0;
    }
    const std::uint32_t f3 = Flags(3);
    if (Has(f3, 0x100)) {
        return 1;
    }
    return Has(f3, 0x200) ? 2 : 0;
}

std::uint32_t ResourceInfo::GetTileModeCode() const
{
    struct Rule {
        std::uint32_t bit;
        std::uint32_t code;
    };
    static constexpr Rule kRules[] = {{0x20, 2}, {0x40, 0}, {0x80, 1}, {0x08, 4}, {0x10, 5}};
    const std::uint32_t f3 = Flags(3);
    for (const Rule& rule : kRules) {
        if (Has(f3, rule.bit)) {
            return rule.code;
        }
    }
    return 3;
}

std::uint64_t ResourceInfo::GetSystemMemoryAddress() const
{
    const LayoutPlatform* platform = Platform();
    const void* addressing = platform != nullptr ? platform->GetAddressingRecord() : nullptr;
    const bool wide = addressing != nullptr && Has(ReadAt<std::uint32_t>(addressing, 68), 1u << 19);
    return SignExtend(Read<std::uint64_t>(kOffSystemMemory), wide ? 56 : 47);
}

std::uint64_t ResourceInfo::GetCachePolicyBits() const
{
    const unsigned char* record = Record();
    if (record == nullptr || ReadAt<std::uint32_t>(record, kPlatProduct) < 1272) {
        return 0;
    }
    const void* context = Read<const void*>(kOffContext);
    const auto* policy = context != nullptr ? ReadAt<const LayoutCachePolicy*>(context, kCtxCachePolicy) : nullptr;
    if (policy == nullptr) {
        return 0;
    }
    const std::uint32_t p = policy->GetPolicy(nullptr, Usage()) & 0xF;
    return (!Has(Feature(), 0x400) || Has(Flags(3), 1u << 19)) ? p : p + 16;
}

std::uint64_t ResourceInfo::GetStandardLayoutSize() const
{
    LayoutOffsetRequest request{};
    request.requestBits = 4;
    request.standardLayoutOffset = ~std::uint64_t{0};
    GetRenderOffset(&request);
    return request.standardLayoutOffset;
}

}  // namespace VANTO
