// Inside the registry stand-in: the tree of keys and values that the API (Registry.cpp) and the text
// loader (RegFileParser.cpp) work on. Values keep the Windows stored form: string types as UTF-16LE.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

struct RegistryValue {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

class RegistryNode {
public:
    explicit RegistryNode(std::u16string name) : name_(std::move(name)) {}

    const std::u16string& Name() const { return name_; }
    // A deleted key stays alive for the handles still open on it.
    bool Deleted() const { return deleted_; }

    std::shared_ptr<RegistryNode> Child(std::u16string_view name) const;
    // The existing child of that name, or a new one.
    std::shared_ptr<RegistryNode> CreateChild(std::u16string_view name);
    // Unlinks the child and marks its whole subtree deleted; false when there is none.
    bool RemoveChild(std::u16string_view name);
    // By lower-case name: the order subkeys are enumerated in.
    const std::map<std::u16string, std::shared_ptr<RegistryNode>>& Children() const { return children_; }

    const std::vector<RegistryValue>& Values() const { return values_; }
    const RegistryValue* FindValue(std::u16string_view name) const;
    void SetValue(std::u16string_view name, std::uint32_t type, std::vector<std::uint8_t> data);
    bool RemoveValue(std::u16string_view name);

private:
    void MarkDeleted();

    std::u16string name_;
    bool deleted_ = false;
    std::map<std::u16string, std::shared_ptr<RegistryNode>> children_;
    std::vector<RegistryValue> values_;  // in creation order
};

struct RegistryTree {
    std::shared_ptr<RegistryNode> localMachine = std::make_shared<RegistryNode>(u"HKEY_LOCAL_MACHINE");
    std::shared_ptr<RegistryNode> currentUser = std::make_shared<RegistryNode>(u"HKEY_CURRENT_USER");
};

// "Software\\Orvex\\X" -> {"Software", "Orvex", "X"}; empty components are dropped.
std::vector<std::u16string> SplitKeyPath(std::u16string_view path);

}  // namespace platform::detail
