/*
 * winograd_params: writes the parameter block the Winograd convolution kernels read, twelve 32-bit
 * words from element output_offset of the output buffer (counted in OUTPUT_TYPE elements):
 *   0 IDEPTH, 1 ODEPTH, 2 OWIDTH, 3 inputOffsetX, 4 inputOffsetY, 5 inputFeatureSliceOffset,
 *   6 outputOffsetX, 7 outputOffsetY, 8 outputFeatureSliceOffset, 9 the activation code, 10 A, 11 B.
 * A and B arrive as the bit patterns of 32-bit floats and are stored as they are. Only work items 0
 * to 11 write; the dispatch is one group of 16.
 */
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#ifndef OUTPUT_TYPE
#define OUTPUT_TYPE float
#endif

#define WINOGRAD_PARAM_WORDS 12

__kernel __attribute__((reqd_work_group_size(16, 1, 1)))
void winograd_params(__global OUTPUT_TYPE* output, uint IDEPTH, uint ODEPTH, uint OWIDTH, uint inputOffsetX,
                     uint inputOffsetY, uint inputFeatureSliceOffset, uint outputOffsetX, uint outputOffsetY,
                     uint outputFeatureSliceOffset, uint output_offset, uint activ_func, uint activ_a,
                     uint activ_b)
{
    const uint gid = (uint)get_global_id(0);
    if (gid >= WINOGRAD_PARAM_WORDS) {
        return;
    }
    const uint words[WINOGRAD_PARAM_WORDS] = {IDEPTH,        ODEPTH,        OWIDTH,
                                              inputOffsetX,  inputOffsetY,  inputFeatureSliceOffset,
                                              outputOffsetX, outputOffsetY, outputFeatureSliceOffset,
                                              activ_func,    activ_a,       activ_b};
    __global uint* block = (__global uint*)(output + output_offset);
    block[gid] = words[gid];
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
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 **********************************************************
 */