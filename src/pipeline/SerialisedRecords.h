// The byte form in which compiled records go to a persistent store or a pipeline blob: the record's
// fixed part, copied byte for byte, then its variable parts in a fixed order. Each part is a run of
// bytes whose length is a field of the fixed part (times an element size) and whose source is the
// memory a pointer field of the fixed part points to. Reading allocates each part with std::malloc and
// stores its address in the record; the record's owner frees them (FreeRecordParts).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace VANTO {

struct RecordPart {
    std::uint32_t pointerOffset;
    std::uint32_t lengthOffset;   // kCallerLength: the length comes from the caller
    std::uint32_t elementSize;
};

inline constexpr std::uint32_t kCallerLength = 0xFFFFFFFFu;

struct RecordFormat {
    std::uint32_t fixedSize;
    std::uint32_t partCount;
    std::array<RecordPart, 6> parts;
};

// The stage records and the kernel record. In a stage record the byte parts before the last are its
// kernels (one per dispatch width for the pixel stage) and the last byte part its constant data; the
// 8-byte and 39-byte entries are further lists of the compiler's output.
namespace record_format {
inline constexpr RecordFormat kKernelInfo{
    323, 5, {{{225, 229, 1}, {289, 293, 1}, {233, kCallerLength, 1}, {250, 254, 8}, {12, 16, 39}}}};
inline constexpr RecordFormat kVertex{342, 4, {{{149, 153, 1}, {255, 259, 1}, {216, 220, 8}, {20, 24, 39}}}};
inline constexpr RecordFormat kHull{553, 4, {{{157, 161, 1}, {257, 261, 1}, {218, 222, 8}, {20, 24, 39}}}};
inline constexpr RecordFormat kDomain{
    572, 5, {{{149, 153, 1}, {157, 161, 1}, {258, 262, 1}, {219, 223, 8}, {20, 24, 39}}}};
inline constexpr RecordFormat kGeometry{
    1608, 4, {{{1201, 1205, 1}, {1309, 1313, 1}, {1270, 1274, 8}, {20, 24, 39}}}};
inline constexpr RecordFormat kPixel{
    512, 6, {{{185, 189, 1}, {193, 197, 1}, {201, 205, 1}, {301, 305, 1}, {262, 266, 8}, {12, 16, 39}}}};
inline constexpr RecordFormat kStageX{188, 3, {{{97, 101, 1}, {144, 148, 1}, {105, 109, 8}}}};
inline constexpr RecordFormat kStageY{207, 3, {{{97, 101, 1}, {145, 149, 1}, {106, 110, 8}}}};
// The 642-byte pre-geometry record has no parts: it is stored raw.
inline constexpr RecordFormat kPreGeometry{642, 0, {}};
}  // namespace record_format

// A serialised value: zero-filled storage from std::malloc, so it can be handed on to an owner that
// frees it with std::free.
struct MallocFree {
    void operator()(void* bytes) const { std::free(bytes); }
};
using ValueBytes = std::unique_ptr<std::uint8_t[], MallocFree>;

struct SerialisedValue {
    ValueBytes bytes;
    std::uint32_t size = 0;
};

// size zeroed bytes; throws VANTO::Exception (E_OUTOFMEMORY) when they cannot be had.
SerialisedValue AllocateValue(std::uint32_t size);

// A value being read: its bytes, its size and the running offset. Nothing is ever read past the size.
class ValueSource {
public:
    ValueSource(const void* data, std::uint32_t size, std::uint32_t offset = 0)
        : data_(static_cast<const std::uint8_t*>(data)), size_(size), offset_(offset <= size ? offset : size)
    {
    }

    // The next n bytes, consumed; null (nothing consumed) when fewer remain.
    const std::uint8_t* Take(std::uint64_t n);
    bool TakeWord(std::uint32_t& word);
    // The next n bytes copied to `to`; false (nothing copied or consumed) when fewer remain.
    bool Copy(void* to, std::uint64_t n);
    std::uint32_t Offset() const { return offset_; }
    std::uint32_t Remaining() const { return size_ - offset_; }

private:
    const std::uint8_t* data_;
    std::uint32_t size_;
    std::uint32_t offset_;
};

// Bytes the record's parts take beyond the fixed part. Throws VANTO::Exception (E_OUTOFMEMORY) past
// 32 bits.
std::uint32_t RecordPartBytes(const RecordFormat& format, const void* record, std::uint32_t callerLength = 0);
// The whole serialised size: fixed part and parts.
std::uint32_t SerialisedRecordSize(const RecordFormat& format, const void* record, std::uint32_t callerLength = 0);

// Writers: at dest + offset, advancing offset. Pointer fields are written as 0; a part whose pointer is
// null is written as zeros of its length.
void WriteRecordFixed(const RecordFormat& format, const void* record, std::uint8_t* dest, std::uint32_t& offset);
void WriteRecordParts(const RecordFormat& format, const void* record, std::uint8_t* dest, std::uint32_t& offset,
                      std::uint32_t callerLength = 0);
void WriteSerialisedRecord(const RecordFormat& format, const void* record, std::uint8_t* dest, std::uint32_t& offset,
                           std::uint32_t callerLength = 0);

// Readers. A value too short for what it announces, a length that overflows when multiplied, or a
// failed allocation returns false: the parts read so far are freed and every part pointer is null (the
// record's pointers are not addresses the reader owns, so none is freed that it did not allocate).
bool ReadRecordFixed(const RecordFormat& format, void* record, ValueSource& source);
bool ReadRecordParts(const RecordFormat& format, void* record, ValueSource& source, std::uint32_t callerLength = 0);
bool ReadSerialisedRecord(const RecordFormat& format, void* record, ValueSource& source,
                          std::uint32_t callerLength = 0);

// Frees each part a reader allocated and clears its pointer.
void FreeRecordParts(const RecordFormat& format, void* record);
// Replaces each part by a copy of its own (std::malloc), so the record no longer shares the parts it
// was given; false when a copy cannot be had: the copies made are freed and every part pointer is null.
bool CopyRecordParts(const RecordFormat& format, void* record, std::uint32_t callerLength = 0);
// Clears the part pointers without freeing (what a failed read leaves).
void ClearRecordPartPointers(const RecordFormat& format, void* record);

}  // namespace VANTO
