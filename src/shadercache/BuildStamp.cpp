#include "shadercache/BuildStamp.h"

namespace ShaderCache {

const BuildStamp& RunningBuildStamp()
{
    // __DATE__ is "Mmm dd yyyy" (a day below 10 padded with a space), __TIME__ "hh:mm:ss".
    static const BuildStamp stamp = [] {
        constexpr char date[] = __DATE__;
        constexpr char time[] = __TIME__;
        const char text[15] = {date[0], date[1], date[2], date[4] == ' ' ? '0' : date[4], date[5],
                               date[7], date[8], date[9], date[10],
                               time[0], time[1], time[3], time[4], time[6], time[7]};
        BuildStamp s{};
        for (std::size_t i = 0; i < s.size(); ++i) {
            s[i] = static_cast<std::uint8_t>(text[i]);
        }
        return s;
    }();
    return stamp;
}

}  // namespace ShaderCache
