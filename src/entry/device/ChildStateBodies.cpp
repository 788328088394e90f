// The private sizes of the device's children and the fixed-function state objects.
#include "core/Exception.h"
#include "entry/device/ChildBodies.h"
#include "entry/device/ChildObject.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/StateObjects.h"
#include "platform/ddi/ChildArgs.h"

#include <cstring>

namespace VANTO::ddi {

namespace {

namespace pd = platform::ddi;

// The one nonzero size the functions below report; none of them scales it with the description,
// not even for an element layout with many elements.
constexpr std::size_t kHandlePart = kHandleRecordBytes;


// A state object whose description is found missing only after the object was made: it goes again, so
// nothing stays behind a handle whose create failed.
template <typename T, typename Encode>
void CreateStateObject(void* handleMemory, const void* args, Encode encode)
{
    // Built outside the try block: if this throws, the catch below is not entered and
    // DestroyInHandle is not called for an object that was never finished.
    T& state = CreateInHandle<T>(handleMemory, handleMemory);
    try {
        // The null test comes before encode runs, so the callbacks passed in may dereference args
        // without testing it themselves.
        RequireArgument(args != nullptr);
        encode(state);
    } catch (...) {
        DestroyInHandle<T>(handleMemory);
        throw;
    }
}

// Shared by the three depth-stencil creates, which differ only in how many bytes of their
// description are copied. args must be readable for descriptionSize bytes, and that size must not
// exceed the description member.
void CreateDepthStencil(const void* args, pd::D3D12DDI_HDEPTHSTENCILSTATE handle, std::size_t descriptionSize)
{
    // Tested ahead of the construction, so a missing description is refused here before the handle
    // memory is touched.
    RequireArgument(args != nullptr);
    CreateStateObject<DepthStencilState>(handle.pDrvPrivate, args, [&](DepthStencilState& state) {
        // The copy has to come first because the encoder is given only the state. Bytes past
        // descriptionSize keep what the state's construction left in them.
        std::memcpy(&state.description, args, descriptionSize);
        EncodeDepthStencilState(state);
    });
}

}  // namespace

std::size_t ObjectPrivateSize(Device&, const void*) noexcept { return kHandlePart; }

// Unlike its neighbours, this one refuses a null description by throwing, which is why it is not
// noexcept.
std::size_t CheckedPrivateSize(Device&, const void* args)
{
    RequireArgument(args != nullptr);
    return kHandlePart;
}

// A null description or a null token pointer gives 0 instead of an exception. pTokens is read only
// after the description is known to exist.
std::size_t ShaderPrivateSize(Device&, const void* args) noexcept
{
    const auto* fields = static_cast<const pd::D3D12DDIARG_CREATESHADER_FIELDS*>(args);
    return fields != nullptr && fields->pTokens != nullptr ? kHandlePart : 0;
}

std::size_t ShaderPrivateSizeWithArgs(Device&, const void* args) noexcept { return args != nullptr ? kHandlePart : 0; }

std::size_t VideoOnlyPrivateSize(Device&, const void*) noexcept { return 0; }

void CreateElementLayout(Device& device, const void* args, pd::D3D12DDI_HELEMENTLAYOUT handle)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const pd::D3D12DDIARG_CREATEELEMENTLAYOUT*>(args);
    // The layout is constructed with the DDI's element count even if a pending request then
    // supplies the elements; the count that goes with those is handed to the encoder separately.
    ElementLayout& layout = CreateInHandle<ElementLayout>(handle.pDrvPrivate, create.NumElements, handle.pDrvPrivate);
    try {
        // A pending request of this thread takes the place of the DDI's elements.
        ConvertedElementLayout request;
        // When a request is taken, pVertexElements is neither checked nor read. The request is a
        // local of the try block, so its elements last only until the encoding is done.
        if (TakeElementLayoutRequest(&device, request)) {
            EncodeElementLayout(layout, request.elements.get(), request.count);
        } else {
            // An empty layout may come without an array: 0 elements and a null pointer pass, while
            // 3 elements and a null pointer throw, and the catch below removes the layout again.
            RequireArgument(create.NumElements == 0 || create.pVertexElements != nullptr);
            EncodeElementLayout(layout, create.pVertexElements, create.NumElements);
        }
    } catch (...) {
        DestroyInHandle<ElementLayout>(handle.pDrvPrivate);
        throw;
    }
}

void DestroyElementLayout(Device&, pd::D3D12DDI_HELEMENTLAYOUT handle)
{
    DestroyInHandle<ElementLayout>(handle.pDrvPrivate);
}

void CreateBlendState(Device&, const void* args, pd::D3D12DDI_HBLENDSTATE handle)
{
    CreateStateObject<BlendState>(handle.pDrvPrivate, args, [&](BlendState& state) {
        EncodeBlendState(state, *static_cast<const pd::D3D12DDI_BLEND_DESC*>(args));
    });
}

void CreateBlendState0002(Device&, const void* args, pd::D3D12DDI_HBLENDSTATE handle)
{
    CreateStateObject<BlendState>(handle.pDrvPrivate, args, [&](BlendState& state) {
        // The older description lacks the last two words; the three bytes behind each write mask are not
        // the application's and are cleared.
        pd::D3D12DDI_BLEND_DESC description{};
        // The description starts out zeroed and only the older, shorter size is copied over it, so
        // the words that the older form lacks reach the encoder as 0.
        std::memcpy(&description, args, pd::kBlendDescSize0002);
        for (pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target : description.RenderTarget) {
            // Keeps the low byte only: 0xCDCDCD0F becomes 0x0F. The edit is made on the local
            // copy, as args is const.
            target.RenderTargetWriteMask &= 0xFF;
        }
        EncodeBlendState(state, description);
    });
}

void DestroyBlendState(Device&, pd::D3D12DDI_HBLENDSTATE handle) { DestroyInHandle<BlendState>(handle.pDrvPrivate); }

void CreateDepthStencilState(Device&, const void* args, pd::D3D12DDI_HDEPTHSTENCILSTATE handle)
{
    CreateDepthStencil(args, handle, pd::kDepthStencilDescSize);
}

void CreateDepthStencilState000A(Device&, const void* args, pd::D3D12DDI_HDEPTHSTENCILSTATE handle)
{
    CreateDepthStencil(args, handle, pd::kDepthStencilDescSize000A);
}

void CreateDepthStencilState0002(Device&, const void* args, pd::D3D12DDI_HDEPTHSTENCILSTATE handle)
{
    CreateDepthStencil(args, handle, pd::kDepthStencilDescSize0002);
}

void DestroyDepthStencilState(Device&, pd::D3D12DDI_HDEPTHSTENCILSTATE handle)
{
    DestroyInHandle<DepthStencilState>(handle.pDrvPrivate);
}

void CreateRasterizerState(Device&, const void* args, pd::D3D12DDI_HRASTERIZERSTATE handle)
{
    CreateStateObject<RasterizerState>(handle.pDrvPrivate, args,
                                       [&](RasterizerState& state) {
                                           EncodeRasterizerState(state,
                                                                 *static_cast<const pd::D3D12DDI_RASTERIZER_DESC*>(args));
                                       });
}

void DestroyRasterizerState(Device&, pd::D3D12DDI_HRASTERIZERSTATE handle)
{
    DestroyInHandle<RasterizerState>(handle.pDrvPrivate);
}

}  // namespace VANTO::ddi
