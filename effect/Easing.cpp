#include "Easing.h"

#include <cmath>

// The operations stay in this order: planners truncate values derived from them.

double EaseInExpo(double t, double b, double c, double d) {
    if (t == 0) return b;  // the curve alone would give b + c/1024
    const double q = t / d;
    const double e = (q - 1) * 10;
    return std::pow(2.0, e) * c + b;
}

double EaseInOutExpo(double t, double b, double c, double d) {
    if (t == 0) return b;
    if (t == d) return b + c;
    const double h = d * 0.5;
    const double s = t / h;
    const double k = c * 0.5;
    if (s < 1) return std::pow(2.0, (s - 1) * 10) * k + b;
    return (2 - std::pow(2.0, (s - 1) * -10)) * k + b;
}
