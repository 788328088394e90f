/*
 * gemv_N_subgroup1x64Odd_hh_SIMD16: output = activation(alpha * M * v + beta * C) for a matrix M and a vector v, one work-group
 * of 16 lanes per output element at a time, the lanes splitting the dot product and adding up their
 * parts in local memory; every matrix of a batch in its own work-groups along Z.
 *
 * Buffers: the first operand (the matrix), the second (the vector), C (only with C_TERM=1), the output.
 * Scalar words: the rows, the columns and the depth of the product, alpha and beta (their float bits),
 * the element offsets of the two operands, C and the output, the row pitch of the matrix, the element
 * pitch of the vector, the pitches between the elements of C and of the output, the count of inner
 * batches, the inner batch strides and the outer batch strides of the two operands, C and the output,
 * a reserved word and the depth again.
 *
 * Options: C_TERM, ALPHA=1 when alpha is exactly 1, BETA=0 when beta is exactly 0,
 * ACTIVATION_FUNCTION_<name> with NL_M and NL_N. 
 */
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#define UNIT_TYPE half

#define GEMV_LANES 16
#define ROWS_PER_GROUP 1

#ifndef C_TERM
#define C_TERM 0
#endif
#ifndef ALPHA
#define ALPHA 1
#endif
#ifndef BETA
#define BETA 0
#endif

#if C_TERM
#define GEMV_C_ARGUMENT __global const UNIT_TYPE* c,
#else
#define GEMV_C_ARGUMENT
#endif

#ifndef NL_M
#define NL_M 0
#endif
#ifndef NL_N
#define NL_N 0
#endif

/* The fused activation, on the float result; its parameters are NL_M and NL_N. */
inline float fused_activation(float x)
{
    const float m = (float)(NL_M);
    const float n = (float)(NL_N);
#if defined(ACTIVATION_FUNCTION_ELU)
    return x > 0.0f ? x : m * (exp(x) - 1.0f);
#elif defined(ACTIVATION_FUNCTION_HARD_SIGMOID)
    return clamp(m * x + n, 0.0f, 1.0f);
#elif defined(ACTIVATION_FUNCTION_LEAKY_RELU) || defined(ACTIVATION_FUNCTION_PARAMETERIZED_RELU)
    return x > 0.0f ? x : m * x;
#elif defined(ACTIVATION_FUNCTION_LINEAR)
    return m * x + n;
#elif defined(ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS)
    return m * log(1.0f + exp(n * x));
#elif defined(ACTIVATION_FUNCTION_RELU)
    return fmax(x, 0.0f);
#elif defined(ACTIVATION_FUNCTION_SCALED_ELU)
    return n * (x > 0.0f ? x : m * (exp(x) - 1.0f));
#elif defined(ACTIVATION_FUNCTION_SCALED_TANH)
    return m * tanh(n * x);
#elif defined(ACTIVATION_FUNCTION_LOGISTIC)
    return 1.0f / (1.0f + exp(-x));
#elif defined(ACTIVATION_FUNCTION_SOFTPLUS)
    return m != 0.0f ? log(1.0f + exp(m * x)) / m : log(1.0f + exp(x));
#elif defined(ACTIVATION_FUNCTION_SOFTSIGN)
    return x / (1.0f + fabs(x));
#elif defined(ACTIVATION_FUNCTION_HYPERBOLIC_TAN)
    return tanh(x);
#elif defined(ACTIVATION_FUNCTION_THRESHOLDED_RELU)
    return x > m ? x : 0.0f;
#else
    return x;
#endif
}

__kernel void gemv_N_subgroup1x64Odd_hh_SIMD16(__global const UNIT_TYPE* matrix, __global const UNIT_TYPE* vector, GEMV_C_ARGUMENT
                     __global UNIT_TYPE* output, uint rows, uint columns, uint depth, uint alpha_bits,
                     uint beta_bits, uint offset_first, uint offset_second, uint offset_c, uint offset_output,
                     uint pitch_first, uint pitch_second, uint pitch_c, uint pitch_output, uint inner_batches,
                     uint inner_stride_first, uint inner_stride_second, uint inner_stride_c,
                     uint inner_stride_output, uint outer_stride_first, uint outer_stride_second,
                     uint outer_stride_c, uint outer_stride_output, uint reserved, uint depth_again)
{
    __local float partial[ROWS_PER_GROUP][GEMV_LANES];
    const float alpha = as_float(alpha_bits);
    const float beta = as_float(beta_bits);
    const uint lane = (uint)get_local_id(0) % GEMV_LANES;
    const uint z = (uint)get_group_id(2);
    const uint inner = inner_batches != 0 ? z % inner_batches : 0;
    const uint outer = inner_batches != 0 ? z / inner_batches : z;
    matrix += offset_first + inner * inner_stride_first + outer * outer_stride_first;
    vector += offset_second + inner * inner_stride_second + outer * outer_stride_second;
    output += offset_output + inner * inner_stride_output + outer * outer_stride_output;
#if C_TERM
    c += offset_c + inner * inner_stride_c + outer * outer_stride_c;
#endif
    /* The loop bounds are the same for every lane of a group, so every lane reaches each barrier. */
    const uint row_step = (uint)get_num_groups(1) * ROWS_PER_GROUP;
    for (uint row0 = (uint)get_group_id(1) * ROWS_PER_GROUP; row0 < rows; row0 += row_step) {
        for (uint r = 0; r < ROWS_PER_GROUP; ++r) {
            float sum = 0.0f;
            if (row0 + r < rows) {
                for (uint i = lane; i < depth; i += GEMV_LANES) {
                    sum += (float)matrix[(row0 + r) * pitch_first + i] * (float)vector[i * pitch_second];
                }
            }
            partial[r][lane] = sum;
        }
        barrier(CLK_LOCAL_MEM_FENCE);
        for (uint half_width = GEMV_LANES / 2; half_width > 0; half_width >>= 1) {
            if (lane < half_width) {
                for (uint r = 0; r < ROWS_PER_GROUP; ++r) {
                    partial[r][lane] += partial[r][lane + half_width];
                }
            }
            barrier(CLK_LOCAL_MEM_FENCE);
        }
        if (lane == 0) {
            for (uint r = 0; r < ROWS_PER_GROUP && row0 + r < rows; ++r) {
                const uint row = row0 + r;
                float result = partial[r][0];
#if !ALPHA
                result *= alpha;
#endif
#if C_TERM && BETA
                result += beta * (float)c[row * pitch_c];
#endif
                output[row * pitch_output] = (UNIT_TYPE)fused_activation(result);
            }
        }
        barrier(CLK_LOCAL_MEM_FENCE);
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
 ***************************************************************************************************
 ***************************************************************************************************
 ***************************************************************************************************
 ******************************************************************
 */
