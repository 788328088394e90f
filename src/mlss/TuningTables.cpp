#include "mlss/TuningTables.h"

#include "mlss/KernelRegistry.h"
#include "mlss/SelectorLists.h"

#include <span>

namespace VANTO {

namespace {

ShapeTable BuildTable(std::span<const ShapeTableRecord> records)
{
    ShapeTable table;
    for (const ShapeTableRecord& r : records) {
        table.emplace(r.key, r.value);
    }
    return table;
}

ShapeTable BuildGemmLikeCopy(std::span<const ShapeTableRecord> records)
{
    ShapeTable table;
    for (const ShapeTableRecord& r : records) {
        if (r.value == kGemmLikeShapeValue) {
            table.emplace(r.key, r.value);
        }
    }
    return table;
}

int MakeMlssGlobalContainers()
{
    // The selector lists and the registry's empty head node are made now, so their destruction is
    // registered between the tables.
    MLSS::GetMlssSelectorLists();
    MLSS::GetKernelRegistry();
    return 0;
}

// Built in this order when the driver is loaded, destroyed in the reverse order at unload.
struct LoadTimeTables {
    ShapeTable conv = BuildTable(kConvShapeRecords);
    ShapeTable gemmBased = BuildTable(kGemmBasedShapeRecords);
    int mlssContainers = MakeMlssGlobalContainers();
    ShapeTable mlssGemmLike = BuildGemmLikeCopy(kConvShapeRecords);
    ShapeTable mlssGemmBased = BuildTable(kGemmBasedShapeRecords);
};

const LoadTimeTables gTables;

}  // namespace

const ShapeTable& ConvShapeTable() { return gTables.conv; }
const ShapeTable& GemmBasedShapeTable() { return gTables.gemmBased; }

}  // namespace VANTO

namespace MLSS {

const VANTO::ShapeTable& MlssGemmLikeShapeTable() { return VANTO::gTables.mlssGemmLike; }
const VANTO::ShapeTable& MlssGemmBasedShapeTable() { return VANTO::gTables.mlssGemmBased; }

}  // namespace MLSS
