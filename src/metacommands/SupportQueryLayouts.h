// The inputs and answers of the metacommand support queries (caps Type 1068), byte for byte as the
// runtime exchanges them. An input lists up to 16 candidate layout combinations (entries), then the
// tensors in the shorter query form, then the kind's attribute block as its creation block has it.
// An answer is 16 records and their count; a record is a header and one block per tensor.
#pragma once

#include "metacommands/CreateDescriptions.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

inline constexpr unsigned kQueryEntries = 16;

#pragma pack(push, 4)

// The first 104 bytes of a TensorDesc: no alignments, no physical size. Strides are 0 when the caller
// gives none.
struct QueryTensorDesc {
    std::uint64_t DataType;
    std::uint64_t Flags;
    std::uint64_t DimensionCount;
    std::uint64_t Size[kMaxTensorDimensions];
    std::uint64_t Stride[kMaxTensorDimensions];
};

struct OptionalQueryTensorDesc : QueryTensorDesc {
    std::uint64_t IsNull;
};

// Layout codes (TensorLayout) per tensor, in the order of the input's tensors.
template <unsigned N>
struct QueryEntry {
    std::uint64_t Layout[N];
};

struct ConvolutionQueryInput {
    QueryEntry<4> Entries[kQueryEntries];   // input, filter, bias, output
    std::uint64_t EntryCount;
    QueryTensorDesc InputDesc;
    QueryTensorDesc FilterDesc;
    OptionalQueryTensorDesc BiasDesc;
    QueryTensorDesc OutputDesc;
    ConvolutionAttributes Attributes;
};

struct GemmQueryInput {
    QueryEntry<4> Entries[kQueryEntries];   // A, B, C, output
    std::uint64_t EntryCount;
    QueryTensorDesc ADesc;
    QueryTensorDesc BDesc;
    OptionalQueryTensorDesc CDesc;
    QueryTensorDesc OutputDesc;
    GemmAttributes Attributes;
};

struct MvnQueryInput {
    QueryEntry<4> Entries[kQueryEntries];   // input, scale, bias, output
    std::uint64_t EntryCount;
    QueryTensorDesc InputDesc;
    OptionalQueryTensorDesc ScaleDesc;
    OptionalQueryTensorDesc BiasDesc;
    QueryTensorDesc OutputDesc;
    MvnAttributes Attributes;
};

struct PoolingQueryInput {
    QueryEntry<2> Entries[kQueryEntries];   // input, output
    std::uint64_t EntryCount;
    QueryTensorDesc InputDesc;
    QueryTensorDesc OutputDesc;
    PoolingAttributes Attributes;
};

inline constexpr unsigned kLstmTensors = 11;

// The tensors in the order of the LSTM block; the eight after the recurrence are optional.
struct LstmQueryInput {
    QueryEntry<kLstmTensors> Entries[kQueryEntries];
    std::uint64_t EntryCount;
    QueryTensorDesc InputDesc;
    QueryTensorDesc WeightDesc;
    QueryTensorDesc RecurrenceDesc;
    OptionalQueryTensorDesc BiasDesc;
    OptionalQueryTensorDesc HiddenInitDesc;
    OptionalQueryTensorDesc CellMemInitDesc;
    OptionalQueryTensorDesc SequenceLengthsDesc;
    OptionalQueryTensorDesc PeepholeDesc;
    OptionalQueryTensorDesc SingleOutputDesc;
    OptionalQueryTensorDesc SequenceOutputDesc;
    OptionalQueryTensorDesc CellSingleOutputDesc;
    LstmAttributes Attributes;
};

// RecordFlags: every answer with records has Preferred on its first.
namespace QueryRecordFlag {
inline constexpr std::uint64_t Supported = 0x1000;
inline constexpr std::uint64_t Preferred = 0x2000;
}  // namespace QueryRecordFlag

struct QueryRecordHeader {
    std::uint64_t RecordFlags;
    std::uint64_t EntryIndex;   // the entry this record answers
};

// What one tensor of an accepted entry needs.
struct QueryTensorBlock {
    std::uint64_t BaseAlignment;
    std::uint64_t ElementCount;
    std::uint64_t AdapterValue;
    std::uint64_t DimensionAlignment[kMaxTensorDimensions];
    std::uint64_t DimensionMarks[kMaxTensorDimensions];
};

template <unsigned N>
struct QueryRecord {
    QueryRecordHeader Header;
    QueryTensorBlock Tensors[N];
};

template <unsigned N>
struct QueryAnswer {
    QueryRecord<N> Records[kQueryEntries];
    std::uint64_t RecordCount;
};

using ConvolutionQueryAnswer = QueryAnswer<4>;
using GemmQueryAnswer = QueryAnswer<4>;
using MvnQueryAnswer = QueryAnswer<4>;
using PoolingQueryAnswer = QueryAnswer<2>;
using LstmQueryAnswer = QueryAnswer<kLstmTensors>;

#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(QueryTensorDesc) == 104 && offsetof(QueryTensorDesc, Size) == 24 &&
              offsetof(QueryTensorDesc, Stride) == 64 && sizeof(OptionalQueryTensorDesc) == 112);
static_assert(offsetof(ConvolutionQueryInput, EntryCount) == 512 && offsetof(ConvolutionQueryInput, InputDesc) == 520 &&
              offsetof(ConvolutionQueryInput, FilterDesc) == 624 && offsetof(ConvolutionQueryInput, BiasDesc) == 728 &&
              offsetof(ConvolutionQueryInput, BiasDesc.IsNull) == 832 && offsetof(ConvolutionQueryInput, OutputDesc) == 840 &&
              offsetof(ConvolutionQueryInput, Attributes.Mode) == 944 &&
              offsetof(ConvolutionQueryInput, Attributes.Direction) == 952 &&
              offsetof(ConvolutionQueryInput, Attributes.Precision) == 960 &&
              offsetof(ConvolutionQueryInput, Attributes.Stride) == 968 &&
              offsetof(ConvolutionQueryInput, Attributes.Dilation) == 992 &&
              offsetof(ConvolutionQueryInput, Attributes.StartPadding) == 1016 &&
              offsetof(ConvolutionQueryInput, Attributes.EndPadding) == 1040 &&
              offsetof(ConvolutionQueryInput, Attributes.OutputPadding) == 1072 &&
              offsetof(ConvolutionQueryInput, Attributes.GroupCount) == 1112 &&
              offsetof(ConvolutionQueryInput, Attributes.Activation.Function) == 1120 &&
              offsetof(ConvolutionQueryInput, Attributes.Activation.Params.first) == 1128 &&
              offsetof(ConvolutionQueryInput, Attributes.Activation.IsNull) == 1136);
static_assert(offsetof(GemmQueryInput, EntryCount) == 512 && offsetof(GemmQueryInput, ADesc) == 520 &&
              offsetof(GemmQueryInput, BDesc) == 624 && offsetof(GemmQueryInput, CDesc.IsNull) == 832 &&
              offsetof(GemmQueryInput, OutputDesc) == 840 && offsetof(GemmQueryInput, Attributes.Precision) == 944 &&
              offsetof(GemmQueryInput, Attributes.ATransform) == 952 &&
              offsetof(GemmQueryInput, Attributes.BTransform) == 960 &&
              offsetof(GemmQueryInput, Attributes.Activation.Function) == 976 &&
              offsetof(GemmQueryInput, Attributes.Activation.Params.first) == 984 &&
              offsetof(GemmQueryInput, Attributes.Activation.IsNull) == 992);
static_assert(offsetof(MvnQueryInput, EntryCount) == 512 && offsetof(MvnQueryInput, ScaleDesc) == 624 &&
              offsetof(MvnQueryInput, ScaleDesc.IsNull) == 728 && offsetof(MvnQueryInput, BiasDesc) == 736 &&
              offsetof(MvnQueryInput, BiasDesc.IsNull) == 840 && offsetof(MvnQueryInput, OutputDesc) == 848 &&
              offsetof(MvnQueryInput, Attributes.Precision) == 952 &&
              offsetof(MvnQueryInput, Attributes.CrossChannel) == 960 &&
              offsetof(MvnQueryInput, Attributes.Activation.Function) == 980 &&
              offsetof(MvnQueryInput, Attributes.Activation.Params.first) == 988 &&
              offsetof(MvnQueryInput, Attributes.Activation.IsNull) == 996);
static_assert(offsetof(PoolingQueryInput, EntryCount) == 256 && offsetof(PoolingQueryInput, InputDesc) == 264 &&
              offsetof(PoolingQueryInput, OutputDesc) == 368 && offsetof(PoolingQueryInput, Attributes.Function) == 472 &&
              offsetof(PoolingQueryInput, Attributes.Precision) == 480);
static_assert(offsetof(LstmQueryInput, EntryCount) == 1408 && offsetof(LstmQueryInput, InputDesc) == 1416 &&
              offsetof(LstmQueryInput, WeightDesc) == 1520 && offsetof(LstmQueryInput, RecurrenceDesc) == 1624 &&
              offsetof(LstmQueryInput, BiasDesc) == 1728 && offsetof(LstmQueryInput, HiddenInitDesc) == 1840 &&
              offsetof(LstmQueryInput, CellMemInitDesc) == 1952 && offsetof(LstmQueryInput, SequenceLengthsDesc) == 2064 &&
              offsetof(LstmQueryInput, PeepholeDesc) == 2176 && offsetof(LstmQueryInput, SingleOutputDesc) == 2288 &&
              offsetof(LstmQueryInput, SequenceOutputDesc) == 2400 &&
              offsetof(LstmQueryInput, CellSingleOutputDesc) == 2512 &&
              offsetof(LstmQueryInput, CellSingleOutputDesc.IsNull) == 2616 &&
              offsetof(LstmQueryInput, Attributes.Precision) == 2624 &&
              offsetof(LstmQueryInput, Attributes.BindFlags) == 2756);
#pragma GCC diagnostic pop
static_assert(sizeof(QueryRecordHeader) == 16 && sizeof(QueryTensorBlock) == 104 &&
              offsetof(QueryTensorBlock, DimensionAlignment) == 24 && offsetof(QueryTensorBlock, DimensionMarks) == 64);
static_assert(sizeof(QueryRecord<4>) == 432 && offsetof(ConvolutionQueryAnswer, RecordCount) == 6912);
static_assert(sizeof(QueryRecord<2>) == 224 && offsetof(PoolingQueryAnswer, RecordCount) == 3584);
static_assert(sizeof(QueryRecord<kLstmTensors>) == 1160 && offsetof(LstmQueryAnswer, RecordCount) == 18560);

// The creation form of a query tensor: the alignments and the physical size read 0, which no rule of
// a query reads.
TensorDesc ToTensorDesc(const QueryTensorDesc& query);
OptionalTensorDesc ToTensorDesc(const OptionalQueryTensorDesc& query);

// The creation form of a query input, its tensors converted and its attributes copied bit for bit, so
// that the query rules run on the same tensor operations as the creation rules.
ConvolutionDesc ToCreationDesc(const ConvolutionQueryInput& query);
GemmDesc ToCreationDesc(const GemmQueryInput& query);
MvnDesc ToCreationDesc(const MvnQueryInput& query);
PoolingDesc ToCreationDesc(const PoolingQueryInput& query);
LstmDesc ToCreationDesc(const LstmQueryInput& query);

// The entries a query reads: its count, never more than the 16 the input holds.
unsigned QueryEntryCount(std::uint64_t entryCount);

}  // namespace VANTO
