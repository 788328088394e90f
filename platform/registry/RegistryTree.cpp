#include "platform/registry/RegistryTree.h"

#include "platform/windows/WideString.h"

#include <algorithm>

namespace platform::detail {

std::shared_ptr<RegistryNode> RegistryNode::Child(std::u16string_view name) const
{
    auto it = children_.find(ToLowerAscii(name));
    return it != children_.end() ? it->second : nullptr;
}

std::shared_ptr<RegistryNode> RegistryNode::CreateChild(std::u16string_view name)
{
    auto& child = children_[ToLowerAscii(name)];
    if (!child) {
        child = std::make_shared<RegistryNode>(std::u16string(name));
    }
    return child;
}

bool RegistryNode::RemoveChild(std::u16string_view name)
{
    auto it = children_.find(ToLowerAscii(name));
    if (it == children_.end()) {
        return false;
    }
    it->second->MarkDeleted();
    children_.erase(it);
    return true;
}

void RegistryNode::MarkDeleted()
{
    deleted_ = true;
    for (auto& [name, child] : children_) {
        child->MarkDeleted();
    }
}

namespace {

template <typename Values>
auto FindByName(Values& values, std::u16string_view name)
{
    return std::find_if(values.begin(), values.end(),
                        [&](const RegistryValue& v) { return EqualsNoCase(v.name, name); });
}

}  // namespace

const RegistryValue* RegistryNode::FindValue(std::u16string_view name) const
{
    auto it = FindByName(values_, name);
    return it != values_.end() ? &*it : nullptr;
}

void RegistryNode::SetValue(std::u16string_view name, std::uint32_t type, std::vector<std::uint8_t> data)
{
    auto it = FindByName(values_, name);
    if (it != values_.end()) {
        it->type = type;
        it->data = std::move(data);
    } else {
        values_.push_back({std::u16string(name), type, std::move(data)});
    }
}

bool RegistryNode::RemoveValue(std::u16string_view name)
{
    auto it = FindByName(values_, name);
    if (it == values_.end()) {
        return false;
    }
    values_.erase(it);
    return true;
}

std::vector<std::u16string> SplitKeyPath(std::u16string_view path)
{
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

}  // namespace platform::detail
