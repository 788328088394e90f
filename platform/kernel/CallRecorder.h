// The test double inside each stand-in: a log of the calls made and the failures a test asked for.
// A failure is injected for one kind of call (Op) and a part of the call's subject (a path, a key);
// an empty part matches every call of that kind.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

template <typename Op>
class CallRecorder {
public:
    void Inject(Op op, Win32Error error, std::string_view subjectPart)
    {
        std::lock_guard lock(mutex_);
        faults_.push_back({op, error, std::string(subjectPart)});
    }

    void ClearFaults()
    {
        std::lock_guard lock(mutex_);
        faults_.clear();
    }

    std::optional<Win32Error> Injected(Op op, std::string_view subject) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& f : faults_) {
            if (f.op == op && subject.find(f.part) != std::string_view::npos) {
                return f.error;
            }
        }
        return std::nullopt;
    }

    // "<line>", with " -> <code>" for a failed call.
    void Record(std::string line, Win32Error result = ERROR_SUCCESS)
    {
        if (result != ERROR_SUCCESS) {
            line += " -> " + std::to_string(result);
        }
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(line));
    }

    std::vector<std::string> Log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }

    void ClearLog()
    {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

    void Reset()
    {
        std::lock_guard lock(mutex_);
        faults_.clear();
        log_.clear();
    }

private:
    struct Fault {
        Op op;
        Win32Error error;
        std::string part;
    };
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    std::vector<std::string> log_;
};

}  // namespace platform
