// Pipeline libraries through the device-core table: made empty or from an application's blob, entries
// added, their serialised size and their serialisation with the video DLL's part, blobs too short for
// their own table, and which pipeline state stands for a linked one.
#include "ShaderFixture.h"

#include "pipeline/PipelineState.h"

namespace pipelinetest {
namespace {

using VANTO::E_INVALIDARG;
using VANTO::E_NOTIMPL;
using VANTO::S_OK;

// The video DLL's part of a library: 12 bytes, written where it is told.
struct VideoLibraryPart {
    // Holds the arguments of the latest Add or Serialize call only, as each one replaces the whole
    // vector. Size leaves it alone, so a test may ask for sizes between a call and its check.
    static inline std::vector<std::uintptr_t> calls;

    static std::size_t VANTO_STDCALL Size(pd::D3D12DDI_HDEVICE, pd::D3D12DDI_HPIPELINELIBRARY) { return 12; }
    // Keeps the address it was told to write at, which lets the tests prove where the video part
    // begins, and fills exactly the 12 bytes that Size promises. The tests expect S_OK from the
    // library's own serialisation although this answers E_FAIL.
    static VANTO::HRESULT VANTO_STDCALL Serialize(pd::D3D12DDI_HDEVICE device, pd::D3D12DDI_HPIPELINELIBRARY library,
                                                  void* at)
    {
        calls = {Address(device.pDrvPrivate), Address(library.pDrvPrivate), Address(at)};
        std::memset(at, 0x77, 12);
        return VANTO::E_FAIL;   // never looked at
    }
    // The index is kept as a third value beside the two addresses, so one vector comparison checks
    // the library, the state and the index together.
    static VANTO::HRESULT VANTO_STDCALL Add(pd::D3D12DDI_HDEVICE, pd::D3D12DDI_HPIPELINELIBRARY library,
                                            pd::D3D12DDI_HPIPELINESTATE state, std::uint32_t index)
    {
        calls = {Address(library.pDrvPrivate), Address(state.pDrvPrivate), index};
        return S_OK;
    }
};

class PipelineLibraries : public ShaderFixture {
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        auto& video = TheAdapter().DdiTables().videoDeviceCore;
        // Entries 88 to 90 of the video table carry the same numbers as the device-core slots the
        // helpers below call, so each helper call can be matched with what reached the video DLL.
        video[88] = reinterpret_cast<pd::DdiFunction>(&VideoLibraryPart::Add);
        video[89] = reinterpret_cast<pd::DdiFunction>(&VideoLibraryPart::Size);
        video[90] = reinterpret_cast<pd::DdiFunction>(&VideoLibraryPart::Serialize);
        // The vector is static and outlives a fixture, so calls of an earlier test would otherwise
        // be read as this one's.
        VideoLibraryPart::calls.clear();
    }

    VANTO::HRESULT Add(LibraryHandle& library, void* state, std::uint32_t index)
    {
        return Slot<sh::AddPipelineStateToLibrary>(88)(DeviceHandle(), library.Get(), {state}, index);
    }
    std::size_t Size(LibraryHandle& library) { return Slot<sh::GetSerializedLibrarySize>(89)(DeviceHandle(), library.Get()); }
    // No length goes with the pointer, so the caller must make the buffer big enough beforehand:
    // Size gives the bytes needed, for example 4 + 12 = 16 for an empty library.
    VANTO::HRESULT Serialize(LibraryHandle& library, Bytes& out)
    {
        return Slot<sh::SerializeLibrary>(90)(DeviceHandle(), library.Get(), out.data());
    }
};

TEST_F(PipelineLibraries, AnEmptyLibrarySerialisesToACountOfZeroAndTheVideoPart)
{
    LibraryHandle library;
    ASSERT_EQ(CreateLibrary(nullptr, library), S_OK);
    ASSERT_NE(library.Ptr(), nullptr);
    EXPECT_EQ(library.Obj().HandleMemory(), library.words.data());
    EXPECT_EQ(Size(library), 4u + 12u);
    // The filler 0xEE differs from both expected contents, the zero count and the video part's
    // 0x77, so bytes nobody wrote would show.
    Bytes out(16, 0xEE);
    EXPECT_EQ(Serialize(library, out), S_OK);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 0), 0u);
    EXPECT_EQ(out[4], 0x77) << "the video DLL's part follows";
    EXPECT_EQ(VideoLibraryPart::calls,
              (std::vector<std::uintptr_t>{Address(DeviceHandle().pDrvPrivate), Address(library.words.data()),
                                           Address(out.data() + 4)}));
    DestroyLibrary(library);
    // Destroying clears the first handle word, which held the object's address.
    EXPECT_EQ(library.words[0], 0u);
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(PipelineLibraries, ALoadedLibraryReportsItsLengthAndCopiesItselfUnchanged)
{
    // Pipeline blobs of 248 + 40 = 288 and 248 + 24 = 272 bytes. Their different lengths and
    // pattern seeds make a mixed-up offset or entry visible.
    const Bytes blob = LibraryBlobOf({PipelineBlob({{0, 0}}, Pattern(40, 1)), PipelineBlob({{0, 1}}, Pattern(24, 2))});
    LibraryHandle library;
    ASSERT_EQ(CreateLibrary(&blob, library), S_OK);
    EXPECT_EQ(library.Obj().LoadedCount(), 2u);
    EXPECT_EQ(library.Obj().Entries().at(1).pipelineState, 0x1001u);
    // Offsets count from the end of the entry table and not from the start of the blob: the second
    // entry begins right after the first one's 288 bytes.
    EXPECT_EQ(library.Obj().Entries().at(1).offset, 248u + 40u);
    EXPECT_EQ(Size(library), blob.size() + 12);
    Bytes out(blob.size() + 12);
    EXPECT_EQ(Serialize(library, out), S_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + blob.size()), blob);
    // Value 2 of the recorded call is the write address: the video part follows the blob directly,
    // without padding.
    EXPECT_EQ(VideoLibraryPart::calls.at(2), Address(out.data() + blob.size()));
    // A loaded entry's blob is its offset's data.
    const VANTO::LibraryBlob second = library.Obj().LoadedBlob(1);
    // The count and two 8-byte records take 4 + 2 * 8 = 20 bytes, then come the first blob's 288.
    // The pointer lies in the test's own blob, so the library refers to the application's memory,
    // which has to stay valid while loaded blobs are read.
    EXPECT_EQ(second.data, blob.data() + 20 + 248 + 40);
    EXPECT_EQ(second.bytes, 248u + 24u);
    DestroyLibrary(library);
}

TEST_F(PipelineLibraries, AddingAnIndexTwiceKeepsTheFirstPipelineState)
{
    LibraryHandle library;
    ASSERT_EQ(CreateLibrary(nullptr, library), S_OK);
    // Only the addresses of these two serve as pipeline states. Adding must therefore store the
    // pointer without looking behind it.
    int first = 0, second = 0;
    EXPECT_EQ(Add(library, &first, 3), S_OK);
    EXPECT_EQ(VideoLibraryPart::calls, (std::vector<std::uintptr_t>{Address(library.words.data()), Address(&first), 3}));
    // The second add still succeeds; a taken index is not an error for the caller, but the entry
    // keeps its first state.
    EXPECT_EQ(Add(library, &second, 3), S_OK);
    ASSERT_EQ(library.Obj().Entries().size(), 1u);
    EXPECT_EQ(library.Obj().Entries().at(3).pipelineState, Address(&first));
    EXPECT_EQ(library.Obj().Entries().at(3).offset, 0u);
    // A null library handle is refused with E_INVALIDARG before there is an object to add to.
    EXPECT_EQ(Slot<sh::AddPipelineStateToLibrary>(88)(DeviceHandle(), {nullptr}, {&first}, 0), E_INVALIDARG);
    DestroyLibrary(library);
}

TEST_F(PipelineLibraries, AddedEntriesNeedEveryIndexAPipelineStateAndItsBlob)
{
    const Bytes blob = LibraryBlobOf({PipelineBlob({}, {})});
    LibraryHandle library;
    ASSERT_EQ(CreateLibrary(&blob, library), S_OK);
    VANTO::PipelineState graphics(VANTO::PipelineState::Kind::Graphics);
    // Handle memory for the state: its first word is the object's address, as the runtime's handle
    // memory would hold it.
    std::array<void*, 3> stateHandle{&graphics, nullptr, nullptr};
    Bytes out(4096);

    // Index 2 is missing behind the loaded count 1.
    EXPECT_EQ(Add(library, stateHandle.data(), 2), S_OK);
    // One loaded and one added entry make two, so indices 0 and 1 have to exist. The added one
    // sits at 2 and leaves 1 empty. The add itself succeeded; the gap only shows when the library
    // is sized or written, and a size of 0 comes with a reported error.
    EXPECT_EQ(Size(library), 0u);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    // The add above was recorded too, so the vector must be emptied before it can prove that no
    // further call came.
    VideoLibraryPart::calls.clear();
    EXPECT_EQ(Serialize(library, out), E_INVALIDARG);
    EXPECT_TRUE(VideoLibraryPart::calls.empty()) << "a failed serialisation does not reach the video DLL";

    // Index 1 with a null pipeline state.
    LibraryHandle nulls;
    ASSERT_EQ(CreateLibrary(&blob, nulls), S_OK);
    EXPECT_EQ(Add(nulls, nullptr, 1), S_OK);
    EXPECT_EQ(Size(nulls), 0u);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    EXPECT_EQ(Serialize(nulls, out), E_INVALIDARG);
    // Two is the loaded entry plus the added one. A failed serialisation can thus leave a partly
    // written buffer behind.
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 0), 2u) << "the count is written first";
    // Record 1 starts at 4 + 1 * 8 = 12, and its first word is the null pipeline state.
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 12), 0u) << "then the record, with the running offset";

    // With index 1 there, the size and the writer are the pipeline blobs': a state without compiled
    // stages has none.
    EXPECT_EQ(Add(library, stateHandle.data(), 1), S_OK);
    EXPECT_EQ(Size(library), 0u);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    DestroyLibrary(nulls);
    DestroyLibrary(library);
}

TEST_F(PipelineLibraries, BlobsTooShortForTheirTableAreRefused)
{
    const Bytes blob = LibraryBlobOf({PipelineBlob({}, {}), PipelineBlob({}, {})});
    // Length and data are given separately, so the same intact blob can be announced as shorter
    // than it is. Two entries need 4 + 8 * 2 = 20 bytes; the last case offers 19.
    const struct {
        const char* name;
        std::uint32_t length;
        const void* data;
    } cases[] = {
        {"a length without a blob", 64, nullptr},
        {"shorter than the count", 3, blob.data()},
        {"shorter than the entry table", 4 + 8 * 2 - 1, blob.data()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pd::D3D12DDIARG_CREATE_PIPELINE_LIBRARY args{c.length, c.data};
        LibraryHandle library;
        EXPECT_EQ(Slot<sh::CreatePipelineLibrary>(86)(DeviceHandle(), &args, library.Get()), E_INVALIDARG);
        // The failed create must leave a zero handle word, so that nothing later takes it for an
        // object.
        EXPECT_EQ(library.words[0], 0u);
    }
    LibraryHandle library;
    EXPECT_EQ(Slot<sh::CreatePipelineLibrary>(86)(DeviceHandle(), nullptr, library.Get()), E_INVALIDARG);
    // A table with an offset past its data area holds no blob there.
    Bytes outside = blob;
    // Byte 8 is the second word of record 0 (4 for the count, 4 for the state), which is the
    // entry's offset. Creation still succeeds, since it checks the table's length and not each
    // offset; the bad one is refused when its blob is asked for.
    WriteAt<std::uint32_t>(outside.data(), 8, 0x10000);
    ASSERT_EQ(CreateLibrary(&outside, library), S_OK);
    EXPECT_THROW(library.Obj().LoadedBlob(0), VANTO::Exception);
    // Two entries were loaded, so index 2 is the first one past the table.
    EXPECT_THROW(library.Obj().LoadedBlob(2), VANTO::Exception);
    DestroyLibrary(library);
}

TEST(PipelineLinks, TheLinkedObjectStandsInOnlyWhenItsLinkIsComplete)
{
    using VANTO::PipelineState;
    PipelineState state(PipelineState::Kind::Graphics);
    PipelineState alternative(PipelineState::Kind::Compute);
    // An alternative alone is not enough: the link word must be nonzero and the link state
    // complete before it is chosen.
    state.link.alternative = &alternative;
    EXPECT_EQ(&VANTO::PipelineForSizing(state), &state) << "no link word";
    EXPECT_EQ(&VANTO::PipelineForWriting(state), &state);
    state.link.word = 1;
    for (const std::uint32_t linkState : {0u, 2u, 4u}) {
        state.link.state = linkState;
        EXPECT_EQ(&VANTO::PipelineForSizing(state), &state) << linkState;
    }
    state.link.state = VANTO::PipelineLink::kComplete;
    // Sizing decides and leaves its decision in the link's flag. It has to run before writing, so
    // that the bytes written belong to the pipeline that was measured.
    EXPECT_EQ(&VANTO::PipelineForSizing(state), &alternative);
    EXPECT_EQ(&VANTO::PipelineForWriting(state), &alternative) << "sizing marked its choice";
    state.link.flag = 0;
    // The link is still complete here, yet writing picks the state itself: it reads the flag and
    // does not judge the link again.
    EXPECT_EQ(&VANTO::PipelineForWriting(state), &state) << "writing follows the flag";
    state.link.state = 2;
    EXPECT_EQ(&VANTO::PipelineForSizing(state), &state);
    EXPECT_EQ(state.link.flag, 0u) << "a state sized as itself is written as itself";
    state.link.alternative = nullptr;   // a pipeline destroys its published replacement: this one is the test's
}

}  // namespace
}  // namespace pipelinetest
