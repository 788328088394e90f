// The tracker's four files: the global statistics and shader report CSVs, each shader's tracking
// information and each derivative's file. All are written with the tracker's mutex held.
#include "diagnostics/ShaderTracker.h"

#include "diagnostics/TextFile.h"
#include "platform/kernel/Folder.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace VANTO {

namespace {

std::uint64_t ReadLittle64(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    // Starts at the last byte, which the shifts carry to the top: 34 12 followed by six zero bytes
    // gives 0x1234, whatever the byte order of the machine.
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// The CSV paths are cut to 1023 characters, as a 1024-byte buffer holds them.
std::string ReportPath(const std::string& folder, const char* name, const char* suffix)
{
    char path[1024];
    std::snprintf(path, sizeof path, "%s\\%s%s", folder.c_str(), name, suffix);
    return path;
}

// Reinterprets the bits and converts nothing: 0x3F800000 prints as 1.
float AsFloat(std::uint32_t raw) { return std::bit_cast<float>(raw); }

// The address part of a constant's line, by its root parameter type.
template <typename Constant>
void WriteConstantAddress(std::ostream& out, const Constant& c)
{
    // A stream keeps its number base between writes, so decimal is set here and does not depend on
    // what the caller wrote before.
    out << std::dec;
    switch (c.type) {
    case root_constant_type::k32BitConstants:
        out << "ConstantAddress: D3D12DDI_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS RootSignatureBufferOffsetInBytes "
            << c.RootSignatureBufferOffsetInBytes << " ";
        break;
    case root_constant_type::kConstantBufferView:
        out << "ConstantAddress: D3D12DDI_ROOT_PARAMETER_TYPE_CBV RootSignatureBufferOffsetInBytes "
            << c.RootSignatureBufferOffsetInBytes << " ConstantBufferOffsetInBytes " << c.ConstantBufferOffsetInBytes;
        break;
    case root_constant_type::kDescriptorTable:
        // A table's view carries the same type name as a root view; the TableOffsetInBytes field
        // is what tells the two lines apart.
        out << "ConstantAddress: D3D12DDI_ROOT_PARAMETER_TYPE_CBV RootSignatureBufferOffsetInBytes "
            << c.RootSignatureBufferOffsetInBytes << " TableOffsetInBytes " << c.TableOffsetInBytes
            << " ConstantBufferOffsetInBytes " << c.ConstantBufferOffsetInBytes;
        break;
    // An unknown type writes no address, and the caller still completes the line with the value.
    default:
        break;
    }
}

}  // namespace

void WriteHex128(std::ostream& out, std::uint64_t high, std::uint64_t low)
{
    // The width holds for one number only and is therefore set twice; without it the low half
    // would lose its leading zeros. Hex and the zero fill stay set on the stream afterwards, so
    // callers switch back to decimal themselves.
    out << std::hex << std::setfill('0') << std::setw(16) << high << std::setw(16) << low;
}

void WriteShaderHash(std::ostream& out, const ShaderHash128& hash)
{
    // The hash is stored with its lowest byte first, so bytes 8 to 15 form the high half and byte
    // 15 is printed first.
    WriteHex128(out, ReadLittle64(hash.bytes.data() + 8), ReadLittle64(hash.bytes.data()));
}

void ShaderTracker::WriteShaderReportCsv()
{
    std::ostringstream stats;
    stats << "StatisticName, TotalCounts\n"
          << "BaseShaderCreateCount, " << baseShaderCreateCount_ << ",\n"
          << "BaseShaderDeleteCount, " << baseShaderDeleteCount_ << ",\n"
          << "ShaderDerivativeCreateCount, " << shaderDerivativeCreateCount_ << ",\n";
    WriteTextFile(ReportPath(folder_, name_, "_ShaderReportGlobalStats.csv"), stats.str());

    std::ostringstream report;
    report << "ShaderHash, CreateCount, ActiveCreateCount, ShaderDerivativeCount,\n";
    for (const auto& [hash, entry] : shaders_) {
        WriteShaderReportRow(*entry, report);
    }
    WriteTextFile(ReportPath(folder_, name_, "_ShaderReport.csv"), report.str());
}

void ShaderTracker::WriteShaderReportRow(const ShaderTrackingEntry& entry, std::ostream& out)
{
    std::uint32_t active = 0;
    std::uint32_t derivatives = 0;
    for (const auto& [key, instance] : entry.instances) {
        // Instances with no active creation still count in CreateCount, which is the number of
        // instances. Two instances with active counts 2 and 0 and with 1 and 3 derivatives give
        // the row values 2, 2, 4.
        active += instance.activeCount;
        derivatives += static_cast<std::uint32_t>(instance.derivatives.size());
    }
    out << "0x";
    WriteShaderHash(out, entry.hash);
    // Decimal has to be restored after the hash, or a count of 10 would appear as "a".
    out << std::dec << ", " << entry.instances.size() << ", " << active << ", " << derivatives << ",\n";
}

void ShaderTracker::WriteTrackingInfo(const ShaderTrackingEntry& entry)
{
    // Returning here skips the derivatives' files too, so a changed derivative is written by this
    // method only if its entry is dirty as well. The entry's own flag is left as it is.
    if (!entry.dirty) {
        return;
    }
    std::ostringstream name;
    WriteShaderHash(name, entry.hash);
    const std::string folder = *entry.folder + "\\" + name.str();
    platform::CreateFolder(folder);

    std::ostringstream out;
    out << "NumConstants    " << std::dec << entry.constants.size() << "\n";
    for (const RootConstantInfo& c : entry.constants) {
        WriteConstantAddress(out, c);
        // The comparison turns any nonzero AnyValue into 1; streamed directly, the 8-bit field
        // would come out as a character. The raw value is in hex, and the same bits follow as a
        // float.
        out << " AnyValue " << static_cast<unsigned>(c.AnyValue != 0) << " raw " << std::hex << c.raw << std::dec
            << " float " << AsFloat(c.raw) << " Weight " << c.Weight << " LoopCount " << c.LoopCount
            << " InstrCount " << c.InstrCount << " BranchCount " << c.BranchCount << " SamplerCount "
            << c.SamplerCount << " BufferAccessCount " << c.BufferAccessCount << " ExtendedMath " << c.ExtendedMath
            << " SelectCount " << c.SelectCount << "\n";
    }
    out << "\n";
    out << "FrameCreated       " << entry.FrameCreated << "\n";
    out << "NumPermutations    " << entry.derivatives.size() << "\n";
    for (const auto& [constantHash, record] : entry.derivatives) {
        // The bracketed number is the count of hashes that follow on the same line; a derivative
        // without hashes shows [0] and nothing after the colon.
        out << "Constant Hash : 0x" << std::hex << record->constantHash << std::dec << "  RefCount: " << record->RefCount
            << "  FrameCreated: " << record->FrameCreated << "  FirstFrame: " << record->FirstFrame
            << "  LastFrame: " << record->LastFrame << "   ZTC ShaderDerivative Hash[" << record->hashes.size()
            << "]: ";
        for (const std::uint64_t h : record->hashes) {
            out << "0x" << std::hex << h << std::dec << " ";
        }
        out << "\n";
    }
    WriteTextFile(folder + "\\TrackingInfo_" + name.str() + ".txt", out.str());

    for (const auto& [constantHash, record] : entry.derivatives) {
        // The entry is const, but the record behind the pointer is not, so the call can clear the
        // record's dirty flag. Unchanged records return at once.
        WriteDerivativeHashes(*record, folder);
    }
}

void ShaderTracker::WriteDerivativeHashes(ShaderDerivativeRecord& record, const std::string& folder)
{
    if (!record.dirty) {
        return;
    }
    platform::CreateFolder(folder);
    std::ostringstream out;
    for (std::size_t i = 0; i < record.hashes.size(); ++i) {
        // The previous round leaves the stream in hex, so each index needs decimal again: without
        // it, index 10 would print as "a".
        out << "ZTCShaderDerivativehHash[" << std::dec << i << "]     0x" << std::hex << record.hashes[i] << "\n";
    }
    out << std::dec << "FrameCreated    " << record.FrameCreated << "\n"
        << "InstanceCount   " << record.InstanceCount << "\n"
        << "NumConstants    " << record.constants.size() << "\n";
    for (const SpecializedConstant& c : record.constants) {
        WriteConstantAddress(out, c);
        out << " raw " << std::hex << c.value << std::dec << " float " << AsFloat(c.value) << "\n";
    }
    std::ostringstream path;
    // The constant hash names the file in hex without padding, so 0x1F gives "1f.txt". The same
    // digits follow "Constant Hash" in the tracking information, which links the two files.
    path << folder << "\\" << std::hex << record.constantHash << ".txt";
    WriteTextFile(path.str(), out.str());
    // Cleared last: if an exception leaves the method earlier, the record stays dirty and a later
    // pass writes it again.
    record.dirty = false;
}

}  // namespace VANTO
