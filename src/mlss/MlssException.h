// The kernel library's own failure. It throws this and catches it at its boundary; nothing of it
// reaches the driver's entries.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace MLSS {

class MlssException : public std::runtime_error {
public:
    explicit MlssException(const std::string& message) : std::runtime_error(message) {}
};

// Unsigned division that refuses a zero divisor: a request the selectors would never pass must not
// fault the process.
inline std::uint32_t Divide(std::uint32_t a, std::uint32_t b)
{
    if (b == 0) throw MlssException("MLSS: division by zero in a shader's sizes");
    return a / b;
}

inline std::uint32_t CeilDivide(std::uint32_t a, std::uint32_t b)
{
    if (b == 0) throw MlssException("MLSS: division by zero in a shader's sizes");
    return (a + b - 1) / b;
}

// Rounds up to a multiple of m (m not 0).
inline std::uint32_t RoundUp(std::uint32_t a, std::uint32_t m) { return CeilDivide(a, m) * m; }

}  // namespace MLSS
