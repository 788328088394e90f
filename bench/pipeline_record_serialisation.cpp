// Writing a compiled vertex record with 4 KiB of kernel and 256 constant bytes into its serialised form
// and reading it back (the reader allocating both parts, freed after), against memcpy of the same
// bytes out and back in: the cost of the format over the copies it cannot avoid.
#include "BenchRoot.h"

#include "pipeline/RecordBytes.h"
#include "pipeline/SerialisedRecords.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

namespace fmt = VANTO::record_format;

constexpr std::uint32_t kKernelBytes = 4096;
constexpr std::uint32_t kConstantBytes = 256;

struct VertexRecord {
    VertexRecord() : fixed(342, 0x5A), kernel(kKernelBytes, 0xC3), constants(kConstantBytes, 0x3C)
    {
        VANTO::WriteAt<const void*>(fixed.data(), 149, kernel.data());
        VANTO::WriteAt(fixed.data(), 153, kKernelBytes);
        VANTO::WriteAt<const void*>(fixed.data(), 255, constants.data());
        VANTO::WriteAt(fixed.data(), 259, kConstantBytes);
        for (std::uint32_t field : {216u, 220u, 20u, 24u}) {
            VANTO::WriteAt<std::uint32_t>(fixed.data(), field, 0);
        }
    }

    std::vector<std::uint8_t> fixed;
    std::vector<std::uint8_t> kernel;
    std::vector<std::uint8_t> constants;
};

constexpr std::uint32_t kValueBytes = 342 + kKernelBytes + kConstantBytes;

void BM_WriteAndReadVertexRecord(benchmark::State& state)
{
    VertexRecord record;
    std::vector<std::uint8_t> value(kValueBytes);
    std::vector<std::uint8_t> read(342);
    for (auto _ : state) {
        std::uint32_t offset = 0;
        VANTO::WriteSerialisedRecord(fmt::kVertex, record.fixed.data(), value.data(), offset);
        VANTO::ValueSource source(value.data(), offset);
        const bool ok = VANTO::ReadSerialisedRecord(fmt::kVertex, read.data(), source);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
        VANTO::FreeRecordParts(fmt::kVertex, read.data());
    }
    state.SetBytesProcessed(state.iterations() * kValueBytes);
}
BENCHMARK(BM_WriteAndReadVertexRecord);

void BM_MemcpyOutAndBack(benchmark::State& state)
{
    std::vector<std::uint8_t> source(kValueBytes, 0x5A);
    std::vector<std::uint8_t> value(kValueBytes);
    std::vector<std::uint8_t> back(kValueBytes);
    for (auto _ : state) {
        std::memcpy(value.data(), source.data(), kValueBytes);
        benchmark::ClobberMemory();
        std::memcpy(back.data(), value.data(), kValueBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kValueBytes);
}
BENCHMARK(BM_MemcpyOutAndBack);

}  // namespace
