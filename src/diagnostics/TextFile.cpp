#include "diagnostics/TextFile.h"

#include "platform/kernel/File.h"

#include <string>

namespace VANTO {

bool WriteTextFile(std::string_view path, std::string_view text)
{
    std::string lines;
    lines.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    platform::FileOpenOptions options;
    options.access = platform::kFileAccessWrite;
    options.share = platform::kFileShareRead | platform::kFileShareWrite;
    options.disposition = platform::FileDisposition::CreateAlways;
    platform::FileHandle file = platform::kInvalidFileHandle;
    if (platform::OpenFile(path, options, file) != platform::ERROR_SUCCESS) {
        return false;
    }
    std::uint32_t written = 0;
    platform::WriteFileAt(file, 0, lines.data(), static_cast<std::uint32_t>(lines.size()), written);
    platform::CloseFile(file);
    return true;
}

}  // namespace VANTO
