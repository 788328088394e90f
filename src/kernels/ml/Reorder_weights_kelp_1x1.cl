/*
 * Reorder_weights_kelp_1x1: a plain filter into the layout of the 1x1-blocked convolution. Each work
 * item takes output channels oc from global id 0 and input channels ic from global id 1, striding by
 * the global sizes, and copies the K_SIZE x K_SIZE taps of filter (oc, ic), read at
 * ((oc * IC + ic) * K_SIZE + h) * K_SIZE + w, to element
 *   WEI_OFFSET + (ic / B) * K_SIZE^2 * A * B + h * K_SIZE * A * B + w * B * A + ic % N
 *   + ((ic / N) % (B / N)) * P * N + (oc % P) * N + (oc / P) * B * P
 * with B = WEIGHT_IC_BLOCK, N = INT_BLOCK, P = DPAS_DEPTH and A = OC rounded up to OC_BLOCK. A block
 * size of 0 counts as 1.
 */
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#ifndef INPUT_TYPE
#define INPUT_TYPE float
#endif
#ifndef OUTPUT_TYPE
#define OUTPUT_TYPE float
#endif

inline uint kelp_block(uint size) { return size == 0 ? 1u : size; }

__kernel __attribute__((reqd_work_group_size(1, 1, 1)))
void Reorder_weights_kelp_1x1(__global const INPUT_TYPE* input, __global OUTPUT_TYPE* output, uint WEI_OFFSET,
                              uint IC, uint OC, uint OC_BLOCK, uint K_SIZE, uint WEIGHT_IC_BLOCK, uint INT_BLOCK,
                              uint DPAS_DEPTH)
{
    const uint b = kelp_block(WEIGHT_IC_BLOCK);
    const uint n = kelp_block(INT_BLOCK);
    const uint p = kelp_block(DPAS_DEPTH);
    const uint lanes = kelp_block(b / n);
    const uint ocb = kelp_block(OC_BLOCK);
    const uint a = (OC + ocb - 1) / ocb * ocb;
    for (uint oc = (uint)get_global_id(0); oc < OC; oc += (uint)get_global_size(0)) {
        for (uint ic = (uint)get_global_id(1); ic < IC; ic += (uint)get_global_size(1)) {
            const uint within = ic % n + (ic / n) % lanes * p * n + oc % p * n + oc / p * b * p;
            for (uint h = 0; h < K_SIZE; ++h) {
                for (uint w = 0; w < K_SIZE; ++w) {
                    const uint from = ((oc * IC + ic) * K_SIZE + h) * K_SIZE + w;
                    const uint to = WEI_OFFSET + ic / b * K_SIZE * K_SIZE * a * b + h * K_SIZE * a * b +
                                    w * b * a + within;
                    output[to] = (OUTPUT_TYPE)input[from];
                }
            }
        }
    }
}
/*
 * The rest of the recorded length.
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ********************************************************************************************
 */