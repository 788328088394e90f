#include "platform/registry/RegFileParser.h"

#include "platform/windows/WideString.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::detail {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::uint32_t kTypeSz = 1;
constexpr std::uint32_t kTypeBinary = 3;
constexpr std::uint32_t kTypeDword = 4;

struct ParseError {
    std::size_t line;
    std::string what;
};

struct LogicalLine {
    std::size_t number;  // of its first physical line
    std::string text;
};

std::string_view Trim(std::string_view s)
{
    auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

std::optional<std::uint32_t> ParseHex(std::string_view digits, std::size_t maxDigits)
{
    if (digits.empty() || digits.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint32_t v = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) {
            return std::nullopt;
        }
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

// Exports are UTF-16LE with a byte-order mark; hand-written files are UTF-8.
std::string Decode(std::string_view bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return Utf16ToUtf8(units);
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    return std::string(bytes);
}

// Physical lines joined where a value line ends in '\'.
std::vector<LogicalLine> JoinLines(const std::string& text)
{
    std::vector<LogicalLine> lines;
    bool continuing = false;
    std::size_t number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line = Trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        ++number;
        if (continuing) {
            lines.back().text += line;
        } else {
            lines.push_back({number, std::string(line)});
        }
        std::string& last = lines.back().text;
        continuing = !last.empty() && last.back() == '\\' && last[0] != ';' && last[0] != '[';
        if (continuing) {
            last.pop_back();
        }
    }
    return lines;
}

std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

class Reader {
public:
    explicit Reader(RegistryTree& tree) : tree_(tree) {}

    void Read(const std::vector<LogicalLine>& lines)
    {
        bool header = false;
        for (const auto& l : lines) {
            line_ = l.number;
            if (l.text.empty() || l.text[0] == ';') {
                continue;
            }
            if (!header) {
                if (l.text != kHeader) {
                    Fail("expected \"" + std::string(kHeader) + "\"");
                }
                header = true;
            } else if (l.text[0] == '[') {
                Key(l.text);
            } else if (l.text[0] == '"' || l.text[0] == '@') {
                Value(l.text);
            } else {
                Fail("neither a [key] section nor a \"name\"=value line");
            }
        }
        if (!header) {
            Fail("no \"" + std::string(kHeader) + "\" line");
        }
    }

private:
    [[noreturn]] void Fail(std::string what) const { throw ParseError{line_, std::move(what)}; }

    void Key(std::string_view s)
    {
        if (s.back() != ']') {
            Fail("a key section without its closing ']'");
        }
        std::string_view inner = s.substr(1, s.size() - 2);
        bool remove = !inner.empty() && inner[0] == '-';
        if (remove) {
            inner.remove_prefix(1);
        }
        auto parts = SplitKeyPath(Utf8ToUtf16(inner));
        if (parts.empty()) {
            Fail("a key section without a key");
        }
        std::shared_ptr<RegistryNode> node;
        if (EqualsNoCase(parts[0], u"HKEY_LOCAL_MACHINE")) {
            node = tree_.localMachine;
        } else if (EqualsNoCase(parts[0], u"HKEY_CURRENT_USER")) {
            node = tree_.currentUser;
        } else {
            Fail("unknown root key \"" + Utf16ToUtf8(parts[0]) + "\" (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER)");
        }
        current_ = nullptr;
        if (remove) {
            if (parts.size() == 1) {
                Fail("a root key cannot be deleted");
            }
            for (std::size_t i = 1; node && i + 1 < parts.size(); ++i) {
                node = node->Child(parts[i]);
            }
            if (node) {
                node->RemoveChild(parts.back());
            }
            return;
        }
        for (std::size_t i = 1; i < parts.size(); ++i) {
            node = node->CreateChild(parts[i]);
        }
        current_ = node;
    }

    // A quoted string at s[pos], with \\ and \" as escapes; pos ends past the closing quote.
    std::string Quoted(std::string_view s, std::size_t& pos) const
    {
        std::string out;
        for (++pos; pos < s.size(); ++pos) {
            char c = s[pos];
            if (c == '"') {
                ++pos;
                return out;
            }
            if (c == '\\') {
                if (pos + 1 >= s.size() || (s[pos + 1] != '\\' && s[pos + 1] != '"')) {
                    Fail("a '\\' in a string that is neither \\\\ nor \\\"");
                }
                c = s[++pos];
            }
            out.push_back(c);
        }
        Fail("a string without its closing quote");
    }

    std::vector<std::uint8_t> HexList(std::string_view list) const
    {
        std::vector<std::uint8_t> bytes;
        list = Trim(list);
        for (std::size_t start = 0; !list.empty() && start <= list.size();) {
            std::size_t end = list.find(',', start);
            if (end == std::string_view::npos) {
                end = list.size();
            }
            std::string_view item = Trim(list.substr(start, end - start));
            auto byte = ParseHex(item, 2);
            if (!byte) {
                Fail("\"" + std::string(item) + "\" is not a byte of two hexadecimal digits");
            }
            bytes.push_back(static_cast<std::uint8_t>(*byte));
            start = end + 1;
        }
        return bytes;
    }

    void Value(std::string_view s)
    {
        std::size_t pos = 1;
        std::u16string name;
        if (s[0] == '"') {
            pos = 0;
            name = Utf8ToUtf16(Quoted(s, pos));
        }
        std::string_view rest = Trim(s.substr(pos));
        if (rest.empty() || rest[0] != '=') {
            Fail("expected '=' after the value's name");
        }
        std::string_view data = Trim(rest.substr(1));
        if (!current_) {
            Fail("a value outside a [key] section");
        }
        if (data == "-") {
            current_->RemoveValue(name);
        } else if (!data.empty() && data[0] == '"') {
            std::size_t end = 0;
            std::string text = Quoted(data, end);
            if (!Trim(data.substr(end)).empty()) {
                Fail("text after the string's closing quote");
            }
            current_->SetValue(name, kTypeSz, Utf16Bytes(Utf8ToUtf16(text) + u'\0'));
        } else if (StartsWithNoCase(data, "dword:")) {
            auto v = ParseHex(data.substr(6), 8);
            if (!v) {
                Fail("a dword needs 1 to 8 hexadecimal digits");
            }
            current_->SetValue(
                name, kTypeDword,
                {std::uint8_t(*v), std::uint8_t(*v >> 8), std::uint8_t(*v >> 16), std::uint8_t(*v >> 24)});
        } else if (StartsWithNoCase(data, "hex")) {
            std::uint32_t type = kTypeBinary;
            data.remove_prefix(3);
            if (!data.empty() && data[0] == '(') {
                auto close = data.find(')');
                auto t = close == std::string_view::npos ? std::nullopt : ParseHex(data.substr(1, close - 1), 8);
                if (!t) {
                    Fail("hex(type) needs a type of 1 to 8 hexadecimal digits");
                }
                type = *t;
                data.remove_prefix(close + 1);
            }
            if (data.empty() || data[0] != ':') {
                Fail("expected ':' after hex");
            }
            current_->SetValue(name, type, HexList(data.substr(1)));
        } else {
            Fail("a value that is neither \"text\", dword:, hex: nor -");
        }
    }

    RegistryTree& tree_;
    std::shared_ptr<RegistryNode> current_;
    std::size_t line_ = 0;
};

}  // namespace

RegFileResult ParseRegFile(std::string_view bytes, RegistryTree& tree)
{
    try {
        Reader(tree).Read(JoinLines(Decode(bytes)));
        return {};
    } catch (const ParseError& e) {
        return {ERROR_BADDB, "line " + std::to_string(e.line) + ": " + e.what};
    }
}

}  // namespace platform::detail
