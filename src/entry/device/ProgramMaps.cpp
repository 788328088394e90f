/*
 * Finds the program map of a stage kind and gives compiled records back by the route that fits
 * their origin. One constant table, indexed by the stage kind, holds both the map number and the
 * compiler's release entry. The destructor walks the kinds and sends each record through
 * ReleaseStageProgram. It takes no lock, so no other thread may still be using the maps by then.
 */
#include "entry/device/ProgramMaps.h"

#include "core/Exception.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/ShaderObject.h"

#include <cstring>

namespace VANTO {

namespace {

using Compiler = ShaderCompiler<AdapterTraits_Ryl9>;
using Release = std::int32_t (Compiler::*)(void*);

// The map number is not the row number: StageY comes before pre-geometry in the table but has map
// 7 against 6.
struct StageMapTraits {
    unsigned map;
    Release release;   // the compiler's output release entry; null: nothing to release
};

// By StageRecordKind.
constexpr StageMapTraits kStageMaps[kStageRecordKinds] = {
    {0, &Compiler::FreeVertexShaderOutput},     // 5
    {1, &Compiler::FreeHullShaderOutput},       // 20
    {2, &Compiler::FreeDomainShaderOutput},     // 24
    {3, &Compiler::FreeGeometryShaderOutput},   // 12
    {4, &Compiler::FreePixelShaderOutput},      // 16
    {5, &Compiler::CallSlot30},                 // StageX
    {7, &Compiler::CallSlot34},                 // StageY
    {6, nullptr},                               // pre-geometry
};

const StageMapTraits& MapTraitsOf(StageRecordKind stage) { return kStageMaps[static_cast<unsigned>(stage)]; }

}  // namespace

unsigned ProgramMapIndex(StageRecordKind stage) { return MapTraitsOf(stage).map; }

// A null release entry ends the call before loaded is looked at, so a pre-geometry record is left
// alone whatever its origin.
void ReleaseStageProgram(Compiler* compiler, StageRecordKind stage, bool loaded, void* record)
{
    const Release release = MapTraitsOf(stage).release;
    if (release == nullptr) {
        return;
    }
    // Loaded buffers were not allocated by the compiler and must not reach its release entry.
    if (loaded) {
        ReleaseStageRecordBuffers(stage, record);
    } else if (compiler != nullptr) {
        (compiler->*release)(record);
    }
}

StageProgramMaps::~StageProgramMaps()
{
    for (unsigned kind = 0; kind < kStageRecordKinds; ++kind) {
        const auto stage = static_cast<StageRecordKind>(kind);
        if (stage == StageRecordKind::PreGeometry) {
            continue;   // its records hold nothing to give back
        }
        for (auto& [key, program] : Map(stage).programs) {
            try {
                ReleaseStageProgram(compiler_, stage, program.loaded != 0, program.record.get());
            } catch (const Exception&) {
                // A fault in the compiler's release loses nothing more at teardown.
            }
            std::memset(program.record.get(), 0, TraitsOf(stage).size);
        }
    }
}

}  // namespace VANTO
