#include "profiles/ApplicationRule.h"

namespace VANTO {

namespace {

struct BuiltInRule {
    std::uint32_t applicationId;
    std::uint64_t exeNameHash;
    std::uint64_t moduleNameHashes[2];
};

// Which names the hashes stand for is not known here; the values are what identification compares.
constexpr BuiltInRule kBuiltInRules[] = {
    {69, 0xC01754B1BD30E903ull, {0xA29B6F76429D1036ull, 0xBA14A434D9881EA2ull}},
    {68, 0xC01754B1BD30E903ull, {0xC50C0B5BB5A67A8Dull, 0xE74447F9B8407257ull}},
};

}  // namespace

std::vector<ApplicationRule> BuildApplicationRules()
{
    std::vector<ApplicationRule> rules;
    for (const BuiltInRule& r : kBuiltInRules) {
        ApplicationRule& rule = rules.emplace_back();
        rule.applicationId = r.applicationId;
        rule.exeNameHashes = {r.exeNameHash};
        rule.moduleNameHashes.assign(std::begin(r.moduleNameHashes), std::end(r.moduleNameHashes));
    }
    return rules;
}

}  // namespace VANTO
