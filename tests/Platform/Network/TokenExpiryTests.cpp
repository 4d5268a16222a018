#include "Platform/Network/OAuth2Client.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::network::tokenExpiry;

// Whatever a server says, an expiry lies between now and ten years from now.
TEST(TokenExpiry, SecondsAreClampedBeforeTheArithmetic)
{
    using namespace std::chrono;
    const auto now = system_clock::time_point(seconds(1'800'000'000));
    const auto tenYears = duration_cast<system_clock::duration>(duration<double>(10.0 * 365.25 * 24 * 60 * 60));
    struct Row {
        double expiresIn;
        system_clock::duration after;
    };
    const Row rows[] = {
        { 3600, hours(1) },
        { 0, {} },
        { -5, {} },
        { -1e300, {} },
        { 1e300, tenYears },
        { std::numeric_limits<double>::infinity(), tenYears },
        { std::numeric_limits<double>::quiet_NaN(), {} },
        { 14400.5, duration_cast<system_clock::duration>(duration<double>(14400.5)) },
    };
    for (const auto& row : rows)
        EXPECT_EQ(tokenExpiry(now, row.expiresIn) - now, row.after) << row.expiresIn;
}
