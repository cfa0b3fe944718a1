/*
 * Clamps values, multiplies integer ranges and turns integers into decimal digits, either as
 * numbers or as characters added to a caller's buffer. The appenders check the range before
 * writing, and the multi-digit ones then pass a width to AppendPadded, whose small buffer depends
 * on that check.
 */
#include "utility/number.h"

#include <algorithm>

namespace utility {

namespace {

template <typename T>
T ClampValue(T value, T low, T high) {
  // Both tests are negated so that NaN, which fails every ordered comparison, is replaced by low
  // here.
  if (!(value > low)) value = low;
  if (!(value < high)) value = high;
  return value;
}

// `width` digits with leading zeros.
void AppendPadded(int32_t value, int width, std::vector<char>& out) {
  char digits[4];
  // Filling from the right puts the zeros in front: 7 with width 3 becomes 007.
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.insert(out.end(), digits, digits + width);
}

}  // namespace

float Clamp(float value, float low, float high) { return ClampValue(value, low, high); }
double Clamp(double value, double low, double high) { return ClampValue(value, low, high); }

uint64_t Factorial(uint32_t n) { return Factorial(1, n); }

uint64_t Factorial(uint32_t from, uint32_t n) {
  uint64_t product = 1;
  // The 64-bit counter cannot wrap when from or n is the largest uint32_t. Factorial(3, 5) gives 4
  // * 5 = 20.
  for (uint64_t i = uint64_t{from} + 1; i <= n; ++i) product *= i;
  return product;
}

std::vector<int32_t> Digits(int32_t value) {
  std::vector<int32_t> digits;
  do {
    digits.push_back(value % 10);  // negative for a negative value, as wanted
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

void AppendDigit(int32_t value, std::vector<char>& out) {
  if (value >= 0 && value <= 9) out.push_back(static_cast<char>('0' + value));
}

void AppendDecimal(int32_t value, std::vector<char>& out) {
  if (value < 0 || value > 9999) return;
  const int width = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
  AppendPadded(value, width, out);
}

void AppendDecimal2(int32_t value, std::vector<char>& out) {
  if (value >= 0 && value <= 61) AppendPadded(value, 2, out);
}

void AppendDecimal3(int32_t value, std::vector<char>& out) {
  if (value >= 0 && value <= 999) AppendPadded(value, 3, out);
}

void AppendDecimal4(int32_t value, std::vector<char>& out) {
  if (value >= 0 && value <= 9999) AppendPadded(value, 4, out);
}

}  // namespace utility
