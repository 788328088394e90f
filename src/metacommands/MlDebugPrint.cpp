/*
 * Passes diagnostic texts to one process-wide sink, if set.
 */
#include "metacommands/MlDebugPrint.h"

#include <atomic>

namespace VANTO {

namespace {

std::atomic<MlDebugPrintSink> sink{nullptr};

}  // namespace

void SetMlDebugPrintSink(MlDebugPrintSink s) noexcept { sink.store(s); }

void MlDebugPrintWords(std::string text, std::span<const std::uint32_t> words) noexcept
{
    // Loaded once, so a concurrent reset to null cannot fall between test and call.
    if (MlDebugPrintSink s = sink.load()) {
        s(text, words);
    }
}

}  // namespace VANTO
