/*
 * Each thread seeds its own minstd_rand once from random_device; randomBetween draws uniformly
 * from it, and jittered scales a value by one draw.
 */
#include "collectors/randomPause.h"

#include <random>

namespace velmora {

double randomBetween(double low, double high) {
    thread_local std::minstd_rand random{std::random_device{}()};
    return low >= high ? low : std::uniform_real_distribution<double>(low, high)(random);
}

double jittered(double value, double spread) {
    return value * randomBetween(1.0 - spread, 1.0 + spread);
}

} // namespace velmora
