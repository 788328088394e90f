// The written OpenCL C texts, with the option strings their builders make, pass clang's OpenCL C 1.2
// front end (syntax and semantics, no code), in single and half precision. scripts/setup installs
// clang-14.
#include "MlDescriptions.h"

#include "device/DeviceFixture.h"
#include "kernels/MlTexts.h"
#include "mlss/LstmKernels.h"
#include "mlss/MvnKernel.h"
#include "mlss/PoolingKernel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace mltest;
namespace fs = std::filesystem;
namespace k = VANTO::kernels;

std::string FindClang()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::vector<std::string> dirs;
    for (std::string dir; std::getline(folders, dir, ':');) {
        dirs.push_back(dir);
    }
    for (const char* name : {"clang-14", "clang"}) {
        for (const std::string& dir : dirs) {
            const fs::path candidate = fs::path(dir) / name;
            if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return {};
}

class KernelTextSyntax : public test::DeviceFixture {
protected:
    void SetUp() override
    {
        OpenAdapter();
        clang_ = FindClang();
        ASSERT_FALSE(clang_.empty()) << "no clang on PATH: scripts/setup installs clang-14";
        folder_ = fs::temp_directory_path() / ("vanto_cl_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // clang -x cl -cl-std=CL1.2 -fsyntax-only -Werror on the text (up to its NUL) with the options as
    // separate words; false with clang's diagnostics when it fails.
    bool Compiles(const k::MlText& text, const std::string& options, std::string& messages)
    {
        const fs::path source = folder_ / "kernel.cl";
        const fs::path diagnostics = folder_ / "diagnostics.txt";
        std::ofstream(source, std::ios::binary) << text.data;
        std::vector<std::string> words = {clang_, "-x", "cl", "-cl-std=CL1.2", "-fsyntax-only", "-Werror",
                                          source.string()};
        std::istringstream split(options);
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, diagnostics.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, clang_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) {
            messages = "could not run " + clang_;
            return false;
        }
        std::stringstream read;
        read << std::ifstream(diagnostics).rdbuf();
        messages = read.str();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    void ExpectCompiles(const k::MlText& text, const std::string& options, const std::string& what)
    {
        std::string messages;
        EXPECT_TRUE(Compiles(text, options, messages)) << what << "\n" << options << "\n" << messages;
    }

private:
    std::string clang_;
    fs::path folder_;
};

TEST_F(KernelTextSyntax, MvnWithItsOptions)
{
    GetAdapter().SetHardwareInfo({24, 168, 3, 65536});
    for (std::uint64_t dataType : {0u, 1u}) {
        struct Variant {
            const char* name;
            void (*change)(VANTO::MvnDesc&);
        };
        const Variant variants[] = {
            {"plain", [](VANTO::MvnDesc&) {}},
            {"mean only", [](VANTO::MvnDesc& d) { d.Attributes.NormalizeVariance = 0; }},
            {"per-feature bias, per-element scale, ReLU",
             [](VANTO::MvnDesc& d) {
                 d.BiasDesc = Present({1, 16, 1, 1}, d.InputDesc.DataType);
                 d.ScaleDesc = Present({1, 16, 9, 11}, d.InputDesc.DataType);
                 mctest::Activation(d.Attributes.Activation, 9);
             }},
            {"scale only, scaled ELU", [](VANTO::MvnDesc& d) {
                 d.ScaleDesc = Present({1, 16, 1, 1}, d.InputDesc.DataType);
                 mctest::Activation(d.Attributes.Activation, 10, 1.5f);
                 d.Attributes.Activation.Params.second = 0.75f;
             }},
        };
        for (const Variant& v : variants) {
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
                        d.OutputDesc = Nchw({2, 24, 9, 11}, dataType);
                    }
                    if (nhcw) {
                        d.InputDesc = Nhcw({2, 24, 16, 20});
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
    VANTO::CreatePoolingKernel(Pooling({1, 4, 8, 8}, 3), record, output, GetAdapter());
    std::string options;
    VANTO::BuildPoolingKernelOptions(output, options);
    std::string messages;
    EXPECT_FALSE(Compiles(k::ml_text::Pooling, options, messages));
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
                 k.desc.HiddenInitDesc = Absent<OptionalTensorDesc>();
                 k.desc.CellMemInitDesc = Absent<OptionalTensorDesc>();
                 k.desc.BiasDesc = Absent<OptionalTensorDesc>();
             }},
            {"only a single output, clipped, coupled", false,
             [](VANTO::LstmKernelDesc& k) {
                 k.desc.SequenceOutputDesc = Absent<OptionalTensorDesc>();
                 k.desc.CellSingleOutputDesc = Absent<OptionalTensorDesc>();
                 k.desc.Attributes.UseClipThreshold = 1;
                 k.desc.Attributes.ClipThreshold = 2.5f;
                 k.desc.Attributes.CoupleInputForget = 1;
             }},
            {"reverse pass, all activations", true, [](VANTO::LstmKernelDesc& k) {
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
                elt ? VANTO::CreateLstmEltKernel(copy, record, output) : VANTO::CreateLstmGemmKernel(copy, record, output);
                std::string options;
                VANTO::BuildLstmKernelOptions(output, options);
                ExpectCompiles(elt ? k::ml_text::LstmElt : k::ml_text::LstmGemm, options,
                               std::string(elt ? "lstm_elt, " : "lstm_gemm, ") + v.name + (dataType ? ", half" : ""));
            }
        }
    }
}

}  // namespace
