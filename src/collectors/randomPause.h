#pragma once

namespace velmora {

/// A value drawn evenly from [low, high]; `low` when the range is empty. Each thread draws from a
/// generator of its own, seeded afresh, so that runs that start together do not pause together.
double randomBetween(double low, double high);

/// `value` spread evenly by up to ±`spread` of itself (0.3: ±30 %).
double jittered(double value, double spread);

} // namespace velmora
