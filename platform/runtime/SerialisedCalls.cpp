#include "platform/runtime/SerialisedCalls.h"

#include "core/Core.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace platform::runtime {

namespace {

namespace sh = ddi::shape;

enum Kind : unsigned { kDirect, kBundle, kQueue, kKinds };
constexpr unsigned kMaxSlots = 70;

// The driver's entries behind the serialising ones, by kind and slot.
std::array<std::atomic<ddi::DdiFunction>, kMaxSlots>& Originals(unsigned kind)
{
    static std::array<std::array<std::atomic<ddi::DdiFunction>, kMaxSlots>, kKinds> originals{};
    return originals[kind];
}

// One lock per object, by its handle memory; objects that share a lock only wait for each other.
std::mutex& LockOf(const void* handleMemory)
{
    static std::array<std::mutex, 61> locks;
    return locks[(reinterpret_cast<std::uintptr_t>(handleMemory) >> 2) % locks.size()];
}

template <unsigned K, unsigned Slot, typename Shape>
struct Serialised;

// Every queue and list entry returns nothing and takes its object's handle first.
template <unsigned K, unsigned Slot, typename First, typename... A>
struct Serialised<K, Slot, void(First, A...)> {
    static void VANTO_STDCALL Call(First first, A... args)
    {
        using Entry = void(VANTO_STDCALL*)(First, A...);
        const auto entry = reinterpret_cast<Entry>(Originals(K)[Slot].load());
        std::lock_guard lock(LockOf(first.pDrvPrivate));
        entry(first, args...);
    }
};

struct Row {
    unsigned slot;
    ddi::DdiFunction direct;   // the direct table's, or the queue table's
    ddi::DdiFunction bundle;
};

template <unsigned Slot, typename Shape>
Row ListRow()
{
    return {Slot, reinterpret_cast<ddi::DdiFunction>(&Serialised<kDirect, Slot, Shape>::Call),
            reinterpret_cast<ddi::DdiFunction>(&Serialised<kBundle, Slot, Shape>::Call)};
}

template <unsigned Slot, typename Shape>
Row QueueRow()
{
    return {Slot, reinterpret_cast<ddi::DdiFunction>(&Serialised<kQueue, Slot, Shape>::Call), nullptr};
}

// The command-list table's shapes by slot (bundles take the same stacks); slot 19 by interface below.
const Row kListRows[] = {
    ListRow<0, sh::CloseCommandList>(),
    ListRow<1, sh::ResetCommandList>(),
    ListRow<2, sh::DrawInstanced>(),
    ListRow<3, sh::DrawIndexedInstanced>(),
    ListRow<4, sh::Dispatch>(),
    ListRow<5, sh::ClearUnorderedAccessViewUint>(),
    ListRow<6, sh::ClearUnorderedAccessViewFloat>(),
    ListRow<7, sh::ClearRenderTargetView>(),
    ListRow<8, sh::ClearDepthStencilView>(),
    ListRow<9, sh::DiscardResource>(),
    ListRow<10, sh::CopyTextureRegion>(),
    ListRow<11, sh::ResourceCopy>(),
    ListRow<12, sh::CopyTiles>(),
    ListRow<13, sh::CopyBufferRegion>(),
    ListRow<14, sh::ResourceResolveSubresource>(),
    ListRow<15, sh::ExecuteBundle>(),
    ListRow<16, sh::ExecuteIndirect>(),
    ListRow<17, sh::ResourceBarrier>(),
    ListRow<18, sh::Blt>(),
    ListRow<20, sh::Query>(),
    ListRow<21, sh::Query>(),
    ListRow<22, sh::ResolveQueryData>(),
    ListRow<23, sh::SetPredication>(),
    ListRow<24, sh::IaSetTopology>(),
    ListRow<25, sh::RsSetViewports>(),
    ListRow<26, sh::RsSetScissorRects>(),
    ListRow<27, sh::OmSetBlendFactor>(),
    ListRow<28, sh::OmSetStencilRef>(),
    ListRow<29, sh::SetPipelineState>(),
    ListRow<30, sh::SetDescriptorHeaps>(),
    ListRow<31, sh::SetRootSignature>(),
    ListRow<32, sh::SetRootSignature>(),
    ListRow<33, sh::SetRootDescriptorTable>(),
    ListRow<34, sh::SetRootDescriptorTable>(),
    ListRow<35, sh::SetRoot32BitConstant>(),
    ListRow<36, sh::SetRoot32BitConstant>(),
    ListRow<37, sh::SetRoot32BitConstants>(),
    ListRow<38, sh::SetRoot32BitConstants>(),
    ListRow<39, sh::SetRootBufferView>(),
    ListRow<40, sh::SetRootBufferView>(),
    ListRow<41, sh::SetRootBufferView>(),
    ListRow<42, sh::SetRootBufferView>(),
    ListRow<43, sh::SetRootBufferView>(),
    ListRow<44, sh::SetRootBufferView>(),
    ListRow<45, sh::IaSetIndexBuffer>(),
    ListRow<46, sh::IaSetVertexBuffers>(),
    ListRow<47, sh::SoSetTargets>(),
    ListRow<48, sh::OmSetRenderTargets>(),
    ListRow<49, sh::SetMarker>(),
    ListRow<50, sh::ClearRootArguments>(),
    ListRow<51, sh::AtomicCopyBuffer>(),
    ListRow<52, sh::OmSetDepthBounds>(),
    ListRow<53, sh::SetSamplePositions>(),
    ListRow<54, sh::ResourceResolveSubresourceRegion>(),
    ListRow<55, sh::SetProtectedResourceSession>(),
    ListRow<56, sh::WriteBufferImmediate>(),
    ListRow<57, sh::SetViewInstanceMask>(),
    ListRow<58, sh::MetaCommandCall>(),
    ListRow<59, sh::MetaCommandCall>(),
    ListRow<60, sh::BuildRaytracingAccelerationStructure>(),
    ListRow<61, sh::EmitRaytracingAccelerationStructurePostbuildInfo>(),
    ListRow<62, sh::CopyRaytracingAccelerationStructure>(),
    ListRow<63, sh::SetPipelineState1>(),
    ListRow<64, sh::DispatchRays>(),
    ListRow<65, sh::RsSetShadingRate>(),
    ListRow<66, sh::RsSetShadingRateImage>(),
    ListRow<67, sh::DispatchMesh>(),
    ListRow<68, sh::Barrier>(),
};
// The present: six arguments in interface 0014 and from 0032 on, four (ending in the output record)
// in the others.
const Row kPresent = ListRow<19, sh::Present>();
const Row kPresentLegacy = ListRow<19, sh::PresentLegacy>();

bool LegacyPresent(std::uint32_t interface) { return interface < 0xC0032 && interface != 0xC0014; }

const Row kQueueRows[] = {
    QueueRow<0, sh::ExecuteCommandLists>(), QueueRow<3, sh::UpdateTileMappings>(),
    QueueRow<4, sh::CopyTileMappings>(),    QueueRow<5, sh::QueueReportNoValue>(),
    QueueRow<6, sh::QueueNoOp>(),
};

void Wrap(unsigned kind, const Row& row, std::vector<ddi::DdiFunction>& entries)
{
    if (row.slot >= entries.size() || entries[row.slot] == nullptr) {
        return;
    }
    Originals(kind)[row.slot] = entries[row.slot];
    entries[row.slot] = kind == kBundle ? row.bundle : row.direct;
}

}  // namespace

void SerialiseCalls(std::uint32_t tableType, std::uint32_t variant, std::uint64_t version,
                    std::vector<ddi::DdiFunction>& entries)
{
    if (tableType == ddi::TableType::CommandQueue) {
        for (const Row& row : kQueueRows) {
            Wrap(kQueue, row, entries);
        }
        return;
    }
    if (tableType != ddi::TableType::CommandList || entries.size() > kMaxSlots) {
        return;
    }
    const unsigned kind = variant == ddi::CommandListVariant::Bundle ? kBundle : kDirect;
    for (const Row& row : kListRows) {
        Wrap(kind, row, entries);
    }
    Wrap(kind, LegacyPresent(static_cast<std::uint32_t>(version >> 32)) ? kPresentLegacy : kPresent, entries);
}

}  // namespace platform::runtime
