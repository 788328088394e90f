// Handle to driver object: the first word of the runtime's handle memory holds the object. One checked
// lookup per handle kind; the kind's object type is named here, next to the others, so that every
// translation unit sees the same lookup.
#pragma once

#include "commands/CommandListFwd.h"
#include "core/Exception.h"
#include "platform/ddi/DdiHandles.h"

namespace VANTO {

class Adapter;
class BlendState;
class Device;
class DepthStencilState;
class ElementLayout;
class CommandAllocator;
class CommandQueue;
class CommandRecorder;
class CommandSignature;
class DescriptorHeap;
class Heap;
struct MetaCommand;
class PipelineLibrary;
class PipelineState;
class QueryHeap;
class RasterizerState;
class Resource;
class RootSignature;
class ShaderObject;
struct StateObjectRecord;

namespace ddi {

// The driver object behind a handle kind; kinds whose objects come later read as void until named.
template <typename Tag>
struct HandleObject {
    using Type = void;
};
template <>
struct HandleObject<platform::ddi::AdapterTag> {
    using Type = Adapter;
};
template <>
struct HandleObject<platform::ddi::DeviceTag> {
    using Type = Device;
};
template <>
struct HandleObject<platform::ddi::CommandListTag> {
    using Type = CommandListRyl9;
};
template <>
struct HandleObject<platform::ddi::CommandQueueTag> {
    using Type = CommandQueue;
};
template <>
struct HandleObject<platform::ddi::CommandRecorderTag> {
    using Type = CommandRecorder;
};

template <>
struct HandleObject<platform::ddi::QueryHeapTag> {
    using Type = QueryHeap;
};
template <>
struct HandleObject<platform::ddi::MetaCommandTag> {
    using Type = MetaCommand;
};
template <>
struct HandleObject<platform::ddi::DescriptorHeapTag> {
    using Type = DescriptorHeap;
};
template <>
struct HandleObject<platform::ddi::CommandAllocatorTag> {
    using Type = CommandAllocator;
};
template <>
struct HandleObject<platform::ddi::PipelineStateTag> {
    using Type = PipelineState;
};
template <>
struct HandleObject<platform::ddi::HeapTag> {
    using Type = Heap;
};
template <>
struct HandleObject<platform::ddi::ResourceTag> {
    using Type = Resource;
};
template <>
struct HandleObject<platform::ddi::CommandSignatureTag> {
    using Type = CommandSignature;
};
template <>
struct HandleObject<platform::ddi::RootSignatureTag> {
    using Type = RootSignature;
};
template <>
struct HandleObject<platform::ddi::ShaderTag> {
    using Type = ShaderObject;
};
template <>
struct HandleObject<platform::ddi::PipelineLibraryTag> {
    using Type = PipelineLibrary;
};
template <>
struct HandleObject<platform::ddi::StateObjectTag> {
    using Type = StateObjectRecord;
};
template <>
struct HandleObject<platform::ddi::ElementLayoutTag> {
    using Type = ElementLayout;
};
template <>
struct HandleObject<platform::ddi::BlendStateTag> {
    using Type = BlendState;
};
template <>
struct HandleObject<platform::ddi::DepthStencilStateTag> {
    using Type = DepthStencilState;
};
template <>
struct HandleObject<platform::ddi::RasterizerStateTag> {
    using Type = RasterizerState;
};

template <typename Tag>
using ObjectOf = typename HandleObject<Tag>::Type;

// The word the handle memory holds, without the null test.
template <typename Tag>
ObjectOf<Tag>* ObjectInHandle(platform::ddi::DriverHandle<Tag> handle) noexcept
{
    return *static_cast<ObjectOf<Tag>* const*>(handle.pDrvPrivate);
}

}  // namespace ddi

// The object a handle names (null when its memory holds none); a null handle is E_INVALIDARG.
template <typename Tag>
ddi::ObjectOf<Tag>* GetObjectFromHandle(platform::ddi::DriverHandle<Tag> handle)
{
    if (handle.pDrvPrivate == nullptr) {
        Throw(E_INVALIDARG);
    }
    return ddi::ObjectInHandle(handle);
}

// The object a handle names, or null for a null handle (a field the caller may leave empty).
template <typename Tag>
ddi::ObjectOf<Tag>* GetOptionalObject(platform::ddi::DriverHandle<Tag> handle) noexcept
{
    return handle.pDrvPrivate != nullptr ? ddi::ObjectInHandle(handle) : nullptr;
}

// The same, for callers that need an object: a handle holding none is E_INVALIDARG too.
template <typename Tag>
ddi::ObjectOf<Tag>& GetExistingObject(platform::ddi::DriverHandle<Tag> handle)
{
    auto* object = GetObjectFromHandle(handle);
    if (object == nullptr) {
        Throw(E_INVALIDARG);
    }
    return *object;
}

}  // namespace VANTO
