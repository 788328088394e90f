// Every callback reserves exactly its packet's room in the queue's internal batch (so a chain to the
// next chunk can fall between two packets) and fills the reserved words; unnamed fields stay 0.
#include "entry/device/TranslationTableCallbacks.h"

#include "commands/CanonicalAddress.h"
#include "commands/CommandQueue.h"
#include "commands/Packet.h"
#include "commands/PacketWriters.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"

namespace VANTO {

namespace {

constexpr std::uint32_t kSettingsWord932 = 932;

// The prolog's flushes: invalidate, an empty one where the settings ask, then the cache flushes.
constexpr std::uint32_t kPrologInvalidate = 0x00101021;
constexpr std::uint32_t kPrologCacheFlush = 0x00000C0C;
constexpr std::uint32_t kPrologMarker = 0x00000010;
constexpr std::uint32_t kFlushCallbackFlags = 0x00140000;

// A store of up to two words fits the 20 bytes reserved for the smallest store.
constexpr std::uint32_t kStoreWordsMinimumRoom = 20;
// The 10-bit length field holds n + 1.
constexpr std::uint32_t kMaxStoreWords = 1022;
constexpr std::uint32_t kRegisterMask = 0x7FFFFC;

struct Target {
    Device* device;
    BatchBuffer* batch;
};

// The queue's device and current internal batch; none without a context or a batch.
bool TargetOf(void* context, Target& target)
{
    auto* queue = static_cast<CommandQueue*>(context);
    if (queue == nullptr || queue->InternalBatch() == nullptr) {
        return false;
    }
    target = {&queue->GetDevice(), queue->InternalBatch()};
    return true;
}

std::uint64_t Join(std::uint32_t low, std::uint32_t high) { return (std::uint64_t{high} << 32) | low; }

// None of the flag words below makes the flush store anything: the packet is the header and flags.
std::uint32_t* Flush(BatchBuffer& batch, std::uint32_t flags) { return EmitFlush(batch, flags).Dwords(); }

// Each write function fills its packets and says whether it wrote them.
bool Prolog(const Target& t)
{
    Flush(*t.batch, kPrologInvalidate);
    if (t.device->GetAdapter().Record().Bit(kSettingsWord932, 21)) {
        Flush(*t.batch, 0);
    }
    Flush(*t.batch, kPrologCacheFlush);
    ApplyCanonicalGpuAddress(*t.device, Flush(*t.batch, kPrologMarker));
    return true;
}

bool StoreWords(const Target& t, std::uint32_t count, std::uint32_t addressLow, std::uint32_t addressHigh,
                const std::uint32_t* words)
{
    // A count the length field cannot carry would write a packet the GPU reads differently.
    if (count == 0 || count > kMaxStoreWords || words == nullptr) {
        return false;
    }
    const std::uint32_t dwords = 3 + count;
    const std::uint32_t room = count <= 2 ? kStoreWordsMinimumRoom : 4 * dwords;
    std::uint32_t* dw = WritePacket(t.batch->Reserve(room).cpuAddress, Packet::MemoryWrite, dwords);
    SetBatchStartAddress(dw, Join(addressLow, addressHigh));
    for (std::uint32_t i = 0; i < count; ++i) {
        dw[3 + i] = words[i];
    }
    for (std::uint32_t i = dwords; i < room / 4; ++i) {
        dw[i] = 0;   // a reused chunk's old bytes; zero executes as a no-op
    }
    return true;
}

bool Store64(const Target& t, std::uint32_t addressLow, std::uint32_t addressHigh, std::uint32_t valueLow,
             std::uint32_t valueHigh)
{
    std::uint32_t* dw = EmitPacket(*t.batch, Packet::MemoryWrite64);
    SetBatchStartAddress(dw, Join(addressLow, addressHigh));
    dw[3] = valueLow;
    dw[4] = valueHigh;
    return true;
}

bool FlushOnly(const Target& t, std::uint32_t)
{
    Flush(*t.batch, kFlushCallbackFlags);
    return true;
}

bool Copy(const Target& t, std::uint32_t firstLow, std::uint32_t firstHigh, std::uint32_t secondLow,
          std::uint32_t secondHigh)
{
    std::uint32_t* dw = EmitPacket(*t.batch, Packet::MemoryCopy);
    SetCopyMemMemDestination(dw, Join(firstLow, firstHigh));
    SetCopyMemMemSource(dw, Join(secondLow, secondHigh));
    return true;
}

bool RegisterPair(const Target& t, std::uint32_t value1, std::uint32_t value2, std::uint32_t register1,
                  std::uint32_t register2)
{
    for (const auto& [value, reg] : {std::pair{value1, register1}, std::pair{value2, register2}}) {
        std::uint32_t* dw = EmitPacket(*t.batch, Packet::RegisterWrite);
        dw[1] = reg & kRegisterMask;
        dw[2] = value;
    }
    return true;
}

// The stdcall callback around a write function: 0 without a queue and its batch, else 1 once written.
template <auto Write, typename... A>
std::uint32_t VANTO_STDCALL Callback(void* context, A... args)
{
    Target t;
    return TargetOf(context, t) && Write(t, args...) ? 1 : 0;
}

using U = std::uint32_t;
constexpr TranslationTableCallbackTable kCallbacks{
    Callback<Prolog>,           Callback<StoreWords, U, U, U, const U*>, Callback<Store64, U, U, U, U>,
    Callback<Store64, U, U, U, U>, Callback<FlushOnly, U>,             Callback<Copy, U, U, U, U>,
    Callback<RegisterPair, U, U, U, U>};

}  // namespace

const TranslationTableCallbackTable& TranslationTableCallbacks() { return kCallbacks; }

void RunQueueTranslationTableSetup(Device&, CommandQueue&) {}

}  // namespace VANTO
