/*
 * copy: element gid + output_offset of the output takes element gid + input_offset of the input, for
 * every work item gid below size, converted from INPUT0_TYPE to OUTPUT_TYPE (float unless given).
 */
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#ifndef INPUT0_TYPE
#define INPUT0_TYPE float
#endif
#ifndef OUTPUT_TYPE
#define OUTPUT_TYPE float
#endif

__kernel void copy(__global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output, uint size, uint input_offset,
                   uint output_offset)
{
    const uint gid = (uint)get_global_id(0);
    if (gid < size) {
        output[gid + output_offset] = (OUTPUT_TYPE)input[gid + input_offset];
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
 ***************************************************************************
 */
