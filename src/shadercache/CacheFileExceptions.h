// What the cache file object throws: one base with the message text and a class per kind of failure.
// A handler of the opening failure also catches the sharing and the trust failures.
#pragma once

#include <stdexcept>
#include <string>

namespace ShaderCache {

class CacheFileException : public std::runtime_error {
public:
    explicit CacheFileException(const std::string& message) : std::runtime_error(message) {}
};

class CacheFileOpeningFailedException : public CacheFileException {
public:
    explicit CacheFileOpeningFailedException(const std::string& message) : CacheFileException(message) {}
};

class CacheFileSharedOpeningFailedException : public CacheFileOpeningFailedException {
public:
    explicit CacheFileSharedOpeningFailedException(const std::string& message)
        : CacheFileOpeningFailedException(message)
    {
    }
};

// The name is a link, or the file belongs to another user or cannot be left to its owner alone:
// someone else may have put it there for the cache to read or to write through.
class CacheFileUntrustedException : public CacheFileOpeningFailedException {
public:
    explicit CacheFileUntrustedException(const std::string& message) : CacheFileOpeningFailedException(message) {}
};

class CacheFileReadFailedException : public CacheFileException {
public:
    explicit CacheFileReadFailedException(const std::string& message) : CacheFileException(message) {}
};

class CacheFileWriteFailedException : public CacheFileException {
public:
    explicit CacheFileWriteFailedException(const std::string& message) : CacheFileException(message) {}
};

}  // namespace ShaderCache
