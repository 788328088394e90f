// The convolution choice's tuning tables: maps from a 64-bit shape hash to a value, built once at load
// from carried records and read-only until unload. The library's two tables (the GEMM-like shapes,
// value 2, and the default-kernel shapes, value 1; the GEMM-based shapes, value 1) and the MLSS
// library's copies of them (the value-2 keys, and every GEMM-based key, in the same order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace VANTO {

struct ShapeTableRecord {
    std::uint64_t key;
    std::int32_t value;
};

using ShapeTable = std::unordered_map<std::uint64_t, std::int32_t>;

inline constexpr std::size_t kConvShapeRecordCount = 82;
inline constexpr std::size_t kGemmBasedShapeRecordCount = 366;
inline constexpr std::int32_t kGemmLikeShapeValue = 2;

extern const ShapeTableRecord kConvShapeRecords[kConvShapeRecordCount];
extern const ShapeTableRecord kGemmBasedShapeRecords[kGemmBasedShapeRecordCount];

const ShapeTable& ConvShapeTable();
const ShapeTable& GemmBasedShapeTable();

}  // namespace VANTO

namespace MLSS {

const VANTO::ShapeTable& MlssGemmLikeShapeTable();
const VANTO::ShapeTable& MlssGemmBasedShapeTable();

}  // namespace MLSS
