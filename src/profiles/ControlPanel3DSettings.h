// The control-panel values, a member of the adapter: 14 words filled once, at adapter open, from the
// 3D key of the control panel (HKEY_LOCAL_MACHINE "Software\\Orvex\\Display\\ztfxcui\\3D"): the value
// "global" is an image of the words from word 0 on, and when its word 0 is set the value named after
// the application fills words 6-9, 12 and 13. Read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace VANTO {

class ControlPanel3DSettings {
public:
    static constexpr unsigned kWordCount = 14;
    static constexpr const char* kKeyPath = "Software\\Orvex\\Display\\ztfxcui\\3D";
    static constexpr const char* kGlobalValue = "global";

    // Reads the key (the system's ReadControlPanel3DKey). Never fails: whatever cannot be read keeps its
    // default (word 3 = 1, word 10 = 50, the others 0). Logs and throws nothing.
    ControlPanel3DSettings();

    std::uint32_t Word(unsigned index) const { return words_[index]; }
    void SetWord(unsigned index, std::uint32_t value) { words_[index] = value; }

    // Word 6: the maximum anisotropy forced on linear, non-comparison samplers (0: none).
    std::uint32_t ForcedAnisotropy() const { return words_[6]; }
    std::uint32_t ForcedSampleCount() const { return words_[8]; }
    // 0 off; 1 the anti-aliasing pass replaces multisampling; others enable the pass alone.
    std::uint32_t PostProcessAaMode() const { return words_[9]; }
    // Word 11 = 1: mip LOD biases are clamped to 0..16.
    std::uint32_t LodBiasClampMode() const { return words_[11]; }
    // Non-zero enables the sharpening pass.
    std::uint32_t SharpenValue() const { return words_[12]; }
    // Percent; above 100 counts as 100.
    std::uint32_t SharpenStrength() const { return words_[13] > 100 ? 100 : words_[13]; }
    // The factor of shader compilation: word 10 / 100 when words 2 and 10 are both set, else 1.
    float ShaderCompileScale() const { return words_[2] != 0 && words_[10] != 0 ? words_[10] / 100.0f : 1.0f; }

private:
    void ReadKey();

    std::array<std::uint32_t, kWordCount> words_{};
};

// The name of the application's value: the package name of a packaged process (its identifier up to
// the first '_'), else the executable's file name with its extension. "" (the key's unnamed value) when
// it cannot be formed.
std::string ControlPanelApplicationName();

}  // namespace VANTO
