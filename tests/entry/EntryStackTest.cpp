// Every entry function is stdcall: it pops its own arguments, and one that pops a wrong number
// corrupts the runtime's stack. Each entry of every table and layout is called here over a zeroed
// argument area (every handle null, so every body stops at its first check) and the bytes it popped are
// compared with the DDI's argument list, written out independently below.
#include "AdapterFixture.h"

#include "entry/ddi/CommonBodies.h"
#include "entry/ddi/TableCatalogue.h"

#include <map>

namespace entrytest {
namespace {

using VANTO::ddi::Layout;

// Calls fn with 96 zeroed bytes at the stack pointer and answers how far the stack pointer moved.
std::uint32_t PoppedBytes(void* fn)
{
    std::uint32_t popped;
    asm volatile(
        "pushl %%ebp\n\t"
        "movl %%esp, %%ebp\n\t"
        "subl $96, %%esp\n\t"
        "andl $-16, %%esp\n\t"
        "movl %%esp, %%edi\n\t"
        "xorl %%eax, %%eax\n\t"
        "movl $24, %%ecx\n\t"
        "cld\n\t"
        "rep stosl\n\t"
        "movl %%esp, %%edi\n\t"
        "call *%%esi\n\t"
        "movl %%esp, %%eax\n\t"
        "subl %%edi, %%eax\n\t"
        "movl %%ebp, %%esp\n\t"
        "popl %%ebp\n\t"
        : "=a"(popped)
        : "S"(fn)
        : "ecx", "edx", "edi", "memory", "cc");
    return popped;
}

using Bytes = std::map<unsigned, std::uint32_t>;

// The argument bytes of the newest device-core layout, slot by slot: 4 per handle, pointer, u32 and
// float; 8 per u64 and GPU descriptor handle; 16 per GUID passed by value.
const Bytes kDeviceCore = {
    {0, 12},   {1, 20},   {2, 16},   {3, 8},    {4, 12},   {5, 8},    {6, 8},    {7, 12},   {8, 8},
    {9, 8},    {10, 12},  {11, 8},   {12, 8},   {13, 12},  {14, 8},   {15, 8},   {16, 12},  {17, 12},
    {18, 12},  {19, 12},  {20, 8},   {21, 12},  {22, 8},   {23, 12},  {24, 12},  {25, 8},   {26, 8},
    {27, 16},  {28, 8},   {29, 8},   {30, 12},  {31, 8},   {32, 8},   {33, 8},   {34, 16},  {35, 8},
    {36, 8},   {37, 16},  {38, 8},   {39, 8},   {40, 12},  {41, 8},   {42, 8},   {43, 12},  {44, 8},
    {45, 8},   {46, 8},   {47, 8},   {48, 12},  {49, 12},  {50, 12},  {51, 12},  {52, 12},  {53, 12},
    {54, 8},   {55, 12},  {56, 8},   {57, 12},  {58, 8},   {59, 16},  {60, 32},  {61, 12},  {62, 8},
    {63, 8},   {64, 12},  {65, 24},  {66, 32},  {67, 20},  {68, 8},   {69, 12},  {70, 8},   {71, 8},
    {72, 12},  {73, 8},   {74, 8},   {75, 24},  {76, 16},  {77, 12},  {78, 8},   {79, 8},   {80, 4},
    {81, 8},   {82, 12},  {83, 16},  {84, 8},   {85, 8},   {86, 12},  {87, 8},   {88, 16},  {89, 8},
    {90, 12},  {91, 28},  {92, 8},   {93, 12},  {94, 8},   {95, 12},  {96, 8},   {97, 16},  {98, 8},
    {99, 12},  {100, 32}, {101, 32}, {102, 40}, {103, 8},  {104, 16}, {105, 8},  {106, 16}, {107, 8},
    {108, 12}, {109, 12}, {110, 12}, {111, 12}, {112, 8},  {113, 16}, {114, 16}, {115, 8},  {116, 16},
    {117, 16}, {118, 12}, {119, 12}, {120, 8},  {121, 8},
};

// The older argument lists, by the first layout that no longer has them.
struct OlderBytes {
    Layout until;  // the layouts before this one use the bytes
    unsigned slot;
    std::uint32_t bytes;
};
const OlderBytes kOlderDeviceCore[] = {
    {Layout::I0014, 27, 8},   // the queue create's record holds its handles
    {Layout::I0028, 30, 8},   // so does the allocator create's
    {Layout::I0028, 37, 8},   // and the command-list create's
    {Layout::I001E, 59, 12},  // no protected session
    {Layout::I001E, 60, 28},
    {Layout::I0028, 64, 8},
    {Layout::I0028, 65, 20},
    {Layout::I0014, 75, 28},  // a 64-bit alignment restriction
    {Layout::I0014, 77, 16},  // an allocation-handle output
};

// The 89-slot layout of 0xC0002 from slot 57 on.
const Bytes kDeviceCore0002 = {
    {57, 16}, {58, 8},  {59, 8},  {60, 12}, {61, 12}, {62, 8},  {63, 12}, {64, 28}, {65, 12}, {66, 8},
    {67, 8},  {68, 8},  {69, 20}, {70, 32}, {71, 20}, {72, 8},  {73, 12}, {74, 8},  {75, 8},  {76, 12},
    {77, 8},  {78, 8},  {79, 28}, {80, 16}, {81, 16}, {82, 8},  {83, 8},  {84, 4},  {85, 8},  {86, 12},
    {87, 16}, {88, 8},
};
const OlderBytes kOlder0002[] = {{Layout::I000A, 34, 8}};

const Bytes kCommandList = {
    {0, 4},   {1, 8},   {2, 20},  {3, 24},  {4, 16},  {5, 32},  {6, 32},  {7, 20},  {8, 28},  {9, 12},
    {10, 44}, {11, 12}, {12, 32}, {13, 44}, {14, 24}, {15, 8},  {16, 36}, {17, 12}, {18, 8},  {19, 24},
    {20, 16}, {21, 16}, {22, 32}, {23, 20}, {24, 8},  {25, 12}, {26, 12}, {27, 8},  {28, 8},  {29, 8},
    {30, 12}, {31, 8},  {32, 8},  {33, 16}, {34, 16}, {35, 16}, {36, 16}, {37, 20}, {38, 20}, {39, 16},
    {40, 16}, {41, 16}, {42, 16}, {43, 16}, {44, 16}, {45, 8},  {46, 16}, {47, 16}, {48, 20}, {49, 12},
    {50, 4},  {51, 44}, {52, 12}, {53, 16}, {54, 40}, {55, 8},  {56, 16}, {57, 8},  {58, 16}, {59, 16},
    {60, 16}, {61, 16}, {62, 24}, {63, 8},  {64, 8},  {65, 12}, {66, 8},  {67, 16}, {68, 12},
};

const Bytes kQueue = {{0, 12}, {3, 44}, {4, 28}, {5, 8}, {6, 8}};
const Bytes kDxgi = {{1, 4}, {2, 4}, {17, 4}};
const Bytes kExtendedFeatures = {{0, 12}, {1, 16}, {2, 12}, {3, 16}};
const Bytes kType9 = {{0, 8}, {1, 12}, {2, 8}, {3, 16}, {4, 8}, {5, 4}, {6, 4}};
const Bytes kType20 = {{0, 8}, {1, 8}};
const Bytes kAdapterFunctions = {{0, 8}, {1, 8}, {2, 4}, {3, 12}, {4, 8}, {5, 12}, {6, 24}, {7, 4}};

void ExpectPops(const VANTO::ddi::TableCatalogue& table, Layout layout, const Bytes& bytes)
{
    std::vector<VANTO::ddi::DdiFunction> entries = VANTO::ddi::TableEntries(table, layout);
    for (unsigned slot = 0; slot < entries.size(); ++slot) {
        if (entries[slot] == nullptr) {
            continue;
        }
        auto expected = bytes.find(slot);
        ASSERT_NE(expected, bytes.end()) << table.name << " slot " << slot << " has no expected size";
        EXPECT_EQ(PoppedBytes(reinterpret_cast<void*>(entries[slot])), expected->second)
            << table.name << " layout " << unsigned(layout) << " slot " << slot << " ("
            << VANTO::ddi::RowFor(table, slot, layout)->name << ")";
    }
}

TEST(EntryStack, EveryDeviceCoreEntryPopsItsArguments)
{
    for (unsigned l = 0; l < VANTO::ddi::kLayoutCount; ++l) {
        Layout layout = Layout(l);
        Bytes bytes = kDeviceCore;
        for (const OlderBytes& older : kOlderDeviceCore) {
            if (layout < older.until) {
                bytes[older.slot] = older.bytes;
            }
        }
        if (layout == Layout::I0002) {
            for (const OlderBytes& older : kOlder0002) {
                bytes[older.slot] = older.bytes;
            }
            for (auto [slot, b] : kDeviceCore0002) {
                bytes[slot] = b;
            }
        }
        ExpectPops(VANTO::ddi::DeviceCoreCatalogue(), layout, bytes);
    }
}

TEST(EntryStack, EveryCommandListEntryPopsItsArguments)
{
    for (unsigned l = 0; l < VANTO::ddi::kLayoutCount; ++l) {
        Layout layout = Layout(l);
        Bytes direct = kCommandList;
        const VANTO::ddi::SlotRow* present = VANTO::ddi::RowFor(VANTO::ddi::DirectCommandListCatalogue(), 19, layout);
        if (std::string(present->name) != "DdiPresent") {
            direct[19] = 16;  // the older presents end with their output record
        }
        ExpectPops(VANTO::ddi::DirectCommandListCatalogue(), layout, direct);
        ExpectPops(VANTO::ddi::BundleCommandListCatalogue(), layout, kCommandList);
    }
}

TEST(EntryStack, EveryEntryOfTheSmallTablesPopsItsArguments)
{
    ExpectPops(VANTO::ddi::CommandQueueCatalogue(), Layout::I0050B5C, kQueue);
    ExpectPops(VANTO::ddi::DxgiCatalogue(), Layout::I0050B5C, kDxgi);
    ExpectPops(VANTO::ddi::ExtendedFeaturesCatalogue(), Layout::I0050B5C, kExtendedFeatures);
    ExpectPops(VANTO::ddi::Type9Catalogue(), Layout::I0050B5C, kType9);
    ExpectPops(VANTO::ddi::Type20Catalogue(), Layout::I0050B5C, kType20);
    ExpectPops(VANTO::ddi::AdapterFunctionCatalogue(), Layout::I0050B5C, kAdapterFunctions);
    EXPECT_EQ(PoppedBytes(reinterpret_cast<void*>(&VANTO::ddi::HandleAccessor)), 4u);
}

}  // namespace
}  // namespace entrytest
