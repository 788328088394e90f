#include "mlss/KernelTexts.h"

#include <map>
#include <string>
#include <vector>

namespace MLSS {

namespace {

// Until the texts are carried here each is a one-line comment of its recorded length.
std::vector<char> CommentOfLength(std::uint32_t id, std::uint32_t length)
{
    std::vector<char> text(length, '\0');
    if (length < 8) return text;
    std::string comment = "/* kernel " + std::to_string(id) + " */";
    std::string line = comment.substr(0, 2) + std::string(length - 1 - comment.size(), ' ') + comment.substr(2);
    line.copy(text.data(), line.size());
    return text;
}

}  // namespace

const char* EmbeddedKernelText(std::uint32_t id, std::uint32_t length)
{
    // Filled while the registry is built, on one thread.
    static std::map<std::uint32_t, std::vector<char>> texts;
    auto [it, added] = texts.try_emplace(id);
    if (added) it->second = CommentOfLength(id, length);
    return it->second.data();
}

}  // namespace MLSS
