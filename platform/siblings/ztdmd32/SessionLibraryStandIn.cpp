// The metrics session library stand-in: the rules are in SessionLibraryStandIn.h.
#include "platform/siblings/ztdmd32/SessionLibraryStandIn.h"

#include <mutex>

#define ZTDMD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace platform::siblings::ztdmd;

std::mutex mutex;
Opened opened{};
std::uint32_t openAnswer = 0;

}  // namespace

ZTDMD_EXPORT std::uint32_t VANTO_STDCALL OpenPerformanceInterface(const VANTO::metrics::OpenBlock* block)
{
    if (block == nullptr) {
        return 1;
    }
    std::lock_guard lock(mutex);
    ++opened.opens;
    opened.block = *block;
    return openAnswer;
}

ZTDMD_EXPORT Opened ZtdmdStandInOpened()
{
    std::lock_guard lock(mutex);
    return opened;
}

ZTDMD_EXPORT void ZtdmdStandInSetAnswer(std::uint32_t answer)
{
    std::lock_guard lock(mutex);
    openAnswer = answer;
}
