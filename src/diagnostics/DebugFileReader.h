// A binary reader of a file below the default debug folder (as the platform maps "C:"): constructed,
// it opens "xi.dxbc"; a missing folder or file leaves it without an open file and raises nothing.
// One thread uses a reader at a time.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace VANTO {

class DebugFileReader : public std::ifstream {
public:
    DebugFileReader();
    ~DebugFileReader() override { Close(); }

    // Closes any open file, then opens the folder's "\" name (name as given, folders allowed) for
    // binary reading without locking others out; on failure the fail state is set. Creates nothing.
    void Open(const std::string& name);
    // Closes an open file; a failed close only sets the fail state.
    void Close();
    // False without an open file (out unchanged). Otherwise inserts the rest of the file in front of
    // out's bytes and answers true; a read error ends the read with what was read.
    bool ReadAll(std::vector<char>& out);
};

}  // namespace VANTO
