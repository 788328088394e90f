// The per-shader overrides of the application profile (a shader's token stream replaced, its SIMD
// width forced), and the graphics stages an internal pipeline hands in through the calling thread's
// request record instead of shader objects.
//
// Request-built stages (a record of kind 2 or 10000; offsets count from the record's byte 32, 0 for a
// stage that is not given):
//   44 vertex, 52 pixel, 60 domain, 68 hull, 76 geometry: the container's offset, then its size.
#pragma once

#include "profiles/ShaderOverrideTables.h"

#include <cstdint>

namespace VANTO {

class Device;
class RootSignature;
class ShaderObject;
struct PendingRequest;
struct PipelineLinkDescription;

// The value under the hash: true and the entry's replacement stream (null: none); false with the
// output cleared.
bool FindShaderReplacement(const ShaderReplacementTable& table, const ShaderHash128& hash,
                           const std::uint32_t*& replacement);
bool FindForcedSimd(const ShaderSimdOverrideTable& table, const ShaderHash128& hash, std::uint32_t& width);

// A compute shader whose hash the enabled forced-SIMD table lists gets the hash and the width in its
// override record; a disabled table is not looked at.
void ForceShaderSimd(Device& device, ShaderObject& compute);

// The bits of the substituted-stage set.
namespace substituted_stage {
inline constexpr std::uint32_t kPixel = 1;
inline constexpr std::uint32_t kVertex = 2;
inline constexpr std::uint32_t kGeometry = 4;
inline constexpr std::uint32_t kHull = 8;
inline constexpr std::uint32_t kDomain = 16;
}  // namespace substituted_stage

// With a request of kind 2 or 10000 pending on the calling thread: compiles each stage it gives
// (vertex, pixel, domain, hull, geometry), keeps the compiler's first word in the link description
// and sets the stage's bit in `substituted`; true. Without one: false. The request stays pending for
// the graphics construction to clear. A container or size outside the record's memory, or a container
// without a program, is E_INVALIDARG. The first form also keeps each program's token hash in the link
// description (the stage-record builder); the second does not (the whole-pipeline builder).
bool CompileRequestedGraphicsStages(Device& device, const RootSignature& root, PipelineLinkDescription& link,
                                    std::uint32_t& substituted);
// Whether the request is one of kind 2 or 10000 (element layout, or request-built graphics stages).
bool IsGraphicsStagesRequest(const PendingRequest& request);
bool CompileRequestedGraphicsStagesWithoutHashes(Device& device, const RootSignature& root,
                                                 PipelineLinkDescription& link, std::uint32_t& substituted);

}  // namespace VANTO
