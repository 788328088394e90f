// What the cache file object throws: one base with the message text and a class per kind of failure.
// A handler of the opening failure also catches the sharing failure.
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

class CacheFileReadFailedException : public CacheFileException {
public:
    explicit CacheFileReadFailedException(const std::string& message) : CacheFileException(message) {}
};

class CacheFileWriteFailedException : public CacheFileException {
public:
    explicit CacheFileWriteFailedException(const std::string& message) : CacheFileException(message) {}
};

}  // namespace ShaderCache
