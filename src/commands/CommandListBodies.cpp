#include "commands/CommandListBodies.h"

#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "commands/CommandRecorder.h"
#include "core/Exception.h"
#include "entry/ddi/ErrorReports.h"
#include "entry/ddi/HandleLookup.h"
#include "platform/ddi/CommandListShapes.h"

#include <cstring>

namespace VANTO {

namespace {

using platform::ddi::D3D12DDIARG_RESETCOMMANDLIST;

const D3D12DDIARG_RESETCOMMANDLIST& ResetArgs(const void* args)
{
    if (args == nullptr) {
        Throw(E_INVALIDARG);
    }
    return *static_cast<const D3D12DDIARG_RESETCOMMANDLIST*>(args);
}

// A new list at the old one's handle, with its device, type, runtime handle and queue flags and the
// reset's identifier and creation flags. When the new list cannot even be allocated the handle holds
// no list, so the failure is reported with the old list's callbacks and runtime handle.
void Rebuild(CommandListRyl9& list, const D3D12DDIARG_RESETCOMMANDLIST& args, bool bindAfter)
{
    const platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle = list.RuntimeHandle();
    const auto* callbacks = list.Callbacks();
    const platform::ddi::D3D12DDI_HCOMMANDLIST handle = list.Handle();
    try {
        CommandListRyl9* fresh = RebuildCommandListState(
            list, bindAfter ? platform::ddi::D3D12DDI_HCOMMANDRECORDER{nullptr} : args.hCommandRecorder,
            args.ListIdentifierLow, args.ListIdentifierHigh, args.CreationFlags);
        if (bindAfter) {
            fresh->Bind(GetExistingObject(args.hCommandRecorder));
        }
    } catch (const Exception& e) {
        if (ddi::ObjectInHandle(handle) != nullptr) {
            throw;
        }
        ReportCommandListError(e.Result(), callbacks, runtimeHandle);
    }
}

}  // namespace

void DdiCloseCommandList(CommandListRyl9& list)
{
    if (list.Protected()) {
        list.SetProtectedMode(platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{nullptr});
    }
    list.Close();
}

void DdiResetCommandList(CommandListRyl9& list, const void* args)
{
    const D3D12DDIARG_RESETCOMMANDLIST& reset = ResetArgs(args);
    CommandRecorder& recorder = GetExistingObject(reset.hCommandRecorder);
    if (!list.IsBound()) {
        list.Bind(recorder);
        return;
    }
    Rebuild(list, reset, true);
}

void DdiResetCommandListLegacy(CommandListRyl9& list, const void* args)
{
    Rebuild(list, ResetArgs(args), false);
}

void UnsupportedRaytracingFn::Flush(CommandListRyl9& list) { FlushPendingTransitions(list); }

void Restore3DPipelineModeFn::operator()(CommandListRyl9& list, const void* object) const
{
    if (object == nullptr) {
        Throw(E_INVALIDARG);
    }
    (*this)(list);
}

void Restore3DPipelineModeFn::operator()(CommandListRyl9& list) const
{
    if (list.CurrentMode() == PipelineMode::None) {
        list.SwitchPipelineMode(PipelineMode::ThreeD);
    }
}

void DdiQueueReportNoValue(CommandQueue&, void* output)
{
    // A null output has nowhere to take the value: it is refused rather than written through.
    if (output == nullptr) {
        Throw(E_INVALIDARG);
    }
    constexpr std::uint32_t kNoValue = 0xFFFFFFFF;
    std::memcpy(static_cast<std::uint8_t*>(output) + 16, &kNoValue, sizeof kNoValue);
}

}  // namespace VANTO
