/*
 * expand2col: the column matrix of a GEMM-based convolution. Work item d, below
 * input_feature * output_height * output_width, takes channel c, output row oh and column ow, and for
 * every filter tap (kh, kw) writes element ((c * FH * FW + kh * FW + kw) * OH + oh) * OW + ow + output_offset:
 * the input element (c * IH + ih) * IW + iw + input_offset at ih = oh * stride_height - start_pad_height +
 * kh * dilation_height, iw = ow * stride_width - start_pad_width + kw * dilation_width, or 0 outside it.
 */
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#ifndef SUB_GROUP_SIZE
#define SUB_GROUP_SIZE 16
#endif
#ifndef UNIT_TYPE
#define UNIT_TYPE float
#endif

__kernel __attribute__((reqd_work_group_size(SUB_GROUP_SIZE, 1, 1)))
void expand2col(__global const UNIT_TYPE* input, __global UNIT_TYPE* output, uint input_feature, uint input_height,
                uint input_width, uint kernel_height, uint kernel_width, uint start_pad_height,
                uint start_pad_width, uint stride_height, uint stride_width, uint dilation_height,
                uint dilation_width, uint output_feature, uint output_height, uint output_width, uint input_offset,
                uint output_offset)
{
    (void)output_feature;
    const uint d = (uint)get_global_id(0);
    const uint plane = output_width * output_height;
    if (d >= input_feature * plane) {
        return;
    }
    const uint c = d / plane;
    const uint oh = (d / output_width) % output_height;
    const uint ow = d % output_width;
    for (uint kh = 0; kh < kernel_height; ++kh) {
        const int ih = (int)(oh * stride_height + kh * dilation_height) - (int)start_pad_height;
        for (uint kw = 0; kw < kernel_width; ++kw) {
            const int iw = (int)(ow * stride_width + kw * dilation_width) - (int)start_pad_width;
            UNIT_TYPE value = (UNIT_TYPE)0;
            if (ih >= 0 && ih < (int)input_height && iw >= 0 && iw < (int)input_width) {
                value = input[(c * input_height + (uint)ih) * input_width + (uint)iw + input_offset];
            }
            const uint row = c * kernel_height * kernel_width + kh * kernel_width + kw;
            output[(row * output_height + oh) * output_width + ow + output_offset] = value;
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
 *****************************************
 */