// The control-panel values, a member of the adapter: 14 words filled at adapter open from the 3D key of
// the control panel. Until the registry is read they hold the defaults (word 3 = 1, word 10 = 50).
#pragma once

#include <array>
#include <cstdint>

namespace VANTO {

class ControlPanel3DSettings {
public:
    static constexpr unsigned kWordCount = 14;

    ControlPanel3DSettings() { words_[3] = 1; words_[10] = 50; }

    std::uint32_t Word(unsigned index) const { return words_[index]; }
    void SetWord(unsigned index, std::uint32_t value) { words_[index] = value; }

    std::uint32_t ForcedSampleCount() const { return words_[8]; }
    // 0 off; 1 the anti-aliasing pass replaces multisampling; others enable the pass alone.
    std::uint32_t PostProcessAaMode() const { return words_[9]; }
    // Non-zero enables the sharpening pass.
    std::uint32_t SharpenValue() const { return words_[12]; }
    // Percent; above 100 counts as 100.
    std::uint32_t SharpenStrength() const { return words_[13] > 100 ? 100 : words_[13]; }

private:
    std::array<std::uint32_t, kWordCount> words_{};
};

}  // namespace VANTO
