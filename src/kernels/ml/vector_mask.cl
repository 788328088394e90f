/*
 * vector_mask: element i + output_offset of the mask is 1 for every i below mask_size that lies in
 * [mask_x_start, mask_x_end) (the valid columns) or in [mask_y_start, mask_y_end) (the valid rows,
 * behind them), else 0. MASK_TYPE is ushort for half data and uint for float data.
 */
#ifndef MASK_TYPE
#define MASK_TYPE uint
#endif

__kernel __attribute__((reqd_work_group_size(16, 1, 1)))
void vector_mask(__global MASK_TYPE* mask, uint mask_size, uint mask_x_start, uint mask_x_end, uint mask_y_start,
                 uint mask_y_end, uint output_offset)
{
    const uint i = (uint)get_global_id(0);
    if (i >= mask_size) {
        return;
    }
    const bool column = mask_x_start <= i && i < mask_x_end;
    const bool row = mask_y_start <= i && i < mask_y_end;
    mask[i + output_offset] = (column || row) ? (MASK_TYPE)1 : (MASK_TYPE)0;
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
 **********************************************************************************
 */