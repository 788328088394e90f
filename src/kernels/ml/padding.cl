/*
 * padding: fills the padded copy of the input. Work item g, below output_batch * output_batch_pitch,
 * takes the position (x, y) and the feature and batch z (z % output_feature, z / output_feature) of the
 * copy: with layout_byxf (features innermost)
 *   x = (g / output_feature) % output_width, y = g / (output_width * output_feature) % output_height,
 *   z = g % output_feature + g / (output_width * output_feature * output_height) * output_feature,
 * otherwise x = g % output_width, y = (g / output_width) % output_height, z = g / (output_width * output_height).
 * It writes element x * output_pitch_x + y * output_pitch_y + (z % output_feature) * output_feature_pitch +
 * (z / output_feature) * output_batch_pitch + output_offset: inside the window [output_offset_x,
 * + input0_width) x [output_offset_y, + input0_height) the input element at (x - output_offset_x,
 * y - output_offset_y) of that feature and batch, and 0 around it.
 */
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#ifndef INPUT0_TYPE
#define INPUT0_TYPE float
#endif
#ifndef OUTPUT_TYPE
#define OUTPUT_TYPE float
#endif

// One sub-group of 16 a work group.
__kernel __attribute__((reqd_work_group_size(16, 1, 1)))
void padding(__global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output, uint input_offset, uint input0_width,
             uint input0_height, uint input0_pitch_x, uint input0_pitch_y, uint input0_feature_pitch,
             uint input0_batch_pitch, uint output_offset, uint output_width, uint output_height,
             uint output_pitch_x, uint output_pitch_y, uint output_feature_pitch, uint output_offset_x,
             uint output_offset_y, uint output_feature, uint output_batch, uint output_batch_pitch,
             uint layout_byxf)
{
    const uint g = (uint)get_global_id(0);
    if (g >= output_batch * output_batch_pitch) {
        return;
    }
    uint x, y, z;
    if (layout_byxf) {
        x = (g / output_feature) % output_width;
        y = g / (output_width * output_feature) % output_height;
        z = g % output_feature + g / (output_width * output_feature * output_height) * output_feature;
    } else {
        x = g % output_width;
        y = (g / output_width) % output_height;
        z = g / (output_width * output_height);
    }
    OUTPUT_TYPE value = (OUTPUT_TYPE)0;
    if (x >= output_offset_x && x < output_offset_x + input0_width && y >= output_offset_y &&
        y < output_offset_y + input0_height) {
        const uint from = (x - output_offset_x) * input0_pitch_x + (y - output_offset_y) * input0_pitch_y +
                          (z % output_feature) * input0_feature_pitch + (z / output_feature) * input0_batch_pitch +
                          input_offset;
        value = (OUTPUT_TYPE)input[from];
    }
    output[x * output_pitch_x + y * output_pitch_y + (z % output_feature) * output_feature_pitch +
           (z / output_feature) * output_batch_pitch + output_offset] = value;
}
/*
 * The rest of the recorded length.
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 **********************
 */