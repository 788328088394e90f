// Shader comments: the platform codes, the pixel slot shown, the size protocol, and the comment text of
// graphics and compute pipeline states as RetrieveShaderComment hands it to the runtime.
#include "ShaderCommentFixture.h"

#include "platform/siblings/zta32/DisassemblerStandIn.h"

#include <cstring>

namespace diagtest {
namespace {

// Maps a render core and a product family to the code handed to the disassembler library; a pair
// without a code gives 0.
TEST(IsaPlatformCode, FollowsTheRenderCoreAndProductFamilies)
{
    struct Case {
        std::uint32_t renderCore, product, code;
    };
    // Core 9 gives the same code for products 0 and 1272, while at core 12 the product decides: 18
    // gives 0x90000, 19 and 20 share 0x90005, and 21 gives 0.
    const Case cases[] = {
        {9, 0, 0x70000},    {9, 1272, 0x70000}, {10, 5, 0x70005},  {11, 16, 0x80000}, {11, 17, 0x80001},
        {11, 18, 0},        {12, 18, 0x90000},  {12, 19, 0x90005}, {12, 20, 0x90005}, {12, 21, 0},
        {12, 22, 0x90001},  {12, 23, 0x90001},  {12, 1272, 0},     {15, 0, 0xB0000},  {16, 0, 0},
        {17, 3, 0xC0005},   {18, 3, 0xC0001},   {3077, 0, 0xC0005}, {3079, 7, 0xC0047}, {3078, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VANTO::IsaPlatformCode(c.renderCore, c.product), c.code) << c.renderCore << ", " << c.product;
    }
}

TEST(ShaderCommentPixelSlot, ShowsTheWidestEnabledDispatch)
{
    // Index: bit 0 (8 pixels) | bit 1 (16) | bit 2 (32).
    const unsigned expected[8] = {0, 0, 0, 2, 0, 1, 1, 1};
    // One enabled size alone shows slot 0. Together with others, 32 pixels wins and shows slot 1
    // (5, 6 and 7), and 8 with 16 shows slot 2 (3).
    for (std::uint32_t bits = 0; bits < 8; ++bits) {
        EXPECT_EQ(VANTO::ShaderCommentPixelSlot(bits), expected[bits]) << bits;
        // 0xF8 sets bits 3 to 7, which must not change the choice.
        EXPECT_EQ(VANTO::ShaderCommentPixelSlot(bits | 0xF8), expected[bits]) << "other bits count";
    }
}

TEST(CopyCommentToCallerBuffer, HandsOverUnderTheSizeProtocol)
{
    const std::string text = "ab\xC3\xA9";   // "abé": three UTF-16 units
    VANTO::HRESULT result = S_OK;
    std::uint32_t size = 0;
    // A null buffer asks for the size: three units and the NUL make 4 units, or 8 bytes. The
    // answer is the more-data code, not success.
    VANTO::CopyCommentToCallerBuffer(text, result, nullptr, &size);
    EXPECT_EQ(result, DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);

    // 8 bytes fit exactly and 12 leave room. The size stays as given and is not lowered to the 8
    // bytes used.
    for (std::uint32_t given : {8u, 12u}) {
        std::vector<char16_t> buffer(6, u'\xCDCD');
        result = S_OK;
        size = given;
        VANTO::CopyCommentToCallerBuffer(text, result, buffer.data(), &size);
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(size, given);
        // The length 4 is given on both sides so that the NUL takes part in the comparison;
        // without it the literal would end before the NUL.
        EXPECT_EQ(std::u16string(buffer.data(), 4), std::u16string(u"ab\u00E9\0", 4));
        EXPECT_EQ(buffer[4], u'\xCDCD');
    }

    // Too small: zeros over the given size, no text, the size kept, and no success.
    std::vector<char16_t> buffer(4, u'\xCDCD');
    result = S_OK;
    // 6 bytes would hold the three units of text but not the NUL, and that already counts as too
    // small.
    size = 6;
    VANTO::CopyCommentToCallerBuffer(text, result, buffer.data(), &size);
    EXPECT_EQ(result, DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::u16string(buffer.data(), 4), std::u16string(u"\0\0\0\xCDCD", 4));
}

TEST(CopyCommentToCallerBuffer, InvalidUtf8BecomesReplacementCharacters)
{
    VANTO::HRESULT result = S_OK;
    // 10 bytes are 5 units: the letter, three replacement characters and the NUL.
    std::uint32_t size = 10;
    std::vector<char16_t> buffer(5);
    // Each bad byte is replaced on its own: 0xFF and 0xC0 never occur in valid UTF-8, and 0xAE is
    // a continuation byte without a lead.
    VANTO::CopyCommentToCallerBuffer("a\xFF\xC0\xAE", result, buffer.data(), &size);
    EXPECT_EQ(std::u16string(buffer.data(), 5), std::u16string(u"a\uFFFD\uFFFD\uFFFD\0", 5));
}

// ---- Through the entry, with the scripted library ----

class ShaderComment : public ShaderCommentFixture {
protected:
    // The double is registered before the device opens, so that a load of the library finds it
    // from then on. Script is one object per process and nothing here resets it; tests with exact
    // counts rely on starting from a fresh one.
    void SetUp() override
    {
        UseScript();
        Open();
    }
};

TEST_F(ShaderComment, AComputeStateWithoutAKernelHasAnEmptyComment)
{
    StateHandle compute(PipelineState::Kind::Compute);
    std::uint32_t size = 0;
    EXPECT_EQ(Retrieve(compute.Handle(), nullptr, &size), DXGI_ERROR_MORE_DATA);
    // The two tags with their line ends are 11 and 12 characters; with the NUL that is 24 units,
    // or 48 bytes.
    EXPECT_EQ(size, 48u);
    EXPECT_EQ(Fetch(compute), "<comments>\n</comments>\n");
    EXPECT_EQ(Script::Get().disassemblies, 0);
    // Three calls were made by now, the query above and the two in Fetch. Each context they
    // created must have been released, even with nothing to disassemble.
    EXPECT_EQ(Script::Get().creates, Script::Get().releases);
}

TEST_F(ShaderComment, AComputeKernelsDisassemblyIsCopiedUnchanged)
{
    // A CDATA end and UTF-8 above 127 go in as they are.
    Script::Get().text = "mov r1, r2 ]]> \xE2\x82\xAC\n";
    const std::uint8_t code[64] = {1};
    StateHandle compute(PipelineState::Kind::Compute);
    compute.state.computeKernel = {code, sizeof code};
    const std::string text = Fetch(compute);
    EXPECT_EQ(text, Comment(Record("CS", Script::Get().text)));
    // 198 is the length of a comment with one record and no disassembly. The text is counted in
    // UTF-16 units, where the three bytes of the euro sign are one.
    EXPECT_EQ(platform::Utf8ToUtf16(text).size(), 198u + platform::Utf8ToUtf16(Script::Get().text).size());
    EXPECT_NE(text.find("<shader ilsource=\"DXBC\" stage=\"CS\">\n"), std::string::npos);
}

TEST_F(ShaderComment, GraphicsStagesComeInOrderAndThePixelRecordIsAlwaysThere)
{
    StateHandle graphics(PipelineState::Kind::Graphics);
    std::uint32_t size = 0;
    EXPECT_EQ(Retrieve(graphics.Handle(), nullptr, &size), DXGI_ERROR_MORE_DATA);
    // The 198 units of a one-record comment and the NUL, times 2, even though no stage has a
    // kernel.
    EXPECT_EQ(size, 398u);
    EXPECT_EQ(Fetch(graphics), Comment(Record("PS")));

    // The scripted library names a kernel by its first byte, so distinct first bytes show which
    // kernel landed in which record.
    const std::uint8_t vs[16] = {10}, hs[16] = {11}, ds[16] = {12}, gs[16] = {13}, ps[16] = {20};
    graphics.state.vertexKernel = {vs, 16};
    graphics.state.pixelKernels[0] = {ps, 16};
    EXPECT_EQ(Fetch(graphics), Comment(Record("VS", "kernel 10\n") + Record("PS", "kernel 20\n")));

    // Set after the vertex and pixel kernels, yet their records must come between those two: the
    // stage order decides, not the order of assignment.
    graphics.state.hullKernel = {hs, 16};
    graphics.state.domainKernel = {ds, 16};
    graphics.state.geometryKernel = {gs, 16};
    EXPECT_EQ(Fetch(graphics), Comment(Record("VS", "kernel 10\n") + Record("HS", "kernel 11\n") +
                                       Record("DS", "kernel 12\n") + Record("GS", "kernel 13\n") +
                                       Record("PS", "kernel 20\n")));
}

TEST_F(ShaderComment, ThePixelRecordShowsTheSlotOfTheWidestDispatch)
{
    const std::uint8_t slot0[16] = {100}, slot1[16] = {101}, slot2[16] = {102};
    StateHandle graphics(PipelineState::Kind::Graphics);
    // All three slots hold code, so the first byte in the text tells which one was picked.
    graphics.state.pixelKernels = {{{slot0, 16}, {slot1, 16}, {slot2, 16}}};
    struct Case {
        std::uint32_t bits;
        std::string shown;
    };
    // 0b110 has 16 and 32 pixels and picks slot 1, 0b011 has 8 and 16 and picks slot 2, and with
    // no bit set slot 0 is shown.
    for (const Case& c : {Case{0b110, "kernel 101\n"}, Case{0b011, "kernel 102\n"}, Case{0b000, "kernel 100\n"}}) {
        graphics.state.pixelDispatchEnable = c.bits;
        EXPECT_EQ(Fetch(graphics), Comment(Record("PS", c.shown))) << c.bits;
    }
    // A chosen slot without code: the header line alone, and nothing disassembled.
    graphics.state.pixelKernels[1] = {};
    // The loop ended with no bit set, so the dispatch is chosen again. Slots 0 and 2 still hold
    // code, which shows that an empty slot is not replaced by another.
    graphics.state.pixelDispatchEnable = 0b110;
    const int before = Script::Get().disassemblies;
    EXPECT_EQ(Fetch(graphics), Comment(Record("PS")));
    EXPECT_EQ(Script::Get().disassemblies, before);
}

TEST_F(ShaderComment, OtherKindsAnswerSuccessAndWriteNothing)
{
    // The value is cast in to get a state that is handled neither as graphics nor as compute.
    StateHandle other(static_cast<PipelineState::Kind>(2));
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    std::uint32_t size = 8;
    EXPECT_EQ(Retrieve(other.Handle(), buffer, &size), S_OK);
    // Even the size query succeeds for such a state, where a graphics or compute state would
    // answer that more data is needed.
    EXPECT_EQ(Retrieve(other.Handle(), nullptr, &size), S_OK);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::u16string(buffer, 4), u"xxxx");
    // The kind is looked at before a context is created.
    EXPECT_EQ(Script::Get().creates, 0);
}

TEST_F(ShaderComment, TheVideoDllGetsTheSameArgumentsAfterABuild)
{
    // The video double answers E_FAIL, so an entry that passed that answer on would show it in the
    // results below.
    InstallVideo();
    StateHandle compute(PipelineState::Kind::Compute);
    std::uint32_t size = 0;
    // The video DLL's answer is not the entry's.
    EXPECT_EQ(Retrieve(compute.Handle(), nullptr, &size), DXGI_ERROR_MORE_DATA);
    ASSERT_EQ(videoCalls.size(), 1u);
    EXPECT_EQ(videoCalls[0].device, DeviceHandle().pDrvPrivate);
    EXPECT_EQ(videoCalls[0].state, compute.Handle().pDrvPrivate);
    EXPECT_EQ(videoCalls[0].buffer, nullptr);
    // The caller's own size pointer is handed on, not a copy of the number.
    EXPECT_EQ(videoCalls[0].size, &size);

    // 24 units are the 48 bytes that the first call stored in the size.
    char16_t buffer[24];
    EXPECT_EQ(Retrieve(compute.Handle(), buffer, &size), S_OK);
    ASSERT_EQ(videoCalls.size(), 2u);
    EXPECT_EQ(videoCalls[1].buffer, buffer);
}

// ---- Failures ----

TEST_F(ShaderComment, NullHandlesAreInvalidArguments)
{
    StateHandle compute(PipelineState::Kind::Compute);
    std::uint32_t size = 0;
    platform::ClearModuleCallLog();
    // Retrieve has no parameter for the device, so the entry is taken from the table and called
    // directly.
    auto entry = reinterpret_cast<ddi::Pfn<sh::RetrieveShaderComment>>(table.at(kSlot));
    EXPECT_EQ(entry(ddi::D3D12DDI_HDEVICE{nullptr}, compute.Handle(), nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(Logged("load zta32.dll"), 0) << "nothing loads for a null device";

    InstallVideo();
    EXPECT_EQ(Retrieve(ddi::D3D12DDI_HPIPELINESTATE{nullptr}, nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(Logged("load zta32.dll"), 1) << "the library loads before the state is looked at";
    // A handle may also point to memory that holds a null state, which is a different case from a
    // null handle.
    void* empty = nullptr;
    EXPECT_EQ(Retrieve(ddi::D3D12DDI_HPIPELINESTATE{&empty}, nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(Retrieve(compute.Handle(), nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(size, 0u);
    // The video double was in place for the last three calls, and none of them may reach it.
    EXPECT_TRUE(videoCalls.empty());
    EXPECT_TRUE(Reported().empty()) << "failures are answered, not reported";
}

TEST_F(ShaderComment, AFailingDisassemblyReleasesOnceAndTouchesNothing)
{
    InstallVideo();
    // Call 0 disassembles the vertex kernel and succeeds; call 1, the pixel kernel, fails. The
    // finished vertex text must then be dropped, not handed out in part.
    Script::Get().failingDisassembly = 1;
    const std::uint8_t vs[16] = {1}, ps[16] = {2};
    StateHandle graphics(PipelineState::Kind::Graphics);
    graphics.state.vertexKernel = {vs, 16};
    graphics.state.pixelKernels[0] = {ps, 16};
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    std::uint32_t size = 8;
    // The library's own status, 7 from the script, does not come through; the entry turns it into
    // E_FAIL.
    EXPECT_EQ(Retrieve(graphics.Handle(), buffer, &size), E_FAIL);
    EXPECT_EQ(Script::Get().disassemblies, 2);
    EXPECT_EQ(Script::Get().creates, 1);
    EXPECT_EQ(Script::Get().releases, 1);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::u16string(buffer, 4), u"xxxx");
    // The video DLL is called only after a successful build.
    EXPECT_TRUE(videoCalls.empty());
}

TEST_F(ShaderComment, WhateverLeavesTheBuildTheContextGoesOnce)
{
    struct Case {
        Script::Throw throwing;
        HRESULT result;
    };
    // A kernel is needed here, because the script throws from the disassembly call.
    const std::uint8_t code[16] = {1};
    StateHandle compute(PipelineState::Kind::Compute);
    compute.state.computeKernel = {code, 16};
    int expectedReleases = 0;
    for (const Case& c : {Case{Script::Throw::OutOfMemory, E_OUTOFMEMORY}, Case{Script::Throw::Fault, E_FAIL}}) {
        Script::Get().throwing = c.throwing;
        // The next call to come is the one that throws: index 0 in the first round and 1 in the
        // second, as a call that throws is counted too.
        Script::Get().failingDisassembly = Script::Get().disassemblies;
        std::uint32_t size = 0;
        EXPECT_EQ(Retrieve(compute.Handle(), nullptr, &size), c.result);
        EXPECT_EQ(size, 0u);
        // One release per round, whether a C++ exception or a structured fault ended the build.
        EXPECT_EQ(Script::Get().releases, ++expectedReleases);
    }
}

TEST_F(ShaderComment, FailingContextCallsAreFailures)
{
    StateHandle compute(PipelineState::Kind::Compute);
    std::uint32_t size = 0;
    // The release fails after the text is complete, and the whole call fails with it; the size is
    // not written.
    Script::Get().releaseStatus = 3;
    EXPECT_EQ(Retrieve(compute.Handle(), nullptr, &size), E_FAIL);
    EXPECT_EQ(Script::Get().releases, 1) << "no second release";
    EXPECT_EQ(size, 0u);

    Script::Get().releaseStatus = 0;
    // The release count stays at 1 from the step before, since no context came into being.
    Script::Get().createStatus = 5;
    EXPECT_EQ(Retrieve(compute.Handle(), nullptr, &size), E_FAIL);
    EXPECT_EQ(Script::Get().releases, 1) << "no context, nothing to release";
    EXPECT_EQ(size, 0u);
}

TEST_F(ShaderComment, ABufferBelowTheNeededSizeGetsZerosAndNoSuccess)
{
    StateHandle compute(PipelineState::Kind::Compute);
    char16_t buffer[24];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    // 46 bytes are 23 units, room for the text without its NUL. All 23 are zeroed and the last
    // unit of the buffer stays untouched.
    std::uint32_t size = 46;
    EXPECT_EQ(Retrieve(compute.Handle(), buffer, &size), DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(size, 46u);
    EXPECT_EQ(std::u16string(buffer, 23), std::u16string(23, u'\0'));
    EXPECT_EQ(buffer[23], u'x');
}

// ---- The platform code goes to the library; the real stand-in ----

class ShaderCommentStandIn : public ShaderCommentFixture {
protected:
    // Reads what the library noted about its calls, through an entry of its own. The records are
    // copied out before the module is freed.
    static platform::siblings::zta::Records StandInRecords()
    {
        platform::ModuleHandle module = platform::LoadModule("zta32.dll");
        auto records = reinterpret_cast<platform::siblings::zta::RecordsFn>(
            platform::GetProcAddress(module, platform::siblings::zta::kRecordsEntry));
        // An ASSERT cannot be used in a function that returns a value, so a missing entry is noted
        // here and empty records are returned.
        EXPECT_NE(records, nullptr);
        platform::siblings::zta::Records r = records != nullptr ? records() : platform::siblings::zta::Records{};
        platform::FreeModule(module);
        return r;
    }
};

TEST_F(ShaderCommentStandIn, TheLibrarySeesThePlatformCodeAndTheOptions)
{
    // Both values go into the record before the device opens; together they select code 0x90005.
    runtime.Record().Set32(F::RenderCoreCode, 12);
    runtime.Record().Set32(F::ProductFamily, 19);
    Open();
    std::uint8_t code[20];
    for (std::uint8_t i = 0; i < sizeof code; ++i) {
        // The bytes run from 0xF0 to 0xFF and then wrap to 0x00, so the 20 bytes print as a full
        // row of 16 and a row of 4.
        code[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    StateHandle compute(PipelineState::Kind::Compute);
    compute.state.computeKernel = {code, sizeof code};
    EXPECT_EQ(Fetch(compute),
              Comment(Record("CS", "; zta platform 0x90005, 20 bytes\n"
                                   "f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff\n"
                                   "00 01 02 03\n")));
    const auto records = StandInRecords();
    EXPECT_EQ(records.lastContext.size, 8u);
    EXPECT_EQ(records.lastContext.platformCode, 0x90005u);
    // The first word, 24, is the length in bytes of the six words compared; the other five must be
    // zero.
    const std::uint32_t options[6] = {24, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&records.lastDisassembly, options, sizeof options), 0);
    // Fetch calls the entry twice, and each call builds the comment anew with a context of its
    // own.
    EXPECT_EQ(records.contextsCreated, 2u);
    EXPECT_EQ(records.contextsLive, 0u);
}

TEST_F(ShaderCommentStandIn, ThePartWithoutARowGivesCodeZeroWhichTheStandInAccepts)
{
    Open();   // the default record: render core 12, product family 1272
    StateHandle compute(PipelineState::Kind::Compute);
    const std::uint8_t code[1] = {0xAB};
    compute.state.computeKernel = {code, 1};
    // Code 0 is passed on to the library like any other and does not fail the call.
    EXPECT_EQ(Fetch(compute), Comment(Record("CS", "; zta platform 0x0, 1 bytes\nab\n")));
    EXPECT_EQ(StandInRecords().lastContext.platformCode, 0u);
}

TEST_F(ShaderCommentStandIn, TheOldestLayoutHasTheEntryInSlot87)
{
    Open(0xC0002);
    StateHandle compute(PipelineState::Kind::Compute);
    std::uint32_t size = 0;
    // The table of this layout is asked at slot 87 instead of 83; the answer is the same empty
    // comment of 48 bytes.
    EXPECT_EQ(Retrieve(compute.Handle(), nullptr, &size, 87), DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(size, 48u);
}

}  // namespace
}  // namespace diagtest
