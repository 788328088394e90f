/*
 * Hands out one shared set of lists, created on first use.
 */
#include "mlss/SelectorLists.h"

namespace MLSS {

MlssSelectorLists& GetMlssSelectorLists()
{
    static MlssSelectorLists lists;
    return lists;
}

}  // namespace MLSS
