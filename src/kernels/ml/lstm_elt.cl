/*
 * lstm_elt: the element-wise part of one LSTM time step and direction. Work item (x, b) takes the
 * four gate values of hidden element x of batch b from the gate buffer that lstm_gemm wrote, each at
 * its offset in the gate row (GEMM_OFFSET_I, _O, _F, _Z), and computes
 *     i = f1(clip(i)), o = f1(clip(o)), f = INPUT_FORGET ? 1 - i : f1(clip(f)), z = f2(clip(z)),
 *     c = f * c_prev + i * z, h = o * f3(c),
 * with c_prev the previous cell state (CELL_TERM; 0 without it), clip the clamp to
 * [NEG_CLIP_THRESHOLD, POS_CLIP_THRESHOLD] when USE_CLIP_THRESHOLD is 1, and f1, f2, f3 the
 * activations named by ACTIVATION_1_, ACTIVATION_2_ and ACTIVATION_3_ with their ALPHA and BETA.
 * It writes c to the cell output and h to the sequence output at element t (OUTPUT_SEQUENCE_ENABLED)
 * and to the single output (OUTPUT_SINGLE_ENABLED), which has the sequence output's layout without
 * its sequence dimension.
 *
 * Arguments, in the order the driver binds them: the gate buffer; the sequence output
 * (OUTPUT_SEQUENCE_ENABLED); the single output (OUTPUT_SINGLE_ENABLED); the cell output; the
 * previous cell state (CELL_TERM); then the scalars t (sequence element) and d (direction).
 *
 * Options: LWG_WIDTH/HEIGHT/DEPTH, FP16_UNIT_USED and UNIT_TYPE; the activations; the gate buffer
 * as INPUT0_ sizes, offset and pitches; GEMM_OFFSET_I, _F, _Z, _O; the OUTPUT_ (hidden output),
 * OUTPUT_CELL_ and CELL_ sizes, offsets and pitches (in elements); OUTPUT_SEQUENCE_ENABLED,
 * OUTPUT_SINGLE_ENABLED, CELL_TERM, INPUT_FORGET, USE_CLIP_THRESHOLD, POS_CLIP_THRESHOLD,
 * NEG_CLIP_THRESHOLD; the layout flags; INPUT0_TYPE and OUTPUT_TYPE.
 */

#if defined(FP16_UNIT_USED) && FP16_UNIT_USED
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#endif

#define LSTM_CAT_(a, b) a##b
#define LSTM_CAT(a, b) LSTM_CAT_(a, b)
#define TO_OUTPUT_TYPE(v) LSTM_CAT(convert_, OUTPUT_TYPE)(v)

/* Function codes of the activations; any name without a kernel form is the identity. */
#define LSTM_IDENTITY 18

#if defined(ACTIVATION_1_ACTIVATION_FUNCTION_ELU)
#define ACTIVATION1_CODE 0
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_HARD_SIGMOID)
#define ACTIVATION1_CODE 2
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_LEAKY_RELU)
#define ACTIVATION1_CODE 4
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_LINEAR)
#define ACTIVATION1_CODE 5
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_PARAMETERIZED_RELU)
#define ACTIVATION1_CODE 7
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS)
#define ACTIVATION1_CODE 8
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_RELU)
#define ACTIVATION1_CODE 9
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_SCALED_ELU)
#define ACTIVATION1_CODE 10
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_SCALED_TANH)
#define ACTIVATION1_CODE 11
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_LOGISTIC)
#define ACTIVATION1_CODE 12
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_SOFTPLUS)
#define ACTIVATION1_CODE 14
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_SOFTSIGN)
#define ACTIVATION1_CODE 15
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_HYPERBOLIC_TAN)
#define ACTIVATION1_CODE 16
#elif defined(ACTIVATION_1_ACTIVATION_FUNCTION_THRESHOLDED_RELU)
#define ACTIVATION1_CODE 17
#else
#define ACTIVATION1_CODE LSTM_IDENTITY
#endif
#if defined(ACTIVATION_2_ACTIVATION_FUNCTION_ELU)
#define ACTIVATION2_CODE 0
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_HARD_SIGMOID)
#define ACTIVATION2_CODE 2
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_LEAKY_RELU)
#define ACTIVATION2_CODE 4
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_LINEAR)
#define ACTIVATION2_CODE 5
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_PARAMETERIZED_RELU)
#define ACTIVATION2_CODE 7
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS)
#define ACTIVATION2_CODE 8
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_RELU)
#define ACTIVATION2_CODE 9
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_SCALED_ELU)
#define ACTIVATION2_CODE 10
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_SCALED_TANH)
#define ACTIVATION2_CODE 11
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_LOGISTIC)
#define ACTIVATION2_CODE 12
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_SOFTPLUS)
#define ACTIVATION2_CODE 14
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_SOFTSIGN)
#define ACTIVATION2_CODE 15
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_HYPERBOLIC_TAN)
#define ACTIVATION2_CODE 16
#elif defined(ACTIVATION_2_ACTIVATION_FUNCTION_THRESHOLDED_RELU)
#define ACTIVATION2_CODE 17
#else
#define ACTIVATION2_CODE LSTM_IDENTITY
#endif
#if defined(ACTIVATION_3_ACTIVATION_FUNCTION_ELU)
#define ACTIVATION3_CODE 0
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_HARD_SIGMOID)
#define ACTIVATION3_CODE 2
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_LEAKY_RELU)
#define ACTIVATION3_CODE 4
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_LINEAR)
#define ACTIVATION3_CODE 5
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_PARAMETERIZED_RELU)
#define ACTIVATION3_CODE 7
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS)
#define ACTIVATION3_CODE 8
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_RELU)
#define ACTIVATION3_CODE 9
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_SCALED_ELU)
#define ACTIVATION3_CODE 10
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_SCALED_TANH)
#define ACTIVATION3_CODE 11
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_LOGISTIC)
#define ACTIVATION3_CODE 12
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_SOFTPLUS)
#define ACTIVATION3_CODE 14
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_SOFTSIGN)
#define ACTIVATION3_CODE 15
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_HYPERBOLIC_TAN)
#define ACTIVATION3_CODE 16
#elif defined(ACTIVATION_3_ACTIVATION_FUNCTION_THRESHOLDED_RELU)
#define ACTIVATION3_CODE 17
#else
#define ACTIVATION3_CODE LSTM_IDENTITY
#endif

inline float lstm_activation(float x, int code, float alpha, float beta)
{
    switch (code) {
    case 0: /* ELU */
        return x > 0.0f ? x : alpha * (exp(x) - 1.0f);
    case 2: /* HARD_SIGMOID */
        return clamp(alpha * x + beta, 0.0f, 1.0f);
    case 4: /* LEAKY_RELU */
    case 7: /* PARAMETERIZED_RELU */
        return x > 0.0f ? x : alpha * x;
    case 5: /* LINEAR */
        return alpha * x + beta;
    case 8: /* PARAMETRIC_SOFTPLUS */
        return alpha * log(1.0f + exp(beta * x));
    case 9: /* RELU */
        return fmax(x, 0.0f);
    case 10: /* SCALED_ELU */
        return beta * (x > 0.0f ? x : alpha * (exp(x) - 1.0f));
    case 11: /* SCALED_TANH */
        return alpha * tanh(beta * x);
    case 12: /* LOGISTIC */
        return 1.0f / (1.0f + exp(-x));
    case 14: /* SOFTPLUS */
        return alpha != 0.0f ? log(1.0f + exp(alpha * x)) / alpha : log(1.0f + exp(x));
    case 15: /* SOFTSIGN */
        return x / (1.0f + fabs(x));
    case 16: /* HYPERBOLIC_TAN */
        return tanh(x);
    case 17: /* THRESHOLDED_RELU */
        return x > alpha ? x : 0.0f;
    default:
        return x;
    }
}

#define LSTM_F1(v) lstm_activation(v, ACTIVATION1_CODE, (float)(ACTIVATION1_ALPHA), (float)(ACTIVATION1_BETA))
#define LSTM_F2(v) lstm_activation(v, ACTIVATION2_CODE, (float)(ACTIVATION2_ALPHA), (float)(ACTIVATION2_BETA))
#define LSTM_F3(v) lstm_activation(v, ACTIVATION3_CODE, (float)(ACTIVATION3_ALPHA), (float)(ACTIVATION3_BETA))

#if USE_CLIP_THRESHOLD == 1
#define LSTM_CLIP(v) clamp(v, (float)(NEG_CLIP_THRESHOLD), (float)(POS_CLIP_THRESHOLD))
#else
#define LSTM_CLIP(v) (v)
#endif

__kernel __attribute__((reqd_work_group_size(LWG_WIDTH, LWG_HEIGHT, LWG_DEPTH)))
void lstm_elt(__global const INPUT0_TYPE* gates,
#if OUTPUT_SEQUENCE_ENABLED
              __global OUTPUT_TYPE* sequence_output,
#endif
#if OUTPUT_SINGLE_ENABLED
              __global OUTPUT_TYPE* single_output,
#endif
              __global OUTPUT_TYPE* cell_output,
#if CELL_TERM
              __global const OUTPUT_TYPE* cell,
#endif
              uint t, uint d)
{
    const uint x = get_global_id(0);
    const uint b = get_global_id(1);
    if (x >= OUTPUT_SIZE_X || b >= OUTPUT_BATCH_NUM) {
        return;
    }
    const uint row = INPUT0_OFFSET + b * INPUT0_BATCH_PITCH + d * INPUT0_FEATURE_PITCH;
    const float gate_i = LSTM_F1(LSTM_CLIP(convert_float(gates[row + (GEMM_OFFSET_I + x) * INPUT0_X_PITCH])));
    const float gate_o = LSTM_F1(LSTM_CLIP(convert_float(gates[row + (GEMM_OFFSET_O + x) * INPUT0_X_PITCH])));
#if INPUT_FORGET
    const float gate_f = 1.0f - gate_i;
#else
    const float gate_f = LSTM_F1(LSTM_CLIP(convert_float(gates[row + (GEMM_OFFSET_F + x) * INPUT0_X_PITCH])));
#endif
    const float gate_z = LSTM_F2(LSTM_CLIP(convert_float(gates[row + (GEMM_OFFSET_Z + x) * INPUT0_X_PITCH])));

#if CELL_TERM
    const float previous = convert_float(cell[CELL_OFFSET + d * CELL_Y_PITCH + b * CELL_BATCH_PITCH + x * CELL_X_PITCH]);
#else
    const float previous = 0.0f;
#endif
    const float c = gate_f * previous + gate_i * gate_z;
    const float h = gate_o * LSTM_F3(c);

    cell_output[OUTPUT_CELL_OFFSET + d * OUTPUT_CELL_Y_PITCH + b * OUTPUT_CELL_BATCH_PITCH +
                x * OUTPUT_CELL_X_PITCH] = TO_OUTPUT_TYPE(c);
    const uint hidden = OUTPUT_OFFSET + d * OUTPUT_Y_PITCH + b * OUTPUT_BATCH_PITCH + x * OUTPUT_X_PITCH;
#if OUTPUT_SEQUENCE_ENABLED
    sequence_output[hidden + t * OUTPUT_FEATURE_PITCH] = TO_OUTPUT_TYPE(h);
#endif
#if OUTPUT_SINGLE_ENABLED
    single_output[hidden] = TO_OUTPUT_TYPE(h);
#endif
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
 ******************************************************************
 */
