#include "commands/RecordedCalls.h"

namespace VANTO {

namespace {

// Doubling growth, made before anything is appended.
template <typename T>
void MakeRoom(std::vector<T>& v)
{
    if (v.size() == v.capacity()) {
        v.reserve(v.empty() ? 8 : 2 * v.capacity());
    }
}

}  // namespace

void RecordedCalls::Append(const RecordedCall& call)
{
    MakeRoom(calls_);
    calls_.push_back(call);
}

void RecordedCalls::AppendWithCleanup(const RecordedCall& call, std::unique_ptr<CopiedArguments> copies)
{
    // Room for both first, so a failed growth leaves neither the call nor a cleanup without the other.
    MakeRoom(calls_);
    MakeRoom(cleanups_);
    calls_.push_back(call);
    cleanups_.push_back(std::move(copies));
}

void RecordedCalls::Clear() noexcept
{
    for (std::unique_ptr<CopiedArguments>& copies : cleanups_) {
        copies.reset();
    }
    cleanups_.clear();
    calls_.clear();
}

}  // namespace VANTO
