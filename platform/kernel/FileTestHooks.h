// Test hooks of the file stand-in (File.h, FileStatus.h, FileSecurity.h, Folder.h, FileLock.h): a log of the calls
// and injected failures.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileOp {
    Open,
    Close,
    Read,
    Write,
    GetSize,
    SetEnd,
    Flush,
    Status,
    Delete,
    Rename,
    CreateFolder,
    ListFolder,
    Lock,
    Unlock,
    Security,
    SetSecurity,
};

// Every later call of op whose Windows path contains pathPart (all calls for an empty part) fails
// with error, before it touches the file. Handle calls match the path the handle was opened with.
void InjectFileFailure(FileOp op, Win32Error error, std::u16string_view pathPart = {});
void ClearFileFailures();

// One line per call, "<op> <windows path>[ <arguments>]", e.g. "read C:\a\b.bin 0 16",
// "lock C:\a\b.bin 0 * exclusive"; a failed call ends in " -> <code>".
std::vector<std::string> FileCallLog();
void ClearFileCallLog();

// Handles currently open.
int OpenFileCount();

}  // namespace platform
