/*
 * Walks a batch in one loop, with the current address in a variable and a stack of frames for
 * second-level batches. Cursor checks that each address lies in an allocation and reads the
 * dwords, Runs optionally keeps them raw, and WalkedRanges catches a chain that returns to code
 * already run. The flow of each packet's table row decides where the walk goes next. An error
 * throws, so a caller never gets a partial stream. Format and Dump turn a finished stream into
 * text.
 */
#include "platform/runtime/CommandStreamReader.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>

namespace platform::runtime {

namespace {

using VANTO::PacketFlow;
using VANTO::PacketInfo;

std::string Hex64(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

std::string Hex32(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, v);
    return text;
}

// DW1 bits 31:2 and DW2 bits 15:0 hold the 48-bit target; bits 1:0 of DW1 belong to the packet.
std::uint64_t JumpTarget(const std::vector<std::uint32_t>& dwords)
{
    // Needs at least three dwords. DW1 0x00001003 and DW2 0x00000001 combine to 0x100001000 before
    // Canonical is applied.
    const std::uint64_t address = (dwords[1] & ~3u) | (std::uint64_t{dwords[2] & 0xFFFFu} << 32);
    return GpuAddressSpace::Canonical(address);
}

// The stretches of one batch (or one second-level batch) walked so far, start -> end.
class WalkedRanges {
public:
    void Close(std::uint64_t start, std::uint64_t end)
    {
        // A new start begins with end 0, so max sets it; a start closed again keeps the farther
        // end.
        std::uint64_t& e = ranges_[start];
        e = std::max(e, end);
    }
    bool Holds(std::uint64_t address) const
    {
        // Looks at the nearest start at or below the address. The end is exclusive: with 0x1000 ->
        // 0x1040, 0x103C is held and 0x1040 is not.
        auto it = ranges_.upper_bound(address);
        if (it == ranges_.begin()) {
            return false;
        }
        --it;
        return address < it->second;
    }

private:
    std::map<std::uint64_t, std::uint64_t> ranges_;
};

// Each frame has its own walked ranges, so calling the same second-level batch twice is no loop.
// The outermost frame's returnAddress is not used, since its batch end finishes the walk.
struct Frame {
    std::uint64_t returnAddress = 0;
    std::uint64_t rangeStart = 0;
    WalkedRanges walked;
};

// Reads through the memory in windows, one lookup per allocation rather than per dword.
class Cursor {
public:
    explicit Cursor(const FakeKernelDriver& memory) : memory_(memory) {}

    // Bytes readable from `address` to the end of its allocation; throws when there is none.
    std::uint64_t Available(std::uint64_t address)
    {
        if (address < start_ || address - start_ >= view_.bytesToEnd) {
            // Reaching exactly the end of a live window means the walk ran off the allocation.
            // Jumped empties the window, so a jump to that same address is resolved afresh instead
            // of being reported here.
            if (view_.bytesToEnd != 0 && address == start_ + view_.bytesToEnd) {
                throw CommandStreamError("command stream runs past the end of its allocation at " + Hex64(address) +
                                         " without a batch end");
            }
            const auto view = memory_.Resolve(address);
            if (!view) {
                throw CommandStreamError("command stream reaches " + Hex64(address) +
                                         ", which lies outside every allocation");
            }
            // The window begins at the address asked for, not at the start of the allocation, so a
            // lower address needs a new lookup.
            start_ = address;
            view_ = *view;
        }
        return view_.bytesToEnd - (address - start_);
    }

    // After a jump: the next address is not a continuation of this window.
    void Jumped() { view_ = GpuView{}; }

    // Call Available for this address first and stay within the bytes it returned: the copy from
    // host memory has no bounds check of its own.
    void Read(std::uint64_t address, std::uint32_t* out, std::uint32_t dwords)
    {
        if (view_.host != nullptr) {
            std::memcpy(out, view_.host + (address - start_), dwords * 4u);
        } else {
            memory_.ReadGpu(address, out, dwords * 4u);
        }
    }

private:
    const FakeKernelDriver& memory_;
    std::uint64_t start_ = 0;
    GpuView view_{};
};

// The dwords a walk read, one run per stretch between jumps.
class Runs {
public:
    // A null pointer turns recording off. Otherwise the first Jump opens a run, so Add always has
    // a last run to append to.
    Runs(std::vector<DwordRun>* runs, std::uint64_t start) : runs_(runs) { Jump(start); }
    void Add(const std::uint32_t* dwords, std::uint32_t count)
    {
        if (runs_ != nullptr) {
            runs_->back().dwords.insert(runs_->back().dwords.end(), dwords, dwords + count);
        }
    }
    void Jump(std::uint64_t to)
    {
        if (runs_ != nullptr) {
            runs_->push_back({to, {}});
        }
    }

private:
    std::vector<DwordRun>* runs_;
};

// Marks that the first run's end has not been found yet; index 0 could not serve, since it is a
// valid packet.
constexpr std::size_t kNoRunEnd = static_cast<std::size_t>(-1);

}  // namespace

std::vector<std::string_view> DecodedStream::Names() const
{
    std::vector<std::string_view> names;
    names.reserve(packets.size());
    for (const DecodedPacket& p : packets) {
        names.push_back(p.Name());
    }
    return names;
}

DecodedStream CommandStreamReader::Decode(std::uint64_t batchAddress, bool keepRuns) const
{
    DecodedStream stream;
    stream.start = batchAddress;
    stream.firstRunEnd = kNoRunEnd;
    Cursor cursor(memory_);
    Runs runs(keepRuns ? &stream.runs : nullptr, batchAddress);
    std::vector<Frame> frames(1);
    frames[0].rangeStart = batchAddress;
    std::uint64_t at = batchAddress;
    std::uint64_t walkedDwords = 0;

    for (;;) {
        // Counts the header or zero dword here and the rest of a packet after it is read: a
        // 5-dword packet adds 1 and then 4. Long stretches of zeros therefore reach the limit too.
        if (++walkedDwords > kMaxDwords) {
            throw CommandStreamError("command stream from " + Hex64(batchAddress) + " has no batch end within " +
                                     std::to_string(kMaxDwords) + " dwords");
        }
        const std::uint64_t available = cursor.Available(at);
        if (available < 4) {
            throw CommandStreamError("command stream runs past the end of its allocation at " + Hex64(at));
        }
        std::uint32_t header;
        cursor.Read(at, &header, 1);
        if (header == 0) {
            ++stream.noOpDwords;
            // Skipped dwords still go into the run, because a run gives only its first address and
            // the position of every later dword follows from its index.
            runs.Add(&header, 1);
            at += 4;
            continue;
        }
        const PacketInfo* info = VANTO::FindPacket(header);
        if (info == nullptr) {
            throw CommandStreamError("unknown packet header " + Hex32(header) + " at " + Hex64(at));
        }
        const std::uint32_t dwords = VANTO::PacketDwords(*info, header);
        // Its fields would be read from the packets behind it.
        if (dwords < VANTO::MinPacketDwords(*info)) {
            throw CommandStreamError("malformed packet: " + std::string(info->name) + " (header " + Hex32(header) +
                                     ") at " + Hex64(at) + " is " + std::to_string(dwords) +
                                     " dwords long, its fields take " +
                                     std::to_string(VANTO::MinPacketDwords(*info)));
        }
        // Widened to 64 bits so that a huge length cannot wrap, and checked before the resize and
        // the read, which both rely on it.
        if (std::uint64_t{dwords} * 4 > available) {
            throw CommandStreamError(std::string(info->name) + " packet (header " + Hex32(header) + ", " +
                                     std::to_string(dwords) + " dwords) at " + Hex64(at) +
                                     " runs past the end of its allocation, " + std::to_string(available / 4) +
                                     " dwords before it");
        }
        DecodedPacket& packet = stream.packets.emplace_back();
        packet.address = at;
        packet.info = info;
        packet.dwords.resize(dwords);
        cursor.Read(at, packet.dwords.data(), dwords);
        runs.Add(packet.dwords.data(), dwords);
        walkedDwords += dwords - 1;
        const std::uint64_t next = at + 4ull * dwords;
        // Index of the packet that ends the outermost batch's first stretch. A call does not end
        // it, and packets of second-level batches run before that point count towards the index.
        if (stream.firstRunEnd == kNoRunEnd && frames.size() == 1 &&
            (info->flow == PacketFlow::Chain || info->flow == PacketFlow::End)) {
            stream.firstRunEnd = stream.packets.size() - 1;
        }

        Frame& frame = frames.back();
        switch (info->flow) {
        case PacketFlow::Next:
            at = next;
            break;
        case PacketFlow::Chain: {
            const std::uint64_t target = JumpTarget(packet.dwords);
            // Closed before the test, so the stretch just run, chain packet included, counts as
            // walked. A batch at 0x1000 whose 3-dword chain packet sits at 0x1020 closes 0x1000 to
            // 0x102C, and a jump back to 0x1000 throws.
            frame.walked.Close(frame.rangeStart, next);
            if (frame.walked.Holds(target)) {
                throw CommandStreamError("batch chain loops back: " + std::string(info->name) + " at " + Hex64(at) +
                                         " jumps to " + Hex64(target) + ", which this batch already ran");
            }
            // The frame stays the same across a chain, so a batch end in the chained chunk still
            // returns to the original caller.
            frame.rangeStart = target;
            at = target;
            cursor.Jumped();
            runs.Jump(at);
            break;
        }
        case PacketFlow::Call: {
            // The outermost batch is a frame too: with a limit of 2, calls pass at one and two
            // frames and throw at three.
            if (frames.size() > kMaxCallDepth) {
                throw CommandStreamError("second-level batches nest deeper than " + std::to_string(kMaxCallDepth) +
                                         " at " + Hex64(at));
            }
            const std::uint64_t target = JumpTarget(packet.dwords);
            frame.walked.Close(frame.rangeStart, next);
            // Adding a frame may move the others, so the frame reference must not be used after
            // this.
            Frame& callee = frames.emplace_back();
            callee.returnAddress = next;
            callee.rangeStart = target;
            at = target;
            cursor.Jumped();
            runs.Jump(at);
            break;
        }
        case PacketFlow::End:
            if (frames.size() == 1) {
                return stream;
            }
            // Read before pop_back destroys the frame. The caller then starts a new stretch here,
            // as its earlier one was closed at the call.
            at = frame.returnAddress;
            frames.pop_back();
            frames.back().rangeStart = at;
            cursor.Jumped();
            runs.Jump(at);
            break;
        }
    }
}

std::string CommandStreamReader::Format(const DecodedStream& stream)
{
    constexpr std::size_t kShown = 8;
    std::string text;
    char line[64];
    for (const DecodedPacket& p : stream.packets) {
        // The name's length is passed explicitly because a string_view need not end in a zero. A
        // name too long for the buffer is cut off.
        std::snprintf(line, sizeof line, "%016" PRIx64 "  %-22.*s", p.address, static_cast<int>(p.Name().size()),
                      p.Name().data());
        text += line;
        for (std::size_t i = 0; i < p.dwords.size() && i < kShown; ++i) {
            std::snprintf(line, sizeof line, " %08" PRIx32, p.dwords[i]);
            text += line;
        }
        // A 10-dword packet shows its first 8 dwords and then "... (10 dwords)".
        if (p.dwords.size() > kShown) {
            text += " ... (" + std::to_string(p.dwords.size()) + " dwords)";
        }
        text += '\n';
    }
    text += std::to_string(stream.packets.size()) + " packets, " + std::to_string(stream.noOpDwords) +
            " no-op dwords\n";
    return text;
}

// A stream from Read holds no runs and gives just the @start line; use Walk for a full dump.
std::string CommandStreamReader::Dump(const DecodedStream& stream)
{
    std::string text = "@start " + Hex64(stream.start) + "\n";
    char word[12];
    for (const DwordRun& run : stream.runs) {
        if (run.dwords.empty()) {
            continue;
        }
        text += Hex64(run.address) + ":";
        for (std::uint32_t dword : run.dwords) {
            std::snprintf(word, sizeof word, " %08" PRIx32, dword);
            text += word;
        }
        text += '\n';
    }
    return text;
}

}  // namespace platform::runtime
