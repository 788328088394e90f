// The keys of a graphics pipeline's stage programs: each stage hasher reads the fields of the link
// description that change the stage's compiled code (its state, its extension arrays, the linkage of
// the stages after it, its root-signature layout value), keeps the sub-hashes in the stage's slot and
// writes the stage key there. The stages are hashed after the compiled records of the later stages
// are in place: pre-geometry key, pixel, geometry, domain, hull, vertex.
#pragma once

#include "pipeline/CompiledStageRecord.h"
#include "pipeline/PipelineLinkDescription.h"

#include <cstdint>

namespace VANTO {

void HashVertexStage(PipelineLinkDescription& link);
void HashHullStage(PipelineLinkDescription& link);
void HashDomainStage(PipelineLinkDescription& link);
void HashGeometryStage(PipelineLinkDescription& link);
void HashPixelStage(PipelineLinkDescription& link);
// The field at 1642: the geometry program hash and one pipeline bit, so it comes before the others.
void HashPreGeometryKey(PipelineLinkDescription& link);
// The two further stage kinds, in reduced form: state, root-signature layout value, program hash.
void HashStageXStage(PipelineLinkDescription& link);
void HashStageYStage(PipelineLinkDescription& link);

// The hasher of the stage's program map.
void HashStage(StageRecordKind stage, PipelineLinkDescription& link);
// The key the stage's hasher wrote.
std::uint64_t LinkStageKey(StageRecordKind stage, const PipelineLinkDescription& link);

}  // namespace VANTO
