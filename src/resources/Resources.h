// Heaps and resources as other subsystems use them: the resource with its surfaces and description,
// the heap with its allocation and map count, the extension heap, the queries, and residency.
#pragma once

#include "resources/ExtensionHeap.h"
#include "resources/Heap.h"
#include "resources/Resource.h"
#include "resources/ResourceQueries.h"
#include "resources/memory/Residency.h"
