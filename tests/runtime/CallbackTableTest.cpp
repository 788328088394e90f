/*
 * Calls driver callback tables through their raw function pointers and checks what the tables
 * answer and what they log. A test picks an entry by position number with CallbackAt, calls it as
 * a driver would, and reads the log back through Calls. Answers and handlers are kept per
 * position, so a test that sets one affects just the calls through that position. A table holds
 * its kind exclusively while it lives, which is why the tests build their tables as locals.
 * Pointer arguments are compared as 32-bit words, so the code expects a 32-bit build.
 */
#include "platform/runtime/CallbackTable.h"

#include "core/Core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace platform::runtime;
namespace ddi = platform::ddi;

// Calls every position of a table through its own shape with zeroed arguments.
template <typename R, typename... A>
void CallZeroed(R(VANTO_STDCALL* entry)(A...))
{
    // A{} value-initializes each argument, so handles are zero and block pointers null; an entry
    // has to answer and record such a call without reading through its block.
    entry(A{}...);
}

// The comma fold runs its calls from left to right, so position 0 is called first and kCount - 1
// last. The check of calls[p].position against p depends on that order.
template <typename Layout, unsigned... P>
void CallEveryPosition(const Layout& table, std::integer_sequence<unsigned, P...>)
{
    (CallZeroed(ddi::CallbackAt<P>(table)), ...);
}

template <typename Table>
void ExpectEveryPositionRecordedOnce()
{
    Table table;
    CallEveryPosition(*table.Table(), std::make_integer_sequence<unsigned, Table::kCount>{});
    const auto calls = table.Calls();
    // Stops here on a wrong count, because the loop below indexes the log up to kCount.
    ASSERT_EQ(calls.size(), Table::kCount);
    for (unsigned p = 0; p < Table::kCount; ++p) {
        EXPECT_EQ(calls[p].position, p);
    }
}

TEST(CallbackTable, EveryPositionOfEveryTableAnswersThroughItsShapeAndIsRecorded)
{
    ExpectEveryPositionRecordedOnce<KernelCallbackTable>();
    ExpectEveryPositionRecordedOnce<CoreLayerCallbackTable>();
    ExpectEveryPositionRecordedOnce<AdapterCallbackTable>();
}

TEST(CallbackTable, UnfilledPositionAnswersNotImplAndRecordsHandleAndBlock)
{
    KernelCallbackTable kernel;
    ddi::D3DDDICB_LOCK2 lock{0x1234, 0, nullptr};
    auto entry = ddi::CallbackAt<ddi::KernelCallback::pfnLock2Cb>(*kernel.Table());
    EXPECT_EQ(entry(reinterpret_cast<void*>(0xD0), &lock), VANTO::E_NOTIMPL);

    const auto calls = kernel.Calls(ddi::KernelCallback::pfnLock2Cb);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].First(), 0xD0u);
    ASSERT_EQ(calls[0].block.size(), sizeof lock);
    EXPECT_EQ(calls[0].BlockAs<ddi::D3DDDICB_LOCK2>().hAllocation, 0x1234u);
    // The logged call owns a copy of the block's bytes; the pointer to the caller's own block is
    // meaningful during the call and is null in the log.
    EXPECT_EQ(calls[0].liveBlock, nullptr);
}

TEST(CallbackTable, OnceAnswerPrecedesStandingAnswerWhichPrecedesHandler)
{
    KernelCallbackTable kernel;
    constexpr unsigned kLock = ddi::KernelCallback::pfnLock2Cb;
    // Static storage lets the handler below name the variable without capturing it.
    static int cpuByte;
    kernel.SetHandler(kLock, [](const CallbackCall& c) {
        c.Block<ddi::D3DDDICB_LOCK2>()->pData = &cpuByte;
        return VANTO::S_OK;
    });
    auto lock = [&] {
        ddi::D3DDDICB_LOCK2 block{7, 0, nullptr};
        const auto hr = ddi::CallbackAt<kLock>(*kernel.Table())(nullptr, &block);
        return std::pair{hr, block.pData};
    };

    kernel.AnswerOnce(kLock, VANTO::E_OUTOFMEMORY);
    // The null pData shows that the handler did not run: a one-time answer replaces it for that
    // call, and the next call reaches it again.
    EXPECT_EQ(lock(), std::pair(VANTO::E_OUTOFMEMORY, static_cast<void*>(nullptr)));
    EXPECT_EQ(lock(), std::pair(VANTO::S_OK, static_cast<void*>(&cpuByte)));

    kernel.AnswerAlways(kLock, VANTO::E_FAIL);
    EXPECT_EQ(lock().first, VANTO::E_FAIL);
    EXPECT_EQ(lock().first, VANTO::E_FAIL);
    // Drops the standing E_FAIL but leaves the handler in place, so the next call succeeds.
    kernel.ClearAnswers(kLock);
    EXPECT_EQ(lock().first, VANTO::S_OK);
    // The log keeps what the caller passed, not what the handler wrote back.
    for (const auto& c : kernel.Calls(kLock)) {
        EXPECT_EQ(c.BlockAs<ddi::D3DDDICB_LOCK2>().pData, nullptr);
    }
    // Two calls around the one-time answer, two under the standing answer and one after clearing
    // make five; answered calls are logged like handled ones.
    EXPECT_EQ(kernel.CallCount(kLock), 5u);
}

TEST(CallbackTable, MultiWordAndVoidCallbacksRecordEveryArgument)
{
    CoreLayerCallbackTable core;
    ddi::D3DDDI_MAKERESIDENT resident{};
    resident.NumAllocations = 3;
    auto makeResident = ddi::CallbackAt<ddi::CoreLayerCallback::MakeResident>(*core.Table());
    makeResident(reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x20), &resident);
    auto setError = ddi::CallbackAt<ddi::CoreLayerCallback::pfnSetErrorCb>(*core.Table());
    setError(ddi::D3D12DDI_HRTDEVICE{reinterpret_cast<void*>(0x30)}, VANTO::E_INVALIDARG);

    const auto calls = core.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // Each argument takes one 32-bit word in args, with the block's address last.
    EXPECT_EQ(calls[0].args, (std::vector<std::uint32_t>{0x10, 0x20, reinterpret_cast<std::uint32_t>(&resident)}));
    EXPECT_EQ(calls[0].BlockAs<ddi::D3DDDI_MAKERESIDENT>().NumAllocations, 3u);
    // The device handle is a struct around one pointer and so takes one word, 0x30; the second
    // word is E_INVALIDARG as an unsigned number.
    EXPECT_EQ(calls[1].args, (std::vector<std::uint32_t>{0x30, 0x80070057u}));
    EXPECT_TRUE(calls[1].block.empty());
}

TEST(CallbackTable, OnlyOneTableOfAKindIsLive)
{
    KernelCallbackTable kernel;
    EXPECT_THROW(KernelCallbackTable{}, std::logic_error);
    CoreLayerCallbackTable core;  // another kind is fine
    // Valid positions run from 0 to kCount - 1, so kCount is the first one to be refused.
    EXPECT_THROW(kernel.SetHandler(KernelCallbackTable::kCount, nullptr), std::out_of_range);
}

// Threads call one position while the test changes its answers: every call is logged, in each thread's
// order, and each one-time answer is taken by exactly one call.
TEST(CallbackTable, CallsOnManyThreadsWhileTheAnswersChange)
{
    KernelCallbackTable kernel;
    constexpr unsigned kLock = ddi::KernelCallback::pfnLock2Cb;
    constexpr std::uint32_t kThreads = 4;
    constexpr std::uint32_t kEach = 2000;
    constexpr std::uint32_t kOnce = 50;
    std::atomic<std::uint32_t> handled{0};
    kernel.SetHandler(kLock, [&](const CallbackCall&) {
        handled.fetch_add(1);
        return VANTO::S_OK;
    });
    std::atomic<std::uint32_t> outOfMemory{0};
    std::atomic<std::uint32_t> started{0};
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            started.fetch_add(1);
            for (std::uint32_t k = 0; k < kEach; ++k) {
                // The handle encodes thread and call: call 5 of thread 2 carries 2 * 2000 + 5 =
                // 4005, and 4005 / 2000 gives the thread back when the log is read.
                ddi::D3DDDICB_LOCK2 block{t * kEach + k, 0, nullptr};
                if (ddi::CallbackAt<kLock>(*kernel.Table())(nullptr, &block) == VANTO::E_OUTOFMEMORY) {
                    outOfMemory.fetch_add(1);
                }
            }
        });
    }
    // Holds the answer changes back until each thread has started, so that they can overlap with
    // the calls.
    while (started.load() != kThreads) {
        std::this_thread::yield();
    }
    for (std::uint32_t i = 0; i < kOnce; ++i) {
        kernel.AnswerOnce(kLock, VANTO::E_OUTOFMEMORY);
        // The replacement counts just as the first handler does, so the total does not depend on
        // which of them served a call.
        kernel.SetHandler(kLock, [&](const CallbackCall&) {
            handled.fetch_add(1);
            return VANTO::S_OK;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // One-time answers still queued when the threads finished are taken now.
    for (std::uint32_t k = 0; outOfMemory.load() < kOnce && k < kOnce; ++k) {
        // Handle 8000 maps to index 4, one past the last thread, which keeps these extra calls out
        // of the per-thread counts. The loop makes at most 50 of them, so a lost answer fails the
        // check below instead of hanging the test.
        ddi::D3DDDICB_LOCK2 block{kThreads * kEach, 0, nullptr};
        if (ddi::CallbackAt<kLock>(*kernel.Table())(nullptr, &block) == VANTO::E_OUTOFMEMORY) {
            outOfMemory.fetch_add(1);
        }
    }
    const std::vector<CallbackCall> calls = kernel.Calls(kLock);
    EXPECT_EQ(outOfMemory.load(), kOnce);
    EXPECT_EQ(handled.load() + outOfMemory.load(), calls.size());
    std::vector<std::uint32_t> last(kThreads + 1, 0);
    std::vector<std::uint32_t> count(kThreads + 1, 0);
    for (const CallbackCall& c : calls) {
        const std::uint32_t allocation = c.BlockAs<ddi::D3DDDICB_LOCK2>().hAllocation;
        const std::uint32_t thread = allocation / kEach;
        // The increment comes first so that it happens for each call. A thread's first call has no
        // predecessor to compare with: thread 0 starts at handle 0, which is not greater than the
        // initial 0. The extra calls share one handle and are left out of the order check.
        if (count[thread]++ != 0 && thread < kThreads) {
            EXPECT_GT(allocation, last[thread]) << "a thread's calls in its order";
        }
        last[thread] = allocation;
    }
    for (std::uint32_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(count[t], kEach);
    }
}

}  // namespace
