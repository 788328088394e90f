/*
 * Counts the parameters of the first kernel in an OpenCL C text by scanning characters, without a
 * parser. The text is first copied without comments and preprocessor lines, so that words and
 * commas inside them cannot match. In that copy the scan goes from the whole word "__kernel" to
 * the next "void" and its opening parenthesis, then counts commas up to the matching close.
 */
#include "platform/siblings/Tresvane32/OclKernelSource.h"

#include <cctype>
#include <string>

namespace platform::siblings::front_end {

namespace {

// The text without its comments and preprocessor lines; line ends stay.
std::string CodeOnly(std::string_view text)
{
    std::string code;
    code.reserve(text.size());
    // Stays true until the line shows a non-blank character, so an indented "#" still opens a
    // directive.
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 1;
            code += ' ';
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string_view::npos) {
                break;
            }
            // Steps back so that the next round reads the line end itself and sets lineStart
            // again.
            --i;
            continue;
        }
        if (lineStart && c == '#') {
            // A directive ends at a line end that no backslash continues.
            while (i < text.size() && !(text[i] == '\n' && text[i - 1] != '\\')) {
                ++i;
            }
            code += '\n';
            continue;
        }
        if (c == '\n') {
            lineStart = true;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            lineStart = false;
        }
        code += c;
    }
    return code;
}

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first place of word as a whole word, from `from` on.
std::size_t FindWord(const std::string& code, std::string_view word, std::size_t from)
{
    // "__kernel" is not found in "__kernel_x", as an underscore counts as a word character.
    for (std::size_t at = code.find(word, from); at != std::string::npos; at = code.find(word, at + 1)) {
        const bool before = at == 0 || !IsWordCharacter(code[at - 1]);
        const bool after = at + word.size() == code.size() || !IsWordCharacter(code[at + word.size()]);
        if (before && after) {
            return at;
        }
    }
    return std::string::npos;
}

}  // namespace

std::optional<std::uint32_t> FirstKernelParameterCount(std::string_view text)
{
    const std::string code = CodeOnly(text);
    const std::size_t kernel = FindWord(code, "__kernel", 0);
    if (kernel == std::string::npos) {
        return std::nullopt;
    }
    // Attributes may stand between the qualifier and the return type: the list opens after "void".
    const std::size_t type = FindWord(code, "void", kernel);
    const std::size_t open = type == std::string::npos ? std::string::npos : code.find('(', type);
    if (open == std::string::npos) {
        return std::nullopt;
    }
    std::uint32_t commas = 0;
    // Commas inside nested parentheses, such as an attribute's, do not separate parameters.
    unsigned depth = 0;
    std::string first;
    for (std::size_t i = open + 1; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                break;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            ++commas;
        } else if (commas == 0 && !std::isspace(static_cast<unsigned char>(c))) {
            first += c;
        }
    }
    // "()" and "( void )" both give 0, while "(int a, int b)" has one comma and gives 2.
    if (commas == 0 && (first.empty() || first == "void")) {
        return 0u;
    }
    return commas + 1;
}

}  // namespace platform::siblings::front_end
