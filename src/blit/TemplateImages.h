// Building blocks of the blit templates, evaluated at compile time: packets with the default
// contents every template shares, and the layout of packets at their byte offsets. A packet whose
// header has no row in the packet table, or whose length disagrees with its row, does not compile;
// neither does a template whose packets overlap, leave its size, or (for command templates) leave a
// gap.
#pragma once

#include "commands/PacketTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace VANTO::blit_images {

inline constexpr std::size_t kMaxImageDwords = 104;

// A run of dwords: one packet, several, or a block of state.
struct Image {
    std::uint32_t dw[kMaxImageDwords] = {};
    std::uint32_t count = 0;
};

constexpr Image Dwords(std::initializer_list<std::uint32_t> values)
{
    if (values.size() > kMaxImageDwords) {
        throw "image too long";
    }
    Image image;
    for (const std::uint32_t v : values) {
        image.dw[image.count++] = v;
    }
    return image;
}

constexpr Image operator+(const Image& a, const Image& b)
{
    if (a.count + b.count > kMaxImageDwords) {
        throw "image too long";
    }
    Image image = a;
    for (std::uint32_t i = 0; i < b.count; ++i) {
        image.dw[image.count++] = b.dw[i];
    }
    return image;
}

// Rows are compared by value: a sanitizing compiler cannot fold a table pointer's test against null.
constexpr Image Packet(std::initializer_list<std::uint32_t> dwords)
{
    const Image image = Dwords(dwords);
    for (const PacketInfo& row : kPacketTable) {
        if (Matches(row, image.dw[0])) {
            if (PacketDwords(row, image.dw[0]) != image.count) {
                throw "packet of another length than its header says";
            }
            return image;
        }
    }
    throw "packet without a row";
}

// ---- Packets as every template has them unless it says otherwise ----

constexpr Image PipeControl(std::uint32_t flags, std::uint32_t immediateLow = 0)
{
    return Packet({0x7A000004, flags, 0, 0, immediateLow, 0});
}
constexpr Image VfStatistics(bool on = false) { return Packet({0x680B0000u | (on ? 1u : 0u)}); }
constexpr Image IdentificationNoop() { return Packet({0x00412345}); }

// Element 3 differs from the others in its last component; the three-element form drops it.
constexpr Image VertexElements(unsigned count)
{
    if (count == 4) {
        return Packet({0x78090007, 0x2000000, 0x22220000, 0x2000000, 0x11110000, 0x2000000, 0x11110000, 0x2000010,
                       0x11110000});
    }
    return Packet({0x78090005, 0x2000000, 0x22220000, 0x2000000, 0x11110000, 0x2000000, 0x11110000});
}
constexpr Image VfInstancing(std::uint32_t element) { return Packet({0x78490001, element, 0}); }

constexpr Image Constants(std::uint32_t header) { return Packet({header, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }

// Every geometry stage off: VS, HS, TE, DS, GS and stream-out with their constant buffers (396 bytes).
constexpr Image PipelineBlock()
{
    return Packet({0x78100007, 0, 0, 0, 0, 0, 0x800, 0, 0x210000}) + Constants(0x78150009) +
           Packet({0x784A0000, 0}) + Packet({0x78550003, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}) +
           Packet({0x781B0007, 0, 0, 0, 0, 0, 0, 0, 0}) + Constants(0x78190009) +
           Packet({0x781C0002, 0, 0x427C0000, 0x42800000}) +   // tessellation factors 63.0 and 64.0
           Packet({0x781D0009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + Constants(0x781A0009) +
           Packet({0x78110008, 0, 0, 0, 0, 0, 0x20000, 8, 0, 0}) + Constants(0x78160009) +
           Packet({0x781E0003, 0, 0, 0, 0});
}

constexpr Image WmDepthStencil() { return Packet({0x784E0002, 0, 0, 0}); }
constexpr Image SampleMask() { return Packet({0x78180000, 0xFFFF}); }
constexpr Image PsBlend() { return Packet({0x784D0000, 0x41084280}); }
constexpr Image Raster() { return Packet({0x78500003, 0x210000, 0, 0, 0}); }
constexpr Image Clip() { return Packet({0x78120002, 0x40000, 0x40000201, 0x3FFEF}); }
constexpr Image StripsFans() { return Packet({0x78130002, 0, 0x20000, 0x2004808}); }
constexpr Image SetupBackend(std::uint32_t constantInterpolation, std::uint32_t dw1 = 0x800820)
{
    return Packet({0x781F0004, dw1, 0, constantInterpolation, 0xFFFFFFFF, 0xFFFFFFFF});
}
constexpr Image SetupBackendSwizzle()
{
    return Packet({0x78510009, 0x10000, 0x30002, 0x50004, 0x70006, 0x90008, 0xB000A, 0xD000C, 0xF000E, 0, 0});
}
constexpr Image Windower(std::uint32_t value = 0x280) { return Packet({0x78140000, value}); }
constexpr Image PsExtra(std::uint32_t value = 0x80000100) { return Packet({0x784F0000, value}); }
constexpr Image PsConstants() { return Constants(0x78170009); }
// Kernel start pointer, DW4, DW5 and the second and third kernels stay 0 for the encoders.
constexpr Image PixelShader(std::uint32_t dw3, std::uint32_t dw6, std::uint32_t dw7)
{
    return Packet({0x7820000A, 0, 0, dw3, 0, 0, dw6, dw7, 0, 0, 0, 0});
}
constexpr Image DepthBuffer() { return Packet({0x78050006, 0xE0040000, 0, 0, 0, 0, 0, 0}); }
constexpr Image StencilBuffer() { return Packet({0x78060003, 0, 0, 0, 0}); }
constexpr Image HierDepthBuffer() { return Packet({0x78070003, 0, 0, 0, 0}); }
// Depth clear value 0; the second dword is the clear-value-valid bit.
constexpr Image ClearParams(std::uint32_t valid = 1) { return Packet({0x78040001, 0, valid}); }
constexpr Image Multisample() { return Packet({0x780D0000, 0}); }

// The five dynamic-state pointers (40 bytes); blend and colour-calc carry their valid bit.
constexpr Image StatePointers()
{
    return Packet({0x780F0000, 0}) + Packet({0x78210000, 0}) + Packet({0x78230000, 0}) + Packet({0x78240000, 1}) +
           Packet({0x780E0000, 1});
}

constexpr Image BindingTablePointers() { return Packet({0x782A0000, 0}); }
constexpr Image RectListTopology() { return Packet({0x784B0000, 0xF}); }
// One vertex buffer: pitch word 0x4020 (32 bytes, address modify) or 0x4010 (16 bytes).
constexpr Image VertexBuffers(std::uint32_t pitchWord, std::uint32_t size) { return Packet({0x78080003, pitchWord, 0, 0, size}); }
// A draw of one instance of `vertices` vertices (0: the encoder sets the count).
constexpr Image Primitive(std::uint32_t vertices) { return Packet({0x7B000005, 0, vertices, 0, 1, 0, 0}); }
constexpr Image HizOp() { return Packet({0x78520003, 0, 0, 0, 0xFFFF}); }
constexpr Image CopyMemMem() { return Packet({0x17000003, 0, 0, 0, 0}); }
// MI_STORE_DATA_IMM of two or six data dwords.
constexpr Image StoreDataImm(unsigned dataDwords)
{
    return dataDwords == 2 ? Packet({0x10000003, 0, 0, 0, 0}) : Packet({0x10000007, 0, 0, 0, 0, 0, 0, 0, 0});
}

// Blitter commands.
constexpr Image FastCopyBlt() { return Packet({0x50800008, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }
// Raster operation 0xCC (copy), 32-bit colour depth.
constexpr Image SrcCopyBlt() { return Packet({0x54C00008, 0x3CC0000, 0, 0, 0, 0, 0, 0, 0, 0}); }
// The blitter's tiling-control register, value 0 until the encoder sets it.
constexpr Image BlitterTilingRegister() { return Packet({0x11000001, 0x22200, 0}); }
constexpr Image BlitterFlush() { return Packet({0x13040003, 0, 0, 0, 0}); }

// ---- Layout ----

struct Placed {
    std::uint32_t offset;   // bytes from the template's start
    Image image;
};

// Writes one part into the template; answers the byte just past it.
template <std::size_t Dwords>
constexpr std::uint32_t Place(std::array<std::uint32_t, Dwords>& out, const Placed& p)
{
    if (p.offset / 4 + p.image.count > Dwords) {
        throw "part leaves the template";
    }
    for (std::uint32_t i = 0; i < p.image.count; ++i) {
        out[p.offset / 4 + i] = p.image.dw[i];
    }
    return p.offset + 4 * p.image.count;
}

// Command templates: packets one after another from offset 0 to the end.
template <std::size_t Bytes>
constexpr std::array<std::uint32_t, Bytes / 4> Commands(std::initializer_list<Placed> parts)
{
    std::array<std::uint32_t, Bytes / 4> out{};
    std::uint32_t end = 0;
    for (const Placed& p : parts) {
        if (p.offset != end) {
            throw "packet not where the previous one ends";
        }
        end = Place(out, p);
    }
    if (end != Bytes) {
        throw "packets do not fill the template";
    }
    return out;
}

// State templates: blocks at their offsets; the bytes between them stay 0.
template <std::size_t Bytes>
constexpr std::array<std::uint32_t, Bytes / 4> State(std::initializer_list<Placed> parts)
{
    std::array<std::uint32_t, Bytes / 4> out{};
    std::uint32_t end = 0;
    for (const Placed& p : parts) {
        if (p.offset % 4 != 0 || p.offset < end) {
            throw "state block overlaps another";
        }
        end = Place(out, p);
    }
    return out;
}

}  // namespace VANTO::blit_images
