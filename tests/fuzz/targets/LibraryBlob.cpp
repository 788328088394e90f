// Pipeline-library blobs through the create entry: the library made from the blob, a pipeline state
// created from each of its first four entries, a library of those states serialised again.
//
// Input: a byte (bit i: entry i is created as a compute pipeline state), then the library blob. The
// mutator edits the entry count and the records' offsets, which must line up with the data area.
#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Mutations.h"
#include "support/PipelineLibraries.h"

#include <algorithm>

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput input(data, size);
    const std::uint8_t compute = input.Byte();
    fuzz::CreateFromLibrary(input.Rest(), compute);
    return 0;
}

std::vector<fuzz::Seed> FuzzSeeds()
{
    const fuzz::Bytes library = fuzz::WrittenLibraryBlob();
    std::vector<fuzz::Seed> seeds;
    for (std::uint8_t compute : {0x02, 0x00, 0x03}) {
        fuzz::Bytes bytes(1 + library.size(), compute);
        std::copy(library.begin(), library.end(), bytes.begin() + 1);
        seeds.push_back({"written-" + std::to_string(compute), bytes});
    }
    return seeds;
}

std::size_t FuzzMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed)
{
    fuzz::Random random(seed);
    fuzz::Bytes bytes(data, data + size);
    bytes.resize(std::max<std::size_t>(bytes.size(), 5));
    const std::uint32_t count = fuzz::LoadAt<std::uint32_t>(bytes, 1);
    const std::size_t dataArea = 5 + 8 * std::size_t{std::min<std::uint32_t>(count, 1u << 16)};
    const std::uint32_t entry = count == 0 ? 0 : random.Below(std::min<std::uint32_t>(count, 8));
    switch (random.Below(4)) {
    case 0:
        fuzz::PokeBoundaryWord(bytes, 1, count, random);
        break;
    case 1:  // an offset at or near another entry's, or the data area's end
        fuzz::PokeBoundaryWord(bytes, 9 + 8 * entry,
                               random.OneIn(2) ? fuzz::LoadAt<std::uint32_t>(bytes, 9 + 8 * random.Below(count + 1))
                                               : static_cast<std::uint32_t>(bytes.size() - std::min(dataArea, bytes.size())),
                               random);
        break;
    case 2: {  // one more entry naming an existing blob
        const std::uint32_t record[2] = {0x2000, fuzz::LoadAt<std::uint32_t>(bytes, 9)};
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(dataArea, bytes.size())),
                     reinterpret_cast<const std::uint8_t*>(record), reinterpret_cast<const std::uint8_t*>(record) + 8);
        fuzz::StoreAt<std::uint32_t>(bytes, 1, count + 1);
        break;
    }
    default:
        bytes[0] = static_cast<std::uint8_t>(random.Next());
        break;
    }
    return fuzz::Emit(bytes, data, maxSize);
}
