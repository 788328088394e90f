// The shader cache library's public header: what other subsystems include.
#pragma once

#include "shadercache/CacheEntry.h"
#include "shadercache/CityHash.h"
#include "shadercache/CompressedBuffer.h"
#include "shadercache/DeviceIdentifier.h"
#include "shadercache/Exceptions.h"
#include "shadercache/HashDwords64.h"
#include "shadercache/Key.h"
#include "shadercache/ShaderCacheConfig.h"
#include "shadercache/ShaderCacheFileBackedExceptions.h"
#include "shadercache/ShaderCacheFrontEnd.h"
