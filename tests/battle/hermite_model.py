"""Cubic Hermite reference for the motion-track test: scipy's spline through
keys given as 'time value tangent' triples (tangents per step), sampled at the
times that follow '--at'. Prints one value per line."""
import sys

from scipy.interpolate import CubicHermiteSpline

args = sys.argv[1:]
at = args.index("--at")
keys = [float(a) for a in args[:at]]
times, values, slopes = keys[0::3], keys[1::3], keys[2::3]
spline = CubicHermiteSpline(times, values, slopes, extrapolate=True)
for t in args[at + 1:]:
    print(repr(float(spline(float(t)))))
