/*
 * Reads a whole debug file into memory on top of std::ifstream. Opening maps a Windows-style path
 * to a Linux one and reports failure through the stream state, so callers check the stream or
 * ReadAll's result.
 */
#include "diagnostics/DebugFileReader.h"

#include "diagnostics/DebugGlobals.h"
#include "platform/windows/Paths.h"

namespace VANTO {

DebugFileReader::DebugFileReader() { Open("xi.dxbc"); }

void DebugFileReader::Open(const std::string& name)
{
    if (is_open()) {
        Close();
    }
    const std::optional<std::string> path = platform::ToLinuxPath(ReaderDebugFolder() + "\\" + name);
    if (path) {
        open(*path, std::ios::in | std::ios::binary);
    }
    if (is_open()) {
        clear();
    } else {
        // When the path cannot be mapped, open is never called, so the fail state has to be set
        // here.
        setstate(std::ios::failbit);
    }
}

void DebugFileReader::Close()
{
    if (is_open()) {
        close();
    }
}

bool DebugFileReader::ReadAll(std::vector<char>& out)
{
    if (!is_open()) {
        return false;
    }
    unsetf(std::ios::skipws);
    seekg(0, std::ios::end);
    const std::streamoff end = tellg();
    // tellg answers -1 on failure; testing the sign first keeps that from becoming a huge size.
    if (end > 0 && static_cast<std::size_t>(end) > out.capacity()) {
        out.reserve(static_cast<std::size_t>(end));
    }
    // Reading starts at byte 0 wherever the stream stood before.
    seekg(0, std::ios::beg);
    std::vector<char> read;
    read.reserve(end > 0 ? static_cast<std::size_t>(end) : 0);
    char byte;
    // The loop ends by setting the fail state, even at a normal end of file.
    while (get(byte)) {
        read.push_back(byte);
    }
    // One block insert: a byte-wise front insert would be quadratic.
    out.insert(out.begin(), read.begin(), read.end());
    return true;
}

}  // namespace VANTO
