// The tables whose layout does not depend on the interface version: the command-queue table (type 2),
// the DXGI functions (type 3), the extended features (type 8), table type 9 and table type 20.
#include "commands/CommandListBodies.h"
#include "commands/QueueSubmission.h"
#include "commands/TileMappings.h"
#include "entry/SmallTables.h"
#include "entry/ddi/CommonBodies.h"
#include "entry/ddi/TableCatalogue.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"

namespace VANTO::ddi {

namespace {

namespace sh = platform::ddi::shape;

constexpr LayoutSet kAll = kAllLayouts;

template <std::uint16_t Slot, typename Shape, auto Impl = NotImplemented>
SlotRow Entry(const char* name)
{
    return {Slot, kAll, EntryFunction<Shape, Impl>(), name};
}

}  // namespace

const TableCatalogue& CommandQueueCatalogue()
{
    // Slots 1 and 2 stay null.
    static const SlotRow rows[] = {
        Entry<0, sh::ExecuteCommandLists, DdiExecuteCommandLists>("DdiExecuteCommandLists"),
        Entry<3, sh::UpdateTileMappings, DdiUpdateTileMappings>("DdiUpdateTileMappings"),
        Entry<4, sh::CopyTileMappings, DdiCopyTileMappings>("DdiCopyTileMappings"),
        Entry<5, sh::QueueReportNoValue, DdiQueueReportNoValue>("DdiQueueReportNoValue"),
        Entry<6, sh::QueueNoOp, DoNothing>("DdiQueueNoOp"),
    };
    static const TableCatalogue catalogue = MakeCatalogue("command queue", rows, SameCount(7));
    return catalogue;
}

const TableCatalogue& DxgiCatalogue()
{
    static const SlotRow rows[] = {
        Entry<1, sh::DxgiFunction, &GetGammaCaps>("GetGammaCaps"),
        Entry<2, sh::DxgiFunction, &SetDisplayMode>("SetDisplayMode"),
        Entry<17, sh::DxgiFunction, &CheckPresentDurationSupport>("CheckPresentDurationSupport"),
    };
    static const TableCatalogue catalogue = MakeCatalogue("DXGI functions", rows, SameCount(21));
    return catalogue;
}

const TableCatalogue& ExtendedFeaturesCatalogue()
{
    static const SlotRow rows[] = {
        Entry<0, sh::ExtendedFeatureIds, &ExtendedFeatureIds>("ExtendedFeatureIds"),
        Entry<1, sh::ExtendedFeatureSupport, &ExtendedFeatureSupport>("ExtendedFeatureSupport"),
        Entry<2, sh::ExtendedFeatureEnable, &ExtendedFeatureEnable>("ExtendedFeatureEnable"),
        Entry<3, sh::ExtendedFeatureData, &ExtendedFeatureData>("ExtendedFeatureData"),
    };
    static const TableCatalogue catalogue = MakeCatalogue("extended features", rows, SameCount(4));
    return catalogue;
}

const TableCatalogue& Type9Catalogue()
{
    static const SlotRow rows[] = {
        Entry<0, sh::Type9CalcPrivateSize, AnswerTwelve>("PlainPrivateSize"),
        Entry<1, sh::Type9Create, &CreateType9Object>("Type9Create"),
        Entry<2, sh::Type9Destroy, &DestroyType9Object>("Type9Destroy"),
        Entry<3, sh::Type9Query, &QueryType9>("Type9Query"),
        // One command-list body serves entries 4 and 5.
        Entry<4, sh::Type9CommandListObject, DdiRestore3DPipelineMode>("DdiRestore3DPipelineMode"),
        Entry<5, sh::Type9CommandList, DdiRestore3DPipelineMode>("DdiRestore3DPipelineMode"),
        Entry<6, sh::Type9DeviceValue, &Type9DeviceValue>("Type9DeviceValue"),
    };
    static const TableCatalogue catalogue = MakeCatalogue("type 9", rows, SameCount(7));
    return catalogue;
}

const TableCatalogue& Type20Catalogue()
{
    static const SlotRow rows[] = {
        Entry<0, sh::Type20Call, DoNothing>("DdiNoOpCommand"),
        Entry<1, sh::Blt, DoNothing>("DdiBlt"),
    };
    static const TableCatalogue catalogue = MakeCatalogue("type 20", rows, SameCount(2));
    return catalogue;
}

}  // namespace VANTO::ddi
