/*
 * Builds two packets in local arrays and copies them into a geometry record. The whole description
 * is checked before the first write, so a rejected one leaves the record as it was. One pass over
 * the declarations fills the list and gathers each stream's count, highest register and buffers; a
 * pass over the four streams then packs these into the header words. The record must already hold
 * its first-kernel pointer, because that decides the register bias.
 */
#include "pipeline/StreamOutputState.h"

#include "core/Exception.h"
#include "pipeline/RecordBytes.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

namespace G = geometry_record;

constexpr std::uint32_t kStreams = 4;
constexpr std::uint32_t kStreamOutHeader = 0x781E0003;
constexpr std::uint32_t kDeclListHeader = 0x79170000;
constexpr std::uint32_t kDeclGapBit = 0x800;

// Words 3 and 4 of STREAMOUT hold two 12-bit strides each.
std::uint32_t StridePair(const StreamOutputDescription& d, std::uint32_t first)
{
    std::uint32_t word = 0;
    if (d.strideCount > first) {
        word |= d.strides[first] & 0xFFF;
    }
    if (d.strideCount > first + 1) {
        word |= (d.strides[first + 1] & 0xFFF) << 16;
    }
    return word;
}

}  // namespace

void EncodeStreamOutDeclHeader(std::uint32_t* words, std::uint32_t entryCount)
{
    // The length field leaves out the first two words: 3 entries make 36 bytes or 9 words, so it
    // holds 7.
    words[0] = kDeclListHeader | (((entryCount * 8 + 12) / 4 - 2) & 0x1FF);
    std::memset(words + 1, 0, 8 + std::size_t{entryCount} * 8);
}

void EncodeStreamOutputDeclarations(void* geometryRecord, const StreamOutputDescription& d, bool flag)
{
    const std::uint32_t n = d.declarationCount;
    // The list has 128 rows: more declarations would be written past it, into the record's kernels.
    RequireArgument(n <= G::kDeclListRows && (n == 0 || d.declarations != nullptr) &&
                    (d.strideCount == 0 || d.strides != nullptr));
    for (std::uint32_t i = 0; i < n; ++i) {
        RequireArgument(d.declarations[i].stream < kStreams);
    }

    auto* record = static_cast<std::uint8_t*>(geometryRecord);
    WriteAt<std::uint8_t>(record, G::kHasStreamOutput, 1);
    WriteAt<std::uint32_t>(record, G::kDeclarationCount, n);

    std::uint32_t streamOut[5] = {kStreamOutHeader, 1u << 25, 0, 0, 0};
    if (n > 0) {
        streamOut[1] |= 1u << 31;
    }
    streamOut[1] |= (d.rasterizedStream & 3) << 27;
    if (n > 0 && d.rasterizedStream == 0xFFFFFFFFu) {
        streamOut[1] |= 1u << 30;
    }

    std::uint32_t list[G::kDeclListWords];
    EncodeStreamOutDeclHeader(list, n);

    const bool hasKernel = ReadAt<const void*>(record, G::kFirstOutputBlock) != nullptr;
    const std::uint32_t adjust = !hasKernel && flag ? 2 : 0;
    const std::uint32_t readBase = hasKernel ? 2 : 4;

    std::uint32_t counts[kStreams] = {};
    std::uint32_t highest[kStreams] = {};
    std::uint32_t bufferMasks[kStreams] = {};
    for (std::uint32_t i = 0; i < n; ++i) {
        const StreamOutDeclaration& decl = d.declarations[i];
        const std::uint32_t s = decl.stream;
        const std::uint32_t slot = counts[s]++;
        std::uint32_t value = (((decl.registerIndex + adjust) << 4) & 0x3F0) | (decl.componentMask & 0xF) |
                              ((decl.outputSlot & 3) << 12);
        // A gap's index is 0xFFFFFFFF and would swamp the maximum, so it does not count towards
        // the highest register.
        if (decl.registerIndex == kStreamOutGap) {
            value |= kDeclGapBit;
        } else {
            highest[s] = std::max(highest[s], decl.registerIndex);
        }
        // Each stream fills its own 16-bit column from the top: the second declaration of stream 2
        // lands at byte 12 + 8 + 4 = 24. Columns of shorter streams keep the zeros written with
        // the header.
        WriteAt<std::uint16_t>(list, 12 + 8 * slot + 2 * s, static_cast<std::uint16_t>(value));
        bufferMasks[s] |= 1u << (decl.outputSlot & 31);
    }

    std::uint32_t maskWord = 0;
    std::uint32_t readLengths = 0;
    for (std::uint32_t k = 0; k < kStreams; ++k) {
        maskWord |= (bufferMasks[k] & 0xF) << (4 * k);
        // The length counts register pairs, less one: highest register 5 with base 4 gives (9 >>
        // 1) - 1 = 3.
        readLengths |= ((((highest[k] + readBase) >> 1) - 1) & 31) << (8 * k);
        if ((bufferMasks[k] & 0xF) != 0) {
            readLengths |= 1u << (8 * k + 5);
        }
        WriteAt<std::uint8_t>(list, 8 + k, static_cast<std::uint8_t>(counts[k]));
    }
    list[1] = (list[1] & 0xFFFF0000u) | maskWord;
    streamOut[2] = readLengths;
    streamOut[3] = StridePair(d, 0);
    streamOut[4] = StridePair(d, 2);

    std::memcpy(record + G::kStreamOut, streamOut, sizeof streamOut);
    // Only the n rows in use are copied; the rest of the local list was never initialised.
    std::memcpy(record + G::kDeclList, list, 12 + std::size_t{n} * 8);
}

}  // namespace VANTO
