#include "blit/BlitKernelTable.h"

#include "kernels/Placeholders.h"

#include <cstddef>

namespace VANTO {

namespace {

using namespace BlitDispatch;

struct Row {
    std::uint32_t id;
    BlitKernelRecord record;
};

// The code is placeholder data of the kernel's size (src/kernels); width and start register are the
// kernel's own.
constexpr Row Kernel(std::uint32_t id, std::uint32_t width, const kernels::PlaceholderBlob& code,
                     std::uint32_t grfStart)
{
    return {id, {width, code.data, code.size, grfStart}};
}

// A record with its dispatch width and nothing else.
constexpr Row Empty(std::uint32_t id, std::uint32_t width) { return {id, {width, nullptr, 0, 0}}; }

using namespace kernels;

constexpr Row kRows[] = {
    Empty(0, Simd8),
    Kernel(1, Simd16, BlitKernel001, 2),
    Empty(2, Simd32),
    Kernel(3, Simd8, BlitKernel003, 4),
    Kernel(4, Simd16, BlitKernel004, 2),
    Kernel(6, Simd32, BlitKernel006, 11),
    Empty(7, Simd8),
    Kernel(8, Simd16, BlitKernel008, 6),
    Empty(9, Simd32),
    Kernel(10, Simd8, BlitKernel010, 4),
    Kernel(11, Simd16, BlitKernel011, 6),
    Kernel(13, Simd32, BlitKernel013, 11),
    Kernel(17, Simd8, BlitKernel017, 4),
    Kernel(18, Simd16, BlitKernel018, 6),
    Kernel(20, Simd32, BlitKernel020, 11),
    Kernel(21, Simd8, BlitKernel021, 4),
    Kernel(22, Simd16, BlitKernel022, 6),
    Kernel(24, Simd32, BlitKernel024, 11),
    Kernel(25, Simd8, BlitKernel025, 4),
    Kernel(26, Simd16, BlitKernel026, 11),
    Kernel(28, Simd32, BlitKernel028, 6),
    Kernel(29, Simd8, BlitKernel029, 4),
    Kernel(30, Simd16, BlitKernel030, 0),
    Kernel(32, Simd32, BlitKernel032, 6),
    Kernel(33, Simd8, BlitKernel033, 4),
    Kernel(34, Simd16, BlitKernel034, 6),
    Kernel(35, Simd32, BlitKernel035, 11),
    Kernel(36, Simd8, BlitKernel036, 4),
    Kernel(37, Simd16, BlitKernel037, 6),
    Kernel(39, Simd32, BlitKernel039, 11),
    Kernel(40, Simd8, BlitKernel040, 4),
    Kernel(41, Simd16, BlitKernel041, 6),
    Kernel(43, Simd32, BlitKernel043, 11),
    Kernel(44, Simd8, BlitKernel044, 4),
    Kernel(45, Simd16, BlitKernel045, 6),
    Kernel(47, Simd32, BlitKernel047, 11),
    Kernel(48, Simd8, BlitKernel048, 4),
    Kernel(49, Simd16, BlitKernel049, 6),
    Kernel(51, Simd32, BlitKernel051, 11),
    Kernel(52, Simd8, BlitKernel052, 4),
    Kernel(53, Simd16, BlitKernel053, 6),
    Kernel(55, Simd32, BlitKernel055, 11),
    Kernel(56, Simd8, BlitKernel056, 4),
    Kernel(57, Simd16, BlitKernel057, 6),
    Kernel(59, Simd32, BlitKernel059, 11),
    Kernel(60, Simd8, BlitKernel060, 4),
    Kernel(61, Simd16, BlitKernel061, 6),
    Kernel(63, Simd32, BlitKernel063, 11),
    Kernel(64, Simd8, BlitKernel064, 4),
    Kernel(65, Simd16, BlitKernel065, 6),
    Empty(67, Simd32),
    Kernel(68, Simd8, BlitKernel068, 4),
    Kernel(69, Simd16, BlitKernel069, 6),
    Kernel(71, Simd32, BlitKernel071, 11),
    Kernel(72, Simd8, BlitKernel072, 4),
    Kernel(73, Simd16, BlitKernel073, 6),
    Kernel(75, Simd32, BlitKernel075, 11),
    Kernel(76, Simd8, BlitKernel076, 4),
    Kernel(77, Simd16, BlitKernel077, 6),
    Kernel(79, Simd32, BlitKernel079, 11),
    Kernel(80, Simd8, BlitKernel080, 4),
    Kernel(81, Simd16, BlitKernel081, 6),
    Empty(83, Simd32),
    Kernel(84, Simd8, BlitKernel084, 4),
    Kernel(85, Simd16, BlitKernel085, 6),
    Kernel(87, Simd32, BlitKernel087, 11),
    Kernel(88, Simd8, BlitKernel088, 4),
    Kernel(89, Simd16, BlitKernel089, 6),
    Kernel(91, Simd32, BlitKernel091, 11),
    Kernel(92, Simd8, BlitKernel092, 4),
    Kernel(93, Simd16, BlitKernel093, 6),
    Kernel(95, Simd32, BlitKernel095, 11),
    Kernel(96, Simd8, BlitKernel096, 4),
    Kernel(97, Simd16, BlitKernel097, 6),
    Kernel(99, Simd32, BlitKernel099, 11),
    Kernel(100, Simd8, BlitKernel100, 4),
    Kernel(101, Simd16, BlitKernel101, 6),
    Kernel(103, Simd32, BlitKernel103, 11),
    Kernel(104, Simd8, BlitKernel104, 4),
    Kernel(105, Simd16, BlitKernel105, 6),
    Kernel(107, Simd32, BlitKernel107, 11),
    Kernel(108, Simd8, BlitKernel108, 4),
    Kernel(109, Simd16, BlitKernel109, 6),
    Kernel(111, Simd32, BlitKernel111, 11),
    Kernel(112, Simd8, BlitKernel112, 4),
    Kernel(113, Simd16, BlitKernel113, 6),
    Empty(115, Simd32),
    Kernel(116, Simd8, BlitKernel116, 4),
    Kernel(117, Simd16, BlitKernel117, 6),
    Kernel(119, Simd32, BlitKernel119, 11),
    Kernel(120, Simd8, BlitKernel120, 4),
    Kernel(121, Simd16, BlitKernel121, 6),
    Kernel(123, Simd32, BlitKernel123, 11),
    Kernel(124, Simd8, BlitKernel124, 4),
    Kernel(125, Simd16, BlitKernel125, 6),
    Kernel(127, Simd32, BlitKernel127, 11),
    Kernel(128, Simd8, BlitKernel128, 4),
    Kernel(129, Simd16, BlitKernel129, 6),
    Empty(131, Simd32),
    Kernel(132, Simd8, BlitKernel132, 4),
    Kernel(133, Simd16, BlitKernel133, 6),
    Empty(135, Simd32),
    Kernel(136, Simd8, BlitKernel136, 4),
    Kernel(137, Simd16, BlitKernel137, 6),
    Empty(139, Simd32),
    Kernel(140, Simd8, BlitKernel140, 4),
    Kernel(141, Simd16, BlitKernel141, 6),
    Empty(143, Simd32),
    Kernel(144, Simd8, BlitKernel144, 4),
    Kernel(145, Simd16, BlitKernel145, 6),
    Empty(147, Simd32),
    Kernel(148, Simd8, BlitKernel148, 4),
    Kernel(149, Simd16, BlitKernel149, 6),
    Empty(151, Simd32),
    Kernel(152, Simd8, BlitKernel152, 4),
    Kernel(153, Simd16, BlitKernel153, 6),
    Empty(155, Simd32),
    Kernel(156, Simd8, BlitKernel156, 4),
    Kernel(157, Simd16, BlitKernel157, 6),
    Empty(159, Simd32),
    Kernel(160, Simd8, BlitKernel160, 4),
    Kernel(161, Simd16, BlitKernel161, 6),
    Empty(163, Simd32),
    Kernel(164, Simd8, BlitKernel164, 4),
    Kernel(165, Simd16, BlitKernel165, 6),
    Kernel(167, Simd32, BlitKernel167, 11),
    Kernel(168, Simd8, BlitKernel168, 4),
    Kernel(169, Simd16, BlitKernel169, 6),
    Kernel(171, Simd32, BlitKernel171, 11),
    Kernel(172, Simd8, BlitKernel172, 4),
    Kernel(173, Simd16, BlitKernel173, 6),
    Kernel(175, Simd32, BlitKernel175, 11),
    Kernel(176, Simd8, BlitKernel176, 4),
    Kernel(177, Simd16, BlitKernel177, 6),
    Kernel(179, Simd32, BlitKernel179, 11),
    Kernel(180, Simd8, BlitKernel180, 4),
    Kernel(181, Simd16, BlitKernel181, 6),
    Kernel(183, Simd32, BlitKernel183, 11),
    Kernel(184, Simd8, BlitKernel184, 4),
    Kernel(185, Simd16, BlitKernel185, 6),
    Kernel(187, Simd32, BlitKernel187, 11),
    Kernel(188, Simd8, BlitKernel188, 4),
    Kernel(189, Simd16, BlitKernel189, 6),
    Kernel(191, Simd32, BlitKernel191, 11),
    Kernel(192, Simd8, BlitKernel192, 4),
    Kernel(193, Simd16, BlitKernel193, 6),
    Kernel(195, Simd32, BlitKernel195, 11),
    Kernel(196, Simd8, BlitKernel196, 4),
    Kernel(197, Simd16, BlitKernel197, 6),
    Kernel(199, Simd32, BlitKernel199, 11),
    Kernel(200, Simd8, BlitKernel200, 4),
    Kernel(201, Simd16, BlitKernel201, 6),
    Kernel(203, Simd32, BlitKernel203, 11),
    Kernel(204, Simd8, BlitKernel204, 4),
    Kernel(205, Simd16, BlitKernel205, 6),
    Kernel(207, Simd32, BlitKernel207, 11),
    Kernel(208, Simd8, BlitKernel208, 4),
    Kernel(209, Simd16, BlitKernel209, 6),
    Kernel(211, Simd32, BlitKernel211, 11),
    Kernel(212, Simd8, BlitKernel212, 4),
    Kernel(213, Simd16, BlitKernel213, 6),
    Kernel(215, Simd32, BlitKernel215, 11),
    Kernel(222, Simd8, BlitKernel222, 4),
    Kernel(223, Simd16, BlitKernel223, 6),
    Kernel(225, Simd32, BlitKernel225, 11),
    Kernel(226, Simd8, BlitKernel226, 4),
    Kernel(227, Simd16, BlitKernel227, 6),
    Kernel(229, Simd32, BlitKernel229, 11),
    Kernel(230, Simd8, BlitKernel230, 4),
    Kernel(231, Simd16, BlitKernel231, 11),
    Kernel(232, Simd32, BlitKernel232, 6),
    Kernel(332, Simd8, BlitKernel332, 4),
    Kernel(333, Simd16, BlitKernel333, 6),
    Kernel(334, Simd32, BlitKernel334, 11),
    Kernel(335, Simd8, BlitKernel335, 8),
    Kernel(336, Simd16, BlitKernel336, 14),
    Kernel(337, Simd32, BlitKernel337, 27),
    Kernel(338, Simd8, BlitKernel338, 4),
    Kernel(339, Simd16, BlitKernel339, 6),
    Kernel(340, Simd32, BlitKernel340, 11),
    Kernel(341, Simd8, BlitKernel341, 4),
    Kernel(342, Simd16, BlitKernel342, 6),
    Kernel(343, Simd32, BlitKernel343, 11),
    Kernel(344, Simd8, BlitKernel344, 4),
    Kernel(345, Simd16, BlitKernel345, 6),
    Kernel(346, Simd32, BlitKernel346, 11),
    Kernel(347, Simd8, BlitKernel347, 2),
    Kernel(348, Simd16, BlitKernel348, 2),
    Kernel(349, Simd32, BlitKernel349, 3),
    Kernel(350, Simd8, BlitKernel350, 2),
    Kernel(351, Simd16, BlitKernel351, 2),
    Kernel(352, Simd32, BlitKernel352, 3),
    Kernel(353, Simd8, BlitKernel353, 4),
    Kernel(354, Simd16, BlitKernel354, 6),
    Kernel(355, Simd32, BlitKernel355, 11),
    Kernel(356, Simd8, BlitKernel356, 4),
    Kernel(357, Simd16, BlitKernel357, 6),
    Kernel(358, Simd32, BlitKernel358, 11),
    Kernel(359, Simd8, BlitKernel359, 4),
    Kernel(360, Simd16, BlitKernel360, 6),
    Kernel(361, Simd32, BlitKernel361, 11),
};
static_assert(std::size(kRows) == 201);

constexpr BlitKernelTableArray MakeTable()
{
    BlitKernelTableArray table{};
    for (const Row& row : kRows) {
        if (row.id >= kBlitKernelCount || table[row.id] != nullptr) {
            throw "kernel id out of range or listed twice";
        }
        table[row.id] = &row.record;
    }
    return table;
}

constexpr std::uint32_t TotalCodeBytes()
{
    std::uint32_t total = 0;
    for (const Row& row : kRows) {
        total += row.record.codeSize;
    }
    return total;
}
static_assert(TotalCodeBytes() == 268800);

constexpr BlitKernelTableArray kTable = MakeTable();

}  // namespace

const BlitKernelTableArray& BlitKernelTable() { return kTable; }

const BlitKernelRecord* FindBlitKernel(std::uint32_t kernelId)
{
    return kernelId < kBlitKernelCount ? kTable[kernelId] : nullptr;
}

std::uint32_t BlitKernelCodeSize(std::uint32_t kernelId)
{
    const BlitKernelRecord* record = FindBlitKernel(kernelId);
    return record != nullptr ? record->codeSize : 0;
}

}  // namespace VANTO
