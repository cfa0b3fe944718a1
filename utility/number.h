#pragma once
// Number helpers: clamping, factorials, decimal digits and allocation-free decimal appenders.

#include <cstdint>
#include <vector>

namespace utility {

// Raised to `low` when not greater than it, then lowered to `high` when not less than it;
// so NaN gives `low` (or `high` when low is not less than high).
float Clamp(float value, float low, float high);
double Clamp(double value, double low, double high);

// 2 x 3 x ... x n (1 below 2); wraps modulo 2^64 above 20.
uint64_t Factorial(uint32_t n);
// (from+1) x ... x n; 1 when from is not below n.
uint64_t Factorial(uint32_t from, uint32_t n);

// Decimal digits, most significant first; {0} for 0; negative values give negative digits.
std::vector<int32_t> Digits(int32_t value);

// Appenders: a value outside the member's range appends nothing.
void AppendDigit(int32_t value, std::vector<char>& out);     // 0..9, one digit
void AppendDecimal(int32_t value, std::vector<char>& out);   // 0..9999, no padding
void AppendDecimal2(int32_t value, std::vector<char>& out);  // 0..61, two digits
void AppendDecimal3(int32_t value, std::vector<char>& out);  // 0..999, three digits
void AppendDecimal4(int32_t value, std::vector<char>& out);  // 0..9999, four digits

}  // namespace utility
