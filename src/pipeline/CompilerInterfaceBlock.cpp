/*
 * Seeds the block from the adapter record at construction and hands it to the release callback at
 * destruction, if one was set.
 */
#include "pipeline/CompilerInterfaceBlock.h"

#include "entry/AdapterRecord.h"

#include <cstring>

namespace VANTO {

CompilerInterfaceBlock::CompilerInterfaceBlock(const AdapterRecord& record, std::uint8_t* byte, bool folder)
    : adapterByte(byte), driverFolder(folder)
{
    // Each copy length is the destination array's size, so the record field must hold at least
    // that many bytes.
    std::memcpy(firstCapsBlock.data(), record.At(RecordField::FirstCapsBlock), firstCapsBlock.size());
    std::memcpy(secondCapsBlock.data(), record.At(RecordField::SecondCapsBlock), secondCapsBlock.size());
    std::memcpy(platformBlock.data(), record.At(RecordField::PlatformBlock), platformBlock.size());
}

CompilerInterfaceBlock::~CompilerInterfaceBlock()
{
    if (release != nullptr) {
        platform::RunGuarded(platform::FaultMode::Ignore, [this] { release(this); });
    }
}

}  // namespace VANTO
