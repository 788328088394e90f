// Metacommand creation and execution descriptions of every kind: CreateMetaCommand with the kind's GUID
// and the creation block, then, for one it made, InitializeMetaCommand and ExecuteMetaCommand on a
// command list with their parameter blocks, and DestroyMetaCommand.
//
// Input: a kind byte (modulo 11: a row of the kind table, 10 a GUID of the next 16 bytes), a flags byte
// (bit 0: the creation block has the kind's own size, else a u16 size follows; bit 1 initialize; bit 2
// execute), the creation block, then the initialization and execution blocks, each a u16 size and its
// bytes (zeros past the input's end).
#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Mutations.h"
#include "support/FuzzDevice.h"

#include "metacommands/CreateDescriptions.h"
#include "metacommands/MetaCommandSupport.h"
#include "metacommands/MetaCommandKinds.h"
#include "metacommands/MetaCommandValidation.h"
#include "metacommands/ConvolutionBlocks.h"
#include "mlss/MlDescriptions.h"
#include "platform/ddi/CommandListShapes.h"

namespace {

namespace ddi = platform::ddi;
namespace sh = ddi::shape;
using fuzz::Bytes;

constexpr std::uint8_t kGuidKind = 10;
constexpr std::uint8_t kOwnSize = 1;
constexpr std::uint8_t kInitialize = 2;
constexpr std::uint8_t kExecute = 4;

Bytes Block(fuzz::FuzzInput& input, std::size_t size)
{
    Bytes block = input.Bytes(size);
    block.resize(size, 0);
    return block;
}

Bytes SizedBlock(fuzz::FuzzInput& input) { return Block(input, input.Take<std::uint16_t>()); }

// An LSTM execution records two kernels per sequence element and direction: a sequence the creation
// takes, of up to kMaxLstmSequenceLength elements, is work in proportion to its length (some 1.5 s
// for 65,536 elements in two directions in the sanitizer build), not a hang. Such lengths are cut
// to kLongestLstm here; those past the limit stay, for the check that refuses them.
constexpr std::uint64_t kLongestLstm = 4096;

void KeepTheSequenceShort(std::uint8_t kind, Bytes& creation)
{
    // The input's Size[1]; the input is the description's first tensor.
    constexpr std::size_t at = offsetof(VANTO::TensorDesc, Size) + 8;
    if (kind != VANTO::MetaCommandKind::Lstm || creation.size() < at + 8) {
        return;
    }
    const auto length = fuzz::LoadAt<std::uint64_t>(creation, at);
    if (length > kLongestLstm && length <= VANTO::kMaxLstmSequenceLength) {
        fuzz::StoreAt<std::uint64_t>(creation, at, length % kLongestLstm);
    }
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzDevice& device = fuzz::FuzzDevice::Get();
    fuzz::FuzzInput input(data, size);
    const std::uint8_t kind = input.Byte() % (kGuidKind + 1);
    const std::uint8_t flags = input.Byte();
    const auto& table = VANTO::MetaCommandKindTable();
    const ddi::GUID guid = kind == kGuidKind ? input.Take<ddi::GUID>() : table[kind].guid;
    Bytes creation = (flags & kOwnSize) && kind < kGuidKind ? Block(input, table[kind].descriptionBytes)
                                                            : SizedBlock(input);
    KeepTheSequenceShort(kind, creation);
    const Bytes initialize = SizedBlock(input);
    const Bytes execute = SizedBlock(input);

    fuzz::HandleMemory handle;
    int runtimeObject = 0;
    device.Call<sh::CreateMetaCommand>(102, guid, 1u, static_cast<const void*>(creation.data()), creation.size(),
                                       handle.As<ddi::D3D12DDI_HMETACOMMAND>(), ddi::D3D12DDI_HRTMETACOMMAND{&runtimeObject});
    if (!handle.Made()) {
        return 0;
    }
    if (flags & (kInitialize | kExecute)) {
        device.ResetList();
        if (flags & kInitialize) {
            device.CallList<sh::MetaCommandCall>(58, handle.As<ddi::D3D12DDI_HMETACOMMAND>(),
                                                 static_cast<const void*>(initialize.data()), initialize.size());
        }
        if (flags & kExecute) {
            device.CallList<sh::MetaCommandCall>(59, handle.As<ddi::D3D12DDI_HMETACOMMAND>(),
                                                 static_cast<const void*>(execute.data()), execute.size());
        }
        device.CloseList();
    }
    device.Call<sh::DestroyMetaCommand>(103, handle.As<ddi::D3D12DDI_HMETACOMMAND>());
    return 0;
}

namespace {

template <typename Block>
Bytes BytesOf(const Block& block)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&block);
    return Bytes(p, p + sizeof block);
}

// Parameter blocks of resource addresses as the runtime passes them: the given count of u64 addresses,
// each 1 MiB apart (0 for an absent resource every third one).
Bytes Addresses(std::uint32_t count)
{
    Bytes block(8 * count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t address = i % 3 == 2 ? 0 : 0x100000ull * (i + 1);
        std::memcpy(block.data() + 8 * i, &address, 8);
    }
    return block;
}

void AppendSized(Bytes& bytes, const Bytes& block)
{
    const auto n = static_cast<std::uint16_t>(block.size());
    bytes.push_back(static_cast<std::uint8_t>(n));
    bytes.push_back(static_cast<std::uint8_t>(n >> 8));
    bytes.insert(bytes.end(), block.begin(), block.end());
}

Bytes Input(std::uint8_t kind, const Bytes& creation, std::uint32_t parameters)
{
    Bytes bytes{kind, kInitialize | kExecute};
    AppendSized(bytes, creation);
    AppendSized(bytes, Addresses(parameters));
    AppendSized(bytes, Addresses(parameters));
    return bytes;
}

}  // namespace

// A creation block of each kind that creates, as the runtime lays them out (the blocks the driver's
// tests build), with address blocks for its initialization and execution.
std::vector<fuzz::Seed> FuzzSeeds()
{
    namespace K = VANTO::MetaCommandKind;
    using Legacy = VANTO::LegacyTensorDesc;
    VANTO::LegacyGemmDesc legacyGemm{};
    legacyGemm.DescA = mctest::Tensor<Legacy>({1, 1, 8, 8});
    legacyGemm.DescB = mctest::Tensor<Legacy>({1, 1, 8, 8});
    legacyGemm.DescC.IsNull = 1;
    legacyGemm.DescOut = mctest::Tensor<Legacy>({1, 1, 8, 8});
    legacyGemm.Alpha = 1.0f;
    legacyGemm.Activation.IsNull = 1;
    VANTO::LegacyPoolingDesc legacyPooling{};
    legacyPooling.Function = 2;
    legacyPooling.DescIn = mctest::Tensor<Legacy>({1, 4, 8, 8});
    legacyPooling.DescOut = mctest::Tensor<Legacy>({1, 4, 4, 4});
    legacyPooling.DimensionCount = 2;
    legacyPooling.Stride[0] = legacyPooling.Stride[1] = 2;
    legacyPooling.WindowSize[0] = legacyPooling.WindowSize[1] = 2;
    return {
        {"legacy-convolution", Input(K::ConvolutionV1, BytesOf(mctest::LegacyPaddedConvolution(0)), 6)},
        {"legacy-gemm", Input(K::GemmV1, BytesOf(legacyGemm), 6)},
        {"legacy-pooling", Input(K::PoolingV1, BytesOf(legacyPooling), 6)},
        {"convolution", Input(K::Convolution, BytesOf(mctest::Convolution()), 6)},
        {"gemm", Input(K::Gemm, BytesOf(mltest::Gemm(8, 8, 8)), 6)},
        {"mvn", Input(K::MeanVarianceNormalization, BytesOf(mltest::Mvn({1, 4, 8, 8})), 6)},
        {"pooling", Input(K::Pooling, BytesOf(mltest::Pooling({1, 4, 8, 8})), 6)},
        {"lstm", Input(K::Lstm, BytesOf(mltest::Lstm().desc), 16)},
        {"lstm-both-directions", Input(K::Lstm, BytesOf(mltest::Lstm({.directions = 2}).desc), 16)},
    };
}

// A u64 field of a block (tensor sizes and strides, counts, flags are all u64 at 8-byte steps in the
// creation blocks) set to a boundary value near what it holds.
std::size_t FuzzMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed)
{
    fuzz::Random random(seed);
    Bytes bytes(data, data + size);
    if (bytes.size() < 10) {
        fuzz::MutateBytes(bytes, maxSize, random);
        return fuzz::Emit(bytes, data, maxSize);
    }
    const std::size_t at = 2 + 8 * random.Below((bytes.size() - 2) / 8);
    const auto value = fuzz::LoadAt<std::uint64_t>(bytes, at);
    switch (random.Below(3)) {
    case 0:
        fuzz::StoreAt<std::uint64_t>(bytes, at, fuzz::BoundaryWord(random, static_cast<std::uint32_t>(value)));
        break;
    case 1:
        fuzz::StoreAt<std::uint64_t>(bytes, at, value + random.Below(5) - 2);
        break;
    default:
        fuzz::StoreAt<std::uint64_t>(bytes, at, std::uint64_t{fuzz::BoundaryWord(random, 0)} << 32 | random.Below(4));
        break;
    }
    return fuzz::Emit(bytes, data, maxSize);
}
