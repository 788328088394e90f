// The pipeline objects a device creates in its children's handle memory: shader objects
// (ShaderObject.h), root signatures (RootSignature.h) and pipeline libraries (PipelineLibrary.h).
#pragma once

#include "core/Core.h"
#include "pipeline/PipelineLibrary.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"
