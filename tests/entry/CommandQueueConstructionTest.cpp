// Command-queue construction through a device: engine contexts, fences, the process-wide serial, the
// set-up batch decoded from what the kernel driver received, the scratch buffer, and failures.
#include "QueueFixture.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/ContextPrivateData.h"
#include "entry/device/Device.h"
#include "entry/device/QueueContexts.h"

#include <algorithm>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace test {
namespace {

namespace F = ddi::AdapterRecordField;
namespace K = ddi::KernelCallback;
namespace C = ddi::CoreLayerCallback;
using Names = std::vector<std::string_view>;

// Tests compare a decoded batch with this list as a whole, so a packet added, dropped or moved in
// the set-up fails them. The first test also indexes stream.packets by these positions: 0 and 2
// are the two selects, 9 and 10 the register writes behind the stage tables, 18 the last register
// write and 19 the sample pattern.
const Names kSetupBatch = {
    "PipelineSelect", "RegisterWrite", "PipelineSelect", "RegisterWrite", "StageTablesVertex", "StageTablesHull",
    "StageTablesDomain", "StageTablesGeometry", "StageTablesPixel", "RegisterWrite", "RegisterWrite",
    "DrawingExtent", "RasterDefaults", "DepthDefaults", "StateBaseAddress", "Flush", "SystemRoutineAddress",
    "ScratchAddress", "RegisterWrite", "SamplePattern", "BatchEnd"};

// The packets of a decoded stream with the given name, in order.
std::vector<const platform::runtime::DecodedPacket*> Named(const platform::runtime::DecodedStream& stream,
                                                            std::string_view name)
{
    // The pointers lead into stream.packets, so the stream must outlive the result. Callers
    // therefore keep the decoded stream in a local variable and do not pass Decode's result
    // straight in.
    std::vector<const platform::runtime::DecodedPacket*> out;
    for (const auto& packet : stream.packets) {
        if (packet.Name() == name) {
            out.push_back(&packet);
        }
    }
    return out;
}

class CommandQueues : public QueueFixture {};

TEST_F(CommandQueues, TheSetUpBatchIsSubmittedAndRunBeforeTheCreateReturns)
{
    VANTO::CommandQueue& queue = MakeQueue();
    const auto submissions = Submissions();
    // An assertion, not an expectation, because the lines below index element 0. Exactly one
    // submission also shows that the whole set-up travels as a single batch.
    ASSERT_EQ(submissions.size(), 1u);
    const auto& submission = submissions[0];
    EXPECT_EQ(submission.target, platform::runtime::Submission::Target::Context);
    EXPECT_EQ(submission.handle, queue.Records()[0].contexts[0]);
    const auto stream = Decode(submission);
    ASSERT_EQ(stream.Names(), kSetupBatch);
    // The GPGPU select and its configuration come before the 3D part.
    EXPECT_EQ(stream.packets[0].dwords[0], 0x69041312u);
    EXPECT_EQ(stream.packets[1].dwords, (std::vector<std::uint32_t>{0x11000001, 0x7034, 0x60000160}));
    EXPECT_EQ(stream.packets[2].dwords[0], 0x69041310u);
    EXPECT_EQ(stream.packets[3].dwords, (std::vector<std::uint32_t>{0x11000001, 0x7034, 0x60000060}));
    EXPECT_EQ(stream.packets[9].dwords, (std::vector<std::uint32_t>{0x11000001, 0x7014, 0x10001000}));
    EXPECT_EQ(stream.packets[10].dwords, (std::vector<std::uint32_t>{0x11000001, 0x20D8, 0x00900090}));
    EXPECT_EQ(stream.packets[11].dwords, (std::vector<std::uint32_t>{0x79000002, 0, 0x3FFF3FFF, 0}));
    EXPECT_EQ(stream.packets[12].dwords, (std::vector<std::uint32_t>{0x790A0001, 0x54549292, 0x35359292}));
    EXPECT_EQ(stream.packets[18].dwords, (std::vector<std::uint32_t>{0x11000001, 0x7004, 0x00100990}));
    EXPECT_EQ(stream.packets[19].dwords.back(), 0x008844CCu);
    // The length is the batch's own bytes, its batch end included.
    EXPECT_EQ(submission.length, stream.packets.back().address + 12 - submission.gpuAddress);
    EXPECT_EQ(Word(submission.privateData, 0), 0x70850u);
    EXPECT_EQ(Word(submission.privateData, 2), 0x4u);
    EXPECT_EQ(Word(submission.privateData, 7), 0x2000u);
    EXPECT_EQ(submission.privateData.size(), 184u);

    // The batch's fence reached its value before the create returned; the main context is current.
    const VANTO::InternalBatchRecord& record = queue.BatchRecords().front();
    // Submitted is the count handed to the GPU and completed points to the value the fence has
    // reached. Both being 1 right after MakeQueue shows that creation waited for the batch and did
    // not merely send it.
    EXPECT_EQ(record.submitted, 1u);
    EXPECT_EQ(*record.completed, 1u);
    EXPECT_EQ(queue.CurrentRecord(), 0u);
    EXPECT_EQ(queue.CurrentMode(), 0u);
    // No batch may stay open after construction, otherwise later internal work would be appended
    // to one that has already been submitted.
    EXPECT_EQ(queue.InternalBatch(), nullptr);
}

TEST_F(CommandQueues, TheBaseAddressPacketNamesTheDevicesWindows)
{
    MakeQueue();
    const auto stream = Decode(Submissions().at(0));
    const auto base = Named(stream, "StateBaseAddress");
    ASSERT_EQ(base.size(), 1u);
    const std::vector<std::uint32_t>& dw = base[0]->dwords;
    const rt::AddressRange first = rt::Ryl9AddressRanges()[6];
    const rt::AddressRange state = rt::Ryl9AddressRanges()[8];
    // The low twelve bits of an address word carry flags, so they are masked off on both sides and
    // checked separately. An address of 0x123456000 is compared as 0x23456000 here and as 1 in the
    // word that follows.
    const auto low = [](std::uint64_t a) { return std::uint32_t(a) & ~0xFFFu; };
    EXPECT_EQ(dw[1] & ~0xFFFu, low(first.base));
    EXPECT_EQ(dw[1] & 1u, 1u);
    EXPECT_EQ(dw[2], std::uint32_t(first.base >> 32));
    // The length of the range stands in the upper twenty bits of its word, in bytes, so this holds
    // for a length that is a multiple of 4096. Bit 0 of the same word is checked in the loop over
    // words 12 to 15.
    EXPECT_EQ(dw[12] & ~0xFFFu, std::uint32_t(first.end - first.base));
    for (unsigned word : {6u, 8u}) {
        EXPECT_EQ(dw[word] & ~0xFFFu, low(state.base)) << word;
        EXPECT_EQ(dw[word + 1], std::uint32_t(state.base >> 32)) << word;
    }
    EXPECT_EQ(dw[10] & ~0xFFFu, low(first.base));
    for (unsigned word : {12u, 13u, 14u, 15u}) {
        EXPECT_EQ(dw[word] & 1u, 1u) << word;
    }
    // The mask clears bits 1 to 11 and keeps bit 0 together with the address bits. A result of
    // exactly 1 therefore proves two things at once: the bit is set and the address is zero.
    EXPECT_EQ(dw[16] & ~0xFFEu, 1u) << "bit 0 set, no address";
    EXPECT_EQ(dw[17], 0u);
    EXPECT_EQ(dw[18] & ~0xFFFu, 0u);
}

struct SettingsCase {
    const char* name;
    // A bit number of the settings word. The value 32 lies outside the word and stands for no bit
    // set.
    unsigned bit;
    Names extra;           // packets between the GPGPU select and its configuration write
    unsigned stageLoads;   // register writes behind the stage tables
    // The value expected in the last register write of the batch.
    std::uint32_t pattern;
};

TEST_F(CommandQueues, SetUpSettingsPickTheComputePartStageRegistersAndPattern)
{
    const SettingsCase cases[] = {
        {"none", 32, {}, 2, 0x00100990},
        {"bit 0: the other pattern", 0, {}, 2, 0x005009D0},
        {"bit 4: the compute part", 4, {"ComputeFrontEndState", "ComputeStateFlush"}, 2, 0x00100990},
        {"bit 28: one stage register", 28, {}, 1, 0x00100990},
    };
    // One device serves all the cases while the settings word changes between them, so the word
    // has to take effect when a queue is created and not when the device is.
    device_ = CreateDevice();
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyQueues();
        // Shifting a 32-bit value by 32 is undefined in C++, so the case without a bit is given as
        // a plain 0. For bit 4 the word becomes 0x10.
        Device().GetAdapter().Record().SetU32(F::SetupSettingsWord, c.bit < 32 ? 1u << c.bit : 0);
        // The list of submissions grows over the whole test, so its size before the create is the
        // index of this case's batch. In the third case that is 2, since each earlier queue sent
        // one batch.
        const std::size_t before = Submissions().size();
        MakeQueue();
        const auto stream = Decode(Submissions().at(before));
        Names expected = {"PipelineSelect"};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        const Names names = stream.Names();
        // Just the beginning of the stream is compared. For bit 4 that is three names, the select
        // and the two compute packets, while the other cases compare the select alone.
        EXPECT_EQ(Names(names.begin(), names.begin() + expected.size()), expected);
        const auto writes = Named(stream, "RegisterWrite");
        // Three writes are there in each case: the two behind the pipeline selects and the pattern
        // write at the end. The stage writes lie between them, so there are 3 + 2 = 5 normally and
        // 3 + 1 = 4 with bit 28.
        ASSERT_EQ(writes.size(), 3u + c.stageLoads);
        if (c.stageLoads == 1) {
            // Index 2 is the first write after the two that follow the selects, and so the single
            // stage register that remains with bit 28.
            EXPECT_EQ(writes[2]->dwords, (std::vector<std::uint32_t>{0x11000001, 0x20D8, 0x00100010}));
        }
        EXPECT_EQ(writes.back()->dwords[2], c.pattern);
    }
}

TEST_F(CommandQueues, EachQueueCreatesOneEngineContextThroughTheKernelCallbacks)
{
    // The last argument is nonzero here so that the queueFlag check below can tell a value that
    // was passed on from a default of zero.
    VANTO::CommandQueue& queue = MakeQueue(1, nullptr, 1);
    EXPECT_EQ(host.kernel.CallCount(K::pfnCreateContextVirtualCb), 1u);
    EXPECT_EQ(host.kernel.CallCount(K::pfnCreateHwQueueCb), 0u);
    EXPECT_EQ(host.coreLayer.CallCount(C::CreateContext), 0u);
    const auto context = host.kmd.Context(queue.Records()[0].contexts[0]);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->nodeOrdinal, 0u);
    EXPECT_EQ(context->engineAffinity, 1u);
    EXPECT_EQ(context->flags, 0u);
    ASSERT_EQ(context->privateData.size(), 96u);
    VANTO::ContextPrivateData data;
    // Copied out of the byte vector because its storage is not a ContextPrivateData object. The
    // size check above makes sure there are 96 bytes to read.
    std::memcpy(&data, context->privateData.data(), sizeof data);
    // The field is 32 bits wide, so the pointer goes through uintptr_t and is compared by its low
    // 32 bits.
    EXPECT_EQ(data.contextArea, std::uint32_t(reinterpret_cast<std::uintptr_t>(queue.Records()[0].contextArea)));
    EXPECT_EQ(data.contextCount, 1u);
    EXPECT_EQ(data.contextCount40, 1u);
    EXPECT_EQ(data.one36, 1u);
    EXPECT_EQ(data.queueFlag, 1u) << "bit 0 of the third create field";
    EXPECT_EQ(data.seven84, 7u);
    EXPECT_EQ(queue.Records()[1].contexts[0], 0u);
    EXPECT_EQ(queue.Records()[2].contexts[0], 0u);
    // Mode 3 is mapped to record 2 although that record has no context of its own, as the check
    // above shows. Code that goes from a mode to a context must expect a zero handle there.
    EXPECT_EQ(queue.ModeMap()[3].record, 2u);
}

TEST_F(CommandQueues, AHiddenContextAreaIsNotNamed)
{
    // The setting is one byte in a run of bytes, and this test uses the one at offset 1. It is
    // written before MakeQueue because the private data is put together during creation.
    runtime.Record().Set8(F::NoContextAreaBytes + 1, 1);
    VANTO::CommandQueue& queue = MakeQueue();
    const auto context = host.kmd.Context(queue.Records()[0].contexts[0]);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(Word(context->privateData, 0), 0u);
}

class HardwareQueues : public QueueFixture {
protected:
    // The bit is set in the constructor, which GoogleTest runs before SetUp and the test body, so
    // it is in place before any queue is made.
    HardwareQueues() { runtime.Record().SetBit32(F::QueueWord, 21, true); }
};

TEST_F(HardwareQueues, WithHardwareQueuesTheOneContextGetsAQueueAndTheSetUpGoesToIt)
{
    VANTO::CommandQueue& queue = MakeQueue();
    EXPECT_EQ(host.kernel.CallCount(K::pfnCreateContextVirtualCb), 1u);
    EXPECT_EQ(host.kernel.CallCount(K::pfnCreateHwQueueCb), 1u);
    const VANTO::ContextRecord& record = queue.Records()[0];
    EXPECT_NE(record.hwQueue, 0u);
    // The same context is created with flags 0 when hardware queues are off.
    EXPECT_EQ(host.kmd.Context(record.contexts[0])->flags, 0x10u);
    const auto submissions = Submissions();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].target, platform::runtime::Submission::Target::HwQueue);
    EXPECT_EQ(submissions[0].handle, record.hwQueue);
    EXPECT_EQ(submissions[0].progressFenceValue, 1u) << "the value before the submission";
    // The record is one ahead of what the submission carried: the driver was given 1, and the
    // record has moved on to 2 by the time the create returns.
    EXPECT_EQ(record.progressValue, 2u);
    EXPECT_EQ(Decode(submissions[0]).Names(), kSetupBatch);
}

TEST_F(HardwareQueues, ARuntimeQueueHandleTakesTheCoreLayerRoad)
{
    // Its address is what counts, as a recognisable handle. Both core-layer calls must receive it
    // as their first argument, while the two kernel callbacks must not be called at all.
    int runtimeQueue = 0;
    MakeQueue(1, &runtimeQueue);
    EXPECT_EQ(host.kernel.CallCount(K::pfnCreateContextVirtualCb), 0u);
    EXPECT_EQ(host.kernel.CallCount(K::pfnCreateHwQueueCb), 0u);
    const auto contexts = host.coreLayer.Calls(C::CreateContext);
    const auto queues = host.coreLayer.Calls(C::CreateHwQueue);
    ASSERT_EQ(contexts.size(), 1u);
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(contexts[0].First(), std::uint32_t(reinterpret_cast<std::uintptr_t>(&runtimeQueue)));
    EXPECT_EQ(queues[0].First(), std::uint32_t(reinterpret_cast<std::uintptr_t>(&runtimeQueue)));
}

TEST_F(CommandQueues, WithoutTheScratchConditionsTheScratchChunkStaysZero)
{
    VANTO::CommandQueue& queue = MakeQueue();
    const VANTO::BufferChunk zero{};
    EXPECT_EQ(std::memcmp(&queue.ScratchChunk(), &zero, sizeof zero), 0);
    EXPECT_EQ(queue.ScratchRecord().Capacity(), 0u);
    EXPECT_EQ(queue.ScratchRecord().Limit(), 0u);
    EXPECT_EQ(queue.ScratchRecord().CpuAddress(), 0u);
    const auto stream = Decode(Submissions().at(0));
    const auto scratch = Named(stream, "ScratchAddress");
    ASSERT_EQ(scratch.size(), 1u);
    // The packet is sent even without a buffer, with both address words zero. The packet order of
    // the batch thus stays the same whether or not there is scratch memory.
    EXPECT_EQ(scratch[0]->dwords, (std::vector<std::uint32_t>{0x61040001, 0, 0}));
}

class QueueScratch : public QueueFixture {
protected:
    QueueScratch()
    {
        // Both settings are made before the queue exists: the bit and a size of one megabyte. The
        // second test of this fixture shows that a further setting can still suppress the buffer.
        runtime.Record().SetBit32(F::EngineWord, 14, true);
        runtime.Record().Set32(F::QueueScratchMegabytes, 1);
    }
};

TEST_F(QueueScratch, TheScratchBufferIsZeroedAndProgrammed)
{
    VANTO::CommandQueue& queue = MakeQueue();
    const VANTO::BufferChunk& chunk = queue.ScratchChunk();
    // One megabyte is the lower bound, as the chunk may be larger than what was asked for. The
    // address is asserted as well, because the next lines read the whole chunk through it.
    ASSERT_GE(chunk.size, 1u << 20);
    ASSERT_NE(chunk.cpuAddress, 0u);
    const auto* cpu = reinterpret_cast<const std::uint8_t*>(chunk.Cpu());
    const std::vector<std::uint8_t> bytes(cpu, cpu + chunk.size);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size()));
    const auto stream = Decode(Submissions().at(0));
    const auto scratch = Named(stream, "ScratchAddress");
    ASSERT_EQ(scratch.size(), 1u);
    // The address is split over two words, with the low twelve bits masked away. The buffer
    // therefore has to start on a 4096-byte boundary for the GPU to see its true start.
    EXPECT_EQ(scratch[0]->dwords[1], std::uint32_t(chunk.gpuAddress) & ~0xFFFu);
    EXPECT_EQ(scratch[0]->dwords[2], std::uint32_t(chunk.gpuAddress >> 32));
}

TEST_F(QueueScratch, TheSettingThatDropsTheRoutineDropsTheScratchBuffer)
{
    // The fixture has already met the scratch conditions, so a size of 0 can come from this bit
    // alone.
    runtime.Record().Set32(F::RoutineSettingsWord, 1u << 12);
    VANTO::CommandQueue& queue = MakeQueue();
    EXPECT_EQ(queue.ScratchChunk().size, 0u);
}

TEST_F(CommandQueues, ConstructionCountsTheQueueAndDestructionGivesEverythingBack)
{
    MakeQueue();
    MakeQueue();
    EXPECT_EQ(Device().CommandQueueCount().load(), 2u);
    // Two fences, three internal batch fences and one context per queue.
    EXPECT_EQ(host.kmd.Live().syncObjects, 10u);
    EXPECT_EQ(host.kmd.Live().contexts, 2u);
    DestroyQueues();
    EXPECT_EQ(Device().CommandQueueCount().load(), 0u);
    // The device is still alive here, so a count of zero also shows that it holds no
    // synchronisation objects of its own.
    EXPECT_EQ(host.kmd.Live().syncObjects, 0u);
    EXPECT_EQ(host.kmd.Live().contexts, 0u);
}

TEST_F(CommandQueues, AFailedStepLeavesNoQueueAndNothingBehind)
{
    device_ = CreateDevice();
    // Taken after the device exists, so that whatever the device itself holds is part of the
    // baseline and just the queue's leftovers would show up as a difference.
    const platform::runtime::LiveCounts before = host.kmd.Live();
    struct Failure {
        const char* name;
        unsigned position;
        unsigned callsBefore;   // calls of the position that succeed first
        VANTO::HRESULT result;
    };
    const Failure failures[] = {
        {"context", K::pfnCreateContextVirtualCb, 0, VANTO::E_OUTOFMEMORY},
        {"submission fence", K::pfnCreateSynchronizationObject2Cb, 0, VANTO::E_FAIL},
        {"third internal batch fence", K::pfnCreateSynchronizationObject2Cb, 4, VANTO::HRESULT(0x887A0005)},
        {"set-up submission", K::pfnSubmitCommandCb, 0, VANTO::E_INVALIDARG},
        {"set-up wait", K::pfnWaitForSynchronizationObjectFromCpuCb, 0, platform::runtime::kWaitTimeout},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // The table copies its handler for each call: the count lives outside it.
        unsigned seen = 0;
        // With no calls to let through, the first call of the position gets the failure. Otherwise
        // a counting handler is needed: with callsBefore at 4 the two queue fences and two batch
        // fences succeed and the fifth creation fails.
        if (f.callsBefore == 0) {
            host.kernel.AnswerOnce(f.position, f.result);
        } else {
            host.kernel.SetHandler(f.position, [&](const platform::runtime::CallbackCall& call) {
                // The count goes up on each call, so exactly one call fails and the others are
                // passed to the driver model. The clean-up is thus tested with real objects that
                // have to be released.
                return seen++ == f.callsBefore
                           ? f.result
                           : host.kmd.CreateSynchronizationObject(*call.Block<ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2>());
            });
        }
        void* memory[3] = {};
        try {
            VANTO::CreateCommandQueueObject(Device(), 1, memory, nullptr, 0);
            ADD_FAILURE() << "the queue was built";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), f.result);
        }
        EXPECT_EQ(memory[0], nullptr);
        // Puts the driver model's own handlers back. The counting handler refers to variables of
        // this loop pass and must not be called once the pass is over.
        host.kmd.Attach(host.kernel, host.coreLayer);
        EXPECT_EQ(host.kmd.Live(), before);
        EXPECT_EQ(Device().CommandQueueCount().load(), 0u);
    }
}

TEST_F(CommandQueues, SeparateContextsGetTheirSetUpInTemporaryBatches)
{
    // With construction's mode map every mode shares the main context's group, so these batches do not
    // run at creation; here they go to the main context's record. Their memory goes with them, so they
    // are decoded as they are submitted.
    VANTO::CommandQueue& queue = MakeQueue();
    queue.ModeMap()[2].record = 0;
    std::vector<Names> decoded;
    std::vector<std::uint32_t> selects;
    // Installed after MakeQueue, so construction's own batch does not enter the lists. The call is
    // still passed on at the end, because without it the fence would not advance and the set-up
    // would wait in vain.
    host.kernel.SetHandler(K::pfnSubmitCommandCb, [&](const platform::runtime::CallbackCall& call) {
        const auto& submit = *call.Block<ddi::D3DDDICB_SUBMITCOMMAND>();
        const auto stream = platform::runtime::CommandStreamReader(host.kmd).Read(submit.Commands);
        decoded.push_back(stream.Names());
        selects.push_back(stream.packets.at(0).dwords.at(0));
        return host.kmd.SubmitCommand(submit);
    });
    queue.RunComputeContextSetup(false);
    queue.RunThirdContextSelect();
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0], (Names{"PipelineSelect", "RegisterWrite", "StateBaseAddress", "Flush", "SystemRoutineAddress",
                                 "ScratchAddress", "BatchEnd"}));
    EXPECT_EQ(decoded[1], (Names{"PipelineSelect", "RegisterWrite", "BatchEnd"}));
    EXPECT_EQ(selects, (std::vector<std::uint32_t>{0x69041312, 0x69041310}));
    // One step for each of the two temporary batches. Construction's batch is counted in its own
    // internal batch record, not on this fence.
    EXPECT_EQ(queue.SubmissionFence().value, 2u);
    EXPECT_EQ(*queue.SubmissionFence().cpu, 2u) << "each was waited for";
}

TEST_F(CommandQueues, WithTheInstrumentationBridgeActiveEachQueueEntersAFenceOfItsOwn)
{
    device_ = CreateDevice();
    VANTO::InstrumentationBridge& bridge = Device().GetAdapter().Instrumentation();
    // The bridge has to be enabled before the queue is made, since the fence is entered during
    // creation.
    bridge.Enable(nullptr, nullptr);
    VANTO::CommandQueue& queue = MakeQueue();
    {
        // The lock ends with this block. Were it still held at DestroyQueues, removing the entry
        // under the same mutex would block the thread on itself.
        std::lock_guard lock(bridge.Mutex());
        const auto entry = bridge.QueueFences().find(queue.QueueId());
        ASSERT_NE(entry, bridge.QueueFences().end());
        EXPECT_NE(entry->second.handle, 0u);
        EXPECT_EQ(entry->second.value, 1u);
    }
    const std::size_t syncObjects = host.kmd.Live().syncObjects;
    DestroyQueues();
    EXPECT_TRUE(bridge.QueueFences().empty());
    // Two queue fences, three internal batch fences and the one entered in the bridge make six.
    EXPECT_EQ(host.kmd.Live().syncObjects, syncObjects - 6) << "the queue's five and the bridge's fence";
}

// The serial is process-wide: each queue of the process takes the next value, whichever device it is
// made on. Run in a process of its own, where no queue was made before.
TEST_F(CommandQueues, TheFirstQueueOfTheProcessGetsSerialOneAndSerialsAreConsecutiveAcrossDevices)
{
    // In this style GoogleTest starts the test program anew for the child and runs just this test
    // in it. A plain fork would inherit the serial already advanced by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child and reports through its exit code. Because std::exit skips
    // the fixture's own teardown, the queues are destroyed by hand, and the one on the second
    // device goes before that device does.
    EXPECT_EXIT(
        {
            device_ = CreateDevice();
            auto second = CreateDevice();
            const std::uint64_t a = MakeQueue().QueueId();
            void* memory[3] = {};
            VANTO::CommandQueue* b = VANTO::CreateCommandQueueObject(DeviceOf(*second), 1, memory, nullptr, 0);
            const std::uint64_t c = MakeQueue().QueueId();
            const bool ok = a == 1 && b->QueueId() == 2 && c == 3;
            VANTO::DestroyCommandQueueObject(b);
            DestroyQueues();
            second.reset();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace test
