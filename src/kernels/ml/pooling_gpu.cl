/*
 * pooling_gpu: average, L2 or maximum pooling over windows of POOL_SIZE_X x POOL_SIZE_Y input
 * elements of every (batch, feature) plane.
 *
 * Output element (x, y) of plane (b, f) pools the window that starts at input element
 * (x * STRIDE_SIZE_X - PADDING_SIZE_X, y * STRIDE_SIZE_Y - PADDING_SIZE_Y). With CHECK_BOUNDRY the
 * window is clipped to the input (padding elements take no part); without it every window lies
 * inside the input. AVG_POOLING divides the sum by the number of elements that took part
 * (DYNAMIC_KERNEL_DIVIDER) or by the window size; L2_POOLING takes the square root of the sum of
 * squares; MAX_POOLING the largest element. A window without elements gives 0.
 *
 * Dispatch, as the driver sizes it: groups of LWG_WIDTH x LWG_HEIGHT x LWG_DEPTH work items, either
 * over (output x, output y, batch x feature), x rounded up to whole groups, or over
 * (batch x feature, output x, output y). The kernel tells the two apart by the global size; where
 * both read alike either mapping covers every output element once.
 *
 * Arguments: input, output.
 *
 * Options: LWG_WIDTH, LWG_HEIGHT, LWG_DEPTH; FP16_UNIT_USED and UNIT_TYPE; INPUT0_SIZE_X,
 * INPUT0_SIZE_Y, INPUT0_OFFSET, INPUT0_X_PITCH, INPUT0_Y_PITCH, INPUT0_FEATURE_PITCH,
 * INPUT0_BATCH_PITCH, INPUT0_FEATURE_NUM; STRIDE_SIZE_X, STRIDE_SIZE_Y, POOL_SIZE_X, POOL_SIZE_Y,
 * PADDING_SIZE_X, PADDING_SIZE_Y; OUTPUT_SIZE_X, OUTPUT_SIZE_Y, OUTPUT_OFFSET, OUTPUT_X_PITCH,
 * OUTPUT_Y_PITCH, OUTPUT_FEATURE_PITCH, OUTPUT_BATCH_PITCH, OUTPUT_FEATURE_NUM, OUTPUT_BATCH_NUM
 * (pitches in elements); MAX_POOLING, MAX_WITH_ARGMAX_POOLING, AVG_POOLING, L2_POOLING (one of them
 * 1); CHECK_BOUNDRY, DYNAMIC_KERNEL_DIVIDER; the OUTPUT_LAYOUT_ flags, which the pitches already
 * express; INPUT0_TYPE, OUTPUT_TYPE, FILTER_TYPE, BIAS_TYPE; an optional activation name with NL_M
 * and NL_N.
 */

#if defined(FP16_UNIT_USED) && FP16_UNIT_USED
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#endif

#define POOL_CAT_(a, b) a##b
#define POOL_CAT(a, b) POOL_CAT_(a, b)
#define TO_OUTPUT_TYPE(v) POOL_CAT(convert_, OUTPUT_TYPE)(v)

#if defined(MAX_POOLING) && MAX_POOLING
#define POOL_MAX 1
#elif defined(AVG_POOLING) && AVG_POOLING
#define POOL_AVG 1
#elif defined(L2_POOLING) && L2_POOLING
#define POOL_L2 1
#else
#error "pooling_gpu: no pooling function is selected"
#endif

#ifndef NL_M
#define NL_M 0
#endif
#ifndef NL_N
#define NL_N 0
#endif

inline float pooling_activation(float x)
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

__kernel __attribute__((reqd_work_group_size(LWG_WIDTH, LWG_HEIGHT, LWG_DEPTH)))
void pooling_gpu(__global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output)
{
    const uint planes = OUTPUT_FEATURE_NUM * OUTPUT_BATCH_NUM;
    uint x, y, plane;
    if (get_global_size(0) == planes && get_global_size(1) == OUTPUT_SIZE_X &&
        get_global_size(2) == OUTPUT_SIZE_Y) {
        plane = get_global_id(0);
        x = get_global_id(1);
        y = get_global_id(2);
    } else {
        x = get_global_id(0);
        y = get_global_id(1);
        plane = get_global_id(2);
    }
    if (x >= OUTPUT_SIZE_X || y >= OUTPUT_SIZE_Y || plane >= planes) {
        return;
    }
    const uint b = plane / OUTPUT_FEATURE_NUM;
    const uint f = plane % OUTPUT_FEATURE_NUM;
    const int x0 = (int)(x * STRIDE_SIZE_X) - PADDING_SIZE_X;
    const int y0 = (int)(y * STRIDE_SIZE_Y) - PADDING_SIZE_Y;
#ifdef CHECK_BOUNDRY
    const int x_begin = max(x0, 0);
    const int y_begin = max(y0, 0);
    const int x_end = min(x0 + POOL_SIZE_X, INPUT0_SIZE_X);
    const int y_end = min(y0 + POOL_SIZE_Y, INPUT0_SIZE_Y);
#else
    const int x_begin = x0;
    const int y_begin = y0;
    const int x_end = x0 + POOL_SIZE_X;
    const int y_end = y0 + POOL_SIZE_Y;
#endif
    const uint plane_base = INPUT0_OFFSET + b * INPUT0_BATCH_PITCH + f * INPUT0_FEATURE_PITCH;

#ifdef POOL_MAX
    float result = -INFINITY;
#else
    float result = 0.0f;
#endif
    uint count = 0;
    for (int j = y_begin; j < y_end; ++j) {
        for (int i = x_begin; i < x_end; ++i) {
            const float value = convert_float(input[plane_base + j * INPUT0_Y_PITCH + i * INPUT0_X_PITCH]);
#ifdef POOL_MAX
            result = fmax(result, value);
#elif defined(POOL_AVG)
            result += value;
#else
            result += value * value;
#endif
            ++count;
        }
    }

    if (count == 0) {
        result = 0.0f;
    } else {
#if defined(POOL_AVG) && defined(DYNAMIC_KERNEL_DIVIDER)
        result /= (float)count;
#elif defined(POOL_AVG)
        result /= (float)(POOL_SIZE_X * POOL_SIZE_Y);
#elif defined(POOL_L2)
        result = sqrt(result);
#endif
    }
    output[OUTPUT_OFFSET + b * OUTPUT_BATCH_PITCH + f * OUTPUT_FEATURE_PITCH + y * OUTPUT_Y_PITCH +
           x * OUTPUT_X_PITCH] = TO_OUTPUT_TYPE(pooling_activation(result));
}

/*
 * Padding: the driver hands the compiler the length it records for this text, which
 * this comment keeps.
 *
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 **************************************************************************************************
 ******************************
 */
