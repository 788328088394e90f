// GetCaps argument blocks: a capability type, its data block of the size the caller gives (exactly that
// much memory, so a read or write past it is seen) and its info block. Two types name memory of the
// caller's by pointers inside the data block, the shader-model list (1012: the count's and the values')
// and the metacommand query (1068: its input's and its answer's): the target points them at buffers of
// its own, large enough for what the type reads and writes there, or leaves them null. The index forms
// of types 1000 and 1060 (an info block given) write two and six words whatever the size says: the
// block has room for them; the info block, which the arguments give no size, holds at least the u32 the
// types read.
//
// Input: a type byte (modulo the catalogue's size plus one: a type of the catalogue, or a u32 type
// that follows), a flags byte (bit 0: an info block; bits 1 and 2: the first and the second pointer
// null), the data block as a u16 size and its bytes, the info block likewise when flagged, then for
// the query a kind byte (modulo 11: a kind's GUID written at the data block's start, 10 the block's
// own) and the query's input.
#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "support/FuzzDevice.h"

#include "metacommands/MetaCommandKinds.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

using fuzz::Bytes;

constexpr std::uint32_t kTypes[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012,
                                    1059, 1060, 1061, 1062, 1067, 1068, 1069, 1071, 1074, 1077, 1078};
constexpr std::uint32_t kShaderModels = 1012;
constexpr std::uint32_t kMetaCommandQuery = 1068;
constexpr std::uint8_t kInfo = 1;
constexpr std::uint8_t kFirstNull = 2;
constexpr std::uint8_t kSecondNull = 4;
// Room for the largest query input and answer (the LSTM answer's 18 KiB).
constexpr std::size_t kQueryBuffer = 64 * 1024;
constexpr std::size_t kGuidKinds = 10;

// What the index form of a type writes whatever the size says.
std::size_t IndexFormRoom(std::uint32_t type)
{
    return type == 1000 ? 2 * 4 : type == 1060 ? 6 * 4 : 0;
}

Bytes Sized(fuzz::FuzzInput& input)
{
    Bytes block = input.Bytes(input.Take<std::uint16_t>());
    return block;
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput input(data, size);
    const std::uint8_t typeIndex = input.Byte() % (std::size(kTypes) + 1);
    const std::uint32_t type = typeIndex < std::size(kTypes) ? kTypes[typeIndex] : input.Word();
    const std::uint8_t flags = input.Byte();
    Bytes block = Sized(input);
    Bytes info = (flags & kInfo) ? Sized(input) : Bytes{};

    std::vector<std::uint8_t> first(kQueryBuffer, 0);
    std::vector<std::uint8_t> second(kQueryBuffer, 0);
    auto point = [&](std::size_t firstAt, std::size_t secondAt) {
        void* pointers[2] = {(flags & kFirstNull) ? nullptr : first.data(), (flags & kSecondNull) ? nullptr : second.data()};
        std::memcpy(block.data() + firstAt, &pointers[0], sizeof(void*));
        std::memcpy(block.data() + secondAt, &pointers[1], sizeof(void*));
    };
    if (type == kShaderModels && block.size() >= 2 * sizeof(void*)) {
        point(0, sizeof(void*));
    } else if (type == kMetaCommandQuery && block.size() >= 28) {
        const std::uint8_t kind = input.Byte() % (kGuidKinds + 1);
        if (kind < kGuidKinds) {
            std::memcpy(block.data(), &VANTO::MetaCommandKindTable()[kind].guid, 16);
        }
        const Bytes rest = input.Rest();
        std::copy_n(rest.begin(), std::min(rest.size(), first.size()), first.begin());
        point(16, 24);
    }
    // Exactly the sizes given, but for the index forms: a block of zero bytes is no block.
    const std::size_t room = std::max(block.size(), info.empty() ? 0 : IndexFormRoom(type));
    std::unique_ptr<std::uint8_t[]> dataBlock(room == 0 ? nullptr : new std::uint8_t[room]());
    // The info block has no size of its own: the types read the u32 it points to.
    std::unique_ptr<std::uint8_t[]> infoBlock(info.empty() ? nullptr : new std::uint8_t[std::max<std::size_t>(info.size(), 4)]());
    std::copy(block.begin(), block.end(), dataBlock.get());
    std::copy(info.begin(), info.end(), infoBlock.get());
    fuzz::FuzzDevice::Get().Caps(type, infoBlock.get(), dataBlock.get(), static_cast<std::uint32_t>(block.size()));
    return 0;
}

namespace {

void AppendSized(Bytes& bytes, const Bytes& block)
{
    const auto n = static_cast<std::uint16_t>(block.size());
    bytes.push_back(static_cast<std::uint8_t>(n));
    bytes.push_back(static_cast<std::uint8_t>(n >> 8));
    bytes.insert(bytes.end(), block.begin(), block.end());
}

}  // namespace

// Each type of the catalogue with a data block of room enough and an info word; the metacommand query
// for each kind.
std::vector<fuzz::Seed> FuzzSeeds()
{
    std::vector<fuzz::Seed> seeds;
    for (std::uint8_t i = 0; i < std::size(kTypes); ++i) {
        if (kTypes[i] == kMetaCommandQuery) {
            for (std::uint8_t kind = 0; kind < kGuidKinds; ++kind) {
                Bytes bytes{i, 0};
                AppendSized(bytes, Bytes(32, 0));
                bytes.push_back(kind);
                const std::uint64_t input[8] = {1, 1, 8, 8, 8, 8, 0, 0};
                const auto* p = reinterpret_cast<const std::uint8_t*>(input);
                bytes.insert(bytes.end(), p, p + sizeof input);
                seeds.push_back({"query-" + std::to_string(kind), bytes});
            }
            continue;
        }
        Bytes bytes{i, kInfo};
        AppendSized(bytes, Bytes(256, 0));
        AppendSized(bytes, Bytes{28, 0, 0, 0});  // an info word: a format
        seeds.push_back({"type-" + std::to_string(kTypes[i]), bytes});
    }
    return seeds;
}
