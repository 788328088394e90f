// Which application the driver runs in, decided once per adapter open: an application id (0: none;
// the built-in workarounds are keyed on it) and whether the 9-on-12 layer is loaded. The chain tries
// the executable's base name, then, only while no id is found, the loaded modules' paths, the
// executable's version strings and the command line's tokens, against the rules of matchRecords.
#pragma once

#include "profiles/ApplicationRule.h"

#include <cstdint>
#include <vector>

namespace VANTO {

struct TokenHashCollector;

struct ApplicationIdentity {
    std::uint32_t applicationId = 0;
    std::uint8_t d3d9On12Loaded = 0;
    std::vector<ApplicationRule> matchRecords;

    // The steps, each over matchRecords as it stands (the chain fills it with the built-in rules; tests
    // give their own). Each leaves applicationId alone when it finds nothing.
    // The executable's base name: rule hashes (the last matching rule wins), then the name table.
    void MatchApplicationNameTable();
    // Sets d3d9On12Loaded when a module of the process has the base name d3d9on12.
    void ScanForD3d9On12();
    // The first rule sharing a hash with the loaded modules' path components, the version strings, the
    // command line's tokens.
    void MatchProcessModules();
    void ReadExecutableVersionInfo();
    void MatchCommandLineTokens();

    // The name step, the scan and the fallbacks while applicationId is 0, over matchRecords.
    void RunIdentificationSteps();

private:
    void MatchHashList(std::uint32_t ApplicationRule::*skip, std::vector<std::uint64_t> ApplicationRule::*list,
                       const TokenHashCollector& collected);
};

// Clears identity, fills matchRecords with BuildApplicationRules and runs the steps. Only allocation
// fails, with std::bad_alloc.
ApplicationIdentity& IdentifyApplication(ApplicationIdentity& identity);

}  // namespace VANTO
