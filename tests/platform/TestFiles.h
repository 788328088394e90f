// Small helpers of the platform tests: the Linux side of a Windows path, and whole-file text.
#pragma once

#include "platform/kernel/File.h"
#include "platform/windows/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::test {

inline std::string LinuxOf(std::u16string_view windowsPath) { return ToLinuxPath(windowsPath).value_or("?"); }

inline void WriteText(const std::string& linuxPath, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(linuxPath).parent_path());
    std::ofstream(linuxPath, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& linuxPath)
{
    std::ostringstream s;
    s << std::ifstream(linuxPath, std::ios::binary).rdbuf();
    return s.str();
}

// Opens or fails the test.
inline FileHandle Open(std::u16string_view path, std::uint32_t access, std::uint32_t share,
                       FileDisposition disposition = FileDisposition::OpenAlways)
{
    FileHandle h = kInvalidFileHandle;
    EXPECT_EQ(OpenFile(path, {access, share, disposition}, h), ERROR_SUCCESS) << "open";
    return h;
}

constexpr std::uint32_t kReadWrite = kFileAccessRead | kFileAccessWrite;
constexpr std::uint32_t kShareReadWrite = kFileShareRead | kFileShareWrite;

}  // namespace platform::test
