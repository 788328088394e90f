// Descriptor creation is on the applications' hot path: the cost of encoding one surface-state
// record the way a two-dimensional view with compression and a clear colour fills it.
#include "resources/Formats.h"

#include <benchmark/benchmark.h>

namespace {

using namespace VANTO;
namespace F = SurfaceFields;

// Resets the record and then fills it field by field, so nothing from an earlier call survives.
// Extents go in as one less than their size: a 1920x1080 surface with rows of 7680 bytes is
// written as 1919, 1079 and 7679.
void EncodeTexture2D(SurfaceState& s, DxgiFormat format, std::uint64_t address, float minLod)
{
    InitNullSurfaceState(s);
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::TwoD));
    EncodeSurfaceFormat(s, format);
    EncodeBlockCompressedBit(s, format, true);
    SetSurfaceField(s, F::VerticalAlignment, 1);
    SetSurfaceField(s, F::HorizontalAlignment, 1);
    SetSurfaceField(s, F::TileMode, 3);
    SetSurfaceField(s, F::SlicePitch, 1024 / 4);
    SetSurfaceField(s, F::Width, 1919);
    SetSurfaceField(s, F::Height, 1079);
    SetSurfaceField(s, F::Pitch, 7679);
    SetSurfaceField(s, F::Depth, 0);
    SetSurfaceField(s, F::ViewExtent, 0);
    SetSurfaceField(s, F::SampleCountCode, GetSampleCountCode(1));
    SetSurfaceField(s, F::MostDetailedMip, 0);
    SetSurfaceField(s, F::MipCount, 10);
    SetSurfaceMinimumLod(s, minLod);
    EncodeChannelSelects(s, 0x1688);
    // The format is read back out of the record, so this has to come after EncodeSurfaceFormat.
    // The result is used nowhere else, and handing it to DoNotOptimize keeps the lookup from being
    // dropped.
    const ChannelSelects defaults = GetFormatChannelDefaults(GetSurfaceField(s, F::Format));
    benchmark::DoNotOptimize(defaults);
    SetSurfaceBaseAddress(s, address);
    SetSurfaceField(s, F::AuxMode, 5);
    SetSurfaceField(s, F::AuxPitch, 59);
    SetSurfaceField(s, F::AuxSlicePitch, 256);
    // 0x800000 is 8,388,608 bytes, just past the 7680 * 1080 = 8,294,400 bytes of the main
    // surface's rows, so the second address lies beyond them.
    SetAuxSurfaceBaseAddress(s, address + 0x800000);
    const float clear[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    SetSurfaceClearColor(s, clear);
    EncodeSurfaceTiledResourceFields(s, {0, 0});
    SetSurfaceCachePolicy(s, 0x2A);
    SetSurfaceField(s, F::ProtectedSession, 0);
}

void BM_EncodeTexture2DSurfaceState(benchmark::State& state)
{
    SurfaceState record;
    DxgiFormat format = 28;
    for (auto _ : state) {
        EncodeTexture2D(record, format, 0x0000123400000000ull, 0.5f);
        benchmark::DoNotOptimize(record);
        format = format == 28 ? 42 : 28;   // alternate float and integer clear colours
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeTexture2DSurfaceState);

void BM_EncodeTypedBufferSurfaceState(benchmark::State& state)
{
    SurfaceState record;
    for (auto _ : state) {
        // The reset is timed with the rest, as it is in EncodeTexture2D. Since one record is
        // reused, it also clears the previous iteration's fields.
        InitNullSurfaceState(record);
        SetSurfaceField(record, F::Type, static_cast<std::uint32_t>(SurfaceType::Buffer));
        EncodeSurfaceFormat(record, 41);
        // Stored as size minus one, like the texture's pitch: a four-byte element gives 3.
        SetSurfaceField(record, F::Pitch, GetFormatInfo(41).BytesPerElement() - 1);
        SetBufferSizeFields(record, 99999);
        SetSurfaceBaseAddress(record, 0x0000123400001000ull);
        EncodeChannelSelects(record, 0x1688);
        EncodeSurfaceTiledResourceFields(record, {0, 0});
        SetSurfaceCachePolicy(record, 0x11);
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeTypedBufferSurfaceState);

}  // namespace
