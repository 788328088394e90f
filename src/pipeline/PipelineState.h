// The driver object behind a pipeline-state handle: one graphics or compute pipeline with its compiled
// programs placed in GPU memory and its pre-encoded hardware state. Every pipeline begins with the same
// head (kind, device, pipeline switch, memory pool, state buffer, id, async metas, hashes); a graphics
// body or a compute body follows. For graphics the packets encoded at creation are recorded once into
// the state's own buffer at the first bind, and every later bind copies them; for compute binding
// takes the prepared dispatch state. The constructors are in PipelineConstruction.h; a default-made
// state (Kind alone) is what command-list tests bind.
#pragma once

#include "commands/CommandSegment.h"
#include "commands/PipelineSelectBlock.h"
#include "commands/StateBuffer.h"
#include "pipeline/AsyncMeta.h"
#include "pipeline/FixedFunctionBlocks.h"
#include "pipeline/PipelineDescriptionBlock.h"
#include "pipeline/RootConstantProfile.h"
#include "pipeline/StageUsage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace VANTO {

// The pre-encoded packet blocks the state recorders copy, one skip bit per packet (StateRecorders.h).
struct StateBlockA {
    std::uint32_t p36[9] = {};
    std::uint32_t p8[2] = {};
    std::uint32_t p20[5] = {};
    std::uint32_t p4[1] = {};
};

struct StateBlockB {
    std::uint32_t pairCount = 0;                // k: the register-pair packet holds 8k + 12 bytes
    std::uint32_t geometry[10] = {};            // the geometry-stage packet
    std::uint32_t p20[5] = {};                  // DW1 bit 31: the register-pair packet belongs to the state
    std::vector<std::uint32_t> registerPairs;   // a register-write packet of k + 1 pairs
};

struct StateBlockC {
    std::uint32_t pixel[12] = {};   // the pixel-stage packet
    std::uint32_t p[2] = {};
    std::uint32_t q[2] = {};
    std::uint32_t run24[6] = {};
    std::uint32_t p44[11] = {};
};

struct GraphicsStateBlock {
    StateBlockA a;
    std::uint32_t p36[9] = {};
    std::uint32_t p16[4] = {};
    std::uint32_t domain[11] = {};  // the domain-stage packet
    StateBlockB b;
    StateBlockC c;
    std::uint32_t tail[4][2] = {};
};

struct StateBlockD {
    std::uint32_t p16a[4] = {};
    std::uint32_t p20[5] = {};
    std::uint32_t p16b[4] = {};
    std::uint32_t p8a[2] = {};
    std::uint32_t p36[9] = {};
    std::uint32_t p8b[2] = {};
};

struct StateBlockE {
    std::uint32_t p8[2] = {};
};

// Complete register-write packets (header, register, value), at most 34, then a two-dword trailer.
struct RegisterWriteTable {
    static constexpr unsigned kMaxEntries = 34;
    std::vector<std::array<std::uint32_t, 3>> entries;
    std::uint32_t trailer[2] = {};
};

// The stages of a graphics pipeline, numbered by their bits in every per-stage array and mask.
enum class ShaderStage : std::uint32_t { Pixel = 0, Vertex = 1, Geometry = 2, Hull = 3, Domain = 4 };
inline constexpr unsigned kShaderStageCount = 5;

// A position of a stage's constant block that a value goes to; absent unless present is set.
struct ConstantSlot {
    std::uint32_t position = 0;
    std::uint8_t present = 0;
};

// Where a stage's block of driver constants keeps each value, as the compiler laid it out.
struct StageConstantLayout {
    // Entry k: the byte offset of position k in the block (the second dword is unused).
    std::vector<std::array<std::uint32_t, 2>> positions;
    std::uint32_t rows = 0;    // the block's size in 32-byte rows; 0: the stage has no block
    ConstantSlot extra;        // the pipeline's extra constant
    ConstantSlot heap;         // the bound shader-resource heap's GPU base address
    ConstantSlot address;      // the data block's 64-bit value at offset 8
    ConstantSlot caller;       // a 64-bit value of the caller's
    ConstantSlot value;        // the data block's 64-bit value at offset 40
    ConstantSlot stage;        // vertex: the first of three view-instancing positions; pixel: the target count
};

// A root constant buffer a stage reads: the GPU address at rootOffset of the root arguments, plus
// addend, for length 32-byte units (0: none).
struct RootConstantBufferEntry {
    std::uint32_t rootOffset = 0;
    std::uint32_t addend = 0;
    std::uint32_t length = 0;
};

// One graphics stage as command lists read it.
struct GraphicsStage {
    StageConstantLayout constantLayout;
    std::vector<std::uint8_t> constantData;   // the data block (64-bit values at offsets 8 and 40)
    std::array<RootConstantBufferEntry, 2> rootConstantBuffers{};
    std::uint64_t programIdentifier = 0;      // 0: the stage has no program
    // The program's tracking record when its inputs are learned for variants (shared with every
    // pipeline of the program).
    std::shared_ptr<RootConstantProfile> tracker;
};

// An entry of the transition map: a recorded segment of the state buffer.
struct RecordedBlock {
    CommandSegment* segment = nullptr;
    std::uint32_t word = 0;
};

class PipelineState;

class ComputeCompileBlock;
class Device;
struct GraphicsStageBlock;
class MemoryPool;
class ShaderObject;
struct ComputePipelineArgs;
struct GraphicsPipelineArgs;

// Destroys an owned pipeline state by its kind and frees its memory.
struct PipelineStateDeleter {
    void operator()(PipelineState* state) const noexcept;
};
using OwnedPipelineState = std::unique_ptr<PipelineState, PipelineStateDeleter>;

// How a pipeline state stands in for a further one it links: the link word (0: none), the
// alternative object and the link state, each under a lock of its own, and the flag the size query of
// a pipeline library sets. Readers hold one lock at a time, shared. The alternative is the replacement
// a background build publishes, the link state its PipelineBuildState (kComplete: Built).
struct PipelineLink {
    static constexpr std::uint32_t kComplete = 3;

    std::uint32_t word = 0;
    PipelineState* alternative = nullptr;
    std::shared_mutex alternativeLock;
    std::uint32_t state = 0;
    std::shared_mutex stateLock;
    std::uint8_t flag = 0;
};

class alignas(16) PipelineState {
public:
    enum class Kind : std::uint32_t { Graphics = 0, Compute = 1 };
    // The transition-map key of the full-state recording.
    static constexpr std::uint64_t kFullStateKey = 1;

    explicit PipelineState(Kind kind);
    // The construction paths (PipelineConstruction.h).
    explicit PipelineState(const ComputePipelineArgs& args);
    explicit PipelineState(const GraphicsPipelineArgs& args);
    // The teardown of the kind (Destroy*PipelineState without freeing).
    ~PipelineState();
    PipelineState(const PipelineState&) = delete;
    PipelineState& operator=(const PipelineState&) = delete;

    Kind GetKind() const { return kind_; }
    bool IsGraphics() const { return kind_ == Kind::Graphics; }
    // Graphics keeps it in the description block, compute in its body.
    std::uint32_t CompileMode() const { return IsGraphics() ? description.compileMode : compileMode; }
    PipelineBuildState BuildState() const { return static_cast<PipelineBuildState>(link.state); }

    // ---- Head ----
    Device* device = nullptr;
    PipelineSelectBlock selectBlock;
    PipelineLink link;
    // The pool the state buffer's host chunks come from; it outlives the buffer.
    std::unique_ptr<MemoryPool> memoryPool;
    std::uint64_t pipelineId = 0;                 // process-wide, the first pipeline gets 1
    PipelineState* variantSource = nullptr;       // in a variant, the pipeline it was made from
    std::shared_ptr<AsyncMeta> variantMeta;       // copied into every variant-build task
    std::shared_ptr<AsyncMeta> rebuildMeta;       // copied into the background rebuild task
    PipelineState* parent = nullptr;              // in a background-built replacement, what it replaces
    std::uint64_t pipelineHash = 0;
    // Set once a background build is scheduled at normal and at priority scheduling.
    std::atomic<std::uint32_t> scheduled{0};
    std::atomic<std::uint32_t> priorityScheduled{0};
    std::atomic<std::uint32_t> everBound{0};
    // Guards the stage block (graphics) or the compute compile block.
    std::mutex buildMutex;
    std::uint32_t initialisationBits = 0;
    // The pipeline variants built from this one, by variant key; each is destroyed with the map.
    std::unordered_map<std::uint64_t, OwnedPipelineState> variants;
    std::mutex variantMutex;
    // Per variant slot, the key description the variants of a stage are made from (constant tracking
    // publishes it).
    // Null for a stage whose program is not tracked; the pipeline has variants only when one is set.
    std::array<std::unique_ptr<StageKeyDescription>, kVariantSlots> stageKeyDescriptions{};
    // Variants apply to graphics with mode 1 and the disable word 0, to compute with the disable bytes
    // and word 0.
    std::uint8_t variantMode = 0;
    std::uint32_t variantDisable = 0;
    std::uint8_t computeVariantDisable = 0;
    std::uint8_t kernelVariantDisable = 0;
    std::uint32_t computeVariantDisable2 = 0;
    StageUsageTracker usage;

    // The recording cache, shared by every list that binds the state: the mutex guards the map, the
    // buffer and the segment list while a recording is made.
    std::mutex recordingMutex;
    StateBuffer stateBuffer;
    std::list<CommandSegment> segments;
    std::unordered_map<std::uint64_t, RecordedBlock> transitions;

    // Graphics.
    RegisterWriteTable registerWrites;
    GraphicsStateBlock graphicsBlock;
    StateBlockD blockD;
    StateBlockE blockE;
    std::array<std::uint8_t, 68> blendRecord{};
    std::uint32_t depthStencil[4] = {};       // the depth-stencil state packet
    std::uint32_t stencilConditions[3] = {};  // DW1 bit 2 is kept for a reference of 0 or 255 unless these say
    std::uint32_t geometryMaxVertices = 0;
    std::uint8_t clampExemptFlags = 0;
    std::uint64_t privateRangeAddress = 0;
    // The stages, indexed by ShaderStage, and the mask of those the pipeline has.
    std::array<GraphicsStage, kShaderStageCount> stages{};
    std::uint32_t stageMask = 0;
    std::uint32_t extraConstant = 0;
    std::uint32_t sampleCount = 1;
    std::uint32_t pixelShaderControl = 0;   // bit 8 set: an empty pixel constant packet stays empty
    std::uint32_t rasterWord = 0;           // the raster state word the draw-state traits read
    // The render-target count a pixel-output packet takes (overrideWord 0) and the flags that keep bit 2
    // of its dword 1 for a count of 0 or 255.
    std::uint32_t renderTargetCountOverride = 0;
    std::uint8_t keepsOutputAtZeroTargets = 0;
    std::uint8_t keepsOutputAtAllTargets = 0;
    // The compiled stage kernels: code in CPU memory (null: none) and size in bytes. The pixel slots
    // follow the hardware's kernel start pointers 0-2; the dispatch-enable word's bits 0-2 enable 8-,
    // 16- and 32-pixel dispatch.
    struct Kernel {
        const void* code = nullptr;
        std::uint32_t size = 0;
    };
    Kernel vertexKernel, hullKernel, domainKernel, geometryKernel;
    std::array<Kernel, 3> pixelKernels{};
    std::uint32_t pixelDispatchEnable = 0;
    Kernel computeKernel;
    std::shared_ptr<RootConstantProfile> computeTracker;
    // Stencil writes, and whether a reference of 0 or 255 leaves them without effect.
    std::uint8_t stencilWrite = 0;
    std::uint8_t stencilIdleAtReference0 = 0;
    std::uint8_t stencilIdleAtReference255 = 0;
    // The hull and geometry stages that take their constants through a binding table.
    std::uint8_t hullConstantsThroughBindingTable = 0;
    std::uint8_t geometryConstantsThroughBindingTable = 0;

    // Graphics body: the description block, the values taken from it and the outcome of the stage and
    // fixed-function blocks.
    PipelineDescriptionBlock description;
    std::unique_ptr<GraphicsStageBlock> stageBlock;   // the compiled stages, their memory and hardware state
    VertexInputStateBlock vertexInputBlock;
    RasterStateBlock rasterBlock;
    BlendStateBlock blendBlock;
    DepthStencilStateBlock depthStencilBlock;
    std::uint32_t sampleQuality = 0;
    // The description block's own copy of the view-instance locations (8 bytes each).
    std::unique_ptr<std::uint8_t[]> viewInstanceCopy;
    std::uint32_t viewInstanceCount = 0;
    const void* viewInstanceLocations = nullptr;
    std::uint32_t viewInstancingFlags = 0;
    std::uint32_t viewInstancingMode = 0;
    std::uint8_t readsViewInstanceConstants = 0;
    // Draws emulate view instancing when either word is 1: view count viewInstanceCount, the list's
    // view-instance mask under viewInstancingMode 1.
    std::array<std::uint32_t, 2> viewInstancingUse{};
    std::uint32_t domainControl = 0;   // bits 4:3 at 2: the domain stage runs a second kernel
    std::uint32_t topologyType = 0;
    std::uint32_t renderTargetCount = 0;
    std::array<std::uint32_t, 8> renderTargetFormats{};
    std::uint32_t depthStencilFormat = 0;
    std::uint8_t forceSingleSample = 0;
    std::uint8_t additiveBlendOnly = 0;
    std::uint8_t modeByte = 0;
    std::array<std::uint64_t, 2> requirementValues{};
    std::vector<std::uint32_t> vertexElements;   // the vertex-elements packet
    std::vector<std::uint32_t> pixelOutput;      // the pixel-output packet
    std::vector<std::uint32_t> implicitDrawConstants;
    std::uint32_t argumentAddressRootParameter = 0;
    std::uint8_t wantsArgumentAddress = 0;
    PipelineState* companion = nullptr;          // for general indirect execution
    std::uint32_t rootSlotToClear = 0xFFFFFFFF;

    // Compute body.
    RootSignature* rootSignature = nullptr;
    std::uint32_t compileMode = 0;
    std::unique_ptr<ShaderObject> rebuiltProgram;   // the program of the background rebuild
    std::unique_ptr<ComputeCompileBlock> computeBlock;
    std::uint8_t noDispatch = 0;                     // built without a program: dispatches do nothing
    std::array<std::uint32_t, 9> frontEndState{};    // MEDIA_VFE_STATE
    std::array<std::uint32_t, 8> interfaceDescriptor{};
    std::array<std::uint32_t, 15> walker{};          // GPGPU_WALKER
    // The 144-byte prepared dispatch state the front-end emission passes on: the front-end state packet
    // from dword kDispatchStateFrontEnd, the interface descriptor from kDispatchStateDescriptor.
    static constexpr unsigned kDispatchStateFrontEnd = 0;
    static constexpr unsigned kDispatchStateDescriptor = 9;
    std::array<std::uint32_t, 36> dispatchState{};
    std::uint32_t dispatchDataSize = 0;
    std::uint32_t crossThreadBlocks = 0;             // 32-byte units
    std::vector<std::uint8_t> perThreadData;
    std::vector<std::uint32_t> implicitArgumentOffsets;
    // The implicit arguments: heap address, static sampler, pipeline address (with its address).
    struct ImplicitArgument {
        std::uint8_t flag = 0;
        std::uint32_t index = 0;
    };
    ImplicitArgument heapArgument;
    ImplicitArgument samplerArgument;
    ImplicitArgument pipelineAddressArgument;
    std::uint64_t pipelineAddress = 0;
    std::uint8_t swapXY = 0;
    std::uint8_t bindingTableFlag = 0;
    std::uint64_t kernelHash = 0;
    std::uint32_t kernelInfoDataSize = 0;

    // The seed of the pipeline's hash, which its link descriptions carry; 0 at construction.
    std::uint64_t hashSeed = 0;

    // The register-pair packet of the graphics state (block B's).
    const std::vector<std::uint32_t>& RegisterPairPacket() const { return graphicsBlock.b.registerPairs; }

private:
    // The graphics body's blocks in their destruction order.
    void DestroyGraphicsBody() noexcept;

    Kind kind_;
};

}  // namespace VANTO
