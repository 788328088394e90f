#include "profiles/ApplicationIdentity.h"

#include "platform/kernel/Process.h"
#include "platform/kernel/ProcessModules.h"
#include "platform/windows/WideString.h"
#include "profiles/ApplicationNameTable.h"
#include "profiles/FileBaseName.h"
#include "profiles/ObjectHandleGuard.h"
#include "profiles/TokenHashCollector.h"
#include "profiles/VersionStrings.h"
#include "shadercache/CityHash.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

using namespace platform;

constexpr std::uint32_t kScanAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
constexpr std::uint32_t kMaxScannedModules = 1024;
constexpr std::uint32_t kModulePathBuffer = 260;

// The version strings in the order they are checked, each with the rule's hash of it.
struct VersionStringField {
    const char* name;
    std::uint64_t ApplicationRule::*hash;
};
constexpr VersionStringField kVersionStrings[] = {
    {"OriginalFilename", &ApplicationRule::originalFilenameHash},
    {"ProductName", &ApplicationRule::productNameHash},
    {"CompanyName", &ApplicationRule::companyNameHash},
    {"ProductVersion", &ApplicationRule::productVersionHash},
    {"FileDescription", &ApplicationRule::fileDescriptionHash},
    {"FileVersion", &ApplicationRule::fileVersionHash},
    {"InternalName", &ApplicationRule::internalNameHash},
};

// A rule matches when it compares at least one string and every string it compares matches.
bool VersionRuleMatches(const VersionQueryFunctions& functions, const ApplicationRule& rule)
{
    bool compared = false;
    for (const VersionStringField& field : kVersionStrings) {
        const std::uint64_t expected = rule.*field.hash;
        if (expected == 0) {
            continue;
        }
        if (!VersionStringMatches(functions, field.name, expected)) {
            return false;
        }
        compared = true;
    }
    return compared;
}

}  // namespace

void ApplicationIdentity::MatchApplicationNameTable()
{
    const std::string baseName = FileBaseName(ExecutablePathA(), kIdentificationName);
    // Hashed as the platform spells it; a later rule replaces an earlier one.
    const std::uint64_t hash = CityHash64(baseName.data(), static_cast<std::uint32_t>(baseName.size()));
    for (const ApplicationRule& rule : matchRecords) {
        if (rule.skipExeNames != 0) {
            continue;
        }
        for (std::uint64_t h : rule.exeNameHashes) {
            if (h == hash) {
                applicationId = rule.applicationId;
            }
        }
    }
    if (const std::uint32_t id = MatchNameTable(baseName); id != 0) {
        applicationId = id;
    }
}

void ApplicationIdentity::ScanForD3d9On12()
{
    const ObjectHandleGuard process(OpenProcess(kScanAccess, false, CurrentProcessId()));
    if (!process) {
        return;
    }
    ModuleHandle modules[kMaxScannedModules] = {};
    std::uint32_t needed = 0;
    if (!K32EnumProcessModules(process.Get(), modules, sizeof(modules), &needed) || needed < sizeof(ModuleHandle)) {
        return;
    }
    const std::uint32_t count = std::min(needed / static_cast<std::uint32_t>(sizeof(ModuleHandle)), kMaxScannedModules);
    for (std::uint32_t i = 0; i < count; ++i) {
        char path[kModulePathBuffer] = {};
        if (K32GetModuleFileNameExA(process.Get(), modules[i], path, kModulePathBuffer) == 0) {
            continue;
        }
        if (EqualsNoCase(FileBaseName(path, kIdentificationName), "d3d9on12")) {
            d3d9On12Loaded = 1;
        }
    }
}

void ApplicationIdentity::MatchProcessModules()
{
    TokenHashCollector collector{{}, TokenHashCollector::kModulePathDelimiter};
    CollectModulePathHashes(collector, CurrentProcessId());
    MatchHashList(&ApplicationRule::skipModuleNames, &ApplicationRule::moduleNameHashes, collector);
}

void ApplicationIdentity::ReadExecutableVersionInfo()
{
    const VersionQueryFunctions functions;
    for (const ApplicationRule& rule : matchRecords) {
        if (VersionRuleMatches(functions, rule)) {
            applicationId = rule.applicationId;
            return;
        }
    }
}

void ApplicationIdentity::MatchCommandLineTokens()
{
    TokenHashCollector collector{{}, TokenHashCollector::kCommandLineDelimiter};
    CollectCommandLineHashes(collector);
    MatchHashList(&ApplicationRule::skipCommandLine, &ApplicationRule::commandLineHashes, collector);
}

void ApplicationIdentity::MatchHashList(std::uint32_t ApplicationRule::*skip,
                                        std::vector<std::uint64_t> ApplicationRule::*list,
                                        const TokenHashCollector& collected)
{
    for (const ApplicationRule& rule : matchRecords) {
        if (rule.*skip != 0) {
            continue;
        }
        const auto& hashes = rule.*list;
        if (std::any_of(hashes.begin(), hashes.end(), [&](std::uint64_t h) { return collected.Holds(h); })) {
            applicationId = rule.applicationId;
            return;
        }
    }
}

void ApplicationIdentity::RunIdentificationSteps()
{
    MatchApplicationNameTable();
    ScanForD3d9On12();
    for (auto step : {&ApplicationIdentity::MatchProcessModules, &ApplicationIdentity::ReadExecutableVersionInfo,
                      &ApplicationIdentity::MatchCommandLineTokens}) {
        if (applicationId != 0) {
            return;
        }
        (this->*step)();
    }
}

ApplicationIdentity& IdentifyApplication(ApplicationIdentity& identity)
{
    identity.applicationId = 0;
    identity.d3d9On12Loaded = 0;
    identity.matchRecords = BuildApplicationRules();
    identity.RunIdentificationSteps();
    return identity;
}

}  // namespace VANTO
