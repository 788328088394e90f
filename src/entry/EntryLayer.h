// What the rest of the driver uses of the entry layer: the adapter, handle lookups, the error routes
// and the entry-body machinery through which DDI implementations are reached.
#pragma once

#include "entry/Adapter.h"
#include "entry/ddi/EntryBody.h"
#include "entry/ddi/ErrorReports.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
