// What the file-backed cache throws while it reads, resets and writes its file. The cache catches them
// itself: an empty file and a corrupted one are reset, the others end the operation.
#pragma once

#include <stdexcept>
#include <string>

namespace ShaderCache {

class ShaderCacheFileBackedException : public std::runtime_error {
public:
    explicit ShaderCacheFileBackedException(const std::string& message) : std::runtime_error(message) {}
};

class ShaderCacheFileBackedEmptyCacheFileException : public ShaderCacheFileBackedException {
public:
    explicit ShaderCacheFileBackedEmptyCacheFileException(const std::string& message = "")
        : ShaderCacheFileBackedException(message)
    {
    }
};

class ShaderCacheFileBackedCorruptedCacheFileException : public ShaderCacheFileBackedException {
public:
    explicit ShaderCacheFileBackedCorruptedCacheFileException(const std::string& message = "")
        : ShaderCacheFileBackedException(message)
    {
    }
};

}  // namespace ShaderCache
