/*
 * Parses a decimal number of seconds into an integer and a count of decimals, then turns that pair
 * into frames by integer arithmetic alone. readSeconds caps the digits, which keeps both the
 * stored integer and the product in frames within their types.
 */
#include "cli/Seconds.h"

#include <algorithm>
#include <limits>

namespace {

// Eighteen nines stay below 2^63, so the digits fit uint64_t while they are gathered.
constexpr int maxDigits = 18;

// Up to 10^18 scaled seconds times the sample rate needs more than 64 bits.
__extension__ using Wide = unsigned __int128;

Wide powerOfTen(int exponent)
{
    Wide value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

int64_t Seconds::frames(int rate) const
{
    const Wide numerator = Wide(scaled) * unsigned(rate);
    const Wide denominator = powerOfTen(decimals);
    Wide quotient = numerator / denominator;
    const Wide twiceRemainder = 2 * (numerator % denominator);
    // At 11025 Hz, 0.5 s gives 55125 / 10: quotient 5512, remainder 5, an exact half that stays on
    // the even 5512. 1.5 s gives 16537 and a half, which goes up to 16538.
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 == 1)) {
        ++quotient;
    }
    constexpr auto largest = uint64_t(std::numeric_limits<int64_t>::max());
    return quotient > largest ? int64_t(largest) : int64_t(quotient);
}

double Seconds::approximate() const
{
    return double(scaled) / double(powerOfTen(decimals));
}

std::optional<Seconds> readSeconds(std::string_view text)
{
    const size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    for (const std::string_view part : {whole, fraction}) {
        for (const char c : part) {
            if (!isDigit(c)) {
                return std::nullopt;
            }
        }
    }
    // Zeros that carry no value do not count against the digits a number may have.
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    // For a fraction of zeros alone find_last_not_of gives npos, and npos + 1 wraps to 0, leaving
    // it empty. "007.50" becomes "7" and "5", so scaled is 75 with one decimal.
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
    if (whole.size() + fraction.size() > maxDigits) {
        return std::nullopt;
    }
    Seconds seconds;
    for (const std::string_view part : {whole, fraction}) {
        for (const char c : part) {
            seconds.scaled = seconds.scaled * 10 + uint64_t(c - '0');
        }
    }
    seconds.decimals = int(fraction.size());
    return seconds;
}
