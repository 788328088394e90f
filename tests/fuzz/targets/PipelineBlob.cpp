// Pipeline blobs, graphics and compute, through the create entry: the blob is the one entry of a
// library, a pipeline state is created from it as a graphics or a compute state, and a library of that
// state is serialised again (the writers over what the reader took).
//
// Input: a byte (bit 0: create a compute state), then the pipeline blob. The mutator edits the header's
// offsets and sizes and the records' length fields, which byte flips seldom line up.
#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Mutations.h"
#include "support/PipelineLibraries.h"

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput input(data, size);
    const std::uint8_t compute = input.Byte() & 1;
    fuzz::CreateFromLibrary(fuzz::LibraryBlobOf({input.Rest()}), compute);
    return 0;
}

std::vector<fuzz::Seed> FuzzSeeds()
{
    const std::vector<fuzz::Bytes> blobs = fuzz::PipelineBlobsOf(fuzz::WrittenLibraryBlob());
    std::vector<fuzz::Seed> seeds;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        // The library holds the graphics state first: each blob as its own kind, and as the other.
        for (std::uint8_t compute : {0, 1}) {
            fuzz::Bytes bytes{static_cast<std::uint8_t>(i == 1 ? compute ^ 1 : compute)};
            bytes.insert(bytes.end(), blobs[i].begin(), blobs[i].end());
            seeds.push_back({std::string(i == 0 ? "graphics" : "compute") + (compute ? "-other-kind" : ""), bytes});
        }
    }
    return seeds;
}

// The header's words (offsets and sizes of the sections, 248 bytes of them) and the words just past
// each offset they name: set to a boundary value near what they hold, or to another header word's.
std::size_t FuzzMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed)
{
    constexpr std::size_t kHeaderWords = 248 / 4;
    fuzz::Random random(seed);
    fuzz::Bytes bytes(data, data + size);
    bytes.resize(std::max<std::size_t>(bytes.size(), 1 + 248));
    const std::size_t word = 1 + 4 * random.Below(kHeaderWords);
    const std::uint32_t value = fuzz::LoadAt<std::uint32_t>(bytes, word);
    switch (random.Below(4)) {
    case 0:
        fuzz::PokeBoundaryWord(bytes, word, value, random);
        break;
    case 1:
        fuzz::StoreAt<std::uint32_t>(bytes, word, fuzz::LoadAt<std::uint32_t>(bytes, 1 + 4 * random.Below(kHeaderWords)));
        break;
    case 2:  // a length field in the section the word points to
        if (value < bytes.size()) {
            fuzz::PokeBoundaryWord(bytes, 1 + value + 4 * random.Below(64), static_cast<std::uint32_t>(bytes.size() - value),
                                   random);
        }
        break;
    default:
        bytes[0] ^= 1;
        break;
    }
    return fuzz::Emit(bytes, data, maxSize);
}
