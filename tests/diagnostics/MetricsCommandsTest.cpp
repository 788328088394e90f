// The command library's commands written into a command list: sized by the library, reserved in the
// 3D or compute buffer by the request's kind and written there by the library stand-in; every failure
// on the way is the documented HRESULT and leaves the list decodable.
#include "commands/CommandListFixture.h"

#include "diagnostics/MetricsBridge.h"
#include "diagnostics/MetricsCommands.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/siblings/ztdml32/CommandLibraryStandIn.h"

#include <cstring>
#include <optional>

namespace diagtest {
namespace {

namespace m = VANTO::metrics;
namespace ztdml = platform::siblings::ztdml;
namespace F = platform::ddi::AdapterRecordField;
using VANTO::PipelineMode;

void SetKnobs(const ztdml::Knobs& knobs)
{
    auto set = reinterpret_cast<ztdml::KnobsFn>(
        platform::GetProcAddress(platform::LoadModule(m::kCommandLibraryName), ztdml::kKnobsEntry));
    set(&knobs);
}

// The command library's context created for the fixture's device, as loading does it.
class MetricsCommands : public test::CommandListFixture {
protected:
    void SetUp() override
    {
        VANTO::AdapterRecord& record = Adapter().Record();
        record.SetU32(F::SiblingFolderWord, record.U32(F::SiblingFolderWord) | 0x200);
        ASSERT_TRUE(VANTO::LoadMlLibrary(Bridge()));
    }
    VANTO::MetricsBridge& Bridge() { return Device().Metrics(); }

    struct Outcome {
        VANTO::HRESULT result = VANTO::S_OK;
        m::MetricsCommandRequest request{};
        bool reserved = false;                      // the buffer moved on
        platform::runtime::DecodedStream stream;    // from where the write began
    };
    // One request written into the list's buffer of the mode, with a reservation before and after so
    // that the test sees how much the write took.
    Outcome Write(VANTO::CommandListRyl9& list, PipelineMode mode, std::uint32_t kind, std::uint32_t type = 20000)
    {
        VANTO::CommandBuffer& buffer = list.ModeBuffer(mode);
        const VANTO::ReservedSpace before = buffer.Reserve(0);
        Outcome outcome;
        outcome.request = VANTO::MakeMetricsRequest(Bridge(), type);
        try {
            VANTO::WriteMetricsCommands(Bridge(), list, kind, outcome.request);
        } catch (const VANTO::Exception& e) {
            outcome.result = e.Result();
        }
        outcome.reserved = buffer.Reserve(0).gpuAddress != before.gpuAddress;
        outcome.stream = DecodeFrom(buffer, before);
        return outcome;
    }
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> Writes(const Outcome& o) { return RegisterWrites(o.stream); }
};

TEST_F(MetricsCommands, TheKindPicksTheBufferTheLibraryWritesInto)
{
    VANTO::CommandListRyl9& list = Create(test::kDirect);
    const Outcome threeD = Write(list, PipelineMode::ThreeD, m::kBuffer3D, 40002);
    EXPECT_EQ(threeD.result, VANTO::S_OK);
    EXPECT_EQ(Writes(threeD), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{ztdml::kRegister, 40002}}));
    EXPECT_EQ(threeD.request.bufferKind, 0u);
    EXPECT_EQ(threeD.request.size, 12u);
    EXPECT_EQ(threeD.request.context, Bridge().libraryContext);

    const Outcome compute = Write(list, PipelineMode::Compute, m::kBufferCompute, 50000);
    EXPECT_EQ(compute.result, VANTO::S_OK);
    EXPECT_EQ(Writes(compute), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{ztdml::kRegister, 50000}}));
    EXPECT_EQ(compute.request.bufferKind, 3u);
    const auto seen = reinterpret_cast<ztdml::RecordsFn>(
        platform::GetProcAddress(platform::LoadModule(m::kCommandLibraryName), ztdml::kRecordsEntry))();
    EXPECT_EQ(seen.lastRequest.data, compute.request.data) << "the library writes at the reserved room";
}

TEST_F(MetricsCommands, FailuresAreTheirHresultsAndLeaveNothingToRun)
{
    struct Case {
        const char* what;
        std::function<void(VANTO::MetricsBridge&)> arrange;
        std::uint32_t kind;
        VANTO::HRESULT result;
        bool reserved;
    };
    const Case cases[] = {
        {"no size entry", [](auto& b) { b.library.entries[m::kCommandSizeEntry] = nullptr; }, 0, VANTO::E_FAIL, false},
        {"a refused size", [](auto&) { SetKnobs({.sizeAnswer = 1}); }, 0, VANTO::E_FAIL, false},
        {"a size of 4 GB and 12", [](auto&) { SetKnobs({.commandSize = (1ull << 32) + 12}); }, 0, VANTO::E_FAIL, false},
        {"a kind with no buffer", [](auto&) {}, 5, VANTO::E_OUTOFMEMORY, false},
        {"no write entry", [](auto& b) { b.library.entries[m::kWriteCommandsEntry] = nullptr; }, 0, VANTO::E_FAIL, true},
        {"a write that fails part-way", [](auto&) { SetKnobs({.writeAnswer = 1}); }, 0, VANTO::E_FAIL, true},
    };
    VANTO::CommandListRyl9& list = Create(test::kDirect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(VANTO::LoadMlLibrary(Bridge()));
        SetKnobs({});
        c.arrange(Bridge());
        const Outcome o = Write(list, PipelineMode::ThreeD, c.kind);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.reserved, c.reserved);
        EXPECT_TRUE(Writes(o).empty()) << "nothing of the library's runs";
        if (c.reserved) {
            EXPECT_EQ(o.stream.noOpDwords, 3u) << "the reserved room reads as no-ops";
        }
    }
    SetKnobs({});
}

// A library that fails after rewriting the request's size gets only its own reservation zeroed.
TEST_F(MetricsCommands, AFailedWriteZeroesOnlyWhatWasReserved)
{
    VANTO::CommandListRyl9& list = Create(test::kDirect);
    VANTO::CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    ASSERT_EQ(Write(list, PipelineMode::ThreeD, m::kBuffer3D).result, VANTO::S_OK);   // the buffer has its chunk
    auto* next = reinterpret_cast<std::uint8_t*>(buffer.Reserve(0).cpuAddress);
    constexpr std::size_t kBeyond = 256;
    std::memset(next + ztdml::kCommandBytes, 0xAB, kBeyond);   // the chunk's room after the reservation
    SetKnobs({.writeAnswer = 1, .rewrittenSize = ztdml::kCommandBytes + kBeyond});
    const Outcome o = Write(list, PipelineMode::ThreeD, m::kBuffer3D);
    SetKnobs({});
    EXPECT_EQ(o.result, VANTO::E_FAIL);
    ASSERT_EQ(o.request.data, next) << "reserved where the test looks";
    EXPECT_EQ(o.stream.noOpDwords, 3u);
    // The test's decode ended the buffer with a batch end right behind the reservation.
    constexpr std::size_t kBatchEndBytes = 12;
    for (std::size_t i = kBatchEndBytes; i < kBeyond; ++i) {
        ASSERT_EQ(next[ztdml::kCommandBytes + i], 0xAB) << "byte " << i << " past the reservation";
    }
}

}  // namespace
}  // namespace diagtest
