// The built-in application rules: the hashes by which identification recognises applications whose
// names it does not carry (executable base names, module path components, version-resource strings,
// lower-cased command-line tokens). Every hash is CityHash64 of the text's bytes without terminator.
#pragma once

#include <cstdint>
#include <vector>

namespace VANTO {

struct ApplicationRule {
    std::uint32_t applicationId = 0;
    // A non-zero skip word: the list after it is not consulted.
    std::uint32_t skipExeNames = 0;
    std::vector<std::uint64_t> exeNameHashes;
    std::uint32_t skipModuleNames = 0;
    std::vector<std::uint64_t> moduleNameHashes;
    // Hashes of the version strings of the same names; 0: that string is not compared.
    std::uint64_t originalFilenameHash = 0;
    std::uint64_t productNameHash = 0;
    std::uint64_t companyNameHash = 0;
    std::uint64_t productVersionHash = 0;
    std::uint64_t fileDescriptionHash = 0;
    std::uint64_t fileVersionHash = 0;
    std::uint64_t internalNameHash = 0;
    std::uint32_t skipCommandLine = 0;
    std::vector<std::uint64_t> commandLineHashes;
};

// The two built-in rules, in the order in which they are tried (id 69, then 68). Only allocation can fail.
std::vector<ApplicationRule> BuildApplicationRules();

}  // namespace VANTO
