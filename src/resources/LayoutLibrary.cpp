/*
 * Loads the layout library, initialises it from the adapter record and keeps the client it
 * returns, together with one cache value per usage code. A fault inside the library becomes E_FAIL
 * while the binding is being built and is ignored while it is being released. The destructor and
 * the constructor's failure path share one release routine, which copes with a binding that is
 * only partly built.
 */
#include "resources/LayoutLibrary.h"

#include "core/Exception.h"
#include "entry/AdapterRecord.h"
#include "entry/DriverModule.h"
#include "platform/kernel/StructuredException.h"
#include "resources/LayoutClient.h"

#include <cstring>

namespace VANTO {

namespace {

// Parts the library knows under another code.
struct CodeMapping {
    std::uint32_t from;
    std::uint32_t to;
};
constexpr CodeMapping kProductCodes[] = {{1277, 1274}, {0x7FFFFFFE, 1274}};
constexpr CodeMapping kRenderCoreCodes[] = {{10240, 3081}, {0x7FFFFFFE, 3081}};

// The first matching row wins and a code without a row passes through unchanged: product code 1277
// becomes 1274, while 1300 stays 1300.
template <std::size_t N>
std::uint32_t Map(const CodeMapping (&table)[N], std::uint32_t code)
{
    for (const CodeMapping& m : table) {
        if (m.from == code) {
            return m.to;
        }
    }
    return code;
}

constexpr std::uint32_t kClientKind = 5;
constexpr std::uint32_t kValue4892 = 4892;
constexpr std::uint32_t kRecordFrom8 = 8;
// Bit 26 of the first capability block's word 2 takes away bit 31 of its word 38.
constexpr std::uint32_t kCapsWord2 = 576;
constexpr std::uint32_t kCapsWord38 = 720;

// Only a fault is turned into an exception here; a status returned by the called entry is not
// examined.
template <typename Fn>
void CallLibrary(Fn&& fn)
{
    if (!platform::RunGuarded(platform::FaultMode::Fail, fn)) {
        Throw(E_FAIL);
    }
}

}  // namespace

std::uint32_t LibraryProductCode(std::uint32_t productCode) { return Map(kProductCodes, productCode); }
std::uint32_t LibraryRenderCoreCode(std::uint32_t renderCoreCode) { return Map(kRenderCoreCodes, renderCoreCode); }

LayoutLibraryBinding::LayoutLibraryBinding(AdapterRecord& record, bool fromDriverFolder)
{
    module_ = LoadSiblingModule(kLibraryName, fromDriverFolder);
    if (module_ == nullptr) {
        Throw(E_FAIL);
    }
    try {
        auto initialize = reinterpret_cast<PfnInitializeLmx>(platform::GetProcAddress(module_, kInitializeEntry));
        if (initialize == nullptr) {
            Throw(E_FAIL);
        }
        // This edits the adapter's own record, and does so before the call, because firstCapsBlock
        // points into that record rather than at a copy. The block starts at byte 568, so word 2
        // is at 568 + 2 * 4 = 576 and word 38 at 568 + 38 * 4 = 720.
        if (record.Bit(kCapsWord2, 26)) {
            record.SetU32(kCapsWord38, record.U32(kCapsWord38) & ~0x80000000u);
        }

        LayoutInitArgs args{};
        // The platform block is passed by value, so the mapped codes in words 0 and 3 reach the
        // library while the record keeps the adapter's own codes.
        std::memcpy(args.platformBlock, record.At(RecordField::PlatformBlock), sizeof args.platformBlock);
        std::uint32_t words[4];
        std::memcpy(words, args.platformBlock, sizeof words);
        words[0] = LibraryProductCode(words[0]);
        words[3] = LibraryRenderCoreCode(words[3]);
        std::memcpy(args.platformBlock, words, sizeof words);
        args.firstCapsBlock = record.At(RecordField::FirstCapsBlock);
        args.settingsBlock = record.At(RecordField::SettingsBlock);
        args.secondCapsBlock = record.At(RecordField::SecondCapsBlock);
        args.value4892 = record.U32(kValue4892);
        args.recordFrom8 = record.At(kRecordFrom8);
        args.clientKind = kClientKind;

        CallLibrary([&] { initialize(&args, &client_); });
        // Success is judged by the client pointer, which starts out null.
        if (client_ == nullptr) {
            Throw(E_FAIL);
        }
        for (std::size_t i = 0; i < kUsageCodeTable.size(); ++i) {
            // Starting from 0 gives a defined entry even when the library writes nothing for a
            // code.
            std::uint32_t value = 0;
            CallLibrary([&] { client_->GetCachePolicyForUsage(&value, nullptr, kUsageCodeTable[i]); });
            usageCacheValues_[i] = value;
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the module and a
        // client already obtained are given back here.
        Release();
        throw;
    }
}

LayoutLibraryBinding::~LayoutLibraryBinding() { Release(); }

void LayoutLibraryBinding::Release() noexcept
{
    // A null module means nothing is held, which makes a repeated call harmless.
    if (module_ == nullptr) {
        return;
    }
    if (client_ != nullptr) {
        // A library without the entry is still freed; the client is then the library's to lose.
        if (auto destroy = reinterpret_cast<PfnLmxAdapterDestroy>(platform::GetProcAddress(module_, kDestroyEntry))) {
            // The client goes before the module, since the destroy entry is code inside that
            // module. The entry takes the address of a client pointer, hence the local copy.
            LayoutClient* const client = client_;
            platform::RunGuarded(platform::FaultMode::Ignore, [&] { destroy(&client); });
        }
        client_ = nullptr;
    }
    platform::FreeModule(module_);
    module_ = nullptr;
}

}  // namespace VANTO
