// Recording doubles of the metrics request writers: they note the call and write nothing.
#include "diagnostics/MetricsRequestWriters.h"

#include <algorithm>
#include <mutex>

namespace VANTO {

namespace {

void Note(const MetricsRequestCall& call)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    MetricsRequestCalls().push_back(call);
}

}  // namespace

std::vector<MetricsRequestCall>& MetricsRequestCalls()
{
    static std::vector<MetricsRequestCall> calls;
    return calls;
}

void WriteMetricsQueryCommands(MetricsQueryBuffer& heap, CommandListRyl9& list, std::uint32_t mode,
                               std::uint32_t index, bool end)
{
    Note({20000, &list, mode, &heap, nullptr, index, end});
}

void WriteMetricsQueryCopyCommands(CommandListRyl9& list, std::uint32_t mode, MetricsQueryBuffer& heapA,
                                   MetricsQueryBuffer& heapB, const IhvQueryHeapCopyData& data)
{
    MetricsRequestCall call{20002, &list, mode, &heapA, &heapB};
    std::copy(std::begin(data.parameters), std::end(data.parameters), call.words.begin());
    Note(call);
}

void WriteMetricsRequest40002(CommandListRyl9& list)
{
    Note({40002, &list, 0});
}

void WriteMetricsRequest50001(CommandListRyl9& list, std::uint32_t mode, const std::uint32_t* arguments)
{
    MetricsRequestCall call{50001, &list, mode};
    std::copy(arguments, arguments + 6, call.words.begin());
    Note(call);
}

void WriteMetricsRequest50000(CommandListRyl9& list, std::uint32_t mode, const std::uint32_t* arguments)
{
    MetricsRequestCall call{50000, &list, mode};
    call.words[0] = arguments[0];
    Note(call);
}

}  // namespace VANTO
