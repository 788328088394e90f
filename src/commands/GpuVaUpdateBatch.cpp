/*
 * Sends the chosen buckets to the translation-table manager in ascending order and zeroes each
 * count only after success, so calling again after a failure skips the buckets already sent.
 */
#include "commands/GpuVaUpdateBatch.h"

#include "entry/device/Device.h"
#include "resources/TranslationTableManager.h"

namespace VANTO {

HRESULT SubmitGpuVaUpdateBatch(GpuVaUpdateBatch& batch, Device& device, std::uint32_t context, std::uint32_t bucketMask)
{
    TranslationTableManager* manager = device.TranslationTables();
    for (std::uint32_t bucket = 0; bucket < GpuVaUpdateBatch::kBuckets; ++bucket) {
        if ((bucketMask & (1u << bucket)) == 0 || batch.counts[bucket] == 0) {
            continue;
        }
        // Tested inside the loop, so a missing manager fails the call only when a chosen bucket
        // holds operations.
        if (manager == nullptr) {
            return E_FAIL;
        }
        GpuVaUpdateSubmission& submission = batch.submission;
        submission = {};
        submission.context = context;
        submission.count = batch.counts[bucket];
        submission.operations = batch.operations[bucket];
        submission.fenceValue = device.NextUpdateFenceValue();
        const HRESULT hr = manager->SubmitUpdates(&submission);
        if (Failed(hr)) {
            return hr;
        }
        batch.counts[bucket] = 0;
    }
    return S_OK;
}

}  // namespace VANTO
