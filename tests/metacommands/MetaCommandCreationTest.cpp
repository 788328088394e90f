// CreateMetaCommand and DestroyMetaCommand through the device-core table: what each kind builds, what a
// failure leaves behind (nothing), the video DLL's part, and the kernels' preparation for dispatch.
#include "MetaCommandFixture.h"
#include "mlss/MlDescriptions.h"

#include "commands/FailingAllocation.h"
#include "entry/Adapter.h"
#include "metacommands/MetaCommand.h"
#include "metacommands/MetaCommandKernels.h"
#include "metacommands/MetaCommandKinds.h"
#include "metacommands/MetaCommandValidation.h"
#include "diagnostics/KernelNotification.h"
#include "metacommands/MlDebugPrint.h"
#include "pipeline/CompilerFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mctest;
namespace K = VANTO::MetaCommandKind;
namespace fe = platform::siblings::front_end;
using mltest::Gemm;
using mltest::Nchw;

// The debug texts the kernels' creation hands to the hook.
std::vector<std::string>& Printed()
{
    // One list for the whole program, so texts from an earlier test would still be here if the
    // fixture's constructor did not clear it.
    static std::vector<std::string> texts;
    return texts;
}
std::mutex g_printedMutex;   // creations on several threads print at once
void Record(const std::string& text, std::span<const std::uint32_t>)
{
    // Guards the writers only. The tests read the list without the lock, after the creating
    // threads have been joined or where there were none.
    std::lock_guard lock(g_printedMutex);
    Printed().push_back(text);
}

std::size_t CountPrinted(const std::string& prefix)
{
    std::size_t n = 0;
    for (const std::string& t : Printed()) {
        // A reverse search limited to position 0 is a starts-with test; it does not scan the rest
        // of the text.
        n += t.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

// The runtime's handle memory of one metacommand, with guard words behind the driver's three.
struct Handle {
    std::array<std::uint32_t, 8> words;
    // The pattern lets a test tell a word the driver cleared from one it did not touch, and shows
    // a write beyond the third word.
    Handle() { words.fill(0xA5A5A5A5u); }
    void* Address() { return words.data(); }
    template <typename T>
    T* Object() const
    {
        // Word 0 holds the object's address in 32 bits. A cleared word therefore gives a null
        // pointer, while the fill pattern would give a meaningless one, so read it after a
        // creation that wrote the word.
        return reinterpret_cast<T*>(static_cast<std::uintptr_t>(words[0]));
    }
};

class MetaCommandObjects : public MetaCommandDevice {
protected:
    MetaCommandObjects()
    {
        Printed().clear();
        // The hook is global, so it is installed for the life of one test and removed in the
        // destructor; otherwise a later test's texts would land in this list.
        VANTO::SetMlDebugPrintSink(&Record);
    }
    ~MetaCommandObjects() override { VANTO::SetMlDebugPrintSink(nullptr); }

    // Goes through slot 102 of the device table like a runtime call. The fixture's own address
    // serves as the runtime's handle.
    HRESULT Create(const ddi::GUID& guid, const void* params, std::size_t size, void* handle)
    {
        return Call<sh::CreateMetaCommand>(102, guid, 1u, params, size, ddi::D3D12DDI_HMETACOMMAND{handle},
                                           ddi::D3D12DDI_HRTMETACOMMAND{this});
    }
    template <typename Block>
    HRESULT Create(unsigned kind, const Block& block, Handle& handle)
    {
        // The size passed is that of the block's type, so the typed form cannot offer a short
        // block; tests of wrong sizes use the other overload.
        return Create(GuidOf(kind), &block, sizeof block, handle.Address());
    }
    void Destroy(void* handle) { Call<sh::DestroyMetaCommand>(103, ddi::D3D12DDI_HMETACOMMAND{handle}); }

    VANTO::Device& TheDevice() { return DeviceOf(*device); }
    // Render-core family 15 with mean-variance normalization offered.
    void NewerPlatform()
    {
        VANTO::AdapterRecord& record = GetAdapter().Record();
        record.SetU32(F::RenderCoreCode, 15);
        // Adds one bit and keeps the others, so what Open negotiated stays in force. Call it after
        // Open and before the creation that depends on it.
        record.SetU32(F::InterfaceBits, record.U32(F::InterfaceBits) | 0x200);
    }
    // A member, so it stays alive for as long as the test creates kernels.
    pipelinetest::InProcessCompilers compilers;

    // The slot numbers in call order: 102 stands for a create and 103 for a destroy.
    std::vector<std::uint32_t> VideoSlots()
    {
        std::vector<std::uint32_t> slots;
        for (const video::MetaCommandCall& call : VideoCalls()) {
            slots.push_back(call.slot);
        }
        return slots;
    }
};

// A legacy GEMM block: three 4D tensors, the given precision at byte 456.
VANTO::LegacyGemmDesc LegacyGemm(std::uint64_t precision)
{
    VANTO::LegacyGemmDesc d{};
    for (VANTO::LegacyTensorDesc* t : {&d.DescA, &d.DescB, &d.DescOut}) {
        t->DimensionCount = 4;
        for (unsigned i = 0; i < 4; ++i) {
            // The first two sizes are 1 and the last two 8, so each operand is a single 8 x 8
            // matrix.
            t->Size[i] = i < 2 ? 1 : 8;
        }
    }
    d.DescC.IsNull = 1;
    d.Precision = precision;
    d.Alpha = 1.0f;
    d.Activation.IsNull = 1;
    return d;
}

TEST_F(MetaCommandObjects, TheStorageGuidIsRefusedWithoutTouchingTheHandleOrTheVideoDll)
{
    Open({.videoSlots = true});
    Handle handle;
    const auto before = handle.words;
    EXPECT_EQ(Create(K::DStorageCustom, paramsWord, handle), DXGI_ERROR_UNSUPPORTED);
    // All eight words are compared: the refusal comes before the driver clears its part of the
    // handle.
    EXPECT_EQ(handle.words, before);
    EXPECT_TRUE(VideoCalls().empty());
}

TEST_F(MetaCommandObjects, AnUnknownGuidIsRefusedButStillReachesTheVideoDll)
{
    Open({.videoSlots = true});
    Handle handle;
    EXPECT_EQ(Create(kUnknownGuid, &paramsWord, 8, handle.Address()), DXGI_ERROR_UNSUPPORTED);
    // The video DLL has seen the create although the driver refuses the GUID, so the forwarding
    // happens before that refusal.
    EXPECT_EQ(VideoSlots(), std::vector<std::uint32_t>{102});
    EXPECT_EQ(Create(GuidOf(K::Forwarded), &paramsWord, 8, handle.Address()), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(VideoSlots(), (std::vector<std::uint32_t>{102, 102}));
}

TEST_F(MetaCommandObjects, WithoutTheFeatureBitEveryKindIsRefused)
{
    Open({.metaCommands = false, .videoSlots = true});
    Handle handle;
    EXPECT_EQ(Create(K::Gemm, Gemm(8, 8, 8), handle), DXGI_ERROR_UNSUPPORTED);
    // With the feature off the refusal comes first, and even the create is not forwarded.
    EXPECT_TRUE(VideoCalls().empty());
}

TEST_F(MetaCommandObjects, AHalfPrecisionFirstVersionGemmIsRefusedAndItsObjectFreed)
{
    Open({.videoSlots = true});
    Handle handle;
    EXPECT_EQ(Create(K::GemmV1, LegacyGemm(1), handle), DXGI_ERROR_UNSUPPORTED);
    // Words 0 and 1 have lost the fill pattern: the driver had begun the creation and then undid
    // it, unlike the storage GUID, which leaves the handle alone.
    EXPECT_EQ(handle.words[0], 0u);
    EXPECT_EQ(handle.words[1], 0u);
    EXPECT_EQ(handle.words[3], 0xA5A5A5A5u) << "the driver uses three words";
    EXPECT_EQ(VideoSlots(), std::vector<std::uint32_t>{103}) << "the clean-up's destroy, no create";
    // The failure travels in the return value alone; an error reported as well would reach the
    // runtime twice.
    EXPECT_TRUE(Reported().empty());
}

TEST_F(MetaCommandObjects, AFailedObjectAllocationIsOutOfMemoryAndLeavesWordZeroClear)
{
    Open();
    Handle handle;
    // Arms a failure for exactly the object's size, so the allocation of the metacommand itself is
    // the one that fails.
    test::FailNextAllocationOf(sizeof(VANTO::GemmMetaCommand));
    EXPECT_EQ(Create(K::Gemm, Gemm(64, 96, 48), handle), VANTO::E_OUTOFMEMORY);
    // Zero instead of the fill pattern: a later destroy of this handle finds no stale address.
    EXPECT_EQ(handle.words[0], 0u);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(MetaCommandObjects, ANullDriverHandleIsInvalidAndTheCleanUpReportsItOnce)
{
    Open();
    EXPECT_EQ(Create(GuidOf(K::Gemm), &paramsWord, 0, nullptr), E_INVALIDARG) << "no block";
    // Drops whatever the first call reported, so that the count below belongs to the second call.
    host.coreLayer.ClearCalls();
    const VANTO::GemmDesc block = Gemm(64, 96, 48);
    EXPECT_EQ(Create(GuidOf(K::Gemm), &block, sizeof block, nullptr), E_INVALIDARG);
    // The caller gets the error as the return value, and the clean-up, which meets the same null
    // handle, reports it one time.
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_INVALIDARG)});
}

TEST_F(MetaCommandObjects, BlocksShorterThanTheKindsAreInvalidBeforeAnyRead)
{
    Open();
    // The block size of each kind from 0 to 7, in kind order. They are written out as numbers, so
    // a changed structure layout shows up here.
    const std::uint32_t sizes[] = {664, 520, 352, 856, 712, 716, 448, 1964};
    for (unsigned kind = 0; kind < 8; ++kind) {
        EXPECT_EQ(VANTO::MetaCommandKindTable()[kind].descriptionBytes, sizes[kind]);
        // The sanitizers watch the byte after the block: reading the whole kind's block would reach it.
        std::vector<std::uint8_t> block(sizes[kind] - 1, 0);
        Handle handle;
        EXPECT_EQ(Create(GuidOf(kind), block.data(), block.size(), handle.Address()), E_INVALIDARG) << kind;
        // The size is right this time and the pointer is null; the answer must be the same.
        EXPECT_EQ(Create(GuidOf(kind), nullptr, sizes[kind], handle.Address()), E_INVALIDARG) << kind;
        EXPECT_EQ(handle.words[0], 0u) << "nothing built";
        EXPECT_EQ(handle.words[3], 0xA5A5A5A5u);
    }
}

TEST_F(MetaCommandObjects, AGemmBuildsItsKernelAndDestroyClearsWordZeroAndCallsTheVideoDll)
{
    Open({.videoSlots = true});
    Handle handle;
    ASSERT_EQ(Create(K::Gemm, Gemm(64, 96, 48), handle), S_OK);
    auto* m = handle.Object<VANTO::GemmMetaCommand>();
    ASSERT_NE(m, nullptr);
    // The object keeps the address of the handle memory it was created in, which ties it back to
    // the runtime's handle.
    EXPECT_EQ(m->HandleMemory, handle.Address());
    EXPECT_EQ(m->DeviceHandle, TheDevice().HandleMemory());
    EXPECT_EQ(m->Kind, K::Gemm);
    EXPECT_EQ(m->PipelineSelect.configValue, VANTO::kConfigCompute);
    EXPECT_EQ(m->HostChunks.Count(), 1u);
    // A nonzero id marks a kernel record as built; the copy kernel's record below still has 0.
    EXPECT_NE(m->GemmKernel.kernelId, 0u);
    EXPECT_EQ(m->GemmKernel.extraWords.size(), 15u);
    EXPECT_FALSE(m->GemmKernel.dispatchTemplate.kernelChunk.Empty());
    EXPECT_EQ(m->GemmCopyKernel.kernelId, 0u) << "no managed operand: no copy kernel";
    EXPECT_TRUE(m->GemmCopyKernel.dispatchTemplate.kernelChunk.Empty()) << "and nothing prepared for it";
    EXPECT_EQ(CountPrinted("Build Option String for GEMM shader= "), 1u);
    EXPECT_EQ(CountPrinted("Gemm Kernel: g_DLGemmGenericNNsp_OCL"), 1u);
    // Cleared from the fill pattern but not used by this kind; the object is reached through word
    // 0 alone.
    EXPECT_EQ(handle.words[1], 0u);
    EXPECT_EQ(handle.words[2], 0u);

    Destroy(handle.Address());
    EXPECT_EQ(handle.words[0], 0u);
    // One create and one destroy reach the video DLL, in that order.
    EXPECT_EQ(VideoSlots(), (std::vector<std::uint32_t>{102, 103}));
    EXPECT_TRUE(Reported().empty());
}

TEST_F(MetaCommandObjects, AManagedOperandAddsTheCopyKernel)
{
    Open();
    VANTO::GemmDesc block = Gemm(64, 96, 48);
    // One managed operand is enough to bring in the copy kernel, which the plain product above
    // goes without.
    block.BDesc.Flags = VANTO::kTensorFlagManaged;
    Handle handle;
    ASSERT_EQ(Create(K::Gemm, block, handle), S_OK);
    auto* m = handle.Object<VANTO::GemmMetaCommand>();
    EXPECT_NE(m->GemmCopyKernel.kernelId, 0u);
    // 64 x 48 = 3072 in the first word; it comes from A although B is the managed operand.
    EXPECT_EQ(m->GemmCopyKernel.extraWords, (std::vector<std::uint32_t>{64 * 48, 0, 0})) << "A's span";
    EXPECT_FALSE(m->GemmCopyKernel.dispatchTemplate.kernelChunk.Empty());
    Destroy(handle.Address());
}

TEST_F(MetaCommandObjects, DestroyOfAKindNoCreationWritesIsUnsupportedAndFreesNothing)
{
    Open({.videoSlots = true});
    Handle handle;
    ASSERT_EQ(Create(K::Gemm, Gemm(64, 96, 48), handle), S_OK);
    auto* m = handle.Object<VANTO::GemmMetaCommand>();
    // Destroy selects what to free by this field, so a number it does not know leaves it with
    // nothing it can free.
    m->Kind = 9;
    Destroy(handle.Address());
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(DXGI_ERROR_UNSUPPORTED)});
    // Word 0 still holds the object, and the video DLL has not been told of a destroy: the refusal
    // changes nothing.
    EXPECT_EQ(handle.Object<VANTO::GemmMetaCommand>(), m);
    EXPECT_EQ(VideoSlots(), std::vector<std::uint32_t>{102});
    // With the real kind back, the second destroy frees the object; without this step it would
    // leak.
    m->Kind = K::Gemm;
    Destroy(handle.Address());
    EXPECT_EQ(handle.words[0], 0u);
    // Removes the report of the refused destroy so that the null handle's own report stands alone.
    host.coreLayer.ClearCalls();
    Destroy(nullptr);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_INVALIDARG)});
}

TEST_F(MetaCommandObjects, AConvolutionFailsCleanlyAfterItsValidation)
{
    Open();
    VANTO::ConvolutionDesc block{};
    Handle handle;
    // An all-zero block fails validation; a valid one would fail in the kernel set-up not built yet:
    // either way nothing is left behind.
    EXPECT_EQ(Create(GuidOf(K::Convolution), &block, VANTO::kConvolutionBlockBytes, handle.Address()),
              DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(handle.words[0], 0u);
}

TEST_F(MetaCommandObjects, ManyCreatesAndDestroysLeaveNothingBehind)
{
    Open();
    Handle handle;
    ASSERT_EQ(Create(K::Gemm, Gemm(64, 96, 48), handle), S_OK);   // the cache and the pools warm
    Destroy(handle.Address());
    // Taken after one full round, so that what the caches and pools keep does not count as a leak.
    const auto live = host.kmd.Live();
    const std::size_t outputs = fe::State().LiveOutputs();
    for (int i = 0; i < 1000; ++i) {
        VANTO::GemmDesc block = Gemm(64, 96, 48);
        // Even rounds build the main and the copy kernel, odd rounds the main kernel alone, so
        // both shapes of clean-up repeat 500 times.
        block.ADesc.Flags = i % 2 == 0 ? VANTO::kTensorFlagManaged : 0;
        ASSERT_EQ(Create(K::Gemm, block, handle), S_OK);
        Destroy(handle.Address());
        ASSERT_EQ(handle.words[0], 0u);
    }
    EXPECT_EQ(host.kmd.Live(), live) << "every code chunk went back for good";
    EXPECT_EQ(fe::State().LiveOutputs(), outputs);
    // Destroyed kernels' chunks are not parked on the pool's free list either.
    EXPECT_EQ(TheDevice().KernelPool().FreeCount(), 0u);
}

TEST_F(MetaCommandObjects, CreatesOnSeveralThreadsShareTheCacheAndThePool)
{
    Open();
    // Taken before the first creation, unlike in the test above: once all 100 objects are
    // destroyed, the count must be back at its starting value even with a filled cache.
    const auto live = host.kmd.Live();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // Each round has its own handle, so the threads meet only in what the device
                // shares.
                Handle handle;
                EXPECT_EQ(Create(K::Gemm, Gemm(64, 96, 48), handle), S_OK);
                Destroy(handle.Address());
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(host.kmd.Live(), live);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(MetaCommandObjects, TheSameMvnTwiceFindsItsKernelInTheCacheWithANewId)
{
    Open();
    NewerPlatform();
    const VANTO::MvnDesc block = mltest::Mvn({1, 4, 8, 8});
    Handle first;
    Handle second;
    ASSERT_EQ(Create(K::MeanVarianceNormalization, block, first), S_OK);
    // The number of compiler outputs after the first creation. If the second one compiled anything
    // that stayed alive, the number would grow.
    const std::size_t compiles = fe::State().LiveOutputs();
    Printed().clear();
    ASSERT_EQ(Create(K::MeanVarianceNormalization, block, second), S_OK);
    const auto* a = first.Object<VANTO::MvnMetaCommand>();
    const auto* b = second.Object<VANTO::MvnMetaCommand>();
    // This flag tells that the kernel came from the cache and was not compiled.
    EXPECT_EQ(b->MvnKernel.cacheEntry.request.requestFlags, VANTO::request_flag::kLoaded);
    // The id belongs to the creation and not to the code: two objects with the same cached kernel
    // still have different ids.
    EXPECT_NE(b->MvnKernel.kernelId, a->MvnKernel.kernelId);
    EXPECT_NE(b->MvnKernel.kernelId, 0u);
    EXPECT_EQ(fe::State().LiveOutputs(), compiles) << "nothing compiled";
    Destroy(first.Address());
    Destroy(second.Address());
}

// The kernel records of an LSTM that were built (a kernel id) and prepared (a code chunk).
std::vector<bool> Built(const VANTO::LstmMetaCommand& m)
{
    // The result follows the order of the list below: first and later GEMM, first and later
    // forward step, first and later backward step.
    std::vector<bool> built;
    for (const VANTO::MlKernelRecord* r : {&m.LstmFirstGemmKernel, &m.LstmLaterGemmKernel, &m.LstmFirstEltForwardKernel,
                                           &m.LstmLaterEltForwardKernel, &m.LstmFirstEltBackwardKernel,
                                           &m.LstmLaterEltBackwardKernel}) {
        built.push_back(r->kernelId != 0);
        // Checked apart from the id, because a record that was not built still receives a code
        // chunk.
        EXPECT_FALSE(r->dispatchTemplate.kernelChunk.Empty()) << "every record is prepared, built or not";
    }
    return built;
}

TEST_F(MetaCommandObjects, AForwardLstmBuildsFourKernelsABidirectionalOneSix)
{
    Open();
    NewerPlatform();
    Handle forward;
    ASSERT_EQ(Create(K::Lstm, mltest::Lstm().desc, forward), S_OK);
    EXPECT_EQ(Built(*forward.Object<VANTO::LstmMetaCommand>()),
              (std::vector<bool>{true, true, true, true, false, false}));
    const auto* f = forward.Object<VANTO::LstmMetaCommand>();
    // The first step and the later ones have descriptions of their own, told apart by this field;
    // that is why the kernels come in pairs.
    EXPECT_EQ(f->LstmFirstStepDesc.firstStep, 1u);
    EXPECT_EQ(f->LstmLaterStepDesc.firstStep, 0u);
    EXPECT_EQ(f->LstmFirstStepDesc.reversePass, 0u);

    Handle both;
    ASSERT_EQ(Create(K::Lstm, mltest::Lstm({.directions = 2}).desc, both), S_OK);
    auto* m = both.Object<VANTO::LstmMetaCommand>();
    // The second direction adds the backward pair, so all six records carry an id.
    EXPECT_EQ(Built(*m), std::vector<bool>(6, true));
    EXPECT_EQ(m->LstmFirstStepDesc.reversePass, 1u);
    Destroy(forward.Address());
    Destroy(both.Address());
}

// The counts execution loops over are refused at creation, with nothing built: a direction count other
// than the Direction attribute names (one forward or backward, two both ways), and a sequence longer
// than one execution may record within a batch.
TEST_F(MetaCommandObjects, LstmCountsExecutionCouldNotRecordAreRefusedAtCreation)
{
    Open();
    NewerPlatform();
    struct Case {
        const char* what;
        std::uint64_t directions;
        std::uint64_t direction;
        std::uint64_t sequence;
    };
    // Direction 0 is forward, 1 backward and 2 both ways. The 2^62 counts matter because times
    // four they become 2^64, which is 0 in 64 bits, so a limit tested after such a product would
    // miss them.
    const Case cases[] = {
        {"2^62 directions", 1ull << 62, 2, 4},
        {"three directions", 3, 2, 4},
        {"two directions forward", 2, 0, 4},
        {"two directions backward", 2, 1, 4},
        {"one direction both ways", 1, 2, 4},
        {"no direction", 0, 0, 4},
        {"Direction 3", 1, 3, 4},
        {"a sequence one past the bound", 1, 0, VANTO::kMaxLstmSequenceLength + 1},
        {"a sequence of 2^62 elements", 2, 2, 1ull << 62},
    };
    for (const Case& c : cases) {
        // A well-formed LSTM of the attribute's directions, its counts then changed in place.
        VANTO::LstmKernelDesc k = mltest::Lstm({.directions = c.direction == 2 ? 2u : 1u});
        k.desc.Attributes.Direction = c.direction;
        // The second size of the weights is the direction count and that of the input the sequence
        // length. Nothing else is adapted, so the creation has to notice the mismatch itself.
        k.desc.WeightDesc.Size[1] = c.directions;
        k.desc.InputDesc.Size[1] = c.sequence;
        Handle handle;
        EXPECT_EQ(Create(K::Lstm, k.desc, handle), E_INVALIDARG) << c.what;
        EXPECT_EQ(handle.words[0], 0u) << c.what << ": nothing kept";
    }
    // The bound itself is allowed: exactly the longest sequence is created for one and for two
    // directions, while one more was refused above.
    for (const std::uint64_t directions : {1u, 2u}) {
        Handle longest;
        ASSERT_EQ(Create(K::Lstm, mltest::Lstm({.sequence = VANTO::kMaxLstmSequenceLength, .directions = directions}).desc,
                         longest),
                  S_OK);
        Destroy(longest.Address());
    }
}

TEST(LstmEltKey, TheBackwardKeyDiffersFromTheForwardOnlyInItsActivationsAndPass)
{
    // Two directions give the description activations for both passes: entries 0 to 2 serve the
    // forward pass and entries 3 to 5 the backward one.
    VANTO::LstmKernelDesc copy = mltest::Lstm({.directions = 2});
    const VANTO::LstmEltKeyData forward = VANTO::BuildLstmEltKeyData(copy);
    copy.reversePass = 1;
    const VANTO::LstmEltKeyData backward = VANTO::BuildLstmEltKeyData(copy);
    EXPECT_EQ(std::memcmp(backward.Activation, &copy.desc.Attributes.Activation[3], sizeof backward.Activation), 0);
    EXPECT_EQ(std::memcmp(forward.Activation, &copy.desc.Attributes.Activation[0], sizeof forward.Activation), 0);
    EXPECT_EQ(backward.reversePass, 1u);
    // The two expected differences are levelled out, and then the whole key is compared byte by
    // byte. Another field that depended on the pass would fail here, and so would padding left
    // unset.
    VANTO::LstmEltKeyData masked = backward;
    std::memcpy(masked.Activation, forward.Activation, sizeof masked.Activation);
    masked.reversePass = 0;
    EXPECT_EQ(std::memcmp(&masked, &forward, sizeof masked), 0);

    copy.reversePass = 2;   // neither pass: the activations stay zero
    const VANTO::LstmEltKeyData neither = VANTO::BuildLstmEltKeyData(copy);
    const VANTO::LstmActivation zero[3] = {};
    EXPECT_EQ(std::memcmp(neither.Activation, zero, sizeof zero), 0);
    // With clipping switched off the threshold has no effect, so the key holds 0 instead of 3. Two
    // descriptions that differ only in the unused value then share one kernel.
    copy.desc.Attributes.UseClipThreshold = 0;
    copy.desc.Attributes.ClipThreshold = 3.0f;
    EXPECT_EQ(VANTO::BuildLstmEltKeyData(copy).ClipThreshold, 0.0f);
}

// ---- Preparation for dispatch ----

TEST_F(MetaCommandObjects, TheUrbSplitAndThePatchedPacketsOfAPreparedKernel)
{
    Open();
    // Built directly, without a handle or a creation, so the test can feed its own made-up kernel
    // record to the preparation.
    VANTO::GemmMetaCommand m(K::Gemm, TheDevice());
    VANTO::MlKernelRecord record;
    VANTO::InitMlKernelRecord(record);
    static const std::uint8_t code[200] = {1, 2, 3};
    VANTO::CompiledKernelInfo& info = record.compiledKernel.info;
    info.kernelCode = const_cast<std::uint8_t*>(code);
    info.kernelSize = sizeof code;
    // 96 bytes are three registers of 32 bytes, which is where the entry size and the register
    // count of 3 below come from.
    info.constantDataSize = 96;
    // The low six bits are all set and the address goes above them, so the check below can see
    // that patching leaves them alone.
    info.interfaceDescriptor[0] = 0x3F;
    info.interfaceDescriptor[7] = 0x503;
    info.stateTemplate[0] = 0x70000007;
    // The low ten bits are set for the same reason; a scratch address would go into the bits
    // above.
    info.stateTemplate[1] = 0x3FF;
    // Everything is set except bits 8 to 15, the field the entry count goes into. Any other bit
    // touched by the patch would show.
    info.stateTemplate[3] = 0xFFFF00FF;
    info.stateTemplate[5] = 0x12345678;
    info.walkerTemplate[2] = 0xFFFE0000;
    EXPECT_EQ(m.PipelineSelect.configValue, 0x60000160u);
    EXPECT_EQ(VANTO::KernelUrbBudget(m), 393216u);

    VANTO::PrepareAndAnnounceKernels(m, {&record});
    const VANTO::KernelDispatchTemplate& t = record.dispatchTemplate;
    EXPECT_EQ((t.vfeState[3] >> 8) & 0xFF, 128u) << "4074 entries clamped";
    EXPECT_EQ(t.vfeState[3] & 0xFFFF00FF, 0xFFFF00FFu);
    EXPECT_EQ(t.vfeState[5], 3u << 16) << "entry size 3, no CURBE";
    // The copy still has the template's word, while the patched packet has lost it.
    EXPECT_EQ(t.vfeStateCopy[5], 0x12345678u) << "the copy is taken before the URB fields";
    EXPECT_EQ(t.vfeState[1], 0x3FFu) << "no scratch chunk: its address bits stay 0";
    ASSERT_FALSE(t.kernelChunk.Empty());
    // Room for the 200 code bytes and 512 more, so at least 712 bytes.
    EXPECT_GE(t.kernelChunk.size, sizeof code + 512);
    EXPECT_EQ(t.interfaceDescriptor[0], (std::uint32_t(t.kernelChunk.gpuAddress) & ~0x3Fu) | 0x3F);
    // The payload size of 96 is merged into the low bits, and the template's upper bits stay.
    EXPECT_EQ(t.walker[2], 0xFFFE0000u | 96);
    EXPECT_EQ(t.crossThreadRegisters, 3u);
    EXPECT_EQ(t.surfaceShift, 6u);
    EXPECT_EQ(t.payloadClearSize, 96u);
    // The chunk holds a copy of the code, so it does not depend on the kernel's own memory.
    EXPECT_EQ(std::memcmp(t.kernelChunk.Cpu(), code, sizeof code), 0);
    EXPECT_TRUE(t.scratchChunk.Empty());
    VANTO::ReleaseMlKernelRecord(record, TheDevice(), m);
    EXPECT_TRUE(record.dispatchTemplate.kernelChunk.Empty());
}

TEST_F(MetaCommandObjects, TheBudgetFollowsThePlatformFeatureWordsAndScratchIsSizedInSixtyFourBits)
{
    Open();
    VANTO::GemmMetaCommand m(K::Gemm, TheDevice());
    VANTO::AdapterHardwareInfo hw{};
    hw.sliceCount = 2;
    struct Case {
        std::uint32_t f1, f2, budget;
    };
    // Against the 393216 of the last case, either of the first two feature bits halves the budget,
    // and either of the next two doubles it.
    for (const Case& c : {Case{0, 0x10000000, 196608}, Case{1u << 23, 0, 196608}, Case{1u << 31, 0, 786432},
                          Case{0, 2, 786432}, Case{0, 0, 393216}}) {
        hw.featureF1 = c.f1;
        hw.featureF2 = c.f2;
        GetAdapter().SetHardwareInfo(hw);
        EXPECT_EQ(VANTO::KernelUrbBudget(m), c.budget) << c.f1 << " " << c.f2;
    }

    // Starts again from zero, so the feature bits and the slice count of the loop play no part in
    // the scratch sizes.
    hw = {};
    hw.scratchWord24 = 0x10000;
    hw.scratchWord26 = 0x100;
    GetAdapter().SetHardwareInfo(hw);
    VANTO::MlKernelRecord record;
    VANTO::InitMlKernelRecord(record);
    // The size is 0x100 x 7 x 0x10000 x 0x100. Its low 32 bits are all zero, so a 32-bit product
    // would ask for nothing and seem to succeed.
    record.compiledKernel.info.scratchSize = 0x100;   // 7 x 2^32 bytes
    try {
        VANTO::PrepareKernelDispatch(record.dispatchTemplate, TheDevice(), record.compiledKernel);
        ADD_FAILURE() << "a scratch size above 4 GiB must fail";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_OUTOFMEMORY);
    }
    // The release also has to cope with a record whose preparation stopped halfway.
    VANTO::ReleaseMlKernelRecord(record, TheDevice(), m);

    hw.scratchWord24 = 2;
    hw.scratchWord26 = 3;
    GetAdapter().SetHardwareInfo(hw);
    // Set again because the release has zeroed the kernel. Now 1024 x 7 x 2 x 3 = 43008 bytes are
    // needed.
    record.compiledKernel.info.scratchSize = 1024;
    VANTO::PrepareKernelDispatch(record.dispatchTemplate, TheDevice(), record.compiledKernel);
    EXPECT_GE(record.dispatchTemplate.scratchChunk.size, 1024u * 7 * 6);
    // The scratch address fills the bits above the low ten, so the masked words must agree.
    EXPECT_EQ(record.dispatchTemplate.vfeState[1] & ~0x3FFu,
              std::uint32_t(record.dispatchTemplate.scratchChunk.gpuAddress) & ~0x3FFu);
    VANTO::ReleaseMlKernelRecord(record, TheDevice(), m);
}

}  // namespace

namespace {

// ---- Announcement ----

std::vector<VANTO::KernelNotification>& Notified()
{
    static std::vector<VANTO::KernelNotification> records;
    return records;
}
VANTO::Device* g_notifiedDevice = nullptr;
void VANTO_FASTCALL Notify(VANTO::Device* device, const VANTO::KernelNotification* record)
{
    g_notifiedDevice = device;
    // Stores a copy of the record, which the tests read long after the callback has returned.
    // Pointers inside it are copied as addresses only.
    Notified().push_back(*record);
}

TEST_F(MetaCommandObjects, ARegisteredToolHearsOfEachPreparedKernel)
{
    Open();
    VANTO::GemmMetaCommand m(K::Gemm, TheDevice());
    VANTO::InstrumentationBridge& bridge = GetAdapter().Instrumentation();
    std::array<VANTO::MlKernelRecord, 4> records;
    static const std::uint8_t code[64] = {};
    // The release hands each kernel back and zeroes it: every case fills the records afresh.
    const auto fill = [&] {
        for (std::uint32_t i = 0; i < records.size(); ++i) {
            VANTO::InitMlKernelRecord(records[i]);
            VANTO::CompiledKernelInfo& info = records[i].compiledKernel.info;
            // Puts 0 to 3 into the top two bits, which select the reported width: 8, 16, 32 and,
            // for 3, 0.
            info.walkerTemplate[4] = i << 30;
            info.kernelCode = const_cast<std::uint8_t*>(code);
            info.kernelSize = sizeof code;
            info.frontEndWords[0] = 0x11;
            info.frontEndWords[1] = 0x22;
            std::memcpy(info.bytes60 + 8, "\x33\0\0\0", 4);
            std::memcpy(info.bytes60 + 16, "\x44\0\0\0", 4);
            std::memcpy(info.bytes60 + 20, "\x55\0\0\0", 4);
            // Ids above 32 bits, so an announcement that cut them would be noticed.
            records[i].kernelId = 0x100000007ull + i;
        }
    };
    struct Case {
        bool hook;
        std::uint8_t enable;
        std::uint32_t registration;
        std::size_t heard;
    };
    // The hook, the enable byte and the registration must all be present. The first three cases
    // lack one each and stay silent. The case that is heard comes last, because each round clears
    // the list and the checks after the loop read its four records.
    for (const Case& c : {Case{true, 0, 1, 0}, Case{true, 1, 0, 0}, Case{false, 1, 1, 0}, Case{true, 1, 1, 4}}) {
        Notified().clear();
        fill();
        bridge.SetKernelNotification(c.hook ? &Notify : nullptr, c.enable, c.registration);
        VANTO::PrepareAndAnnounceKernels(m, {&records[0], &records[1], &records[2], &records[3]});
        // Released in every round, heard or not, because the next fill would otherwise overwrite
        // chunks the records still own.
        for (VANTO::MlKernelRecord& r : records) {
            VANTO::ReleaseMlKernelRecord(r, TheDevice(), m);
        }
        ASSERT_EQ(Notified().size(), c.heard) << int(c.enable) << " " << c.registration;
    }
    // The bridge belongs to the adapter, so the hook is taken out before anything else can
    // announce to it.
    bridge.SetKernelNotification(nullptr, 0, 0);
    EXPECT_EQ(g_notifiedDevice, &TheDevice());
    const std::uint32_t widths[] = {8, 16, 32, 0};
    for (unsigned i = 0; i < 4; ++i) {
        const VANTO::KernelNotification& n = Notified()[i];
        const std::uint64_t id = 0x100000007ull + i;
        EXPECT_EQ(n.stageKind, 5u);
        EXPECT_EQ(n.simdWidth, widths[i]);
        // The address is that of the code in the kernel record, not of the copy in the GPU chunk.
        EXPECT_EQ(n.codeAddress, std::uint32_t(reinterpret_cast<std::uintptr_t>(code)));
        EXPECT_EQ(n.codeSize, 64u);
        // The first id, 0x100000007, becomes 0x1000000078, whereas the pipeline id is passed on
        // unscaled.
        EXPECT_EQ(n.kernelId, id * 16 + 8);
        EXPECT_EQ(n.pipelineId, id);
        EXPECT_EQ((std::array<std::uint32_t, 5>{n.word1, n.word2, n.word3, n.word4, n.word5}),
                  (std::array<std::uint32_t, 5>{0x11, 0x22, 0x33, 0x44, 0x55}));
        ASSERT_NE(n.constantTable, nullptr);
        EXPECT_STREQ(n.constantTable, "");
    }
}

TEST_F(MetaCommandObjects, ACreatedGemmAnnouncesItsKernel)
{
    Open();
    GetAdapter().Instrumentation().SetKernelNotification(&Notify, 1, 1);
    // Earlier tests share this list, so it is emptied for the count below.
    Notified().clear();
    Handle handle;
    ASSERT_EQ(Create(K::Gemm, Gemm(64, 96, 48), handle), S_OK);
    GetAdapter().Instrumentation().SetKernelNotification(nullptr, 0, 0);
    // One announcement for one kernel: no operand is managed, so no copy kernel was built to be
    // announced.
    ASSERT_EQ(Notified().size(), 1u);
    EXPECT_EQ(Notified()[0].pipelineId, handle.Object<VANTO::GemmMetaCommand>()->GemmKernel.kernelId);
    Destroy(handle.Address());
}

}  // namespace
