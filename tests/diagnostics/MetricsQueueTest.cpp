// The metrics library on queues: the queue callback that stores a library handle as the queue's
// value, the activation of that handle before every execution, and the functions the library
// registers to hear of created queues and destroyed lists.
#include "MetricsFixture.h"

#include <atomic>
#include <thread>

namespace diagtest {
namespace {

// Plays the session library against queues and lists made through the driver's tables. Setup
// creates the device with both libraries loaded but no session started; registering functions and
// setting a queue's value are refused until Activate has run. A value set on a queue stays there
// until an execution looks it up among the library's objects and has the command library activate
// it before submitting.
constexpr std::uint32_t kSession = 0x5E55;

// A registered function receives only a record, so the calls are collected in a static list. The
// template argument gives each kind its own function and marks its calls in the list.
struct Heard {
    static inline std::vector<std::pair<unsigned, std::vector<std::uint32_t>>> calls;
    template <unsigned Kind>
    static void VANTO_STDCALL Note(const std::uint32_t* record)
    {
        // The two words are copied, so the record need not outlive the call.
        calls.emplace_back(Kind, std::vector<std::uint32_t>{record[0], record[1]});
    }
};

class MetricsQueue : public MetricsFixture {
protected:
    void SetUp() override
    {
        Create();
        // The list is static and would otherwise carry calls over from the previous test.
        Heard::calls.clear();
    }
};

TEST_F(MetricsQueue, RegisteredFunctionsHearOfQueuesAndListsOnceTheSessionStarted)
{
    Submitter before;
    MakeQueue(before);
    EXPECT_EQ(Register(2, reinterpret_cast<const void*>(&Heard::Note<2>)), E_ACCESSDENIED);
    ASSERT_EQ(Activate(kSession), S_OK);
    EXPECT_EQ(Bridge().open, 1u);
    EXPECT_EQ(Bridge().contextValue, kSession);
    for (unsigned kind : {1u, 2u, 4u}) {
        // A template argument cannot come from a loop variable, so each kind is spelled out.
        const void* fn = kind == 1 ? reinterpret_cast<const void*>(&Heard::Note<1>)
                         : kind == 2 ? reinterpret_cast<const void*>(&Heard::Note<2>)
                                     : reinterpret_cast<const void*>(&Heard::Note<4>);
        ASSERT_EQ(Register(kind, fn), S_OK);
    }
    // Kinds count from 1 and slots from 0: kind 2 lands in slots[1].
    EXPECT_EQ(QueueTable().slots[1], Word(reinterpret_cast<const void*>(&Heard::Note<2>))) << "the record's table";
    EXPECT_TRUE(Heard::calls.empty()) << "the earlier queue is not announced";

    Submitter s;
    Make(s);
    // Only the list goes here; the queue is destroyed after the calls have been compared.
    DestroyList(s);
    using Call = std::pair<unsigned, std::vector<std::uint32_t>>;
    EXPECT_EQ(Heard::calls, (std::vector<Call>{{2, {kSession, Word(s.queue.words.data())}},
                                               {4, {kSession, Word(s.list.words.data())}}}))
        << "slot 1 is never called";
    Core<sh::DestroyCommandQueue>(28)(DeviceHandle(), s.Queue());
    Core<sh::DestroyCommandQueue>(28)(DeviceHandle(), before.Queue());
}

TEST_F(MetricsQueue, TheQueueCallbackChecksItsArgumentsAndTheSession)
{
    Submitter s;
    MakeQueue(s);
    const std::uint32_t value = 7;
    // Both bad arguments are reported as such although no session has started, so the arguments
    // are checked before the session.
    EXPECT_EQ(QueueCallback({nullptr}, &value), E_INVALIDARG);
    EXPECT_EQ(QueueCallback(s.Queue(), nullptr), E_INVALIDARG);
    EXPECT_EQ(QueueCallback(s.Queue(), &value), E_ACCESSDENIED) << "before device callback 0";
    EXPECT_EQ(QueueObject(s).MetricsConfiguration(), 0u);
    ASSERT_EQ(Activate(kSession), S_OK);
    EXPECT_EQ(QueueCallback(s.Queue(), &value), S_OK);
    EXPECT_EQ(QueueObject(s).MetricsConfiguration(), 7u);
    Core<sh::DestroyCommandQueue>(28)(DeviceHandle(), s.Queue());
}

TEST_F(MetricsQueue, AnExecutionActivatesTheQueuesLibraryHandleFirst)
{
    ASSERT_EQ(Activate(kSession), S_OK);
    Submitter s;
    Make(s);
    Record(s);
    // The handle comes from device callback 5, so the driver knows it as one of the library's
    // objects.
    const std::uint32_t handle = MakeObject();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(QueueCallback(s.Queue(), &handle), S_OK);

    std::size_t submitted = host.kmd.Submissions().size();
    Execute(s);
    EXPECT_EQ(host.kmd.Submissions().size(), ++submitted);
    EXPECT_EQ(CommandLibrary().activations, 1u);
    EXPECT_EQ(CommandLibrary().lastActivated, handle);

    // The refused activation is counted as well, which brings the total to 2.
    SetKnobs({.activateAnswer = 1});
    Execute(s);
    EXPECT_EQ(host.kmd.Submissions().size(), submitted) << "a refused activation submits nothing";
    EXPECT_EQ(DeviceErrors(), std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(QueueObject(s).MetricsConfiguration(), handle) << "the value stays";
    SetKnobs({});

    // Only one object was made, so this number matches none. The execution is still submitted, but
    // without an activation, and the total stays at 2.
    const std::uint32_t unknown = handle + 100;
    ASSERT_EQ(QueueCallback(s.Queue(), &unknown), S_OK);
    Execute(s);
    EXPECT_EQ(host.kmd.Submissions().size(), ++submitted);
    EXPECT_EQ(QueueObject(s).MetricsConfiguration(), 0u) << "a value the library did not make is dropped";
    EXPECT_EQ(CommandLibrary().activations, 2u);
    EXPECT_EQ(DeviceErrors().size(), 1u);
    Destroy(s);
}

// The library makes and deletes its objects on its own thread while an application thread executes.
TEST_F(MetricsQueue, ObjectsComeAndGoWhileExecutionsSearchThem)
{
    ASSERT_EQ(Activate(kSession), S_OK);
    Submitter s;
    Make(s);
    Record(s);
    // This object lives through the whole test while others come and go around it in the same
    // list.
    const std::uint32_t kept = MakeObject();
    ASSERT_EQ(QueueCallback(s.Queue(), &kept), S_OK);
    std::atomic<bool> done{false};
    std::thread library([&] {
        while (!done) {
            const m::ObjectRecord record{MakeObject(), 0};
            DeviceCallback<m::shape::DestroyMetricsObject>(6)(DeviceHandle(), &record);
        }
    });
    // Each search has to find the kept handle. A single miss would drop the queue's value to 0,
    // later executions would activate nothing, and the count would fall short of 200.
    for (int i = 0; i < 200; ++i) {
        Execute(s);
    }
    done = true;
    // The snapshot below is only stable after the join; before it, the thread could be between
    // making an object and deleting it.
    library.join();
    EXPECT_EQ(CommandLibrary().activations, 200u);
    EXPECT_EQ(Bridge().handles.Snapshot(), std::vector<std::uint32_t>{kept});
    EXPECT_TRUE(DeviceErrors().empty());
    Destroy(s);
}

}  // namespace
}  // namespace diagtest
