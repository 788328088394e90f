// The ISA disassembler stand-in: the rules are in DisassemblerStandIn.h.
#include "platform/siblings/zta32/DisassemblerStandIn.h"

#include <cstdio>
#include <list>
#include <mutex>
#include <string>

#define ZTA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace platform::siblings::zta;
namespace isa = VANTO::isa;

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kRefused = 1;

// What a context handle points to. The texts sit in a list because adding one does not move the
// others, so pointers from earlier disassemblies stay valid.
struct ContextObject {
    std::uint32_t platformCode;
    std::list<std::string> texts;   // stable addresses until the release
};

std::mutex mutex;
Records records{};

std::string Disassemble(std::uint32_t platformCode, const std::uint8_t* code, std::uint32_t size)
{
    // The longest first line, with 8 hex digits and a 10-digit size, takes 44 characters and the
    // terminator.
    char line[64];
    std::snprintf(line, sizeof(line), "; zta platform 0x%X, %u bytes\n", platformCode, size);
    std::string text = line;
    for (std::uint32_t i = 0; i < size; ++i) {
        std::snprintf(line, sizeof(line), "%02x", code[i]);
        text += line;
        // With 18 bytes, the line breaks come after bytes 15 and 17. A size of 0 leaves just the
        // first line.
        text += (i % 16 == 15 || i + 1 == size) ? '\n' : ' ';
    }
    return text;
}

}  // namespace

ZTA_EXPORT std::int32_t zta_create_context(const isa::ContextOptions* options, isa::Context* context)
{
    // The size is read only once both pointers are known not to be null. A refusal writes nothing
    // and is not counted.
    if (options == nullptr || context == nullptr || options->size != sizeof(isa::ContextOptions)) {
        return kRefused;
    }
    std::lock_guard lock(mutex);
    records.lastContext = *options;
    ++records.contextsCreated;
    ++records.contextsLive;
    *context = new ContextObject{options->platformCode, {}};
    return kOk;
}

ZTA_EXPORT std::int32_t zta_disassemble(isa::Context context, const isa::DisassemblyOptions* options,
                                        const void* code, std::uint32_t size, void*, void*, const char** text)
{
    if (context == nullptr || options == nullptr || code == nullptr || text == nullptr ||
        options->size != sizeof(isa::DisassemblyOptions)) {
        return kRefused;
    }
    auto* object = static_cast<ContextObject*>(context);
    // The platform code comes from the context's creation, not from the options of this call.
    std::string disassembly = Disassemble(object->platformCode, static_cast<const std::uint8_t*>(code), size);
    {
        std::lock_guard lock(mutex);
        records.lastDisassembly = *options;
        ++records.disassemblies;
    }
    *text = object->texts.emplace_back(std::move(disassembly)).c_str();
    return kOk;
}

ZTA_EXPORT std::int32_t zta_release_context(isa::Context context)
{
    if (context == nullptr) {
        return kRefused;
    }
    // Ends every text handed out for this context; callers must copy what they want to keep beyond
    // it.
    delete static_cast<ContextObject*>(context);
    std::lock_guard lock(mutex);
    --records.contextsLive;
    return kOk;
}

ZTA_EXPORT Records ZtaStandInRecords()
{
    std::lock_guard lock(mutex);
    // Returned by value, so later calls do not change what a test holds.
    return records;
}
