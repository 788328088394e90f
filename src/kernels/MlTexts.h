// The OpenCL C texts of the ML kernels (MlTexts.def), carried as data: kernels::ml_text::<name> gives a
// text's address and recorded length as constants. The build generates the arrays from the files in
// src/kernels/ml/ and fails when a file does not have its recorded length.
#pragma once

#include <cstdint>

namespace VANTO::kernels {

// A text: its bytes, the terminating NUL, then zeros up to recordedLength, which is what the compiler
// is handed. 4-byte aligned: its source hash reads it by words.
struct MlText {
    const char* data;
    std::uint32_t recordedLength;
};

namespace ml_text_data {
#define VANTO_ML_TEXT(name, file, length) alignas(4) extern const char name[length];
#include "kernels/MlTexts.def"
#undef VANTO_ML_TEXT
}  // namespace ml_text_data

namespace ml_text {
#define VANTO_ML_TEXT(name, file, length) inline constexpr MlText name{ml_text_data::name, length};
#include "kernels/MlTexts.def"
#undef VANTO_ML_TEXT
}  // namespace ml_text

// Every text, in stored order, with its file name.
struct MlTextRow {
    const char* name;
    const char* file;
    MlText text;
};

inline constexpr MlTextRow kMlTexts[] = {
#define VANTO_ML_TEXT(name, file, length) {#name, file, ml_text::name},
#include "kernels/MlTexts.def"
#undef VANTO_ML_TEXT
};

}  // namespace VANTO::kernels
