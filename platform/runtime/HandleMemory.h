// The memory the runtime gives each driver object it creates: the driver keeps its object's address in
// the first word; the rest leaves room for the parts other libraries add (the video DLL's).
#pragma once

#include <array>

namespace platform::runtime {

struct HandleMemory {
    std::array<void*, 8> words{};
    void* Object() const { return words[0]; }
    template <typename H>
    H As()
    {
        return H{words.data()};
    }
};

}  // namespace platform::runtime
