/*
 * Keeps the language id in one atomic that threads share without a lock.
 */
#include "platform/windows/Locale.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<LangId> userLangId{kDefaultUserLangId};
}  // namespace

LangId GetUserDefaultLangID() { return userLangId.load(); }

void SetUserDefaultLangId(LangId id) { userLangId.store(id); }

}  // namespace platform
