// The written OpenCL C texts, with the option strings their builders make, pass clang's OpenCL C 1.2
// front end (syntax and semantics, no code), in single and half precision. scripts/setup installs
// clang-14.
#include "MlDescriptions.h"

#include "device/DeviceFixture.h"
#include "kernels/MlTexts.h"
#include "mlss/GemmKernel.h"
#include "mlss/HelperKernels.h"
#include "mlss/LstmKernels.h"
#include "mlss/MvnKernel.h"
#include "mlss/PoolingKernel.h"
#include "support/OpenClSyntax.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace mltest;
namespace k = VANTO::kernels;

// Each test builds a description, passes it to a kernel creator, turns the creator's output into
// an option string, and hands that string with the matching text to the clang check. The creators
// and option builders are thus exercised together with the texts, since a define that the text
// cannot digest shows up as a clang message. The adapter opened in SetUp is shared state that the
// MVN and pooling creators take as an argument, so it must exist before a test body runs. The
// cases expect acceptance, except for one pooling case that expects a particular refusal.
class KernelTextSyntax : public test::DeviceFixture {
protected:
    void SetUp() override
    {
        OpenAdapter();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so a machine
        // without clang reports this one message instead of a failure for each option string.
        ASSERT_TRUE(check_.HasClang()) << "no clang on PATH: scripts/setup installs clang-14";
    }

    // Returns the verdict instead of asserting it, because the pooling test also needs a text to
    // be refused. The test bodies are derived classes and cannot reach the private check_
    // themselves.
    bool Compiles(const k::MlText& text, const std::string& options, std::string& messages)
    {
        return check_.Compiles(text, options, messages);
    }

    void ExpectCompiles(const k::MlText& text, const std::string& options, const std::string& what)
    {
        std::string messages;
        // EXPECT rather than ASSERT lets the surrounding loops go on, so one run lists every
        // failing variant. The condition is evaluated before the message is streamed, so messages
        // is already filled when it is printed.
        EXPECT_TRUE(Compiles(text, options, messages)) << what << "\n" << options << "\n" << messages;
    }

private:
    test::OpenClSyntaxCheck check_;
};

TEST_F(KernelTextSyntax, MvnWithItsOptions)
{
    // Set before the creator runs, because CreateMvnKernel takes the adapter as an input.
    GetAdapter().SetHardwareInfo({24, 168, 3, 65536});
    for (std::uint64_t dataType : {0u, 1u}) {
        struct Variant {
            const char* name;
            // A plain function pointer accepts only lambdas without captures, so a variant must
            // take what it needs, such as the data type, from the description it is given.
            void (*change)(VANTO::MvnDesc&);
        };
        const Variant variants[] = {
            {"plain", [](VANTO::MvnDesc&) {}},
            {"mean only", [](VANTO::MvnDesc& d) { d.Attributes.NormalizeVariance = 0; }},
            {"per-feature bias, per-element scale, ReLU",
             [](VANTO::MvnDesc& d) {
                 // One bias value for each of the 16 features, while the scale below spans
                 // feature, height and width of the 2 x 16 x 9 x 11 input with a batch of 1. Both
                 // copy the input's data type so that the half run does not mix in float tensors.
                 d.BiasDesc = Present({1, 16, 1, 1}, d.InputDesc.DataType);
                 d.ScaleDesc = Present({1, 16, 9, 11}, d.InputDesc.DataType);
                 mctest::Activation(d.Attributes.Activation, 9);
             }},
            {"scale only, scaled ELU", [](VANTO::MvnDesc& d) {
                 d.ScaleDesc = Present({1, 16, 1, 1}, d.InputDesc.DataType);
                 mctest::Activation(d.Attributes.Activation, 10, 1.5f);
                 // Written after the helper call, so that the call cannot overwrite the second
                 // parameter.
                 d.Attributes.Activation.Params.second = 0.75f;
             }},
        };
        for (const Variant& v : variants) {
            // A fresh description for each variant keeps the changes from adding up.
            VANTO::MvnDesc d = Mvn({2, 16, 9, 11}, dataType);
            v.change(d);
            VANTO::MlKernelRecord record;
            VANTO::MvnCreatorOutput output;
            VANTO::CreateMvnKernel(d, record, output, GetAdapter());
            std::string options;
            VANTO::BuildMvnKernelOptions(output, options);
            ExpectCompiles(k::ml_text::Mvn, options, std::string(v.name) + (dataType ? ", half" : ""));
        }
        // Every activation the options can name.
        for (std::uint64_t function : {0, 2, 4, 5, 7, 8, 12, 14, 15, 16, 17}) {
            // Codes 9 and 10 are not in this list; the ReLU and scaled ELU variants above cover
            // them.
            VANTO::MvnDesc d = Mvn({1, 4, 8, 8}, dataType);
            mctest::Activation(d.Attributes.Activation, function, 0.5f);
            VANTO::MlKernelRecord record;
            VANTO::MvnCreatorOutput output;
            VANTO::CreateMvnKernel(d, record, output, GetAdapter());
            std::string options;
            VANTO::BuildMvnKernelOptions(output, options);
            ExpectCompiles(k::ml_text::Mvn, options, "activation " + std::to_string(function));
        }
    }
}

// Runs 2 data types x 3 functions x padding x layout = 24 accepted combinations, then one that
// must be refused.
TEST_F(KernelTextSyntax, PoolingWithItsOptions)
{
    for (std::uint64_t dataType : {0u, 1u}) {
        for (std::uint64_t function : {0u, 1u, 2u}) {
            for (bool padded : {false, true}) {
                for (bool nhcw : {false, true}) {
                    VANTO::PoolingDesc d = Pooling({2, 24, 16, 20}, function, dataType);
                    if (padded) {
                        d.Attributes.StartPadding[0] = d.Attributes.StartPadding[1] = 1;
                        d.Attributes.EndPadding[0] = d.Attributes.EndPadding[1] = 1;
                        // One row of padding on each side with a window of 2 and a stride of 2
                        // gives (16 + 2 - 2) / 2 + 1 = 9 rows and (20 + 2 - 2) / 2 + 1 = 11
                        // columns, instead of the helper's 8 x 10.
                        d.OutputDesc = Nchw({2, 24, 9, 11}, dataType);
                    }
                    if (nhcw) {
                        d.InputDesc = Nhcw({2, 24, 16, 20});
                        // Nhcw replaces the whole input description and leaves its data type at 0,
                        // so the type has to be set again afterwards. The output stays NCHW, which
                        // makes this a case of mixed layouts.
                        d.InputDesc.DataType = dataType;
                    }
                    VANTO::MlKernelRecord record;
                    VANTO::PoolingCreatorOutput output;
                    VANTO::CreatePoolingKernel(d, record, output, GetAdapter());
                    std::string options;
                    VANTO::BuildPoolingKernelOptions(output, options);
                    ExpectCompiles(k::ml_text::Pooling, options,
                                   "function " + std::to_string(function) + (padded ? ", padded" : "") +
                                       (nhcw ? ", NHCW" : ""));
                }
            }
        }
    }
    // A function the kernel does not know builds nothing.
    VANTO::MlKernelRecord record;
    VANTO::PoolingCreatorOutput output;
    // Function 3 lies outside the 0 to 2 used above. The creator's result is not looked at; the
    // refusal has to come from compiling the text.
    VANTO::CreatePoolingKernel(Pooling({1, 4, 8, 8}, 3), record, output, GetAdapter());
    std::string options;
    VANTO::BuildPoolingKernelOptions(output, options);
    std::string messages;
    EXPECT_FALSE(Compiles(k::ml_text::Pooling, options, messages));
    // Ties the failure to the text's own error message, so that an unrelated compile error does
    // not pass for the expected one.
    EXPECT_NE(messages.find("no pooling function is selected"), std::string::npos) << messages;
}

TEST_F(KernelTextSyntax, LstmKernelsWithTheirOptions)
{
    for (std::uint64_t dataType : {0u, 1u}) {
        struct Variant {
            const char* name;
            bool firstStep;
            void (*change)(VANTO::LstmKernelDesc&);
        };
        const Variant variants[] = {
            {"first step, everything present", true, [](VANTO::LstmKernelDesc&) {}},
            {"later step", false, [](VANTO::LstmKernelDesc&) {}},
            {"first step, no initial state, no bias", true,
             [](VANTO::LstmKernelDesc& k) {
                 // Inside these lambdas k is the description and hides the namespace alias k.
                 // Since this is a first step, there is no previous output to stand in for the
                 // missing initial state, so the hidden and cell terms are switched off.
                 k.desc.HiddenInitDesc = Absent<OptionalTensorDesc>();
                 k.desc.CellMemInitDesc = Absent<OptionalTensorDesc>();
                 k.desc.BiasDesc = Absent<OptionalTensorDesc>();
             }},
            {"only a single output, clipped, coupled", false,
             [](VANTO::LstmKernelDesc& k) {
                 // In a later step without these outputs, the hidden state is read from the single
                 // output and the cell state from the space behind the gate values.
                 k.desc.SequenceOutputDesc = Absent<OptionalTensorDesc>();
                 k.desc.CellSingleOutputDesc = Absent<OptionalTensorDesc>();
                 k.desc.Attributes.UseClipThreshold = 1;
                 k.desc.Attributes.ClipThreshold = 2.5f;
                 k.desc.Attributes.CoupleInputForget = 1;
             }},
            {"reverse pass, all activations", true, [](VANTO::LstmKernelDesc& k) {
                 // Together with the two directions set below, this makes the elt kernel take the
                 // last three entries of the table, here 5, 7 and 8.
                 k.reversePass = 1;
                 const std::uint64_t functions[6] = {0, 2, 4, 5, 7, 8};
                 for (unsigned i = 0; i < 6; ++i) {
                     k.desc.Attributes.Activation[i].Function = functions[i];
                 }
             }},
        };
        for (const Variant& v : variants) {
            VANTO::LstmKernelDesc copy = Lstm({.directions = 2}, dataType, v.firstStep);
            v.change(copy);
            for (bool elt : {false, true}) {
                VANTO::MlKernelRecord record;
                VANTO::LstmCreatorOutput output;
                // The creator stores a kernel code in output, and BuildLstmKernelOptions chooses
                // the option set by it. The text passed below must therefore follow the same elt
                // flag.
                elt ? VANTO::CreateLstmEltKernel(copy, record, output) : VANTO::CreateLstmGemmKernel(copy, record, output);
                std::string options;
                VANTO::BuildLstmKernelOptions(output, options);
                ExpectCompiles(elt ? k::ml_text::LstmElt : k::ml_text::LstmGemm, options,
                               std::string(elt ? "lstm_elt, " : "lstm_gemm, ") + v.name + (dataType ? ", half" : ""));
            }
        }
    }
}

// Each GEMM and GEMV text with the options of the descriptions that choose it: with and without C,
// scaled, broadcast, every activation the options name.
TEST_F(KernelTextSyntax, GemmAndGemvKernelsWithTheirOptions)
{
    struct Shape {
        const char* name;
        VANTO::GemmDesc desc;
        std::uint32_t gemmOnly;
    };
    auto withManagedFilter = [](std::uint64_t m, std::uint64_t n, std::uint64_t kk) {
        VANTO::GemmDesc d = Gemm(m, n, kk);
        // The managed flag on A, together with the sizes, is what sets the three shapes built with
        // this helper apart from the plain products.
        d.ADesc.Flags = VANTO::kTensorFlagManaged;
        return d;
    };
    std::vector<Shape> shapes = {
        {"NN sp", Gemm(64, 96, 48), 0},
        {"NN", Gemm(60, 90, 40), 0},
        {"NT", Gemm(64, 96, 48, 0, 0, 1), 1},
        {"TN", Gemm(64, 96, 48, 0, 1, 0), 0},
        {"TT", Gemm(64, 96, 48, 0, 1, 1), 0},
        {"2x16x4", withManagedFilter(64, 800, 192), 1},
        {"2x16", withManagedFilter(32, 784, 64), 1},
        {"1x16", withManagedFilter(100, 730, 100), 1},
        {"half NN", Gemm(64, 96, 48, 1), 1},
        {"GEMV T", Gemm(64, 1, 48, 0, 0, 1), 0},
        {"GEMV N", Gemm(64, 1, 48), 0},
        {"GEMV N half", Gemm(64, 1, 48, 1), 0},
    };
    // Holds the addresses of the chosen texts, so repeated picks count once. The 12 shapes with 4
    // variants each make 48 descriptions, and these must reach 12 different texts; a size that
    // slips over to another kernel shows up in the final count.
    std::set<const void*> sources;
    for (Shape& shape : shapes) {
        for (int variant = 0; variant < 4; ++variant) {
            VANTO::GemmDesc d = shape.desc;
            // Variant 0 has no C at single precision, but at half precision it gets one too, so
            // the half shapes are always compiled with C.
            if (variant >= 1 || d.Attributes.Precision == 1) {
                d.CDesc = Present({1, 1, 64, 96}, d.Attributes.Precision);
                d.Attributes.Beta = 0.5f;
            }
            if (variant == 2) {
                // A stride of 0 in the innermost dimension makes all columns of a row read the
                // same C value, which is how a broadcast is described.
                d.CDesc.Stride[3] = 0;
                d.Attributes.Alpha = 2.0f;
                mctest::Activation(d.Attributes.Activation, 9);
            }
            if (variant == 3) {
                // C stays present but is scaled by zero, which is a different input from the
                // absent C of variant 0.
                d.Attributes.Beta = 0.0f;
            }
            VANTO::MlKernelRecord record;
            VANTO::GemmKernelSelection selection;
            std::uint32_t swapped = 0;
            // Fatal, so that a failed creation never reaches the source pointer and length used
            // below.
            ASSERT_EQ(VANTO::CreateGemmKernel(d, record, selection, swapped, shape.gemmOnly), 1u) << shape.name;
            sources.insert(record.source);
            std::string options;
            VANTO::BuildGemmKernelOptions(selection, options);
            ExpectCompiles(k::MlText{static_cast<const char*>(record.source), record.sourceLength}, options,
                           std::string(shape.name) + " variant " + std::to_string(variant));
        }
    }
    EXPECT_EQ(sources.size(), 12u) << "every GEMM and GEMV text was checked";
    for (std::uint64_t function : {0, 2, 4, 5, 7, 8, 12, 14, 15, 16, 17}) {
        VANTO::GemmDesc d = Gemm(64, 96, 48);
        mctest::Activation(d.Attributes.Activation, function, 0.5f);
        VANTO::MlKernelRecord record;
        VANTO::GemmKernelSelection selection;
        std::uint32_t swapped = 0;
        VANTO::CreateGemmKernel(d, record, selection, swapped, 0);
        std::string options;
        VANTO::BuildGemmKernelOptions(selection, options);
        // The text is named directly instead of being read from the record. That holds only while
        // these sizes, the same as the "NN sp" shape, go on selecting this text.
        ExpectCompiles(k::ml_text::GemmBufferNNSp, options, "activation " + std::to_string(function));
    }
}

TEST_F(KernelTextSyntax, CopyWithItsOptions)
{
    for (std::uint64_t dataType : {0u, 1u}) {
        VANTO::MlKernelRecord record;
        std::string options;
        // One call fills both the record and the options; the copy kernel has no separate option
        // builder.
        VANTO::SetCopyKernelSource(Nchw({1, 2, 3, 4}, dataType), record, options);
        ExpectCompiles(k::ml_text::Copy, options, dataType ? "half" : "float");
    }
}

}  // namespace
