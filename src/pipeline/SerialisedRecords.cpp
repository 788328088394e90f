/*
 * Flattens records into bytes and rebuilds them, driven by a RecordFormat table instead of code
 * per record type. Writers take lengths and pointers from the live record and put out the fixed
 * part, then the parts, through one running offset; the caller sizes the destination beforehand
 * with SerialisedRecordSize. Readers follow the same order through a ValueSource, because the
 * fixed part holds the lengths needed to find the parts. Memory a reader or CopyRecordParts
 * allocates hangs on the record's pointer fields until FreeRecordParts releases it.
 */
#include "pipeline/SerialisedRecords.h"

#include "core/Exception.h"
#include "pipeline/RecordBytes.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace VANTO {

namespace {

// The count is widened before the multiplication, so the product stays exact: 0x20000000 elements
// of 8 bytes give 0x100000000, where 32-bit arithmetic would give 0 and pass every size check.
std::uint64_t PartLength(const RecordPart& part, const void* record, std::uint32_t callerLength)
{
    const std::uint32_t count =
        part.lengthOffset == kCallerLength ? callerLength : ReadAt<std::uint32_t>(record, part.lengthOffset);
    return std::uint64_t{count} * part.elementSize;
}

void* PartPointer(const RecordPart& part, const void* record) { return ReadAt<void*>(record, part.pointerOffset); }

}  // namespace

SerialisedValue AllocateValue(std::uint32_t size)
{
    // A size of 0 still asks for one byte, since calloc(0) may return null and would look like a
    // failed allocation. The stored size stays 0.
    SerialisedValue value{ValueBytes(static_cast<std::uint8_t*>(std::calloc(size != 0 ? size : 1, 1))), size};
    if (value.bytes == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    return value;
}

const std::uint8_t* ValueSource::Take(std::uint64_t n)
{
    // Comparing against the remainder, not adding n to the offset, cannot wrap, and it makes the
    // narrowing below lossless. With size 10 and offset 8, a request for 4 returns null and the
    // offset stays 8.
    if (n > Remaining()) {
        return nullptr;
    }
    const std::uint8_t* bytes = data_ + offset_;
    offset_ += static_cast<std::uint32_t>(n);
    return bytes;
}

bool ValueSource::TakeWord(std::uint32_t& word) { return Copy(&word, 4); }

bool ValueSource::Copy(void* to, std::uint64_t n)
{
    const std::uint8_t* bytes = Take(n);
    if (bytes == nullptr) {
        return false;
    }
    std::memcpy(to, bytes, static_cast<std::size_t>(n));
    return true;
}

std::uint32_t RecordPartBytes(const RecordFormat& format, const void* record, std::uint32_t callerLength)
{
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        total += PartLength(format.parts[i], record, callerLength);
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        Throw(E_OUTOFMEMORY);
    }
    return static_cast<std::uint32_t>(total);
}

// A kVertex record with lengths 100 and 16 in its byte parts, 2 entries of 8 bytes and 3 of 39 has
// 100 + 16 + 16 + 117 = 249 part bytes, so 342 + 249 = 591 in all.
std::uint32_t SerialisedRecordSize(const RecordFormat& format, const void* record, std::uint32_t callerLength)
{
    const std::uint64_t total = std::uint64_t{format.fixedSize} + RecordPartBytes(format, record, callerLength);
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        Throw(E_OUTOFMEMORY);
    }
    return static_cast<std::uint32_t>(total);
}

void WriteRecordFixed(const RecordFormat& format, const void* record, std::uint8_t* dest, std::uint32_t& offset)
{
    std::uint8_t* fixed = dest + offset;
    std::memcpy(fixed, record, format.fixedSize);
    // The addresses mean nothing to a reader, and they would show this process's heap to whoever
    // reads the store.
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        // Zeroed in the copy, not in the record, whose pointers WriteRecordParts still has to
        // follow. The length fields stay, as the reader depends on them.
        WriteAt<std::uint32_t>(fixed, format.parts[i].pointerOffset, 0);
    }
    offset += format.fixedSize;
}

void WriteRecordParts(const RecordFormat& format, const void* record, std::uint8_t* dest, std::uint32_t& offset,
                      std::uint32_t callerLength)
{
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        const RecordPart& part = format.parts[i];
        const auto length = static_cast<std::uint32_t>(PartLength(part, record, callerLength));
        if (length == 0) {
            continue;
        }
        if (const void* source = PartPointer(part, record); source != nullptr) {
            std::memcpy(dest + offset, source, length);
        } else {
            // The reader finds each part by adding up the lengths before it, so a part without a
            // source must still fill its space or the later parts would shift.
            std::memset(dest + offset, 0, length);
        }
        offset += length;
    }
}

void WriteSerialisedRecord(const RecordFormat& format, const void* record, std::uint8_t* dest, std::uint32_t& offset,
                           std::uint32_t callerLength)
{
    WriteRecordFixed(format, record, dest, offset);
    WriteRecordParts(format, record, dest, offset, callerLength);
}

bool ReadRecordFixed(const RecordFormat& format, void* record, ValueSource& source)
{
    const std::uint8_t* fixed = source.Take(format.fixedSize);
    if (fixed == nullptr) {
        // The record was not filled, so its pointer fields may hold anything; clearing them lets
        // the owner call FreeRecordParts after a failure too.
        ClearRecordPartPointers(format, record);
        return false;
    }
    std::memcpy(record, fixed, format.fixedSize);
    // The value's pointer bytes are not addresses here: no part points anywhere until it is read.
    ClearRecordPartPointers(format, record);
    return true;
}

bool ReadRecordParts(const RecordFormat& format, void* record, ValueSource& source, std::uint32_t callerLength)
{
    // Needed before the loop: the failure path frees every pointer field, and this leaves non-null
    // only those set below.
    ClearRecordPartPointers(format, record);
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        const RecordPart& part = format.parts[i];
        const std::uint64_t length = PartLength(part, record, callerLength);
        if (length == 0) {
            continue;
        }
        // The bytes are claimed before the buffer is allocated, so a length larger than the value
        // fails here without a huge malloc.
        const std::uint8_t* bytes = source.Take(length);
        void* buffer = bytes != nullptr ? std::malloc(static_cast<std::size_t>(length)) : nullptr;
        if (buffer == nullptr) {
            FreeRecordParts(format, record);
            return false;
        }
        std::memcpy(buffer, bytes, static_cast<std::size_t>(length));
        WriteAt<void*>(record, part.pointerOffset, buffer);
    }
    return true;
}

bool ReadSerialisedRecord(const RecordFormat& format, void* record, ValueSource& source, std::uint32_t callerLength)
{
    return ReadRecordFixed(format, record, source) && ReadRecordParts(format, record, source, callerLength);
}

void FreeRecordParts(const RecordFormat& format, void* record)
{
    // free accepts null, and the pointer is cleared after it, so a second call on the same record
    // does nothing.
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        std::free(PartPointer(format.parts[i], record));
        WriteAt<void*>(record, format.parts[i].pointerOffset, nullptr);
    }
}

bool CopyRecordParts(const RecordFormat& format, void* record, std::uint32_t callerLength)
{
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        const RecordPart& part = format.parts[i];
        const void* shared = PartPointer(part, record);
        const std::uint64_t length = PartLength(part, record, callerLength);
        if (shared == nullptr || length == 0) {
            WriteAt<void*>(record, part.pointerOffset, nullptr);
            continue;
        }
        void* copy = std::malloc(static_cast<std::size_t>(length));
        if (copy == nullptr) {
            // Parts from i on still point at shared memory. Dropping those pointers first leaves
            // FreeRecordParts just the copies made for parts 0 to i - 1.
            for (std::uint32_t j = i; j < format.partCount; ++j) {
                WriteAt<void*>(record, format.parts[j].pointerOffset, nullptr);
            }
            FreeRecordParts(format, record);
            return false;
        }
        std::memcpy(copy, shared, static_cast<std::size_t>(length));
        WriteAt<void*>(record, part.pointerOffset, copy);
    }
    return true;
}

void ClearRecordPartPointers(const RecordFormat& format, void* record)
{
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        WriteAt<void*>(record, format.parts[i].pointerOffset, nullptr);
    }
}

}  // namespace VANTO
