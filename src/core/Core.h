// Core definitions every part of the driver shares: the 32-bit target, HRESULTs, calling convention.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "VANTO is a 32-bit x86 driver: every byte layout assumes 4-byte pointers");
static_assert(sizeof(std::size_t) == 4);

// The runtime calls the export and every DDI slot with the stdcall convention.
#define VANTO_STDCALL __attribute__((stdcall))
// The instrumentation tool's callbacks take their first two arguments in registers (ECX, EDX).
#define VANTO_FASTCALL __attribute__((fastcall))
#define VANTO_EXPORT extern "C" __attribute__((visibility("default")))

namespace VANTO {

using HRESULT = std::int32_t;

constexpr HRESULT MakeHr(std::uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHr(0x80004001u);
constexpr HRESULT E_FAIL = MakeHr(0x80004005u);
constexpr HRESULT E_INVALIDARG = MakeHr(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = MakeHr(0x8007000Eu);
constexpr HRESULT E_PENDING = MakeHr(0x8000000Au);
constexpr HRESULT E_ACCESSDENIED = MakeHr(0x80070005u);
// A buffer too small for the answer (or none: a size query).
constexpr HRESULT DXGI_ERROR_MORE_DATA = MakeHr(0x887A0003u);
// A feature, kind or configuration the driver does not offer.
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = MakeHr(0x887A0004u);

constexpr bool Failed(HRESULT hr) { return hr < 0; }
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

}  // namespace VANTO
