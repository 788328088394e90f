// The parameter lists of the nine kinds that have any. A creation-stage list is the byte layout of
// the kind's create block, which the static_asserts tie to the block types.
#include "metacommands/CreateDescriptions.h"
#include "metacommands/MetaCommandParameters.h"
#include "metacommands/MetaCommandSupport.h"

#include <iterator>

namespace VANTO {

namespace {

using namespace metacommands;

// Creation stage.
constexpr ListItem kConvolutionV1Creation[] = {
    LegacyGroup("DescIn"), LegacyGroup("DescFilter"), LegacyGroup("DescBias", true), LegacyGroup("DescOut"),
    Entry("Mode"), Entry("Direction"), Entry("Precision"), Array("Stride", 3), Array("Dilation", 3),
    Array("StartPadding", 3), Array("EndPadding", 3), Entry("DimensionCount"), Array("OutputPadding", 5),
    Entry("GroupCount"), Activation("Activation"), Entry("BindFlags"),
};
constexpr ListItem kGemmV1Creation[] = {
    LegacyGroup("DescA"), LegacyGroup("DescB"), LegacyGroup("DescC", true), LegacyGroup("DescOut"),
    Entry("Precision"), Entry("TransA"), Entry("TransB"), Float("Alpha"), Float("Beta"),
    Activation("Activation"), Entry("BindFlags"),
};
constexpr ListItem kPoolingV1Creation[] = {
    Entry("Function"), LegacyGroup("DescIn"), LegacyGroup("DescOut"), Entry("Precision"), Array("Stride", 3),
    Array("WindowSize", 3), Array("StartPadding", 3), Array("EndPadding", 3), Entry("DimensionCount"),
    Entry("BindFlags"),
};
constexpr ListItem kConvolutionCreation[] = {
    Group("InputDesc"), Group("FilterDesc"), Group("BiasDesc", true), Group("OutputDesc"),
    Entry("Attributes.Mode"), Entry("Attributes.Direction"), Entry("Attributes.Precision"),
    Array("Attributes.Stride", 3), Array("Attributes.Dilation", 3), Array("Attributes.StartPadding", 3),
    Array("Attributes.EndPadding", 3), Entry("Attributes.DimensionCount"), Array("Attributes.OutputPadding", 5),
    Entry("Attributes.GroupCount"), Activation("Attributes.Activation"), Entry("Attributes.BindFlags"),
};
constexpr ListItem kGemmCreation[] = {
    Group("ADesc"), Group("BDesc"), Group("CDesc", true), Group("OutputDesc"),
    Entry("Attributes.Precision"), Entry("Attributes.ATransform"), Entry("Attributes.BTransform"),
    Float("Attributes.Alpha"), Float("Attributes.Beta"), Activation("Attributes.Activation"),
    Entry("Attributes.BindFlags"),
};
constexpr ListItem kMvnCreation[] = {
    Group("InputDesc"), Group("ScaleDesc", true), Group("BiasDesc", true), Group("OutputDesc"),
    Entry("Attributes.Precision"), Entry("Attributes.CrossChannel"), Entry("Attributes.NormalizeVariance"),
    Float("Attributes.Epsilon"), Activation("Attributes.Activation"), Entry("Attributes.BindFlags"),
};
constexpr ListItem kPoolingCreation[] = {
    Group("InputDesc"), Group("OutputDesc"), Entry("Attributes.Function"), Entry("Attributes.Precision"),
    Array("Attributes.Stride", 3), Array("Attributes.WindowSize", 3), Array("Attributes.StartPadding", 3),
    Array("Attributes.EndPadding", 3), Entry("Attributes.DimensionCount"), Entry("Attributes.BindFlags"),
};
constexpr ListItem kLstmCreation[] = {
    Group("InputDesc"), Group("WeightDesc"), Group("RecurrenceDesc"), Group("BiasDesc", true),
    Group("HiddenInitDesc", true), Group("CellMemInitDesc", true), Group("SequenceLengthsDesc", true),
    Group("PeepholeDesc", true), Group("SingleOutputDesc", true), Group("SequenceOutputDesc", true),
    Group("CellSingleOutputDesc", true), Entry("Attributes.Precision"), Activations("Attributes.Activation", 6),
    Entry("Attributes.Direction"), Float("Attributes.ClipThreshold"), Entry("Attributes.UseClipThreshold"),
    Entry("Attributes.CoupleInputForget"), Entry("Attributes.BindFlags"),
};
constexpr ListItem kDStorageCustomCreation[] = {Entry("MaxStreams")};

static_assert(kBuiltList<kConvolutionV1Creation>.blockBytes == sizeof(LegacyConvolutionDesc));
static_assert(kBuiltList<kGemmV1Creation>.blockBytes == sizeof(LegacyGemmDesc));
static_assert(kBuiltList<kPoolingV1Creation>.blockBytes == sizeof(LegacyPoolingDesc));
static_assert(kBuiltList<kConvolutionCreation>.blockBytes == kConvolutionBlockBytes);
static_assert(kBuiltList<kGemmCreation>.blockBytes == sizeof(GemmDesc));
static_assert(kBuiltList<kMvnCreation>.blockBytes == sizeof(MvnDesc));
static_assert(kBuiltList<kPoolingCreation>.blockBytes == sizeof(PoolingDesc));
static_assert(kBuiltList<kLstmCreation>.blockBytes == sizeof(LstmDesc));

// Initialization stage: every resource is read and written.
constexpr ListItem kPersistentOnlyInitialization[] = {Entry("PersistentResource", kInOut)};
constexpr ListItem kConvolutionInitialization[] = {
    Entry("InputResource", kInOut), Entry("FilterResource", kInOut), Entry("BiasResource", kInOut),
    Entry("PersistentResource", kInOut), Entry("TemporaryResource", kInOut),
};
constexpr ListItem kGemmInitialization[] = {
    Entry("AResource", kInOut), Entry("BResource", kInOut), Entry("CResource", kInOut),
    Entry("PersistentResource", kInOut), Entry("TemporaryResource", kInOut),
};
constexpr ListItem kMvnInitialization[] = {
    Entry("InputResource", kInOut), Entry("ScaleResource", kInOut), Entry("BiasResource", kInOut),
    Entry("PersistentResource", kInOut), Entry("TemporaryResource", kInOut),
};
constexpr ListItem kPoolingInitialization[] = {
    Entry("InputResource", kInOut), Entry("PersistentResource", kInOut), Entry("TemporaryResource", kInOut),
};
constexpr ListItem kLstmInitialization[] = {
    Entry("InputResource", kInOut), Entry("WeightResource", kInOut), Entry("RecurrenceResource", kInOut),
    Entry("BiasResource", kInOut), Entry("HiddenInitResource", kInOut), Entry("CellMemInitResource", kInOut),
    Entry("SequenceLengthsResource", kInOut), Entry("PeepholeResource", kInOut),
    Entry("PersistentResource", kInOut), Entry("TemporaryResource", kInOut),
};

// Execution stage; the current convolution, GEMM and pooling use the lists of their first versions.
constexpr ListItem kConvolutionExecution[] = {
    Entry("InputResource", kIn), Entry("FilterResource", kIn), Entry("BiasResource", kIn),
    Entry("OutputResource", kOut), Entry("PersistentResource", kInOut), Entry("TemporaryResource", kInOut),
};
constexpr ListItem kGemmExecution[] = {
    Entry("AResource", kIn), Entry("BResource", kIn), Entry("CResource", kIn),
    Entry("OutputResource", kOut), Entry("PersistentResource", kInOut), Entry("TemporaryResource", kInOut),
};
constexpr ListItem kPoolingExecution[] = {
    Entry("InputResource", kIn), Entry("OutputResource", kOut), Entry("PersistentResource", kInOut),
    Entry("TemporaryResource", kInOut),
};
constexpr ListItem kMvnExecution[] = {
    Entry("InputResource", kIn), Entry("ScaleResource", kIn), Entry("BiasResource", kIn),
    Entry("OutputResource", kOut), Entry("PersistentResource", kInOut), Entry("TemporaryResource", kInOut),
};
constexpr ListItem kLstmExecution[] = {
    Entry("InputResource", kIn), Entry("WeightResource", kIn), Entry("RecurrenceResource", kIn),
    Entry("BiasResource", kIn), Entry("HiddenInitResource", kIn), Entry("CellMemInitResource", kIn),
    Entry("SequenceLengthsResource", kIn), Entry("PeepholeResource", kIn),
    Entry("SingleOutputResource", kOut), Entry("SequenceOutputResource", kOut),
    Entry("CellSingleOutputResource", kOut), Entry("PersistentResource", kInOut),
    Entry("TemporaryResource", kInOut),
};
constexpr ListItem kDStorageCustomExecution[] = {
    Entry("InputBuffer", kIn), Entry("InputBufferSize"), Entry("OutputBuffer", kOut), Entry("OutputBufferSize"),
    Entry("ControlBuffer", kInOut), Entry("ControlBufferSize"), Entry("ScratchBuffer", kInOut),
    Entry("ScratchBufferSize"), Entry("StreamCount"),
};

template <const auto& Items>
constexpr ParameterList kList = ViewOf(kBuiltList<Items>);

constexpr ParameterList kNoEntries{};

// Index = kind, then stage.
constexpr ParameterList kStageLists[][3] = {
    {kList<kConvolutionV1Creation>, kList<kPersistentOnlyInitialization>, kList<kConvolutionExecution>},
    {kList<kGemmV1Creation>, kList<kPersistentOnlyInitialization>, kList<kGemmExecution>},
    {kList<kPoolingV1Creation>, kList<kPersistentOnlyInitialization>, kList<kPoolingExecution>},
    {kList<kConvolutionCreation>, kList<kConvolutionInitialization>, kList<kConvolutionExecution>},
    {kList<kGemmCreation>, kList<kGemmInitialization>, kList<kGemmExecution>},
    {kList<kMvnCreation>, kList<kMvnInitialization>, kList<kMvnExecution>},
    {kList<kPoolingCreation>, kList<kPoolingInitialization>, kList<kPoolingExecution>},
    {kList<kLstmCreation>, kList<kLstmInitialization>, kList<kLstmExecution>},
    {kList<kDStorageCustomCreation>, kNoEntries, kList<kDStorageCustomExecution>},
};
static_assert(std::size(kStageLists) == MetaCommandKind::DStorageCustom + 1);

}  // namespace

const ParameterList& MetaCommandParameterList(unsigned kind, std::uint32_t stage)
{
    return kind < std::size(kStageLists) && stage < 3 ? kStageLists[kind][stage] : kNoEntries;
}

}  // namespace VANTO
