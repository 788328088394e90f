// The pre-encoded hardware state of a graphics pipeline's vertex, hull, domain, geometry and pixel
// stages: each stage's packets as the compiler encoded them in its stage record, patched with where its
// kernels, scratch space and constant data were placed, or the stage's disabled form when it has no
// kernel. Binding a pipeline copies these words into the command buffer.
#pragma once

#include "pipeline/BufferChunkCursor.h"
#include "pipeline/CompiledStageRecord.h"

#include <array>
#include <cstdint>

namespace VANTO {

class AdapterRecord;
class Device;
class ShaderObject;

// Byte offsets of the fields a stage record holds (0: the stage has no such field). The records are
// the compiler's: vertex 342, hull 553, domain 572, geometry 1608, pixel 512 bytes.
struct StageRecordLayout {
    std::uint32_t scratchSize;      // per-thread scratch bytes; the second scratch word follows at +4
    std::uint32_t bindingCount;
    std::uint32_t stagePacket;      // the image of the stage's own packet
    std::array<std::uint32_t, 3> kernels;   // kernel pointer; its byte count follows at +4
    std::uint32_t urbEntrySize;     // URB output length (vertex, hull, domain) or entry size (geometry)
    std::uint32_t viewportIndex;    // u8, then the render-target-array-index byte
    std::uint32_t extraConstantFlag;   // u8
    std::uint32_t constantFlag;     // u8, then the pointer and the byte count
    std::uint32_t dispatchMode;
    std::uint32_t streamOutputFlag;   // u8
};

namespace stage_layout {
inline constexpr StageRecordLayout kVertex{8, 96, 105, {149, 0, 0}, 157, 161, 245, 254, 272, 335};
inline constexpr StageRecordLayout kHull{8, 96, 105, {157, 0, 0}, 165, 0, 247, 256, 274, 0};
inline constexpr StageRecordLayout kDomain{8, 96, 105, {149, 157, 0}, 165, 169, 248, 257, 275, 570};
inline constexpr StageRecordLayout kGeometry{8, 96, 105, {1201, 0, 0}, 1209, 1213, 1299, 1308, 1326, 1606};
inline constexpr StageRecordLayout kPixel{0, 88, 97, {185, 193, 201}, 0, 0, 291, 300, 318, 0};
// The two extra stages' records give only their binding counts and dispatch modes.
inline constexpr std::uint32_t kExtraStageBindingCount = 88;
inline constexpr std::uint32_t kStageXDispatchMode = 161;
inline constexpr std::uint32_t kStageYDispatchMode = 162;
inline constexpr std::uint32_t kStageYViewportIndex = 201;   // u8, then the render-target-array-index byte

// Further fields of single stages.
inline constexpr std::uint32_t kVertexSgvs = 141;            // 3DSTATE_VF_SGVS image
inline constexpr std::uint32_t kVertexIdMode = 298;
inline constexpr std::uint32_t kVertexInputMasks = 302;      // 32 u8 component masks
inline constexpr std::uint32_t kVertexAdditiveBlend = 340;   // u8
inline constexpr std::uint32_t kHullTessellator = 141;       // 3DSTATE_TE image
inline constexpr std::uint32_t kGeometryStreamOut = 145;     // 3DSTATE_STREAMOUT image
inline constexpr std::uint32_t kGeometryDeclList = 165;      // 3DSTATE_SO_DECL_LIST image, 259 words
inline constexpr std::uint32_t kGeometryHasStreamOutput = 1215;   // u8
inline constexpr std::uint32_t kGeometryDeclarationCount = 1216;
inline constexpr std::uint32_t kPixelExtra = 145;            // 3DSTATE_PS_EXTRA image; word 1 the flags word
inline constexpr std::uint32_t kPixelWindower = 153;         // 3DSTATE_WM image
inline constexpr std::uint32_t kPixelSetupBackend = 161;     // 3DSTATE_SBE image
inline constexpr std::uint32_t kPixelNonPerspective = 209;   // u8
inline constexpr std::uint32_t kPixelReplicate = 211;        // u8
inline constexpr std::uint32_t kPixelDepthFunction = 212;    // u8
inline constexpr std::uint32_t kPixelSecondColourAbsent = 510;   // u8
}  // namespace stage_layout

// Whether the record holds the kernel of slot (0-2), and the constant data, by the layout's fields.
bool StageHasKernel(const StageRecordLayout& layout, const std::uint8_t* record, unsigned slot);
std::uint32_t StageKernelBytes(const StageRecordLayout& layout, const std::uint8_t* record, unsigned slot);
// Whether any of the three slots holds a kernel.
bool StageHasAnyKernel(const StageRecordLayout& layout, const std::uint8_t* record);
bool StageHasConstantData(const StageRecordLayout& layout, const std::uint8_t* record);
// What a stage record takes of its pipeline's heaps, added to the running sizes: each kernel placed by
// the instruction heap's rule (PlaceRecordKernel), then the constant data. False when a size leaves
// 32 bits. The one sizing of a compile and of a stored blob's records.
bool AddStageHeapBytes(StageRecordKind kind, const StageRecordLayout& layout, const std::uint8_t* record,
                       std::uint32_t& instructionBytes, std::uint32_t& constantBytes);

struct VertexStageState {
    std::array<std::uint32_t, 9> vs{};
    std::array<std::uint32_t, 2> sgvs{};
    std::array<std::uint32_t, 5> componentPacking{};
    std::array<std::uint32_t, 1> statistics{};
    CursorReservation kernel;
    CursorReservation constants;
    std::uint32_t usedInputs = 0;   // bit i: the stage reads input element i
    ShaderObject* shader = nullptr;
};

struct HullStageState {
    std::array<std::uint32_t, 9> hs{};
    std::array<std::uint32_t, 4> te{};
    CursorReservation kernel;
    CursorReservation constants;
    ShaderObject* shader = nullptr;
};

struct DomainStageState {
    std::array<std::uint32_t, 11> ds{};
    CursorReservation kernel;
    CursorReservation secondKernel;   // the dual-patch kernel
    CursorReservation constants;
    ShaderObject* shader = nullptr;
};

struct GeometryStageState {
    static constexpr std::uint32_t kDeclListWords = 259;

    std::uint32_t declarationCount = 0;
    std::array<std::uint32_t, 10> gs{};
    std::array<std::uint32_t, 5> streamOut{};
    std::array<std::uint32_t, kDeclListWords> declList{};
    CursorReservation kernel;
    CursorReservation constants;
    ShaderObject* shader = nullptr;
};

struct PixelStageState {
    std::array<std::uint32_t, 12> ps{};
    std::array<std::uint32_t, 2> extra{};
    std::uint32_t dispatchWidths = 0;   // bits 0-2: 8-, 16- and 32-pixel dispatch
    std::array<std::uint32_t, 2> wm{};
    std::array<std::uint32_t, 6> sbe{};
    std::array<std::uint32_t, 11> sbeSwizzle{};
    std::array<CursorReservation, 3> kernels{};
    CursorReservation constants;
    ShaderObject* shader = nullptr;
};

// Whether every packet image the stage's encoder would copy from the record opens its own packet at the
// image's length: the URB packet (vertex, hull, domain, geometry), the stage's packets when it has a
// kernel, the stream-output packets when the record streams out. Records read from a blob or a library
// are checked before anything is built from them; other kinds hold no images.
bool StagePacketImagesAreWhole(StageRecordKind kind, const std::uint8_t* record);

// The pixel threads a dispatch unit runs per thread the packet counts: 12, 8, 4 or 0.
std::uint32_t PixelDispatcherFactor(const AdapterRecord& record);

// Each fills its block from the stage record (null: no stage) and places the kernels on the
// instruction cursor and the constant data on the constant cursor.
void EncodeVertexStageState(VertexStageState& block, Device& device, ShaderObject* shader,
                            const std::uint8_t* record, BufferChunkCursor& instructions, BufferChunkCursor& constants);
void EncodeHullStageState(HullStageState& block, Device& device, ShaderObject* shader, const std::uint8_t* record,
                          BufferChunkCursor& instructions, BufferChunkCursor& constants);
void EncodeDomainStageState(DomainStageState& block, Device& device, ShaderObject* shader,
                            const std::uint8_t* record, BufferChunkCursor& instructions, BufferChunkCursor& constants);
void EncodeGeometryStageState(GeometryStageState& block, Device& device, ShaderObject* shader,
                              const std::uint8_t* record, BufferChunkCursor& instructions,
                              BufferChunkCursor& constants);
void EncodePixelStageState(PixelStageState& block, Device& device, ShaderObject* shader, const std::uint8_t* record,
                           BufferChunkCursor& instructions, BufferChunkCursor& constants);
// The 3DSTATE_PS part of the pixel block: the record's words, the dispatch widths and up to three
// kernels (slot 0 at words 1-2, slot 1 at 8-9, slot 2 at 10-11).
void PlacePixelKernels(PixelStageState& block, const std::uint8_t* record, BufferChunkCursor& instructions);

}  // namespace VANTO
