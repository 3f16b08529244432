/*
 * On x86, a NaN whose top mantissa bit is set is quiet.
 */
#pragma once
#define HIGH_ORDER_BIT_IS_SET_FOR_SNAN 0
