// Direct3D bytecode containers, as the compute and request-built stages hand them to the compiler:
// the chunk table, the program chunk found in it and the hash of the program's token stream.
//
// Input: the container. The mutator edits the chunk table (count, offsets), a chunk's code and size,
// and the program's length word, which byte flips would seldom line up.
#include "FuzzTarget.h"
#include "Mutations.h"

#include "core/Exception.h"
#include "pipeline/DxbcContainer.h"

namespace {

using fuzz::Bytes;
using VANTO::FourCc;

constexpr std::size_t kCountAt = 28;
constexpr std::size_t kTableAt = 32;
constexpr std::uint32_t kCodes[] = {FourCc('S', 'H', 'D', 'R'), FourCc('S', 'H', 'E', 'X'), FourCc('D', 'X', 'I', 'L'),
                                    FourCc('R', 'D', 'E', 'F'), FourCc('I', 'S', 'G', 'N')};

struct Chunk {
    std::uint32_t code;
    std::vector<std::uint32_t> words;
};

// The container as the compiler front ends write one: magic, checksum, version 1, total size, count,
// the offsets, then each chunk's code, size and data.
Bytes Container(const std::vector<Chunk>& chunks)
{
    Bytes bytes(kTableAt + 4 * chunks.size());
    std::vector<std::uint32_t> offsets;
    for (const Chunk& chunk : chunks) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        const auto size = static_cast<std::uint32_t>(4 * chunk.words.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + 8 + size);
        std::memcpy(&bytes[at], &chunk.code, 4);
        std::memcpy(&bytes[at + 4], &size, 4);
        if (size != 0) {
            std::memcpy(&bytes[at + 8], chunk.words.data(), size);
        }
    }
    const std::uint32_t header[] = {VANTO::kDxbcMagic, 0, 0, 0, 0, 1, static_cast<std::uint32_t>(bytes.size()),
                                    static_cast<std::uint32_t>(chunks.size())};
    std::memcpy(bytes.data(), header, sizeof header);
    if (!offsets.empty()) {
        std::memcpy(&bytes[kTableAt], offsets.data(), 4 * offsets.size());
    }
    return bytes;
}

std::vector<std::uint32_t> TokenStream(std::uint32_t words)
{
    std::vector<std::uint32_t> tokens(words);
    tokens[0] = 0x00050050;
    tokens[1] = words;
    for (std::uint32_t i = 2; i < words; ++i) {
        tokens[i] = 0x9E3779B9u * i;
    }
    return tokens;
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    try {
        const VANTO::DxbcChunk program = VANTO::ShaderProgramOf(data, static_cast<std::uint32_t>(size));
        VANTO::ProgramTokenHash(program);
    } catch (const VANTO::Exception&) {
        // E_INVALIDARG: what the driver answers for a container it refuses.
    }
    return 0;
}

std::vector<fuzz::Seed> FuzzSeeds()
{
    return {
        {"shex", Container({{kCodes[3], {1, 2, 3}}, {kCodes[1], TokenStream(24)}})},
        {"shdr-and-dxil", Container({{kCodes[2], {7, 7}}, {kCodes[0], TokenStream(16)}, {kCodes[4], {}}})},
        {"no-program", Container({{kCodes[3], {1}}})},
    };
}

std::size_t FuzzMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed)
{
    fuzz::Random random(seed);
    Bytes bytes(data, data + size);
    if (bytes.size() < kTableAt) {
        bytes = FuzzSeeds()[random.Below(3)].bytes;
    }
    const std::uint32_t count = fuzz::LoadAt<std::uint32_t>(bytes, kCountAt);
    const std::uint32_t chunk = count == 0 ? 0 : random.Below(std::min<std::uint32_t>(count, 64));
    const std::size_t entry = kTableAt + 4 * chunk;
    const std::uint32_t offset = fuzz::LoadAt<std::uint32_t>(bytes, entry);
    switch (random.Below(6)) {
    case 0:
        fuzz::PokeBoundaryWord(bytes, kCountAt, count, random);
        break;
    case 1:
        fuzz::PokeBoundaryWord(bytes, entry, static_cast<std::uint32_t>(bytes.size()), random);
        break;
    case 2:
        fuzz::StoreAt<std::uint32_t>(bytes, offset, kCodes[random.Below(std::size(kCodes))]);
        break;
    case 3:
        fuzz::PokeBoundaryWord(bytes, offset + 4, static_cast<std::uint32_t>(bytes.size() - std::min<std::size_t>(offset, bytes.size())), random);
        break;
    case 4:  // the token stream's length word
        fuzz::PokeBoundaryWord(bytes, offset + 12, fuzz::LoadAt<std::uint32_t>(bytes, offset + 4) / 4, random);
        break;
    default:
        fuzz::StoreAt<std::uint32_t>(bytes, 0, random.OneIn(2) ? VANTO::kDxbcMagic : static_cast<std::uint32_t>(random.Next()));
        break;
    }
    return fuzz::Emit(bytes, data, maxSize);
}
