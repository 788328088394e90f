/*
 * lstm_gemm: the gate products of one LSTM time step and direction. Work item (y, b) computes gate
 * row y of batch b:
 *     gates[b][d][y] = sum_x input[t][b][x] * weights[d][y][x]
 *                    + sum_x hidden[prev][d][b][x] * recurrent[d][y][x]   (HIDDEN_TERM)
 *                    + bias[d][y] (+ bias[d][WEIGHTS_SIZE_Y + y])          (BIAS_TERM)
 * The second bias half is the recurrence bias, present when the bias row holds both halves.
 * Arguments: input, weights, the bias (BIAS_TERM), the recurrence and the hidden state
 * (HIDDEN_TERM), the gate output; then the scalars t (sequence element), prev (the hidden
 * state's sequence element) and d (direction).
 * Options: LWG_WIDTH/HEIGHT/DEPTH, UNIT_TYPE, the INPUT0_, WEIGHTS_, RECURRENT_, OUTPUT_, HIDDEN_
 * and BIAS_ sizes, offsets and pitches (in elements), BIAS_TERM, HIDDEN_TERM, SIZE (the input
 * row's length), the layout flags and the element types.
 */
#if defined(FP16_UNIT_USED) && FP16_UNIT_USED
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#endif
#define LSTM_CAT_(a, b) a##b
#define LSTM_CAT(a, b) LSTM_CAT_(a, b)

__kernel __attribute__((reqd_work_group_size(LWG_WIDTH, LWG_HEIGHT, LWG_DEPTH)))
void lstm_gemm(__global const INPUT0_TYPE* input, __global const WEIGHTS_TYPE* weights,
#if BIAS_TERM
               __global const BIAS_TYPE* bias,
#endif
#if HIDDEN_TERM
               __global const RECURRENT_TYPE* recurrent, __global const HIDDEN_TYPE* hidden,
#endif
               __global OUTPUT_TYPE* gates, uint t, uint prev, uint d)
{
    const uint y = get_global_id(0);
    const uint b = get_global_id(1);
    if (y >= WEIGHTS_SIZE_Y || b >= INPUT0_BATCH_NUM) {
        return;
    }
    const uint in_row = INPUT0_OFFSET + t * INPUT0_FEATURE_PITCH + b * INPUT0_BATCH_PITCH;
    const uint w_row = WEIGHTS_OFFSET + d * WEIGHTS_FEATURE_PITCH + y * WEIGHTS_Y_PITCH;
    float acc = 0.0f;
    for (uint x = 0; x < SIZE; ++x) {
        acc += convert_float(input[in_row + x * INPUT0_X_PITCH]) *
               convert_float(weights[w_row + x * WEIGHTS_X_PITCH]);
    }
#if HIDDEN_TERM
    const uint h_row = HIDDEN_OFFSET + prev * HIDDEN_FEATURE_PITCH + d * HIDDEN_Y_PITCH + b * HIDDEN_BATCH_PITCH;
    const uint r_row = RECURRENT_OFFSET + d * RECURRENT_FEATURE_PITCH + y * RECURRENT_Y_PITCH;
    for (uint x = 0; x < RECURRENT_SIZE_X; ++x) {
        acc += convert_float(hidden[h_row + x * HIDDEN_X_PITCH]) *
               convert_float(recurrent[r_row + x * RECURRENT_X_PITCH]);
    }
#endif
#if BIAS_TERM
    const uint bias_row = BIAS_OFFSET + (d % BIAS_SIZE_Y) * BIAS_Y_PITCH;
    acc += convert_float(bias[bias_row + y * BIAS_X_PITCH]);
#if BIAS_SIZE_X >= 2 * WEIGHTS_SIZE_Y
    acc += convert_float(bias[bias_row + (WEIGHTS_SIZE_Y + y) * BIAS_X_PITCH]);
#endif
#endif
    gates[OUTPUT_OFFSET + b * OUTPUT_BATCH_PITCH + d * OUTPUT_FEATURE_PITCH + y * OUTPUT_X_PITCH] =
        LSTM_CAT(convert_, OUTPUT_TYPE)(acc);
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
 ***************************************************************************
 */
