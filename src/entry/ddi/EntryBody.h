// The road of every DDI call: a stdcall entry function with exactly the DDI's argument list, forwarding
// to one entry body, which turns the first handle into its driver object, calls the implementation,
// shares the call with the video DLL's entry of the same slot where the row says so, and catches.
//
// The catch takes VANTO::Exception (its HRESULT), std::bad_alloc (E_OUTOFMEMORY) and anything else
// (E_FAIL): nothing may unwind into the runtime. HRESULT entries return the code; entries without a
// result report it through the error route of their first handle (device, command list or queue);
// entries with a value report it and answer 0. Silent entries (bundle recording and the few others
// their owners name) drop it.
//
// An implementation takes the object of the first handle and the remaining arguments unchanged;
// entries whose first argument is no device, command list, queue or adapter pass all arguments on.
// Entries whose implementation is not built yet name NotImplemented: they answer E_NOTIMPL through
// the same route the finished body uses.
#pragma once

#include "core/Exception.h"
#include "entry/ddi/ErrorReports.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/kernel/StructuredException.h"

#include <new>
#include <type_traits>

namespace VANTO {

// The video DLL's device-core entry of a slot, or null (entry/VideoBridge.cpp).
platform::ddi::DdiFunction VideoDeviceEntry(const Device& device, unsigned slot) noexcept;

namespace ddi {

struct NotImplementedFn {};
inline constexpr NotImplementedFn NotImplemented{};

// The implementation of the bodies that only check their handle.
struct DoNothingFn {
    template <typename... A>
    void operator()(A&&...) const noexcept
    {
    }
};
inline constexpr DoNothingFn DoNothing{};

enum class Failure : std::uint8_t {
    Report,  // by the entry's result: returned, reported through the first handle, or reported and 0
    Silent,  // dropped
};

// How a device entry shares its call with the video DLL's device-core entry of the same slot.
enum class Video : std::uint8_t {
    None,
    After,      // called with the same arguments after the driver's own work; its result unused
    AddAnswer,  // a size query: the video DLL's answer is added to the driver's
};

struct EntryOptions {
    Failure failure = Failure::Report;
    Video video = Video::None;
    unsigned short slot = 0;
};

constexpr EntryOptions Shared(unsigned short slot, Video video = Video::After)
{
    return EntryOptions{Failure::Report, video, slot};
}
inline constexpr EntryOptions kSilent{Failure::Silent, Video::None, 0};

template <typename T>
inline constexpr bool kIsRouteHandle =
    std::is_same_v<T, platform::ddi::D3D12DDI_HADAPTER> || std::is_same_v<T, platform::ddi::D3D12DDI_HDEVICE> ||
    std::is_same_v<T, platform::ddi::D3D12DDI_HCOMMANDLIST> ||
    std::is_same_v<T, platform::ddi::D3D12DDI_HCOMMANDQUEUE>;

// The error route of an entry's first argument.
inline void ReportThrough(platform::ddi::D3D12DDI_HDEVICE h, HRESULT hr) noexcept { ReportDeviceError(hr, h); }
inline void ReportThrough(platform::ddi::D3D12DDI_HCOMMANDLIST h, HRESULT hr) noexcept
{
    ReportCommandListError(hr, h);
}
inline void ReportThrough(platform::ddi::D3D12DDI_HCOMMANDQUEUE h, HRESULT hr) noexcept
{
    ReportCommandQueueError(hr, h);
}
template <typename First>
void ReportThrough(const First&, HRESULT) noexcept  // the adapter, and entries without a route
{
}

template <auto Impl, typename R, typename... A>
R Invoke(A&&... args)
{
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Impl)>, NotImplementedFn>) {
        Throw(E_NOTIMPL);
    } else {
        return Impl(static_cast<A&&>(args)...);
    }
}

// The video DLL's entry of the same slot, called with the entry's own arguments; a fault inside it
// is ignored, as is anything it reports.
template <typename Shape, typename R, typename... A>
R CallVideo(const Device& device, unsigned slot, A... args) noexcept
{
    auto entry = reinterpret_cast<platform::ddi::Pfn<Shape>>(VideoDeviceEntry(device, slot));
    if constexpr (std::is_void_v<R>) {
        if (entry != nullptr) {
            platform::RunGuarded(platform::FaultMode::Ignore, [&] { entry(args...); });
        }
    } else {
        R answer{};
        if (entry != nullptr) {
            platform::RunGuarded(platform::FaultMode::Ignore, [&] { answer = entry(args...); });
        }
        return answer;
    }
}

template <typename Shape>
struct EntryBody;

template <typename R, typename First, typename... Rest>
struct EntryBody<R(First, Rest...)> {
    using Shape = R(First, Rest...);

    template <auto Impl, EntryOptions O>
    static R Run(First first, Rest... rest) noexcept
    {
        try {
            if constexpr (kIsRouteHandle<First>) {
                auto& object = GetExistingObject(first);
                if constexpr (std::is_void_v<R>) {
                    Invoke<Impl, R>(object, rest...);
                    ShareCall<O>(object, first, rest...);
                } else {
                    R result = Invoke<Impl, R>(object, rest...);
                    return ShareAnswer<O>(result, object, first, rest...);
                }
            } else {
                return Invoke<Impl, R>(first, rest...);
            }
        } catch (const Exception& e) {
            return Fail<O>(first, e.Result());
        } catch (const std::bad_alloc&) {
            return Fail<O>(first, E_OUTOFMEMORY);
        } catch (...) {
            return Fail<O>(first, E_FAIL);
        }
    }

private:
    template <EntryOptions O, typename Object>
    static void ShareCall(Object& object, First first, Rest... rest) noexcept
    {
        if constexpr (O.video != Video::None) {
            static_assert(std::is_same_v<Object, Device>, "only device entries share with the video DLL");
            CallVideo<Shape, void>(object, O.slot, first, rest...);
        }
    }

    template <EntryOptions O, typename Object, typename Result>
    static Result ShareAnswer(Result result, Object& object, First first, Rest... rest) noexcept
    {
        if constexpr (O.video == Video::None) {
            return result;
        } else {
            static_assert(std::is_same_v<Object, Device>, "only device entries share with the video DLL");
            Result video = CallVideo<Shape, Result>(object, O.slot, first, rest...);
            if constexpr (O.video == Video::AddAnswer) {
                return Result(result + video);
            } else {
                return result;
            }
        }
    }

    template <EntryOptions O>
    static R Fail(const First& first, HRESULT hr) noexcept
    {
        if constexpr (std::is_same_v<R, HRESULT>) {
            return hr;
        } else {
            if constexpr (O.failure == Failure::Report) {
                ReportThrough(first, hr);
            }
            if constexpr (!std::is_void_v<R>) {
                return R{};
            }
        }
    }
};

// The stdcall entry function stored in a table slot: a single forwarding call.
template <typename Shape, auto Body>
struct Thunk;
template <typename R, typename... A, auto Body>
struct Thunk<R(A...), Body> {
    static R VANTO_STDCALL Call(A... args) { return Body(args...); }
};

template <typename Shape, auto Impl, EntryOptions O = EntryOptions{}>
inline constexpr auto kEntry = &Thunk<Shape, &EntryBody<Shape>::template Run<Impl, O>>::Call;

// The entry function as a table holds it.
template <typename Shape, auto Impl, EntryOptions O = EntryOptions{}>
platform::ddi::DdiFunction EntryFunction()
{
    return reinterpret_cast<platform::ddi::DdiFunction>(kEntry<Shape, Impl, O>);
}

}  // namespace ddi
}  // namespace VANTO
