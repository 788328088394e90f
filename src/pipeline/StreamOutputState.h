// The stream-output state of a compiled geometry record: the 3DSTATE_STREAMOUT packet at byte 145 and
// the 3DSTATE_SO_DECL_LIST packet at byte 165, written from the geometry shader's stream-output
// declarations after the stages are compiled.
#pragma once

#include <cstdint>

namespace VANTO {

struct StreamOutDeclaration {
    std::uint32_t stream;          // 0..3
    std::uint32_t outputSlot;
    std::uint32_t registerIndex;   // kStreamOutGap for a gap
    std::uint8_t componentMask;
    std::uint8_t padding[3];
};
static_assert(sizeof(StreamOutDeclaration) == 16);

inline constexpr std::uint32_t kStreamOutGap = 0xFFFFFFFFu;

struct StreamOutputDescription {
    const StreamOutDeclaration* declarations = nullptr;
    std::uint32_t declarationCount = 0;
    const std::uint32_t* strides = nullptr;
    std::uint32_t strideCount = 0;
    std::uint32_t rasterizedStream = 0;   // 0xFFFFFFFF: no stream is rasterized
};

namespace geometry_record {
inline constexpr std::uint32_t kStreamOut = 145;            // 5 words
inline constexpr std::uint32_t kDeclList = 165;             // 259 words
inline constexpr std::uint32_t kDeclListWords = 259;
inline constexpr std::uint32_t kFirstOutputBlock = 1201;    // pointer: the record's first kernel
inline constexpr std::uint32_t kHasStreamOutput = 1215;     // byte
inline constexpr std::uint32_t kDeclarationCount = 1216;    // u32
// The list holds a header of three words and 128 rows of four 16-bit declarations, one per stream.
inline constexpr std::uint32_t kDeclListRows = (kDeclListWords - 3) / 2;
}  // namespace geometry_record

// Header word 0x79170000 | (((n x 8 + 12) / 4 - 2) & 0x1FF), two zero words, n zeroed 8-byte rows.
void EncodeStreamOutDeclHeader(std::uint32_t* words, std::uint32_t entryCount);

// Writes the stream-output fields of the 1608-byte geometry record. flag: the driver's register
// adjustment flag, which counts only when the record has no first output block. Throws
// VANTO::Exception (E_INVALIDARG) for a stream above 3 or more declarations than the list has rows.
void EncodeStreamOutputDeclarations(void* geometryRecord, const StreamOutputDescription& description, bool flag);

}  // namespace VANTO
