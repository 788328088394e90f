// The serialisation layer's exceptions. The library throws its own classes (all standard exceptions with
// fixed message texts) and catches them at its boundary; nothing of them reaches the driver's entries.
#pragma once

#include <stdexcept>
#include <string>

namespace ShaderCache {

// The cache file reader's text for a header of another build, device or magic.
inline constexpr const char* kInconsistentDataMessage = "Inconsistent data found!";

class SerializableStructureException : public std::runtime_error {
public:
    explicit SerializableStructureException(const std::string& message = "") : std::runtime_error(message) {}
};

class SerializationErrorException : public SerializableStructureException {
public:
    explicit SerializationErrorException(const std::string& message = "") : SerializableStructureException(message) {}
};

class DeserializationErrorException : public SerializableStructureException {
public:
    explicit DeserializationErrorException(const std::string& message = "")
        : SerializableStructureException(message)
    {
    }
};

class SerializationErrorCompressionException : public SerializableStructureException {
public:
    explicit SerializationErrorCompressionException(const std::string& message = "Failed to compress.")
        : SerializableStructureException(message)
    {
    }
};

class SerializationErrorUncompressException : public SerializableStructureException {
public:
    explicit SerializationErrorUncompressException(const std::string& message = "Failed to uncompress.")
        : SerializableStructureException(message)
    {
    }
};

}  // namespace ShaderCache
