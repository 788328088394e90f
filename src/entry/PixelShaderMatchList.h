// The adapter's pixel-shader match list: token-stream lengths with the hash of the one shader of each
// length the driver recognises, and the shaders found so far, by hash, which a command list's draw-state
// flush looks up. Shaders are created on many threads: the map is guarded.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace VANTO {

struct PixelShaderMatchRecord {
    std::uint64_t length;   // token-stream length in 32-bit words
    std::uint64_t hash;     // HashDwords64 of the stream
};
static_assert(sizeof(PixelShaderMatchRecord) == 16);

class PixelShaderMatchList {
public:
    bool enabled = false;
    std::vector<PixelShaderMatchRecord> records;

    // A new pixel shader's token stream (its second word its length in words): only the first record
    // of that length decides, and a matching hash enters the shader's handle memory under it.
    void Match(const std::uint32_t* tokens, void* handleMemory);
    // The handle memory of the shader entered under a hash, or null.
    void* Find(std::uint64_t hash) const;
    // True when no shader was found, or one of those found has this handle memory.
    bool AdmitsShader(const void* handleMemory) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, void*> found_;
};

}  // namespace VANTO
