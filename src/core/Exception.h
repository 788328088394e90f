// The driver's one exception: an HRESULT thrown inside the driver and caught only at the DDI entry bodies.
#pragma once

#include "core/Core.h"

namespace VANTO {

class Exception {
public:
    explicit Exception(HRESULT hr) noexcept : hr_(hr) {}
    HRESULT Result() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

[[noreturn]] inline void Throw(HRESULT hr) { throw Exception(hr); }

// Throws hr when it is a failure; returns it otherwise.
inline HRESULT ThrowIfFailed(HRESULT hr)
{
    if (Failed(hr)) {
        throw Exception(hr);
    }
    return hr;
}

// A null handle or pointer, a wrong size, a value outside what the driver supports: E_INVALIDARG.
inline void RequireArgument(bool ok)
{
    if (!ok) {
        throw Exception(E_INVALIDARG);
    }
}

}  // namespace VANTO
