// The demo host's command line: "vanto_demo [--dump FILE]".
#include "DemoSteps.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    demo::DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        // A "--dump" without a file name after it fails the second test and ends in the usage
        // text.
        if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            // Steps over the file name; if the option is repeated, the last one counts.
            options.dumpFile = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--dump FILE]\n"
                         "  --dump FILE  writes every submission the demo makes to FILE: a line \"@start 0xADDRESS\",\n"
                         "               then one line per run of dwords the GPU reads, \"0xADDRESS: DWORD DWORD ...\"\n",
                         argv[0]);
            return 2;
        }
    }
    // RunDemo answers 0 or 1, so 2 marks a bad command line.
    return demo::RunDemo(options);
}
