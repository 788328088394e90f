/*
 * Keeps one process-wide set of blit pairs, built on the first call.
 */
#include "commands/TransferPairs.h"

namespace VANTO {

TransferPairs& ListTransferPairs()
{
    static TransferPairs pairs;
    return pairs;
}

}  // namespace VANTO
