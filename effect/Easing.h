// Exponential easing curves of (t position, b start, c change, d length); the value at t = d
// is b + c. Pure functions, safe on any thread.
#pragma once

double EaseInExpo(double t, double b, double c, double d);
double EaseInOutExpo(double t, double b, double c, double d);
