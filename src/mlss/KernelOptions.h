// Writing a kernel's build options: each option begins with a blank, "-D", the macro name and "=",
// then its value as the standard stream writes it (integers in decimal, floats in the default format).
// The tensor options come in groups of nine words a tensor.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

namespace VANTO {

// A float kept in a word of a parameter block.
inline std::uint32_t FloatWord(float value)
{
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

inline float WordFloat(std::uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The nine words of a tensor as the LSTM options name them, in their order.
struct TensorOptionWords {
    std::uint32_t sizeX;
    std::uint32_t sizeY;
    std::uint32_t featureNum;
    std::uint32_t batchNum;
    std::uint32_t xPitch;
    std::uint32_t yPitch;
    std::uint32_t featurePitch;
    std::uint32_t batchPitch;
    std::uint32_t offset;
};
static_assert(sizeof(TensorOptionWords) == 36);

// The MVN kernel's order: the offset between the sizes and the pitches.
struct MvnTensorOptionWords {
    std::uint32_t sizeX;
    std::uint32_t sizeY;
    std::uint32_t featureNum;
    std::uint32_t batchNum;
    std::uint32_t offset;
    std::uint32_t xPitch;
    std::uint32_t yPitch;
    std::uint32_t featurePitch;
    std::uint32_t batchPitch;
};
static_assert(sizeof(MvnTensorOptionWords) == 36);

class KernelOptionWriter {
public:
    // " -D<name>=<value>"; the first option of a string may leave out its blank (name "-D...=").
    template <typename T>
    KernelOptionWriter& Value(std::string_view name, const T& value)
    {
        out_ << name << value;
        return *this;
    }
    KernelOptionWriter& Text(std::string_view text)
    {
        out_ << text;
        return *this;
    }
    // The element-type options: " -D<name>=half" or " -D<name>=float".
    KernelOptionWriter& Type(std::string_view name, bool half)
    {
        out_ << name << (half ? "half" : "float");
        return *this;
    }
    // " -DFP16_UNIT_USED=<flag> -DUNIT_TYPE=half" for half, " -DUNIT_TYPE=float" otherwise.
    KernelOptionWriter& UnitType(std::uint32_t fp16Flag)
    {
        if (fp16Flag != 0) {
            out_ << " -DFP16_UNIT_USED=" << fp16Flag;
        }
        return Type(" -DUNIT_TYPE=", fp16Flag != 0);
    }
    // " -D<prefix>_SIZE_X=" ... " -D<prefix>_OFFSET=", in the order of the words.
    KernelOptionWriter& Tensor(std::string_view prefix, const TensorOptionWords& w);
    KernelOptionWriter& Tensor(std::string_view prefix, const MvnTensorOptionWords& w);
    // The output-layout flags: nothing for NHCW (1), BYXF for NHWC (2), BFYX for any other layout.
    KernelOptionWriter& OutputLayout(std::uint32_t layout);

    std::string Take() { return out_.str(); }

private:
    KernelOptionWriter& Word(std::string_view prefix, std::string_view suffix, std::uint32_t value)
    {
        out_ << " -D" << prefix << suffix << value;
        return *this;
    }

    std::ostringstream out_;
};

}  // namespace VANTO
