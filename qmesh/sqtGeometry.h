// Geographic coordinates and points of the unit sphere, both ways, in degrees and in radians.
// Longitude comes before latitude. Latitude +90 is (0, 0, 1); longitude 0 lies towards +x and
// +90 towards +y.
#pragma once

// vec[0..2] = the unit vector at (lon, lat) in degrees.
void ll2xyz(double lon, double lat, double *vec);

// vec[0..2] = the unit vector at (lon, lat) in radians.
void ll2xyzRad(double lon, double lat, double *vec);

// *lon in (-180, 180] and *lat in [-90, 90] of the direction of vec (degrees). On the polar axis
// the longitude is 0. REQUIRES: vec is not the zero vector.
void xyz2ll(const double *vec, double *lon, double *lat);

// As xyz2ll, in radians: *lon in (-pi, pi], *lat in [-pi/2, pi/2].
void xyz2llrad(const double *vec, double *lon, double *lat);
