// What the barriers of one ResourceBarrier call (or one flush of pending transitions) have written so
// far, so that the call writes each cache operation once. Cleared when the call ends.
#pragma once

namespace VANTO {

struct BarrierFlushRecord {
    bool invalidationDone = false;
    bool fullFlushDone = false;
    // The kinds of write the last write flush covered.
    bool renderTargetCovered = false;
    bool uavCovered = false;
    bool depthCovered = false;
    bool uavFlushDone = false;
    bool copySourceMark = false;
    bool vertexInvalidationDone = false;
    bool accelerationStructureMark = false;

    void Clear() { *this = BarrierFlushRecord{}; }
};

}  // namespace VANTO
