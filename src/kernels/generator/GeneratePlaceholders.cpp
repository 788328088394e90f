// Writes the source that holds the bytes of every placeholder row. Run by the build:
//   vanto_placeholder_generator <output.cpp>
// Each blob is a string literal of escaped bytes, so the generated file compiles quickly.
#include "kernels/KernelBinaryFormat.h"
#include "kernels/PlaceholderRows.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace VANTO::kernels;

template <typename T>
void Append(std::vector<unsigned char>& out, const T& value)
{
    // The object goes out as it lies in memory, so multi-byte fields take the byte order of the
    // machine that runs the build, and any padding in T would be written too.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void AppendSeeded(std::vector<unsigned char>& out, PlaceholderBytes& bytes, std::uint32_t count)
{
    // Draws from the caller's generator, so successive calls continue one stream rather than
    // restart it.
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(bytes.Next());
    }
}

DataParameterToken DataParameter(std::uint32_t type, std::uint32_t argument, std::uint32_t offset,
                                 std::uint32_t sourceOffset)
{
    return {{patch_token::DataParameter, sizeof(DataParameterToken)}, type, argument, offset, 4, sourceOffset, 0, 0};
}

// A token of the front end's own whose body the driver never reads: zeros.
void AppendOpaqueToken(std::vector<unsigned char>& out, std::uint32_t token, std::uint32_t size)
{
    // size counts the token's own header: only size - sizeof(PatchToken) zeros follow, and a
    // smaller size would cut back into what was just written.
    Append(out, PatchToken{token, size});
    out.resize(out.size() + size - sizeof(PatchToken), 0);
}

// A kernel binary row's bytes; false when its sizes leave too little room for its patch tokens.
bool BuildKernelBinary(const PlaceholderRow& row, std::vector<unsigned char>& out)
{
    const KernelBinaryFields& f = row.binary;
    constexpr std::uint32_t kDynamicStateHeap = 32;
    constexpr std::uint32_t kKernelPadding = 16;
    constexpr std::uint32_t kBufferSurfaceBytes = 68;
    const std::uint32_t buffers = f.surfaceStateHeap / kBufferSurfaceBytes;
    // Everything outside the patch list: header, name and the three heaps.
    const std::uint32_t fixed = sizeof(KernelBinaryHeader) + f.nameSize + f.kernelHeap + kDynamicStateHeap +
                                f.surfaceStateHeap;
    // Tokens in number order; token 27 takes what the others leave of the patch list.
    const std::uint32_t parameters = f.arguments + 9;   // three each of local size, offset, enqueued size
    // The plain numbers are the sizes of the opaque tokens appended below (8, 19, 21, 23, 25, 26
    // and, when asked for, 38). A token added or resized there must change here too.
    const std::uint32_t others = 16 + parameters * sizeof(DataParameterToken) + 28 + 16 + sizeof(ThreadPayloadToken) +
                                 12 + 16 + 16 + buffers * sizeof(StatelessBufferToken) + (f.token38 ? 96 : 0);
    // The first test has to lead: it ends the condition before row.bytes - fixed could wrap below
    // zero. The last one keeps f.kernelHeap - kKernelPadding from wrapping. A name may fill its
    // field exactly and then has no NUL.
    if (row.bytes < fixed + others + sizeof(PatchToken) || (row.bytes - fixed) % 4 != 0 || f.nameSize % 4 != 0 ||
        std::strlen(f.kernelName) > f.nameSize || f.kernelHeap < kKernelPadding) {
        return false;
    }
    const std::uint32_t patchList = row.bytes - fixed;
    const std::uint32_t token27 = patchList - others;

    // One generator feeds the kernel heap, then the other two heaps, then token 27's body.
    // Reordering these steps changes the bytes of the row.
    PlaceholderBytes bytes(row.seed);
    // Built apart from out because the header, which is written first, carries its checksum.
    std::vector<unsigned char> heap;
    AppendSeeded(heap, bytes, f.kernelHeap - kKernelPadding);
    // The last 16 bytes stay zero. The checksum covers them, unpaddedKernelSize does not.
    heap.resize(f.kernelHeap, 0);
    std::uint32_t checksum = 2166136261u;   // FNV-1a of the kernel heap
    for (const unsigned char b : heap) {
        checksum = (checksum ^ b) * 16777619u;
    }

    KernelBinaryHeader header{};
    std::memcpy(header.magic, kKernelBinaryMagic, sizeof header.magic);
    header.version = kKernelBinaryVersion;
    header.deviceCode = f.deviceCode;
    header.gpuPointerSize = 8;
    header.kernelCount = 1;
    header.kernelChecksum = checksum;
    header.kernelHash = f.kernelHash;
    header.kernelNameSize = f.nameSize;
    header.patchListSize = patchList;
    header.kernelHeapSize = f.kernelHeap;
    header.dynamicStateHeapSize = kDynamicStateHeap;
    header.surfaceStateHeapSize = f.surfaceStateHeap;
    header.unpaddedKernelSize = f.kernelHeap - kKernelPadding;
    Append(out, header);
    const std::size_t name = out.size();
    out.resize(name + f.nameSize, 0);
    std::memcpy(&out[name], f.kernelName, std::strlen(f.kernelName));
    out.insert(out.end(), heap.begin(), heap.end());
    AppendSeeded(out, bytes, kDynamicStateHeap + f.surfaceStateHeap);

    // The work sizes lie before the arguments (local size at 0, enqueued local size at 12), the global
    // offsets after them.
    AppendOpaqueToken(out, 8, 16);
    // Arguments start at 24, behind the two size triples. With 5 arguments they lie at 24 to 40,
    // and the global offsets follow at 44, 48 and 52.
    for (std::uint32_t i = 0; i < f.arguments; ++i) {
        Append(out, DataParameter(data_parameter::KernelArgument, i, 24 + 4 * i, 0));
    }
    for (std::uint32_t d = 0; d < 3; ++d) {
        Append(out, DataParameter(data_parameter::LocalWorkSize, 0, 4 * d, 4 * d));
    }
    for (std::uint32_t d = 0; d < 3; ++d) {
        Append(out, DataParameter(data_parameter::GlobalWorkOffset, 0, 24 + 4 * (f.arguments + d), 4 * d));
    }
    for (std::uint32_t d = 0; d < 3; ++d) {
        Append(out, DataParameter(data_parameter::EnqueuedLocalWorkSize, 0, 12 + 4 * d, 4 * d));
    }
    AppendOpaqueToken(out, 19, 28);
    AppendOpaqueToken(out, 21, 16);
    Append(out, ThreadPayloadToken{{patch_token::ThreadPayload, sizeof(ThreadPayloadToken)}, {}, 0, 0});
    AppendOpaqueToken(out, 23, 12);
    AppendOpaqueToken(out, 25, 16);
    AppendOpaqueToken(out, 26, 16);
    Append(out, PatchToken{27, token27});
    // The check at the top left at least a PatchToken here, so the count cannot wrap; it may be 0.
    AppendSeeded(out, bytes, token27 - sizeof(PatchToken));
    // 24 + 4 * i is the offset given to argument i above, so the two formulas must change
    // together.
    for (std::uint32_t i = 0; i < buffers; ++i) {
        Append(out, StatelessBufferToken{{patch_token::StatelessGlobalBuffer, sizeof(StatelessBufferToken)}, i,
                                         64 * i, 24 + 4 * i, 8, 0});
    }
    if (f.token38) {
        AppendOpaqueToken(out, 38, 96);
    }
    // Catches a token whose appended size differs from what was counted in others.
    return out.size() == row.bytes;
}

void WriteBytes(std::FILE* out, const unsigned char* data, std::uint32_t size)
{
    constexpr std::uint32_t kBytesPerLine = 32;
    // The loop writes nothing for an empty blob, and the declaration would be left without an
    // initializer.
    if (size == 0) {
        std::fputs(" \"\"", out);
    }
    for (std::uint32_t i = 0; i < size; ++i) {
        // Each line is a literal of its own, and the compiler joins neighbours. 33 bytes give a
        // line of 32 and a line of 1, which the i + 1 == size test below closes.
        if (i % kBytesPerLine == 0) {
            std::fputs("\n    \"", out);
        }
        // A hex escape takes in all hex digits that follow it, but here a backslash or the closing
        // quote always comes next, so each one stays a single byte.
        std::fprintf(out, "\\x%02x", data[i]);
        if (i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == size) {
            std::fputc('"', out);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    // Output goes to a side file that takes the final name only once complete, so a failed run
    // does not leave a half-written source under that name.
    const std::string partial = path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (out == nullptr) {
        std::perror(partial.c_str());
        return 1;
    }
    std::fputs("// Generated by vanto_placeholder_generator from src/kernels/PlaceholderTable.def.\n"
               "#include \"kernels/Placeholders.h\"\n\nnamespace VANTO::kernels::placeholder_data {\n",
               out);
    // Binaries are joined in row order. KernelBinaryOffset in Placeholders.h adds up the table's
    // sizes in the same order, so each must fill exactly row.bytes.
    std::vector<unsigned char> binaries;
    bool built = true;
    for (const PlaceholderRow& row : kPlaceholderRows) {
        if (row.kind == PlaceholderKind::KernelBinary) {
            std::vector<unsigned char> binary;
            if (!BuildKernelBinary(row, binary)) {
                std::fprintf(stderr, "%s: its sizes leave no room for its patch tokens\n", row.name);
                // The loop goes on, so that one run reports every bad row; the output is dropped
                // after it.
                built = false;
            }
            binaries.insert(binaries.end(), binary.begin(), binary.end());
            continue;
        }
        const char* alignment = IsComputeProgram(row.kind) ? "alignas(4) " : "";
        // The extra element holds the literal's NUL; C++ rejects a literal longer than its array.
        std::fprintf(out, "\n%sextern const unsigned char %s[%u] =", alignment, row.name, row.bytes + 1);
        PlaceholderRowBytes bytes(row);
        std::vector<unsigned char> data(row.bytes);
        for (unsigned char& b : data) {
            b = bytes.Next();
        }
        WriteBytes(out, data.data(), row.bytes);
        std::fputs(";\n", out);
    }
    std::fprintf(out, "\nalignas(4) extern const unsigned char KernelBinaries[%zu] =", binaries.size() + 1);
    WriteBytes(out, binaries.data(), static_cast<std::uint32_t>(binaries.size()));
    std::fputs(";\n", out);
    std::fputs("\n}  // namespace VANTO::kernels::placeholder_data\n", out);
    // Has to be read before fclose, after which the stream may not be used.
    const bool written = std::ferror(out) == 0;
    if (!built) {
        std::fclose(out);
        std::remove(partial.c_str());
        return 1;
    }
    // fclose comes first so that the stream is closed on this path whatever was written, and
    // because flushing the last buffered bytes can still fail. The rename is reached only when
    // both checks pass.
    if (std::fclose(out) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
