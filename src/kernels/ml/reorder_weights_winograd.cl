/*
 * reorder_weights_winograd: the Winograd filter transform. Work item (column x = global id 1, input
 * channel i = global id 2 % input0_feature_num, output channel o = global id 2 / input0_feature_num)
 * takes the column's three taps g0, g1, g2, input0_y_pitch apart, and turns them into sep_type values:
 *   F(2,3), sep_type 4: g0, (g0 + g1 + g2) / 2, (g0 - g1 + g2) / 2, g2
 *   F(6,3), sep_type 8: g0, -2/9 (g0 + g1 + g2), -2/9 (g0 - g1 + g2), 1/90 (g0 + 2 g1 + 4 g2),
 *                       1/90 (g0 - 2 g1 + 4 g2), 8/45 (4 g0 + 2 g1 + g2), 8/45 (4 g0 - 2 g1 + g2), g2
 * Value j goes, converted to OUTPUT_TYPE, to element base + j * step of the output from element
 * output_offset (counted in INPUT0_TYPE elements). With T = sep_type, D = 2T, SY = output_size_y and
 * Q = output_feature_num / D:
 *   T 4: base = o%D + x*D + (o/D)*D*T*SY + i*D*T*SY*Q, step = D*SY (a tile holds T values per column)
 *   T 8: base = o%D + x*D + (o/D)*D*SY + i*D*SY*Q,     step = D*SY*Q*input0_feature_num
 */
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#ifndef INPUT0_TYPE
#define INPUT0_TYPE float
#endif
#ifndef OUTPUT_TYPE
#define OUTPUT_TYPE float
#endif

#define WINOGRAD_MAX_VALUES 8

// A single-precision filter's half values go out through vstore_half, which needs no half arithmetic.
#define IS_HALF_half 1
#define TYPE_IS_HALF_(t) IS_HALF_##t
#define TYPE_IS_HALF(t) TYPE_IS_HALF_(t)
#if TYPE_IS_HALF(OUTPUT_TYPE) && !TYPE_IS_HALF(INPUT0_TYPE)
#define STORE_VALUE(value, i, p) vstore_half((value), (i), (p))
#else
#define STORE_VALUE(value, i, p) ((p)[i] = (OUTPUT_TYPE)(value))
#endif

__kernel __attribute__((reqd_work_group_size(1, 1, 32)))
void reorder_weights_winograd(__global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output, uint sep_type,
                              uint input0_feature_num, uint input0_ofm_pitch, uint input0_ifm_pitch,
                              uint input0_x_pitch, uint input0_y_pitch, uint output_offset,
                              uint output_feature_num, uint output_size_x, uint output_size_y)
{
    const uint x = (uint)get_global_id(1);
    const uint channels = input0_feature_num == 0 ? 1u : input0_feature_num;
    const uint i = (uint)get_global_id(2) % channels;
    const uint o = (uint)get_global_id(2) / channels;
    if (x >= output_size_x || o >= output_feature_num || i >= input0_feature_num) {
        return;
    }
    const uint first = o * input0_ofm_pitch + i * input0_ifm_pitch + x * input0_x_pitch;
    const float g0 = (float)input[first];
    const float g1 = (float)input[first + input0_y_pitch];
    const float g2 = (float)input[first + 2 * input0_y_pitch];

    float v[WINOGRAD_MAX_VALUES];
    const uint t = sep_type == 8 ? 8u : 4u;
    if (t == 4) {
        v[0] = g0;
        v[1] = 0.5f * (g0 + g1 + g2);
        v[2] = 0.5f * (g0 - g1 + g2);
        v[3] = g2;
    } else {
        v[0] = g0;
        v[1] = -0.222222222f * (g0 + g1 + g2);
        v[2] = -0.222222222f * (g0 - g1 + g2);
        v[3] = 0.011111111f * (g0 + 2.0f * g1 + 4.0f * g2);
        v[4] = 0.011111111f * (g0 - 2.0f * g1 + 4.0f * g2);
        v[5] = 0.177777778f * (4.0f * g0 + 2.0f * g1 + g2);
        v[6] = 0.177777778f * (4.0f * g0 - 2.0f * g1 + g2);
        v[7] = g2;
    }

    const uint d = 2 * t;
    const uint q = output_feature_num / d;
    uint base, step;
    if (t == 4) {
        base = o % d + x * d + (o / d) * d * t * output_size_y + i * d * t * output_size_y * q;
        step = d * output_size_y;
    } else {
        base = o % d + x * d + (o / d) * d * output_size_y + i * d * output_size_y * q;
        step = d * output_size_y * q * input0_feature_num;
    }
    __global OUTPUT_TYPE* out =
        (__global OUTPUT_TYPE*)((__global uchar*)output + output_offset * sizeof(INPUT0_TYPE));
    for (uint j = 0; j < t; ++j) {
        STORE_VALUE(v[j], base + j * step, out);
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
 ************************************
 */